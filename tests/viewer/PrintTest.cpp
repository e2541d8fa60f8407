// Printing from the viewer through the desktop's print dialog and print path
// to a print server the test starts: the dialog is answered with the mouse and
// keys, and the pages the printer wrote are rendered and compared with the
// document's.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/viewer/PrintServer.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "viewer/ImagePrintout.h"
#include "viewer/ImageViewer.h"
#include "viewer/ImageWnd.h"
#include "viewer/PrintStatusDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <wx/dcmemory.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace
{

// The search goes on one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The status window while a job runs, or null.
CPrintStatusDlg* FindStatusWindow()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (auto* status = dynamic_cast<CPrintStatusDlg*>(window))
            return status;
    }
    return nullptr;
}

// Only a mapped dialog counts, so one that has been created but is not on screen yet, or is hidden
// again, is passed over. Returns null when there is none.
GtkPrintUnixDialog* FindPrintDialog()
{
    GtkPrintUnixDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
    {
        if (GTK_IS_PRINT_UNIX_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data)))
            found = GTK_PRINT_UNIX_DIALOG(at->data);
    }
    // Frees the list only; the windows in it belong to GTK.
    g_list_free(windows);
    return found;
}

// The first widget under root that is shown on screen and passes test.
GtkWidget* FindShown(GtkWidget* root, const std::function<bool(GtkWidget*)>& test)
{
    // A widget that is not drawable ends the search in its whole branch, so controls on a hidden
    // tab are not found.
    if (!gtk_widget_is_drawable(root))
        return nullptr;
    // The parent is tested before its children, so the outermost match wins.
    if (test(root))
        return root;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(root))
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* at = children; at && !found; at = at->next)
            found = FindShown(GTK_WIDGET(at->data), test);
        g_list_free(children);
    }
    return found;
}

// Clicks the middle of a widget with the simulated mouse.
void Click(GtkWidget* widget)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    // Gives the widget's corner within its top-level window; adding that window's origin turns it
    // into screen coordinates. With the origin at 200,100, the widget at 30,40 and a size of
    // 80x20, the click lands at 270,150.
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    GtkAllocation box;
    gtk_widget_get_allocation(widget, &box);
    wxUIActionSimulator sim;
    sim.MouseMove(originX + x + box.width / 2, originY + y + box.height / 2);
    sim.MouseClick();
}

// Answers the desktop's print dialog as a user would, once it shows the
// test's printer: types the pages (empty: all) and the copies (0: as offered)
// and presses Print, or Cancel.
class CPrintDialogAnswer
{
  public:
    // Create the object before calling OnPrint(): that call returns only after the dialog has
    // closed, so the answer has to come from a timer running in the dialog's event loop. The timer
    // holds a pointer to this object, which must stay where it is.
    CPrintDialogAnswer(std::string strPages, int iCopies, bool bPrint)
        : m_strPages(std::move(strPages)), m_iCopies(iCopies), m_bPrint(bPrint)
    {
        // Each tick does at most one step, which leaves the dialog 150 ms to handle the clicks and
        // keys of the step before.
        m_uSource = g_timeout_add(150, &CPrintDialogAnswer::Tick, this);
    }
    ~CPrintDialogAnswer()
    {
        // The id is still set when the dialog never appeared or was not answered to the end.
        // Without the removal the timer would call into a destroyed object.
        if (m_uSource)
            g_source_remove(m_uSource);
    }
    bool Answered() const { return m_iStep == kDone; }
    int DialogsSeen() const { return m_iDialogs; }
    // The printers the dialog offered when it was answered.
    std::string Printer() const { return m_strPrinter; }

