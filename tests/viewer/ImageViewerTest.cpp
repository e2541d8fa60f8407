// The viewer window: opening documents, scans and clearing with the
// controls' enabled states, paging and the page-number box, the fit mode list,
// placement, closing, the external viewer button, About and Help.

#include "viewer/ImageViewer.h"
#include "controls/ThemedButton.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/messages/RegisteredMessages.h"
#include "resources/Resources.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "tests/support/TestSupport.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "viewer/ImageViewerHost.h"
#include "viewer/ImageWnd.h"
#include "viewer/PageNumEdit.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// Gives the tests two ways to a viewer: Make creates a bare window that the fixture destroys, and
// m_Host holds a host that creates and closes its own. The documents are files in a temporary
// folder, three pages and two pages long.
class ImageViewer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        // A failed assertion here keeps the test body from running, so no test works with a
        // missing document.
        ASSERT_TRUE(WriteTestDocument(m_strThree, GreyPages(3), "Gas Co 123 INV-7"));
        ASSERT_TRUE(WriteTestDocument(m_strTwo, GreyPages(2)));
    }
    void TearDown() override
    {
        // The loader and the external viewer function are static and may hold references to a
        // test's local variables, so they are taken out before anything else is torn down.
        CImageWnd::SetDocumentLoader(nullptr);
        CImageViewer::SetExternalViewerFunction(nullptr);
        m_Host.reset();
        // Null when the test made no viewer or has already seen it go. A test whose viewer closes
        // by itself must clear the pointer, or the window would be destroyed twice.
        if (m_pViewer)
            m_pViewer->Destroy();
        PumpPending();
    }
    // Replaces m_pViewer without destroying the window it pointed to. A test that calls this again
    // has to close or destroy the earlier viewer itself.
    CImageViewer& Make()
    {
        m_pViewer = new CImageViewer(nullptr);
        return *m_pViewer;
    }
    // Asks for the control's own flag, so the answer does not change when the whole viewer is
    // disabled.
    bool Enabled(CImageViewer& viewer, int id) { return viewer.FindWindow(id)->IsThisEnabled(); }
    // The enabled state of print, external viewer, fit list, page box,
    // previous and next, as a string of 0 and 1.
    std::string States(CImageViewer& viewer)
    {
        std::string states;
        for (int id : {CImageViewer::IDC_PRINT, CImageViewer::IDC_EXTERNAL_VIEWER,
                       CImageViewer::IDC_SCALE, CImageViewer::IDC_PAGE_NUMBER,
                       CImageViewer::IDC_PREV_PAGE, CImageViewer::IDC_NEXT_PAGE})
            states += Enabled(viewer, id) ? '1' : '0';
        return states;
    }
    wxString Box(CImageViewer& viewer) { return viewer.GetPageNumberBox()->GetValue(); }
    wxString Notes(CImageViewer& viewer)
    {
        return static_cast<wxTextCtrl*>(viewer.FindWindow(CImageViewer::IDC_NOTES))->GetValue();
    }
    // The hidden window a host made ahead of need for parent.
    static CImageViewer* Prepared(wxWindow* parent)
    {
        // A closed top level window can stay in this list until idle time. The checks for deletion
        // keep such a window from being taken for a prepared one.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* viewer = dynamic_cast<CImageViewer*>(w);
                viewer && viewer->GetParent() == parent && !viewer->IsShown() &&
                !viewer->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(viewer))
                return viewer;
        return nullptr;
    }
    void PressEnterInBox(CImageViewer& viewer, const wxString& text)
    {
        // ChangeValue sends no text event, so the text is in place before the message, which does
        // the work of the Enter key, reaches the viewer.
        viewer.GetPageNumberBox()->ChangeValue(text);
        SendRegisteredMessage(&viewer, CPageNumEdit::PageNumChangedMessage());
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    // Built from m_Dir, which therefore has to be declared first, as members are initialised in
    // the order of their declaration.
    const std::string m_strThree = m_Dir / "three.tif";
    const std::string m_strTwo = m_Dir / "two.tif";
    CImageViewer* m_pViewer = nullptr;
    std::unique_ptr<CImageViewerHost> m_Host;
};

} // namespace

