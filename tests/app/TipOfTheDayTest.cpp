// The tip of the day: reading the tips file from the stored position, comments
// and blank lines, wrapping, a replaced file, the start-up setting.

#include "app/TipOfTheDayDlg.h"
#include "app/TipsFile.h"
#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>

namespace
{

TEST(TipsFile, SkipsBlankAndCommentLinesAndTrims)
{
    CScopedTempDir dir;
    WriteWholeFile(dir / "Tips.txt",
                   "\n   \n; a comment\n   ; indented comment\n\t  First tip  \r\nSecond\n");
    CTipsFile file;
    ASSERT_TRUE(file.Open(dir / "Tips.txt"));
    bool seekFailed = true;
    EXPECT_EQ(file.NextTip(seekFailed), "First tip");
    EXPECT_FALSE(seekFailed);
    EXPECT_EQ(file.NextTip(seekFailed), "Second");
    // At the end the search goes on from the start.
    EXPECT_EQ(file.NextTip(seekFailed), "First tip");
}

TEST(TipsFile, FileOfOnlyCommentsGivesAnEmptyTipAfterOnePass)
{
    CScopedTempDir dir;
    WriteWholeFile(dir / "Tips.txt", "; one\n;two\n\n");
    CTipsFile file;
    ASSERT_TRUE(file.Open(dir / "Tips.txt"));
    bool seekFailed = false;
    EXPECT_EQ(file.NextTip(seekFailed), "");
    EXPECT_EQ(file.NextTip(seekFailed), "");
    EXPECT_FALSE(seekFailed);
    EXPECT_FALSE(file.Seek(-1));
}

class TipOfTheDayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        m_strPath = m_Dir / "Tips.txt";
        WriteWholeFile(m_strPath, "; Tallyra tips\nOne\nTwo\nThree\n");
        WriteSetting(settings::TipFilePath, wxString::FromUTF8(m_strPath));
    }
    // Byte position of the start of the line that begins with text.
    long PositionOf(const std::string& text)
    {
        return static_cast<long>(ReadWholeFile(m_strPath).find(text));
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    std::string m_strPath;
};

TEST_F(TipOfTheDayTest, EachStartShowsTheTipAfterTheLastOne)
{
    {
        CTipOfTheDayDlg dlg(nullptr);
        EXPECT_EQ(dlg.GetTip(), "One");
        EXPECT_TRUE(dlg.GetStartUpBox()->GetValue());
        EXPECT_TRUE(dlg.GetNextButton()->IsEnabled());
    }
    EXPECT_EQ(ReadSetting(settings::TipFilePos, -1), PositionOf("Two"));
    {
        CTipOfTheDayDlg dlg(nullptr);
        EXPECT_EQ(dlg.GetTip(), "Two");
    }
    // Stored at the start of the third: the third, then Next Tip wraps to the first.
    WriteSetting(settings::TipFilePos, static_cast<int>(PositionOf("Three")));
    CTipOfTheDayDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetTip(), "Three");
    dlg.OnNextTip();
    EXPECT_EQ(dlg.GetTip(), "One");
    EXPECT_FALSE(ReadSetting(settings::TipTimeStamp, "").empty());
}

TEST_F(TipOfTheDayTest, ReplacedFileStartsAgainAtItsFirstTip)
{
    {
        CTipOfTheDayDlg dlg(nullptr);
        dlg.OnNextTip();
        EXPECT_EQ(dlg.GetTip(), "Two");
    }
    wxString stamp = ReadSetting(settings::TipTimeStamp, "");
    // A new file: a new creation time (the stamp has whole seconds).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(
        files::WriteFileAtomically(m_strPath, std::string("New one\nNew two\nNew three\n")));
    CTipOfTheDayDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetTip(), "New one");
    EXPECT_NE(ReadSetting(settings::TipTimeStamp, ""), stamp);
}

TEST_F(TipOfTheDayTest, MissingFileShowsItsMessageAndWritesNoPosition)
{
    WriteSetting(settings::TipFilePath, wxString::FromUTF8(m_Dir / "none.txt"));
    {
        CTipOfTheDayDlg dlg(nullptr);
        EXPECT_EQ(dlg.GetTip(), res::String(1058));
        EXPECT_FALSE(dlg.GetNextButton()->IsEnabled());
    }
    EXPECT_FALSE(HasSetting(settings::TipFilePos));
}

TEST_F(TipOfTheDayTest, UncheckedBoxAndCloseTurnTheStartUpTipOff)
{
    {
        CTipOfTheDayDlg dlg(nullptr);
        dlg.CallAfter(
            [&dlg]
            {
                dlg.GetStartUpBox()->SetValue(false);
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                auto* close = dlg.FindWindow(wxID_OK);
                click.SetEventObject(close);
                close->ProcessWindowEvent(click);
            });
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    }
    EXPECT_EQ(ReadSetting(settings::TipStartUp, -1), 1);
    // Now the start-up shows nothing (a modal dialog here would block the test).
    CTipOfTheDayDlg::ShowAtStartUp(nullptr);

    WriteSetting(settings::TipStartUp, 0);
    {
        CTipOfTheDayDlg dlg(nullptr);
        dlg.CallAfter([&dlg] { dlg.EndModal(wxID_CANCEL); });
        dlg.ShowModal();
    }
    // Leaving without Close writes nothing.
    EXPECT_EQ(ReadSetting(settings::TipStartUp, -1), 0);
}

TEST_F(TipOfTheDayTest, ClosingTheOwnerEndsTheStartUpTipWithoutDeletingIt)
{
    // The end of a session closes the main sheet while the tip may still show.
    auto* sheet = new wxFrame(nullptr, wxID_ANY, "Sheet", wxPoint(100, 100), wxSize(400, 300));
    sheet->Show();
    PumpPending();
    bool destroyed = false;
    sheet->Bind(wxEVT_DESTROY,
                [&destroyed](wxWindowDestroyEvent& e)
                {
                    destroyed = true;
                    e.Skip();
                });
    sheet->CallAfter([sheet] { sheet->Close(true); });
    CTipOfTheDayDlg::ShowAtStartUp(sheet);
    EXPECT_TRUE(PumpUntil([&destroyed] { return destroyed; }, 3000));
    // Ended by the close, not by the Close button: the setting is untouched.
    EXPECT_FALSE(HasSetting(settings::TipStartUp));
    EXPECT_EQ(ReadSetting(settings::TipFilePos, -1), PositionOf("Two"));
}

} // namespace

namespace
{

TEST(TipsFile, ShippedTipsLieNextToTheProgram)
{
    std::string path = std::string(TALLYRA_BIN_DIR) + "/Tips.txt";
    CTipsFile file;
    ASSERT_TRUE(file.Open(path)) << path;
    std::set<std::string> tips;
    bool seekFailed = false;
    for (int i = 0; i < 100; ++i)
    {
        wxString tip = file.NextTip(seekFailed);
        ASSERT_FALSE(tip.empty());
        if (!tips.insert(std::string(tip.utf8_str())).second)
            break;
    }
    EXPECT_GE(tips.size(), 15u);
    EXPECT_EQ(ReadWholeFile(path),
              ReadWholeFile(std::string(TALLYRA_SOURCE_DIR) + "/resources/Tips.txt"));
}

} // namespace
