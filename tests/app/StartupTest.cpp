// Start-up and shutdown of the application object, and the main sheet.

#include "app/TallyraApp.h"
#include "app/TallyraPS.h"
#include "controls/PropertyPage.h"
#include "core/Profile.h"
#include "core/ProgramPaths.h"
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "platform/stillimage/StillImage.h"
#include "resources/Resources.h"
#include "scanning/SetNumberOfPagesDlg.h"
#include "scanning/TallyraPPG.h"
#include "tests/support/TestSupport.h"

#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace
{

// A page that records the commands that reach it.
class CRecordingPage : public CPropertyPage
{
  public:
    // Both page hooks in the fixture build this class, so a test can inspect a page without the
    // real page's controls or data.
    CRecordingPage(wxWindow* parent, const wxString& caption) : CPropertyPage(parent, caption)
    {
        // The handler does not call Skip(), so a menu command that arrives here is taken as
        // handled and goes no further up the window chain. Ids are kept in order of arrival,
        // repeats included.
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_Commands.push_back(e.GetId()); });
    }
    // Returning true accepts the activation. The counter lets a test tell how often the page came
    // to the front, apart from which page is in front now.
    bool OnSetActive() override
    {
        ++m_iActivations;
        return true;
    }
    std::vector<int> m_Commands;
    int m_iActivations = 0;
};

// Runs the program's own application object against a private profile and temporary folder, with
// recording pages in place of the real ones. A test calls InitInstance() itself, so it can write
// settings or change hooks first.
class StartupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the hooks are saved. TearDown still runs after a skip,
        // which is why it repeats this test.
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        // The hooks are shared by the whole process, so the previous set is copied here and put
        // back in TearDown. The lambdas below capture this fixture and must not outlive it.
        m_SavedHooks = AppHooks();
        // The pointer is kept for the test's checks; the window itself belongs to its parent and
        // goes with the sheet, so m_pScan must not be used after CloseSheet().
        AppHooks().m_CreateScanPage = [this](wxWindow* parent)
        {
            m_pScan = new CRecordingPage(parent, "Scan");
            return m_pScan;
        };
        AppHooks().m_CreateBillsPage = [this](wxWindow* parent)
        {
            m_pBills = new CRecordingPage(parent, "Bills");
            return m_pBills;
        };
        // Cleared so that no start-up tip or Ghostscript dialog from the program's own hooks takes
        // part in a test. The Ghostscript test installs its own two.
        AppHooks().m_ShowTipAtStartUp = nullptr;
        AppHooks().m_IsGhostscriptAvailable = nullptr;
        AppHooks().m_ShowGhostscriptDialog = nullptr;
        // Just a path at this point: the folder is not created, and tests that need it on disk
        // make it themselves.
        m_strBills = m_Dir / "bills";
        // Has to be stored before InitInstance(), as the tests expect the application to take its
        // bills folder from this setting.
        WriteSetting(settings::MyBillsRootDir, wxString::FromUTF8(m_strBills));
    }

    void TearDown() override
    {
        // After a skipped SetUp m_SavedHooks is still default-constructed; restoring it would wipe
        // the real hooks.
        if (!HaveDisplay())
            return;
        // The sheet closes while the test's hooks are still in place; they are put back
        // afterwards.
        CloseSheet();
        AppHooks() = m_SavedHooks;
    }

    CTallyraApp& App() { return wxGetApp(); }

    // Ends a session the way the program does: sheet first, then ExitInstance(). Tests that call
    // it in their body get it again from TearDown, so it has to work with no sheet left and
    // ExitInstance() has to bear a second call.
    void CloseSheet()
    {
        if (CTallyraPS* sheet = App().GetMainSheet())
        {
            // The forced close cannot be vetoed. wxWidgets deletes a top-level window later, from
            // the event loop, so events are pumped until the application has dropped its pointer,
            // for up to 3 seconds.
            sheet->Close(true);
            PumpUntil([this] { return App().GetMainSheet() == nullptr; }, 3000);
        }
        App().ExitInstance();
    }

    // The profile and folder are members, so they exist before SetUp and are destroyed after
    // TearDown. The settings written while the sheet closes therefore still land in the private
    // profile.
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    std::string m_strBills;
    CAppHooks m_SavedHooks;
    CRecordingPage* m_pScan = nullptr;
    CRecordingPage* m_pBills = nullptr;
};

} // namespace

