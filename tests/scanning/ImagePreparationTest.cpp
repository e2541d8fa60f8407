/*
 * Checks how a scanned device-independent bitmap becomes a page: its layout is validated, its rows
 * are turned bottom-up, red and blue are swapped, a median filter cleans black-and-white pixels,
 * and text items and resolution are attached. The helper functions are tested first on small
 * bitmaps built in memory, then ProcessImage is run on whole blocks, whose bytes it changes in
 * place. The last group runs the filter with a real owner window, where one preparation object
 * keeps its popup from page to page until the run is ended. Checks on that popup have to be queued
 * before the page is prepared, because they run from events handled while the filter works.
 */
#include "scanning/ImagePreparation.h"
#include "controls/ProgressPopup.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "core/Version.h"
#include "documents/MultiPageBitmap.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <wx/frame.h>

using imaging::BITMAPINFOHEADER;

namespace
{

// A packed device-independent bitmap in a byte vector.
struct CDib
{
    // Lays out header, palette and rows back to back. A negative height marks top-down rows, so
    // only its absolute value counts for the size. The resize zeroes the palette and pixels, so a
    // new bitmap is blank until a test fills it.
    CDib(int iWidth, int iHeight, int iBits)
    {
        BITMAPINFOHEADER header;
        header.biWidth = iWidth;
        header.biHeight = iHeight;
        header.biBitCount = std::uint16_t(iBits);
        // Depths up to 8 bits get a full palette of four-byte entries: 2 entries or 8 bytes at 1
        // bit, 256 entries or 1024 bytes at 8 bits. Deeper pixels carry none.
        header.biClrUsed = iBits <= 8 ? (1u << iBits) : 0;
        std::size_t palette = iBits <= 8 ? 4u << iBits : 0;
        // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which round up
        // to 96 bits or 12 bytes.
        m_uStride = (std::size_t(iWidth) * iBits + 31) / 32 * 4;
        m_Bytes.resize(sizeof header + palette + m_uStride * std::size_t(std::abs(iHeight)));
        std::memcpy(m_Bytes.data(), &header, sizeof header);
        m_uBits = sizeof header + palette;
    }
    BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(m_Bytes.data()); }
    // Counts rows in memory order, whatever the sign of biHeight, so row 0 is the top of a
    // top-down image and the bottom of a bottom-up one.
    std::uint8_t* Row(int y) { return m_Bytes.data() + m_uBits + std::size_t(y) * m_uStride; }
    // Reads the header afresh at each call, so a test can alter a header field and ask again.
    CScannedImageLayout Layout() { return GetScannedImageLayout(Header(), m_Bytes.size()); }

