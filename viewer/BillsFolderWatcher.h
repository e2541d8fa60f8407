#pragma once
// The bills folder watcher: tells the page's window with "WM_DIRECTORYCHANGED"
// (0, 0) whenever a file or folder anywhere below the folder is created,
// deleted or renamed; changes of contents, sizes or times are not watched.
// inotify delivers its notices on the main thread one per change; a burst of
// them (a rename is two, a copy of a folder many) becomes one message.

#include <memory>
#include <set>
#include <string>
#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/timer.h>

class CBillsFolderWatcher : public wxEvtHandler
{
  public:
    // How long a burst of notices is gathered before the page is told.
    static constexpr int kCoalesceMs = 150;

    explicit CBillsFolderWatcher(wxEvtHandler* pTarget);
    ~CBillsFolderWatcher() override;

    // Watches strFolder and its whole tree, creating the folder (one level)
    // when it does not exist. FALSE, and nothing watched, when the folder
    // cannot be made or watched. A running watch is stopped first.
    bool Start(const std::string& strFolder);
    // Ends the watch; a notice gathered but not yet delivered is dropped.
    void Stop();
    bool IsRunning() const { return m_pWatcher != nullptr; }
    const std::string& GetFolder() const { return m_strFolder; }
    // The folders in which something changed since the last call (for a
    // rename both the old and the new one); FALSE when notices were lost, so
    // that anything may have changed.
    bool TakeChangedFolders(std::set<std::string>& folders);

  private:
    void OnFileSystemEvent(wxFileSystemWatcherEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxEvtHandler* m_pTarget;
    std::unique_ptr<wxFileSystemWatcher> m_pWatcher;
    wxTimer m_Timer;
    std::string m_strFolder;
    std::set<std::string> m_ChangedFolders;
    bool m_bLost = false;
};