  private:
    // The steps run in this order; a step with nothing to enter still passes through and takes one
    // tick.
    enum
    {
        kWaitForPrinter,
        kPages,
        kCopies,
        kButton,
        kDone
    };
    static gboolean Tick(gpointer self) { return static_cast<CPrintDialogAnswer*>(self)->Step(); }
    // Returning G_SOURCE_CONTINUE without changing m_iStep tries the same step again on the next
    // tick. That is how a missing dialog or a control not yet shown is waited for.
    gboolean Step()
    {
        GtkPrintUnixDialog* dialog = FindPrintDialog();
        if (!dialog)
            return G_SOURCE_CONTINUE;
        GtkWidget* print = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        wxUIActionSimulator sim;
        switch (m_iStep)
        {
        case kWaitForPrinter:
        {
            GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
            // GTK fills the printer list while the dialog is already open. Going on before a
            // printer is selected and Print can be pressed would make the final click useless.
            if (!printer || !print || !gtk_widget_is_sensitive(print))
                return G_SOURCE_CONTINUE;
            // This step is left for good once it succeeds, so the count is 0 or 1 for each answer
            // object.
            ++m_iDialogs;
            m_strPrinter = gtk_printer_get_name(printer);
            m_iStep = kPages;
            return G_SOURCE_CONTINUE;
        }
        case kPages:
            if (!m_strPages.empty())
            {
                // The range's radio button "Pages:" takes the entry beside it,
                // which gets the focus.
                GtkWidget* pages = FindShown(GTK_WIDGET(dialog),
                                             [](GtkWidget* w)
                                             {
                                                 // A radio button may have no label, so null is
                                                 // checked before the suffix. The colon sets the
                                                 // range's button apart from choices such as "All
                                                 // Pages".
                                                 const gchar* label =
                                                     GTK_IS_RADIO_BUTTON(w)
                                                         ? gtk_button_get_label(GTK_BUTTON(w))
                                                         : nullptr;
                                                 return label && g_str_has_suffix(label, ":");
                                             });
                if (!pages)
                    return G_SOURCE_CONTINUE;
                Click(pages);
                sim.Text(m_strPages.c_str());
            }
            m_iStep = kCopies;
            return G_SOURCE_CONTINUE;
        case kCopies:
            if (m_iCopies > 0)
            {
                GtkWidget* copies = FindShown(GTK_WIDGET(dialog),
                                              [](GtkWidget* w) { return GTK_IS_SPIN_BUTTON(w); });
                if (!copies)
                    return G_SOURCE_CONTINUE;
                Click(copies);
                // Ctrl+A selects the number on offer so that typing replaces it; otherwise the
                // digits would be added to it. Tab leaves the field, which makes the spin button
                // take over the typed value.
                sim.Char('a', wxMOD_CONTROL);
                sim.Text(std::to_string(m_iCopies).c_str());
                sim.Char(WXK_TAB);
            }
            m_iStep = kButton;
            return G_SOURCE_CONTINUE;
        case kButton:
            Click(m_bPrint ? print
                           : gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog),
                                                                GTK_RESPONSE_CANCEL));
            m_iStep = kDone;
            // Returning G_SOURCE_REMOVE destroys the timer. Clearing the id keeps the destructor
            // from removing a source that no longer exists.
            m_uSource = 0;
            return G_SOURCE_REMOVE;
        default:
            m_uSource = 0;
            return G_SOURCE_REMOVE;
        }
    }

    std::string m_strPages;
    int m_iCopies;
    bool m_bPrint;
    int m_iStep = kWaitForPrinter;
    int m_iDialogs = 0;
    std::string m_strPrinter;
    guint m_uSource = 0;
};

// The mean grey of the middle of each page of a printed PDF, rendered.
std::vector<int> PrintedGreys(const std::string& strPdf)
{
    std::vector<int> greys;
    CImageIO io(CImageIO::typePDF, false);
    const int count = io.GetPageCount(strPdf);
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<CMultiPageBitmap> page = io.LoadPage(strPdf, i);
        if (!page)
        {
            // An unreadable page still gets an entry, so the list keeps one value per page and
            // later pages keep their place. No grey expected in these tests is close to -1.
            greys.push_back(-1);
            continue;
        }
        wxImage image = page->ToWxImage();
        long sum = 0;
        int n = 0;
        // Takes the middle fifth in each direction, away from the paper's margins: of 1000 rows,
        // 400 to 599. Red alone is enough, as the three channels of a grey are equal.
        for (int y = image.GetHeight() * 2 / 5; y < image.GetHeight() * 3 / 5; ++y)
            for (int x = image.GetWidth() * 2 / 5; x < image.GetWidth() * 3 / 5; ++x, ++n)
                sum += image.GetRed(x, y);
        // An image of one pixel has 0 for both bounds, so nothing is summed; the check avoids a
        // division by zero.
        greys.push_back(n ? static_cast<int>(sum / n) : -1);
    }
    return greys;
}

