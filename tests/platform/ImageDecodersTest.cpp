// The files a user appends pages from, decoded by their own libraries:
// PNG, JPEG and GIF files written here by libpng, libjpeg-turbo and giflib
// come back with their pixels, depth and resolution; damaged files and
// formats the program does not take fail with a status and nothing else.

#include "platform/imaging/Bitmap.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

using namespace imaging;

namespace
{

using Bytes = std::vector<std::uint8_t>;

// The size is small but not even for a JPEG: 18 is no multiple of 8, so the last row of blocks is
// only partly picture, and the decoder must cut it off.
constexpr int kWidth = 24;
constexpr int kHeight = 18;

// A different slope per channel makes swapped channels or axes visible. Nothing wraps within 24 x
// 18: red ends at 230, green at 221, and blue falls from 200 to 160.
ARGB Colour(int x, int y)
{
    return MakeARGB(0xff, std::uint8_t(x * 10), std::uint8_t(y * 13), std::uint8_t(200 - x - y));
}

std::uint8_t Level(int x, int y)
{
    // The sum passes 255 near the far corner and wraps: x = 23, y = 17 gives 292, stored as 36.
    // Writer and expectation both call this function, so they agree on it.
    return std::uint8_t(x * 9 + y * 5);
}

// CRC-32 as PNG chunks need it, one bit at a time: start with all ones, shift right, complement at
// the end. The term 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so it
// applies the polynomial without a branch.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i)
    {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The highest byte goes first, as PNG stores its integers: 11811 is 0x2e23 and becomes 00 00 2e
// 23.
void PutBigEndian(Bytes& b, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// A PNG of format made by libpng from pixels (rows packed), with a pHYs
// chunk of dpi when it is not 0.
Bytes WritePng(png_uint_32 format, const Bytes& pixels, int dpi)
{
    png_image image;
    // libpng's simplified interface expects unused fields to be zero, so the structure is cleared
    // before the version and the layout are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = format;
    png_alloc_size_t size = 0;
    // The first pass only measures. The second writes into a buffer of that size and reports the
    // bytes used through size, to which the vector is then trimmed. A row stride of 0 stands for
    // packed rows.
    png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr);
    Bytes png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    png.resize(size);
    if (dpi)
    {
        Bytes chunk = {'p', 'H', 'Y', 's'};
        // pHYs counts whole dots per metre: 300 / 0.0254 is 11811.02, and adding 0.5 before the
        // cast rounds to 11811.
        const std::uint32_t perMetre = std::uint32_t(dpi / 0.0254 + 0.5);
        PutBigEndian(chunk, perMetre);
        PutBigEndian(chunk, perMetre);
        chunk.push_back(1);
        Bytes whole;
        // The length covers the data alone, 4 + 4 + 1 bytes. The checksum below also covers the
        // four letters of the type, which is why they sit in chunk and the length does not.
        PutBigEndian(whole, 9);
        whole.insert(whole.end(), chunk.begin(), chunk.end());
        PutBigEndian(whole, Crc(chunk.data(), chunk.size()));
        // IHDR ends at byte 33: 8 of signature, then 4 of length, 4 of type, 13 of data and 4 of
        // checksum. pHYs has to stand before the image data to be valid.
        png.insert(png.begin() + 33, whole.begin(), whole.end()); // after IHDR
    }
    return png;
}

struct JpegError
{
    jpeg_error_mgr m_mgr;
    std::jmp_buf m_jump;
};

// A JPEG at quality 95 made by libjpeg-turbo; samples(x, y, c).
Bytes WriteJpeg(J_COLOR_SPACE space, int components, int dpi,
                const std::function<std::uint8_t(int, int, int)>& samples)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.m_mgr);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&info);
    // Starting from a null pointer, libjpeg allocates the buffer itself and enlarges it as needed;
    // it belongs to the caller afterwards.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on the colour space and component count, so those are set first. They
    // also reset quality and density, so those must come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // Unit 1 means dots per inch. The density is written in the JFIF header, which libjpeg leaves
    // out for CMYK, so there the value has no effect.
    info.density_unit = 1;
    info.X_density = std::uint16_t(dpi);
    info.Y_density = std::uint16_t(dpi);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(std::size_t(kWidth) * components);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < components; ++c)
                row[std::size_t(x * components + c)] = samples(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last bytes, and only then are out and size final. The data is copied
    // into the vector before the buffer is freed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// Output callback for giflib: UserData is the pointer given to EGifOpen, here the byte vector.
// Returning the full size reports that the bytes were taken; a smaller number would count as a
// write error.
int WriteMemory(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// Two frames on a 24 x 18 screen: the whole screen in 16 colours, then an
// interlaced 8 x 6 frame at (4, 3) whose index 0 is transparent.
Bytes WriteGif()
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteMemory, &error);
    EXPECT_TRUE(gif);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = {GifByteType(i * 16), GifByteType(255 - i * 16), GifByteType(i * 8)};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    // Version 89a is needed for the graphics control extension, and it must be chosen before the
    // screen descriptor, which writes the file's signature.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> line(kWidth);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
            line[std::size_t(x)] = GifPixelType((x + y) % 16);
        EGifPutLine(gif, line.data(), kWidth);
    }
    GraphicsControlBlock control{};
    control.TransparentColor = 0;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image that follows it, so it is written right before
    // the second frame's descriptor. The first frame thus has no transparent index.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    EGifPutImageDesc(gif, 4, 3, 8, 6, true, nullptr);
    // Interlaced rows go in four passes: 0; 4; 2; 1, 3, 5.
    for (int y : {0, 4, 2, 1, 3, 5})
    {
        // The diagonal is transparent and the rest of row y has index 1 + y. A decoder that leaves
        // the rows in stored order would therefore show wrong colours.
        for (int x = 0; x < 8; ++x)
            line[std::size_t(x)] = GifPixelType(x == y ? 0 : 1 + y);
        EGifPutLine(gif, line.data(), 8);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Has to stay the same formula as the colour table in WriteGif: index 1 is (16, 239, 8) in both.
ARGB GifColour(int i)
{
    return MakeARGB(0xff, std::uint8_t(i * 16), std::uint8_t(255 - i * 16), std::uint8_t(i * 8));
}

// The largest difference in one of the three colour channels. The shift stops at 16, so alpha is
// not compared.
int Distance(ARGB a, ARGB b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return worst;
}

} // namespace