TEST_F(ImageViewer, OpeningBeyondTheLastPageShowsTheFirstWithOnlyNextOffered)
{
    CImageViewer& viewer = Make();
    EXPECT_EQ(States(viewer), "000000");
    // Pages count from 0 here, so a document of three pages ends at 2, and 4 falls back to the
    // first page. The box shows the number counted from 1.
    viewer.OpenDocument("Gas Co 123", m_strThree, 4);
    EXPECT_TRUE(viewer.IsShown());
    EXPECT_EQ(viewer.GetTitle(), "Gas Co 123");
    EXPECT_EQ(viewer.GetImageWnd()->GetCurrentPage(), 0);
    EXPECT_EQ(Box(viewer), "1");
    EXPECT_EQ(Notes(viewer), "Gas Co 123 INV-7");
    // Everything is on except previous, the fifth digit. Two pages on, at the end of the document,
    // next is off instead.
    EXPECT_EQ(States(viewer), "111101");

    viewer.OnNextPage();
    viewer.OnNextPage();
    EXPECT_EQ(Box(viewer), "3");
    EXPECT_EQ(States(viewer), "111110");
}

TEST_F(ImageViewer, AScanInProgressOffersNothingAndClearForgetsTheDocument)
{
    CImageViewer& viewer = Make();
    // The middle page of three, where both directions are possible and all six controls are on.
    viewer.OpenDocument("Gas Co 123", m_strThree, 1);
    ASSERT_EQ(States(viewer), "111111");

    // Four rows of eight 24-bit pixels: 24 bytes each, already a multiple of four.
    struct
    {
        // The pixel rows follow the header directly in memory. The braces zero the fields that are
        // not set below.
        imaging::BITMAPINFOHEADER header;
        std::uint8_t rows[4 * 24];
    } dib{};
    dib.header.biWidth = 8;
    // A negative height means that the rows are stored from the top down.
    dib.header.biHeight = -4;
    dib.header.biBitCount = 24;
    std::memset(dib.rows, 0x40, sizeof dib.rows);
    viewer.ShowScanImage("Gas Co 123 INV-7 2024-03-15", dib.rows,
                         reinterpret_cast<imaging::BITMAPINFO*>(&dib.header), 1041);
    EXPECT_EQ(viewer.GetTitle(), "Transferring:  Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(States(viewer), "000000");
    // The scan takes the place of the open document: path and notes are emptied, so nothing of the
    // old one can be printed or sent on.
    EXPECT_EQ(viewer.GetDocumentPath(), "");
    EXPECT_EQ(Notes(viewer), "");
    // Without pixels or header there is no image to show, and the title reports the transfer as
    // aborted.
    viewer.ShowScanImage("Gas Co", nullptr, nullptr, 1040);
    EXPECT_EQ(viewer.GetTitle(), "Aborted transfer:  Gas Co");

    viewer.OpenDocument("Gas Co 123", m_strThree, 1);
    viewer.Clear();
    EXPECT_EQ(viewer.GetTitle(), "");
    // The box goes back to "1" although no page is left; the page count tells that the viewer is
    // empty.
    EXPECT_EQ(Box(viewer), "1");
    EXPECT_EQ(States(viewer), "000000");
    EXPECT_EQ(viewer.GetImageWnd()->GetPageCount(), 0u);
}

TEST_F(ImageViewer, EnterInThePageBoxShowsThatPageAndRefusesOtherNumbers)
{
    CScriptedPrompts prompts;
    CImageViewer& viewer = Make();
    viewer.OpenDocument("two", m_strTwo, 0);
    // What is typed counts from 1 and GetCurrentPage from 0, so "2" shows page 1, the last of this
    // document.
    PressEnterInBox(viewer, "2");
    EXPECT_EQ(viewer.GetImageWnd()->GetCurrentPage(), 1);
    EXPECT_EQ(States(viewer), "111110");

    prompts.ExpectMessage("Please enter an integer between 1 and 2.");
    // A number outside the document and an empty box get different messages, and both leave the
    // shown page as it was.
    PressEnterInBox(viewer, "5");
    prompts.ExpectMessage("Please enter an integer.");
    PressEnterInBox(viewer, "");
    EXPECT_TRUE(prompts.AllUsed());
    EXPECT_EQ(viewer.GetImageWnd()->GetCurrentPage(), 1);
}

TEST_F(ImageViewer, TheNumberShownFollowsThePageShown)
{
    CImageViewer& viewer = Make();
    viewer.OpenDocument("three", m_strThree, 0);
    // A number typed but not confirmed is not where paging starts from.
    viewer.GetPageNumberBox()->ChangeValue("3");
    // Goes on from page 1, the one shown, to page 2. Starting from the typed 3 would leave the
    // viewer at the end.
    viewer.OnNextPage();
    EXPECT_EQ(viewer.GetImageWnd()->GetCurrentPage(), 1);
    EXPECT_EQ(Box(viewer), "2");
    viewer.GetPageNumberBox()->ChangeValue("1");
    viewer.OnPrevPage();
    EXPECT_EQ(Box(viewer), "1");
    // Already on the first page, so going back changes nothing.
    viewer.OnPrevPage();
    EXPECT_EQ(Box(viewer), "1");
}

TEST_F(ImageViewer, ADocumentThatDidNotLoadCannotBePrinted)
{
    WriteWholeFile(m_Dir / "broken.tif", "not a tiff");
    CImageViewer& viewer = Make();
    viewer.OpenDocument("broken", m_Dir / "broken.tif", 0);
    // The failed load leaves an empty viewer, and the controls are judged by its page count, not
    // by the path that was asked for.
    EXPECT_EQ(viewer.GetImageWnd()->GetPageCount(), 0u);
    EXPECT_FALSE(Enabled(viewer, CImageViewer::IDC_PRINT));
    EXPECT_FALSE(Enabled(viewer, CImageViewer::IDC_NEXT_PAGE));
    EXPECT_FALSE(Enabled(viewer, CImageViewer::IDC_PAGE_NUMBER));
}

TEST_F(ImageViewer, FitListIsSortedFoundByItsDataAndStartsFromTheSetting)
{
    struct Case
    {
        int m_iStored;
        const char* m_pszSelected;
        int m_iMode;
    } cases[] = {
        {2, "Fit to height", 2},
        {3, "Actual size", 3},
        // Modes no entry carries select the first entry of the sorted list.
        {-1, "Actual size", 3},
        {9, "Actual size", 3},
    };
    for (const Case& c : cases)
    {
        // Written before the viewer is made, since it starts from the stored mode.
        WriteSetting(settings::FitTo, c.m_iStored);
        CImageViewer& viewer = Make();
        wxChoice* list = viewer.GetScaleList();
        ASSERT_EQ(list->GetCount(), 5u);
        // The place in the list is not the mode: "Actual size" stands at 0 but carries mode 3.
        // Code that took the index for the mode would show the wrong size.
        EXPECT_EQ(list->GetString(0), "Actual size");
        EXPECT_EQ(list->GetString(4), "Pixel to pixel");
        EXPECT_EQ(list->GetStringSelection(), c.m_pszSelected) << c.m_iStored;
        EXPECT_EQ(viewer.GetImageWnd()->GetFitMode(), c.m_iMode) << c.m_iStored;
        // Each pass needs a new viewer to read the setting, so the old one goes first and the
        // pointer is cleared for TearDown.
        viewer.Destroy();
        m_pViewer = nullptr;
        PumpPending();
    }

    CImageViewer& viewer = Make();
    viewer.OpenDocument("three", m_strThree, 0);
    viewer.GetScaleList()->SetStringSelection("Pixel to pixel");
    // Selecting an entry from code sends no event, so the handler is called by hand.
    viewer.OnSelchangeScale();
    EXPECT_EQ(viewer.GetImageWnd()->GetFitMode(), fit::kPixelToPixel);
    // The page's own pixel counts, whatever size the window has.
    EXPECT_EQ(viewer.GetImageWnd()->GetDisplaySize(), wxSize(100, 130));
}

TEST_F(ImageViewer, ReopensWhereItWasClosedOnlyWhenAllFourValuesAreStored)
{
    CImageViewer& first = Make();
    const wxSize initial = first.GetSize();
    first.Show();
    first.SetSize(wxRect(60, 50, initial.x + 40, initial.y + 30));
    // The window system may apply a new size later, or not exactly as asked. The rectangle is
    // therefore read back, and that one is compared with the stored values.
    PumpUntil([&] { return first.GetSize() == wxSize(initial.x + 40, initial.y + 30); }, 2000);
    const wxRect placed = first.GetRect();
    // Closing stores the placement. Destroying the window directly, as is done with the next two,
    // is not what this step tests.
    first.CloseViewer();
    m_pViewer = nullptr;
    PumpPending();
    EXPECT_EQ(ReadSetting(settings::ViewerX, 0), placed.x);
    EXPECT_EQ(ReadSetting(settings::ViewerY, 0), placed.y);
    EXPECT_EQ(ReadSetting(settings::ViewerWidth, 0), placed.width);
    EXPECT_EQ(ReadSetting(settings::ViewerHeight, 0), placed.height);

    CImageViewer& second = Make();
    EXPECT_EQ(second.GetSize(), placed.GetSize());
    second.Destroy();
    PumpPending();

    // With one value of the four missing the other three are not used either, and the window gets
    // the size it had at first.
    WriteSetting(settings::ViewerHeight, settings::kNotSet);
    CImageViewer& third = Make();
    EXPECT_EQ(third.GetSize(), initial);
    third.Destroy();
    PumpPending();

    // The largest coordinates a profile can hold put the window on a screen.
    WriteSetting(settings::ViewerHeight, placed.height);
    // A position this large plus any width overflows an int, so it has to be brought back to a
    // screen before the right edge is worked out.
    WriteSetting(settings::ViewerX, INT_MAX);
    WriteSetting(settings::ViewerY, INT_MAX);
    CImageViewer& fourth = Make();
    EXPECT_NE(wxDisplay::GetFromWindow(&fourth), wxNOT_FOUND) << fourth.GetRect().x;
}

TEST_F(ImageViewer, EscClosesTheWindowAndTheNextDocumentOpensItAgainShown)
{
    m_Host = std::make_unique<CImageViewerHost>();
    m_Host->OpenDocument("three", m_strThree, 0);
    CImageViewer* viewer = m_Host->GetViewer();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->IsShown());
    EXPECT_EQ(CImageViewerHost::GetOpenViewerWindow(), viewer);

    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(viewer);
    viewer->GetEventHandler()->ProcessEvent(esc);
    // The host lets go of the viewer at once, while the window itself may last until events have
    // been pumped.
    EXPECT_EQ(m_Host->GetWindow(), nullptr);
    PumpPending();
    EXPECT_EQ(CImageViewerHost::GetOpenViewerWindow(), nullptr);

    m_Host->OpenDocument("two", m_strTwo, 1);
    ASSERT_TRUE(m_Host->GetViewer());
    EXPECT_TRUE(m_Host->GetViewer()->IsShown());
    EXPECT_EQ(m_Host->GetViewer()->GetImageWnd()->GetCurrentPage(), 1);
    // A hidden window comes back with the next document.
    m_Host->GetViewer()->Hide();
    m_Host->OpenDocument("three", m_strThree, 0);
    EXPECT_TRUE(m_Host->GetViewer()->IsShown());
}

