// tallyra-gs: one run of the Ghostscript interpreter in a process of its own,
// so that what a document makes the interpreter do stays in its box. The
// program starts it with the socket to talk over as standard input and output,
// an empty folder of its own as temporary folder, and a clean environment; it
// may read the files it is granted and write its output file.
// A run that does not end is killed by the program; a crash here ends only
// this process.

#include "documents/GhostscriptBoxFrames.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <ghostscript/iapi.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kChannel = 0; // the socket: commands in, output and results out

int GSDLLCALL StdinCallback(void*, char*, int)
{
    return 0; // no run reads standard input
}

int Output(char cType, const char* chunk, int len)
{
    if (len <= 0)
        return 0;
    // Output beyond a frame's size goes in several frames.
    for (int at = 0; at < len;)
    {
        const int n = std::min(len - at, int(gsbox::kMaxFrame));
        if (!gsbox::SendFrame(kChannel, cType, std::string(chunk + at, std::size_t(n))))
            ::_exit(1); // the program is gone
        at += n;
    }
    return len;
}

int GSDLLCALL StdoutCallback(void*, const char* chunk, int len)
{
    return Output(gsbox::kStdout, chunk, len);
}

int GSDLLCALL StderrCallback(void*, const char* chunk, int len)
{
    return Output(gsbox::kStderr, chunk, len);
}

struct Library
{
    PFN_gsapi_new_instance m_pfnNewInstance = nullptr;
    PFN_gsapi_delete_instance m_pfnDeleteInstance = nullptr;
    PFN_gsapi_set_stdio m_pfnSetStdio = nullptr;
    PFN_gsapi_add_control_path m_pfnAddControlPath = nullptr;
    PFN_gsapi_init_with_args m_pfnInitWithArgs = nullptr;
    PFN_gsapi_run_string_with_length m_pfnRunStringWithLength = nullptr;
    PFN_gsapi_exit m_pfnExit = nullptr;

    bool Open(const std::string& strPath)
    {
        void* module = ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return false;
        m_pfnNewInstance =
            reinterpret_cast<PFN_gsapi_new_instance>(::dlsym(module, "gsapi_new_instance"));
        m_pfnDeleteInstance =
            reinterpret_cast<PFN_gsapi_delete_instance>(::dlsym(module, "gsapi_delete_instance"));
        m_pfnSetStdio = reinterpret_cast<PFN_gsapi_set_stdio>(::dlsym(module, "gsapi_set_stdio"));
        m_pfnAddControlPath =
            reinterpret_cast<PFN_gsapi_add_control_path>(::dlsym(module, "gsapi_add_control_path"));
        m_pfnInitWithArgs =
            reinterpret_cast<PFN_gsapi_init_with_args>(::dlsym(module, "gsapi_init_with_args"));
        m_pfnRunStringWithLength = reinterpret_cast<PFN_gsapi_run_string_with_length>(
            ::dlsym(module, "gsapi_run_string_with_length"));
        m_pfnExit = reinterpret_cast<PFN_gsapi_exit>(::dlsym(module, "gsapi_exit"));
        return m_pfnNewInstance && m_pfnDeleteInstance && m_pfnSetStdio && m_pfnAddControlPath &&
               m_pfnInitWithArgs && m_pfnRunStringWithLength && m_pfnExit;
    }
};

bool Answer(bool bInstance, int iCode)
{
    return gsbox::SendFrame(kChannel, gsbox::kResult, gsbox::FormatResult(bInstance, iCode));
}

} // namespace

int main()
{
    // Nothing of the program reaches the interpreter but the socket.
    ::close_range(3, ~0U, 0);
    // The box ends with the program, and never gains rights or leaves a core.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (::getppid() == 1)
        return 1;

    std::string strLibrary;
    std::vector<std::string> args;
    std::vector<std::string> readable;
    gsbox::Frame frame;
    while (gsbox::ReceiveFrame(kChannel, frame) && frame.m_cType != gsbox::kInit)
    {
        if (frame.m_cType == gsbox::kLibrary)
            strLibrary = frame.m_strData;
        else if (frame.m_cType == gsbox::kArgument)
            args.push_back(frame.m_strData);
        else if (frame.m_cType == gsbox::kReadable)
            readable.push_back(frame.m_strData);
        else
            return 1;
    }
    if (frame.m_cType != gsbox::kInit)
        return 1;

    Library gs;
    void* instance = nullptr;
    if (!gs.Open(strLibrary) || gs.m_pfnNewInstance(&instance, nullptr) != 0 || !instance)
        return Answer(false, -100) ? 0 : 1;
    int code = gs.m_pfnSetStdio(instance, StdinCallback, StdoutCallback, StderrCallback);
    for (std::size_t i = 0; code == 0 && i < readable.size(); ++i)
        code = gs.m_pfnAddControlPath(instance, GS_PERMIT_FILE_READING, readable[i].c_str());
    bool bInitialised = false;
    if (code == 0)
    {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        code = gs.m_pfnInitWithArgs(instance, int(args.size()), argv.data());
        bInitialised = code == 0;
    }
    if (!Answer(true, code))
        return 1;

    while (gsbox::ReceiveFrame(kChannel, frame))
    {
        if (frame.m_cType == gsbox::kRun)
        {
            int exitCode = 0;
            code = gs.m_pfnRunStringWithLength(instance, frame.m_strData.c_str(),
                                               unsigned(frame.m_strData.size()), 0, &exitCode);
            if (!Answer(true, code))
                return 1;
        }
        else if (frame.m_cType == gsbox::kExit)
            break;
        else
            return 1;
    }
    // The output devices finish their files here.
    code = bInitialised ? gs.m_pfnExit(instance) : 0;
    gs.m_pfnDeleteInstance(instance);
    Answer(true, code);
    return 0;
}
