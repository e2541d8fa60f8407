// The image control on a real window: documents and pages, fit modes with
// their scroll ranges, scrolling by keys and by dragging, the tooltip, scan
// previews, printing a page, and loads that pump events.

#include "viewer/ImageWnd.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/imaging/Bitmap.h"
#include "tests/support/TestSupport.h"
#include "tests/viewer/ViewerTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>
#include <wx/dcmemory.h>

using namespace imaging;

namespace
{

class ImageWnd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
    }
    void TearDown() override
    {
        CImageWnd::SetDocumentLoader(nullptr);
        if (m_pFrame)
            m_pFrame->Destroy();
        PumpPending();
    }
    CImageWnd& Make(const wxSize& client)
    {
        m_pFrame = new CImageWndFrame(client);
        return *m_pFrame->m_pWnd;
    }
    void SendKey(CImageWnd& wnd, int key)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(&wnd);
        wnd.GetEventHandler()->ProcessEvent(event);
    }
    void SendMouse(CImageWnd& wnd, wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.m_leftDown = type != wxEVT_LEFT_UP;
        event.SetEventObject(&wnd);
        wnd.GetEventHandler()->ProcessEvent(event);
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    CImageWndFrame* m_pFrame = nullptr;
};

// A page of random specks on stripes, as the program writes it: 1-bit pages
// with Group 4, grey ones as 8-bit.
bool WritePatternPage(const std::string& strPath, int width, int height, PixelFormat format,
                      unsigned seed = 5)
{
    CMultiPageBitmap page(width, height, format);
    page.SetResolution(100, 100);
    BitmapData data;
    if (page.LockBits(nullptr, ImageLockModeWrite, format, &data) != Ok)
        return false;
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
    {
        auto* row = static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        for (int b = 0; b < data.Stride; ++b)
            row[b] = (y / 7) % 3 == 0 ? std::uint8_t(random()) : std::uint8_t(b * 37 + y);
    }
    page.UnlockBits(&data);
    return CImageIO(CImageIO::typeTIFF, false).SavePage(strPath, &page, false);
}

// The first page of a TIFF as libtiff itself reads it, in red, green, blue.
wxImage DecodeWithLibtiff(const std::string& strPath)
{
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(strPath.c_str(), "r"), TIFFClose);
    std::uint32_t w = 0, h = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
        return wxImage();
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return wxImage();
    wxImage image(int(w), int(h), false);
    unsigned char* rgb = image.GetData();
    for (std::uint32_t pixel : raster)
    {
        *rgb++ = std::uint8_t(TIFFGetR(pixel));
        *rgb++ = std::uint8_t(TIFFGetG(pixel));
        *rgb++ = std::uint8_t(TIFFGetB(pixel));
    }
    return image;
}

} // namespace

TEST_F(ImageWnd, OpensAtTheRequestedPageOrTheFirstAndReadsTheNotes)
{
    std::string doc = m_Dir / "three.tif";
    ASSERT_TRUE(WriteTestDocument(doc, GreyPages(3), "Gas Co 123 INV-7"));
    CImageWnd& wnd = Make(wxSize(200, 260));

    ASSERT_TRUE(wnd.Open(doc, 2));
    EXPECT_EQ(wnd.GetCurrentPage(), 2);
    EXPECT_EQ(wnd.GetPageCount(), 3u);
    EXPECT_EQ(wnd.GetNotes(), "Gas Co 123 INV-7");
    // Best fit: the page (grey 80) fills the client area at its aspect.
    EXPECT_EQ(wnd.GetDisplaySize(), wxSize(200, 260));
    EXPECT_EQ(PixelAt(DrawControl(wnd), 100, 130), wxColour(80, 80, 80));

    ASSERT_TRUE(wnd.Open(doc, 5));
    EXPECT_EQ(wnd.GetCurrentPage(), 0);
    EXPECT_EQ(PixelAt(DrawControl(wnd), 100, 130), wxColour(20, 20, 20));
    EXPECT_FALSE(wnd.PrevPage());
    EXPECT_TRUE(wnd.NextPage());
    EXPECT_TRUE(wnd.NextPage());
    EXPECT_FALSE(wnd.NextPage());
    EXPECT_EQ(wnd.GetCurrentPage(), 2);
    wnd.SetPage(7);
    wnd.SetPage(-1);
    EXPECT_EQ(wnd.GetCurrentPage(), 2);
    wnd.SetPage(1);
    EXPECT_EQ(PixelAt(DrawControl(wnd), 100, 130), wxColour(50, 50, 50));

    // A file that cannot be read leaves the control empty and white.
    WriteWholeFile(m_Dir / "broken.tif", "not a tiff");
    EXPECT_FALSE(wnd.Open(m_Dir / "broken.tif", 0));
    EXPECT_EQ(wnd.GetCurrentPage(), -1);
    EXPECT_EQ(wnd.GetPageCount(), 0u);
    EXPECT_EQ(PixelAt(DrawControl(wnd), 100, 130), *wxWHITE);
    EXPECT_EQ(wnd.GetToolTipText(), "");
}

