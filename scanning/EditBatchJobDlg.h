#pragma once
// CEditBatchJobDlg: "Edit Batch Job", where the user reviews, reorders (by
// buttons, menu, keys or dragging), edits, removes, saves and loads the
// documents of the batch job, and may start its scan. Each row holds a heap
// copy of its document, owned by the row. OK (or Scan Batch, which also sets
// m_bScanNow) copies the rows back into m_vecBatchJob in row order.

#include "scanning/BatchJobItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>

class CDragListCtrl;
class CDocScanSettingsDlg;
class CRegisteredMessageEvent;
class wxContextMenuEvent;
class wxMenu;
class wxStaticText;

class CEditBatchJobDlg : public wxDialog
{
  public:
    enum
    {
        IDD = 175,
        IDC_LIST = 1078,
        IDC_EDIT = 1079,
        IDC_MOVE_UP = 1080,
        IDC_SCAN_BATCH = 1084,
        IDC_SAVE = 1085,
        IDC_OPEN = 1086,
        IDC_TOTAL = 1092,
        IDC_REMOVE = 32780,
        IDC_MOVE_DOWN = 32781,
        // The help command; window ids stop at 32767.
        ID_HELP = wxID_HELP,
        IDR_CONTEXT_MENU = 158,
        // Window and menu item ids stop at 32767: Remove's and Move Down's
        // button and menu item carry these, and the commands are the same.
        IDC_REMOVE_ITEM = 1081,
        IDC_MOVE_DOWN_ITEM = 1082,
    };

    CEditBatchJobDlg(wxWindow* pParent, const std::vector<CBatchJobItem>& job);
    ~CEditBatchJobDlg() override;

    // The commands.
    void OnEdit();
    void OnRemove();
    void OnMoveUp(bool bFromMenu = false);
    void OnMoveDown(bool bFromMenu = false);
    void OnScanBatch();
    void OnSave();
    void OnOpen();
    void OnOK();
    // A key the list forwarded ("WM_KEYPRESS").
    void OnKeyPress(unsigned long ulCode);
    // The row's tooltip ("WM_GETITEMDESC"); FALSE for a row that does not exist.
    bool GetItemDesc(long iRow, wxString& strTip) const;

    // Saves or loads the rows without a file dialog; a failure is told to the user.
    bool SaveToFile(const std::string& strPath);
    bool LoadFromFile(const std::string& strPath);

    // The context menu as it would show now.
    std::unique_ptr<wxMenu> BuildContextMenu() const;

    CDragListCtrl* GetList() const { return m_pList; }
    wxString GetTotalText() const;
    int GetSelectedRow() const;
    void SelectRow(long iRow);
    // The documents of the rows, in row order.
    std::vector<CBatchJobItem> GetRows() const;

    // Runs the document dialog; tests answer it instead.
    std::function<int(CDocScanSettingsDlg&)> m_RunDocumentDialog;

    std::vector<CBatchJobItem> m_vecBatchJob;
    bool m_bScanNow = false;

  private:
    void AddRow(const CBatchJobItem& item);
    void WriteRowTexts(long iRow);
    CBatchJobItem* RowItem(long iRow) const;
    void DeleteRow(long iRow);
    void DeleteAllRows();
    void SwapRows(long iA, long iB);
    void UpdateButtons();
    void UpdateTotal();
    void RestorePosition();
    void OnContextMenu(wxContextMenuEvent& event);

    CDragListCtrl* m_pList = nullptr;
    wxStaticText* m_pTotal = nullptr;
    wxString m_strTotal;
};
