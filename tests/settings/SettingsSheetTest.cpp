/*
 * Tests the settings sheet as a whole: its page tree, the page it opens on, the pages it writes on
 * OK, and the state of the scan page and scan session once it has closed. RunSheet replaces the
 * modal loop with a script that receives the live sheet, acts as the user and returns the closing
 * button's id; RunSettingsSheet then goes on as after a real dialog. The last test goes through
 * the real modal loop. The bills folder is shared by the whole process, so the fixture points it
 * at a temporary folder and puts it back.
 */
#include "settings/SettingsSheet.h"
#include "core/AppServices.h"
#include "devices/TwainSession.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "settings/BillsFolderPPG.h"
#include "settings/PageSizePPG.h"
#include "settings/PostProcessingPPG.h"
#include "settings/PreferencesPPG.h"
#include "settings/ScannerSettingsPPG.h"
#include "tests/settings/SettingsTestSupport.h"

#include <filesystem>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

namespace
{

std::string Text(const wxString& s)
{
    return std::string(s.utf8_str());
}

class SettingsSheetTest : public SettingsPageFixture
{
  protected:
    // Held by pointer so that it is created only after the skip test and destroyed before the base
    // fixture is torn down.
    std::unique_ptr<CScopedTwainManager> m_pManager;
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        if (IsSkipped())
            return;
        m_pManager = std::make_unique<CScopedTwainManager>();
        // AppServices outlives the test, so the old folder is kept for TearDown.
        m_strOldBills = AppServices().m_strBillsFolder;
        AppServices().m_strBillsFolder = m_Dir / "Bills";
        // Both folders must exist, because the bills folder page refuses one that cannot be
        // accessed. The inner one serves as the new choice in the modal test.
        std::filesystem::create_directories(m_Dir / "Bills/VISA");
    }
    void TearDown() override
    {
        // RunSheet clears the runner too; this covers a test that left it through an exception.
        CSettingsPS::SetRunnerForTesting(nullptr);
        m_pManager.reset();
        // After a skip the old folder was never saved, and putting it back would blank the shared
        // value.
        if (!IsSkipped())
            AppServices().m_strBillsFolder = m_strOldBills;
        SettingsPageFixture::TearDown();
    }
    CTallyraPPG* MakeScanPage()
    {
        auto* page = new CTallyraPPG(m_pFrame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        m_pFrame->SetSizerAndFit(sizer);
        return page;
    }
    // Runs the Settings command with script doing what the user does in the
    // sheet; the sheet closes with what script returns.
    void RunSheet(CTallyraPPG& page, std::function<int(CSettingsPS&)> script)
    {
        // The scripts capture locals of the test by reference, so the runner is cleared as soon as
        // the sheet has closed and cannot be called after they are gone.
        CSettingsPS::SetRunnerForTesting(std::move(script));
        RunSettingsSheet(page);
        CSettingsPS::SetRunnerForTesting(nullptr);
    }

    CScopedTempDir m_Dir;
    std::string m_strOldBills;
};

} // namespace

TEST(SettingsSheetRules, StoredFirstPageIsClampedToTheNinePages)
{
    // Pages count from 0 to 8, so 12 becomes 8, -3 becomes 0, and 5 stays.
    EXPECT_EQ(ClampSettingsPage(12), 8);
    EXPECT_EQ(ClampSettingsPage(-3), 0);
    EXPECT_EQ(ClampSettingsPage(5), 5);
}

TEST(SettingsSheetRules, TheSheetIsCentredOverItsReferenceAndKeptOnScreen)
{
    wxSize screen(1280, 1024);
    // The reference's centre is (100 + 300, 100 + 200) = (400, 300). Taking off half the sheet,
    // 200 and 150, gives (200, 150).
    EXPECT_EQ(CentredPosition(wxRect(100, 100, 600, 400), wxSize(400, 300), screen),
              wxPoint(200, 150));
    // Centring alone would give (-400, -250), so both coordinates are raised to 0.
    EXPECT_EQ(CentredPosition(wxRect(-300, -200, 200, 200), wxSize(400, 300), screen),
              wxPoint(0, 0));
    // Centring alone would give (1100, 900). The sheet must end at the screen's edge, so the
    // limits are 1280 - 400 = 880 and 1024 - 300 = 724.
    EXPECT_EQ(CentredPosition(wxRect(1200, 950, 200, 200), wxSize(400, 300), screen),
              wxPoint(880, 724));
}