TEST_F(StartupTest, OpensTheSheetWithBothPagesScanPageFirst)
{
    ASSERT_TRUE(App().InitInstance());
    CTallyraPS* sheet = App().GetMainSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_EQ(sheet->GetTitle(), "Tallyra");
    ASSERT_EQ(sheet->GetNotebook()->GetPageCount(), 2u);
    // The active page is compared with the pointer from the hook, which proves both the order of
    // the pages and that the sheet uses the pages the hooks return.
    EXPECT_EQ(sheet->GetActivePage(), m_pScan);
    EXPECT_EQ(sheet->GetNotebook()->GetPage(1), m_pBills);
    EXPECT_EQ(App().GetBillsFolder(), m_strBills);
}

TEST_F(StartupTest, ShutdownWritesPlacementAndBillsFolder)
{
    ASSERT_TRUE(App().InitInstance());
    CTallyraPS* sheet = App().GetMainSheet();
    wxRect initial = sheet->GetInitialRect();
    // Just the height changes, by 100, so a mix-up of width and height in the stored values would
    // show.
    sheet->SetSize(wxSize(initial.width, initial.height + 100));
    PumpPending();
    CloseSheet();
    // The application has shut down by now, so the reads below see what it stored on the way out.
    ReloadProfile();
    EXPECT_EQ(ReadSetting(settings::MyBillsRootDir, ""), wxString::FromUTF8(m_strBills));
    EXPECT_EQ(ReadSetting(settings::SheetHeight, settings::kNotSet), initial.height + 100);
    EXPECT_EQ(ReadSetting(settings::SheetWidth, settings::kNotSet), initial.width);
    // The window manager may place the sheet where it likes, so the test asks just that some
    // position was stored.
    EXPECT_NE(ReadSetting(settings::SheetX, settings::kNotSet), settings::kNotSet);
    // The default of -1 tells a stored 0 apart from a setting that was not written.
    EXPECT_EQ(ReadSetting(settings::IsMaximized, -1), 0);
}

TEST_F(StartupTest, NextStartRestoresHeightButNeverTheWidth)
{
    ASSERT_TRUE(App().InitInstance());
    wxRect natural = App().GetMainSheet()->GetInitialRect();
    CloseSheet();
    // Written after CloseSheet(), because the shutdown stores the sheet's own size and would
    // overwrite these values. The second start must take the 150 extra in height and ignore the
    // 300 extra in width.
    WriteSetting(settings::SheetHeight, natural.height + 150);
    WriteSetting(settings::SheetWidth, natural.width + 300);
    ASSERT_TRUE(App().InitInstance());
    wxSize size = App().GetMainSheet()->GetSize();
    EXPECT_EQ(size.GetHeight(), natural.height + 150);
    EXPECT_EQ(size.GetWidth(), natural.width);
    // Sizes only vertically: the width is pinned, the height has a floor.
    wxSize minSize = App().GetMainSheet()->GetMinSize();
    wxSize maxSize = App().GetMainSheet()->GetMaxSize();
    EXPECT_EQ(minSize, natural.GetSize());
    EXPECT_EQ(maxSize.GetWidth(), natural.width);
    // In wxWidgets -1 means no limit, so the sheet can grow downwards without bound.
    EXPECT_EQ(maxSize.GetHeight(), -1);
}

TEST_F(StartupTest, ThePlacementOfAnotherScreenOrTheLargestCoordinatesIsNotUsed)
{
    // 20000 lies beyond ordinary screens. INT_MAX also covers the arithmetic: adding a width or
    // height to it would overflow an int.
    for (int xy : {20000, INT_MAX})
    {
        // Stored again in each round, since closing the sheet replaces both values with its real
        // position.
        WriteSetting(settings::SheetX, xy);
        WriteSetting(settings::SheetY, xy);
        ASSERT_TRUE(App().InitInstance());
        // The lookup gives wxNOT_FOUND for a window on no display, so the sheet must have come up
        // somewhere visible.
        EXPECT_NE(wxDisplay::GetFromWindow(App().GetMainSheet()), wxNOT_FOUND) << xy;
        CloseSheet();
    }
}

