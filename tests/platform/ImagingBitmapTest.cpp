// The imaging layer's bitmap: formats, resolution, palettes, locks that write
// through, device-independent bitmaps, files and streams, frames, property
// items and copies.

#include "platform/imaging/Bitmap.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <tiffio.h>
#include <vector>
#include <wx/image.h>

using namespace imaging;

namespace
{

// A packed device-independent bitmap: header, palette, rows (4-byte padded).
std::vector<std::uint8_t> MakeDib(int width, int height, unsigned bpp,
                                  const std::vector<RGBQUAD>& palette,
                                  const std::vector<std::vector<std::uint8_t>>& rows,
                                  int pelsPerMeter = 0)
{
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = std::uint16_t(bpp);
    // An empty palette gives 0 here, which for 24-bit images means no colour table.
    h.biClrUsed = std::uint32_t(palette.size());
    h.biXPelsPerMeter = pelsPerMeter;
    h.biYPelsPerMeter = pelsPerMeter;
    // Rows are rounded up to whole 32-bit units: 2 pixels of 24 bits are 48 bits, (48 + 31) / 32 =
    // 2 units, so 8 bytes.
    const std::size_t stride = ((std::size_t(width) * bpp + 31) / 32) * 4;
    // The size follows the number of rows passed, not the height, so a caller can pass none and
    // append its own data. The zero fill supplies the padding of short rows.
    std::vector<std::uint8_t> dib(sizeof h + 4 * palette.size() + stride * rows.size(), 0);
    std::memcpy(dib.data(), &h, sizeof h);
    if (!palette.empty())
        std::memcpy(dib.data() + sizeof h, palette.data(), 4 * palette.size());
    // Rows are stored in the order given. With a positive height the first one is therefore the
    // bottom of the picture, with a negative height the top.
    for (std::size_t y = 0; y < rows.size(); ++y)
        std::memcpy(dib.data() + sizeof h + 4 * palette.size() + y * stride, rows[y].data(),
                    std::min(stride, rows[y].size()));
    return dib;
}

// Size and text of one TIFF page; a null description leaves the tag out, so the page has no such
// property.
struct TiffPageSpec
{
    int m_iWidth;
    int m_iHeight;
    const char* m_pszDescription;
};

// An uncompressed 8-bit grey TIFF with one page per description; pixel value = page index * 40 + x.
void WriteGreyTiff(const std::string& path, const std::vector<TiffPageSpec>& pages)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    for (std::size_t p = 0; p < pages.size(); ++p)
    {
        const TiffPageSpec& s = pages[p];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.m_iWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.m_iHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // The two resolutions differ so that a mix-up of horizontal and vertical shows.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (s.m_pszDescription)
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, s.m_pszDescription);
        std::vector<std::uint8_t> row(std::size_t(s.m_iWidth));
        // The page number is part of the value, which tells frames apart: page 2 at x = 1 holds 2
        // * 40 + 1 = 81. The same row is written for the whole height.
        for (int x = 0; x < s.m_iWidth; ++x)
            row[std::size_t(x)] = std::uint8_t(p * 40 + std::size_t(x));
        for (int y = 0; y < s.m_iHeight; ++y)
            TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
        // Closes the current page; fields set after this belong to the next one.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

} // namespace

