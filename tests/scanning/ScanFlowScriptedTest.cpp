// The scan flow end to end against the scripted TWAIN manager, which plays
// back images, pending counts and failures.

#include "core/Version.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "scanning/CountdownDlg.h"

#include "tests/scanning/ScanFlowFixture.h"
#include <wx/app.h>
#include <wx/image.h>

// The scripted manager is compiled with the devices' tests; the flow's tests
// use the same one.
#include "tests/devices/ScriptedManager.cpp"

namespace
{

// Runs the scan commands of the page against a scripted TWAIN source and checks what ends up on
// disk, in the viewer and in the prompts. A test states its settings, feeder state and expected
// prompts first, then hands Play the sheets to deliver; Play issues the command and feeds the
// manager as the flow enables the source. Sheets differ in width, so the page widths read back
// from the filed TIFF show which sheets were kept and in what order. The manager and its call
// counts last for a whole test, so counts add up over several scans.
class ScanFlowScriptedTest : public ScanFlowFixture
{
  protected:
    // The source has a feeder, loaded or not.
    void Feeder(bool bLoaded)
    {
        // The source keeps its feeder enabled in both cases and only the paper differs. Tests that
        // never call Feeder exercise the flatbed path.
        m_Manager.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1);
        m_Manager.SetCap(CAP_FEEDERLOADED, TWTY_BOOL, bLoaded ? 1 : 0);
    }
    // A black-and-white sheet whose width tells it apart.
    static CScriptedManager::Image Sheet(int width, TW_UINT16 pendingAfter)
    {
        CScriptedManager::Image image = CScriptedManager::MakeImage(width, 120, 1, TWPT_BW);
        // The 120 rows make three strips of 40, so a test that sets m_iFailStrip to 1 or 2 breaks
        // the sheet in the middle of a transfer of several strips.
        image.m_iRowsPerStrip = 40;
        // The number of sheets still waiting once this one is done. In one feeder run it must
        // count down to 0, as in 2, 1, 0 for three sheets; the 0 ends the acquisition.
        image.m_iPendingAfter = pendingAfter;
        return image;
    }
    // Plays one acquisition of these sheets each time the source is enabled,
    // until the scan is filed or the flow is idle.
    bool Play(int id, std::vector<std::vector<CScriptedManager::Image>> acquisitions)
    {
        // Each inner vector is one acquisition. The list is taken by value because the pump below
        // consumes it.
        int enabled = 0;
        // The viewer's counter runs on across scans, so only a rise above this value means that
        // the present scan was filed and shown.
        int opened = g_FlowViewer.m_iOpened;
        m_pPage->HandleCommand(id);
        return PumpUntil(
            [&]
            {
                // The predicate does the feeding as well as the waiting: when the count of enables
                // has risen, it queues the next acquisition's images and only then posts
                // MSG_XFERREADY, so the images are there when the flow reacts to the notice.
                int now = m_Manager.Count("ENABLEDS");
                if (now > enabled && !acquisitions.empty())
                {
                    // Remembering the count keeps one enable from consuming two acquisitions,
                    // since the predicate is called again and again while events are pumped.
                    enabled = now;
                    for (auto& image : acquisitions.front())
                        m_Manager.m_Images.push_back(image);
                    acquisitions.erase(acquisitions.begin());
                    m_Manager.PostNotice(MSG_XFERREADY);
                }
                // There are two ways to finish. A filed document opens in the viewer, even if
                // acquisitions are left over, as after a Cancel in the countdown. A scan that
                // files nothing opens no document and ends when the sheets are used up and the
                // flow has no temporary image path any more.
                return g_FlowViewer.m_iOpened > opened ||
                       (acquisitions.empty() && m_pFlow->m_strImgTmpPath.empty());
            },
            30000);
    }
    // Reads the document named by the page's own fields. Batch entries are filed elsewhere and are
    // read through EntryDocument instead.
    std::vector<unsigned> Widths() const { return ReadTiffFacts(Document()).m_Widths; }

    CScriptedManager m_Manager;
};

} // namespace

