#pragma once
#include <cstddef>

namespace res
{
struct EmbeddedFile
{
    const char* m_pszName; // base name under resources/images, e.g. "icon_128.png"
    const unsigned char* m_pData;
    std::size_t m_nSize;
};
// Ends with an entry whose name is null.
extern const EmbeddedFile g_EmbeddedFiles[];
} // namespace res
