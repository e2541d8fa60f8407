#include "viewer/BillsFolderWatcher.h"

#include "core/DebugLog.h"
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "platform/messages/RegisteredMessages.h"

#include <cerrno>
#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>

CBillsFolderWatcher::CBillsFolderWatcher(wxEvtHandler* pTarget) : m_pTarget(pTarget), m_Timer(this)
{
    Bind(wxEVT_TIMER, &CBillsFolderWatcher::OnTimer, this);
    Bind(wxEVT_FSWATCHER, &CBillsFolderWatcher::OnFileSystemEvent, this);
}

CBillsFolderWatcher::~CBillsFolderWatcher()
{
    Stop();
}

bool CBillsFolderWatcher::Start(const std::string& strFolder)
{
    Stop();
    if (!files::IsDirectory(strFolder))
    {
        if (::mkdir(strFolder.c_str(), 0777) != 0)
        {
            GetDebugLog().Write("CBillsFolderWatcher::Start::mkdir:  %s, errno %d",
                                strFolder.c_str(), errno);
            return false;
        }
        // A bills folder made here gets its repository now, not at the next start.
        EnsureRepository(strFolder);
    }
    auto watcher = std::make_unique<wxFileSystemWatcher>();
    watcher->SetOwner(this);
    wxFileName dir = wxFileName::DirName(wxString::FromUTF8(strFolder));
    // AddTree watches every folder of the tree, new ones included; it must
    // not follow links out of the bills folder.
    dir.DontFollowLink();
    if (!watcher->AddTree(dir, wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME))
    {
        GetDebugLog().Write("CBillsFolderWatcher::Start::AddTree failed:  %s", strFolder.c_str());
        return false;
    }
    m_pWatcher = std::move(watcher);
    m_strFolder = strFolder;
    return true;
}

bool CBillsFolderWatcher::TakeChangedFolders(std::set<std::string>& folders)
{
    folders.clear();
    folders.swap(m_ChangedFolders);
    const bool bComplete = !m_bLost;
    m_bLost = false;
    return bComplete;
}

void CBillsFolderWatcher::Stop()
{
    m_Timer.Stop();
    m_ChangedFolders.clear();
    m_bLost = false;
    if (!m_pWatcher)
        return;
    m_pWatcher.reset();
    // Notices already queued for this handler must not reach the page.
    DeletePendingEvents();
    m_strFolder.clear();
}

void CBillsFolderWatcher::OnFileSystemEvent(wxFileSystemWatcherEvent& event)
{
    int type = event.GetChangeType();
    // A lost notice (queue overflow) may have been any change: rebuild too.
    bool bChange =
        (type & (wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME)) != 0 ||
        (type == wxFSW_EVENT_WARNING && event.GetWarningType() == wxFSW_WARNING_OVERFLOW);
    if (!bChange || !m_pWatcher)
        return;
    if (type == wxFSW_EVENT_WARNING)
        m_bLost = true;
    else
    {
        // The folder that holds what changed (a folder's own path may end in "/").
        auto folderOf = [](const wxFileName& name)
        {
            std::string path = name.GetFullPath().utf8_string();
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            return files::DirName(path);
        };
        m_ChangedFolders.insert(folderOf(event.GetPath()));
        if (type & wxFSW_EVENT_RENAME)
            m_ChangedFolders.insert(folderOf(event.GetNewPath()));
    }
    if (!m_Timer.IsRunning())
        m_Timer.StartOnce(kCoalesceMs);
}

void CBillsFolderWatcher::OnTimer(wxTimerEvent&)
{
    static const wxEventType kChanged = RegisterWindowMessage("WM_DIRECTORYCHANGED");
    if (m_pWatcher && m_pTarget)
        PostRegisteredMessage(m_pTarget, kChanged, 0, 0);
}