TEST_F(ImageViewer, ClosingWhileAPageLoadsWaitsForTheLoad)
{
    m_Host = std::make_unique<CImageViewerHost>();
    // Opened before the loader is replaced, so the loader below runs for the second document.
    m_Host->OpenDocument("two", m_strTwo, 0);
    CImageViewer* viewer = m_Host->GetViewer();
    ASSERT_TRUE(viewer);
    bool bAliveAfterClose = false;
    bool bDisabled = false;
    CImageWnd::SetDocumentLoader(
        [&](const std::string& path)
        {
            // Events pumped during the load close the viewer.
            viewer->CloseViewer();
            PumpPending();
            // Read right after the close, while the load is still on the stack. Deleting the
            // viewer at this point would let OpenDocument return into an object that is gone.
            bAliveAfterClose = m_Host->GetViewer() != nullptr || viewer->IsBusy();
            // A disabled window takes no clicks or keys, which keeps the user from starting
            // something else in the middle of a load.
            bDisabled = !viewer->IsEnabled();
            return CMultiPageBitmap::FromFile(path);
        });
    viewer->OpenDocument("three", m_strThree, 2);
    EXPECT_TRUE(bAliveAfterClose);
    EXPECT_TRUE(bDisabled);
    // The load ends normally and its page is shown, although a close has already been asked for.
    EXPECT_EQ(viewer->GetImageWnd()->GetCurrentPage(), 2);
    // The close is carried out from a later event, once OpenDocument has returned.
    EXPECT_TRUE(PumpUntil([&] { return m_Host->GetWindow() == nullptr; }, 3000));
    EXPECT_EQ(CImageViewerHost::GetOpenViewerWindow(), nullptr);
}

