/*
 * Checks the text put together for a page's tooltip from the fields of a CPageToolTipInfo, and the
 * compression names that go into it. The cases compare whole strings, so the order of the lines,
 * the double spaces and the missing newline at the end are all part of what is tested.
 */
#include "viewer/PageToolTip.h"

#include <gtest/gtest.h>

TEST(PageToolTip, GroupFourLetterPageHasFiveLines)
{
    CPageToolTipInfo info;
    // The index counts from 0 and the text from 1, so 1 is shown as page 2.
    info.m_iPage = 1;
    info.m_uPageCount = 3;
    info.m_bHasImage = true;
    // 2550 pixels at 300 dpi make 8.50 inches, and 3300 make 11.00.
    info.m_iWidth = 2550;
    info.m_iHeight = 3300;
    info.m_iBitsPerPixel = 1;
    info.m_dXRes = 300;
    info.m_dYRes = 300;
    info.m_bHasCompression = true;
    info.m_iCompression = 4;
    EXPECT_EQ(ComposePageToolTip(info), "Page:  2 of 3\n"
                                        "Image size:  2550x3300x1\n"
                                        "Resolution:  300x300 DPI\n"
                                        "Page size:  8.50\"x11.00\"\n"
                                        "Page compression:  CCITT Group 4");
}

TEST(PageToolTip, LinesAppearOnlyForWhatThePageHas)
{
    CPageToolTipInfo info;
    EXPECT_EQ(ComposePageToolTip(info), "");

    info.m_iPage = 0;
    info.m_uPageCount = 1;
    EXPECT_EQ(ComposePageToolTip(info), "Page:  1 of 1");

    // A compression without a name adds no line; zero resolutions count as 1 dpi.
    info.m_bHasImage = true;
    info.m_iWidth = 10;
    info.m_iHeight = 20;
    info.m_iBitsPerPixel = 24;
    info.m_bHasCompression = true;
    info.m_iCompression = 8;
    EXPECT_EQ(ComposePageToolTip(info), "Page:  1 of 1\n"
                                        "Image size:  10x20x24\n"
                                        "Resolution:  1x1 DPI\n"
                                        "Page size:  10.00\"x20.00\"");
}

TEST(PageToolTip, CompressionNames)
{
    const std::pair<int, const char*> names[] = {
        {1, "Uncompressed"},
        {2, "CCITT 1D 2"},
        {3, "CCITT Group 3"},
        {4, "CCITT Group 4"},
        {5, "LZW"},
        {6, "JPEG"},
        {7, "JPEG"},
        {32773, "PackBits"},
        {0, ""},
        {8, ""},
        {32946, ""},
    };
    // Streaming the value names the failing row of the table.
    for (const auto& [value, name] : names)
        EXPECT_EQ(CompressionName(value), name) << value;
}