TEST_F(ImageWnd, FitModesSetDisplaySizesAndScrollRanges)
{
    // 1000 x 500 pixels at 100 dpi: 10 by 5 inches.
    std::string wide = m_Dir / "wide.tif";
    CTestPage page;
    page.m_iWidth = 1000;
    page.m_iHeight = 500;
    ASSERT_TRUE(WriteTestDocument(wide, {page, page}));
    CImageWnd& wnd = Make(wxSize(400, 300));
    ASSERT_TRUE(wnd.Open(wide, 0));

    wnd.SetFitMode(fit::kBestFit);
    EXPECT_EQ(wnd.GetDisplaySize(), wxSize(400, 200));
    EXPECT_EQ(wnd.GetScrollMaxima(), wxPoint(0, 0));
    // Centred: white above and below the page.
    wxImage drawn = DrawControl(wnd);
    EXPECT_EQ(PixelAt(drawn, 200, 20), *wxWHITE);
    EXPECT_EQ(PixelAt(drawn, 200, 150), wxColour(128, 128, 128));

    // Fit to width: a page shorter than the window has no vertical range and
    // white below it.
    wnd.SetFitMode(fit::kFitToWidth);
    EXPECT_EQ(wnd.GetDisplaySize().x, 400);
    EXPECT_EQ(wnd.GetScrollMaxima(), wxPoint(0, 0));
    EXPECT_EQ(PixelAt(DrawControl(wnd), 200, 250), *wxWHITE);

    // Fit to height: the page is wider than the window and scrolls sideways.
    wnd.SetFitMode(fit::kFitToHeight);
    EXPECT_EQ(wnd.GetDisplaySize(), wxSize(600, 300));
    EXPECT_EQ(wnd.GetScrollMaxima(), wxPoint(200, 0));

    // Pixel to pixel: maxima and steps by the page size (line 63, page 126).
    wnd.SetFitMode(fit::kPixelToPixel);
    EXPECT_EQ(wnd.GetDisplaySize(), wxSize(1000, 500));
    wxSize client = wnd.GetClientSize();
    EXPECT_EQ(wnd.GetScrollMaxima(), wxPoint(1000 - client.x, 500 - client.y));
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(0, 0));
    wnd.DoScroll(wxHORIZONTAL, fit::kScrollLineDown);
    EXPECT_EQ(wnd.GetScrollPositions().x, 63);
    wnd.DoScroll(wxHORIZONTAL, fit::kScrollPageDown);
    EXPECT_EQ(wnd.GetScrollPositions().x, 189);
    wnd.DoScroll(wxHORIZONTAL, fit::kScrollBottom);
    EXPECT_EQ(wnd.GetScrollPositions().x, 1000 - client.x);
    // Changing the page scrolls back to the top-left corner.
    wnd.DoScroll(wxVERTICAL, fit::kScrollBottom);
    EXPECT_GT(wnd.GetScrollPositions().y, 0);
    ASSERT_TRUE(wnd.NextPage());
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(0, 0));

    // Actual size on the test screen's 96 dpi.
    wnd.SetFitMode(fit::kActualSize);
    EXPECT_EQ(wnd.GetDisplaySize(), wxSize(960, 480));
}