TEST(ImagingBitmap, MemoryBitmapsHaveFormatStrideDefaultPaletteAndResolution)
{
    // Width 13 needs padding in four of the six formats: 13 bits take 4 bytes, 52 bits take 8, 13
    // bytes take 16 and 39 bytes take 40. The 32-bit rows are 52 bytes already. Indexed formats
    // start with a full palette, two to the power of the depth.
    struct Case
    {
        PixelFormat m_format;
        int m_iStride; // for width 13
        std::size_t m_paletteEntries;
    };
    const Case cases[] = {
        {PixelFormat1bppIndexed, 4, 2},    {PixelFormat4bppIndexed, 8, 16},
        {PixelFormat8bppIndexed, 16, 256}, {PixelFormat24bppRGB, 40, 0},
        {PixelFormat32bppRGB, 52, 0},      {PixelFormat32bppARGB, 52, 0},
    };
    for (const Case& c : cases)
    {
        Bitmap bmp(13, 5, c.m_format);
        ASSERT_EQ(bmp.GetLastStatus(), Ok) << c.m_format;
        EXPECT_EQ(bmp.GetPixelFormat(), c.m_format);
        EXPECT_EQ(bmp.Data().m_iStride, c.m_iStride) << c.m_format;
        ColorPalette pal;
        EXPECT_EQ(bmp.GetPalette(pal), Ok);
        EXPECT_EQ(pal.Entries.size(), c.m_paletteEntries) << c.m_format;
        EXPECT_FLOAT_EQ(bmp.GetHorizontalResolution(), 96.0f);
        EXPECT_FLOAT_EQ(bmp.GetVerticalResolution(), 96.0f);
    }
    EXPECT_EQ(Bitmap(0, 5, PixelFormat24bppRGB).GetLastStatus(), InvalidParameter);
    EXPECT_EQ(Bitmap(5, 5, 0x1234).GetLastStatus(), InvalidParameter);
    // The sides multiply to 2^60 pixels, or 2^62 bytes. The arguments are valid in themselves, so
    // the status is OutOfMemory and not InvalidParameter.
    EXPECT_EQ(Bitmap(1 << 30, 1 << 30, PixelFormat32bppARGB).GetLastStatus(), OutOfMemory);
}

TEST(ImagingBitmap, ResolutionRefusesValuesNotAboveZero)
{
    Bitmap bmp(4, 4, PixelFormat24bppRGB);
    EXPECT_EQ(bmp.SetResolution(300.0f, 150.0f), Ok);
    // One value is good and the other bad in both refused calls. Neither may be stored, so the
    // pair from the first call is still there at the end.
    EXPECT_EQ(bmp.SetResolution(0.0f, 150.0f), InvalidParameter);
    EXPECT_EQ(bmp.SetResolution(300.0f, -1.0f), InvalidParameter);
    EXPECT_FLOAT_EQ(bmp.GetHorizontalResolution(), 300.0f);
    EXPECT_FLOAT_EQ(bmp.GetVerticalResolution(), 150.0f);
}

TEST(ImagingBitmap, LockInOwnFormatWritesThroughAtOnce)
{
    Bitmap bmp(3, 2, PixelFormat24bppRGB);
    BitmapData data;
    ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeWrite, PixelFormat24bppRGB, &data), Ok);
    // Stride leads from the first row to the second. Pixel 1 starts at byte 3 and is stored as
    // blue, green, red.
    auto* row1 = static_cast<std::uint8_t*>(data.Scan0) + data.Stride;
    row1[3] = 0x30; // blue of pixel (1, 1)
    row1[4] = 0x20;
    row1[5] = 0x10;
    ARGB c = 0;
    ASSERT_EQ(bmp.GetPixel(1, 1, &c), Ok);
    EXPECT_EQ(c, MakeARGB(0xff, 0x10, 0x20, 0x30)); // visible before the unlock
    // A second lock is refused while the first is held, even for reading. The same data object
    // goes to the unlock afterwards, so the refused call must not spoil it.
    EXPECT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), WrongState);
    EXPECT_EQ(bmp.UnlockBits(&data), Ok);

    // A sub-rectangle of a 1-bit bitmap at a byte boundary points into its rows.
    Bitmap mono(32, 4, PixelFormat1bppIndexed);
    // Eight 1-bit pixels fill a byte, so x = 8 is byte 1 of row 2. That makes a direct pointer
    // possible; the check of byte 0 shows that the neighbour is not touched.
    Rect r{8, 2, 8, 1};
    ASSERT_EQ(mono.LockBits(&r, ImageLockModeWrite, PixelFormat1bppIndexed, &data), Ok);
    *static_cast<std::uint8_t*>(data.Scan0) = 0x81;
    EXPECT_EQ(mono.UnlockBits(&data), Ok);
    EXPECT_EQ(mono.Data().Row(2)[1], 0x81);
    EXPECT_EQ(mono.Data().Row(2)[0], 0);
}

