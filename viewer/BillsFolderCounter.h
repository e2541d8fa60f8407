#pragma once
// The bills folder counter: walks the folder tree once on a thread of its own,
// counting the files and adding up their sizes, and posts its progress to the
// page's window: "WM_DIRECTORYSIZECHANGED" (bytes, files) after every
// hundredth file and "WM_DIRECTORYSIZECHANGEDEND" (bytes, files) at its end.
// Hidden entries (names beginning with ".") are skipped, hidden folders not
// entered, and links to folders neither followed nor counted.
//
// What a walk found stays by folder (CFolderTotals), so that a change the
// watcher reports costs a new reading of the folders it touched only, not
// another walk of the whole tree.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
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

// The files directly in each visible folder of a tree, by the folder's path
// relative to the tree's top ("" for the top itself).
using FolderMap = std::map<std::string, FolderTotals>;

// Counts the files below strFolder. progress is called with the totals after
// every hundredth file; the walk stops early when cancel becomes TRUE. With
// pFolders, the walk also records what each folder holds directly.
FolderTotals CountFiles(const std::string& strFolder,
                        const std::function<void(const FolderTotals&)>& progress,
                        const std::atomic<bool>* pCancel = nullptr, FolderMap* pFolders = nullptr);

// The totals of a tree by folder, kept up to date one folder at a time.
class CFolderTotals
{
  public:
    // What a walk of strRoot found.
    void Reset(const std::string& strRoot, FolderMap folders);
    void Forget();
    bool IsKnown(const std::string& strRoot) const { return m_bKnown && strRoot == m_strRoot; }

    // Something in strFolder changed: its files are read again, subfolders
    // new in it are counted, and those gone from it are dropped with
    // everything below them. Folders outside the tree or hidden are ignored.
    void FolderChanged(const std::string& strFolder);
    FolderTotals Total() const;

  private:
    void DropBelow(const std::string& strRelative);

    bool m_bKnown = false;
    std::string m_strRoot;
    FolderMap m_Folders;
};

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
    const std::string& GetFolder() const { return m_strFolder; }
    // Once finished: what each folder holds (taken once).
    bills::FolderMap TakeFolders();

  private:
    const std::string m_strFolder;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bFinished{false};
    bills::FolderMap m_Folders;
    std::thread m_Thread;
};