TEST_F(ImageWnd, PaintedPagesAreTheirScaledSourceInEveryFitModeAndAlgorithm)
{
    const struct
    {
        const char* m_pszName;
        PixelFormat m_format;
    } pages[] = {{"bw.tif", PixelFormat1bppIndexed}, {"grey.tif", PixelFormat8bppIndexed}};
    const struct
    {
        int m_iMode;
        int m_iAlgorithm;
    } cases[] = {{fit::kBestFit, 6},    {fit::kFitToWidth, 6},   {fit::kFitToHeight, 6},
                 {fit::kActualSize, 6}, {fit::kPixelToPixel, 6}, {fit::kBestFit, 5},
                 {fit::kFitToWidth, 3}, {fit::kBestFit, 4},      {fit::kFitToWidth, 7},
                 {fit::kActualSize, 4}};
    CImageWnd& wnd = Make(wxSize(400, 300));
    for (const auto& p : pages)
    {
        // 8.5 by 11 inches at 100 dpi.
        const std::string doc = m_Dir / p.m_pszName;
        ASSERT_TRUE(WritePatternPage(doc, 850, 1100, p.m_format));
        const wxImage source = DecodeWithLibtiff(doc);
        ASSERT_TRUE(source.IsOk());
        for (const auto& c : cases)
        {
            WriteSetting(settings::DisplayScaleAlgorithm, c.m_iAlgorithm);
            wnd.SetFitMode(c.m_iMode);
            ASSERT_TRUE(wnd.Open(doc, 0));
            const wxSize display = wnd.GetDisplaySize();
            const bool bShrinking = display.x < source.GetWidth() || display.y < source.GetHeight();
            const wxImage expected =
                display == source.GetSize()
                    ? source
                    : source.Scale(display.x, display.y,
                                   fit::ResizeQuality(c.m_iAlgorithm, bShrinking));
            const wxImage drawn = DrawControl(wnd);
            const wxSize client = wnd.GetClientSize();
            // Centred in best fit, from the top-left corner otherwise.
            const wxPoint at = c.m_iMode == fit::kBestFit
                                   ? wxPoint(fit::CentreMargin(client.x, display.x),
                                             fit::CentreMargin(client.y, display.y))
                                   : wxPoint();
            long differences = 0;
            for (int y = 0; y < std::min(display.y, client.y - at.y); ++y)
                for (int x = 0; x < std::min(display.x, client.x - at.x); ++x)
                    differences += PixelAt(drawn, at.x + x, at.y + y) != PixelAt(expected, x, y);
            EXPECT_EQ(differences, 0)
                << p.m_pszName << " mode " << c.m_iMode << " algorithm " << c.m_iAlgorithm;
        }
    }
}

TEST_F(ImageWnd, PagesReadAheadShowWhatTheirOwnReadingShows)
{
    // Four different pages: each step takes a page read ahead while an
    // earlier one was shown (the third was read two pages ahead); a window
    // resized meanwhile scales it again.
    const std::string doc = m_Dir / "four.tif";
    CImageIO io(CImageIO::typeTIFF, false);
    for (int i = 0; i < 4; ++i)
    {
        const std::string page = m_Dir / ("page" + std::to_string(i) + ".tif");
        ASSERT_TRUE(WritePatternPage(page, 850, 1100 + 40 * i, PixelFormat1bppIndexed, 7 + i));
        ASSERT_TRUE(io.AppendFile(doc, page));
    }
    CImageWnd& wnd = Make(wxSize(400, 300));
    ASSERT_TRUE(wnd.Open(doc, 0));
    DrawControl(wnd);
    for (int i = 1; i < 4; ++i)
    {
        if (i == 3)
        {
            m_pFrame->SetClientSize(m_pFrame->GetClientSize() + wxSize(60, 40));
            wnd.SetSize(wnd.GetSize() + wxSize(60, 40));
            PumpPending();
        }
        ASSERT_TRUE(wnd.NextPage());
        CImageWnd& fresh = *(new CImageWndFrame(wnd.GetClientSize()))->m_pWnd;
        ASSERT_TRUE(fresh.Open(doc, i));
        EXPECT_EQ(fresh.GetDisplaySize(), wnd.GetDisplaySize()) << i;
        const wxImage stepped = DrawControl(wnd), opened = DrawControl(fresh);
        long differences = 0;
        for (int y = 0; y < stepped.GetHeight(); ++y)
            for (int x = 0; x < stepped.GetWidth(); ++x)
                differences += PixelAt(stepped, x, y) != PixelAt(opened, x, y);
        EXPECT_EQ(differences, 0) << i;
        wxGetTopLevelParent(&fresh)->Destroy();
    }
}

