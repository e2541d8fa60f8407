// A document survives a kill at any moment: a child process files scanned
// pages onto a TIFF document, reorders it, deletes a page, rescans its last
// page and files a scan onto a PDF document (a merge), over and over, and is
// killed at a random moment, again and again. After every kill each
// document holds the pages it had before the operation under way or all the
// pages it has after it, every page reads, and a scan whose pages are not in
// the document is still there. A trace of the child's file calls shows that
// no scan was removed before the document that took its pages was on disk.

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "scanning/Filing.h"
#include "scanning/ScanPlan.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>

extern char** environ;

using namespace imaging;

namespace
{

constexpr int kRuns = 120;
constexpr int kFirstPages = 6;
constexpr int kFirstPdfPages = 2;
// A letter page at 150 dpi.
constexpr int kPageWidth = 1275;
constexpr int kPageHeight = 1650;

const char* const kDirVariable = "TALLYRA_KILL_LOOP_DIR";
const char* const kStartVariable = "TALLYRA_KILL_LOOP_START";
const char* const kCountVariable = "TALLYRA_KILL_LOOP_OPERATIONS"; // then it ends by itself

// What operation number i does; the rescan is two steps of the filing: the
// new page is appended, then the old last page removed.
enum class Step
{
    Append,  // a scan of two pages filed onto the TIFF document
    Reorder, // its pages reversed
    Delete,  // its first page removed
    Rescan,  // a scan of one page in place of its last page
    Merge,   // a scan of one page filed onto the PDF document
    Count,
};

Step StepOf(int i)
{
    return Step(i % int(Step::Count));
}

// The pages of both documents: the TIFF's by name, the PDF's by number.
struct State
{
    std::vector<std::string> m_tiff;
    int m_iPdf = 0;
    bool operator==(const State&) const = default;
};

std::vector<std::string> ScanPages(int i)
{
    if (StepOf(i) == Step::Append)
        return {"s" + std::to_string(i) + "a", "s" + std::to_string(i) + "b"};
    return {"s" + std::to_string(i) + "r"};
}

std::vector<std::string> FirstPages()
{
    std::vector<std::string> pages;
    for (int k = 0; k < kFirstPages; ++k)
        pages.push_back("p" + std::to_string(k));
    return pages;
}

State FirstState()
{
    return {FirstPages(), kFirstPdfPages};
}

// The states the documents can be in while operation i runs: the state
// before, any state half-way that filing passes through, and after.
std::vector<State> StatesOf(int i, const State& before)
{
    State after = before;
    switch (StepOf(i))
    {
    case Step::Append:
        for (const std::string& page : ScanPages(i))
            after.m_tiff.push_back(page);
        return {before, after};
    case Step::Reorder:
        std::reverse(after.m_tiff.begin(), after.m_tiff.end());
        return {before, after};
    case Step::Delete:
        after.m_tiff.erase(after.m_tiff.begin());
        return {before, after};
    case Step::Rescan:
    {
        State appended = before;
        appended.m_tiff.push_back(ScanPages(i)[0]);
        after.m_tiff.back() = ScanPages(i)[0];
        return {before, appended, after};
    }
    case Step::Merge:
        ++after.m_iPdf;
        return {before, after};
    case Step::Count:
        break;
    }
    return {before};
}

std::unique_ptr<CMultiPageBitmap> NamedPage(const std::string& name, int seed)
{
    auto page = MakeTextPage(kPageWidth, kPageHeight, seed);
    SetTextItem(*page, PropertyTagPageName, name);
    return page;
}

bool WritePages(const std::string& path, const std::vector<std::string>& names)
{
    CImageIO io(CImageIO::typeTIFF, false);
    for (std::size_t k = 0; k < names.size(); ++k)
        if (!io.SavePage(path, NamedPage(names[k], int(k) * 7).get(), k > 0))
            return false;
    return true;
}

// The page names of a document; false when it or any page cannot be read.
bool ReadPages(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    CImageIO io(CImageIO::typeTIFF, false);
    const int n = io.GetPageCount(path);
    if (n <= 0)
        return false;
    for (int k = 0; k < n; ++k)
    {
        auto page = io.LoadPage(path, k);
        if (!page || page->GetWidth() != unsigned(kPageWidth))
            return false;
        names.push_back(GetTextItem(*page, PropertyTagPageName));
    }
    return true;
}

// The PDF's page count; false when the document is damaged or unreadable.
bool ReadPdfPages(const std::string& path, int& pages)
{
    int status = 0;
    const std::string check = RunTool({"qpdf", "--check", path}, &status);
    CImageIO io(CImageIO::typePDF, false);
    pages = io.GetPageCount(path);
    return status == 0 && pages > 0;
}

// Both documents of dir as they are; false when one cannot be read.
bool ReadState(const std::string& dir, State& state)
{
    return ReadPages(dir + "/doc.tif", state.m_tiff) &&
           ReadPdfPages(dir + "/doc.pdf", state.m_iPdf);
}

// The two documents of a run.
bool MakeDocuments(const std::string& dir)
{
    std::vector<std::string> pdfPages;
    for (int k = 0; k < kFirstPdfPages; ++k)
        pdfPages.push_back("q" + std::to_string(k));
    CImageIO io(CImageIO::typeTIFF, false);
    return WritePages(dir + "/doc.tif", FirstPages()) && WritePages(dir + "/pdf.tif", pdfPages) &&
           io.ConvertTiffToPdf(dir + "/pdf.tif", dir + "/doc.pdf", true);
}

std::string ScanPath(const std::string& dir, int i)
{
    return dir + "/scan-" + std::to_string(i) + ".tif";
}

void Journal(const std::string& dir, const std::string& line)
{
    std::ofstream(dir + "/journal", std::ios::app) << line << std::endl;
}

// Replays the child's file calls: a scan may be removed only while the
// documents' data and their names in the folder are on disk. Empty when
// every removal was so; else what went wrong.
std::string CheckSyncOrder(const std::string& dir, const std::string& trace)
{
    const std::set<std::string> docs = {dir + "/doc.tif", dir + "/doc.pdf"};
    std::set<std::string> dirty; // files written since their last sync
    bool docNameSynced = true;   // no rename to a document since its folder's sync
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        char op = 0;
        std::string a, b;
        fields >> op >> a >> b;
        switch (op)
        {
        case 'W':
            dirty.insert(a);
            break;
        case 'S':
            dirty.erase(a);
            docNameSynced = docNameSynced || a == dir;
            break;
        case 'R':
        case 'L':
            // The name now stands for what was written under the old one.
            if (op == 'R' && dirty.erase(a))
                dirty.insert(b);
            else if (op == 'R')
                dirty.erase(b);
            docNameSynced = docNameSynced && !docs.count(b);
            break;
        case 'U':
            if (files::BaseName(a).rfind("scan-", 0) != 0)
                break;
            for (const std::string& doc : docs)
                if (dirty.count(doc) || !docNameSynced)
                    return "removed " + a + " before " + doc + " was on disk";
            break;
        default:
            break;
        }
    }
    return std::string();
}