TEST(ImagingBitmap, LockInOtherFormatConvertsAndWritesBackOnUnlock)
{
    Bitmap grey(4, 1, PixelFormat8bppIndexed);
    ColorPalette pal;
    // Only indexes 0 and 1 have a colour here, and the pixels below use no others.
    pal.Entries = {MakeARGB(0xff, 1, 2, 3), MakeARGB(0xff, 200, 100, 50)};
    ASSERT_EQ(grey.SetPalette(pal), Ok);
    BitmapData data;
    // GDI-style write lock of an indexed bitmap in a colour format is refused.
    EXPECT_EQ(grey.LockBits(nullptr, ImageLockModeWrite, PixelFormat24bppRGB, &data),
              InvalidParameter);
    // In the bitmap's own format the pointer leads into its rows, so the index set at x = 2 stays
    // after the unlock although the lock was for reading.
    ASSERT_EQ(grey.LockBits(nullptr, ImageLockModeRead, PixelFormat8bppIndexed, &data), Ok);
    static_cast<std::uint8_t*>(data.Scan0)[2] = 1;
    grey.UnlockBits(&data);
    ASSERT_EQ(grey.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    // The converted view holds palette colours instead of indexes: x = 0 still has index 0, and x
    // = 2 has the index 1 stored above.
    const auto* px = static_cast<const std::uint32_t*>(data.Scan0);
    EXPECT_EQ(px[0], MakeARGB(0xff, 1, 2, 3));
    EXPECT_EQ(px[2], MakeARGB(0xff, 200, 100, 50));
    grey.UnlockBits(&data);

    Bitmap rgb(2, 2, PixelFormat24bppRGB);
    Rect r{1, 1, 1, 1};
    // The conversion works on a separate buffer. The pixel read while locked is still black, and
    // the new colour reaches the bitmap during UnlockBits.
    ASSERT_EQ(rgb.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data),
              Ok);
    *static_cast<std::uint32_t*>(data.Scan0) = MakeARGB(0xff, 9, 8, 7);
    ARGB c = 0;
    rgb.GetPixel(1, 1, &c);
    EXPECT_EQ(c, MakeARGB(0xff, 0, 0, 0)); // a converted lock writes at unlock
    ASSERT_EQ(rgb.UnlockBits(&data), Ok);
    rgb.GetPixel(1, 1, &c);
    EXPECT_EQ(c, MakeARGB(0xff, 9, 8, 7));
    // Columns 1 and 2 are asked for, but the bitmap ends at column 1; such a rectangle is refused,
    // not clipped.
    Rect outside{1, 1, 2, 1};
    EXPECT_EQ(rgb.LockBits(&outside, ImageLockModeRead, PixelFormat24bppRGB, &data),
              InvalidParameter);
}