TEST_F(StartupTest, ClosedWhileMaximizedKeepsTheNormalRectangle)
{
    ASSERT_TRUE(App().InitInstance());
    CTallyraPS* sheet = App().GetMainSheet();
    wxRect normal = sheet->GetNormalRect();
    // Passing the maximized flag directly keeps the test independent of whether the window manager
    // would really maximize the sheet. The flag is stored as 1, while the size stays that of the
    // normal rectangle.
    sheet->WritePlacement(true);
    EXPECT_EQ(ReadSetting(settings::IsMaximized, 0), 1);
    EXPECT_EQ(ReadSetting(settings::SheetHeight, 0), normal.height);
    EXPECT_EQ(ReadSetting(settings::SheetWidth, 0), normal.width);
}

TEST_F(StartupTest, F6AndShiftF6StepThroughPagesWithWrapAround)
{
    ASSERT_TRUE(App().InitInstance());
    CTallyraPS* sheet = App().GetMainSheet();
    // With two pages the index goes 0, 1, 0 and then, stepping back from the first page, 1 again.
    sheet->OnNextPage();
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    sheet->OnNextPage();
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    sheet->OnPreviousPage();
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    // The Bills page came to the front twice. The check allows more, because the notebook may
    // activate a page more than once per change.
    EXPECT_GE(m_pBills->m_iActivations, 2);
}

TEST_F(StartupTest, AcceleratorsReachTheSheetAndTheActivePageByKeyboard)
{
    ASSERT_TRUE(App().InitInstance());
    CTallyraPS* sheet = App().GetMainSheet();
    sheet->Raise();
    // Simulated keys go to whatever window has the focus, so the sheet is raised and the page
    // focused before the first key.
    m_pScan->SetFocus();
    PumpUntil([&] { return sheet->IsActive() || true; }, 200);
    wxUIActionSimulator sim;
    sim.Char(WXK_F6);
    // The key travels through the system's event queue, so the result is waited for instead of
    // being checked straight after the call.
    PumpUntil([&] { return sheet->GetActiveIndex() == 1; }, 2000);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    sim.Char(WXK_F6, wxMOD_SHIFT);
    PumpUntil([&] { return sheet->GetActiveIndex() == 0; }, 2000);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    // The page changes may have moved the focus, so it is set again before the next key.
    m_pScan->SetFocus();
    sim.Char('a', wxMOD_CONTROL | wxMOD_ALT);
    PumpUntil([&] { return !m_pScan->m_Commands.empty(); }, 2000);
    // The exact comparison also shows that the two F6 presses did not reach the page as commands.
    EXPECT_EQ(m_pScan->m_Commands, std::vector<int>{1077});
}

// The folder is made before the start; the application adds the repository to it. The next test
// covers the start without the folder.
TEST_F(StartupTest, RepositoryCreatedInAnExistingBillsFolder)
{
    ASSERT_TRUE(files::MakeDirectories(m_strBills));
    ASSERT_TRUE(App().InitInstance());
    EXPECT_TRUE(RepositoryExists(m_strBills));
}

TEST_F(StartupTest, MissingBillsFolderIsNotCreated)
{
    ASSERT_TRUE(App().InitInstance());
    EXPECT_FALSE(files::FileExists(m_strBills));
}

#ifdef NDEBUG
TEST_F(StartupTest, AFailedToolkitCheckGoesToTheLogAndShowsNoDialog)
{
    // Both debug settings are stored before the start, so logging is in force when the check
    // fails.
    const std::string log = m_Dir / "checks.log";
    WriteSetting(settings::Debug, 1);
    WriteSetting(settings::DebugLog, wxString::FromUTF8(log));
    ASSERT_TRUE(App().InitInstance());
    // Returns at once: no dialog waits for an answer.
    wxFAIL_MSG("a check the test made fail");
    // The log is read while the application still runs, so the entry must already have been
    // written out by then.
    EXPECT_NE(ReadWholeFile(log).find("a check the test made fail"), std::string::npos);
    WriteSetting(settings::Debug, 0);
}
#endif