TEST_F(ScanFlowScriptedTest, ScanNewFilesTheFeedersThreeSheetsAsOneTiffDocument)
{
    Feeder(true);
    // One inner list with pending counts 2, 1, 0 is a single feeder run of three sheets.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(944, 2), Sheet(944, 1), Sheet(944, 0)}}));
    CTiffFacts facts = ReadTiffFacts(Document());
    EXPECT_EQ(facts.m_iPages, 3);
    EXPECT_EQ(facts.m_Compression, std::vector<int>(3, COMPRESSION_CCITTFAX4));
    EXPECT_EQ(facts.m_Photometric, std::vector<int>(3, PHOTOMETRIC_MINISWHITE));
    EXPECT_EQ(facts.m_XResolution, std::vector<float>(3, 300.0f));
    EXPECT_EQ(facts.m_strDescription, "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(facts.m_strSoftware, "Tallyra " + std::string(GetVersionString().utf8_str()));
    // A TIFF date has the fixed form YYYY:MM:DD HH:MM:SS, which is 19 characters; the value itself
    // changes from run to run.
    EXPECT_EQ(facts.m_strDateTime.size(), 19u);
    EXPECT_EQ(g_FlowViewer.m_strPath, Document());
    // Viewer pages count from 0, so a new scan opens at its first page.
    EXPECT_EQ(g_FlowViewer.m_iPage, 0);
    EXPECT_EQ(g_FlowViewer.m_strCaption, "Gas Co 123 INV-7 2024-03-15");
    EXPECT_GT(g_FlowViewer.m_iScanImages, 0) << "the scan was shown while it arrived";
    EXPECT_EQ(m_PostProcessed, std::vector<std::string>{Document()});
    EXPECT_EQ(m_PostProcessedInvoice, std::vector<std::string>{"INV-7"});
    // Filing clears the invoice number. That is why tests that scan again for the same document
    // call SetFields before the next command.
    EXPECT_EQ(m_pPage->GetInvoiceEdit()->GetValue(), "");
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    // No prompt at all is expected: the target did not exist and the feeder was loaded.
    EXPECT_TRUE(m_Prompts.History().empty());
    // The feeder was asked for every sheet in one acquisition.
    EXPECT_EQ(m_Manager.Count("ENABLEDS"), 1);
}

TEST_F(ScanFlowScriptedTest, WithPdfAsTheDefaultTypeTheSheetsBecomeAPdfDocument)
{
    if (!IsGhostscriptAvailable())
        GTEST_SKIP() << "no Ghostscript library";
    WriteSetting(settings::DefaultDocumentType, ".pdf");
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    Feeder(true);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(944, 2), Sheet(944, 1), Sheet(944, 0)}}));
    std::string pdf = Bills() + "/Gas Co/123/2024-03-15 INV-7.pdf";
    std::string content = ReadWholeFile(pdf);
    // Counts page objects in the raw bytes. The search text also matches the page tree's "/Type
    // /Pages", so the 12-character comparison adds 0 for that hit and 1 for a real page: three
    // pages and one tree node give four hits and a count of 3.
    int pages = 0;
    for (std::size_t at = content.find("/Type /Page"); at != std::string::npos;
         at = content.find("/Type /Page", at + 1))
        pages += content.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 3);
    EXPECT_NE(content.find("/Producer (Tallyra "), std::string::npos);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowScriptedTest, AnswersToTheOverwriteQuestion)
{
    // The content is plain text, not a TIFF, so any rewrite by the flow shows up in the comparison
    // below.
    WriteWholeFile(Document(), "old document");
    struct Case
    {
        const char* m_pszName;
        unsigned m_uCommand;
        int m_iAnswer;
    } cases[] = {
        {"Scan New, Cancel", CTallyraPPG::ID_SCAN_NEW, prompt::IDCANCEL},
        {"set number, Cancel", CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES, prompt::IDCANCEL},
        {"own interface, Cancel", CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE, prompt::IDCANCEL},
        {"Scan New, No", CTallyraPPG::ID_SCAN_NEW, prompt::IDNO},
    };
    // Supplies the page count for the set-number case without a dialog.
    m_pFlow->m_AskPageCount = [](int& iPages)
    {
        iPages = 2;
        return true;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        int opened = g_FlowViewer.m_iOpened;
        m_Prompts.ExpectMessage("The file " + Document() + " already exists.\n\nOverwrite?",
                                c.m_iAnswer);
        // The command is issued directly, not through Play, because no case here is meant to reach
        // the source and there are no sheets to deliver.
        m_pPage->HandleCommand(int(c.m_uCommand));
        PumpPending();
        EXPECT_TRUE(m_Prompts.AllUsed());
        EXPECT_EQ(ReadWholeFile(Document()), "old document");
        // The manager is shared by the four cases, so a count of 0 also covers the cases run
        // before this one.
        EXPECT_EQ(m_Manager.Count("ENABLEDS"), 0) << "nothing is scanned";
        // No means that the existing document is opened in the viewer, which adds one to the
        // counter; Cancel leaves the viewer alone.
        EXPECT_EQ(g_FlowViewer.m_iOpened, opened + (c.m_iAnswer == prompt::IDNO ? 1 : 0));
    }
    // The history keeps prompts that were already answered, so the last case's question can still
    // be checked for its buttons and icon.
    EXPECT_EQ(m_Prompts.History().back().m_uStyle,
              unsigned(prompt::MB_YESNOCANCEL | prompt::MB_ICONQUESTION));
}

TEST_F(ScanFlowScriptedTest, YesReplacesTheOldDocumentOnlyWhenTheNewOneIsFiled)
{
    WriteWholeFile(Document(), "old document");
    // The scan fails: the old document stays.
    m_Prompts.ExpectMessage("already exists", prompt::IDYES);
    CScriptedManager::Image broken = Sheet(944, 0);
    // The only sheet breaks off in mid-transfer, so no complete page is left to file.
    broken.m_iFailStrip = 1;
    // No document opens here. Play returns true because its one acquisition was used and the flow
    // let go of its temporary file.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{broken}}));
    EXPECT_EQ(ReadWholeFile(Document()), "old document");
    EXPECT_TRUE(m_PostProcessed.empty());
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());

    // The scan works: the file asked about is the file replaced.
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    // The failed scan left the old document in place, so the same question comes a second time.
    m_Prompts.ExpectMessage("already exists", prompt::IDYES);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(500, 0)}}));
    EXPECT_EQ(Widths(), std::vector<unsigned>{500});
    // The single entry belongs to this second scan; the failed one must not have been
    // post-processed.
    EXPECT_EQ(m_PostProcessed, std::vector<std::string>{Document()});
}