TEST(ImageDecoders, EachFormatComesBackWithItsPixelsDepthAndResolution)
{
    Bytes rgb, grey, rgba;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const ARGB c = Colour(x, y);
            // Shifts 16, 8, 0 give red, green, blue, the byte order of the PNG formats used here.
            for (int shift : {16, 8, 0})
            {
                rgb.push_back(std::uint8_t(c >> shift));
                rgba.push_back(std::uint8_t(c >> shift));
            }
            rgba.push_back(x < kWidth / 2 ? 255 : 0); // the right half transparent
            grey.push_back(Level(x, y));
        }
    auto colourSample = [](int x, int y, int c)
    { return std::uint8_t(Colour(x, y) >> (16 - 8 * c)); };
    auto cmykSample = [](int x, int y, int c)
    {
        // Inverted inks as Adobe's programs store them: 255 is no ink.
        const ARGB colour = Colour(x, y);
        // With no black ink, inverted cyan, magenta and yellow equal red, green and blue, so the
        // decoded picture should again be Colour.
        return c == 3 ? std::uint8_t(255) : std::uint8_t(colour >> (16 - 8 * c));
    };
    // One file with what decoding must give. The tolerance is 0 for the lossless PNG and GIF, and
    // above 0 for JPEG, which changes values slightly.
    struct Case
    {
        const char* m_pszName;
        Bytes m_bytes;
        PixelFormat m_format;
        float m_fDpi;
        int m_iTolerance;
        std::function<ARGB(int, int)> m_expected;
    };
    const Case cases[] = {
        {"png colour", WritePng(PNG_FORMAT_RGB, rgb, 300), PixelFormat24bppRGB, 300.0f, 0, Colour},
        {"png grey", WritePng(PNG_FORMAT_GRAY, grey, 200), PixelFormat8bppIndexed, 200.0f, 0,
         [](int x, int y) { return MakeARGB(0xff, Level(x, y), Level(x, y), Level(x, y)); }},
        {"png alpha", WritePng(PNG_FORMAT_RGBA, rgba, 0), PixelFormat24bppRGB, 96.0f, 0,
         [](int x, int y)
         { return x < kWidth / 2 ? Colour(x, y) : MakeARGB(0xff, 255, 255, 255); }},
        {"jpeg colour", WriteJpeg(JCS_RGB, 3, 150, colourSample), PixelFormat24bppRGB, 150.0f, 12,
         Colour},
        {"jpeg grey",
         WriteJpeg(JCS_GRAYSCALE, 1, 300, [](int x, int y, int) { return Level(x, y); }),
         PixelFormat8bppIndexed, 300.0f, 6,
         [](int x, int y) { return MakeARGB(0xff, Level(x, y), Level(x, y), Level(x, y)); }},
        // CMYK files carry no JFIF header, so no resolution.
        {"jpeg cmyk", WriteJpeg(JCS_CMYK, 4, 300, cmykSample), PixelFormat24bppRGB, 96.0f, 12,
         Colour},
        {"gif", WriteGif(), PixelFormat24bppRGB, 96.0f, 0,
         [](int x, int y) { return GifColour((x + y) % 16); }},
    };
    for (const Case& c : cases)
    {
        auto bitmap = Bitmap::FromStream(c.m_bytes);
        ASSERT_TRUE(bitmap) << c.m_pszName;
        EXPECT_EQ(bitmap->GetPixelFormat(), c.m_format) << c.m_pszName;
        ASSERT_EQ(bitmap->GetWidth(), unsigned(kWidth)) << c.m_pszName;
        ASSERT_EQ(bitmap->GetHeight(), unsigned(kHeight)) << c.m_pszName;
        // Half a dot of slack covers the rounding to whole dots per metre: 200 dpi is stored as
        // 7874 and reads back as 199.9996.
        EXPECT_NEAR(bitmap->GetHorizontalResolution(), c.m_fDpi, 0.5) << c.m_pszName;
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                worst = std::max(worst, Distance(bitmap->Data().GetARGB(x, y), c.m_expected(x, y)));
        EXPECT_LE(worst, c.m_iTolerance) << c.m_pszName;
    }
}