class Printing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP() returns from here, so m_pViewer stays null; TearDown() still runs and has
        // to cope with that.
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        WriteSetting(settings::Debug, 1);
        WriteSetting(settings::DebugLog, wxString::FromUTF8(m_Dir / "debug.log"));
        GetDebugLog().Close();
        m_pViewer = new CImageViewer(nullptr);
    }
    void TearDown() override
    {
        GetDebugLog().Close();
        // Null after a skipped SetUp(), and in the test where the viewer is destroyed by closing
        // it.
        if (m_pViewer)
            m_pViewer->Destroy();
        // Destroy() may leave the deletion of a window to the event loop. Pumping lets it finish
        // while the profile and the folder still exist.
        PumpPending();
    }
    // Starts the print server; the test is skipped without one.
    bool StartServer()
    {
        // The object is kept even when the server did not start, because START_SERVER() takes the
        // reason from it.
        m_pServer = std::make_unique<CScopedPrintServer>();
        return m_pServer->Running();
    }
    std::string Log() { return ReadWholeFile(m_Dir / "debug.log"); }
    // The greys of the pages of the last job the printer wrote.
    std::vector<int> Printed()
    {
        const std::string pdf = m_Dir / "printed.pdf";
        // Each call replaces printed.pdf in the test's own folder; the server's output file is
        // only read.
        WriteWholeFile(pdf, m_pServer->Output());
        // Rendered in full colour, not dithered.
        WriteSetting(settings::PDFColorDepth, 24);
        return PrintedGreys(pdf);
    }

    // Members are destroyed in reverse order: the server stops first, then the folder goes, and
    // the profile last.
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    // Not owned through a smart pointer: a wxWidgets window is released with Destroy(), here in
    // TearDown().
    CImageViewer* m_pViewer = nullptr;
    std::unique_ptr<CScopedPrintServer> m_pServer;
};

// A macro because GTEST_SKIP() returns from the function it stands in; inside a helper it would
// leave only the helper and the test would carry on. The do-while makes it a single statement.
#define START_SERVER()                                                                             \
    do                                                                                             \
    {                                                                                              \
        if (!StartServer())                                                                        \
            GTEST_SKIP() << m_pServer->Why();                                                      \
    } while (false)

// Grey pages as the printer gives them back: within a few levels.
MATCHER_P(GreysNear, expected, "")
{
    // A wrong number of pages fails here, which also keeps the index below within both lists.
    if (arg.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < arg.size(); ++i)
    {
        // An expected 50 accepts 44 to 56.
        if (std::abs(arg[i] - expected[i]) > 6)
            return false;
    }
    return true;
}

} // namespace