// A display of the test's own for the children's progress windows, so that
// they never stand over the windows of the tests beside this one.
class CPrivateDisplay
{
  public:
    CPrivateDisplay()
    {
        // A number of this process's own: servers that pick a free number
        // themselves race with the others starting beside them.
        for (int attempt = 0; attempt < 8 && m_strName.empty(); ++attempt)
            Start(":" + std::to_string(200 + (int(::getpid()) * 7 + attempt * 1013) % 30000));
    }
    ~CPrivateDisplay() { Stop(); }
    // Empty when no server started.
    const std::string& Name() const { return m_strName; }

  private:
    void Start(const std::string& name)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        // The server writes its number to this descriptor once it takes clients.
        const int ready = 3;
        const std::string fd = std::to_string(ready);
        const char* argv[] = {"Xvfb",       name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                              "800x600x24", "-nolisten",  "tcp",        "-ac",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], ready);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Read to the end of the line, and kept open while the server runs:
        // a server that writes to a closed pipe dies of it.
        m_iReady = fds[0];
        std::string number;
        char c = 0;
        while (m_pid > 0 && ::read(m_iReady, &c, 1) == 1 && c != '\n')
            number.push_back(c);
        if (c == '\n' && !number.empty())
            m_strName = name;
        else
            Stop();
    }
    void Stop()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        if (m_iReady >= 0)
            ::close(m_iReady);
        m_iReady = -1;
    }

    pid_t m_pid = -1;
    int m_iReady = -1;
    std::string m_strName;
};

