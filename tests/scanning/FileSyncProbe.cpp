/*
 * Records successful syncs and renames made by the process so that tests can check their order.
 * The four C functions at the end take the place of the library's, call the real one through Real
 * and pass what succeeded to Note. Note appends to one process-wide list, under a lock, while a
 * probe is active. A probe's constructor clears and opens the list, its destructor closes it, and
 * RenamedTo works out from a copy what happened to one file.
 */
#include "tests/scanning/FileSyncProbe.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{

struct ProbeState
{
    // Guards the flag and the list together, since the hooks run on whichever thread makes the
    // call.
    std::mutex m_Lock;
    bool m_bActive = false;
    std::vector<CFileSyncProbe::Event> m_Events;
};

ProbeState& State()
{
    // Made on first use, so a hook called during static initialisation still finds a constructed
    // state.
    static ProbeState state;
    return state;
}

template <typename Fn> Fn Real(const char* name)
{
    // RTLD_NEXT looks past this executable to the next definition. Calling the function by its
    // plain name would come back to the hook and recurse without end.
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

void Note(char op, std::string path, std::string to = std::string())
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    if (s.m_bActive)
        s.m_Events.push_back({op, std::move(path), std::move(to)});
}

void NoteSync(int fd)
{
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // The link in /proc gives the file's present absolute name. readlink writes no terminating
    // zero, so the string is built from the returned length.
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n > 0)
        Note('S', std::string(path, std::size_t(n)));
}

} // namespace

CFileSyncProbe::CFileSyncProbe()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_Events.clear();
    s.m_bActive = true;
}

CFileSyncProbe::~CFileSyncProbe()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    s.m_bActive = false;
}

std::vector<CFileSyncProbe::Event> CFileSyncProbe::Events() const
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> lock(s.m_Lock);
    return s.m_Events;
}

CFileSyncProbe::CRenamedFile CFileSyncProbe::RenamedTo(const std::string& target) const
{
    const std::vector<Event> events = Events();
    CRenamedFile file;
    // The size of the list stands for "no rename found": no index lies beyond it, so the folder
    // flag stays false.
    std::size_t renamed = events.size();
    // There is no break, so the last rename to the target wins.
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].m_cOp == 'R' && events[i].m_strTo == target)
        {
            file.m_strPath = events[i].m_strPath;
            renamed = i;
        }
    const std::string folder = target.substr(0, target.rfind('/'));
    // Syncs count only before the rename and under the old name. Take sync T, rename X to T,
    // rename T to doc: the count for T is 1, yet the flag ends false, because the content now
    // under T came from X and was not synced since.
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        const Event& e = events[i];
        if (i < renamed && e.m_cOp == 'S' && e.m_strPath == file.m_strPath)
        {
            ++file.m_iSyncs;
            file.m_bSyncedBeforeTheRename = true;
        }
        // Another file renamed to that name: a new content, not synced yet.
        if (i < renamed && e.m_cOp == 'R' && e.m_strTo == file.m_strPath)
            file.m_bSyncedBeforeTheRename = false;
        if (i > renamed && e.m_cOp == 'S' && e.m_strPath == folder)
            file.m_bFolderSyncedAfter = true;
    }
    return file;
}

extern "C" int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    const int r = real(fd);
    if (r == 0)
        NoteSync(fd);
    return r;
}

extern "C" int fdatasync(int fd)
{
    static auto real = Real<int (*)(int)>("fdatasync");
    const int r = real(fd);
    if (r == 0)
        NoteSync(fd);
    return r;
}

extern "C" int rename(const char* from, const char* to)
{
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    const int r = real(from, to);
    // Names are recorded as the caller spelled them, while syncs carry the absolute name from
    // /proc. For the two to match, files must be renamed by absolute paths without symbolic links.
    if (r == 0)
        Note('R', from, to);
    return r;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned flags)
{
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int r = real(fromDir, from, toDir, to, flags);
    if (r == 0)
        Note('R', from, to);
    return r;
}
