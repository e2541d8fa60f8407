/*
 * Recognises an image's encoding by its first bytes and decodes TIFF pages and device-independent
 * bitmaps into an ImageData. TIFF bytes are presented to libtiff as a file through callbacks that
 * share one MemoryFile, and the selected page goes on to DecodeTiffPage. DecodeBmp splits a file
 * into header and pixel parts for DecodeDib, which validates the header, allocates the image,
 * loads any palette and then either expands run-length data or converts rows. DecodeDib works on a
 * local image and moves it to the caller at the end, so its failures leave out unchanged.
 */
#include "platform/imaging/ImageDecoders.h"

#include "platform/imaging/TiffPage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <tiffio.h>

namespace imaging::detail
{

Encoding SniffEncoding(std::span<const std::uint8_t> bytes)
{
    // Either byte order is accepted, with version 42 for classic TIFF or 43 for BigTIFF.
    if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' &&
                               (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0) ||
                              (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
                               (bytes[3] == 42 || bytes[3] == 43))))
        return Encoding::Tiff;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return Encoding::Bmp;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return Encoding::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return Encoding::Jpeg;
    if (bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 ||
                              std::memcmp(bytes.data(), "GIF89a", 6) == 0))
        return Encoding::Gif;
    if (bytes.empty())
        return Encoding::Unknown;
    // Unknown is kept for empty input; bytes that match no signature are Other.
    return Encoding::Other;
}

namespace
{

// --- TIFF over memory --------------------------------------------------------

struct MemoryFile
{
    const std::uint8_t* m_pData;
    toff_t m_size;
    toff_t m_pos;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    // MemSeek can leave the position beyond the end, so this test must come before the unsigned
    // subtraction below, which would otherwise wrap to a huge length.
    if (size <= 0 || f->m_pos >= f->m_size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(size), f->m_size - f->m_pos);
    std::memcpy(buf, f->m_pData + f->m_pos, std::size_t(n));
    f->m_pos += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = f->m_pos;
    else if (whence == SEEK_END)
        base = f->m_size;
    // Tested before adding, because an unsigned sum would wrap to a small, valid-looking position.
    if (off > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    f->m_pos = base + off;
    return f->m_pos;
}

int MemClose(thandle_t)
{
    // Nothing to release: the bytes belong to the caller of DecodeTiff and the MemoryFile is its
    // local variable.
    return 0;
}

toff_t MemSize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->m_size;
}

int MemMap(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<std::uint8_t*>(f->m_pData);
    *size = f->m_size;
    return 1;
}

void MemUnmap(thandle_t, void*, toff_t)
{
}

// Messages of libtiff about a stream stay with the handle: the process-wide
// handlers (wxWidgets installs one that logs errors to the user) never see them.
int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list)
{
    // A nonzero result tells libtiff that the message has been dealt with, which stops it from
    // going on to the global handler.
    return 1;
}

struct TiffCloser
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

} // namespace

Status DecodeTiff(std::span<const std::uint8_t> bytes, unsigned index, ImageData& out,
                  unsigned* frameCount)
{
    MemoryFile file{bytes.data(), toff_t(bytes.size()), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return OutOfMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffHandler, nullptr);
    // Limits any single allocation libtiff makes for this handle, so sizes claimed by a corrupt
    // file cannot ask for more than the layer's own limit.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImageBytes));
    // The "m" in the mode turns memory mapping off, so libtiff fetches data through MemRead and
    // MemSeek. The handle keeps the address of file, which is declared earlier and therefore
    // outlives tif.
    TiffPtr tif(TIFFClientOpenExt("memory", "rm", &file, MemRead, MemWrite, MemSeek, MemClose,
                                  MemSize, MemMap, MemUnmap, options));
    // libtiff needs the options only while opening. Freeing them before the null test covers the
    // failed open too.
    TIFFOpenOptionsFree(options);
    if (!tif)
        return UnknownImageFormat;
    const tdir_t count = TIFFNumberOfDirectories(tif.get());
    // Stored before the index is checked, so a caller that gets InvalidParameter for a page past
    // the end still learns the count.
    if (frameCount)
        *frameCount = count;
    if (index >= count || !TIFFSetDirectory(tif.get(), tdir_t(index)))
        return InvalidParameter;

    return DecodeTiffPage(tif.get(), out);
}

// --- Device-independent bitmaps ----------------------------------------------