TEST(ImageDecoders, GifFramesArePagesDrawnAloneWithTransparencyWhite)
{
    const Bytes gif = WriteGif();
    auto bitmap = Bitmap::FromStream(gif);
    ASSERT_TRUE(bitmap);
    GUID dimension;
    ASSERT_EQ(bitmap->GetFrameDimensionsList(&dimension, 1), Ok);
    EXPECT_EQ(bitmap->GetFrameCount(&dimension), 2u);
    ASSERT_EQ(bitmap->SelectActiveFrame(&dimension, 1), Ok);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // The frame covers columns 4 to 11 and rows 3 to 8 of the screen. Outside it the page
            // is white and not the first frame's picture, which shows that frames are not drawn
            // over each other. Inside, (5, 3) has index 1, while (4, 3) lies on the transparent
            // diagonal and is white.
            const bool inFrame = x >= 4 && x < 12 && y >= 3 && y < 9;
            const ARGB want =
                inFrame && x - 4 != y - 3 ? GifColour(1 + (y - 3)) : MakeARGB(0xff, 255, 255, 255);
            ASSERT_EQ(bitmap->Data().GetARGB(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(bitmap->SelectActiveFrame(&dimension, 2), InvalidParameter);
}

TEST(ImageDecoders, DamagedFilesAndOtherFormatsFailWithAStatus)
{
    Bytes rgb(std::size_t(kWidth) * kHeight * 3, 0x80);
    const Bytes png = WritePng(PNG_FORMAT_RGB, rgb, 0);
    const Bytes jpeg = WriteJpeg(JCS_RGB, 3, 0, [](int, int, int) { return std::uint8_t(9); });
    const Bytes gif = WriteGif();
    for (const Bytes* whole : {&png, &jpeg, &gif})
        for (std::size_t cut : {std::size_t(12), whole->size() / 2})
        {
            // Twelve bytes still hold the signature of all three formats, so the file is
            // recognised and the failure has to come from its decoder. Half a file gets further,
            // with pixel data that breaks off.
            const Bytes part(whole->begin(), whole->begin() + std::ptrdiff_t(cut));
            EXPECT_FALSE(Bitmap::FromStream(part)) << cut << " of " << whole->size();
        }
    // A damaged byte in the PNG's data fails its checksum.
    Bytes flipped = png;
    // The last 12 bytes are the IEND chunk and the 4 before them the data's checksum, so this byte
    // still lies in the compressed data.
    flipped[flipped.size() - 20] ^= 0x55;
    EXPECT_FALSE(Bitmap::FromStream(flipped));

    // A GIF whose screen no page could have.
    Bytes huge = gif;
    // Bytes 6 to 9 hold the screen's width and height, so both become 65535.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xff;
    EXPECT_FALSE(Bitmap::FromStream(huge));

    // Formats the program does not take are not read at all, damaged or not.
    for (const std::string& text :
         {std::string("P6\n2 2\n255\n\x01\x02"), std::string("P5\n99999 99999\n255\n"),
          std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0", 18)})
    {
        // The last text contains zero bytes and is built with its length of 18; without it the
        // string would end at the first zero.
        const Bytes bytes(text.begin(), text.end());
        // The object is built directly because FromStream gives back a null pointer on failure,
        // with no status to ask for.
        EXPECT_EQ(Bitmap(std::span<const std::uint8_t>(bytes)).GetLastStatus(), UnknownImageFormat);
    }
}