TEST_F(SettingsSheetTest, TheTreeHoldsTheNinePagesUnderTheirGroups)
{
    CTallyraPPG* page = MakeScanPage();
    // The sheet is given the address of this pointer, so the pointer is declared first and
    // outlives the sheet.
    std::unique_ptr<CTwainSession> twain;
    CSettingsPS sheet(109, page, 0, &twain);
    EXPECT_EQ(Text(sheet.GetTitle()), "Settings");
    wxTreebook* book = sheet.GetTreebook();
    std::vector<std::string> texts;
    std::vector<int> parents;
    for (std::size_t i = 0; i < book->GetPageCount(); ++i)
    {
        texts.push_back(Text(book->GetPageText(i)));
        parents.push_back(book->GetPageParent(i));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Scanner Settings", "Preferences", "Page Size",
                                               "Image Viewer", "Image Options", "PDF Options",
                                               "Post Processing", "Filing", "Document Name",
                                               "File Format", "Bills Folder"}));
    // Each entry is the position of the parent node, or -1 at the top level. Node 3, "Image
    // Viewer", holds nodes 4 and 5, and node 7, "Filing", holds nodes 8 to 10.
    EXPECT_EQ(parents, (std::vector<int>{-1, -1, -1, -1, 3, 3, -1, -1, 7, 7, 7}));
    // GetPage takes the sheet's page numbers, which leave out the two group nodes. "Bills Folder"
    // is node 10 in the tree but page 8 of the sheet, so the two numberings must not be mixed.
    EXPECT_NE(dynamic_cast<CPostProcessingPPG*>(sheet.GetPage(CSettingsPS::kPostProcessing)),
              nullptr);
    EXPECT_EQ(sheet.FindWindow(wxID_APPLY), nullptr);
    EXPECT_EQ(sheet.FindWindow(wxID_HELP), nullptr);
    EXPECT_FALSE(sheet.HasFlag(wxRESIZE_BORDER));
}

TEST_F(SettingsSheetTest, ClickingAGroupNodeShowsItsFirstPage)
{
    CTallyraPPG* page = MakeScanPage();
    std::unique_ptr<CTwainSession> twain;
    CSettingsPS sheet(109, page, CSettingsPS::kPreferences, &twain);
    wxTreebook* book = sheet.GetTreebook();
    book->SetSelection(7); // "Filing"
    // The sheet may move on from the group node only when later events are handled, so the test
    // pumps until the page changes or three seconds pass.
    ASSERT_TRUE(
        PumpUntil([&] { return sheet.GetLastActivePage() == CSettingsPS::kDocumentName; }, 3000));
    // Node 7 is the group, and its first child is node 8.
    EXPECT_EQ(book->GetSelection(), 8);
    book->SetSelection(3); // "Image Viewer"
    ASSERT_TRUE(
        PumpUntil([&] { return sheet.GetLastActivePage() == CSettingsPS::kImageOptions; }, 3000));
    EXPECT_TRUE(sheet.WasShown(CSettingsPS::kImageOptions));
    // Pages passed over are not marked as shown. This matters because OK writes only the shown
    // ones.
    EXPECT_FALSE(sheet.WasShown(CSettingsPS::kBillsFolder));
}

TEST_F(SettingsSheetTest, StoredPageOutsideTheRangeOpensTheNearestEnd)
{
    CTallyraPPG* page = MakeScanPage();
    int shown = -1;
    // The stored 12 opens page 8, and closing stores 8, so even a cancel replaces a number outside
    // the range.
    WriteSetting(settings::LastSettingsPage, 12);
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 shown = sheet.GetLastActivePage();
                 EXPECT_NE(dynamic_cast<CBillsFolderPPG*>(sheet.GetPage(shown)), nullptr);
                 return int(wxID_CANCEL);
             });
    EXPECT_EQ(shown, 8);
    EXPECT_EQ(ReadSetting(settings::LastSettingsPage, -1), 8);

    WriteSetting(settings::LastSettingsPage, -3);
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 shown = sheet.GetLastActivePage();
                 return int(wxID_CANCEL);
             });
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(ReadSetting(settings::LastSettingsPage, -1), 0);
}