pid_t StartWorker(const std::string& dir, int start, const std::string& display, int count = 0)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            env.push_back(*e);
    env.push_back("DISPLAY=" + display);
    env.push_back(std::string(kDirVariable) + "=" + dir);
    env.push_back(std::string(kStartVariable) + "=" + std::to_string(start));
    if (count > 0)
        env.push_back(std::string(kCountVariable) + "=" + std::to_string(count));
    env.push_back("LD_PRELOAD=" TALLYRA_SYNC_TRACE_LIB);
    env.push_back("TALLYRA_SYNC_TRACE=" + dir + "/trace");
    env.push_back("TALLYRA_SYNC_TRACE_DIR=" + dir);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=CrashSafety.DISABLED_Worker";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace

// The child: operations start, start + 1, ... on dir/doc.tif until it is
// killed; the journal says which began, which scans are complete and which
// operations ended.
TEST(CrashSafety, DISABLED_Worker)
{
    const char* dirValue = std::getenv(kDirVariable);
    const char* startValue = std::getenv(kStartVariable);
    if (!dirValue || !startValue)
        GTEST_SKIP() << "only as the child of the kill loop";
    if (!HaveDisplay())
    {
        std::fprintf(stderr, "worker: no display at %s\n", std::getenv("DISPLAY"));
        std::fflush(stderr);
        std::_Exit(3);
    }
    const std::string dir = dirValue;
    const std::string doc = dir + "/doc.tif";
    const char* countValue = std::getenv(kCountVariable);
    WriteSetting(settings::PromptToCollatePages, 0);
    Journal(dir, "ready");
    const int start = std::atoi(startValue);
    const pid_t parent = ::getppid();
    for (int i = start; !countValue || i < start + std::atoi(countValue); ++i)
    {
        // A loop whose test is gone ends; so does the display, at its next
        // reset, once nobody reads its ready pipe.
        if (::getppid() != parent)
            std::_Exit(0);
        Journal(dir, "start " + std::to_string(i));
        CImageIO io(CImageIO::typeTIFF, true);
        const int n = io.GetPageCount(doc);
        bool ok = true;
        if (StepOf(i) == Step::Append || StepOf(i) == Step::Rescan || StepOf(i) == Step::Merge)
        {
            // The scan is complete once it has its name.
            const std::string scan = ScanPath(dir, i);
            ok = WritePages(scan + ".part", ScanPages(i)) &&
                 ::rename((scan + ".part").c_str(), scan.c_str()) == 0;
            Journal(dir, "scan " + std::to_string(i));
            CFilingJob job;
            job.m_strDocument = StepOf(i) == Step::Merge ? dir + "/doc.pdf" : doc;
            job.m_strScanned = scan;
            job.m_iPages = int(ScanPages(i).size());
            job.m_iCommand = StepOf(i) == Step::Rescan ? kCmdRescanLastPage : kCmdAppend;
            ok = ok && FileScannedPages(job, nullptr).m_bFiled;
        }
        else if (StepOf(i) == Step::Reorder)
        {
            std::vector<int> order;
            for (int k = n - 1; k >= 0; --k)
                order.push_back(k);
            ok = io.SortPages(doc, n, order);
        }
        else
            ok = io.DeletePage(doc, 0);
        ASSERT_TRUE(ok) << "operation " << i;
        Journal(dir, "done " + std::to_string(i));
    }
}

