/*
 * Writes, copies and moves files so that a target name gets its new content in one step. Written
 * or copied content goes to a temporary sibling first, is flushed and closed, and only then takes
 * the target's name by rename or link; syncing the folder afterwards is meant to make the name
 * itself durable, and its result does not change the outcome. The writing and moving functions
 * report failure by false or an empty string and keep the errno of the failed step through their
 * cleanup.
 */
#include "platform/fs/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files
{
namespace
{

// Remembers errno at construction, or at the last Update, and puts it back on destruction, so that
// a close or unlink during cleanup cannot hide why the operation failed.
class ErrnoKeeper
{
  public:
    ErrnoKeeper() : m_iErr(errno) {}
    ~ErrnoKeeper() { errno = m_iErr; }
    void Update() { m_iErr = errno; }

  private:
    int m_iErr;
};

// A write may take fewer bytes than asked: if 60 of 100 are taken, the loop goes on at p + 60 with
// 40 left. EINTR means nothing was written, so the same bytes are tried again.
bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = ::write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the open file in to out, both positioned at their start.
bool CopyFd(int in, int out)
{
    std::vector<char> buf(1 << 16);
    for (;;)
    {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(out, buf.data(), static_cast<std::size_t>(n)))
            return false;
    }
}

// The rename puts a new file in the target's place, so an existing regular file's permission bits
// must be carried over by hand; fallback serves for the rest.
mode_t ModeFor(const std::string& target, mode_t fallback)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return fallback;
}

// Creates a temporary sibling of target with the given mode; returns fd, -1 on error.
int CreateSibling(const std::string& target, mode_t mode, std::string& outPath)
{
    // The sibling shares the target's folder so that the later rename stays within one file
    // system: /data/job.csv gives /data/.job.csv. and six characters filled in by mkstemp. The
    // caller owns the descriptor and the file.
    std::string templ = JoinPath(DirName(target), "." + BaseName(target) + ".XXXXXX");
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return -1;
    outPath = name.data();
    ::fchmod(fd, mode);
    return fd;
}

// Closes fd even when fsync fails, so callers must not use it afterwards. A failed close counts as
// failure too, since some file systems report write errors only there.
bool FinishFd(int fd)
{
    bool ok = ::fsync(fd) == 0;
    ErrnoKeeper keep;
    if (::close(fd) != 0)
    {
        keep.Update();
        ok = false;
    }
    return ok;
}

// The umask can only be read by setting it, for the whole process at once. So it is done a single
// time, and later changes of the umask go unnoticed here.
mode_t CurrentUmask()
{
    static std::once_flag once;
    static mode_t mask = 022;
    std::call_once(once,
                   []
                   {
                       mask = ::umask(022);
                       ::umask(mask);
                   });
    return mask;
}

} // namespace

std::string PrivateTempFolderPath()
{
    const char* base = std::getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root + "/tallyra-" + std::to_string(::getuid());
}

std::string PrivateTempFolder()
{
    std::string dir = PrivateTempFolderPath();
    // EEXIST is the usual case after the first use; the lstat below decides whether what stands
    // there is acceptable.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat st;
    // Someone else's folder, or a link planted under the shared name, is not ours.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    {
        errno = EACCES;
        return std::string();
    }
    // An own folder open to others is narrowed: 0755 & 077 leaves 055, so it becomes 0700.
    if ((st.st_mode & 077) != 0)
        ::chmod(dir.c_str(), 0700);
    return dir;
}