TEST_F(ImageWnd, PagesWithAlphaAreDrawnOverWhitePaperAsTheToolkitDrawsThem)
{
    wxImage picture(64, 48, false);
    picture.InitAlpha();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            picture.SetRGB(x, y, std::uint8_t(x * 4), std::uint8_t(200 - y * 3),
                           std::uint8_t((x * y) % 256));
            picture.SetAlpha(x, y, std::uint8_t((x * 4 + y * 5) % 256));
        }
    const std::string png = m_Dir / "alpha.png";
    ASSERT_TRUE(picture.SaveFile(png, wxBITMAP_TYPE_PNG));
    CImageWnd& wnd = Make(wxSize(200, 150));
    wnd.SetFitMode(fit::kPixelToPixel);
    ASSERT_TRUE(wnd.Open(png, 0));
    ASSERT_EQ(wnd.GetDisplaySize(), picture.GetSize());

    // The page as the program reads it, drawn by the toolkit on white.
    const std::unique_ptr<CMultiPageBitmap> page = CMultiPageBitmap::FromFile(png);
    ASSERT_TRUE(page);
    wxBitmap expected(wnd.GetClientSize());
    {
        wxMemoryDC dc(expected);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.DrawBitmap(wxBitmap(page->ToWxImage()), 0, 0);
    }
    const wxImage want = expected.ConvertToImage(), drawn = DrawControl(wnd);
    long differences = 0;
    for (int y = 0; y < want.GetHeight(); ++y)
        for (int x = 0; x < want.GetWidth(); ++x)
            differences += PixelAt(drawn, x, y) != PixelAt(want, x, y);
    EXPECT_EQ(differences, 0);
}

TEST_F(ImageWnd, KeysAndDraggingScrollALargePage)
{
    std::string doc = m_Dir / "big.tif";
    CTestPage page;
    page.m_iWidth = 800;
    page.m_iHeight = 1600;
    ASSERT_TRUE(WriteTestDocument(doc, {page}));
    CImageWnd& wnd = Make(wxSize(300, 400));
    wnd.SetFitMode(fit::kPixelToPixel);
    ASSERT_TRUE(wnd.Open(doc, 0));
    const wxPoint max = wnd.GetScrollMaxima();
    ASSERT_GT(max.x, 0);
    ASSERT_GT(max.y, 0);

    SendKey(wnd, WXK_DOWN);
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(0, 101)); // 1600 / 16 + 1
    SendKey(wnd, WXK_PAGEDOWN);
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(0, 302)); // + 1600 / 8 + 1
    SendKey(wnd, WXK_RIGHT);
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(51, 302)); // 800 / 16 + 1
    SendKey(wnd, WXK_END);
    EXPECT_EQ(wnd.GetScrollPositions().y, max.y);
    SendKey(wnd, WXK_HOME);
    EXPECT_EQ(wnd.GetScrollPositions().y, 0);
    SendKey(wnd, WXK_LEFT);
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(0, 0));

    // Dragging moves the page with the mouse, within its ranges.
    SendMouse(wnd, wxEVT_LEFT_DOWN, 200, 200);
    SendMouse(wnd, wxEVT_MOTION, 150, 120);
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(50, 80));
    SendMouse(wnd, wxEVT_MOTION, -5000, -5000);
    EXPECT_EQ(wnd.GetScrollPositions(), max);
    SendMouse(wnd, wxEVT_LEFT_UP, -5000, -5000);
    SendMouse(wnd, wxEVT_MOTION, 0, 0);
    EXPECT_EQ(wnd.GetScrollPositions(), max);
    // What is drawn follows the position: the page's last column sits at the
    // right edge, white nowhere.
    EXPECT_EQ(PixelAt(DrawControl(wnd), wnd.GetClientSize().x - 1, 10), wxColour(128, 128, 128));

    // A page that fits offers no dragging.
    wnd.SetFitMode(fit::kBestFit);
    SendMouse(wnd, wxEVT_LEFT_DOWN, 100, 100);
    SendMouse(wnd, wxEVT_MOTION, 0, 0);
    SendMouse(wnd, wxEVT_LEFT_UP, 0, 0);
    EXPECT_EQ(wnd.GetScrollPositions(), wxPoint(0, 0));
    EXPECT_EQ(wnd.GetScrollMaxima(), wxPoint(0, 0));
}

