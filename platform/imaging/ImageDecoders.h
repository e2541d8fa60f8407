#pragma once
// Decoders of the imaging layer, one well-kept library each: TIFF (libtiff
// over memory), PNG (libpng), JPEG (libjpeg-turbo) and GIF (giflib), and
// device-independent bitmaps and BMP files read directly (indexed formats
// kept). No other format is read. Each fills an ImageData and reports a
// Status.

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
    Png,
    Jpeg,
    Gif,
    Other, // a format the layer does not read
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

// Grey files without alpha give 8bppIndexed, all others 24bppRGB with alpha
// composited on white.
Status DecodePng(std::span<const std::uint8_t> bytes, ImageData& out);
// Grey files give 8bppIndexed, colour and CMYK ones 24bppRGB.
Status DecodeJpeg(std::span<const std::uint8_t> bytes, ImageData& out);
// Frame index, drawn alone on the logical screen (24bppRGB, transparent
// pixels white); frameCount (when given) gets the number of frames.
// InvalidParameter for an index past the last frame.
Status DecodeGif(std::span<const std::uint8_t> bytes, unsigned index, ImageData& out,
                 unsigned* frameCount);

} // namespace imaging::detail
