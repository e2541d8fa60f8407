// PNG files through libpng's simplified reader: grey pages without alpha
// stay 8-bit grey, everything else becomes 24-bit colour composited on white.

#include "platform/imaging/ImageDecoders.h"

#include <cstring>
#include <memory>
#include <png.h>

namespace imaging::detail
{

namespace
{

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// The resolution of the pHYs chunk (pixels per metre), when it comes before
// the image data as the format asks.
void ReadResolution(std::span<const std::uint8_t> bytes, ImageData& out)
{
    std::size_t at = 8;
    while (at + 12 <= bytes.size())
    {
        const std::uint32_t length = ReadBigEndian32(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        if (length > bytes.size() - at - 12)
            return;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9)
        {
            const std::uint8_t* data = type + 4;
            const std::uint32_t x = ReadBigEndian32(data), y = ReadBigEndian32(data + 4);
            if (data[8] == 1 && x > 0 && y > 0) // unit: the metre
            {
                out.m_fDpiX = float(x) * 0.0254f;
                out.m_fDpiY = float(y) * 0.0254f;
            }
            return;
        }
        at += 12 + std::size_t(length);
    }
}

struct ImageFree
{
    void operator()(png_image* image) const { png_image_free(image); }
};

} // namespace

Status DecodePng(std::span<const std::uint8_t> bytes, ImageData& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::unique_ptr<png_image, ImageFree> owner(&image);
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return UnknownImageFormat;
    if (image.width == 0 || image.height == 0 || image.width > 0x7fffffffu ||
        image.height > 0x7fffffffu)
        return GenericError;
    const bool grey = (image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    ImageData decoded;
    if (!decoded.Allocate(int(image.width), int(image.height),
                          grey ? PixelFormat8bppIndexed : PixelFormat24bppRGB))
        return OutOfMemory;
    // Alpha is composited on white paper.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, decoded.m_pixels.data(), decoded.m_iStride, nullptr))
        return GenericError;
    ReadResolution(bytes, decoded);
    out = std::move(decoded);
    return Ok;
}

} // namespace imaging::detail