TEST_F(ScanFlowScriptedTest, AFailedSheetInAFeederRunLosesNoOtherSheet)
{
    Feeder(true);
    CScriptedManager::Image broken = Sheet(200, 1);
    // The broken sheet reports one more sheet pending, so the run has to go on past the failure to
    // reach the sheet of width 300.
    broken.m_iFailStrip = 2;
    // The user learns how many pages were kept, and where.
    m_Prompts.ExpectMessage("The scan stopped early. The 2 pages scanned before were filed as " +
                            Document() + ".");
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(100, 2), broken, Sheet(300, 0)}}));
    // The kept pages close up in feeder order. The 2 in the message counts both of them, including
    // the one that came after the failure.
    EXPECT_EQ(Widths(), (std::vector<unsigned>{100, 300}));
    EXPECT_EQ(m_PostProcessed.size(), 1u);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowScriptedTest, ASetNumberOnTheFlatbedIsOneAcquisitionPerPage)
{
    m_pFlow->m_AskPageCount = [](int& iPages)
    {
        iPages = 3;
        return true;
    };
    // Three inner lists, each with a pending count of 0: the source has nothing more after each
    // page, so the flow must enable it again for the next one.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES,
                     {{Sheet(100, 0)}, {Sheet(200, 0)}, {Sheet(300, 0)}}));
    EXPECT_EQ(Widths(), (std::vector<unsigned>{100, 200, 300}));
    EXPECT_EQ(m_Manager.Count("ENABLEDS"), 3) << "each continuation enables the source";
    EXPECT_EQ(m_PostProcessed.size(), 1u);
}

TEST_F(ScanFlowScriptedTest, TheCountdownNamesTheNextPageAndCancelFilesWhatWasScanned)
{
    WriteSetting(settings::DefaultInterPageTimeout, 5);
    m_pFlow->m_AskPageCount = [](int& iPages)
    {
        iPages = 3;
        return true;
    };
    std::vector<std::string> prompts;
    // Stands in for the dialog. It is run between pages, so with three pages it can be called at
    // most twice, and its return value decides whether the next page is scanned.
    m_pFlow->m_RunCountdown = [&](const wxString& text, int iTimeout)
    {
        EXPECT_EQ(iTimeout, 5);
        prompts.push_back(std::string(text.utf8_str()));
        // The prompt is stored first, so the size is 1 at the first call, which answers OK, and 2
        // at the second, which answers Cancel.
        return prompts.size() < 2 ? int(wxID_OK) : int(wxID_CANCEL);
    };
    // The third acquisition is never consumed, as Cancel prevents the third enable. Play ends
    // because the two finished pages are filed and opened.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES,
                     {{Sheet(100, 0)}, {Sheet(200, 0)}, {Sheet(300, 0)}}));
    EXPECT_EQ(prompts, (std::vector<std::string>{"Waiting to scan page 2 of 3.",
                                                 "Waiting to scan page 3 of 3."}));
    EXPECT_EQ(Widths(), (std::vector<unsigned>{100, 200}));
    EXPECT_EQ(m_Manager.Count("ENABLEDS"), 2);
}

TEST_F(ScanFlowScriptedTest, TheCountdownDialogPausesContinuesAndScans)
{
    WriteSetting(settings::DefaultInterPageTimeout, 3);
    m_pFlow->m_AskPageCount = [](int& iPages)
    {
        iPages = 2;
        return true;
    };
    std::vector<std::string> seen;
    m_pFlow->m_RunCountdown = [&](const wxString& text, int iTimeout)
    {
        CWaitDlg dlg(m_pPage, text, iTimeout);
        // ShowModal blocks, so the key presses have to be queued before it; they run inside the
        // dialog's own event loop. Capturing dlg by reference holds because the dialog cannot
        // close before the queued call sends the OK press.
        wxTheApp->CallAfter(
            [&]
            {
                seen.push_back(std::string(dlg.GetPromptText().utf8_str()));
                dlg.OnPause();
                seen.push_back(std::string(dlg.GetPauseLabel().utf8_str()));
                // The second call resumes the countdown that the first one paused. The seconds
                // read next still show the full 3, so the pause did not restart or use up the
                // time.
                dlg.OnPause();
                seen.push_back(std::string(dlg.GetSecondsText().utf8_str()));
                // A synthetic press of the OK button ends the modal loop, and ShowModal then
                // returns the result that lets the flow scan page 2.
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                dlg.GetEventHandler()->ProcessEvent(press);
            });
        return dlg.ShowModal();
    };
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES, {{Sheet(100, 0)}, {Sheet(200, 0)}}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Waiting to scan page 2 of 2.", "&Continue", "3"}));
    EXPECT_EQ(Widths(), (std::vector<unsigned>{100, 200}));
}