TEST(ImagingBitmap, DeviceIndependentBitmapsKeepTheirDepthPaletteAndRowOrder)
{
    // Bottom-up 1-bit with palette (black, white): the last stored row is the top.
    auto dib = MakeDib(8, 2, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {{0x0f}, {0xf0}}, 11811);
    auto mono = Bitmap::FromDIB(dib.data(), dib.size());
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->GetPixelFormat(), PixelFormat1bppIndexed);
    // The stored order was 0x0f, then 0xf0. The bitmap keeps its rows from the top, so the two
    // appear swapped.
    EXPECT_EQ(mono->Data().Row(0)[0], 0xf0);
    EXPECT_EQ(mono->Data().Row(1)[0], 0x0f);
    ColorPalette pal;
    mono->GetPalette(pal);
    ASSERT_EQ(pal.Entries.size(), 2u);
    EXPECT_EQ(pal.Entries[0], MakeARGB(0xff, 0, 0, 0));
    EXPECT_EQ(pal.Entries[1], MakeARGB(0xff, 255, 255, 255));
    EXPECT_TRUE(pal.Flags & PaletteFlagsGrayScale);
    // 11811 dots per metre times 0.0254 is 299.9994, hence the small tolerance.
    EXPECT_NEAR(mono->GetHorizontalResolution(), 300.0f, 0.01f);

    // Top-down 24-bit stays blue, green, red; 4-bit stays indexed.
    auto colour = MakeDib(2, -1, 24, {}, {{1, 2, 3, 4, 5, 6}});
    // The height of -1 marks the rows as top-down.
    auto bgr = Bitmap::FromDIB(colour.data(), colour.size());
    ASSERT_TRUE(bgr);
    ARGB c = 0;
    bgr->GetPixel(1, 0, &c);
    // Pixel 1 is the bytes 4, 5, 6 in the order blue, green, red, so red is 6.
    EXPECT_EQ(c, MakeARGB(0xff, 6, 5, 4));
    // The header gives 0 dots per metre, which counts as not stated and leads to 96 dpi.
    EXPECT_FLOAT_EQ(bgr->GetHorizontalResolution(), 96.0f);
    std::vector<RGBQUAD> sixteen(16);
    // RGBQUAD also starts with blue, so this entry has red 30, green 20 and blue 10.
    sixteen[3] = {10, 20, 30, 0};
    // The high half of a byte is the left pixel, so 0x30 puts index 3 at x = 0.
    auto nibbles = MakeDib(2, 1, 4, sixteen, {{0x30}});
    auto four = Bitmap::FromDIB(nibbles.data(), nibbles.size());
    ASSERT_TRUE(four);
    EXPECT_EQ(four->GetPixelFormat(), PixelFormat4bppIndexed);
    four->GetPixel(0, 0, &c);
    EXPECT_EQ(c, MakeARGB(0xff, 30, 20, 10));
    // A single coloured entry is enough to lose the grey flag, although the other fifteen are
    // black.
    EXPECT_FALSE(four->Data().m_palette.Flags & PaletteFlagsGrayScale);

    // Through the header-and-bits form as well.
    auto viaInfo = Bitmap::FromBITMAPINFO(reinterpret_cast<const BITMAPINFO*>(dib.data()), nullptr);
    // With no separate pointer to the bits, they are taken from behind the header and palette,
    // where MakeDib put them.
    ASSERT_TRUE(viaInfo);
    EXPECT_EQ(viaInfo->Data().Row(0)[0], 0xf0);
}

TEST(ImagingBitmap, DamagedDeviceIndependentBitmapsAreRefused)
{
    // Stays intact throughout: the cases below damage one field in a fresh copy, so a refusal can
    // be traced to that field.
    auto dib = MakeDib(8, 4, 8, std::vector<RGBQUAD>(256), {{1}, {2}, {3}, {4}});
    EXPECT_FALSE(Bitmap::FromDIB(dib.data(), dib.size() - 1)); // rows cut short
    auto bad = dib;
    // An 8-bit image has at most 256 colours. Trusting 1000 would place the rows 4000 bytes behind
    // the header, far beyond the end of the data.
    reinterpret_cast<BITMAPINFOHEADER*>(bad.data())->biClrUsed = 1000;
    EXPECT_FALSE(Bitmap::FromDIB(bad.data(), bad.size()));
    bad = dib;
    // Multiplied by 8 bits per pixel, this width no longer fits in 32 bits, so the row size must
    // be worked out in a wider type or checked first.
    reinterpret_cast<BITMAPINFOHEADER*>(bad.data())->biWidth = 0x7fffffff;
    EXPECT_FALSE(Bitmap::FromDIB(bad.data(), bad.size()));
    bad = dib;
    reinterpret_cast<BITMAPINFOHEADER*>(bad.data())->biBitCount = 7;
    EXPECT_FALSE(Bitmap::FromDIB(bad.data(), bad.size()));
    // Twenty bytes are fewer than the 40 of the header, so the length has to be checked before
    // fields are read.
    EXPECT_FALSE(Bitmap::FromDIB(dib.data(), 20));
}

