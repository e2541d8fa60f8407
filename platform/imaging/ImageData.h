#pragma once
// The pixels of one frame as the imaging layer keeps them: top-down rows of
// Stride bytes (a multiple of four), palette, resolution and property items.

#include "platform/imaging/ImagingTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging
{

// The pixel formats the layer keeps frames in.
bool IsKnownFormat(PixelFormat format);

struct PropertyValue
{
    PROPID m_id = 0;
    std::uint16_t m_type = 0;
    std::vector<std::uint8_t> m_value;
};

struct ImageData
{
    int m_iWidth = 0;
    int m_iHeight = 0;
    PixelFormat m_format = PixelFormatUndefined;
    int m_iStride = 0;
    std::vector<std::uint8_t> m_pixels;
    ColorPalette m_palette;
    float m_fDpiX = 96.0f;
    float m_fDpiY = 96.0f;
    std::vector<PropertyValue> m_properties;

    // Allocates zeroed rows of width x height in format with a default palette
    // (indexed formats: a grey ramp of 2^bpp entries). FALSE when the size is
    // not positive, would overflow, or exceeds the layer's limit.
    bool Allocate(int width, int height, PixelFormat format);

    std::uint8_t* Row(int y) { return m_pixels.data() + std::size_t(y) * std::size_t(m_iStride); }
    const std::uint8_t* Row(int y) const
    {
        return m_pixels.data() + std::size_t(y) * std::size_t(m_iStride);
    }

    // Palette index of an indexed pixel.
    unsigned GetIndex(int x, int y) const;
    void SetIndex(int x, int y, unsigned index);
    // The colour of any pixel (indexed ones through the palette).
    ARGB GetARGB(int x, int y) const;
    // Non-indexed formats only.
    void SetARGB(int x, int y, ARGB color);
};

// Bytes per row for width pixels of bpp bits, padded to four bytes; 0 on overflow.
std::size_t StrideFor(int width, unsigned bpp);

// The largest pixel buffer the layer allocates (corrupt headers must not make
// it try to take gigabytes).
inline constexpr std::size_t kMaxImageBytes = std::size_t(1) << 30;

} // namespace imaging
