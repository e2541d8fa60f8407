#include "core/DebugLog.h"

#include "core/Profile.h"
#include "core/Version.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

CDebugLog& GetDebugLog()
{
    static CDebugLog log;
    return log;
}

CDebugLog::~CDebugLog()
{
    if (m_pFile)
    {
        std::string line = "Session ended at " + FormatTimeStamp(std::time(nullptr)) + "\n";
        std::fputs(line.c_str(), m_pFile);
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

std::string CDebugLog::DefaultPath()
{
    // Without its private folder the log has no default file: never a
    // "Tallyra.log" relative to whatever the working folder is.
    const std::string folder = files::PrivateTempFolder();
    return folder.empty() ? std::string() : files::JoinPath(folder, "Tallyra.log");
}

std::string CDebugLog::FormatTimeStamp(std::time_t when)
{
    struct tm local;
    localtime_r(&when, &local);
    char buf[64] = "";
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c)
    {
        strftime_l(buf, sizeof buf, "%X %x", &local, c);
        freelocale(c);
    }
    return buf;
}

int CDebugLog::CauseCode(int error)
{
    switch (error)
    {
    case 0:
        return 0;
    case ENOENT:
        return 2; // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3; // bad path
    case EMFILE:
    case ENFILE:
        return 4; // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
        return 5; // access denied
    case EISDIR:
        return 6; // invalid file
    case ENOSPC:
    case EDQUOT:
        return 13; // disk full
    case EIO:
        return 10; // hard input/output error
    case ETXTBSY:
    case EBUSY:
        return 11; // sharing violation
    default:
        return 1; // generic
    }
}

bool CDebugLog::IsEnabled() const
{
    // Every line asks; reading the setting costs a look at the profile file.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_FlagLock);
    const unsigned changes = ProfileChangeCount();
    if (!m_Flag.m_bRead || changes != m_Flag.m_uChanges || now - m_Flag.m_ReadAt >= kRecheck)
    {
        // The count before the read: a change racing it is seen next time.
        m_Flag.m_bEnabled = ReadSetting(settings::Debug, 0) != 0;
        m_Flag.m_uChanges = changes;
        m_Flag.m_ReadAt = now;
        m_Flag.m_bRead = true;
    }
    return m_Flag.m_bEnabled;
}

void CDebugLog::SetEnabled(bool bEnabled)
{
    WriteSetting(settings::Debug, bEnabled ? 1 : 0);
    // At once, even when the profile could not be written.
    std::lock_guard<std::mutex> lock(m_FlagLock);
    m_Flag.m_bEnabled = bEnabled;
    m_Flag.m_uChanges = ProfileChangeCount();
    m_Flag.m_ReadAt = std::chrono::steady_clock::now();
    m_Flag.m_bRead = true;
}

void CDebugLog::Close()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_strPath.clear();
}

bool CDebugLog::Open(const std::string& path)
{
    // Never through a symbolic link: the default file lives in a temporary folder.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    m_pFile = ::fdopen(fd, "a");
    if (!m_pFile)
    {
        int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    m_strPath = path;
    std::string header = "Session started at " + FormatTimeStamp(std::time(nullptr)) + "\n" +
                         std::string(res::EnglishString(105).utf8_str()) + " ver. " +
                         std::string(GetFullVersionString().utf8_str()) + "\n";
    std::fputs(header.c_str(), m_pFile);
    std::fflush(m_pFile);
    return true;
}

void CDebugLog::Write(const char* format, ...)
{
    if (!IsEnabled())
        return;
    const std::string def = DefaultPath();
    const int defError = errno;
    std::string path(ReadSetting(settings::DebugLog, wxString::FromUTF8(def)).utf8_str());

    std::unique_lock<std::mutex> lock(m_Lock);
    // Linux paths are case-sensitive: another spelling is another file.
    if (m_pFile && path != m_strPath)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
        m_strPath.clear();
    }
    if (!m_pFile && (path.empty() || !Open(path)))
    {
        int err = path.empty() ? (defError ? defError : ENOENT) : errno;
        lock.unlock();
        SetEnabled(false);
        wxString text = wxString::FromUTF8(std::strerror(err)) + "\n" +
                        wxString::Format("[0x%08x, 0x%08x]", static_cast<unsigned>(err),
                                         static_cast<unsigned>(CauseCode(err)));
        prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONERROR);
        return;
    }

    char line[kMaxLogLine + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, m_pFile);
    std::fputc('\n', m_pFile);
    std::fflush(m_pFile);
}