TEST(CrashSafety, KilledOperationsLeaveTheOldOrTheCompleteDocumentAndKeepTheScan)
{
    CPrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    CScopedTempDir dir;
    auto waitForReady = [](const std::string& work)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ReadWholeFile(work + "/journal").find("ready") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // How long two rounds of operations take here: the kills fall anywhere in that time.
    long window = 0;
    {
        const std::string work = dir / "calibration";
        ASSERT_TRUE(files::MakeDirectories(work));
        ASSERT_TRUE(MakeDocuments(work));
        const pid_t child = StartWorker(work, 0, display.Name(), 2 * int(Step::Count));
        ASSERT_GT(child, 0);
        waitForReady(work);
        const auto begin = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(child, &status, 0);
        window = long(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - begin)
                          .count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(CheckSyncOrder(work, work + "/trace"), "");
    }
    std::mt19937 random(20261219);
    int kills = 0, midOperation = 0, damaged = 0, lostScans = 0, unsynced = 0;
    std::map<Step, int> hits;
    for (int run = 0; run < kRuns; ++run)
    {
        const std::string work = dir / ("run" + std::to_string(run));
        ASSERT_TRUE(files::MakeDirectories(work));
        ASSERT_TRUE(MakeDocuments(work));
        const int start = int(random() % unsigned(Step::Count));
        const pid_t child = StartWorker(work, start, display.Name());
        ASSERT_GT(child, 0);
        // Killed at a random moment once its loop has begun.
        waitForReady(work);
        std::this_thread::sleep_for(std::chrono::microseconds(long(random() % unsigned(window))));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        ++kills;

        // What the journal says was done, and what was under way.
        std::istringstream journal(ReadWholeFile(work + "/journal"));
        std::string word;
        int value = 0, done = start - 1, started = start - 1;
        std::set<int> scans;
        while (journal >> word)
        {
            if (word == "ready")
                continue;
            journal >> value;
            if (word == "done")
                done = value;
            else if (word == "start")
                started = value;
            else if (word == "scan")
                scans.insert(value);
        }
        State before = FirstState();
        for (int i = start; i <= done; ++i)
            before = StatesOf(i, before).back();
        std::vector<State> states = {before};
        if (started > done)
        {
            ++midOperation;
            ++hits[StepOf(started)];
            states = StatesOf(started, before);
        }
        else
        {
            // Killed between two operations; the next may have begun.
            const auto next = StatesOf(done + 1, before);
            states.insert(states.end(), next.begin() + 1, next.end());
        }

        State actual;
        const bool readable = ReadState(work, actual);
        if (!readable || std::find(states.begin(), states.end(), actual) == states.end())
        {
            ++damaged;
            ADD_FAILURE() << "run " << run << ": the document after operation " << started
                          << " is neither of its states";
        }
        else if (started > done && scans.count(started) && actual == states.front() &&
                 !files::FileExists(ScanPath(work, started)))
        {
            ++lostScans;
            ADD_FAILURE() << "run " << run << ": scan " << started << " is gone, its pages too";
        }
        const std::string order = CheckSyncOrder(work, work + "/trace");
        if (!order.empty())
        {
            ++unsynced;
            ADD_FAILURE() << "run " << run << ": " << order;
        }
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
    }
    // The figures for the record.
    std::printf("kills=%d during-an-operation=%d (append %d, reorder %d, delete %d, rescan %d, "
                "pdf merge %d) damaged=%d lost-scans=%d removed-before-synced=%d window=%ldms\n",
                kills, midOperation, hits[Step::Append], hits[Step::Reorder], hits[Step::Delete],
                hits[Step::Rescan], hits[Step::Merge], damaged, lostScans, unsynced, window / 1000);
    EXPECT_GT(midOperation, kRuns / 2) << "the kills must land inside operations";
}