TEST_F(ImageWnd, TooltipDescribesTheGroupFourPage)
{
    std::string doc = m_Dir / "letter.tif";
    CTestPage letter;
    letter.m_iWidth = 2550;
    letter.m_iHeight = 3300;
    letter.m_fXRes = letter.m_fYRes = 300;
    letter.m_bBlackAndWhite = true;
    ASSERT_TRUE(WriteTestDocument(doc, {letter, letter}));
    CImageWnd& wnd = Make(wxSize(200, 200));
    wnd.SetFitMode(fit::kActualSize);
    ASSERT_TRUE(wnd.Open(doc, 1));
    EXPECT_EQ(wnd.GetDisplaySize(), wxSize(816, 1056));
    EXPECT_EQ(wnd.GetToolTipText(), "Page:  2 of 2\n"
                                    "Image size:  2550x3300x1\n"
                                    "Resolution:  300x300 DPI\n"
                                    "Page size:  8.50\"x11.00\"\n"
                                    "Page compression:  CCITT Group 4");
    EXPECT_EQ(PixelAt(DrawControl(wnd), 10, 10), *wxBLACK);
}

TEST_F(ImageWnd, ScanPreviewCopiesTheRowsAndShowsTheFirstRowAtTheTop)
{
    CImageWnd& wnd = Make(wxSize(100, 100));
    // A 24-bit top-down image of 10 x 10: the first row in memory black, the
    // rest white, as a scan delivers it.
    struct
    {
        imaging::BITMAPINFOHEADER header;
        std::uint8_t rows[10 * 32];
    } dib;
    dib.header.biWidth = 10;
    dib.header.biHeight = -10;
    dib.header.biBitCount = 24;
    std::memset(dib.rows, 0xff, sizeof dib.rows);
    std::memset(dib.rows, 0x00, 30);
    const imaging::BITMAPINFOHEADER before = dib.header;

    wnd.SetDib(reinterpret_cast<imaging::BITMAPINFO*>(&dib.header), dib.rows);
    EXPECT_EQ(std::memcmp(&before, &dib.header, sizeof before), 0);
    EXPECT_TRUE(wnd.IsPreview());
    EXPECT_EQ(wnd.GetCurrentPage(), 0);
    EXPECT_EQ(wnd.GetPageCount(), 1u);
    EXPECT_EQ(wnd.GetNotes(), "");
    // The caller's rows may change or go once the call returned.
    std::memset(dib.rows, 0x80, sizeof dib.rows);
    wxImage drawn = DrawControl(wnd);
    EXPECT_EQ(PixelAt(drawn, 50, 2), *wxBLACK);
    EXPECT_EQ(PixelAt(drawn, 50, 95), *wxWHITE);

    // A bottom-up header shows the rows in memory order all the same.
    dib.header.biHeight = 10;
    std::memset(dib.rows, 0xff, sizeof dib.rows);
    std::memset(dib.rows, 0x00, 30);
    wnd.SetDib(reinterpret_cast<imaging::BITMAPINFO*>(&dib.header), dib.rows);
    EXPECT_EQ(PixelAt(DrawControl(wnd), 50, 2), *wxBLACK);

    // No rows (an aborted transfer) keeps the image shown.
    wnd.SetDib(reinterpret_cast<imaging::BITMAPINFO*>(&dib.header), nullptr);
    EXPECT_TRUE(wnd.IsPreview());
    EXPECT_EQ(PixelAt(DrawControl(wnd), 50, 2), *wxBLACK);

    wnd.Close();
    EXPECT_FALSE(wnd.IsPreview());
    EXPECT_EQ(wnd.GetCurrentPage(), -1);
}

