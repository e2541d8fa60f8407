// Printing from the viewer, without a printer: the jobs go through the
// toolkit's PostScript printer into a file, with the print dialog answered by
// the test.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "viewer/ImagePrintout.h"
#include "viewer/ImageViewer.h"
#include "viewer/ImageWnd.h"
#include "viewer/PrintStatusDlg.h"

#include <gtest/gtest.h>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/print.h>

namespace
{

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

class Printing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        // The toolkit's own printer writes PostScript to a file.
        wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
        WriteSetting(settings::Debug, 1);
        WriteSetting(settings::DebugLog, wxString::FromUTF8(m_Dir / "debug.log"));
        GetDebugLog().Close();
        m_pViewer = new CImageViewer(nullptr);
    }
    void TearDown() override
    {
        CImageViewer::SetPrintDialogFunction(nullptr);
        CImageWnd::SetDocumentLoader(nullptr);
        GetDebugLog().Close();
        if (m_pViewer)
            m_pViewer->Destroy();
        PumpPending();
    }
    // Answers the print dialog with pages from..to (0: all) into the file.
    void AnswerDialog(int from, int to, bool bAccept = true)
    {
        CImageViewer::SetPrintDialogFunction(
            [=, this](wxWindow*, wxPrintDialogData& data)
            {
                m_Offered = data;
                ++m_iDialogs;
                data.GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
                data.GetPrintData().SetFilename(wxString::FromUTF8(m_strOutput));
                data.SetAllPages(from == 0);
                if (from != 0)
                {
                    data.SetFromPage(from);
                    data.SetToPage(to);
                }
                return bAccept;
            });
    }
    std::string Log() { return ReadWholeFile(m_Dir / "debug.log"); }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    const std::string m_strOutput = m_Dir / "out.ps";
    CImageViewer* m_pViewer = nullptr;
    wxPrintDialogData m_Offered;
    int m_iDialogs = 0;
};

} // namespace