TEST_F(SettingsSheetTest, CancelWritesNothingButThePageItClosedOn)
{
    CTallyraPPG* page = MakeScanPage();
    WriteSetting(settings::LastSettingsPage, 1);
    // The whole profile is kept as text, so that a change to any key shows up in the comparison at
    // the end.
    std::string before = ProfileText();
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 auto* prefs = dynamic_cast<CPreferencesPPG*>(sheet.GetPage(1));
                 prefs->GetCheck(CPreferencesPPG::IDC_HIDE_NOTES)->SetValue(true);
                 // Leaving the preferences page makes the sheet check it but must not store its
                 // changed box.
                 EXPECT_TRUE(sheet.SelectPage(CSettingsPS::kPageSize));
                 return int(wxID_CANCEL);
             });
    EXPECT_EQ(ReadSetting(settings::LastSettingsPage, -1), 2);
    // The page number is the one permitted change. With it set back to 1, the rest of the text has
    // to match.
    WriteSetting(settings::LastSettingsPage, 1);
    EXPECT_EQ(ProfileText(), before);
}

TEST_F(SettingsSheetTest, OKWritesOnlyThePagesThatWereShown)
{
    CTallyraPPG* page = MakeScanPage();
    // The sheet opens on Preferences and the script visits PDF Options, so these are the only two
    // pages shown.
    WriteSetting(settings::LastSettingsPage, CSettingsPS::kPreferences);
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 EXPECT_TRUE(sheet.SelectPage(CSettingsPS::kPdfOptions));
                 // Only the scanner page relabels Cancel, when it is first shown.
                 EXPECT_NE(Text(sheet.FindWindow(wxID_CANCEL)->GetLabel()), "  Cancel  ");
                 // Every value of the pages shown, and the page, in one write.
                 CProfileWriteCounter writes;
                 // The counter was created after the page change, so it counts the writes of
                 // ApplyOK alone.
                 EXPECT_TRUE(sheet.ApplyOK());
                 EXPECT_EQ(writes.Count(), 1);
                 return int(wxID_OK);
             });
    // The two keys present come from the pages shown. The missing keys and the unchanged bills
    // folder stand for pages that were never opened.
    EXPECT_TRUE(HasSetting(settings::ClearNotes));
    EXPECT_TRUE(HasSetting(settings::PDFColorDepth));
    EXPECT_FALSE(HasSetting(settings::PixelType));
    EXPECT_FALSE(HasSetting(settings::PageSize));
    EXPECT_FALSE(HasSetting(settings::FitTo));
    EXPECT_FALSE(HasSetting(settings::PostProcessingExe));
    EXPECT_FALSE(HasSetting(settings::WordSeparator));
    EXPECT_FALSE(HasSetting(settings::TIFFCompression));
    EXPECT_EQ(AppServices().m_strBillsFolder, m_Dir / "Bills");
    EXPECT_EQ(ReadSetting(settings::LastSettingsPage, -1), CSettingsPS::kPdfOptions);
}

TEST_F(SettingsSheetTest, ARefusedValueKeepsTheSheetOnItsPage)
{
    CTallyraPPG* page = MakeScanPage();
    WriteSetting(settings::LastSettingsPage, CSettingsPS::kPageSize);
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 auto* sizes = dynamic_cast<CPageSizePPG*>(sheet.GetPage(CSettingsPS::kPageSize));
                 sizes->GetCustomRadio()->SetValue(true);
                 // Setting the radio button from code sends no event, so the handler is called to
                 // bring the page in line with it.
                 sizes->OnPageSizeKind();
                 // 31 lies just above the upper limit of 30.
                 sizes->GetHeightEdit()->ChangeValue("31");
                 CScriptedPrompts prompts;
                 // The message is expected twice because it comes once from the attempt to change
                 // the page and once from ApplyOK.
                 prompts.ExpectMessage("Please enter a number between 0.01 and 30.");
                 prompts.ExpectMessage("Please enter a number between 0.01 and 30.");
                 EXPECT_FALSE(sheet.SelectPage(CSettingsPS::kPreferences));
                 EXPECT_FALSE(sheet.ApplyOK());
                 EXPECT_EQ(sheet.GetLastActivePage(), CSettingsPS::kPageSize);
                 // The refused change must not mark the target page as shown, or OK would write it
                 // as well.
                 EXPECT_FALSE(sheet.WasShown(CSettingsPS::kPreferences));
                 sizes->GetHeightEdit()->ChangeValue("14");
                 EXPECT_TRUE(sheet.ApplyOK());
                 return int(wxID_OK);
             });
    EXPECT_EQ(Text(ReadSetting(settings::PageHeight, "")), "14");
    EXPECT_EQ(ReadSetting(settings::PageSize, -1), 167);
}