namespace
{

std::uint32_t ReadU32(const std::uint8_t* p)
{
    // Assembled byte by byte as little-endian, so neither the host's byte order nor the alignment
    // of p matters.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Value of a masked channel scaled to 0..255.
std::uint8_t MaskedChannel(std::uint32_t value, std::uint32_t mask)
{
    // Without this the loop below would never find a set bit and would not end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1u))
    {
        mask >>= 1;
        ++shift;
    }
    // By now mask is the channel's largest value. For mask 0x07e0 and value 0x0400 the shift is 5,
    // v is 32 and mask 63, giving 32 * 255 / 63 = 129. The product is 64-bit because a wide mask
    // would overflow 32 bits.
    const std::uint32_t v = (value >> shift) & mask;
    return std::uint8_t(std::uint64_t(v) * 255 / mask);
}

// Run-length encoded rows (BI_RLE8, BI_RLE4) into the indexed image, whose
// rows run bottom-up in the stream. InvalidParameter for a stream that
// writes outside the image or ends before its end-of-bitmap mark.
Status DecodeRle(const std::uint8_t* bits, std::size_t size, unsigned bpp, ImageData& image)
{
    // The first row in the stream is the bottom one, so y starts at the last image row and counts
    // down. Pixels the stream skips keep index 0 from Allocate.
    int x = 0, y = image.m_iHeight - 1;
    std::size_t at = 0;
    auto put = [&](unsigned index)
    {
        // Checked for each pixel, so a run that is too long for its row fails here and does not
        // continue on the next one.
        if (x >= image.m_iWidth || y < 0)
            return false;
        image.SetIndex(x++, y, index);
        return true;
    };
    while (at + 2 <= size)
    {
        const unsigned count = bits[at], value = bits[at + 1];
        at += 2;
        if (count > 0)
        {
            // A run: one index, or two nibbles taken in turn.
            for (unsigned i = 0; i < count; ++i)
                if (!put(bpp == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0f)))
                    return InvalidParameter;
            continue;
        }
        switch (value)
        {
        case 0: // end of line
            x = 0;
            --y;
            break;
        case 1: // end of bitmap
            return Ok;
        case 2: // a move right and up
            if (at + 2 > size)
                return InvalidParameter;
            x += bits[at];
            y -= bits[at + 1];
            at += 2;
            // x equal to the width and y equal to -1 are accepted as resting places, since an end
            // mark may follow; writing a pixel there is refused by put.
            if (x > image.m_iWidth || y < -1)
                return InvalidParameter;
            break;
        default:
        {
            // value indexes as they are, padded to a whole number of words.
            const std::size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (at + bytes > size)
                return InvalidParameter;
            for (unsigned i = 0; i < value; ++i)
            {
                const std::uint8_t b = bits[at + (bpp == 8 ? i : i / 2)];
                if (!put(bpp == 8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0f)))
                    return InvalidParameter;
            }
            // Literal data is padded to an even length: 5 indexes of 4 bits take 3 bytes, and at
            // moves on by 4.
            at += bytes + (bytes & 1);
            break;
        }
        }
    }
    return InvalidParameter;
}

} // namespace