TEST_F(ImageViewer, ExternalViewerGetsTheDocumentAndTheViewerCloses)
{
    std::vector<std::string> started;
    // Takes the place of starting a program and records the path. Returning true reports success,
    // after which the viewer is expected to close.
    CImageViewer::SetExternalViewerFunction(
        [&](const std::string& path)
        {
            started.push_back(path);
            return true;
        });
    m_Host = std::make_unique<CImageViewerHost>();
    m_Host->OpenDocument("three", m_strThree, 0);
    m_Host->GetViewer()->OnExternalViewer();
    EXPECT_EQ(started, std::vector<std::string>{m_strThree});
    PumpPending();
    EXPECT_EQ(m_Host->GetWindow(), nullptr);
}

TEST_F(ImageViewer, AboutAndHelpComeFromTheViewer)
{
    CImageViewer& viewer = Make();
    wxWindow* aboutParent = nullptr;
    // The services are shared by the whole process and this function refers to a local variable,
    // so it is removed again before the test ends.
    AppServices().m_ShowAbout = [&](wxWindow* parent) { aboutParent = parent; };
    wxCommandEvent about(wxEVT_MENU, CImageViewer::ID_ABOUT);
    viewer.GetEventHandler()->ProcessEvent(about);
    AppServices().m_ShowAbout = nullptr;
    EXPECT_EQ(aboutParent, &viewer);

    // F1 asks the application for the help book.
    int helps = 0;
    AppServices().m_ShowHelp = [&] { ++helps; };
    // wxWidgets sends the char hook before the ordinary key events, so the window gets F1
    // whichever control has the focus.
    wxKeyEvent f1(wxEVT_CHAR_HOOK);
    f1.m_keyCode = WXK_F1;
    f1.SetEventObject(&viewer);
    viewer.GetEventHandler()->ProcessEvent(f1);
    AppServices().m_ShowHelp = nullptr;
    EXPECT_EQ(helps, 1);
}

