/*
 * Exercises the preferences page: nine check boxes addressed by control id, and a log folder that
 * can be edited only while logging is ticked. MakePage builds and initializes the page from the
 * profile, so a test writes its settings before calling it. The tests then set controls, call the
 * handler a click would call, and read the profile after OnOK.
 */
#include "settings/PreferencesPPG.h"
#include "platform/fs/Files.h"
#include "tests/settings/SettingsTestSupport.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{

class PreferencesPageTest : public SettingsPageFixture
{
  protected:
    CPreferencesPPG* MakePage()
    {
        // The page stands alone on a frame, without a sheet, so it is initialized by hand before
        // its controls are read.
        auto* page = new CPreferencesPPG(m_pFrame);
        page->EnsureInitialized();
        return page;
    }
    static std::string Text(const wxString& s) { return std::string(s.utf8_str()); }
};

} // namespace

TEST_F(PreferencesPageTest, FreshProfileShowsTheDefaultsAndTheTemporaryFolder)
{
    CPreferencesPPG* page = MakePage();
    struct Row
    {
        int id;
        bool checked;
    };
    for (Row row :
         {Row{1068, false}, Row{1069, false}, Row{1070, true}, Row{1071, true}, Row{1072, true},
          Row{1076, true}, Row{1073, true}, Row{1074, true}, Row{1093, false}})
        EXPECT_EQ(page->GetCheck(row.id)->GetValue(), row.checked) << row.id;
    EXPECT_EQ(Text(page->GetLogFolderEdit()->GetValue()), files::PrivateTempFolder());
    // Box 1093 turns logging on and starts unticked, which greys the folder and its label. OnOK
    // stores the log path all the same.
    EXPECT_FALSE(page->GetLogFolderEdit()->IsEnabled());
    EXPECT_FALSE(page->GetLogFolderLabel()->IsEnabled());

    page->OnOK();
    EXPECT_EQ(Text(ReadSetting(settings::DebugLog, "")),
              files::JoinPath(files::PrivateTempFolder(), "Tallyra.log"));
    // The fallback of -1 is a value no box stores, so a match proves that the key was written.
    EXPECT_EQ(ReadSetting(settings::TipStartUp, -1), 0);
    EXPECT_EQ(ReadSetting(settings::PromptToLoadFeeder, -1), 1);
}

TEST_F(PreferencesPageTest, OKStoresEveryBoxAndTheLogFolderWithTheLogName)
{
    // Only the folder part is shown. The file name is dropped and replaced with the fixed log name
    // on OK.
    WriteSetting(settings::DebugLog, "/var/tmp/logs/old-name.txt");
    // Any value but 0 counts as ticked, and after the box is flipped a plain 0 is stored.
    WriteSetting(settings::PromptToLoadFeeder, 7);
    CPreferencesPPG* page = MakePage();
    EXPECT_EQ(Text(page->GetLogFolderEdit()->GetValue()), "/var/tmp/logs");
    EXPECT_TRUE(page->GetCheck(1074)->GetValue());
    for (int id : {1068, 1069, 1070, 1071, 1072, 1073, 1074, 1076})
        page->GetCheck(id)->SetValue(!page->GetCheck(id)->GetValue());
    page->GetCheck(1093)->SetValue(true);
    // SetValue sends no event, so the handler is called by hand.
    page->OnEnableLogging();
    EXPECT_TRUE(page->GetLogFolderEdit()->IsEnabled());
    page->GetCheck(1093)->SetValue(false);
    page->OnEnableLogging();
    EXPECT_FALSE(page->GetLogFolderEdit()->IsEnabled());
    EXPECT_EQ(Text(page->GetLogFolderEdit()->GetValue()), "/var/tmp/logs");

    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::HideInvoiceNumber, -1), 1);
    EXPECT_EQ(ReadSetting(settings::HideNotes, -1), 1);
    // This setting is stored the other way round from its box. Flipping the eight boxes leaves two
    // ticked, yet three settings read 1.
    EXPECT_EQ(ReadSetting(settings::TipStartUp, -1), 1);
    EXPECT_EQ(ReadSetting(settings::AskForPagesOnBatchAdd, -1), 0);
    EXPECT_EQ(ReadSetting(settings::ClearInvoiceNumber, -1), 0);
    EXPECT_EQ(ReadSetting(settings::ClearNotes, -1), 0);
    EXPECT_EQ(ReadSetting(settings::PromptToCollatePages, -1), 0);
    EXPECT_EQ(ReadSetting(settings::PromptToLoadFeeder, -1), 0);
    EXPECT_EQ(ReadSetting(settings::Debug, -1), 0);
    // Written with logging off too, whatever the stored file was called.
    EXPECT_EQ(Text(ReadSetting(settings::DebugLog, "")), "/var/tmp/logs/Tallyra.log");
}

TEST_F(PreferencesPageTest, BrowseOpensAtTheCurrentFolderAndACancelKeepsTheText)
{
    CScopedTempDir dir;
    CPreferencesPPG* page = MakePage();
    // The dialog's start folder comes from the edit field as it stands, since the profile holds no
    // log path.
    page->GetLogFolderEdit()->ChangeValue(wxString::FromUTF8(dir.Path()));
    {
        CFolderPrompts prompts("");
        page->OnBrowseLogFolder();
        ASSERT_EQ(prompts.m_Requests.size(), 1u);
        EXPECT_EQ(Text(prompts.m_Requests[0].m_strInitialDir), dir.Path());
        EXPECT_EQ(Text(prompts.m_Requests[0].m_strTitle),
                  "Choose a folder to store the diagnostic log file.");
        EXPECT_EQ(Text(page->GetLogFolderEdit()->GetValue()), dir.Path());
    }
    {
        // This folder is never created: the page takes the chosen name without looking for it on
        // disk.
        CFolderPrompts prompts(dir / "sub");
        page->OnBrowseLogFolder();
        EXPECT_EQ(Text(page->GetLogFolderEdit()->GetValue()), dir / "sub");
    }
    // Browsing changes only the edit field, and the profile waits for OnOK.
    EXPECT_FALSE(HasSetting(settings::DebugLog));
}