TEST_F(ScanFlowScriptedTest, TwoSidedScansAreCollatedFrontBackFrontBack)
{
    for (int iReverse : {1, 0})
    {
        SCOPED_TRACE(iReverse);
        // Without this the second round's Scan New would find the first round's document and ask
        // an overwrite question that no one expects.
        std::filesystem::remove(Document());
        WriteSetting(settings::CollatePagesInReverseOrder, iReverse);
        Feeder(true);
        SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
        // The fronts are filed as a document of four pages first; the backs arrive later through
        // the append command.
        ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW,
                         {{Sheet(101, 3), Sheet(102, 2), Sheet(103, 1), Sheet(104, 0)}}));
        // The backs: turned over they arrive last page first.
        std::vector<CScriptedManager::Image> backs =
            iReverse ? std::vector<CScriptedManager::Image>{Sheet(204, 3), Sheet(203, 2),
                                                            Sheet(202, 1), Sheet(201, 0)}
                     : std::vector<CScriptedManager::Image>{Sheet(201, 3), Sheet(202, 2),
                                                            Sheet(203, 1), Sheet(204, 0)};
        SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
        m_Prompts.ExpectMessage("Collate pages?", prompt::IDYES);
        ASSERT_TRUE(Play(CTallyraPPG::ID_APPEND, {backs}));
        // Back 20n must follow front 10n in both rounds. With the reverse setting on, the arrival
        // order 204, 203, 202, 201 has to be read from its end; with it off, the backs are taken
        // as they came.
        EXPECT_EQ(Widths(), (std::vector<unsigned>{101, 201, 102, 202, 103, 203, 104, 204}));
        // After an append the viewer opens at the first position behind the old pages. Four pages
        // were there, at 0 to 3, so that is index 4.
        EXPECT_EQ(g_FlowViewer.m_iPage, 4);
    }
}

TEST_F(ScanFlowScriptedTest, RescanReplacesTheLastPageAndAppendAddsToTheEnd)
{
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(100, 0)}}));
    // Rescan of a one-page document: the new page is the document.
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    // No overwrite question is expected for a rescan, although the document exists.
    ASSERT_TRUE(Play(CTallyraPPG::ID_RESCAN_LAST_PAGE, {{Sheet(110, 0)}}));
    EXPECT_EQ(Widths(), std::vector<unsigned>{110});
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    ASSERT_TRUE(Play(CTallyraPPG::ID_APPEND, {{Sheet(200, 0)}}));
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    ASSERT_TRUE(Play(CTallyraPPG::ID_APPEND, {{Sheet(300, 0)}}));
    EXPECT_EQ(Widths(), (std::vector<unsigned>{110, 200, 300}));
    EXPECT_EQ(g_FlowViewer.m_iPage, 2);
    // Rescan of the third page: it is replaced and shown.
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    ASSERT_TRUE(Play(CTallyraPPG::ID_RESCAN_LAST_PAGE, {{Sheet(333, 0)}}));
    EXPECT_EQ(Widths(), (std::vector<unsigned>{110, 200, 333}));
    EXPECT_EQ(g_FlowViewer.m_iPage, 2);
    // One post-processing for each filing: the new scan, the first rescan, two appends and the
    // second rescan.
    EXPECT_EQ(m_PostProcessed.size(), 5u);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowScriptedTest, AnEmptyFeederIsOfferedForLoadingAndNoScansTheFlatbed)
{
    Feeder(false);
    // No declines loading the feeder but not the scan, so the sheet below still has to be scanned.
    m_Prompts.ExpectMessage("Load the document feeder?", prompt::IDNO);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(100, 0)}}));
    EXPECT_EQ(Widths(), std::vector<unsigned>{100});
    bool bDisabled = false;
    // The page alone would not prove that the feeder was switched off, so the capability writes
    // the flow made are searched for a 0 on CAP_FEEDERENABLED.
    for (const auto& [cap, value] : m_Manager.m_Sets)
        if (cap == CAP_FEEDERENABLED && value.Item == 0)
            bDisabled = true;
    EXPECT_TRUE(bDisabled) << "No turns the feeder off";
}

