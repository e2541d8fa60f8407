#pragma once
// The bills folder counter: walks the folder tree once on a thread of its own,
// counting the files and adding up their sizes, and posts its progress to the
// page's window: "WM_DIRECTORYSIZECHANGED" (bytes, files) after every
// hundredth file and "WM_DIRECTORYSIZECHANGEDEND" (bytes, files) at its end.
// Hidden entries (names beginning with ".") are skipped, hidden folders not
// entered, and links to folders neither followed nor counted.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class wxEvtHandler;

namespace bills
{

struct FolderTotals
{
    std::uint64_t m_uBytes = 0;
    std::uint64_t m_uFiles = 0;
};

// Counts the files below strFolder. progress is called with the totals after
// every hundredth file; the walk stops early when cancel becomes TRUE.
FolderTotals CountFiles(const std::string& strFolder,
                        const std::function<void(const FolderTotals&)>& progress,
                        const std::atomic<bool>* pCancel = nullptr);

} // namespace bills

class CBillsFolderCounter
{
  public:
    // Starts counting a copy of strFolder at once; messages go to pTarget.
    CBillsFolderCounter(const std::string& strFolder, wxEvtHandler* pTarget);
    // Stops the walk and waits for the thread: nothing is posted afterwards,
    // so the target may be destroyed next.
    ~CBillsFolderCounter();
    CBillsFolderCounter(const CBillsFolderCounter&) = delete;
    CBillsFolderCounter& operator=(const CBillsFolderCounter&) = delete;

    bool IsFinished() const { return m_bFinished; }

  private:
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bFinished{false};
    std::thread m_Thread;
};