std::string MakeTempFile(const std::string& dir, const std::string& prefix, const std::string& ext)
{
    std::string folder = dir.empty() ? PrivateTempFolder() : dir;
    if (folder.empty())
        return std::string();
    std::string templ = JoinPath(folder, prefix + "XXXXXX" + ext);
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // The suffix length tells mkstemps where the six X end: for ".tif" it is 4. The empty file
    // stays on disk, which reserves its name until the caller removes it.
    int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0)
        return std::string();
    ::close(fd);
    return name.data();
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    std::string tmp;
    // A new file gets 0666 less the umask, 0644 for a umask of 022.
    int fd = CreateSibling(path, ModeFor(path, 0666 & ~CurrentUmask()), tmp);
    if (fd < 0)
        return false;
    ErrnoKeeper keep;
    bool ok = WriteAll(fd, data, size);
    if (!ok)
        keep.Update();
    // Runs after a failed write as well, to close fd. The rename below needs both steps to
    // succeed, so incomplete content does not reach path.
    if (!FinishFd(fd))
    {
        keep.Update();
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0)
    {
        keep.Update();
        ok = false;
    }
    if (!ok)
    {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDirectory(DirName(path));
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& data)
{
    return WriteFileAtomically(path, data.data(), data.size());
}

std::string CopyToTempIn(const std::string& source, const std::string& dir)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::string();
    struct stat st;
    mode_t mode = 0600;
    if (::fstat(in, &st) == 0)
        mode = st.st_mode & 07777;
    std::string tmp;
    // The source's name is joined to dir only to place and name the temporary file;
    // dir/BaseName(source) itself is not touched. The caller renames or removes the copy.
    int out = CreateSibling(JoinPath(dir, BaseName(source)), mode, tmp);
    if (out < 0)
    {
        ErrnoKeeper keep;
        ::close(in);
        return std::string();
    }
    ErrnoKeeper keep;
    bool ok = CopyFd(in, out);
    if (!ok)
        keep.Update();
    ::close(in);
    if (!FinishFd(out))
    {
        keep.Update();
        ok = false;
    }
    if (!ok)
    {
        ::unlink(tmp.c_str());
        return std::string();
    }
    return tmp;
}

bool ReplaceFile(const std::string& source, const std::string& target)
{
    if (::rename(source.c_str(), target.c_str()) == 0)
    {
        SyncDirectory(DirName(target));
        return true;
    }
    // EXDEV means two file systems, which rename cannot cross. The copy is then made beside the
    // target, and the source is removed last, so a failure on the way leaves it in place.
    if (errno != EXDEV)
        return false;
    std::string tmp = CopyToTempIn(source, DirName(target));
    if (tmp.empty())
        return false;
    if (::rename(tmp.c_str(), target.c_str()) != 0)
    {
        ErrnoKeeper keep;
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDirectory(DirName(target));
    ::unlink(source.c_str());
    return true;
}

bool MoveNoReplace(const std::string& source, const std::string& target)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    {
        SyncDirectory(DirName(target));
        return true;
    }
    // EINVAL and ENOSYS stand for a file system or kernel without RENAME_NOREPLACE. Other errors,
    // EEXIST among them, are final.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return false;
    // Spares a useless copy; a target that appears after this check is still caught by the link
    // below.
    if (FileExists(target))
    {
        errno = EEXIST;
        return false;
    }
    std::string tmp = CopyToTempIn(source, DirName(target));
    if (tmp.empty())
        return false;
    // link(2) fails with EEXIST instead of replacing, on every file system.
    if (::link(tmp.c_str(), target.c_str()) != 0)
    {
        ErrnoKeeper keep;
        ::unlink(tmp.c_str());
        return false;
    }
    ::unlink(tmp.c_str());
    SyncDirectory(DirName(target));
    ::unlink(source.c_str());
    return true;
}

unsigned NewFileMode()
{
    return 0666 & ~CurrentUmask();
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    // Device and inode together identify a file, so hard links and symbolic links to one file
    // compare equal.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing and its name as taken.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DirName(const std::string& path)
{
    std::string::size_type pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}

std::string BaseName(const std::string& path)
{
    std::string::size_type pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

bool MakeDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    if (IsDirectory(dir))
        return true;
    std::string parent = DirName(dir);
    // Parents come first: for a/b/c the recursion makes a, then a/b. It ends at "." or "/", which
    // DirName returns unchanged.
    if (parent != dir && !IsDirectory(parent) && !MakeDirectories(parent))
        return false;
    return ::mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(dir));
}

bool SyncDirectory(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool SyncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && FinishFd(fd);
}

} // namespace files
