/*
 * Turns the current directory of an open TIFF into an ImageData. DecodeTiffPage reads the tags and
 * picks one of two routes: samples that fit a pixel format are copied strip by strip beside a
 * palette, the rest go through libtiff's RGBA raster. Both routes take their size from the image,
 * so it must be allocated first. Resolution and property items are added after the pixels, and the
 * caller's image is replaced only once everything has succeeded.
 */
#include "platform/imaging/TiffPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <tiffio.h>
#include <vector>

namespace imaging
{

namespace
{

// The TIFF tags that become ASCII property items, in this order.
const PROPID kTextTags[] = {270, 269, 285, 305, 306, 315, 271, 272};

float ToDpi(float value, std::uint16_t unit)
{
    // Zero (what an absent tag leaves), negative values, NaN and infinity all fall back to 96.
    if (!(value > 0.0f) || !std::isfinite(value))
        return 96.0f;
    // 100 dots a centimetre become 254; with any other unit the value is kept as it stands.
    return unit == RESUNIT_CENTIMETER ? value * 2.54f : value;
}

// The palette starts as 2^bps opaque black entries, so a page without a colour map still has an
// entry for every index.
void SetPaletteFromColorMap(TIFF* tif, unsigned bps, ImageData& out)
{
    // The three arrays belong to libtiff and must not be freed here; each holds n entries.
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    const unsigned n = 1u << bps;
    out.m_palette.Flags = 0;
    out.m_palette.Entries.assign(n, MakeARGB(0xff, 0, 0, 0));
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
        return;
    // Maps written with 8-bit values are taken as they are.
    bool wide = false;
    // The whole map is scanned before any entry is scaled, because one value above 255 decides for
    // all: 0xffff then becomes 255 by the shift, while in a map that peaks at 255 the same shift
    // would turn everything black.
    for (unsigned i = 0; i < n; ++i)
        wide = wide || r[i] > 255 || g[i] > 255 || b[i] > 255;
    auto scale = [wide](std::uint16_t c) { return std::uint8_t(wide ? (c >> 8) : c); };
    bool grey = true;
    for (unsigned i = 0; i < n; ++i)
    {
        out.m_palette.Entries[i] = MakeARGB(0xff, scale(r[i]), scale(g[i]), scale(b[i]));
        // Compared before scaling, so channels that differ only in their low byte do not count as
        // grey.
        grey = grey && r[i] == g[i] && g[i] == b[i];
    }
    // Grey says what the colours are, not their order: the writer keeps them.
    out.m_palette.Flags = grey ? PaletteFlagsGrayScale : 0;
}

void SetGreyPalette(unsigned bps, bool minIsWhite, ImageData& out)
{
    const unsigned n = 1u << bps;
    out.m_palette.Flags = PaletteFlagsGrayScale;
    out.m_palette.Entries.resize(n);
    for (unsigned i = 0; i < n; ++i)
    {
        // Spreads the indices over 0 to 255: with 4 bits, index 5 gives 5 * 255 / 15 = 85, or 170
        // when min is white. At least one bit is needed, or n - 1 would be zero.
        const auto level = std::uint8_t(i * 255 / (n - 1));
        const std::uint8_t v = minIsWhite ? std::uint8_t(255 - level) : level;
        out.m_palette.Entries[i] = MakeARGB(0xff, v, v, v);
    }
}

void AddProperties(TIFF* tif, std::uint16_t compression, ImageData& out)
{
    out.m_properties.clear();
    for (PROPID tag : kTextTags)
    {
        const char* text = nullptr;
        if (TIFFGetField(tif, tag, &text) && text)
        {
            PropertyValue v;
            v.m_id = tag;
            v.m_type = PropertyTagTypeASCII;
            // The terminating zero is part of the value, so "ab" is stored as three bytes. The
            // copy is needed because the text belongs to libtiff.
            v.m_value.assign(text, text + std::strlen(text) + 1);
            out.m_properties.push_back(std::move(v));
        }
    }
    PropertyValue c;
    c.m_id = PropertyTagCompression;
    c.m_type = PropertyTagTypeShort;
    // Two bytes in the machine's own order, as memcpy leaves them.
    c.m_value.resize(2);
    std::memcpy(c.m_value.data(), &compression, 2);
    out.m_properties.push_back(std::move(c));
}

// Rows through the strip interface, each lineSize bytes, into out's rows.
Status ReadStrips(TIFF* tif, ImageData& out, std::size_t lineSize, bool swapRgb)
{
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::uint32_t height = std::uint32_t(out.m_iHeight);
    // An absent tag defaults to a huge count meaning one strip for the whole page. Clamping to the
    // height keeps the row counter from wrapping, and replacing zero avoids a division by zero
    // below and a loop that never advances.
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const tmsize_t stripSize = TIFFStripSize(tif);
    // A strip must hold rowsPerStrip full rows, since the copy steps by lineSize. With 10 rows of
    // 30 bytes, a strip of 299 bytes gives 29 and is refused.
    if (stripSize <= 0 || std::size_t(stripSize) / rowsPerStrip < lineSize)
        return GenericError;
    std::vector<std::uint8_t> buf;
    try
    {
        buf.resize(std::size_t(stripSize));
    }
    catch (const std::bad_alloc&)
    {
        return OutOfMemory;
    }
    for (std::uint32_t row = 0; row < height; row += rowsPerStrip)
    {
        // The last strip may be short: 100 rows in strips of 32 start at 0, 32, 64 and 96, and the
        // last has 4.
        const std::uint32_t n = std::min(rowsPerStrip, height - row);
        const tstrip_t strip = TIFFComputeStrip(tif, row, 0);
        const tmsize_t want = tmsize_t(std::size_t(n) * lineSize);
        // The request never exceeds the buffer, and a short read fails the page like an error
        // does, so stale bytes of the previous strip are not taken for rows.
        if (TIFFReadEncodedStrip(tif, strip, buf.data(), want) != want)
            return GenericError;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const std::uint8_t* src = buf.data() + std::size_t(i) * lineSize;
            std::uint8_t* dst = out.Row(int(row + i));
            if (swapRgb)
            {
                // The file has red first, the image blue first: 10, 20, 30 is written as 30, 20,
                // 10.
                for (int x = 0; x < out.m_iWidth; ++x)
                {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
            }
            else
                std::memcpy(dst, src, lineSize);
        }
    }
    return Ok;
}

Status ReadRgba(TIFF* tif, bool alpha, ImageData& out)
{
    // Widened before multiplying: 50000 by 50000 pixels is 2.5 billion, more than an int holds.
    const std::size_t pixels = std::size_t(out.m_iWidth) * std::size_t(out.m_iHeight);
    std::vector<std::uint32_t> raster;
    try
    {
        raster.resize(pixels);
    }
    catch (const std::bad_alloc&)
    {
        return OutOfMemory;
    }
    // Stops at the first strip or tile that cannot be decoded.
    if (!TIFFReadRGBAImageOriented(tif, std::uint32_t(out.m_iWidth), std::uint32_t(out.m_iHeight),
                                   raster.data(), ORIENTATION_TOPLEFT, 1))
        return GenericError;
    // The raster was asked for with its origin at the top left, so raster row y is image row y.
    for (int y = 0; y < out.m_iHeight; ++y)
        for (int x = 0; x < out.m_iWidth; ++x)
        {
            const std::uint32_t abgr = raster[std::size_t(y) * std::size_t(out.m_iWidth) + x];
            // libtiff packs red in the lowest byte, so 0xff0000ff is opaque red and becomes
            // 0xffff0000. Pages without alpha are forced opaque.
            out.SetARGB(x, y,
                        MakeARGB(alpha ? std::uint8_t(TIFFGetA(abgr)) : 0xff,
                                 std::uint8_t(TIFFGetR(abgr)), std::uint8_t(TIFFGetG(abgr)),
                                 std::uint8_t(TIFFGetB(abgr))));
        }
    return Ok;
}

} // namespace

Status DecodeTiffPage(TIFF* tif, ImageData& out)
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // This tag has no default in libtiff, so a page without it is taken as RGB from three samples
    // up, otherwise as grey with black at zero.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // The sizes are passed on as int, so larger ones are refused before the casts.
    if (width == 0 || height == 0 || width > std::uint32_t(std::numeric_limits<int>::max()) ||
        height > std::uint32_t(std::numeric_limits<int>::max()))
        return GenericError;

