#include "settings/PostProcessingPPG.h"
#include "controls/MenuButton.h"
#include "core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace
{

class PostProcessingPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "sheet");
    }
    void TearDown() override
    {
        if (m_pFrame)
            m_pFrame->Destroy();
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
        ids.push_back(item->IsSeparator() ? 0 : item->GetId());
        texts.push_back(std::string(item->GetItemLabelText().utf8_str()));
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 9, 0, 4, 5, 6, 7, 8}));
    EXPECT_EQ(texts.front(), "Full path to the document");
    EXPECT_EQ(texts[3], "File extension of the document");

    wxTextCtrl* edit = page->GetCommandEdit();
    edit->ChangeValue("stamp OLD x");
    edit->SetSelection(6, 9);
    wxCommandEvent choice(wxEVT_MENU, 7);
    page->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(edit->GetValue(), "stamp %invoicedate% x");
    edit->SetInsertionPointEnd();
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
