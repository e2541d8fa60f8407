/*
 * Drives the post-processing settings page on a real frame and checks what it shows, inserts and
 * stores. The page reads the stored command when it is constructed, so a test writes the setting
 * first. Edits then stay in the text control until OnOK writes them, while OnKillActive decides
 * whether the text may be accepted. File and message prompts are answered by a script object,
 * which must exist before the call that prompts.
 */
#include "settings/PostProcessingPPG.h"
#include "controls/MenuButton.h"
#include "core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace
{

class PostProcessingPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, but TearDown still runs, so without a display m_pFrame
        // stays null and has to be tested there.
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "sheet");
    }
    void TearDown() override
    {
        if (m_pFrame)
            m_pFrame->Destroy();
        // Destroy puts a frame on the pending-delete list and does not free it at once. Pumping
        // lets the frame and its child page go while m_Profile still exists.
        PumpPending();
    }

    CScopedProfile m_Profile;
    wxFrame* m_pFrame = nullptr;
};

} // namespace

TEST_F(PostProcessingPageTest, ShowsTheStoredCommandAndWritesItOnlyOnOK)
{
    WriteSetting(settings::PostProcessingExe, "/usr/bin/stamp %document%");
    auto* page = new CPostProcessingPPG(m_pFrame);
    EXPECT_EQ(page->GetCommandEdit()->GetValue(), "/usr/bin/stamp %document%");
    page->GetCommandEdit()->ChangeValue("/usr/bin/other %path%");
    EXPECT_EQ(ReadSetting(settings::PostProcessingExe, ""), "/usr/bin/stamp %document%");
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::PostProcessingExe, ""), "/usr/bin/other %path%");
}

TEST_F(PostProcessingPageTest, TheMenuInsertsPlaceholdersInPlaceOfTheSelection)
{
    auto* page = new CPostProcessingPPG(m_pFrame);
    wxMenu& menu = page->GetInsertButton()->GetMenu();
    std::vector<int> ids;
    std::vector<std::string> texts;
    for (wxMenuItem* item : menu.GetMenuItems())
    {
        // A separator is recorded as 0, so the expected list also fixes where it stands: after id
        // 9, which is the fourth entry although its number is the highest.
        ids.push_back(item->IsSeparator() ? 0 : item->GetId());
        texts.push_back(std::string(item->GetItemLabelText().utf8_str()));
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 9, 0, 4, 5, 6, 7, 8}));
    EXPECT_EQ(texts.front(), "Full path to the document");
    EXPECT_EQ(texts[3], "File extension of the document");

    wxTextCtrl* edit = page->GetCommandEdit();
    edit->ChangeValue("stamp OLD x");
    // The end position is exclusive: characters 6 to 8 are "OLD".
    edit->SetSelection(6, 9);
    // The choice arrives as a menu event, as from the open menu, so the event binding is tested
    // along with the insertion.
    wxCommandEvent choice(wxEVT_MENU, 7);
    page->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(edit->GetValue(), "stamp %invoicedate% x");
    edit->SetInsertionPointEnd();
    // With nothing selected the placeholder goes in at the caret, here the end. An id without a
    // placeholder, such as 10, returns false.
    EXPECT_TRUE(page->OnInsertCommand(1));
    EXPECT_EQ(edit->GetValue(), "stamp %invoicedate% x%document%");
    EXPECT_FALSE(page->OnInsertCommand(10));

    page->OnClear();
    EXPECT_EQ(edit->GetValue(), "");
}

TEST_F(PostProcessingPageTest, BrowseWritesTheProgramAndTheDocumentAndRemembersTheFolder)
{
    auto* page = new CPostProcessingPPG(m_pFrame);
    CScriptedPrompts prompts;
    prompts.ExpectFile({"/opt/tools/stamp"});
    page->OnBrowse();
    EXPECT_EQ(page->GetCommandEdit()->GetValue(), "/opt/tools/stamp %document%");
    EXPECT_EQ(ReadSetting(settings::PostProcessingExeInitialDir, ""), "/opt/tools");

    // Cancel leaves the text as it is.
    page->GetCommandEdit()->ChangeValue("kept");
    prompts.ExpectFile({});
    page->OnBrowse();
    EXPECT_EQ(page->GetCommandEdit()->GetValue(), "kept");
}

TEST_F(PostProcessingPageTest, ALongerStoredCommandIsShownWholeAndRefusedWithAMessage)
{
    // The length is 15 + 290 + 11 = 316 characters, above the limit of 260.
    const std::string stored = "/usr/bin/stamp " + std::string(290, 'x') + " %document%";
    WriteSetting(settings::PostProcessingExe, wxString::FromUTF8(stored));
    auto* page = new CPostProcessingPPG(m_pFrame);
    wxTextCtrl* edit = page->GetCommandEdit();
    EXPECT_EQ(std::string(edit->GetValue().utf8_str()), stored);
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Please enter no more than 260 characters.");
        EXPECT_FALSE(page->OnKillActive());
        // Shows that the message really appeared, and not just that the page refused.
        EXPECT_TRUE(prompts.AllUsed());
    }
    edit->ChangeValue("/usr/bin/stamp %document%");
    EXPECT_TRUE(page->OnKillActive());
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::PostProcessingExe, ""), "/usr/bin/stamp %document%");
}

TEST_F(PostProcessingPageTest, CtrlZTakesBackInsertVariableAndClearByKeyboard)
{
    auto* page = new CPostProcessingPPG(m_pFrame);
    // Simulated keys go to whatever window has the keyboard focus, so the frame must be on screen
    // and in front first.
    m_pFrame->Show();
    m_pFrame->Raise();
    PumpUntil([this] { return m_pFrame->IsShownOnScreen(); }, 2000);
    wxTextCtrl* edit = page->GetCommandEdit();
    edit->ChangeValue("stamp ");
    edit->SetFocus();
    edit->SetInsertionPointEnd();
    PumpPending();
    wxUIActionSimulator sim;
    auto key = [&](int code, int modifiers = wxMOD_NONE)
    {
        sim.Char(code, modifiers);
        // The condition is never true, so this is a plain 150 ms pump that gives the key time to
        // arrive.
        PumpUntil([] { return false; }, 150);
    };
    // The Insert Variable menu by its mnemonic, its first entry by the keys.
    wxTimer timer;
    // The menu needs its keys while OpenMenu is still running, so a timer has to send them.
    int step = 0;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   ++step;
                   // The first two ticks only give the menu time to open. At about 300 ms Down
                   // marks the first entry, and at 400 ms Return picks it.
                   if (step == 3)
                       sim.Char(WXK_DOWN);
                   else if (step == 4)
                   {
                       sim.Char(WXK_RETURN);
                       timer.Stop();
                   }
               });
    timer.Start(100);
    page->GetInsertButton()->OpenMenu();
    // Covers a menu that closed before the fourth tick, so that no late key lands in the edit
    // field.
    timer.Stop();
    PumpPending();
    ASSERT_EQ(edit->GetValue(), "stamp %document%");
    edit->SetFocus();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(edit->GetValue(), "stamp ");
    // Clear by its mnemonic, then taken back.
    key('l', wxMOD_ALT);
    ASSERT_EQ(edit->GetValue(), "");
    // The mnemonic can leave the focus on the button, and Ctrl+Z must reach the edit field.
    edit->SetFocus();
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(edit->GetValue(), "stamp ");
    // Nothing more to take back: the text stays.
    key('z', wxMOD_CONTROL);
    EXPECT_EQ(edit->GetValue(), "stamp ");
}
