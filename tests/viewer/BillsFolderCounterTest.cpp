// The folder counter: what it counts, how often it reports, and that nothing
// arrives once it has been stopped.

#include "viewer/BillsFolderCounter.h"
#include "platform/messages/RegisteredMessages.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>
#include <wx/utils.h>

namespace
{

// 250 visible files of 10 bytes in nested folders, plus hidden files, a
// hidden folder and a link to a folder outside, none of which count.
void MakeTree(const CScopedTempDir& dir, const CScopedTempDir& outside)
{
    std::filesystem::create_directories(dir / "Gas/123");
    std::filesystem::create_directories(dir / "Water");
    std::filesystem::create_directories(dir / ".hidden");
    for (int i = 0; i < 250; ++i)
    {
        // Files 0 to 99 go to Gas/123, 100 to 199 to Water and the last 50 to the root: 250 files,
        // 2500 bytes.
        std::string folder = i < 100 ? dir / "Gas/123" : i < 200 ? dir / "Water" : dir.Path();
        WriteWholeFile(folder + "/f" + std::to_string(i) + ".pdf", "0123456789");
    }
    // Each hidden text is 12 bytes long, so counting even one by mistake shows in the byte total
    // as well as in the file count.
    WriteWholeFile(dir / ".secret", "hidden bytes");
    WriteWholeFile(dir / "Gas/.desktop", "hidden bytes");
    WriteWholeFile(dir / ".hidden/inside.pdf", "hidden bytes");
    // Following the link would raise the count to 300 and cause a third progress report.
    for (int i = 0; i < 50; ++i)
        WriteWholeFile(outside / ("o" + std::to_string(i)), "outside");
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "Linked").c_str()), 0);
}

TEST(BillsFolderCounter, CountsVisibleFilesAndReportsEveryHundredth)
{
    CScopedTempDir dir, outside;
    MakeTree(dir, outside);
    std::vector<std::uint64_t> reports;
    bills::FolderTotals totals = bills::CountFiles(dir.Path(), [&](const bills::FolderTotals& t)
                                                   { reports.push_back(t.m_uFiles); });
    EXPECT_EQ(totals.m_uFiles, 250u);
    EXPECT_EQ(totals.m_uBytes, 2500u);
    // The last 50 files cause no report of their own; they appear only in the returned totals.
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{100, 200}));
}

TEST(BillsFolderCounter, FolderTotalsFollowChangesByTheFoldersTheyTouch)
{
    CScopedTempDir dir, outside;
    MakeTree(dir, outside);
    bills::FolderMap folders;
    bills::CountFiles(dir.Path(), {}, nullptr, &folders);
    bills::CFolderTotals totals;
    totals.Reset(dir.Path(), folders);
    EXPECT_TRUE(totals.IsKnown(dir.Path()));
    // Gas itself holds only a folder and a hidden file, so it is expected to be unknown, while the
    // root has 50 visible files.
    EXPECT_FALSE(totals.IsKnown(dir / "Gas"));

    // Each change, then the folders it touched, as the watcher names them;
    // the totals must be what a whole new count finds.
    const struct
    {
        const char* m_pszName;
        std::function<void()> m_Change;
        // Relative to the tree's root; an empty string stands for the root itself.
        std::vector<std::string> m_Folders;
    } changes[] = {
        {"a file added", [&] { WriteWholeFile(dir / "Gas/123/new.pdf", "12345"); }, {"Gas/123"}},
        {"a folder with files moved in",
         [&]
         {
             // Built outside and moved in by one rename, so only the root is named although the
             // files lie two and three levels below it.
             std::filesystem::create_directories(outside / "Power/7/2024");
             WriteWholeFile(outside / "Power/7/a.pdf", "abc");
             WriteWholeFile(outside / "Power/7/2024/b.pdf", "abcd");
             std::filesystem::rename(outside / "Power", dir / "Power");
         },
         {""}},
        {"a file deleted", [&] { std::filesystem::remove(dir / "Water/f150.pdf"); }, {"Water"}},
        {"a folder renamed",
         [&] { std::filesystem::rename(dir / "Power/7", dir / "Power/8"); },
         {"Power", "Power"}},
        {"a folder deleted with its tree",
         [&] { std::filesystem::remove_all(dir / "Power"); },
         {""}},
        {"changes in a hidden folder",
         [&] { WriteWholeFile(dir / ".hidden/more.pdf", "hidden"); },
         {".hidden"}},
        {"a folder notice for a folder that is gone",
         [&] { std::filesystem::remove_all(dir / "Gas"); },
         {"Gas/123", "Gas", ""}},
    };
    // The changes build on each other, so their order matters. From 250 files and 2500 bytes the
    // totals go to 251 and 2505, 253 and 2512, 252 and 2502, stay there for the rename, then 250
    // and 2495, unchanged by the hidden file, and end at 149 and 1490.
    for (const auto& c : changes)
    {
        SCOPED_TRACE(c.m_pszName);
        c.m_Change();
        for (const std::string& folder : c.m_Folders)
            totals.FolderChanged(folder.empty() ? dir.Path() : dir / folder);
        const bills::FolderTotals expected = bills::CountFiles(dir.Path(), {});
        EXPECT_EQ(totals.Total().m_uFiles, expected.m_uFiles);
        EXPECT_EQ(totals.Total().m_uBytes, expected.m_uBytes);
    }
    // Folders outside the tree change nothing.
    WriteWholeFile(outside / "o99", "outside");
    // The tree still links to this folder through Linked, so the notice must not bring its files
    // in that way.
    totals.FolderChanged(outside.Path());
    EXPECT_EQ(totals.Total().m_uFiles, bills::CountFiles(dir.Path(), {}).m_uFiles);
}

