#include "viewer/BillsFolderCounter.h"

#include "platform/messages/RegisteredMessages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bills
{
namespace
{

struct Walk
{
    FolderTotals m_Totals;
    std::uint64_t m_uRunning = 0;
    const std::function<void(const FolderTotals&)>* m_pProgress;
    const std::atomic<bool>* m_pCancel;

    bool Cancelled() const { return m_pCancel && m_pCancel->load(); }

    // Entries are read relative to the open folder, so a folder renamed or
    // replaced by a link during the walk cannot lead the walk elsewhere.
    void Count(int dirFd)
    {
        DIR* dir = ::fdopendir(dirFd);
        if (!dir)
        {
            ::close(dirFd);
            return;
        }
        while (dirent* entry = ::readdir(dir))
        {
            if (Cancelled())
                break;
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;
            struct stat st;
            bool bStat = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (bStat && S_ISDIR(st.st_mode))
            {
                int child =
                    ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    Count(child);
                continue;
            }
            if (bStat && S_ISLNK(st.st_mode))
            {
                // A link to a file counts as the file; a link to a folder is
                // neither followed nor counted.
                bStat = ::fstatat(::dirfd(dir), name, &st, 0) == 0;
                if (bStat && S_ISDIR(st.st_mode))
                    continue;
            }
            if (bStat && S_ISREG(st.st_mode))
                m_Totals.m_uBytes += static_cast<std::uint64_t>(st.st_size);
            ++m_Totals.m_uFiles;
            if (++m_uRunning % 100 == 0 && *m_pProgress)
                (*m_pProgress)(m_Totals);
        }
        ::closedir(dir);
    }
};

} // namespace

FolderTotals CountFiles(const std::string& strFolder,
                        const std::function<void(const FolderTotals&)>& progress,
                        const std::atomic<bool>* pCancel)
{
    Walk walk;
    walk.m_pProgress = &progress;
    walk.m_pCancel = pCancel;
    int fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk.Count(fd);
    return walk.m_Totals;
}

} // namespace bills

CBillsFolderCounter::CBillsFolderCounter(const std::string& strFolder, wxEvtHandler* pTarget)
{
    m_Thread = std::thread(
        [this, folder = strFolder, pTarget]
        {
            static const wxEventType kChanged = RegisterWindowMessage("WM_DIRECTORYSIZECHANGED");
            static const wxEventType kEnd = RegisterWindowMessage("WM_DIRECTORYSIZECHANGEDEND");
            bills::FolderTotals totals = bills::CountFiles(
                folder,
                [this, pTarget](const bills::FolderTotals& t)
                {
                    if (!m_bCancel)
                        PostRegisteredMessage(pTarget, kChanged, static_cast<WPARAM>(t.m_uBytes),
                                              static_cast<LPARAM>(t.m_uFiles));
                },
                &m_bCancel);
            if (!m_bCancel)
                PostRegisteredMessage(pTarget, kEnd, static_cast<WPARAM>(totals.m_uBytes),
                                      static_cast<LPARAM>(totals.m_uFiles));
            m_bFinished = true;
        });
}

CBillsFolderCounter::~CBillsFolderCounter()
{
    m_bCancel = true;
    if (m_Thread.joinable())
        m_Thread.join();
}
