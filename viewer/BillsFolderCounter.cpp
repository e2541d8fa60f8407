/*
 * Counts the visible files below a folder and their bytes, and keeps the result up to date without
 * walking the whole tree again. A worker thread walks the tree, posts running totals to a window
 * and leaves a map that gives, for each folder read, the totals of the files directly in it.
 * CFolderTotals holds such a map under paths relative to the root, the root itself being the empty
 * string. After Reset, FolderChanged rereads a single folder and Total adds the entries up.
 */
#include "viewer/BillsFolderCounter.h"

#include "platform/messages/RegisteredMessages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bills
{
namespace
{

// The visible entries of an open folder (which it closes): a file, or a link
// to one, with its size (0 when it cannot be read); a folder by its open
// handle, which visit owns; a link to a folder is neither followed nor
// counted. Entries are read relative to the open folder, so a folder renamed
// or replaced by a link meanwhile cannot lead elsewhere. visit returns FALSE
// to stop.
template <class Visit> void ReadFolder(int dirFd, Visit&& visit)
{
    // From here the stream owns dirFd and closedir closes it; only when this call fails must the
    // handle be closed by hand.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir)
    {
        ::close(dirFd);
        return;
    }
    while (dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        // This also drops "." and "..", without which the walk would never end.
        if (name[0] == '.')
            continue;
        struct stat st;
        bool bStat = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (bStat && S_ISDIR(st.st_mode))
        {
            const int child =
                ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A folder that cannot be opened is passed over and the reading goes on.
            if (child >= 0 && !visit(name, child, std::uint64_t(0)))
                break;
            continue;
        }
        if (bStat && S_ISLNK(st.st_mode))
        {
            // The second look goes through the link. When its target is missing, bStat turns false
            // and the link still counts as a file of 0 bytes.
            bStat = ::fstatat(::dirfd(dir), name, &st, 0) == 0;
            if (bStat && S_ISDIR(st.st_mode))
                continue;
        }
        const std::uint64_t bytes =
            bStat && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        if (!visit(name, -1, bytes))
            break;
    }
    ::closedir(dir);
}

std::string Join(const std::string& strRelative, const std::string& strName)
{
    return strRelative.empty() ? strName : strRelative + "/" + strName;
}

struct Walk
{
    FolderTotals m_Totals;
    std::uint64_t m_uRunning = 0;
    const std::function<void(const FolderTotals&)>* m_pProgress = nullptr;
    const std::atomic<bool>* m_pCancel = nullptr;
    FolderMap* m_pFolders = nullptr;

    bool Cancelled() const { return m_pCancel && m_pCancel->load(); }

    // Files add to own and to m_Totals, subfolders only to m_Totals: two files of 10 bytes beside
    // a subfolder with one of 5 give own 2 files and 20 bytes, m_Totals 3 and 25. Each level keeps
    // its folder open while it descends, so depth costs file handles.
    void Count(int dirFd, const std::string& strRelative)
    {
        FolderTotals own;
        ReadFolder(dirFd,
                   [&](const char* name, int child, std::uint64_t bytes)
                   {
                       if (Cancelled())
                       {
                           if (child >= 0)
                               ::close(child);
                           return false;
                       }
                       if (child >= 0)
                       {
                           // The result is TRUE even if the walk was cancelled below; the next
                           // entry at this level sees the flag and stops too.
                           Count(child, Join(strRelative, name));
                           return true;
                       }
                       own.m_uBytes += bytes;
                       ++own.m_uFiles;
                       m_Totals.m_uBytes += bytes;
                       ++m_Totals.m_uFiles;
                       // The pace counts files over the whole tree, so fewer than 100 files bring
                       // no progress call at all. The last test skips an empty std::function.
                       if (++m_uRunning % 100 == 0 && m_pProgress && *m_pProgress)
                           (*m_pProgress)(m_Totals);
                       return true;
                   });
        if (m_pFolders)
            (*m_pFolders)[strRelative] = own;
    }
};

} // namespace

// Runs on the caller's thread, progress included. A folder that cannot be opened gives zero totals
// and leaves pFolders as it was.
FolderTotals CountFiles(const std::string& strFolder,
                        const std::function<void(const FolderTotals&)>& progress,
                        const std::atomic<bool>* pCancel, FolderMap* pFolders)
{
    Walk walk;
    walk.m_pProgress = &progress;
    walk.m_pCancel = pCancel;
    walk.m_pFolders = pFolders;
    int fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk.Count(fd, std::string());
    return walk.m_Totals;
}

// strRoot must come without a trailing slash: FolderChanged strips those from its own argument and
// then compares the two as text.
void CFolderTotals::Reset(const std::string& strRoot, FolderMap folders)
{
    m_bKnown = true;
    m_strRoot = strRoot;
    m_Folders = std::move(folders);
}

void CFolderTotals::Forget()
{
    m_bKnown = false;
    m_strRoot.clear();
    m_Folders.clear();
}

// The entry of strRelative itself stays. Thanks to the slash in the prefix, "Gas" drops "Gas/1"
// but not "Gas-old", and the sorted keys put the matches side by side.
void CFolderTotals::DropBelow(const std::string& strRelative)
{
    const std::string prefix = strRelative + "/";
    for (auto it = m_Folders.lower_bound(prefix);
         it != m_Folders.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = m_Folders.erase(it);
}

void CFolderTotals::FolderChanged(const std::string& strFolder)
{
    if (!m_bKnown)
        return;
    std::string folder = strFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string relative;
    if (folder != m_strRoot)
    {
        // The added slash keeps a sibling out: with the root "/b", "/b2" is ignored and "/b/Gas/1"
        // becomes "Gas/1".
        if (folder.compare(0, m_strRoot.size() + 1, m_strRoot + "/") != 0)
            return;
        relative = folder.substr(m_strRoot.size() + 1);
    }
    // Nothing below a hidden folder counts.
    for (std::size_t at = 0; at < relative.size();)
    {
        // at stands at the start of a path part each time round, so "Gas/.old/1" is caught at its
        // second part.
        if (relative[at] == '.')
            return;
        const std::size_t slash = relative.find('/', at);
        at = slash == std::string::npos ? relative.size() : slash + 1;
    }

    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        m_Folders.erase(relative);
        DropBelow(relative);
        return;
    }
    FolderTotals own;
    std::vector<std::string> children;
    ReadFolder(fd,
               [&](const char* name, int child, std::uint64_t bytes)
               {
                   if (child >= 0)
                   {
                       const std::string path = Join(relative, name);
                       children.push_back(path);
                       // A folder new here is counted with all it holds.
                       if (m_Folders.find(path) == m_Folders.end())
                       {
                           FolderMap below;
                           Walk walk;
                           walk.m_pFolders = &below;
                           // This walk has no cancel flag and runs to its end on the caller's
                           // thread. Its keys start at the new folder, so for a new "Gas" holding
                           // "1" the entries "" and "1" are stored as "Gas" and "Gas/1".
                           walk.Count(child, std::string());
                           for (const auto& entry : below)
                               m_Folders[entry.first.empty() ? path : path + "/" + entry.first] =
                                   entry.second;
                       }
                       else
                           ::close(child);
                       return true;
                   }
                   own.m_uBytes += bytes;
                   ++own.m_uFiles;
                   return true;
               });
    m_Folders[relative] = own;
    // Folders that were here and are gone, with everything below them.
    const std::string prefix = relative.empty() ? std::string() : relative + "/";
    // Names are collected first because erasing during the scan would invalidate its iterator.
    std::vector<std::string> gone;
    for (auto it = m_Folders.lower_bound(prefix);
         it != m_Folders.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    {
        // Only direct children are compared with what was just read; for "Gas" that is "Gas/1",
        // while "Gas/1/x" goes with its parent in DropBelow.
        if (it->first.empty() || it->first == relative ||
            it->first.find('/', prefix.size()) != std::string::npos)
            continue;
        bool bThere = false;
        for (const std::string& child : children)
            bThere = bThere || child == it->first;
        if (!bThere)
            gone.push_back(it->first);
    }
    for (const std::string& path : gone)
    {
        DropBelow(path);
        m_Folders.erase(path);
    }
}

// Nothing is counted twice, as an entry leaves out what its subfolders hold.
FolderTotals CFolderTotals::Total() const
{
    FolderTotals total;
    for (const auto& entry : m_Folders)
    {
        total.m_uBytes += entry.second.m_uBytes;
        total.m_uFiles += entry.second.m_uFiles;
    }
    return total;
}

} // namespace bills

// The thread uses this object and pTarget until it ends, so pTarget has to outlive the
// destructor's join.
CBillsFolderCounter::CBillsFolderCounter(const std::string& strFolder, wxEvtHandler* pTarget)
    : m_strFolder(strFolder)
{
    m_Thread = std::thread(
        [this, folder = strFolder, pTarget]
        {
            static const wxEventType kChanged = RegisterWindowMessage("WM_DIRECTORYSIZECHANGED");
            static const wxEventType kEnd = RegisterWindowMessage("WM_DIRECTORYSIZECHANGEDEND");
            bills::FolderMap folders;
            bills::FolderTotals totals = bills::CountFiles(
                folder,
                [this, pTarget](const bills::FolderTotals& t)
                {
                    if (!m_bCancel)
                        PostRegisteredMessage(pTarget, kChanged, static_cast<WPARAM>(t.m_uBytes),
                                              static_cast<LPARAM>(t.m_uFiles));
                },
                &m_bCancel, &folders);
            // Handed over before the end is told, so that the page finds it.
            m_Folders = std::move(folders);
            // Set only after the map is in place, since TakeFolders relies on it to keep away
            // while the thread still writes.
            m_bFinished = true;
            if (!m_bCancel)
                PostRegisteredMessage(pTarget, kEnd, static_cast<WPARAM>(totals.m_uBytes),
                                      static_cast<LPARAM>(totals.m_uFiles));
        });
}

CBillsFolderCounter::~CBillsFolderCounter()
{
    // The flag goes up before the join, so the wait lasts until the walk reaches its next entry,
    // not until the whole tree is read.
    m_bCancel = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

// Gives an empty map until the thread has finished. The map is moved out, so it can be taken only
// once.
bills::FolderMap CBillsFolderCounter::TakeFolders()
{
    if (!m_bFinished)
        return {};
    return std::move(m_Folders);
}
