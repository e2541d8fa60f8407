// The program started and ended as a user's session would.

#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// A window with this title on the display, of process pid when it is not 0
// (tests run in parallel on one display, each with a program of its own).
bool WindowTitled(const std::string& title, pid_t pid = 0)
{
    const std::string tree = CommandOutput("xwininfo -root -tree 2>/dev/null");
    const std::string quoted = "\"" + title + "\"";
    for (std::size_t at = tree.find(quoted); at != std::string::npos;
         at = tree.find(quoted, at + 1))
    {
        if (pid == 0)
            return true;
        const std::size_t line = tree.rfind('\n', at) + 1;
        const std::size_t id = tree.find("0x", line);
        if (id == std::string::npos || id > at)
            continue;
        const std::string window = tree.substr(id, tree.find(' ', id) - id);
        // Only a window on the screen: the sheet exists, unmapped, before the
        // program is ready for the end of the session.
        if (CommandOutput("xprop -id " + window + " _NET_WM_PID 2>/dev/null")
                    .find("= " + std::to_string(pid) + "\n") != std::string::npos &&
            CommandOutput("xwininfo -id " + window + " 2>/dev/null").find("IsViewable") !=
                std::string::npos)
            return true;
    }
    return false;
}

// Starts the program with home as its home and settings folder; what it
// writes to standard error goes to home/stderr.txt.
pid_t StartProgram(const CScopedTempDir& home)
{
    pid_t pid = ::fork();
    if (pid == 0)
    {
        const int err = ::open((home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            ::dup2(err, 2);
        ::setenv("HOME", home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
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
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 400; ++i)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return shown && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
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
