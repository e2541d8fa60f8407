#pragma once
// The bills browser, the second page ("View") of the main sheet: the bills
// folder as a tree of account folders, account-number folders and documents,
// read lazily as folders open. A click shows a PDF or TIFF document in the
// scan page's image viewer and opens any other file with the desktop's
// program for it; the context menu views, opens externally, explores, renames
// and deletes (to the trash); a document dragged onto a folder moves there.
// The tree follows changes through the folder watcher, and the status line
// shows what the folder counter found.

#include "controls/PropertyPage.h"
#include "platform/messages/RegisteredMessages.h"
#include "viewer/BillsFolderCounter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <wx/timer.h>
#include <wx/treebase.h>

class wxMenu;
class wxStaticText;
class wxTreeEvent;
class CBillsFolderCounter;
class CBillsFolderWatcher;
class CDocumentViewer;
class CFolderTreeCtrl;
class CTallyraPPG;
class CThemedButton;

class CViewBillsPPG : public CPropertyPage
{
  public:
    enum
    {
        IDD = 136,
        IDC_FOLDER_TREE = 1019,
        IDC_STATUS = 1087,
        IDC_CHANGE_FOLDER = 1047,
        IDC_RESTORE_FOLDER = 1048,
        ID_VIEW = 32776,
        ID_OPEN_EXTERNAL = 1038,
        ID_EXPLORE = 32777,
        ID_RENAME = 32778,
        ID_DELETE = 32779,
        ID_RECOUNT_TIMER = 1001,
        ID_REBUILD_TIMER = 1002,
        kFirstCountMs = 100,
        kRecountMs = 4000,
        // Changes are gathered into one rebuild of the tree: it follows once
        // they have stopped for kRebuildQuietMs, and at the latest
        // kRebuildMaxMs after the first of them.
        kRebuildQuietMs = 400,
        kRebuildMaxMs = 1500,
    };

    explicit CViewBillsPPG(wxWindow* parent);
    ~CViewBillsPPG() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    // Back to the configured bills folder (button 1048).
    void OnReset();
    // Another folder for the time being (button 1047).
    void OnChangeBillsFolder();

    // The external viewer (the settings folder's) and the desktop's "open"
    // and "explore", installed by the program; tests install their own.
    using PathFunction = std::function<bool(const std::string& strPath)>;
    static void SetExternalViewerFunction(PathFunction function);
    static void SetOpenFunction(PathFunction function);
    static void SetExploreFunction(PathFunction function);

    // The tree.
    void Rebuild(const std::string& strFolder);
    void PopulateTree(const wxTreeItemId& parent, const std::string& strFolder);
    wxTreeItemId InsertDocumentItem(const wxTreeItemId& parent, const std::string& strName);
    void SortTree(const wxTreeItemId& item);
    bool ExpandItem(const wxTreeItemId& item, bool bToggle);
    void ExpandAll(const wxTreeItemId& item);
    void OpenCurrentAccount();
    bool IsFolderItem(const wxTreeItemId& item) const;
    // The file name of a file item, the label of a folder item.
    std::string GetItemName(const wxTreeItemId& item) const;
    // The current bills folder with the names down to the item; empty when
    // the path would be too long.
    std::string GetItemPath(const wxTreeItemId& item) const;
    // The labels down to the item, joined by blanks (the viewer's title).
    wxString GetItemCaption(const wxTreeItemId& item) const;
    wxTreeItemId FindItemByName(const wxTreeItemId& from, const std::string& strName) const;

    // What a click on an item does (select it, open a folder or a file).
    void ClickItem(const wxTreeItemId& item);
    // The context menu of an item, with the commands it does not offer grayed;
    // its items carry MenuItemId of the command ids.
    static int MenuItemId(int iCommand);
    std::unique_ptr<wxMenu> BuildContextMenu(const wxTreeItemId& item);
    // A command of the context menu on the selected item; FALSE when the
    // command is not one of the page's.
    bool OnCommand(int iCommand);