    // Pages read strip by strip in a format of their own; the rest through RGBA.
    const bool strips = !TIFFIsTiled(tif) && (spp == 1 || planar == PLANARCONFIG_CONTIG);
    const bool grey =
        photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    PixelFormat format = PixelFormatUndefined;
    bool swapRgb = false;
    // A page that matches no branch keeps PixelFormatUndefined, which selects the RGBA route; a
    // 1-bit palette page is one such case.
    if (strips && spp == 1 && bps == 1 && grey)
        format = PixelFormat1bppIndexed;
    else if (strips && spp == 1 && (bps == 4 || bps == 8) &&
             (grey || photometric == PHOTOMETRIC_PALETTE))
        format = bps == 4 ? PixelFormat4bppIndexed : PixelFormat8bppIndexed;
    else if (strips && spp == 3 && bps == 8 &&
             (photometric == PHOTOMETRIC_RGB ||
              (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG)))
    {
        format = PixelFormat24bppRGB;
        swapRgb = true;
        // The codec must deliver RGB before the row size is asked for: a
        // subsampled YCbCr row is smaller.
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }

    ImageData image;
    Status status = Ok;
    if (format != PixelFormatUndefined)
    {
        if (!image.Allocate(int(width), int(height), format))
            return OutOfMemory;
        const tmsize_t lineSize = TIFFScanlineSize(tif);
        // Bits rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 bytes at 24.
        const std::size_t want = (std::size_t(width) * GetPixelFormatSize(format) + 7) / 8;
        // A different line size means the samples are not packed as the chosen format expects, and
        // copying lineSize bytes a row would misplace pixels or run past the row.
        if (lineSize <= 0 || std::size_t(lineSize) != want)
            return GenericError;
        if (photometric == PHOTOMETRIC_PALETTE)
            SetPaletteFromColorMap(tif, bps, image);
        else
            SetGreyPalette(bps, photometric == PHOTOMETRIC_MINISWHITE, image);
        status = ReadStrips(tif, image, std::size_t(lineSize), swapRgb);
    }
    else
    {
        // Any extra sample counts as alpha, whatever type the tag gives it.
        const bool alpha = extraCount > 0;
        char message[1024] = "";
        // Asked before allocating, so a page libtiff cannot convert costs no pixel memory.
        if (!TIFFRGBAImageOK(tif, message))
            return UnknownImageFormat;
        if (!image.Allocate(int(width), int(height),
                            alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB))
            return OutOfMemory;
        status = ReadRgba(tif, alpha, image);
    }
    if (status != Ok)
        return status;
    image.m_fDpiX = ToDpi(xres, unit);
    // A page with only a horizontal resolution uses it for both axes: 300 and 0 give 300 by 300.
    image.m_fDpiY = ToDpi(yres > 0 ? yres : xres, unit);
    AddProperties(tif, compression, image);
    out = std::move(image);
    return Ok;
}

} // namespace imaging