TEST_F(ImageWnd, PrintedPagesFillThePrintableAreaAtTheirPhysicalAspect)
{
    // A fax page: 1728 x 1100 pixels at 204 x 98 dpi, 8.47 by 11.22 inches.
    std::string doc = m_Dir / "fax.tif";
    CTestPage fax;
    fax.m_iWidth = 1728;
    fax.m_iHeight = 1100;
    fax.m_fXRes = 204;
    fax.m_fYRes = 98;
    fax.m_bBlackAndWhite = true;
    ASSERT_TRUE(WriteTestDocument(doc, {fax}));
    CImageWnd& wnd = Make(wxSize(100, 100));
    ASSERT_TRUE(wnd.Open(doc, 0));

    wxBitmap sheet(800, 1000);
    wxImage printed;
    {
        wxMemoryDC dc(sheet);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        ASSERT_TRUE(wnd.PrintPage(dc, 0, nullptr));
        EXPECT_FALSE(wnd.PrintPage(dc, 1, nullptr));
        EXPECT_FALSE(wnd.PrintPage(dc, -1, nullptr));
    }
    printed = sheet.ConvertToImage();
    // 800 wide would make it 1060 high: it fills the height instead.
    const wxSize expected =
        fit::PrintSize({wxSize(1728, 1100), 204, 98}, wxSize(800, 1000), wxSize(96, 96));
    EXPECT_EQ(expected.y, 1000);
    EXPECT_EQ(expected.x, 754);
    EXPECT_EQ(PixelAt(printed, expected.x - 3, 500), *wxBLACK);
    EXPECT_EQ(PixelAt(printed, expected.x + 3, 500), *wxWHITE);
    EXPECT_EQ(PixelAt(printed, 10, 997), *wxBLACK);
    // The page shown stays as it was.
    EXPECT_EQ(wnd.GetCurrentPage(), 0);
    wnd.EndPrinting();
}

TEST_F(ImageWnd, CallsDuringALoadThatPumpsEventsWaitForIt)
{
    std::string first = m_Dir / "first.tif";
    std::string second = m_Dir / "second.tif";
    ASSERT_TRUE(WriteTestDocument(first, GreyPages(3)));
    ASSERT_TRUE(WriteTestDocument(second, GreyPages(1)));
    CImageWnd& wnd = Make(wxSize(100, 100));
    bool bWasEnabled = true;
    bool bPumped = false;
    // A loader that pumps events as a Ghostscript run does, during which
    // other code asks the control to show something else.
    CImageWnd::SetDocumentLoader(
        [&](const std::string& path)
        {
            if (path == first && !bPumped)
            {
                bPumped = true;
                bWasEnabled = m_pFrame->IsEnabled();
                wnd.CallAfter(
                    [&]
                    {
                        EXPECT_TRUE(wnd.IsBusy());
                        wnd.Open(second, 0);
                        wnd.Close();
                        wnd.Open(second, 0);
                    });
                PumpPending();
            }
            return CMultiPageBitmap::FromFile(path);
        });
    ASSERT_TRUE(wnd.Open(first, 1));
    EXPECT_FALSE(bWasEnabled);
    EXPECT_TRUE(m_pFrame->IsEnabled());
    // The first document loaded undisturbed; what was asked meanwhile follows.
    EXPECT_EQ(wnd.GetPageCount(), 3u);
    EXPECT_EQ(wnd.GetCurrentPage(), 1);
    ASSERT_TRUE(PumpUntil([&] { return wnd.GetPageCount() == 1u; }, 3000));
    EXPECT_EQ(wnd.GetPath(), second);
}