TEST(BillsFolderCounter, EmptyAndMissingFoldersCountNothing)
{
    CScopedTempDir dir;
    int calls = 0;
    auto progress = [&](const bills::FolderTotals&) { ++calls; };
    bills::FolderTotals empty = bills::CountFiles(dir.Path(), progress);
    bills::FolderTotals missing = bills::CountFiles(dir / "missing", progress);
    // The counters are unsigned, so no negative value can cancel another in the sum.
    EXPECT_EQ(empty.m_uFiles + empty.m_uBytes + missing.m_uFiles + missing.m_uBytes, 0u);
    EXPECT_EQ(calls, 0);
}

// Stands in for the window that receives the counter's messages. Progress carries the file count
// in lParam; the end message carries the final file count there and the bytes in wParam.
class CCollector : public wxEvtHandler
{
  public:
    CCollector()
    {
        Bind(RegisteredMessage("WM_DIRECTORYSIZECHANGED"),
             [this](CRegisteredMessageEvent& e) { m_Progress.push_back(e.m_lParam); });
        Bind(RegisteredMessage("WM_DIRECTORYSIZECHANGEDEND"),
             [this](CRegisteredMessageEvent& e)
             {
                 m_Ends.push_back(e.m_lParam);
                 m_uBytes = e.m_wParam;
             });
    }
    std::vector<LPARAM> m_Progress, m_Ends;
    WPARAM m_uBytes = 0;
};

TEST(BillsFolderCounter, ThreadPostsProgressAndOneEnd)
{
    CScopedTempDir dir, outside;
    MakeTree(dir, outside);
    CCollector collector;
    // Counting starts with construction. The collector is declared first so that it outlives the
    // counter that posts to it.
    CBillsFolderCounter counter(dir.Path(), &collector);
    ASSERT_TRUE(PumpUntil([&] { return !collector.m_Ends.empty(); }));
    // One more round, so that a second end message already queued would be caught by the exact
    // comparison below.
    PumpPending();
    EXPECT_TRUE(counter.IsFinished());
    EXPECT_EQ(collector.m_Progress, (std::vector<LPARAM>{100, 200}));
    EXPECT_EQ(collector.m_Ends, (std::vector<LPARAM>{250}));
    EXPECT_EQ(collector.m_uBytes, 2500u);
}

TEST(BillsFolderCounter, StoppedCounterPostsNothingMore)
{
    CScopedTempDir dir;
    for (int i = 0; i < 3000; ++i)
        WriteWholeFile(dir / ("f" + std::to_string(i)), "x");
    CCollector collector;
    {
        // Destroyed at once, which is the stop under test; with 3000 files the count may well
        // still be running.
        CBillsFolderCounter counter(dir.Path(), &collector);
    }
    PumpPending();
    // Messages posted before the stop may still arrive, so the baseline is taken after pumping.
    // The sleep then gives a thread that was still running time to post more.
    std::size_t seen = collector.m_Ends.size() + collector.m_Progress.size();
    wxMilliSleep(100);
    PumpPending();
    EXPECT_EQ(collector.m_Ends.size() + collector.m_Progress.size(), seen);
    // The count may have finished before the stop, so one end message is allowed but not required.
    EXPECT_LE(collector.m_Ends.size(), 1u);
}

} // namespace
