#include "documents/Ghostscript.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace
{

std::atomic<bool> g_bGsInstanceExists{false};

// Captured output: written by the worker, read by the waiting thread.
std::mutex g_OutputLock;
std::string g_strGsStdout;
std::string g_strGsStderr;
struct Chunk
{
    bool m_bError;
    std::string m_strText;
};
std::deque<Chunk> g_PendingChunks;
std::function<void(const std::string&)> g_StdoutListener;
std::function<void(const std::string&)> g_StderrListener;

void DeliverChunks()
{
    for (;;)
    {
        Chunk chunk;
        std::function<void(const std::string&)> listener;
        std::string all;
        {
            std::lock_guard<std::mutex> lock(g_OutputLock);
            if (g_PendingChunks.empty())
                return;
            chunk = std::move(g_PendingChunks.front());
            g_PendingChunks.pop_front();
            listener = chunk.m_bError ? g_StderrListener : g_StdoutListener;
            if (chunk.m_bError)
                all = g_strGsStderr;
        }
        if (listener)
            listener(chunk.m_bError ? all : chunk.m_strText);
    }
}

int GSDLLCALL GsStdinCallback(void*, char*, int)
{
    // No run reads standard input: end of file at once, never a blocked worker.
    return 0;
}

int GsOutput(bool bError, const char* chunk, int len)
{
    if (len <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_OutputLock);
    (bError ? g_strGsStderr : g_strGsStdout).append(chunk, std::size_t(len));
    if ((bError ? bool(g_StderrListener) : bool(g_StdoutListener)))
        g_PendingChunks.push_back({bError, std::string(chunk, std::size_t(len))});
    return len;
}

int GSDLLCALL GsStdoutCallback(void*, const char* chunk, int len)
{
    return GsOutput(false, chunk, len);
}

int GSDLLCALL GsStderrCallback(void*, const char* chunk, int len)
{
    return GsOutput(true, chunk, len);
}

} // namespace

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

CGhostscript::CGhostscript(CGhostscriptArgs& args) : m_pfnPoll(args.m_pfnPoll)
{
    if (g_bGsInstanceExists.exchange(true))
        return; // the other run keeps its instance
    m_bOwnsInstanceFlag = true;
    {
        std::lock_guard<std::mutex> lock(g_OutputLock);
        g_strGsStdout.clear();
        g_strGsStderr.clear();
        g_PendingChunks.clear();
    }
    if (!GetModule())
        return;
    m_pfnRevision = reinterpret_cast<PFN_gsapi_revision>(GetProc("gsapi_revision"));
    m_pfnNewInstance = reinterpret_cast<PFN_gsapi_new_instance>(GetProc("gsapi_new_instance"));
    m_pfnDeleteInstance =
        reinterpret_cast<PFN_gsapi_delete_instance>(GetProc("gsapi_delete_instance"));
    m_pfnSetStdio = reinterpret_cast<PFN_gsapi_set_stdio>(GetProc("gsapi_set_stdio"));
    m_pfnInitWithArgs = reinterpret_cast<PFN_gsapi_init_with_args>(GetProc("gsapi_init_with_args"));
    m_pfnRunStringWithLength =
        reinterpret_cast<PFN_gsapi_run_string_with_length>(GetProc("gsapi_run_string_with_length"));
    m_pfnExit = reinterpret_cast<PFN_gsapi_exit>(GetProc("gsapi_exit"));
    m_pfnAddControlPath =
        reinterpret_cast<PFN_gsapi_add_control_path>(GetProc("gsapi_add_control_path"));
    if (!m_pfnRevision || !m_pfnNewInstance || !m_pfnDeleteInstance || !m_pfnSetStdio ||
        !m_pfnInitWithArgs || !m_pfnRunStringWithLength || !m_pfnExit || !m_pfnAddControlPath)
        return;
    // There are no display callbacks on this platform.
    if (args.m_nDisplayHandle != 0)
        return;

    char** argv = args.BuildArgv();
    const int argc = int(args.Args().size());
    const std::vector<std::string> readable = args.m_readablePaths;
    m_iLastResult = Call(
        [this, argv, argc, &readable]() -> int
        {
            void* instance = nullptr;
            int code = m_pfnNewInstance(&instance, nullptr);
            if (code != 0 || !instance)
                return code != 0 ? code : -1;
            m_pInstance = instance;
            code = m_pfnSetStdio(instance, GsStdinCallback, GsStdoutCallback, GsStderrCallback);
            if (code != 0)
                return code;
            for (const std::string& path : readable)
            {
                code = m_pfnAddControlPath(instance, GS_PERMIT_FILE_READING, path.c_str());
                if (code != 0)
                    return code;
            }
            code = m_pfnInitWithArgs(instance, argc, argv);
            m_bInitialised = code == 0;
            return code;
        });
}

CGhostscript::~CGhostscript()
{
    if (m_pInstance)
    {
        void* instance = m_pInstance;
        const bool initialised = m_bInitialised;
        Call(
            [this, instance, initialised]() -> int
            {
                if (initialised)
                    m_pfnExit(instance);
                m_pfnDeleteInstance(instance);
                return 0;
            });
        m_pInstance = nullptr;
    }
    if (m_bOwnsInstanceFlag)
        g_bGsInstanceExists = false;
}

bool CGhostscript::Failed() const
{
    return !IsLoaded() || !m_pInstance || !m_bInitialised || m_iLastResult != 0;
}

int CGhostscript::RunString(const char* pszText, int iLength)
{
    if (Failed() || !pszText)
        return -1;
    const std::size_t whole = std::strlen(pszText);
    const std::size_t len =
        iLength <= 0 ? whole : std::min<std::size_t>(whole, std::size_t(iLength));
    void* instance = m_pInstance;
    m_iLastResult = Call(
        [this, instance, pszText, len]() -> int
        {
            int exitCode = 0;
            return m_pfnRunStringWithLength(instance, pszText, unsigned(len), 0, &exitCode);
        });
    return m_iLastResult;
}

bool CGhostscript::GetRevision(gsapi_revision_t& revision)
{
    if (!m_pfnRevision)
        return false;
    return m_pfnRevision(&revision, int(sizeof revision)) == 0;
}

int CGhostscript::Call(const std::function<int()>& call)
{
    std::mutex lock;
    std::condition_variable cv;
    std::atomic<bool> done{false};
    int result = -1;
    std::thread worker(
        [&]
        {
            const int code = call();
            std::lock_guard<std::mutex> guard(lock);
            result = code;
            done = true;
            cv.notify_all();
        });
    const bool pump = m_pfnPoll && wxThread::IsMain();
    {
        // Only the windows this run disabled are enabled again.
        std::unique_ptr<wxWindowDisabler> disabler;
        if (pump && wxTheApp)
            disabler = std::make_unique<wxWindowDisabler>();
        std::unique_lock<std::mutex> guard(lock);
        while (!done)
        {
            cv.wait_for(guard, std::chrono::milliseconds(pump ? 10 : 50),
                        [&] { return done.load(); });
            guard.unlock();
            DeliverChunks();
            if (pump && !done)
                m_pfnPoll();
            guard.lock();
        }
    }
    worker.join();
    DeliverChunks();
    return result;
}