    // 1-bit pixels from text rows ('#' = 1), in memory order.
    void SetBits(const std::vector<std::string>& rows)
    {
        for (int y = 0; y < int(rows.size()); ++y)
        {
            // Clears the padding along with the pixels, so whole-buffer comparisons start from
            // known bytes.
            std::fill(Row(y), Row(y) + m_uStride, 0);
            for (int x = 0; x < int(rows[y].size()); ++x)
                if (rows[y][x] == '#')
                    Row(y)[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    // The inverse of SetBits. It reads only the given width, so padding bits never show up in a
    // comparison.
    std::vector<std::string> GetBits(int iWidth, int iHeight)
    {
        std::vector<std::string> rows;
        for (int y = 0; y < iHeight; ++y)
        {
            std::string row;
            for (int x = 0; x < iWidth; ++x)
                row += (Row(y)[x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_uStride = 0;
    std::size_t m_uBits = 0;
};

// Runs the filter over text rows and returns the result as text rows, optionally with the number
// of progress calls. The width comes from the first row, so there must be at least one row and all
// should be equally long.
std::vector<std::string> Filter(const std::vector<std::string>& rows, int* pCalls = nullptr)
{
    int iWidth = int(rows.at(0).size());
    int iHeight = int(rows.size());
    CDib dib(iWidth, iHeight, 1);
    dib.SetBits(rows);
    int iCalls = 0;
    EXPECT_TRUE(ApplyMedianFilter(dib.Layout(), dib.Row(0),
                                  [&]
                                  {
                                      // Returning true lets the filter go on; returning false
                                      // cancels it.
                                      ++iCalls;
                                      return true;
                                  }));
    if (pCalls)
        *pCalls = iCalls;
    return dib.GetBits(iWidth, iHeight);
}

} // namespace

// An inner pixel becomes the value that at least 5 of the 9 pixels around and including it have.
// In the block case a corner sees only 4 set pixels and is cleared, while the middle of a side
// sees 6 and stays. Pixels on the border lack a full neighbourhood and are kept, so an image less
// than 3 pixels wide has nothing to change.
TEST(ImagePreparation, MedianFilterTakesTheMajorityOfEachInnerNeighbourhood)
{
    struct Case
    {
        const char* m_pszName;
        std::vector<std::string> m_In;
        std::vector<std::string> m_Out;
    } cases[] = {
        {"a lone speck disappears",
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".....", ".....", ".....", "....."}},
        {"a lone hole is filled",
         {"#####", "#####", "##.##", "#####", "#####"},
         {"#####", "#####", "#####", "#####", "#####"}},
        {"a 3 x 3 block loses its corners",
         {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."},
         {".......", ".......", "...#...", "..###..", "...#...", ".......", "......."}},
        {"the outermost rows and columns keep their values",
         {"#...#", ".....", "#...#", ".....", "#.#.#"},
         {"#...#", ".....", "#...#", ".....", "#.#.#"}},
        {"width 2 is unchanged", {"#.", ".#", "##", ".."}, {"#.", ".#", "##", ".."}},
        {"width 1 is unchanged", {"#", ".", "#"}, {"#", ".", "#"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(Filter(c.m_In), c.m_Out);
    }
}

TEST(ImagePreparation, MedianFilterWorksAcrossByteBoundariesAndReportsEveryInnerRow)
{
    // 20 pixels wide: the speck at x 9 sits in the second byte of its row.
    std::vector<std::string> in(6, std::string(20, '#'));
    // Each hole has 8 set pixels in its neighbourhood and is therefore filled. The second one, at
    // x 17, lies in the third byte.
    in[2][9] = '.';
    in[3][17] = '.';
    int iCalls = 0;
    EXPECT_EQ(Filter(in, &iCalls), std::vector<std::string>(6, std::string(20, '#')));
    EXPECT_EQ(iCalls, 4); // rows 1 to h - 2
}

// A cancelled filter must return false and leave no half-filtered rows behind, so results may not
// remain in the image before the last row is through.
TEST(ImagePreparation, CancelledMedianFilterLeavesTheImageUnchanged)
{
    CDib dib(5, 5, 1);
    dib.SetBits({".....", ".....", "..#..", ".....", "....."});
    std::vector<std::uint8_t> before = dib.m_Bytes;
    int iCalls = 0;
    // The callback agrees once and refuses the second time. Five rows have three inner ones, so
    // the refusal comes before the filter is finished.
    EXPECT_FALSE(ApplyMedianFilter(dib.Layout(), dib.Row(0), [&] { return ++iCalls < 2; }));
    EXPECT_EQ(dib.m_Bytes, before);
}

// With fewer than three rows there is no inner row: the filter reports success without calling
// back, since having nothing to do is not a cancellation.
TEST(ImagePreparation, TwoRowImagesAreNotFiltered)
{
    CDib dib(4, 2, 1);
    dib.SetBits({"#...", "...."});
    bool bCalled = false;
    // The assignment is intended: it records the call and also returns true.
    EXPECT_TRUE(ApplyMedianFilter(dib.Layout(), dib.Row(0), [&] { return bCalled = true; }));
    EXPECT_FALSE(bCalled);
    EXPECT_EQ(dib.GetBits(4, 2), (std::vector<std::string>{"#...", "...."}));
}

TEST(ImagePreparation, TwentyFourBitPixelsAreHandedOnRedGreenBlue)
{
    CDib dib(3, 2, 24); // 9 bytes of pixels, 3 of padding per row
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
            dib.Row(y)[i] = std::uint8_t(10 * (i % 3 + 1) + y);
    dib.Row(0)[9] = 0xEE; // padding stays
    SwapRedAndBlue(dib.Layout(), dib.Row(0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(dib.Row(y)[3 * x], 30 + y);
            EXPECT_EQ(dib.Row(y)[3 * x + 1], 20 + y);
            EXPECT_EQ(dib.Row(y)[3 * x + 2], 10 + y);
        }
    EXPECT_EQ(dib.Row(0)[9], 0xEE);
}

// FlipVertical gets only the header and finds the rows from it. It exchanges the rows and makes
// the negative height positive, so the picture stays the same while its storage order changes.
TEST(ImagePreparation, FlipVerticalReversesTheRowsInPlace)
{
    CDib dib(8, -100, 8);
    for (int y = 0; y < 100; ++y)
        std::memset(dib.Row(y), y, 8);
    EXPECT_TRUE(FlipVertical(dib.Header()));
    EXPECT_EQ(dib.Header()->biHeight, 100);
    // Row looks at memory order, so after the flip row 0 holds what was row 99.
    for (int y = 0; y < 100; ++y)
        EXPECT_EQ(dib.Row(y)[0], 99 - y) << "row " << y;

    // Rows wider than the exchange buffer move whole.
    CDib wide(1300, -5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 1300; ++x)
            wide.Row(y)[x] = static_cast<std::uint8_t>(y * 7 + x);
    FlipVertical(wide.Header());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 1300; ++x)
            ASSERT_EQ(wide.Row(y)[x], static_cast<std::uint8_t>((4 - y) * 7 + x)) << y << "," << x;

    // An odd count keeps its middle row.
    CDib odd(1, -3, 24);
    odd.Row(0)[0] = 1;
    odd.Row(1)[0] = 2;
    odd.Row(2)[0] = 3;
    FlipVertical(odd.Header());
    EXPECT_EQ(odd.Row(0)[0], 3);
    EXPECT_EQ(odd.Row(1)[0], 2);
    EXPECT_EQ(odd.Row(2)[0], 1);
    // A null header counts as nothing to do and gives true.
    EXPECT_TRUE(FlipVertical(nullptr));
}

// A layout is valid only if header, palette and all rows fit into the given size, the depth is a
// supported one and the palette is no longer than the depth can index.
TEST(ImagePreparation, LayoutRefusesRowsThatDoNotFitTheBlock)
{
    CDib dib(944, -1181, 1);
    CScannedImageLayout layout = dib.Layout();
    EXPECT_TRUE(layout.bValid);
    // 944 pixels of 1 bit need 29.5 units of 32 bits, rounded up to 30, which makes 120 bytes. The
    // height is reported without its sign.
    EXPECT_EQ(layout.uStride, 120u);
    EXPECT_EQ(layout.iHeight, 1181);
    // 40 bytes of header and two palette entries of 4 bytes.
    EXPECT_EQ(layout.uBitsOffset, 48u);
    // A single byte missing from the last row is enough for a refusal.
    EXPECT_FALSE(GetScannedImageLayout(dib.Header(), dib.m_Bytes.size() - 1).bValid);
    dib.Header()->biBitCount = 3;
    EXPECT_FALSE(dib.Layout().bValid);
    // The depth is put back first, so that the next refusal can only come from the palette count.
    dib.Header()->biBitCount = 1;
    dib.Header()->biClrUsed = 3; // more entries than one bit can index
    EXPECT_FALSE(dib.Layout().bValid);
}

// The field is divided by 254: 76200 gives 300 and 11800 gives about 46.457. Zero stays zero,
// which ProcessImage takes as no resolution given.
TEST(ImagePreparation, ResolutionFieldsHoldDotsPerInchTimes254)
{
    EXPECT_EQ(DotsPerInchFromField(300 * 254), 300.0f);
    EXPECT_EQ(DotsPerInchFromField(600 * 254), 600.0f);
    EXPECT_NEAR(DotsPerInchFromField(11800), 46.457f, 0.001f);
    EXPECT_EQ(DotsPerInchFromField(0), 0.0f);
}

namespace
{

std::string TextItem(const CMultiPageBitmap& bitmap, imaging::PROPID id)
{
    unsigned size = bitmap.GetPropertyItemSize(id);
    if (size == 0)
        return "<none>";
    std::vector<std::uint8_t> buffer(size);
    auto* item = reinterpret_cast<imaging::PropertyItem*>(buffer.data());
    if (bitmap.GetPropertyItem(id, size, item) != imaging::Ok)
        return "<none>";
    // Copies up to the terminating zero, so the result does not depend on the buffer, which ends
    // with this function.
    return std::string(static_cast<const char*>(item->value));
}

} // namespace

TEST(ImagePreparation, ScannedPageCarriesItsTextItemsResolutionAndRowOrder)
{
    CScopedProfile profile;
    CDib dib(2, -3, 24);
    for (int y = 0; y < 3; ++y)
    {
        // Blue, green, red as the scanner delivers them; row y holds y + 1.
        dib.Row(y)[0] = std::uint8_t(10 * (y + 1));
        dib.Row(y)[1] = 0;
        dib.Row(y)[2] = std::uint8_t(200 + y);
    }
    dib.Header()->biXPelsPerMeter = 300 * 254;
    dib.Header()->biYPelsPerMeter = 0; // no resolution: the settings' value
    CScannedPageText text;
    text.m_strDescription = wxString::FromUTF8("Gas Co 123 INV-7 2024-03-15");
    text.m_strMake = "Noname";
    text.m_strModel = "frontend-tester";
    text.m_iFallbackDpiY = 150;
    CImagePreparation preparation;
    // Starts as true to prove that ProcessImage itself sets it to false on success.
    bool bCancelled = true;
    std::unique_ptr<CMultiPageBitmap> page =
        preparation.ProcessImage(dib.m_Bytes.data(), dib.m_Bytes.size(), text, nullptr, bCancelled);
    ASSERT_TRUE(page);
    EXPECT_FALSE(bCancelled);
    EXPECT_EQ(page->GetPixelFormat(), imaging::PixelFormat24bppRGB);
    EXPECT_EQ(page->GetHorizontalResolution(), 300.0f);
    // The vertical field was 0, so the fallback of 150 is used, while the horizontal one keeps its
    // own 300: each direction is decided separately.
    EXPECT_EQ(page->GetVerticalResolution(), 150.0f);
    EXPECT_EQ(dib.Header()->biHeight, 3) << "top-down rows were turned bottom-up";
    // The page's first (top) row is the scan's first row, now red first.
    const std::uint8_t* top = page->Data().Row(0);
    EXPECT_EQ(top[0], 200);
    EXPECT_EQ(top[2], 10);
    // The third row's red is 200 + 2, which shows that the row order is right to the end.
    EXPECT_EQ(page->Data().Row(2)[0], 202);

    EXPECT_EQ(TextItem(*page, imaging::PropertyTagImageDescription), "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(TextItem(*page, imaging::PropertyTagPageName), "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(TextItem(*page, 800), "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(TextItem(*page, imaging::PropertyTagSoftwareUsed),
              std::string(("Tallyra " + GetVersionString()).utf8_str()));
    EXPECT_EQ(TextItem(*page, imaging::PropertyTagEquipMake), "Noname");
    EXPECT_EQ(TextItem(*page, imaging::PropertyTagEquipModel), "frontend-tester");
    EXPECT_FALSE(TextItem(*page, imaging::PropertyTagArtist).empty());
    std::string date = TextItem(*page, imaging::PropertyTagDateTime);
    // The form is "2024:03:15 10:20:30", 19 characters with colons at positions 4 and 13. The
    // length check is fatal because the next lines index into the text.
    ASSERT_EQ(date.size(), 19u) << date;
    EXPECT_EQ(date[4], ':');
    EXPECT_EQ(date[13], ':');
}

TEST(ImagePreparation, BlackAndWhitePagesAreFilteredOnlyWhenTheSettingSaysSo)
{
    CScopedProfile profile;
    std::vector<std::string> speck = {".....", ".....", "..#..", ".....", "....."};
    for (int iApply : {1, 0})
    {
        SCOPED_TRACE(iApply);
        WriteSetting(settings::ApplyMedianFilter, iApply);
        // A new bitmap for each setting, because ProcessImage filters the caller's bytes in place.
        // The speck lies in the middle row, so the row order does not matter here.
        CDib dib(5, 5, 1);
        dib.SetBits(speck);
        CImagePreparation preparation;
        bool bCancelled = false;
        auto page = preparation.ProcessImage(dib.m_Bytes.data(), dib.m_Bytes.size(),
                                             CScannedPageText(), nullptr, bCancelled);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetPixelFormat(), imaging::PixelFormat1bppIndexed);
        EXPECT_EQ(dib.GetBits(5, 5)[2], iApply ? "....." : "..#..");
    }
}

// A block that is too short, or null, gives no page, but bCancelled stays false: callers need that
// flag to tell an unusable image from one the user stopped.
TEST(ImagePreparation, AnImageThatDoesNotFitItsBlockGivesNoPage)
{
    CDib dib(100, 100, 8);
    CImagePreparation preparation;
    bool bCancelled = false;
    EXPECT_FALSE(preparation.ProcessImage(dib.m_Bytes.data(), dib.m_Bytes.size() - 10,
                                          CScannedPageText(), nullptr, bCancelled));
    EXPECT_FALSE(preparation.ProcessImage(nullptr, 0, CScannedPageText(), nullptr, bCancelled));
    EXPECT_FALSE(bCancelled);
}

TEST(ImagePreparation, APaletteShorterThanTheDepthAllowsIsWhereTheRowsBegin)
{
    // An 8-bit scan with a palette of four entries (a palette source): the
    // rows follow those four entries, not 256.
    const std::uint8_t rows[2][4] = {{0, 1, 2, 0}, {3, 2, 1, 0}};
    // Built by hand because CDib writes a full palette for its depth. The block has 40 bytes of
    // header, 16 of palette and two rows of 4 bytes, 64 in all.
    BITMAPINFOHEADER header;
    header.biWidth = 3;
    header.biHeight = -2;
    header.biBitCount = 8;
    header.biClrUsed = 4;
    std::vector<std::uint8_t> dib(sizeof header + 4 * 4 + sizeof rows);
    std::memcpy(dib.data(), &header, sizeof header);
    auto* colors = reinterpret_cast<imaging::RGBQUAD*>(dib.data() + sizeof header);
    for (int i = 0; i < 4; ++i)
        colors[i] = {std::uint8_t(60 * i), std::uint8_t(60 * i), std::uint8_t(60 * i), 0};
    std::memcpy(dib.data() + sizeof header + 16, rows, sizeof rows);

    CScannedImageLayout layout =
        GetScannedImageLayout(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.size());
    ASSERT_TRUE(layout.bValid);
    // 40 + 4 * 4. With 256 entries assumed, the rows would start at 1064, far beyond the end of
    // this block.
    EXPECT_EQ(layout.uBitsOffset, 56u);

    CImagePreparation preparation;
    bool bCancelled = false;
    auto page =
        preparation.ProcessImage(dib.data(), dib.size(), CScannedPageText(), nullptr, bCancelled);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetPixelFormat(), imaging::PixelFormat8bppIndexed);
    // Turned bottom-up within the rows themselves: nothing of the palette moved.
    EXPECT_EQ(std::vector<std::uint8_t>(page->Data().Row(0), page->Data().Row(0) + 3),
              (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<std::uint8_t>(page->Data().Row(1), page->Data().Row(1) + 3),
              (std::vector<std::uint8_t>{3, 2, 1}));
    // Entry 3 holds 60 * 3 and lies directly before the first row, so it would be the first to
    // suffer from rows being moved with a wrong offset.
    EXPECT_EQ(colors[3].rgbRed, 180) << "the palette is left as it came";
}

namespace
{

// The median filter's popup on a real window that owns it.
class ImagePreparationPopup : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        // Saved before the main window callback is replaced, so that TearDown can put the services
        // back.
        m_Saved = AppServices();
        m_pOwner = new wxFrame(nullptr, wxID_ANY, "Scan", wxPoint(100, 100), wxSize(400, 300));
        m_pOwner->Show();
        AppServices().m_GetMainWindow = [this]() -> wxWindow* { return m_pOwner; };
        WriteSetting(settings::ApplyMedianFilter, 1);
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it must be gone before the fixture is.
        AppServices() = m_Saved;
        // The owner is null when SetUp skipped the test, as TearDown runs then too.
        if (m_pOwner)
            m_pOwner->Destroy();
        // Destroy only schedules a frame for deletion; handling the pending events lets that
        // happen before the next test.
        PumpPending();
    }
    // Prepares a black-and-white page of a scan; what the popup showed while
    // the filter ran is in m_strSeen.
    std::unique_ptr<CMultiPageBitmap> Prepare(bool& bCancelled)
    {
        CDib dib(1000, 1200, 1);
        bCancelled = false;
        return m_Preparation.ProcessImage(dib.m_Bytes.data(), dib.m_Bytes.size(),
                                          CScannedPageText(), m_pOwner, bCancelled);
    }
    // Queues a look at the popup. It has to be called before Prepare, since the queued call runs
    // when the filter's wait handles events.
    void WatchThePopup()
    {
        m_pOwner->CallAfter(
            [this]
            {
                CProgressPopup* popup = m_Preparation.GetPopup();
                // The popup counts as shown only if the owner is disabled at the same time,
                // because the user must not work in the window behind it.
                m_strSeen = popup && popup->IsVisible() && !m_pOwner->IsEnabled()
                                ? popup->GetWindow()->GetLabel() + "|" + popup->GetText()
                                : wxString("no popup");
            });
    }

    CScopedProfile m_Profile;
    CAppServices m_Saved;
    wxFrame* m_pOwner = nullptr;
    // One object serves all pages of a test, so the delay and the popup carry over from one
    // Prepare to the next.
    CImagePreparation m_Preparation;
    wxString m_strSeen;
};

} // namespace

TEST_F(ImagePreparationPopup, QuickPagesShowNoPopupAndSlowOnesShareOnePerRun)
{
    bool bCancelled = false;
    ASSERT_TRUE(Prepare(bCancelled));
    // With the default delay this page is done before a popup is due, so none is even created.
    EXPECT_EQ(m_Preparation.GetPopup(), nullptr);

    // Pages that take longer than the delay show the popup while they filter.
    m_Preparation.SetShowPopupAfter(std::chrono::milliseconds(0));
    CProfileWriteCounter writes;
    WatchThePopup();
    ASSERT_TRUE(Prepare(bCancelled));
    EXPECT_EQ(m_strSeen, "Progress|Applying median filter...");
    ASSERT_NE(m_Preparation.GetPopup(), nullptr);
    wxWindow* window = m_Preparation.GetPopup()->GetWindow();
    // Between pages the popup is hidden but kept, and the owner can be used again.
    EXPECT_FALSE(m_Preparation.GetPopup()->IsVisible());
    EXPECT_TRUE(m_pOwner->IsEnabled());
    WatchThePopup();
    ASSERT_TRUE(Prepare(bCancelled));
    EXPECT_EQ(m_strSeen, "Progress|Applying median filter...");
    // The same window pointer shows that the second slow page reused the popup.
    EXPECT_EQ(m_Preparation.GetPopup()->GetWindow(), window);

    // The end of the run takes the popup away; not moved, it stored nothing.
    m_Preparation.EndRun();
    EXPECT_EQ(m_Preparation.GetPopup(), nullptr);
    EXPECT_TRUE(m_pOwner->IsEnabled());
    EXPECT_EQ(writes.Count(), 0);
}

// Cancelling gives no page and sets bCancelled, but it holds for that page only; the same object
// then prepares the next one.
TEST_F(ImagePreparationPopup, CancelInThePopupStopsThePreparationOfThatPage)
{
    m_Preparation.SetShowPopupAfter(std::chrono::milliseconds(0));
    m_pOwner->CallAfter(
        [this]
        {
            CProgressPopup* popup = m_Preparation.GetPopup();
            // A fatal check here leaves only the queued function, so Prepare still runs to its
            // end.
            ASSERT_TRUE(popup && popup->HasWindow());
            auto* button = popup->GetWindow()->FindWindow(CProgressPopup::ID_CANCEL);
            ASSERT_NE(button, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, CProgressPopup::ID_CANCEL);
            click.SetEventObject(button);
            // The click is handled at once, inside the filter's wait, as a real one would be.
            button->ProcessWindowEvent(click);
        });
    bool bCancelled = false;
    EXPECT_FALSE(Prepare(bCancelled));
    EXPECT_TRUE(bCancelled);
    EXPECT_TRUE(m_pOwner->IsEnabled());
    // The next page is prepared again.
    EXPECT_TRUE(Prepare(bCancelled));
    EXPECT_FALSE(bCancelled);
}

// Compares the filter with a plain count of the 9 pixels of each neighbourhood. The fixed seed
// produces the same pages at every run, so a failure can be repeated.
TEST(ImagePreparation, MedianFilterOfRandomPagesMatchesTheCountOfEachNeighbourhood)
{
    // Widths around the 64-pixel words the filter works on, and a scan's width.
    std::mt19937 random(11);
    for (int iWidth : {3, 8, 63, 64, 65, 127, 130, 945})
        for (int iHeight : {3, 4, 9})
        {
            SCOPED_TRACE(std::to_string(iWidth) + "x" + std::to_string(iHeight));
            std::vector<std::string> in(std::size_t(iHeight),
                                        std::string(std::size_t(iWidth), '.'));
            for (auto& row : in)
                for (char& c : row)
                    c = random() % 2 ? '#' : '.';
            // Starts as a copy so the border keeps its values. The counts read from the input and
            // never from this copy, since pixels already decided must not influence their
            // neighbours.
            std::vector<std::string> expected = in;
            for (int y = 1; y < iHeight - 1; ++y)
                for (int x = 1; x < iWidth - 1; ++x)
                {
                    int set = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            set += in[std::size_t(y + dy)][std::size_t(x + dx)] == '#';
                    expected[std::size_t(y)][std::size_t(x)] = set >= 5 ? '#' : '.';
                }
            CDib dib(iWidth, iHeight, 1);
            dib.SetBits(in);
            // Bits beyond the width are not pixels: the filter clears them.
            const bool bPadded = std::size_t(iWidth) < dib.m_uStride * 8;
            for (int y = 0; bPadded && y < iHeight; ++y)
                dib.Row(y)[dib.m_uStride - 1] |= 0x01;
            // The progress callback may be null; the filter then runs through without asking.
            EXPECT_TRUE(ApplyMedianFilter(dib.Layout(), dib.Row(0), nullptr));
            EXPECT_EQ(dib.GetBits(iWidth, iHeight), expected);
            for (int y = 0; bPadded && y < iHeight; ++y)
                EXPECT_EQ(dib.Row(y)[dib.m_uStride - 1] & 0x01, 0);
        }
}
