#include "documents/Ghostscript.h"

#include "core/DebugLog.h"
#include "core/ProgramPaths.h"
#include "documents/GhostscriptBoxFrames.h"
#include "documents/GhostscriptBusyDlg.h"
#include "platform/fs/Files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace
{

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_bGsInstanceExists{false};
std::atomic<bool> g_bGsRunStopped{false};
std::atomic<long long> g_iTimeLimitMs{120000};

// What a run may print: the program's runs print a few lines; more is a
// document printing without end.
constexpr std::size_t kMaxOutput = 8u << 20;
// When the window with Stop appears over a run on the main thread.
constexpr auto kBusyWindowAfter = std::chrono::milliseconds(1500);
// A run that stops is killed; the result it reports then.
constexpr int kStoppedCode = -100;

// Captured output: filled and read on the waiting thread, read by any thread.
std::mutex g_OutputLock;
std::string g_strGsStdout;
std::string g_strGsStderr;
std::function<void(const std::string&)> g_StdoutListener;
std::function<void(const std::string&)> g_StderrListener;

// Keeps the chunk; FALSE once the run has printed more than it may.
bool TakeOutput(bool bError, const std::string& chunk)
{
    std::function<void(const std::string&)> listener;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(g_OutputLock);
        std::string& all = bError ? g_strGsStderr : g_strGsStdout;
        if (all.size() + chunk.size() > kMaxOutput)
            return false;
        all += chunk;
        listener = bError ? g_StderrListener : g_StdoutListener;
        if (listener)
            text = bError ? all : chunk;
    }
    if (listener)
        listener(text);
    return true;
}

