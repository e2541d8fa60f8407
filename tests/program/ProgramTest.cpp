// The program started and ended as a user's session would.

#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/uiaction.h>

namespace
{

std::string CommandOutput(const std::string& command)
{
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return std::string();
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// The id of a window with this title on the display, of process pid when it
// is not 0 (tests run in parallel on one display, each with a program of its
// own); empty when there is none.
std::string WindowId(const std::string& title, pid_t pid = 0)
{
    const std::string tree = CommandOutput("xwininfo -root -tree 2>/dev/null");
    const std::string quoted = "\"" + title + "\"";
    for (std::size_t at = tree.find(quoted); at != std::string::npos;
         at = tree.find(quoted, at + 1))
    {
        const std::size_t line = tree.rfind('\n', at) + 1;
        const std::size_t id = tree.find("0x", line);
        if (id == std::string::npos || id > at)
            continue;
        const std::string window = tree.substr(id, tree.find(' ', id) - id);
        if (pid == 0 || CommandOutput("xprop -id " + window + " _NET_WM_PID 2>/dev/null")
                                .find("= " + std::to_string(pid) + "\n") != std::string::npos)
            return window;
    }
    return std::string();
}

bool WindowTitled(const std::string& title, pid_t pid = 0)
{
    return !WindowId(title, pid).empty();
}

// Starts the program with home as its home and settings folder and the
// variables in environment; what it writes to standard error goes to
// home/stderr.txt.
pid_t StartProgram(const CScopedTempDir& home,
                   const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    pid_t pid = ::fork();
    if (pid == 0)
    {
        const int err = ::open((home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            ::dup2(err, 2);
        ::setenv("HOME", home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::string program = std::string(TALLYRA_BIN_DIR) + "/tallyra";
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Starts the program with home as its home and settings folder, waits for
// its sheet, then ends it as a logout would. FALSE when the sheet never showed.
bool RunOneSession(const CScopedTempDir& home)
{
    const pid_t pid = StartProgram(home);
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i)
    {
        shown = WindowTitled("Tallyra", pid);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return shown;
}

} // namespace

TEST(Program, FirstSessionShowsTheSheetAndSavesItsSettingsAtTheEnd)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    CScopedTempDir home;
    ASSERT_TRUE(files::MakeDirectories(home / "Documents/My Bills"));
    WriteWholeFile(home / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    EXPECT_TRUE(RunOneSession(home));

    std::string conf = ReadWholeFile(home / "QVX/Tallyra.conf");
    for (const char* value : {"MyBillsRootDir=", "X=", "Y=", "Width=", "Height=", "IsMaximized=0"})
        EXPECT_NE(conf.find(value), std::string::npos) << value << " missing in:\n" << conf;
    EXPECT_NE(conf.find("MyBillsRootDir=" + home.Path() + "/Documents/My Bills"), std::string::npos)
        << conf;
    EXPECT_TRUE(files::IsRegularFile(home / "Documents/My Bills/Tallyra.mdb"));
}

TEST(Program, AProfileWithGroupsAndKeysTwiceStartsAndKeepsThem)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    CScopedTempDir home;
    ASSERT_TRUE(files::MakeDirectories(home / "bills"));
    ASSERT_TRUE(files::MakeDirectories(home / "QVX"));
    WriteWholeFile(home / "QVX/Tallyra.conf",
                   "[Filing\\ Settings]\nWordSeparator=-\nWordSeparator=_\n[Settings]\nX=10\n"
                   "[Filing\\ Settings]\nMyBillsRootDir=" +
                       home.Path() + "/bills\n[TipOfTheDay]\nStartUp=1\n");
    EXPECT_TRUE(RunOneSession(home));
    EXPECT_FALSE(WindowTitled("wxWidgets Debug Alert"));
    const std::string conf = ReadWholeFile(home / "QVX/Tallyra.conf");
    EXPECT_NE(conf.find("WordSeparator=-\nWordSeparator=_\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("MyBillsRootDir=" + home.Path() + "/bills\n"), std::string::npos) << conf;
    EXPECT_TRUE(files::IsRegularFile(home / "bills/Tallyra.mdb"));
}

// Sends SIGTERM, as a logout does, and waits up to limit for the program to
// end; FALSE when it did not (it is then killed). status is its wait status.
bool EndWithin(pid_t pid, std::chrono::milliseconds limit, int& status)
{
    const auto start = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    while (std::chrono::steady_clock::now() - start < limit)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// Starts the program with home as its home and settings folder, ends it with
// SIGTERM delayMs after its sheet showed, and gives the exit status; -1 when
// it never showed its sheet or did not end within 20 seconds (then killed).
int EndSessionAfter(const CScopedTempDir& home, int delayMs)
{
    const pid_t pid = StartProgram(home);
    // The sheet's own window: the toolkit's leader window carries the
    // program's name as its class from the toolkit's start on.
    bool shown = false;
    for (int i = 0; i < 800 && !shown; ++i)
    {
        shown = WindowTitled("Tallyra\": (\"tallyra", pid);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    int status = 0;
    if (!EndWithin(pid, std::chrono::seconds(20), status))
        return -1;
    return shown && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, ASessionEndedAroundTheStartUpDialogsEndsCleanlyAndSavesTheSettings)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    // From the moment the sheet shows (before its first-paint dialogs) to
    // well after the tip of the day opened.
    for (int delay : {0, 5, 30, 100, 400})
    {
        CScopedTempDir home;
        ASSERT_TRUE(files::MakeDirectories(home / "bills"));
        ASSERT_TRUE(files::MakeDirectories(home / "QVX"));
        WriteWholeFile(home / "QVX/Tallyra.conf",
                       "[Filing\\ Settings]\nMyBillsRootDir=" + home.Path() +
                           "/bills\n[TipOfTheDay]\nStartUp=1\n");
        EXPECT_EQ(EndSessionAfter(home, delay), 0) << "SIGTERM " << delay << " ms after the sheet";
        // The windows were built without a complaint of the toolkit.
        const std::string errors = ReadWholeFile(home / "stderr.txt");
        EXPECT_EQ(errors.find("Gtk-CRITICAL"), std::string::npos) << errors;
        const std::string conf = ReadWholeFile(home / "QVX/Tallyra.conf");
        for (const char* value : {"MyBillsRootDir=", "X=", "Y=", "IsMaximized=0"})
            EXPECT_NE(conf.find(value), std::string::npos)
                << value << " after " << delay << " ms:\n"
                << conf;
    }
}

namespace
{

// The centre of a window on the screen, from xwininfo.
wxPoint WindowCentre(const std::string& id)
{
    const std::string info = CommandOutput("xwininfo -id " + id + " 2>/dev/null");
    auto number = [&info](const char* label)
    {
        std::size_t at = info.find(label);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    return wxPoint(number("Absolute upper-left X:") + number("Width:") / 2,
                   number("Absolute upper-left Y:") + number("Height:") / 2);
}

// Waits for a window of the process with this title (present or gone).
bool WaitForWindow(const std::string& title, pid_t pid, bool bPresent, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (WindowTitled(title, pid) == bPresent)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(Program, QuittingRightAfterScannerFaultsEndsAtOnceWithTheSettingsWrittenByKeyboard)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    // A session whose scanner jams at every sheet; it scans from the flatbed
    // without asking, and shows no tip at start.
    CScopedTempDir home;
    ASSERT_TRUE(files::MakeDirectories(home / "bills/Gas Co/123"));
    ASSERT_TRUE(files::MakeDirectories(home / "QVX"));
    ASSERT_TRUE(files::MakeDirectories(home / "sane"));
    WriteWholeFile(home / "QVX/Tallyra.conf", "[Filing\\ Settings]\nMyBillsRootDir=" + home.Path() +
                                                  "/bills\n[TipOfTheDay]\nStartUp=1\n[Preference\\ "
                                                  "Settings]\nPromptToLoadFeeder=0\n");
    WriteWholeFile(home / "sane/dll.conf", "test\n");
    WriteWholeFile(home / "sane/test.conf", "read-status-code \"SANE_STATUS_JAMMED\"\n");
    const pid_t pid = StartProgram(home, {{"SANE_CONFIG_DIR", home / "sane"}});
    const std::string sheet = "Tallyra\": (\"tallyra";
    ASSERT_TRUE(WaitForWindow(sheet, pid, true, 10000));
    // Each fault cancels the backend's reader thread; several make a lock it
    // might leave taken likely.
    const std::string driver = "Noname frontend-tester (test:0)";
    wxUIActionSimulator sim;
    int faults = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Keys go to the window under the pointer: no window manager here.
        sim.MouseMove(WindowCentre(WindowId(sheet, pid)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sim.Char('n', wxMOD_ALT);
        if (!WaitForWindow(driver, pid, true, 10000))
            break;
        ++faults;
        sim.MouseMove(WindowCentre(WindowId(driver, pid)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sim.Char(WXK_RETURN);
        if (!WaitForWindow(driver, pid, false, 5000))
            break;
    }
    EXPECT_EQ(faults, 6) << "the scanner's driver told of each jam";

    // Right after the last fault the session ends, as a logout ends it.
    int status = 0;
    const bool ended = EndWithin(pid, std::chrono::seconds(5), status);
    EXPECT_TRUE(ended) << "the program did not end within 5 seconds";
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_TRUE(std::filesystem::is_empty(home / "bills/Gas Co/123")) << "nothing was filed";
    const std::string conf = ReadWholeFile(home / "QVX/Tallyra.conf");
    for (const char* value : {"X=", "Y=", "Width=", "Height=", "LastAccount=Gas Co"})
        EXPECT_NE(conf.find(value), std::string::npos) << value << " missing in:\n" << conf;
}

TEST(Program, QuittingWhileTheStartUpListsTheScannersEndsOnceTheListIsIn)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    // A new profile: the program lists the local scanners as its sheet shows,
    // and the list takes two seconds.
    CScopedTempDir home;
    ASSERT_TRUE(files::MakeDirectories(home / "bills"));
    ASSERT_TRUE(files::MakeDirectories(home / "QVX"));
    ASSERT_TRUE(files::MakeDirectories(home / "sane"));
    WriteWholeFile(home / "QVX/Tallyra.conf",
                   "[Filing\\ Settings]\nMyBillsRootDir=" + home.Path() + "/bills\n");
    WriteWholeFile(home / "sane/dll.conf", "test\n");
    const std::string log = home / "lists.txt";
    const pid_t pid = StartProgram(
        home, {{"SANE_CONFIG_DIR", home / "sane"},
               {"LD_PRELOAD", std::string(TALLYRA_BIN_DIR) + "/../tests/libtallyra_slow_device_list.so"},
               {"TALLYRA_TEST_LIST_DELAY_MS", "2000"},
               {"TALLYRA_TEST_LIST_LOG", log}});
    ASSERT_TRUE(WaitForWindow("Tallyra\": (\"tallyra", pid, true, 10000));
    bool listing = false;
    for (int i = 0; i < 250 && !listing; ++i)
    {
        listing = ReadWholeFile(log) == "listing\n";
        if (!listing)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(listing) << "the start-up list began: " << ReadWholeFile(log);

    // The session ends, as a logout ends it, while the list is being taken.
    int status = 0;
    const bool ended = EndWithin(pid, std::chrono::seconds(5), status);
    EXPECT_TRUE(ended) << "the program did not end within 5 seconds";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The backends were left only once the list was in.
    EXPECT_EQ(ReadWholeFile(log), "listing\nlisted\n");
    const std::string conf = ReadWholeFile(home / "QVX/Tallyra.conf");
    for (const char* value : {"X=", "Y=", "Width=", "Height="})
        EXPECT_NE(conf.find(value), std::string::npos) << value << " missing in:\n" << conf;
}