Status DecodeDib(const std::uint8_t* header, std::size_t headerSize, const std::uint8_t* bits,
                 std::size_t bitsSize, ImageData& out)
{
    if (!header || headerSize < sizeof(BITMAPINFOHEADER))
        return InvalidParameter;
    BITMAPINFOHEADER h;
    // Copied because header may not be aligned for the structure.
    std::memcpy(&h, header, sizeof h);
    if (h.biSize < 40 || h.biSize > headerSize)
        return InvalidParameter;
    // The minimum value is refused because it has no positive counterpart for the negation that
    // gives the height of a top-down bitmap.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<std::int32_t>::min())
        return InvalidParameter;
    const unsigned bpp = h.biBitCount;
    const bool bitfields = h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    const bool rle =
        (h.biCompression == BI_RLE8 && bpp == 8) || (h.biCompression == BI_RLE4 && bpp == 4);
    if (h.biCompression != BI_RGB && !bitfields && !rle)
        return UnknownImageFormat;
    // Run-length encoded bitmaps are bottom-up only.
    if (rle && h.biHeight < 0)
        return InvalidParameter;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return UnknownImageFormat;
    const int width = h.biWidth;
    const bool bottomUp = h.biHeight > 0;
    const int height = bottomUp ? h.biHeight : -h.biHeight;

    std::size_t offset = h.biSize;
    // Defaults for uncompressed pixels: 5 bits per channel at 16 bits here, 8 bits per channel at
    // 32 bits below.
    std::uint32_t masks[3] = {0x7c00, 0x03e0, 0x001f};
    if (bpp == 32)
    {
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
    }
    if (bitfields)
    {
        const std::uint8_t* m = nullptr;
        // Headers of 52 bytes or more hold the masks themselves at byte 40; after a shorter one
        // they follow as 12 separate bytes, whose presence has to be checked.
        if (h.biSize >= 52)
            m = header + 40;
        else
        {
            if (headerSize < offset + 12)
                return InvalidParameter;
            m = header + offset;
            offset += 12;
        }
        for (int i = 0; i < 3; ++i)
            masks[i] = ReadU32(m + 4 * i);
    }

    // Stays for 24-bit sources and also for 16-bit ones, which are widened pixel by pixel below.
    PixelFormat format = PixelFormat24bppRGB;
    if (bpp == 1)
        format = PixelFormat1bppIndexed;
    else if (bpp == 4)
        format = PixelFormat4bppIndexed;
    else if (bpp == 8)
        format = PixelFormat8bppIndexed;
    else if (bpp == 32)
        format = PixelFormat32bppRGB;

    ImageData image;
    if (!image.Allocate(width, height, format))
        return OutOfMemory;

    if (bpp <= 8)
    {
        const std::uint32_t maxColors = 1u << bpp;
        const std::uint32_t colors = h.biClrUsed ? h.biClrUsed : maxColors;
        if (colors > maxColors)
            return InvalidParameter;
        // Dividing the remaining bytes by the entry size avoids overflow in a product. For a BMP
        // file headerSize stops at the pixel data, so a table reaching into the rows is rejected.
        if (headerSize < offset || (headerSize - offset) / 4 < colors)
            return InvalidParameter;
        // Drops the grey ramp from Allocate; the file's entries are stored blue first, and their
        // fourth byte is ignored.
        image.m_palette.Entries.clear();
        bool grey = true;
        for (std::uint32_t i = 0; i < colors; ++i)
        {
            const std::uint8_t* q = header + offset + 4 * i;
            image.m_palette.Entries.push_back(MakeARGB(0xff, q[2], q[1], q[0]));
            grey = grey && q[0] == q[1] && q[1] == q[2];
        }
        image.m_palette.Flags = grey ? PaletteFlagsGrayScale : 0;
    }

    if (rle)
    {
        if (!bits)
            return InvalidParameter;
        const Status status = DecodeRle(bits, bitsSize, bpp, image);
        if (status != Ok)
            return status;
    }
    const std::size_t srcStride = StrideFor(width, bpp);
    // Every row must be present with its padding. Run-length data has no fixed row size and is
    // bounded inside DecodeRle instead.
    if (!rle && (srcStride == 0 || !bits || bitsSize / srcStride < std::size_t(height)))
        return InvalidParameter;
    const bool standard32 =
        bpp == 32 && masks[0] == 0x00ff0000 && masks[1] == 0x0000ff00 && masks[2] == 0x000000ff;
    for (int y = 0; !rle && y < height; ++y)
    {
        const std::uint8_t* src = bits + std::size_t(bottomUp ? height - 1 - y : y) * srcStride;
        std::uint8_t* dst = image.Row(y);
        if (bpp <= 8 || bpp == 24 || standard32)
        {
            // These layouts match the image's own, so whole rows are copied, padding included.
            std::memcpy(dst, src, std::min<std::size_t>(srcStride, std::size_t(image.m_iStride)));
            // The fourth source byte is not treated as alpha here, so it is overwritten to keep
            // the pixels opaque.
            if (bpp == 32)
                for (int x = 0; x < width; ++x)
                    dst[4 * x + 3] = 0xff;
            continue;
        }
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t v = 0;
            if (bpp == 16)
                v = std::uint32_t(src[2 * x]) | (std::uint32_t(src[2 * x + 1]) << 8);
            else
                v = ReadU32(src + 4 * x);
            image.SetARGB(x, y,
                          MakeARGB(0xff, MaskedChannel(v, masks[0]), MaskedChannel(v, masks[1]),
                                   MaskedChannel(v, masks[2])));
        }
    }
    // Pixels per metre to dots per inch; none given means the default.
    if (h.biXPelsPerMeter > 0)
        image.m_fDpiX = float(h.biXPelsPerMeter) * 0.0254f;
    // Each axis is taken separately; 3780 pixels per metre gives about 96 dots per inch.
    if (h.biYPelsPerMeter > 0)
        image.m_fDpiY = float(h.biYPelsPerMeter) * 0.0254f;
    out = std::move(image);
    return Ok;
}

Status DecodeBmp(std::span<const std::uint8_t> bytes, ImageData& out)
{
    if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M')
        return UnknownImageFormat;
    const std::uint32_t offBits = ReadU32(bytes.data() + 10);
    // The pixel data may not start before the end of the 14-byte file header and the smallest
    // 40-byte bitmap header, which also keeps offBits - 14 from wrapping.
    if (offBits < 14 + 40 || offBits > bytes.size())
        return InvalidParameter;
    // Everything between the file header and the pixels counts as header: with a 40-byte header
    // and 256 colours offBits is 1078, so DecodeDib gets 1064 bytes.
    return DecodeDib(bytes.data() + 14, offBits - 14, bytes.data() + offBits,
                     bytes.size() - offBits, out);
}

} // namespace imaging::detail