TEST(ImagingBitmap, RunLengthEncodedBitmapsAreReadAndDamagedOnesRefused)
{
    // Builds a compressed bitmap: MakeDib gets no rows and yields header and palette, then the
    // stream is appended behind them. Because its length cannot be worked out from width and
    // height, it goes into biSizeImage.
    auto rle = [](std::uint32_t compression, int width, int height, unsigned bpp,
                  const std::vector<std::uint8_t>& stream)
    {
        std::vector<RGBQUAD> palette(16);
        for (int i = 0; i < 16; ++i)
            palette[std::size_t(i)] = {std::uint8_t(i * 10), 0, 0, 0};
        auto dib = MakeDib(width, height, bpp, palette, {});
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        h->biCompression = compression;
        h->biSizeImage = std::uint32_t(stream.size());
        dib.insert(dib.end(), stream.begin(), stream.end());
        return dib;
    };
    // Reads palette indexes and not colours, so the decoded stream can be compared directly.
    auto indexes = [](const Bitmap& bitmap, int y)
    {
        std::vector<unsigned> row;
        for (int x = 0; x < int(bitmap.GetWidth()); ++x)
            row.push_back(bitmap.Data().GetIndex(x, y));
        return row;
    };
    // Bottom row: a run of three, then three indexes as they are (padded);
    // top row: a move two to the right, a run of two.
    const std::vector<std::uint8_t> stream8 = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0,
                                               0, 2, 2, 0, 2, 3, 0, 0, 0, 1};
    const auto eight = rle(BI_RLE8, 6, 2, 8, stream8);
    // Traced: 3, 1 is a run of three ones; 0, 3 announces the three single indexes 2, 3, 1 and a
    // fill byte; 0, 0 ends the row. Then 0, 2, 2, 0 moves two columns on, 2, 3 writes two threes,
    // 0, 0 ends the row and 0, 1 the image.
    auto bitmap = Bitmap::FromDIB(eight.data(), eight.size());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixelFormat(), PixelFormat8bppIndexed);
    EXPECT_EQ(indexes(*bitmap, 1), (std::vector<unsigned>{1, 1, 1, 2, 3, 1}));
    // Pixels that the stream skips, by a move or by ending the row early, have index 0.
    EXPECT_EQ(indexes(*bitmap, 0), (std::vector<unsigned>{0, 0, 3, 3, 0, 0}));
    // In the 4-bit form a run alternates between the two halves of its byte: five pixels of 0x12
    // give 1, 2, 1, 2, 1.
    const auto four = rle(BI_RLE4, 5, 1, 4, {5, 0x12, 0, 1});
    auto nibbles =
        Bitmap::FromBITMAPINFO(reinterpret_cast<const BITMAPINFO*>(four.data()), nullptr);
    ASSERT_TRUE(nibbles);
    EXPECT_EQ(indexes(*nibbles, 0), (std::vector<unsigned>{1, 2, 1, 2, 1}));

    // A run past the row, a move past the image, no end mark.
    for (const std::vector<std::uint8_t>& damaged :
         {std::vector<std::uint8_t>{7, 1, 0, 1}, std::vector<std::uint8_t>{0, 2, 9, 0, 0, 1},
          std::vector<std::uint8_t>{3, 1, 0, 0}})
    {
        // The row is six pixels wide, so a run of seven and a move of nine both leave it. The
        // third stream is well formed up to its end but lacks the closing 0, 1.
        const auto dib = rle(BI_RLE8, 6, 2, 8, damaged);
        EXPECT_FALSE(Bitmap::FromDIB(dib.data(), dib.size()));
    }
}