TEST_F(Printing, ChosenPagesOfATiffDocumentReachThePrinterByMouse)
{
    START_SERVER();
    ASSERT_TRUE(WriteTestDocument(m_Dir / "five.tif", GreyPages(5, 40, 52)));
    m_pViewer->OpenDocument("Gas Co 123 INV-7", m_Dir / "five.tif", 0);
    m_pViewer->Show();
    // Set up before OnPrint(), which does not return until the dialog has been answered and the
    // pages have been sent.
    CPrintDialogAnswer answer("2-3", 0, true);
    m_pViewer->OnPrint();
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Printer(), CScopedPrintServer::PrinterName());
    ASSERT_TRUE(m_pServer->WaitForCompletedJobs(1)) << m_pServer->Log();
    // Pages 2 and 3 (grey 50 and 80), one sheet each.
    EXPECT_THAT(Printed(), GreysNear(std::vector<int>{50, 80}));
    // The log counts pages from 0, so the range 2-3 typed into the dialog appears as 1 and 2.
    const std::string log = Log();
    for (const char* line :
         {"CImageViewer::OnPrint() started at ", "pApp->GetPrinterDeviceDefaults succeeded.",
          "pApp->DoPrintDialog succeeded.", "dlgPrintStatus.ShowWindow succeeded.",
          "dc.StartDoc(strTitle) succeeded.", "nFromPage == 1", "nToPage == 2",
          "SelectActiveFrame succeeded.", "sizeImage.cx == ", "DrawImage succeeded.", "done."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Exactly two: neither a page outside the range nor a repeated one was sent.
    EXPECT_EQ(CountOf(log, "PrintPage succeeded."), 2) << log;
    // The viewer and everything else take input again.
    EXPECT_TRUE(m_pViewer->IsEnabled());
    EXPECT_EQ(FindStatusWindow(), nullptr);
}

TEST_F(Printing, PdfPagesAndCopiesReachThePrinterByMouse)
{
    if (!IsGhostscriptAvailable())
        GTEST_SKIP() << "no Ghostscript library";
    START_SERVER();
    // Pages of 5 by 6.5 inches, which the printer centres on its paper.
    std::vector<CTestPage> pages = GreyPages(3, 40, 52);
    // 40x52 pixels at 8 per inch give the 5 by 6.5 inches.
    for (CTestPage& page : pages)
        page.m_fXRes = page.m_fYRes = 8;
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", pages));
    CImageIO tiff(CImageIO::typeTIFF, false);
    ASSERT_TRUE(tiff.ConvertTiffToPdf(m_Dir / "three.tif", m_Dir / "three.pdf", false));
    m_pViewer->OpenDocument("three", m_Dir / "three.pdf", 0);
    // Makes sure the converted file kept its three pages, since the range typed below depends on
    // them.
    ASSERT_EQ(m_pViewer->GetImageWnd()->GetPageCount(), 3u);
    m_pViewer->Show();
    CPrintDialogAnswer answer("2", 2, true);
    m_pViewer->OnPrint();
    ASSERT_TRUE(answer.Answered());
    // Two copies are still one job; the copies show up as two pages in its output.
    ASSERT_TRUE(m_pServer->WaitForCompletedJobs(1)) << m_pServer->Log();
    // Two copies of page 2 (grey 50), through the document store, not drawn
    // as images.
    EXPECT_THAT(Printed(), GreysNear(std::vector<int>{50, 50}));
    // The TIFF test finds this line in the log when pages are drawn as images, so its absence
    // shows that the PDF took the other way.
    EXPECT_EQ(Log().find("pApp->DoPrintDialog succeeded."), std::string::npos);
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, NothingPrintsWhenTheDialogIsCancelledOrThereIsNothingToPrintByMouse)
{
    START_SERVER();
    {
        // No document: no dialog.
        CPrintDialogAnswer answer("", 0, false);
        m_pViewer->OnPrint();
        // OnPrint() came back without opening a dialog, so no tick ever found one.
        EXPECT_EQ(answer.DialogsSeen(), 0);
    }
    ASSERT_TRUE(WriteTestDocument(m_Dir / "one.tif", GreyPages(1)));
    m_pViewer->OpenDocument("one", m_Dir / "one.tif", 0);
    m_pViewer->Show();
    CPrintDialogAnswer answer("", 0, false);
    m_pViewer->OnPrint();
    EXPECT_TRUE(answer.Answered());
    // FALSE is the wanted result: no job exists, so the wait runs out after 1.5 seconds.
    EXPECT_FALSE(m_pServer->WaitForCompletedJobs(1, 1500));
    EXPECT_EQ(Log().find("pApp->DoPrintDialog succeeded."), std::string::npos);
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, PagesOutsideTheDocumentAreRefusedWithAMessageByMouse)
{
    START_SERVER();
    ASSERT_TRUE(WriteTestDocument(m_Dir / "two.tif", GreyPages(2)));
    m_pViewer->OpenDocument("two", m_Dir / "two.tif", 0);
    m_pViewer->Show();
    CScriptedPrompts prompts;
    // Registered before OnPrint(), because the message comes up during that call.
    prompts.ExpectMessage("None of the pages chosen is in the document, which has pages 1 to 2.");
    // The dialog itself accepts 7-9; it is the viewer that finds none of these pages in a document
    // of two.
    CPrintDialogAnswer answer("7-9", 0, true);
    m_pViewer->OnPrint();
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(prompts.AllUsed());
    EXPECT_FALSE(m_pServer->WaitForCompletedJobs(1, 1500));
}

TEST_F(Printing, CancelDuringTheFirstOfTenPagesLeavesTheRestUnstartedByMouse)
{
    START_SERVER();
    ASSERT_TRUE(WriteTestDocument(m_Dir / "ten.tif", GreyPages(10, 20, 26)));
    m_pViewer->OpenDocument("ten", m_Dir / "ten.tif", 0);
    m_pViewer->Show();
    CPrintDialogAnswer answer("", 0, true);
    bool bViewerDisabled = false;
    // The user clicks Cancel as soon as the status window shows.
    wxTimer timer;
    // The handler runs while OnPrint() is still busy with the job. It looks every 5 ms, so that
    // the click comes early in the job.
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   CPrintStatusDlg* status = FindStatusWindow();
                   wxWindow* cancel = status ? status->FindWindow(wxID_CANCEL) : nullptr;
                   // Without a button on screen there is nothing to click yet, so the timer keeps
                   // running and tries again.
                   if (!cancel || !cancel->IsShownOnScreen())
                       return;
                   // Stopped before the click, so that Cancel is pressed only once.
                   timer.Stop();
                   // Has to be read during the job, as the viewer is enabled again by the time
                   // OnPrint() returns.
                   bViewerDisabled = !m_pViewer->IsEnabled();
                   wxUIActionSimulator sim;
                   sim.MouseMove(cancel->ClientToScreen(
                       wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2)));
                   sim.MouseClick();
               });
    timer.Start(5);
    m_pViewer->OnPrint();
    timer.Stop();
    ASSERT_TRUE(answer.Answered());
    EXPECT_TRUE(bViewerDisabled);
    // One page or none: the click can take effect before the first page or while it is being sent.
    EXPECT_LE(CountOf(Log(), "PrintPage succeeded."), 1);
    // Nothing after the page being sent reaches the printer.
    if (m_pServer->WaitForCompletedJobs(1, 1500))
    {
        // A cancelled job may never be completed, so the output is looked at only if one was.
        EXPECT_LE(Printed().size(), 1u);
    }
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, APageThatCannotBeReadStopsTheJobAndTellsTheUserByMouse)
{
    START_SERVER();
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", GreyPages(3, 20, 26)));
    m_pViewer->OpenDocument("three", m_Dir / "three.tif", 0);
    m_pViewer->Show();
    // The document loses its last two pages before it is printed.
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", GreyPages(1, 20, 26)));
    CPrintDialogAnswer answer("", 0, true);
    CScriptedPrompts prompts;
    // The viewer opened the file with three pages, so the job goes on to page 2 and fails there.
    // The message counts pages from 1.
    prompts.ExpectMessage("Page 2 could not be printed. The print job was stopped.");
    m_pViewer->OnPrint();
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(prompts.AllUsed());
    // Page 1 is still in the shortened file and was sent; page 3 was not tried after the failure
    // on page 2.
    EXPECT_EQ(CountOf(Log(), "PrintPage succeeded."), 1);
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, ClosingTheViewerDuringAJobWaitsForTheJobToEndByMouse)
{
    START_SERVER();
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", GreyPages(3, 20, 26)));
    m_pViewer->OpenDocument("three", m_Dir / "three.tif", 0);
    m_pViewer->Show();
    // A 1 is typed over the copies on offer, so the job has one copy whatever the dialog proposed.
    CPrintDialogAnswer answer("", 1, true);
    // The weak reference becomes null when the window is destroyed, so the end of the viewer can
    // be checked without touching a pointer to freed memory.
    wxWeakRef<CImageViewer> viewer(m_pViewer);
    // Starts as true so that the check below also fails when the handler never saw a status
    // window.
    bool bShownDuringJob = true;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (!FindStatusWindow())
                       return;
                   timer.Stop();
                   // Called in the middle of OnPrint(). The window must disappear at once, but the
                   // object has to live until that call has returned.
                   m_pViewer->CloseViewer();
                   bShownDuringJob = m_pViewer->IsShown();
               });
    timer.Start(5);
    m_pViewer->OnPrint();
    timer.Stop();
    EXPECT_FALSE(bShownDuringJob);
    // Closing is not cancelling: all three pages are still sent.
    EXPECT_EQ(CountOf(Log(), "PrintPage succeeded."), 3);
    ASSERT_TRUE(m_pServer->WaitForCompletedJobs(1)) << m_pServer->Log();
    EXPECT_THAT(Printed(), GreysNear(std::vector<int>{20, 50, 80}));
    // The deletion needs the event loop, so events are pumped until the reference is null, for at
    // most 3 seconds.
    EXPECT_TRUE(PumpUntil([&] { return !viewer; }, 3000));
    // The viewer is already gone, and TearDown() must not destroy it a second time.
    m_pViewer = nullptr;
}

