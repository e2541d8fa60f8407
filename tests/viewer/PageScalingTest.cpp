// Pages scaled for display straight from their own rows give the very pixels
// that the toolkit's resampling of a full colour copy gives, in every format,
// filter and direction of scaling.

#include "viewer/PageScaling.h"
#include "platform/imaging/Bitmap.h"
#include "platform/imaging/ImageData.h"

#include <gtest/gtest.h>
#include <random>
#include <wx/image.h>

using namespace imaging;

namespace
{

// A page of random pixels (and, for indexed formats, a random palette with
// fewer entries than indexes, so that some indexes have no colour).
std::unique_ptr<Bitmap> RandomPage(int width, int height, PixelFormat format, unsigned seed)
{
    auto page = std::make_unique<Bitmap>(width, height, format);
    std::mt19937 random(seed);
    if (IsIndexedPixelFormat(format))
    {
        ColorPalette palette;
        const unsigned indexes = 1u << GetPixelFormatSize(format);
        const unsigned entries = indexes > 4 ? indexes - 3 : indexes;
        for (unsigned i = 0; i < entries; ++i)
            palette.Entries.push_back(0xff000000u | (random() & 0xffffffu));
        page->SetPalette(palette);
    }
    BitmapData data;
    Rect all{0, 0, width, height};
    page->LockBits(&all, ImageLockModeWrite, format, &data);
    auto* bytes = static_cast<std::uint8_t*>(data.Scan0);
    for (std::size_t i = 0; i < std::size_t(data.Stride) * std::size_t(height); ++i)
        bytes[i] = std::uint8_t(random());
    page->UnlockBits(&data);
    return page;
}

// How many bytes of two images differ.
long Differences(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize())
        return -1;
    long n = 0;
    for (long i = 0; i < long(a.GetWidth()) * a.GetHeight() * 3; ++i)
        n += a.GetData()[i] != b.GetData()[i];
    return n;
}

} // namespace

TEST(PageScaling, EveryFilterGivesThePixelsOfTheFullColourCopy)
{
    const PixelFormat formats[] = {PixelFormat1bppIndexed, PixelFormat4bppIndexed,
                                   PixelFormat8bppIndexed, PixelFormat24bppRGB,
                                   PixelFormat32bppRGB};
    const wxImageResizeQuality qualities[] = {wxIMAGE_QUALITY_NEAREST, wxIMAGE_QUALITY_BOX_AVERAGE,
                                              wxIMAGE_QUALITY_BILINEAR, wxIMAGE_QUALITY_BICUBIC,
                                              wxIMAGE_QUALITY_HIGH};
    // Shrinking by whole and broken factors, growing, one axis each way, a
    // single pixel, and the page's own size.
    const wxSize sizes[] = {{37, 48},  {50, 65}, {33, 43},  {251, 190},
                            {60, 200}, {1, 1},   {100, 130}};
    for (PixelFormat format : formats)
    {
        auto page = RandomPage(100, 130, format, unsigned(format));
        const wxImage copy = page->ToWxImage();
        for (wxImageResizeQuality quality : qualities)
            for (const wxSize& size : sizes)
            {
                const wxImage expected =
                    size == copy.GetSize() ? copy : copy.Scale(size.x, size.y, quality);
                EXPECT_EQ(Differences(ScalePage(page->Data(), size, quality), expected), 0)
                    << "format " << std::hex << format << std::dec << " quality " << int(quality)
                    << " size " << size.x << "x" << size.y;
            }
    }
}

TEST(PageScaling, BlackAndWhitePagesAverageBoxesOfAnyHeight)
{
    // Boxes of 350 rows: more than a byte counts in one pass.
    auto tall = RandomPage(45, 700, PixelFormat1bppIndexed, 7);
    const wxImage expected = tall->ToWxImage().Scale(3, 2, wxIMAGE_QUALITY_BOX_AVERAGE);
    EXPECT_EQ(
        Differences(ScalePage(tall->Data(), wxSize(3, 2), wxIMAGE_QUALITY_BOX_AVERAGE), expected),
        0);
}

TEST(PageScaling, PagesOfRealSizeAreScaledInBandsThatMeetExactly)
{
    // Above a million pixels the rows are shared out among threads.
    for (PixelFormat format : {PixelFormat1bppIndexed, PixelFormat8bppIndexed, PixelFormat24bppRGB})
    {
        auto page = RandomPage(1275, 1650, format, 9);
        const wxSize size(401, 517);
        const wxImage expected =
            page->ToWxImage().Scale(size.x, size.y, wxIMAGE_QUALITY_BOX_AVERAGE);
        EXPECT_EQ(Differences(ScalePage(page->Data(), size, wxIMAGE_QUALITY_BOX_AVERAGE), expected),
                  0)
            << std::hex << format;
    }
}

TEST(PageScaling, PagesWithAlphaOrNoSizeAreNotScaledHere)
{
    auto alpha = RandomPage(20, 20, PixelFormat32bppARGB, 3);
    EXPECT_FALSE(CanScalePage(alpha->Data()));
    EXPECT_FALSE(ScalePage(alpha->Data(), wxSize(10, 10), wxIMAGE_QUALITY_NEAREST).IsOk());
    auto page = RandomPage(20, 20, PixelFormat8bppIndexed, 4);
    EXPECT_FALSE(ScalePage(page->Data(), wxSize(0, 10), wxIMAGE_QUALITY_NEAREST).IsOk());
}