TEST_F(ScanFlowScriptedTest, AppendPagesFromAFileAddsThemAndRemembersTheFolder)
{
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(100, 0)}}));
    // wxWidgets needs its PNG handler registered before SaveFile can write the picture.
    wxInitAllImageHandlers();
    wxImage picture(64, 48);
    picture.SetRGB(wxRect(0, 0, 64, 48), 0, 0, 255);
    std::string source = m_Dir / "photo.png";
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(source)));
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    m_Prompts.ExpectFile({source});
    int opened = g_FlowViewer.m_iOpened;
    m_pPage->HandleCommand(CTallyraPPG::ID_APPEND_FROM_FILE);
    // No source is enabled for this command, so there is nothing for Play to feed; a newly opened
    // document is the sign that the append is done.
    ASSERT_TRUE(PumpUntil([&] { return g_FlowViewer.m_iOpened > opened; }, 20000));
    // The picture is 64 pixels wide and becomes a page of the same width behind the scanned one.
    EXPECT_EQ(Widths(), (std::vector<unsigned>{100, 64}));
    EXPECT_EQ(g_FlowViewer.m_iPage, 1);
    EXPECT_EQ(m_PostProcessed.size(), 2u);
    EXPECT_EQ(ReadSetting(settings::AppendFromFileInitialDir, ""),
              wxString::FromUTF8(m_Dir.Path()));
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowScriptedTest, ASourceThatCannotBeEnabledFilesWhatTheChainHasAndLeavesNoFile)
{
    // The first enable fails: nothing is scanned and nothing stays behind.
    m_Manager.Answer(DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, TWCC_BUMMER, 1);
    // Issued without Play, which would answer the failed enable with images and a transfer notice.
    m_pPage->HandleCommand(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_TRUE(WaitIdle());
    EXPECT_FALSE(files::FileExists(Document()));
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());

    // The third one fails in a flatbed chain: the two pages are filed.
    m_Manager.Answer(DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, TWCC_BUMMER, 4);
    m_pFlow->m_AskPageCount = [](int& iPages)
    {
        iPages = 3;
        return true;
    };
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    m_Prompts.ExpectMessage("The scan stopped early. The 2 pages scanned before were filed as " +
                            Document() + ".");
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES,
                     {{Sheet(100, 0)}, {Sheet(200, 0)}, {Sheet(300, 0)}}));
    EXPECT_EQ(Widths(), (std::vector<unsigned>{100, 200}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(m_PostProcessed.size(), 1u);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowScriptedTest, TheFlowOwnsOneSessionPairThatEachAcquisitionReplaces)
{
    EXPECT_EQ(FindScanFlow(*m_pPage), m_pFlow);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(100, 0)}}));
    // The pair of the last acquisition stays until the next one starts.
    ASSERT_NE(m_pFlow->m_pTwainMsgWnd, nullptr);
    ASSERT_TRUE(m_pFlow->m_pTwain);
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    m_Prompts.ExpectMessage("already exists", prompt::IDYES);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(200, 0)}}));
    // One open for each of the two scans: the second acquisition opened the manager anew and did
    // not go on with the old session.
    EXPECT_EQ(m_Manager.Count("OPENDSM"), 2);
    EXPECT_TRUE(m_pFlow->m_pTwain);
    // What the settings command does when its sheet closes.
    FindScanFlow(*m_pPage)->DestroyTwain();
    // Destroying the session must clear both members, so that no stale window or session pointer
    // is left for the next scan.
    EXPECT_FALSE(m_pFlow->m_pTwain);
    EXPECT_EQ(m_pFlow->m_pTwainMsgWnd, nullptr);
}

namespace
{

// Batch scans: the job's entries on two accounts.
class BatchScanScriptedTest : public ScanFlowScriptedTest
{
  protected:
    void SetUp() override
    {
        ScanFlowScriptedTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the set-up goes on.
        if (IsSkipped())
            return;
        // Entries with an odd index are filed under this account.
        std::filesystem::create_directories(Bills() + "/Water/9");
        SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    }
    // Builds one entry for each page count and alternates the accounts. Job({2, 3}) makes Gas Co
    // 123 with invoice G0 and 2 pages, then Water 9 with invoice W1 and 3 pages.
    void Job(std::vector<int> pages)
    {
        m_pPage->m_vecBatchJob.clear();
        for (std::size_t i = 0; i < pages.size(); ++i)
            m_pPage->m_vecBatchJob.push_back(
                i % 2 == 0 ? CBatchJobItem("Gas Co", "123", wxDateTime(1, wxDateTime::Feb, 2024),
                                           wxString::Format("G%zu", i), "", pages[i])
                           : CBatchJobItem("Water", "9", wxDateTime(2, wxDateTime::Feb, 2024),
                                           wxString::Format("W%zu", i), "", pages[i]));
        // The vector was changed directly, so the page has to be told to bring its buttons in line
        // with the new job.
        m_pPage->UpdateButtons();
    }
    // Must stay in step with Job: account, date, invoice prefix and index together make the file
    // name, for example "2024-02-01 G0.tif" for entry 0 and "2024-02-02 W1.tif" for entry 1.
    std::string EntryDocument(std::size_t i) const
    {
        return i % 2 == 0
                   ? Bills() + wxString::Format("/Gas Co/123/2024-02-01 G%zu.tif", i).ToStdString()
                   : Bills() + wxString::Format("/Water/9/2024-02-02 W%zu.tif", i).ToStdString();
    }
    // Makes one feeder run out of a list of widths. Pending counts fall to 0 at the last sheet, so
    // three widths get 2, 1 and 0; the subtraction cannot wrap because i stays below the size.
    static std::vector<CScriptedManager::Image> Sheets(std::vector<int> widths)
    {
        std::vector<CScriptedManager::Image> sheets;
        for (std::size_t i = 0; i < widths.size(); ++i)
            sheets.push_back(Sheet(widths[i], TW_UINT16(widths.size() - i - 1)));
        return sheets;
    }
};

} // namespace

