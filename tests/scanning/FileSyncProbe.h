#pragma once
// A seam below the C library for the scan flow's tests: this test executable
// has its own fsync, fdatasync, rename and renameat2, which pass each call on
// and, while a probe lives, record the file synced (by the name it has then)
// and the names renamed, in the order they happened.

#include <string>
#include <vector>

class CFileSyncProbe
{
  public:
    struct Event
    {
        char m_cOp; // 'S' synced, 'R' renamed
        std::string m_strPath;
        std::string m_strTo; // 'R': the new name
    };

    // Records from now on; one probe at a time.
    CFileSyncProbe();
    ~CFileSyncProbe();
    CFileSyncProbe(const CFileSyncProbe&) = delete;
    CFileSyncProbe& operator=(const CFileSyncProbe&) = delete;

    std::vector<Event> Events() const;

    // The file that was renamed to target last: the name it had, how often it
    // was synced under that name before the rename, whether its content was
    // synced last before the rename, and whether target's folder was synced
    // after it. An empty path when nothing was renamed to target.
    struct CRenamedFile
    {
        std::string m_strPath;
        int m_iSyncs = 0;
        bool m_bSyncedBeforeTheRename = false;
        bool m_bFolderSyncedAfter = false;
    };
    CRenamedFile RenamedTo(const std::string& target) const;
};