    // The tree's messages.
    LRESULT OnRenameElement(const wxTreeItemId& item, const std::string& strNewName);
    LRESULT OnMoveElement(const wxTreeItemId& newItem, const wxTreeItemId& oldItem);
    LRESULT OnGetItemDesc(const wxTreeItemId& item, wxString& strDesc);

    // The watcher's and the counter's messages. A change updates the status
    // line at once, from the folders it touched, and asks for a rebuild.
    void OnDirectoryChanged();
    // The rebuild after changes: the tree is read again and keeps what was
    // open and selected and its first visible item.
    void RebuildAfterChange();
    void OnDirectorySizeChanged(std::uint64_t uBytes, std::uint64_t uFiles);
    void OnDirectorySizeChangedEnd(std::uint64_t uBytes, std::uint64_t uFiles);
    void OnRecountTimer();

    CFolderTreeCtrl* GetTree() const { return m_pTree; }
    wxStaticText* GetStatusLine() const { return m_pStatus; }
    const std::string& GetCurrentBillsFolder() const { return m_strCurrentBillsFolder; }
    const CBillsFolderWatcher* GetWatcher() const { return m_pWatcher.get(); }
    bool IsRecountDue() const { return m_bRecount; }
    bool IsRecountTimerRunning() const { return m_RecountTimer.IsRunning(); }
    // How many rebuilds changes have caused, and how many whole counts ran.
    int GetChangeRebuilds() const { return m_iChangeRebuilds; }
    int GetFullCounts() const { return m_iFullCounts; }
    const std::vector<std::string>& GetNameList() const { return m_vecNames; }

  private:
    struct ItemState
    {
        bool m_bSelected;
        bool m_bExpanded;
    };

    void CreateControls();
    // Replaces a folder's placeholder by its entries, sorted.
    void LoadChildren(const wxTreeItemId& item);
    CTallyraPPG* GetScanPage() const;
    CDocumentViewer* GetViewer() const;
    void CloseViewer();
    void ViewDocument(const wxTreeItemId& item);
    void ShowContextMenu(const wxTreeItemId& item, const wxPoint& pt);
    void RequestRecount() { m_bRecount = true; }
    void SaveExpandedState(const wxTreeItemId& item, std::map<wxString, ItemState>& states) const;
    wxTreeItemId RestoreExpandedState(const wxTreeItemId& item,
                                      const std::map<wxString, ItemState>& states);
    void StartCounter();
    bool IsCounting() const;
    void ScheduleRebuild();
    void StopWorkers();
    void SetStatus(std::uint64_t uBytes, std::uint64_t uFiles);

    void OnItemExpanding(wxTreeEvent& event);
    void OnTreeLeftUp(wxMouseEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnMenu(wxCommandEvent& event);

    CThemedButton* m_pRestoreButton = nullptr;
    CThemedButton* m_pChangeButton = nullptr;
    wxStaticText* m_pStatus = nullptr;
    CFolderTreeCtrl* m_pTree = nullptr;
    std::vector<std::string> m_vecNames;
    std::unique_ptr<CBillsFolderWatcher> m_pWatcher;
    std::vector<std::unique_ptr<CBillsFolderCounter>> m_vecCounters;
    wxTimer m_RecountTimer;
    bool m_bRecount = true;
    // What the last count found by folder, kept up to date from the changes;
    // the folders changed while a count runs are read again at its end.
    bills::CFolderTotals m_Totals;
    std::set<std::string> m_ChangedWhileCounting;
    int m_iFullCounts = 0;
    wxTimer m_RebuildTimer;
    bool m_bRebuildPending = false;
    std::chrono::steady_clock::time_point m_RebuildSince;
    int m_iChangeRebuilds = 0;
    std::string m_strCurrentBillsFolder;
    wxString m_strDateSeparator;
    bool m_bExpanding = false;
};
