#pragma once
// Decoders of the imaging layer: TIFF (libtiff over memory), device-independent
// bitmaps and BMP files (read directly, indexed formats kept), and everything
// else wxImage reads. Each fills an ImageData and reports a Status.

#include "platform/imaging/ImageData.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging::detail
{

enum class Encoding
{
    Unknown,
    Tiff,
    Bmp,
    Gif,
    Other,
};

Encoding SniffEncoding(std::span<const std::uint8_t> bytes);

// Frame index of a TIFF held in memory; frameCount (when given) gets the number
// of directories. InvalidParameter for an index past the last page.
Status DecodeTiff(std::span<const std::uint8_t> bytes, unsigned index, ImageData& out,
                  unsigned* frameCount);

// A device-independent bitmap: header (and masks and palette) in header[0..headerSize),
// rows in bits[0..bitsSize). UnknownImageFormat for compressions it does not read.
Status DecodeDib(const std::uint8_t* header, std::size_t headerSize, const std::uint8_t* bits,
                 std::size_t bitsSize, ImageData& out);

// A BMP file (file header, then a device-independent bitmap).
Status DecodeBmp(std::span<const std::uint8_t> bytes, ImageData& out);

// Anything wxImage reads; frame index of an animation. Alpha and masks are
// composited on white; the result is 24bppRGB.
Status DecodeWithWx(std::span<const std::uint8_t> bytes, unsigned index, ImageData& out,
                    unsigned* frameCount);

} // namespace imaging::detail