TEST_F(Printing, ChosenPagesOfATiffDocumentPrintOneSheetEach)
{
    ASSERT_TRUE(WriteTestDocument(m_Dir / "five.tif", GreyPages(5, 40, 52)));
    m_pViewer->OpenDocument("Gas Co 123 INV-7", m_Dir / "five.tif", 0);
    AnswerDialog(2, 3);
    m_pViewer->OnPrint();

    // The dialog offers page numbers and printing to a file, never a selection.
    EXPECT_EQ(m_iDialogs, 1);
    EXPECT_TRUE(m_Offered.GetEnablePageNumbers());
    EXPECT_FALSE(m_Offered.GetEnableSelection());
    EXPECT_TRUE(m_Offered.GetEnablePrintToFile());
    EXPECT_EQ(m_Offered.GetMinPage(), 1);
    EXPECT_EQ(m_Offered.GetMaxPage(), 5);

    const std::string ps = ReadWholeFile(m_strOutput);
    EXPECT_EQ(CountOf(ps, "%%Page: "), 2);
    const std::string log = Log();
    for (const char* line :
         {"CImageViewer::OnPrint() started at ", "pApp->GetPrinterDeviceDefaults succeeded.",
          "pApp->DoPrintDialog succeeded.", "dlgPrintStatus.ShowWindow succeeded.",
          "dc.StartDoc(strTitle) succeeded.", "nFromPage == 1", "nToPage == 2",
          "SelectActiveFrame succeeded.", "sizeImage.cx == ", "DrawImage succeeded.", "done."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(CountOf(log, "PrintPage succeeded."), 2) << log;
    // The viewer and everything else take input again.
    EXPECT_TRUE(m_pViewer->IsEnabled());
    EXPECT_EQ(FindStatusWindow(), nullptr);
}

TEST_F(Printing, CancelDuringTheFirstOfTenPagesLeavesTheRestUnstarted)
{
    ASSERT_TRUE(WriteTestDocument(m_Dir / "ten.tif", GreyPages(10, 20, 26)));
    m_pViewer->OpenDocument("ten", m_Dir / "ten.tif", 0);
    AnswerDialog(0, 0);
    bool bViewerDisabled = false;
    // The first pass of the loop comes before the first page, the second
    // while it is sent: Cancel is pressed then.
    m_pViewer->CallAfter(
        [&]
        {
            bViewerDisabled = !m_pViewer->IsEnabled();
            m_pViewer->CallAfter(
                [&]
                {
                    if (CPrintStatusDlg* status = FindStatusWindow())
                    {
                        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                        status->GetEventHandler()->ProcessEvent(click);
                    }
                });
        });
    m_pViewer->OnPrint();
    EXPECT_TRUE(bViewerDisabled);
    EXPECT_EQ(CountOf(Log(), "PrintPage succeeded."), 1);
    EXPECT_LE(CountOf(ReadWholeFile(m_strOutput), "%%Page: "), 1);
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, APageThatCannotBeReadStopsTheJobAndTellsTheUser)
{
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", GreyPages(3, 20, 26)));
    m_pViewer->OpenDocument("three", m_Dir / "three.tif", 0);
    // The document loses its last two pages before it is printed.
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", GreyPages(1, 20, 26)));
    AnswerDialog(0, 0);
    CScriptedPrompts prompts;
    prompts.ExpectMessage("Page 2 could not be printed. The print job was stopped.");
    m_pViewer->OnPrint();
    EXPECT_TRUE(prompts.AllUsed());
    EXPECT_EQ(CountOf(Log(), "PrintPage succeeded."), 1);
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, NothingPrintsWhenTheDialogIsCancelledOrThereIsNothingToPrint)
{
    AnswerDialog(0, 0, false);
    m_pViewer->OnPrint();
    EXPECT_EQ(m_iDialogs, 0);

    ASSERT_TRUE(WriteTestDocument(m_Dir / "one.tif", GreyPages(1)));
    m_pViewer->OpenDocument("one", m_Dir / "one.tif", 0);
    m_pViewer->OnPrint();
    EXPECT_EQ(m_iDialogs, 1);
    EXPECT_FALSE(files::FileExists(m_strOutput));
}

TEST_F(Printing, PdfDocumentsGoToTheDocumentStoreWithoutPrintToFile)
{
    // The viewer shows the PDF's pages (rendered here from a TIFF); printing
    // it is the document store's, which fails quietly without its PDF work.
    ASSERT_TRUE(WriteTestDocument(m_Dir / "pages.tif", GreyPages(2)));
    CImageWnd::SetDocumentLoader([this](const std::string&)
                                 { return CMultiPageBitmap::FromFile(m_Dir / "pages.tif"); });
    WriteWholeFile(m_Dir / "bill.pdf", "%PDF-1.4\n");
    m_pViewer->OpenDocument("bill", m_Dir / "bill.pdf", 0);
    ASSERT_EQ(m_pViewer->GetImageWnd()->GetPageCount(), 2u);
    AnswerDialog(0, 0);
    m_pViewer->OnPrint();
    EXPECT_EQ(m_iDialogs, 1);
    EXPECT_FALSE(m_Offered.GetEnablePrintToFile());
    EXPECT_FALSE(m_Offered.GetEnableSelection());
    // Not printed as images.
    EXPECT_EQ(Log().find("pApp->DoPrintDialog succeeded."), std::string::npos);
    EXPECT_FALSE(files::FileExists(m_strOutput));
    EXPECT_TRUE(m_pViewer->IsEnabled());
}

TEST_F(Printing, ThePrintoutOffersTheRangeShowsEachPageAndStopsOnCancel)
{
    ASSERT_TRUE(WriteTestDocument(m_Dir / "five.tif", GreyPages(5, 40, 52)));
    m_pViewer->OpenDocument("five", m_Dir / "five.tif", 0);
    CPrintStatusDlg status(m_pViewer, "five", "printer", wxString());
    CImagePrintout printout("five", m_pViewer->GetImageWnd(), 1, 3, &status, nullptr);
    wxBitmap sheet(200, 260);
    wxMemoryDC dc(sheet);
    printout.SetDC(&dc);

    int minPage, maxPage, from, to;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 2);
    EXPECT_EQ(maxPage, 4);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 4);
    EXPECT_FALSE(printout.HasPage(1));
    EXPECT_TRUE(printout.HasPage(2));
    EXPECT_FALSE(printout.HasPage(5));

    ASSERT_TRUE(printout.OnPrintPage(2));
    EXPECT_EQ(status.GetPage(), "Page 2");
    // Page 2 of the document is grey 50 and fills the sheet's width.
    wxImage drawn = sheet.ConvertToImage();
    EXPECT_EQ(PixelAt(drawn, 100, 100), wxColour(50, 50, 50));
    ASSERT_TRUE(printout.OnPrintPage(3));
    EXPECT_EQ(status.GetPage(), "Page 3");
    EXPECT_EQ(printout.PagesPrinted(), 2);

    status.Cancel();
    EXPECT_TRUE(printout.Cancelled());
    EXPECT_FALSE(printout.HasPage(4));
    EXPECT_FALSE(printout.OnPrintPage(4));
    EXPECT_EQ(status.GetPage(), "Page 3");
    EXPECT_EQ(printout.PagesPrinted(), 2);
    EXPECT_EQ(printout.FailedPage(), 0);
    printout.SetDC(nullptr);
    m_pViewer->GetImageWnd()->EndPrinting();
}

TEST_F(Printing, ClosingTheViewerDuringAJobWaitsForTheJobToEnd)
{
    ASSERT_TRUE(WriteTestDocument(m_Dir / "three.tif", GreyPages(3, 20, 26)));
    m_pViewer->OpenDocument("three", m_Dir / "three.tif", 0);
    AnswerDialog(0, 0);
    wxWeakRef<CImageViewer> viewer(m_pViewer);
    bool bShownDuringJob = true;
    m_pViewer->CallAfter(
        [&]
        {
            m_pViewer->CloseViewer();
            bShownDuringJob = m_pViewer->IsShown();
        });
    m_pViewer->OnPrint();
    EXPECT_FALSE(bShownDuringJob);
    EXPECT_EQ(CountOf(Log(), "PrintPage succeeded."), 3);
    EXPECT_EQ(CountOf(ReadWholeFile(m_strOutput), "%%Page: "), 3);
    EXPECT_TRUE(PumpUntil([&] { return !viewer; }, 3000));
    m_pViewer = nullptr;
}