TEST_F(ImageViewer, TheScanPageReachesTheViewerThroughItsInterfaces)
{
    auto* page = new wxFrame(nullptr, wxID_ANY, "scan page");
    m_Host = std::make_unique<CImageViewerHost>();
    // From here on the host is used as the scan page sees it, through the interface and not
    // through the class.
    CDocumentViewer* viewer = m_Host.get();
    // Made while the page is disabled (a transfer runs), it starts disabled.
    page->Disable();
    viewer->Create(page);
    ASSERT_TRUE(viewer->GetWindow());
    // The state of the page is taken over when the window is made. Enabling the page later does
    // not change it here, so the test enables the viewer itself.
    EXPECT_FALSE(viewer->GetWindow()->IsEnabled());
    EXPECT_EQ(viewer->GetWindow()->GetParent(), page);
    page->Enable();
    viewer->GetWindow()->Enable();

    // A cast from one interface to the other, which works because the host object implements both.
    // The result is null for a viewer that cannot show scans.
    auto* display = dynamic_cast<CScanImageDisplay*>(viewer);
    ASSERT_TRUE(display);
    // Four rows of eight 24-bit pixels: 24 bytes each, already a multiple of four.
    struct
    {
        imaging::BITMAPINFOHEADER header;
        std::uint8_t rows[4 * 24];
    } dib{};
    dib.header.biWidth = 8;
    dib.header.biHeight = -4;
    dib.header.biBitCount = 24;
    std::memset(dib.rows, 0, sizeof dib.rows);
    display->ShowScanImage("Gas Co", dib.rows, reinterpret_cast<imaging::BITMAPINFO*>(&dib.header),
                           1041);
    // Nothing has shown the window before this; the arriving scan does it.
    EXPECT_TRUE(viewer->GetWindow()->IsShown());
    EXPECT_EQ(viewer->GetWindow()->GetLabel(), "Transferring:  Gas Co");
    viewer->OpenDocument("three", m_strThree, 1);
    EXPECT_EQ(m_Host->GetViewer()->GetImageWnd()->GetCurrentPage(), 1);
    viewer->Clear();
    EXPECT_EQ(m_Host->GetViewer()->GetImageWnd()->GetPageCount(), 0u);
    // The viewer is a child window of the page, so the host lets go of it before the page is
    // destroyed.
    m_Host.reset();
    page->Destroy();
    PumpPending();
}

