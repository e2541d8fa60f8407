/*
 * Gives a frame its memory and reads or writes single pixels in it, as packed indexes of 1, 4 or 8
 * bits or as 24 and 32-bit colours. Allocate has to succeed first: it sets the format and stride
 * from which the accessors find a row and choose its layout. The accessors do no range check on x
 * and y, so callers keep both inside the image. Colour reads of indexed frames go through GetIndex
 * and then the palette.
 */
#include "platform/imaging/ImageData.h"

#include <limits>

namespace imaging
{

std::size_t StrideFor(int width, unsigned bpp)
{
    if (width <= 0 || bpp == 0)
        return 0;
    const std::size_t w = std::size_t(width);
    // Dividing the limit keeps w * bpp + 31 from wrapping. The result is rounded up to whole
    // 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, so 16 bytes.
    if (w > (std::numeric_limits<std::size_t>::max() - 31) / bpp)
        return 0;
    return ((w * bpp + 31) / 32) * 4;
}

bool IsKnownFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat1bppIndexed:
    case PixelFormat4bppIndexed:
    case PixelFormat8bppIndexed:
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
        return true;
    default:
        return false;
    }
}

bool ImageData::Allocate(int width, int height, PixelFormat format)
{
    const unsigned bpp = GetPixelFormatSize(format);
    if (!IsKnownFormat(format) || width <= 0 || height <= 0)
        return false;
    const std::size_t stride = StrideFor(width, bpp);
    // The stride is kept as an int, hence the first limit. Comparing the height with a quotient
    // means the product below cannot overflow.
    if (stride == 0 || stride > std::size_t(std::numeric_limits<int>::max()) ||
        std::size_t(height) > kMaxImageBytes / stride)
        return false;
    try
    {
        m_pixels.assign(stride * std::size_t(height), 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Set only once the buffer exists, so a refused size leaves the old dimensions in place.
    m_iWidth = width;
    m_iHeight = height;
    m_format = format;
    m_iStride = int(stride);
    m_palette = ColorPalette();
    if (IsIndexedPixelFormat(format))
    {
        const unsigned n = 1u << bpp;
        m_palette.Flags = PaletteFlagsGrayScale;
        for (unsigned i = 0; i < n; ++i)
        {
            // Spreads the ramp evenly over 0..255: with 4 bits, entry 5 becomes 5 * 255 / 15 = 85.
            const std::uint8_t v = std::uint8_t(i * 255 / (n - 1));
            m_palette.Entries.push_back(MakeARGB(0xff, v, v, v));
        }
    }
    return true;
}

unsigned ImageData::GetIndex(int x, int y) const
{
    const std::uint8_t* row = Row(y);
    switch (m_format)
    {
    case PixelFormat1bppIndexed:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case PixelFormat4bppIndexed:
        return (x & 1) ? (row[x >> 1] & 0x0f) : (row[x >> 1] >> 4);
    case PixelFormat8bppIndexed:
        return row[x];
    default:
        return 0;
    }
}

void ImageData::SetIndex(int x, int y, unsigned index)
{
    std::uint8_t* row = Row(y);
    switch (m_format)
    {
    case PixelFormat1bppIndexed:
    {
        const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        row[x >> 3] = (index & 1) ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
        break;
    }
    case PixelFormat4bppIndexed:
        // Two pixels share a byte, the even one in the high nibble, so the neighbour's nibble is
        // masked and written back.
        if (x & 1)
            row[x >> 1] = std::uint8_t((row[x >> 1] & 0xf0) | (index & 0x0f));
        else
            row[x >> 1] = std::uint8_t((row[x >> 1] & 0x0f) | ((index & 0x0f) << 4));
        break;
    case PixelFormat8bppIndexed:
        row[x] = std::uint8_t(index);
        break;
    default:
        break;
    }
}

ARGB ImageData::GetARGB(int x, int y) const
{
    const std::uint8_t* row = Row(y);
    switch (m_format)
    {
    case PixelFormat24bppRGB:
    {
        const std::uint8_t* p = row + std::size_t(x) * 3;
        return MakeARGB(0xff, p[2], p[1], p[0]);
    }
    case PixelFormat32bppRGB:
    {
        const std::uint8_t* p = row + std::size_t(x) * 4;
        return MakeARGB(0xff, p[2], p[1], p[0]);
    }
    case PixelFormat32bppARGB:
    {
        const std::uint8_t* p = row + std::size_t(x) * 4;
        return MakeARGB(p[3], p[2], p[1], p[0]);
    }
    default:
    {
        const unsigned index = GetIndex(x, y);
        // A palette can be shorter than the index range, as after DecodeDib with a small colour
        // table; indexes past its end read as opaque black.
        if (index < m_palette.Entries.size())
            return m_palette.Entries[index];
        return MakeARGB(0xff, 0, 0, 0);
    }
    }
}

void ImageData::SetARGB(int x, int y, ARGB color)
{
    std::uint8_t* row = Row(y);
    switch (m_format)
    {
    case PixelFormat24bppRGB:
    {
        std::uint8_t* p = row + std::size_t(x) * 3;
        p[0] = std::uint8_t(color);
        p[1] = std::uint8_t(color >> 8);
        p[2] = std::uint8_t(color >> 16);
        break;
    }
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
    {
        std::uint8_t* p = row + std::size_t(x) * 4;
        p[0] = std::uint8_t(color);
        p[1] = std::uint8_t(color >> 8);
        p[2] = std::uint8_t(color >> 16);
        p[3] = m_format == PixelFormat32bppRGB ? 0xff : std::uint8_t(color >> 24);
        break;
    }
    default:
        break;
    }
}

} // namespace imaging