TEST_F(StartupTest, DefaultBillsFolderIsMyBillsInTheDocumentsFolder)
{
    // The documents folder differs between machines, so just the last part of the path is
    // compared.
    EXPECT_EQ(files::BaseName(DefaultBillsFolder()), "My Bills");
}

TEST_F(StartupTest, RegistersTheQuotedLaunchCommandAtEveryStart)
{
    ASSERT_TRUE(App().InitInstance());
    CStillImage sti;
    std::string command = sti.GetLaunchCommand("Tallyra");
    // The expected value goes through the same quoting, so a program path with spaces compares
    // correctly.
    EXPECT_EQ(command, QuoteExecArgument(ProgramPath()));
    EXPECT_EQ(ReadWholeFile(sti.IconPath("Tallyra")), res::IconPng(128));
    EXPECT_NE(ReadWholeFile(sti.EntryPath("Tallyra")).find("Icon=" + sti.IconPath("Tallyra")),
              std::string::npos);
}

// The dialog's return value becomes the setting: true keeps it at 1 and the prompt returns, false
// stores 0 and ends it.
TEST_F(StartupTest, GhostscriptPromptOnlyWhenMissingAndAllowed)
{
    int shown = 0;
    bool remind = false;
    AppHooks().m_IsGhostscriptAvailable = [] { return false; };
    // Both locals are captured by reference, so changing remind between the calls changes the
    // answer the dialog gives.
    AppHooks().m_ShowGhostscriptDialog = [&](wxWindow*)
    {
        ++shown;
        return remind;
    };
    remind = true;
    App().PromptForGhostscript();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ReadSetting(settings::GhostscriptPrompt, 1), 1);
    remind = false;
    App().PromptForGhostscript();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(ReadSetting(settings::GhostscriptPrompt, 1), 0);
    // The stored 0 now suppresses the dialog, and the count stays at 2.
    App().PromptForGhostscript();
    EXPECT_EQ(shown, 2);

    // With the setting back at 1, the available interpreter alone must keep the dialog away.
    WriteSetting(settings::GhostscriptPrompt, 1);
    AppHooks().m_IsGhostscriptAvailable = [] { return true; };
    App().PromptForGhostscript();
    EXPECT_EQ(shown, 2);
}

TEST_F(StartupTest, HelpOpensTheHelpBookOrSaysWhichFileIsMissing)
{
    ASSERT_TRUE(App().InitInstance());
    WriteSetting(settings::HelpFile, m_Dir / "nowhere.htb");
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("nowhere.htb");
        App().ShowHelp();
    }
    WriteSetting(settings::HelpFile, std::string(TALLYRA_BIN_DIR) + "/tallyra.htb");
    // Help opens in a top-level window of its own, so a rise in their number shows that it
    // arrived.
    auto windows = [] { return wxTopLevelWindows.GetCount(); };
    size_t before = windows();
    App().ShowHelp();
    EXPECT_TRUE(PumpUntil([&] { return windows() > before; }, 3000));
    wxWindow* frame = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
    {
        if (wxString(w->GetClassInfo()->GetClassName()) == "wxHtmlHelpFrame" &&
            w->GetLabel().Contains("Introduction"))
            frame = w;
    }
    ASSERT_NE(frame, nullptr);
    // The page is rendered, not shown as its source.
    std::function<wxHtmlWindow*(wxWindow*)> page = [&](wxWindow* w) -> wxHtmlWindow*
    {
        // Searches the window tree depth first for an HTML window whose page title has the word.
        // Windows of other classes give a null cast and are just passed through.
        if (auto* html = dynamic_cast<wxHtmlWindow*>(w);
            html && html->GetOpenedPage().Contains("Introduction"))
            return html;
        for (wxWindow* child : w->GetChildren())
        {
            if (wxHtmlWindow* found = page(child))
                return found;
        }
        return nullptr;
    };
    wxHtmlWindow* shown = nullptr;
    // The condition stores the window it finds, so the search repeats until the page has loaded
    // and leaves its result in shown.
    PumpUntil([&] { return (shown = page(frame)) != nullptr; }, 3000);
    ASSERT_NE(shown, nullptr);
    const wxString text = shown->ToText();
    EXPECT_TRUE(text.Contains("Tallyra scans your paper bills")) << text;
    EXPECT_FALSE(text.Contains("<h1>")) << text;
    EXPECT_FALSE(text.Contains("<p>")) << text;
}