TEST_F(Printing, ThePrintoutOffersTheChosenPagesShowsEachAndStopsOnCancel)
{
    ASSERT_TRUE(WriteTestDocument(m_Dir / "five.tif", GreyPages(5, 40, 52)));
    m_pViewer->OpenDocument("five", m_Dir / "five.tif", 0);
    // No dialog or server here: the printout is driven by hand and draws on a bitmap, so this test
    // also runs where no cupsd is installed.
    CPrintStatusDlg status(m_pViewer, "five", "printer", wxString());
    // Pages 2, 4 and 5 of the document.
    CImagePrintout printout("five", m_pViewer->GetImageWnd(), {1, 3, 4}, &status, nullptr);
    wxBitmap sheet(200, 260);
    wxMemoryDC dc(sheet);
    // OnPrintPage() draws on this device context, so it has to be set before the first page.
    printout.SetDC(&dc);
    // What the sheet shows so far.
    auto middle = [&]
    {
        // A bitmap must not be read while it is selected into a device context. It is taken out
        // for the conversion and put back so that the next page can be drawn on it.
        dc.SelectObject(wxNullBitmap);
        const wxColour colour = PixelAt(sheet.ConvertToImage(), 100, 100);
        dc.SelectObject(sheet);
        return colour;
    };

    int minPage, maxPage, from, to;
    // The printout numbers its own pages 1 to 3, whatever their numbers in the document: its page
    // 2 is page 4 there.
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 3);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    // Numbers start at 1, so 0 is out of range, and 4 lies past the three chosen pages.
    EXPECT_FALSE(printout.HasPage(0));
    EXPECT_TRUE(printout.HasPage(1));
    EXPECT_FALSE(printout.HasPage(4));

    ASSERT_TRUE(printout.OnPrintPage(1));
    EXPECT_EQ(status.GetPage(), "Page 2");
    // Page 2 of the document is grey 50 and fills the sheet's width.
    EXPECT_EQ(middle(), wxColour(50, 50, 50));
    ASSERT_TRUE(printout.OnPrintPage(2));
    EXPECT_EQ(status.GetPage(), "Page 4");
    // The greys rise by 30 from 20 on page 1, so page 4 has 20 + 3 * 30 = 110.
    EXPECT_EQ(middle(), wxColour(110, 110, 110));
    EXPECT_EQ(printout.PagesPrinted(), 2);

    status.Cancel();
    EXPECT_TRUE(printout.Cancelled());
    // Page 3 is within the range, so it is the cancel that makes this false and ends the run over
    // the pages.
    EXPECT_FALSE(printout.HasPage(3));
    EXPECT_FALSE(printout.OnPrintPage(3));
    // The refused page changed neither the status text nor the count of printed pages.
    EXPECT_EQ(status.GetPage(), "Page 4");
    EXPECT_EQ(printout.PagesPrinted(), 2);
    // Page numbers start at 1, so 0 stands for no failure: a cancel is not reported as a page that
    // could not be printed.
    EXPECT_EQ(printout.FailedPage(), 0);
    // The device context is destroyed before the printout, being declared after it, so the
    // printout must let go of it first.
    printout.SetDC(nullptr);
    m_pViewer->GetImageWnd()->EndPrinting();
}
