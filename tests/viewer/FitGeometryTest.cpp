/*
 * Checks the arithmetic that decides how large a page is drawn, previewed and printed and how far
 * it scrolls, using plain numbers and no window. Tables of cases and single calls hand the
 * functions a page, an area and a resolution and compare the pixel counts that come back. Sizes
 * are worked out from inches, that is pixels divided by resolution, except for pixel to pixel and
 * previews, and the expected values show fractions being cut off, not rounded. The tests share
 * constants but no changing state, so they can run in any order.
 */
#include "viewer/FitGeometry.h"

#include <climits>
#include <gtest/gtest.h>

using namespace fit;

namespace
{

struct DisplayCase
{
    const char* m_pszName;
    int m_iMode;
    CPageMetrics m_Page;
    wxSize m_Client;
    wxSize m_Expected;
};

const wxSize kScreen96(96, 96);

} // namespace

TEST(FitGeometry, DisplaySizesFollowTheModeAndThePagesPhysicalAspect)
{
    const CPageMetrics letter300{wxSize(2550, 3300), 300, 300};
    const CPageMetrics fax{wxSize(1728, 1100), 204, 98};
    // Letter is 2550 / 300 = 8.5 inches wide, so 8.5 * 96 = 816 pixels at actual size; held to a
    // height of 600 its width is 600 * 8.5 / 11 = 463.6, cut to 463. One bad resolution sets both
    // axes to 1 dpi: in the {0, 300} row the 300 is dropped too, which gives 20 * 96 = 1920.
    const DisplayCase cases[] = {
        {"letter actual size on 96 dpi", kActualSize, letter300, wxSize(400, 300),
         wxSize(816, 1056)},
        {"fax best fit keeps physical aspect", kBestFit, fax, wxSize(600, 800), wxSize(600, 795)},
        {"letter best fit limited by height", kBestFit, letter300, wxSize(600, 600),
         wxSize(463, 600)},
        {"letter fit to width", kFitToWidth, letter300, wxSize(600, 100), wxSize(600, 776)},
        {"letter fit to height", kFitToHeight, letter300, wxSize(10, 660), wxSize(510, 660)},
        {"fax fit to height", kFitToHeight, fax, wxSize(10, 795), wxSize(599, 795)},
        {"pixel to pixel ignores resolution", kPixelToPixel, fax, wxSize(10, 10),
         wxSize(1728, 1100)},
        {"zero resolution counts as 1 dpi",
         kActualSize,
         {wxSize(10, 20), 0, 300},
         wxSize(1, 1),
         wxSize(960, 1920)},
        {"negative resolution counts as 1 dpi",
         kBestFit,
         {wxSize(100, 50), -5, 200},
         wxSize(400, 400),
         wxSize(400, 200)},
        {"unknown mode acts as best fit", 17, letter300, wxSize(600, 600), wxSize(463, 600)},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(DisplaySize(c.m_iMode, c.m_Page, c.m_Client, kScreen96), c.m_Expected)
            << c.m_pszName;
}

TEST(FitGeometry, EmptyPagesAndMinimisedWindowsGiveNoSizeAndNoFault)
{
    const CPageMetrics letter{wxSize(2550, 3300), 300, 300};
    // The modes are numbered from 0 without gaps, so the loop puts the empty page through each of
    // them. One side of zero is enough to make a page empty.
    for (int mode = 0; mode < kFitModeCount; ++mode)
    {
        EXPECT_EQ(DisplaySize(mode, {wxSize(0, 3300), 300, 300}, wxSize(600, 800), kScreen96),
                  wxSize(0, 0));
        EXPECT_EQ(DisplaySize(mode, {wxSize(-4, -4), 300, 300}, wxSize(600, 800), kScreen96),
                  wxSize(0, 0));
    }
    // A fit mode has nothing to fit into without the side it measures: width for fit to width,
    // height for fit to height, both for best fit. Actual size does not look at the client area,
    // so it still gives 816 by 1056 further down.
    EXPECT_EQ(DisplaySize(kBestFit, letter, wxSize(0, 0), kScreen96), wxSize(0, 0));
    EXPECT_EQ(DisplaySize(kBestFit, letter, wxSize(-20, 300), kScreen96), wxSize(0, 0));
    EXPECT_EQ(DisplaySize(kFitToWidth, letter, wxSize(0, 300), kScreen96), wxSize(0, 0));
    EXPECT_EQ(DisplaySize(kFitToHeight, letter, wxSize(300, 0), kScreen96), wxSize(0, 0));
    // A screen that reports no resolution is taken as 96 dpi.
    EXPECT_EQ(DisplaySize(kActualSize, letter, wxSize(0, 0), wxSize(0, 0)), wxSize(816, 1056));
    // A sliver keeps one pixel, so a bitmap can still be made.
    EXPECT_EQ(DisplaySize(kFitToWidth, {wxSize(100000, 1), 1, 1}, wxSize(600, 800), kScreen96),
              wxSize(600, 1));
}

TEST(FitGeometry, HugePagesStayWithinBitmapLimitsAtTheirAspect)
{
    // Twice as wide as high, so the limits have to shrink both sides by one factor; cutting each
    // side on its own would give a square.
    const CPageMetrics huge{wxSize(INT_MAX, INT_MAX / 2), 1, 1};
    for (int mode = 0; mode < kFitModeCount; ++mode)
    {
        wxSize size = DisplaySize(mode, huge, wxSize(INT_MAX, INT_MAX), wxSize(INT_MAX, INT_MAX));
        EXPECT_GT(size.x, 0) << mode;
        EXPECT_LE(size.x, kMaxDisplaySide) << mode;
        EXPECT_LE(size.y, kMaxDisplaySide) << mode;
        // Multiplied in 64 bits, because the product of two int sides could overflow before it is
        // compared.
        EXPECT_LE(static_cast<long long>(size.x) * size.y, kMaxDisplayArea) << mode;
        EXPECT_NEAR(static_cast<double>(size.x) / size.y, 2.0, 0.01) << mode;
    }
    // Tiny resolutions make physical sizes enormous; still no overflow.
    wxSize actual =
        DisplaySize(kActualSize, {wxSize(5000, 5000), 1e-30, 1e-30}, wxSize(1, 1), kScreen96);
    // 5000 / 1e-30 inches is far outside the range of int, so the limit must be applied before the
    // value is converted to whole pixels.
    EXPECT_EQ(actual.x, actual.y);
    EXPECT_LE(actual.x, kMaxDisplaySide);
}

TEST(FitGeometry, ScrollMaximaAndStepsFollowThePageSize)
{
    EXPECT_EQ(ScrollMaximum(1000, 400), 600);
    EXPECT_EQ(ScrollMaximum(300, 400), 0);
    EXPECT_EQ(ScrollMaximum(0, 0), 0);
    // INT_MAX - INT_MIN does not fit in an int; the result stops at INT_MAX.
    EXPECT_EQ(ScrollMaximum(INT_MAX, INT_MIN), INT_MAX);
    // The steps match a sixteenth and an eighth of the page, cut to whole pixels, plus one: 62 + 1
    // and 125 + 1. The added one keeps scrolling possible on an empty page.
    EXPECT_EQ(ScrollLineStep(1000), 63);
    EXPECT_EQ(ScrollPageStep(1000), 126);
    EXPECT_EQ(ScrollLineStep(0), 1);
    EXPECT_EQ(ScrollPageStep(-5), 1);

    // Rows use a page of 1000 and a maximum of 600. Page down from 550 would reach 676 and stops
    // at 600; line up from 10 would reach -53 and stops at 0. The thumb value counts for
    // kScrollThumb, and kScrollEnd leaves the position as it was.
    struct Case
    {
        EScrollRequest m_Request;
        int m_iPosition, m_iThumb, m_iExpected;
    } cases[] = {
        {kScrollLineDown, 0, 0, 63},  {kScrollLineUp, 100, 0, 37},    {kScrollLineUp, 10, 0, 0},
        {kScrollPageDown, 0, 0, 126}, {kScrollPageDown, 550, 0, 600}, {kScrollPageUp, 126, 0, 0},
        {kScrollThumb, 0, 345, 345},  {kScrollThumb, 0, 9999, 600},   {kScrollThumb, 0, -3, 0},
        {kScrollTop, 400, 0, 0},      {kScrollBottom, 0, 0, 600},     {kScrollEnd, 222, 0, 222},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPosition(c.m_Request, c.m_iPosition, 1000, 600, c.m_iThumb), c.m_iExpected)
            << c.m_Request << " from " << c.m_iPosition;
    // Extreme positions do not wrap around.
    EXPECT_EQ(ScrollPosition(kScrollLineDown, INT_MAX, INT_MAX, INT_MAX, 0), INT_MAX);
    EXPECT_EQ(ScrollPosition(kScrollPageUp, INT_MIN, INT_MAX, INT_MAX, 0), 0);
}

TEST(FitGeometry, PreviewsFitByPixelAspectAndCentre)
{
    // No resolution is passed: a preview follows the pixel counts alone.
    EXPECT_EQ(PreviewSize(wxSize(2550, 3300), wxSize(600, 600)), wxSize(463, 600));
    EXPECT_EQ(PreviewSize(wxSize(1000, 100), wxSize(600, 600)), wxSize(600, 60));
    EXPECT_EQ(PreviewSize(wxSize(0, 100), wxSize(600, 600)), wxSize(0, 0));
    EXPECT_EQ(PreviewSize(wxSize(100, 100), wxSize(0, 600)), wxSize(0, 0));
    // (600 - 463) / 2 = 68.5, cut to 68. An image larger than its area gets a margin of 0, not a
    // negative one.
    EXPECT_EQ(CentreMargin(600, 463), 68);
    EXPECT_EQ(CentreMargin(400, 816), 0);
}

TEST(FitGeometry, PrintedPagesKeepTheirPhysicalAspect)
{
    // The fax page is 8.47 by 11.22 inches: on a page 8 by 10 inches at 600
    // dpi it fills the height, not the width, and is not squashed.
    wxSize fax = PrintSize({wxSize(1728, 1100), 204, 98}, wxSize(4800, 6000), wxSize(600, 600));
    EXPECT_EQ(fax.y, 6000);
    // About 4528 dots wide. The tolerance of one dot allows for the cut fraction.
    EXPECT_NEAR(fax.x, 6000.0 * (1728.0 / 204) / (1100.0 / 98), 1.0);
    // A page wider than tall fills the width.
    EXPECT_EQ(PrintSize({wxSize(3300, 2550), 300, 300}, wxSize(4800, 6000), wxSize(600, 600)),
              wxSize(4800, 3709));
    // A printer with different resolutions on its axes.
    EXPECT_EQ(PrintSize({wxSize(2550, 3300), 300, 300}, wxSize(4800, 3000), wxSize(600, 300)),
              wxSize(4636, 3000));
    // An empty page or a printable area without width gives no size, while a sliver of a page
    // still gets one dot of height, even when the printer reports no resolution.
    EXPECT_EQ(PrintSize({wxSize(0, 3300), 300, 300}, wxSize(4800, 3000), wxSize(600, 300)),
              wxSize(0, 0));
    EXPECT_EQ(PrintSize({wxSize(10, 10), 300, 300}, wxSize(0, 3000), wxSize(600, 300)),
              wxSize(0, 0));
    EXPECT_EQ(PrintSize({wxSize(INT_MAX, 1), 1, 1}, wxSize(4800, 6000), wxSize(0, 0)),
              wxSize(4800, 1));
}

TEST(FitGeometry, StoredModesOutOfRangeSelectTheDefaults)
{
    // 4 is the last valid mode and 5 the first past the end, so these calls pin both edges of the
    // range.
    EXPECT_EQ(NormalizeFitMode(-1), kBestFit);
    EXPECT_EQ(NormalizeFitMode(5), kBestFit);
    EXPECT_EQ(NormalizeFitMode(4), kPixelToPixel);
    EXPECT_EQ(NormalizeScaleAlgorithm(-1), kHighQualityBilinear);
    EXPECT_EQ(NormalizeScaleAlgorithm(0), kHighQualityBilinear);
    EXPECT_EQ(NormalizeScaleAlgorithm(8), kHighQualityBilinear);
    for (int mode : {3, 4, 5, 6, 7})
        EXPECT_EQ(NormalizeScaleAlgorithm(mode), mode);
}