TEST_F(SettingsSheetTest, RowsTurnedBackOnStartEmptyAndTheMenuFollowsWia)
{
    // Stored before the scan page is built, so the invoice row starts out disabled.
    WriteSetting(settings::HideInvoiceNumber, 1);
    CTallyraPPG* page = MakeScanPage();
    ASSERT_FALSE(page->GetInvoiceEdit()->IsEnabled());
    // The two rows go opposite ways: the invoice row is turned on and must lose this text, while
    // the notes row is turned off and must keep its own.
    page->GetInvoiceEdit()->ChangeValue("4711");
    page->GetNotesEdit()->ChangeValue("keep me");
    // The pointer is fetched before the sheet runs and read after it, so the page has to relabel
    // this same menu and not build a new one.
    wxMenu* menu = page->GetButtonMenu(CTallyraPPG::ID_SCAN_NEW);

    WriteSetting(settings::LastSettingsPage, CSettingsPS::kScannerSettings);
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 auto* scanner =
                     dynamic_cast<CSettingsPPG*>(sheet.GetPage(CSettingsPS::kScannerSettings));
                 EXPECT_EQ(Text(sheet.FindWindow(wxID_CANCEL)->GetLabel()), "  Cancel  ");
                 scanner->GetCheck(CSettingsPPG::IDC_USE_WIA)->SetValue(true);
                 scanner->OnUseWia();
                 EXPECT_TRUE(sheet.SelectPage(CSettingsPS::kPreferences));
                 auto* prefs = dynamic_cast<CPreferencesPPG*>(sheet.GetPage(1));
                 prefs->GetCheck(CPreferencesPPG::IDC_HIDE_INVOICE)->SetValue(false);
                 prefs->GetCheck(CPreferencesPPG::IDC_HIDE_NOTES)->SetValue(true);
                 EXPECT_TRUE(sheet.ApplyOK());
                 return int(wxID_OK);
             });
    EXPECT_TRUE(page->GetInvoiceEdit()->IsEnabled());
    EXPECT_TRUE(page->GetInvoiceEdit()->IsShown());
    EXPECT_EQ(page->GetInvoiceEdit()->GetValue(), "");
    EXPECT_FALSE(page->GetNotesEdit()->IsEnabled());
    EXPECT_FALSE(page->GetNotesEdit()->IsShown());
    EXPECT_EQ(page->GetNotesEdit()->GetValue(), "keep me");
    EXPECT_EQ(Text(menu->GetLabel(CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE)),
              "Scan using &WIA user interface...");

    // Cancel leaves the menu as the stored choice says.
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 auto* scanner =
                     dynamic_cast<CSettingsPPG*>(sheet.GetPage(CSettingsPS::kScannerSettings));
                 // The first run closed on Preferences, so the sheet opens there now and the
                 // scanner page has to be selected first.
                 EXPECT_TRUE(sheet.SelectPage(CSettingsPS::kScannerSettings));
                 scanner->GetCheck(CSettingsPPG::IDC_USE_WIA)->SetValue(false);
                 scanner->OnUseWia();
                 return int(wxID_CANCEL);
             });
    EXPECT_EQ(Text(menu->GetLabel(CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE)),
              "Scan using &WIA user interface...");
}

