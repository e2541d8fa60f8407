/*
 * Starts a private cupsd for a test, points this process's print clients at it and puts everything
 * back afterwards. The constructor checks what the machine offers, writes the configuration into a
 * new folder, forks the server and waits until its port answers; only then does it change
 * CUPS_SERVER. Jobs end up in one file in that folder, which Output() reads once
 * WaitForCompletedJobs() has seen them finish. When a check or the start fails, the reason is kept
 * in m_strWhy and m_Pid stays or becomes -1.
 */
#include "tests/viewer/PrintServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cups/cups.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

const char* const kCupsd = "/usr/sbin/cupsd";
// A PDF printer of Debian's print filters.
const char* const kPdfDriver = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// The address leaves the port at 0, so the kernel picks an unused one and getsockname() reads it
// back. The socket is closed again so that cupsd can bind the port itself. Returns 0 when a step
// fails.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A connection that succeeds shows that something listens on the port; no data is sent.
bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

} // namespace

CScopedPrintServer::CScopedPrintServer()
{
    // Returning here leaves m_strDir empty and m_Pid at -1, so the destructor has nothing to undo.
    if (access(kCupsd, X_OK) != 0 || access(kPdfDriver, R_OK) != 0)
    {
        m_strWhy = "the print server or its PDF printer is not installed (scripts/setup.sh)";
        return;
    }
    if (geteuid() != 0)
    {
        m_strWhy = "the print server runs its filters as another user: needs root";
        return;
    }
    // mkdtemp() writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/tallyra-print-XXXXXX";
    if (!mkdtemp(name))
    {
        m_strWhy = "no folder for the print server";
        return;
    }
    m_strDir = name;
    const std::string& dir = m_strDir;
    // The filters run as the print system's user: they must reach the folder
    // and write their temporary files.
    chmod(dir.c_str(), 0755);
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "ppd"})
        mkdir(At(sub).c_str(), 0755);
    if (const group* lp = getgrnam("lp"))
        (void)chown(At("tmp").c_str(), 0, lp->gr_gid);
    // The group lp needs write access, which the 0755 of mkdir() did not give. The sticky bit
    // keeps users from deleting each other's files.
    chmod(At("tmp").c_str(), 01770);
    // cupsd looks for a queue's driver under its own name in ppd, so the file name must match
    // PrinterName().
    WriteWholeFile(At("ppd/Bills.ppd"), ReadWholeFile(kPdfDriver));

    const int port = FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    // MaxLogSize 0 turns log rotation off, so Log() finds all messages in one file. The open
    // access rules let the clients print without a password prompt, which no test would answer.
    WriteWholeFile(At("cupsd.conf"), "Listen " + listen +
                                         "\n"
                                         "LogLevel info\n"
                                         "Browsing Off\n"
                                         "DefaultAuthType None\n"
                                         "WebInterface No\n"
                                         "MaxLogSize 0\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n"
                                         "<Policy default>\n  <Limit All>\n"
                                         "    Order allow,deny\n    Allow all\n"
                                         "  </Limit>\n</Policy>\n");
    // FileDevice Yes is required for the file: device of the printer below; cupsd refuses such
    // devices by default.
    WriteWholeFile(At("cups-files.conf"),
                   "ServerRoot " + dir + "\nRequestRoot " + At("spool") + "\nTempDir " + At("tmp") +
                       "\nCacheDir " + At("cache") + "\nStateDir " + At("state") + "\nErrorLog " +
                       At("log/error_log") + "\nAccessLog " + At("log/access_log") + "\nPageLog " +
                       At("log/page_log") + "\nPrintcap " + At("printcap") +
                       "\nFileDevice Yes\nSystemGroup root\n");
    // The device is the file Output() reads. With abort-job a failed job ends as aborted instead
    // of being tried again, and WaitForCompletedJobs() reports it at once.
    WriteWholeFile(At("printers.conf"), std::string("<DefaultPrinter ") + PrinterName() +
                                            ">\nInfo Bills\nDeviceURI file://" + At("printed.prn") +
                                            "\nState Idle\nAccepting Yes\nShared No\n"
                                            "JobSheets none none\nErrorPolicy abort-job\n"
                                            "</DefaultPrinter>\n");

    // Both paths are built before the fork, so the child only hands over finished strings.
    const std::string conf = At("cupsd.conf");
    const std::string files = At("cups-files.conf");
    m_Pid = fork();
    if (m_Pid == 0)
    {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // With -f cupsd stays in the foreground, so m_Pid remains the server's own process for
        // waitpid() and kill().
        execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl() fails. _exit() skips the exit handlers and the buffered output
        // copied from the test process; the loop below then sees the child end.
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_Pid > 0 && !Accepts(port))
    {
        int status = 0;
        // Gives up when the child has ended or after 20 seconds.
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid || std::chrono::steady_clock::now() > until)
        {
            m_strWhy = "the print server did not start: " + Log();
            // Tells the two cases apart: 0 means the child still runs and must be killed and
            // reaped. A child already reaped above gives -1 and is left alone.
            if (waitpid(m_Pid, &status, WNOHANG) == 0)
            {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, &status, 0);
            }
            // Makes Running() false and keeps the destructor from signalling a process that is
            // gone.
            m_Pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The flag tells a variable that was unset from one that was set but empty, so the destructor
    // can restore either.
    if (const char* old = getenv("CUPS_SERVER"))
    {
        m_bHadServer = true;
        m_strOldServer = old;
    }
    // The desktop's print dialog reads the variable; this process's CUPS
    // client is told directly too, in case it asked before.
    setenv("CUPS_SERVER", listen.c_str(), 1);
    cupsSetServer(listen.c_str());
}

