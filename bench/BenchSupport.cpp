/*
 * Points the process's home, configuration, documents and temporary folders at a fresh temporary
 * tree, then starts wxWidgets without entering its main loop. StartBench has to come first, since
 * it fills the home path and creates the event loop that PumpUntilSeconds then turns by hand.
 * Programs started by RunProgram inherit the changed environment and so work in the same tree.
 * EndBench deletes the tree and ends the process.
 */
#include "bench/BenchSupport.h"

#include "core/Profile.h"
#include "platform/fs/Files.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

extern char** environ;

namespace
{

std::string g_strHome;
wxEventLoopBase* g_pLoop = nullptr;

} // namespace

bool StartBench(int argc, char** argv)
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tallyra-bench-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        return false;
    g_strHome = name.data();
    ::setenv("HOME", g_strHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_strHome + "/.config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (g_strHome + "/Documents").c_str(), 1);
    std::filesystem::create_directories(g_strHome + "/tmp");
    ::setenv("TMPDIR", (g_strHome + "/tmp").c_str(), 1);
    // SANE's test backend alone, for the program and the reference tools.
    std::filesystem::create_directories(g_strHome + "/sane");
    // 5 is the length of "test\n" without its terminator.
    files::WriteFileAtomically(g_strHome + "/sane/dll.conf", "test\n", 5);
    ::setenv("SANE_CONFIG_DIR", (g_strHome + "/sane").c_str(), 1);
    // Comes after the setenv calls, so that the profile is looked up under the private home.
    std::filesystem::create_directories(GetProfileFolder());
    ReloadProfile();

    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    // Only the program name is passed on, so the toolkit never parses the benchmark's own
    // arguments.
    char* wxArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !wxEntryStart(wxArgc, wxArgv))
    {
        std::fprintf(stderr, "%s: needs a display (run it under xvfb-run)\n", argv[0]);
        return false;
    }
    wxInitAllImageHandlers();
    // SetActiveTarget returns the previous target, which the caller must delete. Logging to stderr
    // avoids message boxes that would stall an unattended run.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    g_pLoop = wxTheApp->GetTraits()->CreateEventLoop();
    wxEventLoopBase::SetActive(g_pLoop);
    return true;
}

void EndBench(int code)
{
    // With an error_code, a failed removal does not throw and the exit code still gets out.
    std::error_code ec;
    std::filesystem::remove_all(g_strHome, ec);
    // _Exit does not flush stdio buffers.
    std::fflush(nullptr);
    std::_Exit(code);
}

const std::string& BenchHome()
{
    return g_strHome;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Handles one event per round, or waits up to 5 ms when idle. The time limit is checked between
// rounds only, so a slow handler can overrun it.
bool PumpUntilSeconds(const std::function<bool()>& done, double timeout)
{
    const double end = Now() + timeout;
    while (!done())
    {
        if (Now() > end)
            return false;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && loop->Pending())
            loop->Dispatch();
        else if (wxTheApp->HasPendingEvents())
            wxTheApp->ProcessPendingEvents();
        else if (loop)
            loop->DispatchTimeout(5);
    }
    return true;
}

int RunProgram(const std::vector<std::string>& argv, bool bShowOutput, double timeout)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!bShowOutput)
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    // Returns an error number instead of setting errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    // A tool that hangs must not hang the run.
    const double end = Now() + timeout;
    int status = 0;
    for (;;)
    {
        // WNOHANG gives 0 while the child runs, so its end is noticed about a millisecond late at
        // worst.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (Now() > end)
        {
            std::fprintf(stderr, "%s: still running after %.0f s, killed\n", args[0], timeout);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(1000);
    }
    // Exit codes are 0 to 255, so -1 cannot be mistaken for one; a child ended by a signal also
    // gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Report(const std::string& name, int pages, double seconds)
{
    std::printf("measure=%s pages=%d seconds=%.4f\n", name.c_str(), pages, seconds);
    std::fflush(stdout);
}
