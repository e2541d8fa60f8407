#pragma once
// Movable memory blocks passed between the program and the TWAIN manager:
// capability containers (allocated by one side, freed by the other) and the
// scanned images the session hands to the scan flow. Both sides share the C
// heap, so a block may be freed by whichever module receives it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using HGLOBAL = void*;

inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

namespace globalmem
{

// The block's size sits in front of the data; the handle is the data address,
// so locking never moves anything. 16 bytes keep the data aligned for any type.
inline constexpr std::size_t kHeader = 16;

} // namespace globalmem

// Null when size is 0 or the memory is not there.
inline HGLOBAL GlobalAlloc(unsigned flags, std::size_t size)
{
    if (size == 0 || size > SIZE_MAX - globalmem::kHeader)
        return nullptr;
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, size + globalmem::kHeader)
                                        : std::malloc(size + globalmem::kHeader);
    if (!raw)
        return nullptr;
    std::memcpy(raw, &size, sizeof size);
    return static_cast<char*>(raw) + globalmem::kHeader;
}

inline void* GlobalLock(HGLOBAL handle)
{
    return handle;
}

inline bool GlobalUnlock(HGLOBAL)
{
    return false;
}

inline std::size_t GlobalSize(HGLOBAL handle)
{
    if (!handle)
        return 0;
    std::size_t size;
    std::memcpy(&size, static_cast<char*>(handle) - globalmem::kHeader, sizeof size);
    return size;
}

// Returns null (the block is gone).
inline HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (handle)
        std::free(static_cast<char*>(handle) - globalmem::kHeader);
    return nullptr;
}

// Owner of a block for the scope of a call.
struct CGlobalFree
{
    void operator()(void* handle) const { GlobalFree(handle); }
};