CScopedPrintServer::~CScopedPrintServer()
{
    if (m_Pid > 0)
    {
        // The wait makes sure the server has stopped writing before its folder is removed below.
        kill(m_Pid, SIGTERM);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        if (m_bHadServer)
            setenv("CUPS_SERVER", m_strOldServer.c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    if (!m_strDir.empty())
    {
        // The overload with an error code reports a failed removal without throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
}

// Jobs are counted from the start of the server, so a test that prints a second job has to ask for
// 2. One stopped, cancelled or aborted job gives FALSE even if enough others were completed.
bool CScopedPrintServer::WaitForCompletedJobs(int jobs, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        cups_job_t* list = nullptr;
        // The 0 asks for the jobs of all users, and ALL includes finished ones. On an error the
        // count is -1, the loop below does nothing and the next round asks again.
        const int count =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, PrinterName(), 0, CUPS_WHICHJOBS_ALL);
        int completed = 0;
        bool bFailed = false;
        for (int i = 0; i < count; ++i)
        {
            if (list[i].state == IPP_JSTATE_COMPLETED)
                ++completed;
            else if (list[i].state == IPP_JSTATE_STOPPED || list[i].state == IPP_JSTATE_CANCELED ||
                     list[i].state == IPP_JSTATE_ABORTED)
                bFailed = true;
        }
        cupsFreeJobs(count, list);
        if (bFailed)
            return false;
        if (completed >= jobs)
            return true;
        // Checked after the query, so even a time-out of 0 looks at the jobs once.
        if (std::chrono::steady_clock::now() > until)
            return false;
        // The condition never holds, so only the 100 ms limit ends this pause between two queries.
        PumpUntil([] { return false; }, 100);
    }
}

std::string CScopedPrintServer::Output() const
{
    std::string data = ReadWholeFile(At("printed.prn"));
    const std::size_t start = data.find("%PDF-");
    if (start == std::string::npos)
        return std::string();
    // Searched from the back, because an updated PDF can hold several end marks. The 5 is the
    // length of the mark: with start 100 and end 900, 805 characters are kept. Without a mark
    // everything from the header on is returned.
    const std::size_t end = data.rfind("%%EOF");
    return data.substr(start, end == std::string::npos ? std::string::npos : end + 5 - start);
}

std::string CScopedPrintServer::Log() const
{
    return ReadWholeFile(At("log/error_log"));
}
