/*
 * Builds the command line for tiff2pdf and runs a command line as a child process, keeping the
 * start of what it prints as errors. The argument vector comes back with the program name first,
 * which is the form RunProgram takes. RunProgram blocks until the error pipe reaches its end and
 * the child has exited.
 */
#include "documents/Tiff2Pdf.h"

#include "documents/TiffFile.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

std::string SafeOperand(const std::string& path)
{
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

} // namespace

std::vector<std::string> BuildTiff2PdfArgs(const std::string& strTiff, const std::string& strPdf)
{
    std::uint16_t bitsPerSample = 1;
    if (TiffPtr tif = OpenTiff(strTiff, "r"))
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    return {"tiff2pdf", bitsPerSample > 1 ? "-j" : "-z", "-o", SafeOperand(strPdf),
            SafeOperand(strTiff)};
}

int RunProgram(const std::vector<std::string>& argv, std::string& strErrors)
{
    strErrors.clear();
    if (argv.empty())
        return -1;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The copy on descriptor 2 survives the exec, while both pipe ends close there through
    // O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end has to go before the loop below: while it is open, read never reports
    // the end of the pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0)
    {
        ::close(pipeFds[0]);
        return -1;
    }
    char buf[512];
    for (;;)
    {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n > 0)
        {
            // Enough of the messages for the log.
            if (strErrors.size() < 4096)
                strErrors.append(buf, std::size_t(n));
            // Reading goes on after the limit with the text dropped, because a full pipe would
            // block the child.
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