TEST(ImagingBitmap, FourBitBmpFileStaysIndexed)
{
    CScopedTempDir dir;
    std::vector<RGBQUAD> pal(16);
    pal[1] = {0, 0, 255, 0}; // red
    auto dib = MakeDib(3, 2, 4, pal, {{0x00, 0x00}, {0x10, 0x00}});
    // The 14-byte file header that a BMP file has in front of the bitmap: the letters BM, the file
    // size at byte 2 and the position of the rows at byte 10.
    std::vector<std::uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The rows start at 118: 14 bytes of file header, 40 of bitmap header and 16 palette entries
    // of 4 bytes.
    const std::uint32_t size = std::uint32_t(14 + dib.size()), off = 14 + 40 + 64;
    std::memcpy(&file[2], &size, 4);
    std::memcpy(&file[10], &off, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    WriteWholeFile(dir / "page.bmp", std::string(file.begin(), file.end()));

    auto bmp = Bitmap::FromFile(dir / "page.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixelFormat(), PixelFormat4bppIndexed);
    ARGB c = 0;
    bmp->GetPixel(0, 0, &c); // bottom-up: the second stored row is the top
    EXPECT_EQ(c, MakeARGB(0xff, 255, 0, 0));
    EXPECT_EQ(bmp->GetFrameCount(&FrameDimensionPage), 1u);
    // A constructor can't return null, so a missing file shows in the object's status.
    EXPECT_EQ(Bitmap(dir / "missing.bmp").GetLastStatus(), FileNotFound);
}

TEST(ImagingBitmap, MultiPageTiffFramesAndTextPropertiesComeFromTheFile)
{
    CScopedTempDir dir;
    // The three widths 4, 6 and 5 differ, so GetWidth tells which page is active.
    WriteGreyTiff(dir / "three.tif", {{4, 3, "first"}, {6, 2, nullptr}, {5, 5, "third"}});
    auto bmp = Bitmap::FromFile(dir / "three.tif");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixelFormat(), PixelFormat8bppIndexed);
    EXPECT_FLOAT_EQ(bmp->GetHorizontalResolution(), 200.0f);
    EXPECT_FLOAT_EQ(bmp->GetVerticalResolution(), 100.0f);
    ASSERT_EQ(bmp->GetFrameDimensionsCount(), 1u);
    GUID dim;
    ASSERT_EQ(bmp->GetFrameDimensionsList(&dim, 1), Ok);
    EXPECT_EQ(dim, FrameDimensionPage);
    EXPECT_EQ(bmp->GetFrameCount(&dim), 3u);

    const unsigned size = bmp->GetPropertyItemSize(PropertyTagImageDescription);
    // The size covers the structure and its text in one block: five letters and the closing zero.
    ASSERT_EQ(size, sizeof(PropertyItem) + 6);
    std::vector<std::uint8_t> buf(size);
    auto* item = reinterpret_cast<PropertyItem*>(buf.data());
    ASSERT_EQ(bmp->GetPropertyItem(PropertyTagImageDescription, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeASCII);
    EXPECT_STREQ(static_cast<const char*>(item->value), "first");

    ASSERT_EQ(bmp->SelectActiveFrame(&dim, 2), Ok);
    EXPECT_EQ(bmp->GetWidth(), 5u);
    ARGB c = 0;
    bmp->GetPixel(1, 4, &c);
    // Page 2 at x = 1 is 2 * 40 + 1 = 81; reading y = 4 also proves that the page's own height of
    // 5 applies.
    EXPECT_EQ(c, MakeARGB(0xff, 81, 81, 81));
    // There are three frames, so 3 is one too far. The refused call leaves the third page active,
    // still 5 wide.
    EXPECT_EQ(bmp->SelectActiveFrame(&dim, 3), InvalidParameter);
    EXPECT_EQ(bmp->GetWidth(), 5u);
    ASSERT_EQ(bmp->SelectActiveFrame(&dim, 1), Ok);
    EXPECT_EQ(bmp->GetWidth(), 6u);
    // The second page has no description. A size of 0 shows that text from a page read earlier
    // does not linger.
    EXPECT_EQ(bmp->GetPropertyItemSize(PropertyTagImageDescription), 0u);
}

TEST(ImagingBitmap, TruncatedOrForeignStreamsFailCleanly)
{
    CScopedTempDir dir;
    WriteGreyTiff(dir / "one.tif", {{64, 64, "x"}});
    std::string bytes = ReadWholeFile(dir / "one.tif");
    // Eight bytes are just the TIFF header, whose pointer to the first page leads past the end.
    // The longer cuts keep more of the file but still lose its tail.
    for (std::size_t cut : {std::size_t(8), bytes.size() / 2, bytes.size() - 20})
    {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(Bitmap::FromStream(part)) << cut;
    }
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(Bitmap(std::span<const std::uint8_t>(text)).GetLastStatus(), UnknownImageFormat);
    // An empty stream fails in the same way, so callers need no check of their own.
    EXPECT_FALSE(Bitmap::FromStream({}));
}

TEST(ImagingBitmap, OnlyDecodedBitmapsStorePropertyItems)
{
    char text[] = "note";
    // The length of 5 counts the closing zero of the text.
    PropertyItem item{PropertyTagImageDescription, 5, PropertyTagTypeASCII, text};
    Bitmap memory(2, 2, PixelFormat24bppRGB);
    EXPECT_EQ(memory.SetPropertyItem(&item), PropertyNotSupported);
    EXPECT_EQ(memory.GetPropertyItemSize(PropertyTagImageDescription), 0u);

    CScopedTempDir dir;
    WriteGreyTiff(dir / "one.tif", {{2, 2, nullptr}});
    auto decoded = Bitmap::FromFile(dir / "one.tif");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->SetPropertyItem(&item), Ok);
    EXPECT_EQ(decoded->GetPropertyItemSize(PropertyTagImageDescription), sizeof(PropertyItem) + 5);
    // Room for the structure but not for its five bytes of text: the call is refused, not answered
    // with a shortened value.
    std::vector<std::uint8_t> small(sizeof(PropertyItem));
    EXPECT_EQ(decoded->GetPropertyItem(PropertyTagImageDescription, unsigned(small.size()),
                                       reinterpret_cast<PropertyItem*>(small.data())),
              InvalidParameter);
}

TEST(ImagingBitmap, CloneIsDeepAndConvertsRectangles)
{
    Bitmap mono(16, 2, PixelFormat1bppIndexed);
    ColorPalette pal;
    // White comes first here, so a set bit means black.
    pal.Entries = {MakeARGB(0xff, 255, 255, 255), MakeARGB(0xff, 0, 0, 0)};
    mono.SetPalette(pal);
    BitmapData data;
    mono.LockBits(nullptr, ImageLockModeWrite, PixelFormat1bppIndexed, &data);
    // The highest bit of a byte is its leftmost pixel, so 0x80 in byte 1 is x = 8.
    static_cast<std::uint8_t*>(data.Scan0)[1] = 0x80; // pixel (8, 0) black
    mono.UnlockBits(&data);

    auto copy = mono.Clone();
    ASSERT_TRUE(copy);
    mono.LockBits(nullptr, ImageLockModeWrite, PixelFormat1bppIndexed, &data);
    // Clearing the pixel in the original after copying shows whether the copy has rows of its own;
    // it must still hold 0x80.
    static_cast<std::uint8_t*>(data.Scan0)[1] = 0;
    mono.UnlockBits(&data);
    EXPECT_EQ(copy->Data().Row(0)[1], 0x80);

    // Starts at x = 7, in the middle of a byte, so the bits have to be shifted and whole bytes
    // can't simply be copied. Column 8 of the source becomes column 1 of the part.
    Rect r{7, 0, 3, 1};
    auto part = copy->Clone(r, PixelFormat24bppRGB);
    ASSERT_TRUE(part);
    ARGB c = 0;
    part->GetPixel(1, 0, &c);
    EXPECT_EQ(c, MakeARGB(0xff, 0, 0, 0));
    part->GetPixel(0, 0, &c);
    EXPECT_EQ(c, MakeARGB(0xff, 255, 255, 255));
    auto sameFormat = copy->Clone(r, PixelFormat1bppIndexed);
    ASSERT_TRUE(sameFormat);
    EXPECT_EQ(sameFormat->Data().GetIndex(1, 0), 1u);
    // Columns 10 to 19 run past the width of 16, and the result is a null pointer.
    EXPECT_FALSE(copy->Clone(Rect{10, 0, 10, 1}, PixelFormat24bppRGB));

    const wxImage img = copy->ToWxImage();
    ASSERT_TRUE(img.IsOk());
    // The palette is applied on the way to wxImage: index 1 at x = 8 becomes black, index 0 beside
    // it white.
    EXPECT_EQ(img.GetRed(8, 0), 0);
    EXPECT_EQ(img.GetRed(7, 0), 255);
}
