#include "core/Profile.h"

#include "core/ProfileFile.h"
#include "platform/fs/Files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char kCompanyKey[] = "QVX";

std::atomic<unsigned> g_uChanges{0};

void NoteChange()
{
    g_uChanges.fetch_add(1, std::memory_order_release);
}

// What tells one state of the file from another: a replacing write (ours, a
// second instance's) gives a new inode, an edit in place a new time or size.
struct FileIdentity
{
    bool m_bExists = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_size = 0;
    struct timespec m_mtime = {};
    struct timespec m_ctime = {};

    static FileIdentity Of(const std::string& strPath)
    {
        FileIdentity id;
        struct stat st;
        if (::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return id;
        id.m_bExists = true;
        id.m_dev = st.st_dev;
        id.m_ino = st.st_ino;
        id.m_size = st.st_size;
        id.m_mtime = st.st_mtim;
        id.m_ctime = st.st_ctim;
        return id;
    }
    bool operator==(const FileIdentity& o) const
    {
        return m_bExists == o.m_bExists && m_dev == o.m_dev && m_ino == o.m_ino &&
               m_size == o.m_size && m_mtime.tv_sec == o.m_mtime.tv_sec &&
               m_mtime.tv_nsec == o.m_mtime.tv_nsec && m_ctime.tv_sec == o.m_ctime.tv_sec &&
               m_ctime.tv_nsec == o.m_ctime.tv_nsec;
    }
};

std::string ReadFile(const std::string& strPath)
{
    std::string text;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[8192];
    for (;;)
    {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, std::size_t(n));
    }
    ::close(fd);
    return text;
}

// The profile as the file holds it now. Like the registry it stands in for,
// it has other writers (a second instance, the user's editor): every read
// checks the file and parses it again when it changed, and every write reads,
// changes and replaces it under an advisory lock, so that no outside change
// is reverted.
class CProfile
{
  public:
    bool Find(const char* pszSection, const char* pszName, std::string& strValue)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const std::string path = GetProfilePath();
        const FileIdentity id = FileIdentity::Of(path);
        if (!m_bCached || path != m_strPath || !(id == m_Identity))
        {
            // The identity first: a change that races the read is seen next time.
            m_File = CProfileFile(id.m_bExists ? ReadFile(path) : std::string());
            m_strPath = path;
            m_Identity = id;
            m_bCached = true;
            NoteChange();
        }
        // What a batch has gathered is what the file will hold.
        for (auto it = m_Pending.rbegin(); it != m_Pending.rend(); ++it)
            if (::strcasecmp(it->m_strSection.c_str(), pszSection) == 0 &&
                ::strcasecmp(it->m_strName.c_str(), pszName) == 0)
            {
                strValue = it->m_strValue;
                return true;
            }
        return m_File.Find(pszSection, pszName, strValue);
    }

    struct Entry
    {
        std::string m_strSection;
        std::string m_strName;
        std::string m_strValue;
    };

    bool Change(const char* pszSection, const char* pszName, const std::string& strValue)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        NoteChange();
        if (m_iBatch > 0)
        {
            m_Pending.push_back({pszSection, pszName, strValue});
            return true;
        }
        return Write({{pszSection, pszName, strValue}});
    }

    void BeginBatch()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_iBatch;
    }

    bool EndBatch()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (--m_iBatch > 0 || m_Pending.empty())
            return true;
        std::vector<Entry> pending;
        pending.swap(m_Pending);
        NoteChange(); // reads stop seeing the gathered values, written or not
        return Write(pending);
    }

    void Forget()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bCached = false;
        NoteChange();
    }

  private:
    // The entries in one read, change and replacement of the file under the
    // lock; no replacement when every value is in the file already.
    bool Write(const std::vector<Entry>& entries)
    {
        const std::string path = GetProfilePath();
        const std::string folder = files::DirName(path);
        if (!files::MakeDirectories(folder))
            return false;
        // Writers of every process take the same lock file; the profile
        // itself is replaced by each write, so it cannot carry the lock.
        const int lockFd = ::open(files::JoinPath(folder, ".Tallyra.conf.lock").c_str(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0)
            return false;
        while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
        const std::string old = ReadFile(path);
        CProfileFile file(old);
        bool bChanged = false;
        for (const Entry& entry : entries)
        {
            std::string current;
            if (!file.Find(entry.m_strSection, entry.m_strName, current) ||
                current != entry.m_strValue)
            {
                file.Set(entry.m_strSection, entry.m_strName, entry.m_strValue);
                bChanged = true;
            }
        }
        bool ok = true;
        if (bChanged)
        {
            const std::string text = file.Text();
            ok = files::WriteFileAtomically(path, text.data(), text.size());
        }
        if (ok)
        {
            m_File = std::move(file);
            m_strPath = path;
            m_Identity = FileIdentity::Of(path);
            m_bCached = true;
        }
        ::close(lockFd); // releases the lock
        return ok;
    }

    std::mutex m_Lock;
    int m_iBatch = 0;
    // What was written while a batch is open, in order.
    std::vector<Entry> m_Pending;
    bool m_bCached = false;
    std::string m_strPath;
    FileIdentity m_Identity;
    CProfileFile m_File;
};

CProfile& Profile()
{
    static CProfile profile;
    return profile;
}

} // namespace

std::string GetProfileFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return files::JoinPath(base, kCompanyKey);
}

std::string GetProfilePath()
{
    return files::JoinPath(GetProfileFolder(), "Tallyra.conf");
}

void ReloadProfile()
{
    Profile().Forget();
}

unsigned ProfileChangeCount()
{
    return g_uChanges.load(std::memory_order_acquire);
}

CSettingsBatch::CSettingsBatch()
{
    Profile().BeginBatch();
}

CSettingsBatch::~CSettingsBatch()
{
    Profile().EndBatch();
}

int ReadSetting(const settings::IntValue& value, int def)
{
    std::string text;
    if (!Profile().Find(value.m_pszSection, value.m_pszName, text))
        return def;
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(p, &end, 10);
    if (end == p || *end != '\0' || end != p + text.size() || errno == ERANGE || n < INT_MIN ||
        n > INT_MAX)
        return def;
    return static_cast<int>(n);
}

wxString ReadSetting(const settings::StringValue& value, const wxString& def)
{
    std::string text;
    if (!Profile().Find(value.m_pszSection, value.m_pszName, text))
        return def;
    return wxString::FromUTF8(text.data(), text.size());
}

bool WriteSetting(const settings::IntValue& value, int number)
{
    // Decimal digits in the C locale, whatever the user's locale says.
    return Profile().Change(value.m_pszSection, value.m_pszName, std::to_string(number));
}

bool WriteSetting(const settings::StringValue& value, const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return Profile().Change(value.m_pszSection, value.m_pszName,
                            std::string(utf8.data(), utf8.length()));
}

bool HasSetting(const settings::IntValue& value)
{
    std::string text;
    return Profile().Find(value.m_pszSection, value.m_pszName, text);
}

bool HasSetting(const settings::StringValue& value)
{
    std::string text;
    return Profile().Find(value.m_pszSection, value.m_pszName, text);
}
