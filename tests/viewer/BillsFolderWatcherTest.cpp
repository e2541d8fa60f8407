// The folder watcher over real inotify: one message per burst of name
// changes anywhere in the tree, none for changed contents, none once stopped.

#include "viewer/BillsFolderWatcher.h"
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "platform/messages/RegisteredMessages.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <wx/utils.h>

namespace
{

class BillsFolderWatcherTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_Target.Bind(RegisteredMessage("WM_DIRECTORYCHANGED"),
                      [this](CRegisteredMessageEvent&) { ++m_iChanges; });
        std::filesystem::create_directories(m_Dir / "Bills/Gas/123");
        WriteWholeFile(m_Dir / "Bills/Gas/123/a.pdf", "a");
    }
    std::string Bills() const { return m_Dir / "Bills"; }
    // Lets every notice of the last change arrive and be gathered.
    void Settle()
    {
        wxStopWatch watch;
        while (watch.Time() < 3 * CBillsFolderWatcher::kCoalesceMs + 200)
        {
            PumpPending();
            wxMilliSleep(10);
        }
    }

    CScopedTempDir m_Dir;
    wxEvtHandler m_Target;
    int m_iChanges = 0;
};

TEST_F(BillsFolderWatcherTest, RenameDeepInTheTreeGivesOneMessage)
{
    CBillsFolderWatcher watcher(&m_Target);
    ASSERT_TRUE(watcher.Start(Bills()));
    std::filesystem::create_directories(Bills() + "/Gas/456");
    Settle();
    m_iChanges = 0;
    std::set<std::string> folders;
    watcher.TakeChangedFolders(folders);
    ASSERT_EQ(
        std::rename((Bills() + "/Gas/123/a.pdf").c_str(), (Bills() + "/Gas/456/b.pdf").c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_iChanges > 0; }, 5000));
    Settle();
    EXPECT_EQ(m_iChanges, 1);
    // The page reads again the folders the document left and reached.
    EXPECT_TRUE(watcher.TakeChangedFolders(folders));
    EXPECT_EQ(folders, (std::set<std::string>{Bills() + "/Gas/123", Bills() + "/Gas/456"}));
    EXPECT_TRUE(watcher.TakeChangedFolders(folders));
    EXPECT_TRUE(folders.empty());
}

TEST_F(BillsFolderWatcherTest, NewFoldersAreWatchedAndContentChangesAreNot)
{
    CBillsFolderWatcher watcher(&m_Target);
    ASSERT_TRUE(watcher.Start(Bills()));
    WriteWholeFile(Bills() + "/Gas/123/a.pdf", "new contents");
    Settle();
    EXPECT_EQ(m_iChanges, 0);

    std::filesystem::create_directories(Bills() + "/Water");
    ASSERT_TRUE(PumpUntil([&] { return m_iChanges == 1; }, 5000));
    Settle();
    WriteWholeFile(Bills() + "/Water/w.tif", "w");
    ASSERT_TRUE(PumpUntil([&] { return m_iChanges == 2; }, 5000));
}

TEST_F(BillsFolderWatcherTest, StoppedWatcherIsSilent)
{
    CBillsFolderWatcher watcher(&m_Target);
    ASSERT_TRUE(watcher.Start(Bills()));
    WriteWholeFile(Bills() + "/new.pdf", "n");
    // Notices may be queued already; the stop drops them too.
    PumpPending();
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    WriteWholeFile(Bills() + "/other.pdf", "o");
    Settle();
    EXPECT_EQ(m_iChanges, 0);
}

TEST_F(BillsFolderWatcherTest, MissingFolderIsMadeOneLevelOnly)
{
    CBillsFolderWatcher watcher(&m_Target);
    EXPECT_TRUE(watcher.Start(m_Dir / "New Bills"));
    EXPECT_TRUE(files::IsDirectory(m_Dir / "New Bills"));
    // A bills folder made in this session has its repository at once.
    EXPECT_TRUE(RepositoryExists(m_Dir / "New Bills"));
    EXPECT_FALSE(watcher.Start(m_Dir / "a/b"));
    EXPECT_FALSE(files::FileExists(m_Dir / "a"));
    EXPECT_FALSE(watcher.IsRunning());
}

} // namespace