TEST_F(BatchScanScriptedTest, AScanNewOfFiveFeederSheetsIsSplitOverEntriesOfTwoAndThreePages)
{
    Job({2, 3});
    Feeder(true);
    // Asked again at the next entry of more than one page after a No.
    m_Prompts.ExpectMessage("Collate pages?", prompt::IDNO);
    m_Prompts.ExpectMessage("Collate pages?", prompt::IDNO);
    // The job wants 2 + 3 pages and the run brings exactly five, so no page is missing or left
    // over and no message about the count is expected.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {Sheets({800, 808, 816, 824, 832})}));
    EXPECT_TRUE(m_Prompts.AllUsed());

    CTiffFacts first = ReadTiffFacts(EntryDocument(0));
    CTiffFacts second = ReadTiffFacts(EntryDocument(1));
    EXPECT_EQ(first.m_Widths, (std::vector<unsigned>{800, 808}));
    EXPECT_EQ(second.m_Widths, (std::vector<unsigned>{816, 824, 832}));
    EXPECT_EQ(first.m_strDescription, "Gas Co 123 G0 2024-02-01");
    EXPECT_EQ(second.m_strDescription, "Water 9 W1 2024-02-02");
    EXPECT_EQ(second.m_Compression, std::vector<int>(3, COMPRESSION_CCITTFAX4));
    EXPECT_EQ(second.m_XResolution, std::vector<float>(3, 300.0f));
    // Each entry is post-processed as a document of its own, in job order.
    EXPECT_EQ(m_PostProcessed, (std::vector<std::string>{EntryDocument(0), EntryDocument(1)}));
    EXPECT_EQ(m_PostProcessedInvoice, (std::vector<std::string>{"G0", "W1"}));
    // The viewer ends on the last entry's document at its last page.
    EXPECT_EQ(g_FlowViewer.m_strPath, EntryDocument(1));
    EXPECT_EQ(g_FlowViewer.m_iPage, 2);
    EXPECT_EQ(g_FlowViewer.m_strCaption, "Water 9 W1 2024-02-02");
    EXPECT_TRUE(m_pPage->m_vecBatchJob.empty());
    EXPECT_FALSE(files::FileExists(Document())) << "the page's own document is not filed";
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    // An index of -1 is the state with no batch in progress; a following scan must not be taken
    // for a part of this job.
    EXPECT_EQ(m_pFlow->m_State.m_iBatchIndex, -1);
}

TEST_F(BatchScanScriptedTest, ScanBatchJobIsOneFeederRunAndCollatesTheTurnedStack)
{
    Job({2, 2});
    Feeder(true);
    m_Prompts.ExpectMessage("Collate pages?", prompt::IDYES);
    // Fronts 1 and 2, then the backs last page first: 2b, 1b.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_BATCH_JOB, {Sheets({800, 808, 816, 824})}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(m_Manager.Count("ENABLEDS"), 1);
    // The four sheets are 1a, 2a, 2b, 1b. Entry 0 takes the first front and the last back, 800 and
    // 824; entry 1 takes what lies between, 808 and 816.
    EXPECT_EQ(ReadTiffFacts(EntryDocument(0)).m_Widths, (std::vector<unsigned>{800, 824}));
    EXPECT_EQ(ReadTiffFacts(EntryDocument(1)).m_Widths, (std::vector<unsigned>{808, 816}));
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_TRUE(m_pPage->m_vecBatchJob.empty());
}

TEST_F(BatchScanScriptedTest, AFlatbedBatchScansPageByPageWithTheCountdownBetween)
{
    Job({1, 1, 1});
    WriteSetting(settings::DefaultInterPageTimeout, 5);
    std::vector<wxString> prompts;
    m_pFlow->m_RunCountdown = [&](const wxString& text, int iTimeout)
    {
        prompts.push_back(text);
        EXPECT_EQ(iTimeout, 5);
        return int(wxID_OK);
    };
    ASSERT_TRUE(
        Play(CTallyraPPG::ID_SCAN_BATCH_JOB, {{Sheet(800, 0)}, {Sheet(808, 0)}, {Sheet(816, 0)}}));
    // The countdown numbers pages over the whole job, not within an entry; otherwise three
    // one-page entries would never show "of 3".
    EXPECT_EQ(prompts, (std::vector<wxString>{"Waiting to scan page 2 of 3.",
                                              "Waiting to scan page 3 of 3."}));
    EXPECT_EQ(m_Manager.Count("ENABLEDS"), 3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadTiffFacts(EntryDocument(i)).m_Widths,
                  std::vector<unsigned>{unsigned(800 + 8 * i)})
            << i;
    EXPECT_TRUE(m_Prompts.History().empty()) << "one-page entries are never collated";
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(BatchScanScriptedTest, CancelInTheCountdownFilesWhatWasScannedAndEndsTheRun)
{
    Job({1, 2});
    WriteSetting(settings::DefaultInterPageTimeout, 5);
    // Cancels at the first countdown, which comes after page 1 of the 3 pages that the job adds up
    // to.
    m_pFlow->m_RunCountdown = [](const wxString&, int) { return int(wxID_CANCEL); };
    m_Prompts.ExpectMessage("The scan brought 1 pages for a batch job of 3 pages.\n\nWater 9 W1 "
                            "2024-02-02 got no page and was not filed.",
                            prompt::IDOK);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_BATCH_JOB, {{Sheet(800, 0)}}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(ReadTiffFacts(EntryDocument(0)).m_Widths, std::vector<unsigned>{800});
    EXPECT_FALSE(files::FileExists(EntryDocument(1)));
    EXPECT_EQ(m_pFlow->m_State.m_iBatchIndex, -1);
    // The job is cleared although its second entry was never filed; that entry is only named in
    // the message.
    EXPECT_TRUE(m_pPage->m_vecBatchJob.empty());
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());

    // The next scan is an ordinary one.
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    Feeder(true);
    // With the job gone, the sheet must land in the document of the page's own fields and not in
    // an entry's.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(944, 0)}}));
    EXPECT_EQ(ReadTiffFacts(Document()).m_Widths, std::vector<unsigned>{944});
}