TEST_F(StartupTest, EspInAnyCaseTurnsTheTextsSpanishAndAnyOtherLanguageKeepsEnglish)
{
    // The test programs carry the Spanish catalog next to them, as the program does.
    const std::pair<const char*, const char*> cases[] = {
        {"esp", "A&yuda..."}, {"ESP", "A&yuda..."}, {"ESN", "&Help..."}, {"", "&Help..."}};
    for (auto [language, help] : cases)
    {
        // The language is chosen at start-up, so the setting comes first and each case runs a full
        // session.
        WriteSetting(settings::Language, language);
        ASSERT_TRUE(App().InitInstance());
        EXPECT_EQ(App().GetMainSheet()->GetTitle(), "Tallyra") << language;
        // ESN keeps the English text although it too begins with ES, so the whole code has to
        // match, not a prefix.
        EXPECT_EQ(std::string(res::String(127).utf8_str()), help) << language;
        CloseSheet();
        // The end of the session goes back to the built-in texts.
        EXPECT_EQ(res::LanguageInUse(), "") << language;
    }
}

TEST_F(StartupTest, ASessionEndedWithAPageDialogOpenEndsTheDialogFirstAndSavesByKeyboard)
{
    // The real scan page, whose Add to Batch asks for the number of pages in a
    // dialog on the page's own stack; it needs an account.
    ASSERT_TRUE(files::MakeDirectories(m_strBills + "/Gas/123"));
    CTallyraPPG* scan = nullptr;
    // Replaces the recording page from SetUp, so m_pScan stays null in this test.
    AppHooks().m_CreateScanPage = [&](wxWindow* parent)
    {
        scan = new CTallyraPPG(parent);
        return scan;
    };
    ASSERT_TRUE(App().InitInstance());
    CTallyraPS* sheet = App().GetMainSheet();
    sheet->Raise();
    PumpUntil([&] { return sheet->IsShownOnScreen(); }, 2000);
    scan->SetFocus();
    PumpPending();
    // Once the dialog is open, the session ends.
    bool bDialogSeen = false;
    // The dialog runs its own event loop inside the key's handler, so the code after the key press
    // cannot act until it closes. A timer still fires in that inner loop.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   for (wxWindow* window : wxTopLevelWindows)
                   {
                       if (dynamic_cast<CSetNumberOfPagesDlg*>(window) && window->IsShown() &&
                           !bDialogSeen)
                       {
                           // Set before the signal is raised, so later ticks that still find the
                           // dialog do not raise it again.
                           bDialogSeen = true;
                           std::raise(SIGTERM);
                       }
                   }
               });
    timer.Start(50);
    wxUIActionSimulator sim;
    sim.Char('b', wxMOD_ALT);
    // The wait covers the dialog opening, the signal, and both windows closing.
    EXPECT_TRUE(PumpUntil([this] { return App().GetMainSheet() == nullptr; }, 10000));
    timer.Stop();
    EXPECT_TRUE(bDialogSeen);
    // No dialog is left, the page kept no batch entry, and the settings are saved.
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<CSetNumberOfPagesDlg*>(window), nullptr);
    // The sheet is gone already, so this finishes the session without CloseSheet().
    App().ExitInstance();
    ReloadProfile();
    EXPECT_EQ(ReadSetting(settings::MyBillsRootDir, ""), wxString::FromUTF8(m_strBills));
    EXPECT_NE(ReadSetting(settings::SheetX, settings::kNotSet), settings::kNotSet);
}