TEST_F(SettingsSheetTest, TheScanFlowsSessionPairIsGoneWhenTheSheetCloses)
{
    CTallyraPPG* page = MakeScanPage();
    std::shared_ptr<CScanFlow> flow = AttachScanFlow(*page);
    CTwainSession* during = nullptr;
    wxString source;
    RunSheet(*page,
             [&](CSettingsPS& sheet)
             {
                 // The flow owns the session while the sheet is open. Only the bare address is
                 // taken, to be compared later.
                 during = flow->m_pTwain.get();
                 auto* scanner =
                     dynamic_cast<CSettingsPPG*>(sheet.GetPage(CSettingsPS::kScannerSettings));
                 // Read while the sheet is open, since the session behind the name is gone
                 // afterwards.
                 source = scanner->GetSourceNameEdit()->GetValue();
                 return int(wxID_CANCEL);
             });
    // The session has been destroyed by now, so the address may be compared but not followed.
    EXPECT_NE(during, nullptr);
    EXPECT_FALSE(source.empty());
    EXPECT_EQ(flow->m_pTwain, nullptr);
    EXPECT_EQ(flow->m_pTwainMsgWnd, nullptr);
}

TEST_F(SettingsSheetTest, ASessionLeftFromAnEarlierScanServesTheSheetAndIsThenDestroyed)
{
    CTallyraPPG* page = MakeScanPage();
    std::shared_ptr<CScanFlow> flow = AttachScanFlow(*page);
    // Stands for a session an earlier scan left behind. The sheet must use it and not create a
    // second one.
    flow->m_pTwain = std::make_unique<CTwainSession>();
    CTwainSession* leftOver = flow->m_pTwain.get();
    CTwainSession* during = nullptr;
    RunSheet(*page,
             [&](CSettingsPS&)
             {
                 during = flow->m_pTwain.get();
                 return int(wxID_CANCEL);
             });
    // Equal addresses show that the session was reused. Both pointers are stale here and serve
    // only for the comparison.
    EXPECT_EQ(during, leftOver);
    EXPECT_EQ(flow->m_pTwain, nullptr);
}

TEST_F(SettingsSheetTest, TheModalSheetClosesOnOKOnlyOnceThePageAcceptsItsValues)
{
    CTallyraPPG* page = MakeScanPage();
    WriteSetting(settings::LastSettingsPage, CSettingsPS::kBillsFolder);
    CScriptedPrompts prompts;
    prompts.ExpectMessage("This directory cannot be accessed:");
    int presses = 0;
    // A named std::function, because the function queues itself again. It captures locals by
    // reference, which holds as long as RunSettingsSheet does not return before the last queued
    // call.
    std::function<void()> pressOK = [&]
    {
        CSettingsPS* sheet = nullptr;
        // No script receives the sheet in this test, so it is looked up among the top-level
        // windows. IsModal leaves out a sheet whose modal loop has not started yet.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* candidate = dynamic_cast<CSettingsPS*>(window);
                candidate && candidate->IsModal())
                sheet = candidate;
        if (!sheet)
        {
            // The modal loop has not shown the sheet yet.
            wxTheApp->CallAfter(pressOK);
            return;
        }
        auto* bills = dynamic_cast<CBillsFolderPPG*>(sheet->GetPage(CSettingsPS::kBillsFolder));
        // The first press enters a folder that does not exist and must be refused. The second
        // enters one that does.
        bills->GetFolderEdit()->ChangeValue(
            wxString::FromUTF8(++presses == 1 ? m_Dir / "missing" : m_Dir / "Bills/VISA"));
        // The event is sent to the real OK button and names it as its source, so it takes the path
        // of a user's click through the sheet's handlers.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(sheet->FindWindow(wxID_OK));
        sheet->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
        // The refused first press leaves the sheet open, so a second one is queued. After that
        // nothing is queued, and the modal loop ends with the sheet.
        if (presses == 1)
            wxTheApp->CallAfter(pressOK);
    };
    // Queued beforehand, because RunSettingsSheet blocks until the sheet closes. The modal loop
    // handles the call.
    wxTheApp->CallAfter(pressOK);
    RunSettingsSheet(*page);
    // Two presses mean that the first one did not close the sheet.
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(prompts.AllUsed());
    EXPECT_EQ(AppServices().m_strBillsFolder, m_Dir / "Bills/VISA");
    EXPECT_EQ(ReadSetting(settings::LastSettingsPage, -1), CSettingsPS::kBillsFolder);
}