TEST_F(BatchScanScriptedTest, AnEntryThatGotFewerPagesIsNamedWithItsCount)
{
    Job({2, 3});
    Feeder(true);
    std::vector<CScriptedManager::Image> sheets = Sheets({800, 808, 816, 824, 832});
    // Only the fifth sheet fails. Pages are dealt out in job order, so entry 0 gets its full 2 and
    // the shortage falls on entry 1, which gets 2 of 3.
    sheets.back().m_iFailStrip = 1;
    m_Prompts.ExpectMessage("The scan brought 4 pages for a batch job of 5 pages.\n\n" +
                            EntryDocument(1) + " was filed with 2 of its 3 pages.");
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {sheets}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(ReadTiffFacts(EntryDocument(0)).m_Widths, (std::vector<unsigned>{800, 808}));
    EXPECT_EQ(ReadTiffFacts(EntryDocument(1)).m_Widths, (std::vector<unsigned>{816, 824}));
}

TEST_F(BatchScanScriptedTest, AnEntryWhoseDocumentExistsAsksBeforeItReplacesAnything)
{
    // Two entries with the same fields: the second one's document exists.
    Job({1});
    // Copying a vector's own element with push_back is allowed, even when the vector has to grow.
    m_pPage->m_vecBatchJob.push_back(m_pPage->m_vecBatchJob[0]);
    const std::string beside = Bills() + "/Gas Co/123/2024-02-01 G0 (2).tif";
    Feeder(true);
    m_Prompts.ExpectMessage(EntryDocument(0) +
                                " already exists.\n\nYes replaces it (the old "
                                "file goes to the trash). No files this document "
                                "as " +
                                beside + " beside it.",
                            prompt::IDNO);
    // The first sheet creates the G0 document, and the second entry then meets it within the same
    // run. The question therefore concerns a file that this very scan has just written.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {Sheets({800, 808})}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(ReadTiffFacts(EntryDocument(0)).m_Widths, std::vector<unsigned>{800});
    EXPECT_EQ(ReadTiffFacts(beside).m_Widths, std::vector<unsigned>{808});
    EXPECT_EQ(g_FlowViewer.m_strPath, beside);

    // Yes replaces it; Cancel files nothing more and keeps the scanned pages.
    Job({1, 1});
    // Both entries now name the G0 document, which exists from the scan above, so this time each
    // of them asks.
    m_pPage->m_vecBatchJob[1] = m_pPage->m_vecBatchJob[0];
    m_Prompts.ExpectMessage(EntryDocument(0) + " already exists.", prompt::IDYES);
    m_Prompts.ExpectMessage(EntryDocument(0) + " already exists.", prompt::IDCANCEL);
    m_Prompts.ExpectMessage("Not every scanned page was filed.");
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {Sheets({816, 824})}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    // Yes put 816 in the place of 800. Cancel for the second entry must leave that result alone,
    // so 824 does not appear in it.
    EXPECT_EQ(ReadTiffFacts(EntryDocument(0)).m_Widths, std::vector<unsigned>{816});
    EXPECT_EQ(ReadTiffFacts(beside).m_Widths, std::vector<unsigned>{808});
    // The page that was not filed survives only in the scan's temporary file, so that file has to
    // stay.
    ASSERT_EQ(LeftoverTempFiles().size(), 1u);
}

TEST_F(BatchScanScriptedTest, PagesBeyondTheJobStayInTheScanAndTheUserIsTold)
{
    Job({1});
    Feeder(true);
    m_Prompts.ExpectMessage("Not every scanned page was filed.", prompt::IDOK);
    // Two sheets for a job of one page: the second belongs to no entry.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {Sheets({800, 808})}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(ReadTiffFacts(EntryDocument(0)).m_Widths, std::vector<unsigned>{800});
    std::vector<std::string> kept = LeftoverTempFiles();
    ASSERT_EQ(kept.size(), 1u);
    // The kept file holds the whole scan, the page already filed as well as the surplus one.
    // LeftoverTempFiles gives bare names, so the folder is put in front.
    EXPECT_EQ(ReadTiffFacts(files::JoinPath(files::PrivateTempFolder(), kept[0])).m_iPages, 2);
}