// The box program: next to the program, or in the bin folder beside the
// tests' and benchmarks' folders of a build.
std::string BoxProgram()
{
    const std::string folder = ProgramFolder();
    for (const char* relative : {"tallyra-gs", "../bin/tallyra-gs"})
    {
        const std::string path = files::JoinPath(folder, relative);
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

// The file of the library that holds the function: the box opens exactly the
// library this process found.
std::string LibraryFileOf(void* pfn)
{
    Dl_info info{};
    if (!pfn || ::dladdr(pfn, &info) == 0 || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

} // namespace

// The box process of one run and the program's end of its socket.
class CGhostscriptBox
{
  public:
    explicit CGhostscriptBox(GsPollFunc pfnPoll)
        : m_pfnPoll(pfnPoll), m_Start(Clock::now()),
          m_Deadline(m_Start + std::chrono::milliseconds(g_iTimeLimitMs.load()))
    {
    }
    ~CGhostscriptBox()
    {
        Kill();
        CloseBusyWindow();
        if (!m_strFolder.empty())
        {
            // Whatever the run left in its own folder goes with it; links
            // in it are removed, never followed.
            std::error_code ec;
            std::filesystem::remove_all(m_strFolder, ec);
        }
    }

    bool Start(const std::string& strLibrary, const std::vector<std::string>& args,
               const std::vector<std::string>& readable);
    // Sends one command and waits for its result. FALSE when the run was
    // stopped or the box ended first (it is gone then).
    bool Command(char cType, const std::string& strData, bool& bInstance, int& iCode);
    // Ends the box after its last command's answer.
    void Finish();
    bool Alive() const { return m_pid > 0; }

  private:
    bool Wait(bool& bInstance, int& iCode);
    void Stop(const char* pszWhy);
    void Kill();
    void CloseBusyWindow();

    GsPollFunc m_pfnPoll;
    Clock::time_point m_Start;
    Clock::time_point m_Deadline;
    pid_t m_pid = -1;
    int m_iSocket = -1;
    std::string m_strFolder;
    std::string m_strBuffer;
    CGhostscriptBusyDlg* m_pBusy = nullptr;
};

bool CGhostscriptBox::Start(const std::string& strLibrary, const std::vector<std::string>& args,
                            const std::vector<std::string>& readable)
{
    const std::string program = BoxProgram();
    const std::string temp = files::PrivateTempFolder();
    if (program.empty() || temp.empty() || strLibrary.empty())
    {
        GetDebugLog().Write("CGhostscript::Start::no box (program %s, folder %s)", program.c_str(),
                            temp.c_str());
        return false;
    }
    std::string templ = files::JoinPath(temp, "gs-XXXXXX");
    if (!::mkdtemp(templ.data()))
        return false;
    m_strFolder = templ;

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The program's working folder stays, for relative file names; the
    // interpreter may use none of its files unless they are granted.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // A group of its own, so that a kill reaches whatever it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK);

    // A clean environment: the interpreter's own variables (GS_OPTIONS,
    // GS_LIB) never come from the program's, and its temporary folder is the box.
    std::vector<std::string> env = {"TMPDIR=" + m_strFolder, "TMP=" + m_strFolder,
                                    "TEMP=" + m_strFolder,   "HOME=" + m_strFolder,
                                    "PATH=/usr/bin:/bin",    "LC_ALL=C"};
    // The sanitizer builds' run-time options (their tests set them).
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = "tallyra-gs";
    char* argv[] = {name.data(), nullptr};

    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    m_iSocket = sv[0];
    if (rc != 0)
    {
        m_pid = -1;
        GetDebugLog().Write("CGhostscript::Start::posix_spawn %s failed, errno %d", program.c_str(),
                            rc);
        return false;
    }

    bool ok = gsbox::SendFrame(m_iSocket, gsbox::kLibrary, strLibrary);
    for (const std::string& arg : args)
        ok = ok && gsbox::SendFrame(m_iSocket, gsbox::kArgument, arg);
    for (const std::string& path : readable)
        ok = ok && gsbox::SendFrame(m_iSocket, gsbox::kReadable, path);
    return ok;
}

bool CGhostscriptBox::Command(char cType, const std::string& strData, bool& bInstance, int& iCode)
{
    if (!Alive())
        return false;
    if (!gsbox::SendFrame(m_iSocket, cType, strData))
    {
        Stop("the box is gone");
        return false;
    }
    return Wait(bInstance, iCode);
}

bool CGhostscriptBox::Wait(bool& bInstance, int& iCode)
{
    const bool bPump = m_pfnPoll && wxThread::IsMain() && wxTheApp;
    // Only the windows this run disabled are enabled again; the window with
    // Stop stays usable.
    std::unique_ptr<wxWindowDisabler> disabler;
    if (bPump)
        disabler = std::make_unique<wxWindowDisabler>(m_pBusy);
    for (;;)
    {
        std::vector<gsbox::Frame> frames;
        if (!gsbox::TakeFrames(m_strBuffer, frames))
        {
            Stop("a damaged answer");
            return false;
        }
        for (const gsbox::Frame& frame : frames)
        {
            if (frame.m_cType == gsbox::kStdout || frame.m_cType == gsbox::kStderr)
            {
                if (!TakeOutput(frame.m_cType == gsbox::kStderr, frame.m_strData))
                {
                    Stop("endless output");
                    return false;
                }
            }
            else if (frame.m_cType != gsbox::kResult ||
                     !gsbox::ParseResult(frame.m_strData, bInstance, iCode))
            {
                Stop("a damaged answer");
                return false;
            }
            else
                return true; // frames after the result cannot come before the next command
        }

        const Clock::time_point now = Clock::now();
        if (now >= m_Deadline)
        {
            Stop("time limit");
            return false;
        }
        if (m_pBusy && m_pBusy->IsStopped())
        {
            Stop("stopped by the user");
            return false;
        }
        if (bPump && !m_pBusy && now - m_Start >= kBusyWindowAfter)
        {
            // Made after the disabler, so it starts enabled.
            m_pBusy = new CGhostscriptBusyDlg(wxTheApp->GetTopWindow());
            m_pBusy->Show();
        }

        struct pollfd pfd = {m_iSocket, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_Deadline - now).count();
        const int timeout = int(std::min<long long>(left, bPump ? 10 : 50));
        const int ready = ::poll(&pfd, 1, std::max(timeout, 0));
        if (ready > 0)
        {
            char buf[65536];
            const ssize_t got = ::read(m_iSocket, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            {
                Stop("the interpreter ended");
                return false;
            }
            if (got > 0)
                m_strBuffer.append(buf, std::size_t(got));
        }
        if (bPump)
            m_pfnPoll();
    }
}

void CGhostscriptBox::Finish()
{
    if (!Alive())
        return;
    ::close(m_iSocket);
    m_iSocket = -1;
    // It ends right after its last answer; one that does not is ended. Its
    // process descriptor wakes the wait the moment it ends (each page a
    // viewer shows is one run).
    // (glibc 2.36 declares pidfd_open without C linkage.)
    const int pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now())
    {
        const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
        {
            m_pid = -1;
            break;
        }
        if (pidfd >= 0)
        {
            struct pollfd pfd = {pidfd, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            ::poll(&pfd, 1, int(left) + 1);
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (pidfd >= 0)
        ::close(pidfd);
    if (m_pid > 0)
        Kill();
}

void CGhostscriptBox::Stop(const char* pszWhy)
{
    g_bGsRunStopped = true;
    GetDebugLog().Write("CGhostscript::Stop::%s", pszWhy);
    Kill();
}

void CGhostscriptBox::Kill()
{
    if (m_iSocket >= 0)
    {
        ::close(m_iSocket);
        m_iSocket = -1;
    }
    if (m_pid > 0)
    {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        m_pid = -1;
    }
}

void CGhostscriptBox::CloseBusyWindow()
{
    if (m_pBusy)
    {
        // Gone at once; the toolkit deletes it when it is idle.
        m_pBusy->Hide();
        m_pBusy->Destroy();
        m_pBusy = nullptr;
    }
}

std::string GsStdout()
{
    std::lock_guard<std::mutex> lock(g_OutputLock);
    return g_strGsStdout;
}

std::string GsStderr()
{
    std::lock_guard<std::mutex> lock(g_OutputLock);
    return g_strGsStderr;
}

void SetGsStdoutListener(std::function<void(const std::string&)> listener)
{
    std::lock_guard<std::mutex> lock(g_OutputLock);
    g_StdoutListener = std::move(listener);
}

void SetGsStderrListener(std::function<void(const std::string&)> listener)
{
    std::lock_guard<std::mutex> lock(g_OutputLock);
    g_StderrListener = std::move(listener);
}

bool GsRunStopped()
{
    return g_bGsRunStopped;
}

std::chrono::milliseconds SetGsTimeLimit(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(g_iTimeLimitMs.exchange(limit.count()));
}

int GsPollPumpMessages()
{
    if (wxTheApp)
    {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->ProcessIdle())
        {
        }
    }
    return 1;
}

CGhostscript::CGhostscript(CGhostscriptArgs& args)
{
    if (g_bGsInstanceExists.exchange(true))
        return; // the other run keeps its instance
    m_bOwnsInstanceFlag = true;
    g_bGsRunStopped = false;
    {
        std::lock_guard<std::mutex> lock(g_OutputLock);
        g_strGsStdout.clear();
        g_strGsStderr.clear();
    }
    if (!GetModule())
        return;
    m_pfnRevision = reinterpret_cast<PFN_gsapi_revision>(GetProc("gsapi_revision"));
    // The box needs these; a library without one of them is not used.
    for (const char* name :
         {"gsapi_new_instance", "gsapi_delete_instance", "gsapi_set_stdio", "gsapi_init_with_args",
          "gsapi_run_string_with_length", "gsapi_exit", "gsapi_add_control_path"})
        if (!GetProc(name))
            return;
    if (!m_pfnRevision)
        return;
    // There are no display callbacks on this platform.
    if (args.m_nDisplayHandle != 0)
        return;

    args.BuildArgv();
    m_pBox = std::make_unique<CGhostscriptBox>(args.m_pfnPoll);
    int code = -1;
    if (m_pBox->Start(LibraryFileOf(reinterpret_cast<void*>(m_pfnRevision)), args.Args(),
                      args.m_readablePaths) &&
        m_pBox->Command(gsbox::kInit, std::string(), m_bInstance, code))
    {
        m_bInitialised = m_bInstance && code == 0;
        m_iLastResult = code;
    }
    else
        m_iLastResult = GsRunStopped() ? kStoppedCode : -1;
}

CGhostscript::~CGhostscript()
{
    if (m_pBox)
    {
        bool bInstance = false;
        int code = 0;
        if (m_pBox->Alive() && m_bInstance)
            m_pBox->Command(gsbox::kExit, std::string(), bInstance, code);
        m_pBox->Finish();
        m_pBox.reset();
    }
    if (m_bOwnsInstanceFlag)
        g_bGsInstanceExists = false;
}

bool CGhostscript::Failed() const
{
    return !IsLoaded() || !m_bInstance || !m_bInitialised || m_iLastResult != 0 || !m_pBox ||
           !m_pBox->Alive();
}

int CGhostscript::RunString(const char* pszText, int iLength)
{
    if (Failed() || !pszText)
        return -1;
    const std::size_t whole = std::strlen(pszText);
    const std::size_t len =
        iLength <= 0 ? whole : std::min<std::size_t>(whole, std::size_t(iLength));
    bool bInstance = false;
    int code = -1;
    m_iLastResult = m_pBox->Command(gsbox::kRun, std::string(pszText, len), bInstance, code)
                        ? code
                        : kStoppedCode;
    return m_iLastResult;
}

bool CGhostscript::GetRevision(gsapi_revision_t& revision)
{
    if (!m_pfnRevision)
        return false;
    return m_pfnRevision(&revision, int(sizeof revision)) == 0;
}