TEST_F(ImageViewer, PdfPagesRenderWhileTheViewerTakesNoInput)
{
    if (!IsGhostscriptAvailable())
        GTEST_SKIP() << "no Ghostscript library";
    CImageIO io(CImageIO::typeTIFF, false);
    ASSERT_TRUE(io.ConvertTiffToPdf(m_strThree, m_Dir / "three.pdf", false));
    CImageViewer& viewer = Make();
    viewer.Show();
    // The interpreter runs on a worker thread while events are pumped here.
    bool bEnabledDuringRender = true;
    bool bRan = false;
    // Queued now and run when OpenDocument pumps events, which puts these calls in the middle of
    // the render.
    viewer.CallAfter(
        [&]
        {
            bRan = true;
            bEnabledDuringRender = viewer.IsEnabled();
            // Has to be ignored: the page is still 0 when the render is over.
            viewer.OnNextPage();
            viewer.CloseViewer();
        });
    viewer.OpenDocument("three", m_Dir / "three.pdf", 0);
    // If the queued function did not run, the checks after this would say nothing about the
    // render.
    ASSERT_TRUE(bRan);
    EXPECT_FALSE(bEnabledDuringRender);
    EXPECT_EQ(viewer.GetImageWnd()->GetPageCount(), 3u);
    EXPECT_EQ(viewer.GetImageWnd()->GetCurrentPage(), 0);
    EXPECT_TRUE(viewer.IsEnabled());
    // The page came through the interpreter: dark grey (dithered at the
    // default depth) in the middle.
    wxImage drawn = DrawControl(*viewer.GetImageWnd());
    long sum = 0;
    // Dithering can make single pixels black or white, so the test takes the mean of a square of
    // 40 by 40 = 1600 pixels, as a red value below 100.
    for (int y = drawn.GetHeight() / 2 - 20; y < drawn.GetHeight() / 2 + 20; ++y)
        for (int x = drawn.GetWidth() / 2 - 20; x < drawn.GetWidth() / 2 + 20; ++x)
            sum += PixelAt(drawn, x, y).Red();
    EXPECT_LT(sum / 1600, 100);
    // Closing was asked during the render: the window goes once it is over.
    wxWeakRef<CImageViewer> ref(&viewer);
    EXPECT_TRUE(
        PumpUntil([&] { return !ref || wxTheApp->IsScheduledForDestruction(&viewer); }, 5000));
    m_pViewer = nullptr;
}