TEST_F(BatchScanScriptedTest, AnEntryWhoseFieldsLeaveTheBillsFolderIsNotFiledAndItsPagesAreKept)
{
    Job({1, 1});
    // An account number made of parent-folder steps would lead the document's path out of the
    // bills folder.
    m_pPage->m_vecBatchJob[0].m_strAccountNumber = "..\\..\\..\\etc";
    Feeder(true);
    m_Prompts.ExpectMessage("make no document name in the bills folder", prompt::IDOK);
    m_Prompts.ExpectMessage("Not every scanned page was filed.", prompt::IDOK);
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {Sheets({800, 808})}));
    EXPECT_TRUE(m_Prompts.AllUsed());
    // The refused entry still uses up its page: entry 1 gets the second sheet, 808, and not the
    // first one.
    EXPECT_EQ(ReadTiffFacts(EntryDocument(1)).m_Widths, std::vector<unsigned>{808});
    ASSERT_EQ(LeftoverTempFiles().size(), 1u);
    EXPECT_FALSE(files::FileExists(m_Dir / "etc"));
}

TEST_F(BatchScanScriptedTest, NotesTypedOnTheScanPageDescribeTheDocumentsAndTheBatchEntries)
{
    // The program disables its main window, the scan page with it, while
    // the pages arrive.
    AppServices().m_EnableMainWindow = [this](bool bEnable) { m_pFrame->Enable(bEnable); };
    Feeder(true);
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    m_pPage->GetNotesEdit()->ChangeValue("Paid by card");
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(944, 0)}}));
    // Typed notes take the place of the description otherwise built from account, invoice and
    // date.
    EXPECT_EQ(ReadTiffFacts(Document()).m_strDescription, "Paid by card");

    m_pPage->m_vecBatchJob = {CBatchJobItem("Water", "9", wxDateTime(2, wxDateTime::Feb, 2024),
                                            "W0", "Second notice", 1)};
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{Sheet(944, 0)}}));
    // The entry's own notes go into its document, not those of the scan page.
    EXPECT_EQ(ReadTiffFacts(Bills() + "/Water/9/2024-02-02 W0.tif").m_strDescription,
              "Second notice");
    // The handler captures this fixture, so it has to be removed before the fixture is destroyed.
    AppServices().m_EnableMainWindow = nullptr;
}

TEST_F(BatchScanScriptedTest, ColourPagesKeepTheirColoursWhenSplit)
{
    CScriptedManager::Image colour = CScriptedManager::MakeImage(64, 40, 24, TWPT_RGB);
    colour.m_iRowsPerStrip = 10;
    WriteSetting(settings::PixelType, TWPT_RGB);
    // The same image filed once as a document and once through a batch.
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{colour}}));
    Job({1});
    ASSERT_TRUE(Play(CTallyraPPG::ID_SCAN_NEW, {{colour}}));
    // Decodes a page to plain RGB bytes, so that two files can be compared by colour however they
    // are stored. A file that cannot be opened or decoded gives an empty vector.
    auto rows = [](const std::string& path)
    {
        std::vector<unsigned char> data;
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        if (!tif)
            return data;
        uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> raster(std::size_t(width) * height);
        // libtiff packs each pixel with red in the lowest byte, then green, blue and alpha. Shifts
        // 0, 8 and 16 turn 0xff332211 into 11, 22, 33 and drop the alpha. Rows come bottom first,
        // which does not matter as both files are read the same way.
        if (TIFFReadRGBAImage(tif, width, height, raster.data(), 0))
            for (uint32_t px : raster)
                for (int shift : {0, 8, 16})
                    data.push_back((px >> shift) & 0xff);
        TIFFClose(tif);
        return data;
    };
    std::vector<unsigned char> single = rows(Document());
    // Two unreadable files would both give empty vectors and compare equal, so the reference must
    // hold pixels first.
    ASSERT_FALSE(single.empty());
    EXPECT_EQ(rows(EntryDocument(0)), single);
}

TEST_F(ScanFlowScriptedTest, ACommandWhoseDocumentNameIsRefusedSaysWhy)
{
    // The invoice first: ".5 2024-03-15" would be a hidden file.
    WriteSetting(settings::InvoiceSetting, 1);
    SetFields("Gas Co", "123", ".5", wxDateTime(15, wxDateTime::Mar, 2024));
    for (int command : {CTallyraPPG::ID_SCAN_NEW, CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE})
    {
        m_Prompts.ExpectMessage("No document can be filed under the name \".5 2024-03-15\"");
        m_pPage->HandleCommand(command);
        // The result can be ignored here because the next line checks the same condition and names
        // the command that failed.
        PumpUntil([this] { return m_Prompts.AllUsed(); }, 2000);
        EXPECT_TRUE(m_Prompts.AllUsed()) << command;
    }
    // Nothing was scanned.
    EXPECT_EQ(m_Manager.Count("ENABLEDS"), 0);
}