TEST_F(ImageViewer, APreparedWindowIsTakenUpWithTheSettingsOfThatTimeAndNotInAnotherLanguage)
{
    auto* page = new wxFrame(nullptr, wxID_ANY, "scan page");
    m_Host = std::make_unique<CImageViewerHost>();
    m_Host->Prepare(page);
    CImageViewer* spare = Prepared(page);
    ASSERT_TRUE(spare);
    // A prepared window is not yet the viewer: the host and the static lookup both say that none
    // is open.
    EXPECT_EQ(m_Host->GetWindow(), nullptr);
    EXPECT_EQ(CImageViewerHost::GetOpenViewerWindow(), nullptr);
    m_Host->Prepare(page);
    EXPECT_EQ(Prepared(page), spare) << "made once";

    // What the settings say when it is taken up, not when it was made.
    const wxSize size = spare->GetSize() + wxSize(40, 30);
    WriteSetting(settings::ViewerX, 70);
    WriteSetting(settings::ViewerY, 60);
    WriteSetting(settings::ViewerWidth, size.x);
    WriteSetting(settings::ViewerHeight, size.y);
    WriteSetting(settings::FitTo, fit::kFitToHeight);
    page->Disable();
    m_Host->Create(page);
    // The same object, so Create took up the prepared window and made no second one.
    ASSERT_EQ(m_Host->GetViewer(), spare);
    EXPECT_EQ(spare->GetSize(), size);
    EXPECT_EQ(spare->GetScaleList()->GetStringSelection(), "Fit to height");
    EXPECT_EQ(spare->GetImageWnd()->GetFitMode(), fit::kFitToHeight);
    EXPECT_FALSE(spare->IsEnabled());
    page->Enable();
    m_Host->OpenDocument("three", m_strThree, 1);
    EXPECT_TRUE(spare->IsShown());
    EXPECT_EQ(CImageViewerHost::GetOpenViewerWindow(), spare);
    m_Host->Close();
    PumpPending();

    // Made in English, it is not the window of a Spanish session.
    m_Host->Prepare(page);
    // Held weakly, as the host is expected to throw this window away.
    wxWeakRef<CImageViewer> english = Prepared(page);
    ASSERT_TRUE(english.get());
    ASSERT_TRUE(res::UseLanguage("es", TALLYRA_BIN_DIR));
    m_Host->Create(page);
    // Read while Spanish is in use and compared after English is back, when res::String gives the
    // English text. The two must differ.
    const wxString tip = m_Host->GetViewer()->GetScaleList()->GetToolTipText();
    res::UseEnglish();
    EXPECT_NE(m_Host->GetViewer(), english.get());
    EXPECT_NE(tip, res::String(155));
    m_Host->Close();
    wxTheApp->ProcessIdle(); // windows closed meanwhile go now
    EXPECT_FALSE(english.get());

    // One that was never taken up leaves the stored placement alone.
    WriteSetting(settings::ViewerX, 5);
    m_Host->Prepare(page);
    ASSERT_TRUE(Prepared(page));
    m_Host.reset();
    PumpPending();
    EXPECT_EQ(Prepared(page), nullptr);
    EXPECT_EQ(ReadSetting(settings::ViewerX, 0), 5);
    page->Destroy();
    PumpPending();
}

TEST_F(ImageViewer, TheScanPageMakesItsViewerAheadOnceItIsUpAndIdle)
{
    SetDocumentViewerFactory([] { return std::make_unique<CImageViewerHost>(); });
    auto* frame = new wxFrame(nullptr, wxID_ANY, "test");
    auto* page = new CTallyraPPG(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    std::shared_ptr<CScanFlow> flow = AttachScanFlow(*page);
    // An idle event before the frame is shown must not make the viewer yet.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(Prepared(page), nullptr) << "not before the page is up";

    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return page->IsShownOnScreen(); }, 3000));
    wxTheApp->ProcessIdle();
    CImageViewer* spare = Prepared(page);
    ASSERT_TRUE(spare);
    // The prepared window exists, but the page does not report it until a document is opened in
    // it.
    EXPECT_EQ(page->GetViewerWindow(), nullptr);
    page->GetImageViewer()->OpenDocument("three", m_strThree, 0);
    EXPECT_EQ(page->GetViewerWindow(), spare);
    EXPECT_TRUE(spare->IsShown());
    EXPECT_EQ(spare->GetTitle(), "three");

    // Closed by the user, it is made again at the next idle time.
    spare->CloseViewer();
    PumpPending();
    // One idle event is enough to make the next one, and again the page reports no viewer.
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(Prepared(page));
    EXPECT_EQ(page->GetViewerWindow(), nullptr);

    flow.reset();
    frame->SetSizer(nullptr);
    frame->Destroy();
    PumpPending();
    // The factory is shared by the whole process and would otherwise serve the tests that follow.
    SetDocumentViewerFactory(nullptr);
}
