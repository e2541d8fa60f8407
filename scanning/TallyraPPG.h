#pragma once
// The scan page, the first page of the main sheet: the user picks an account
// and account number, types the invoice number and notes, sets the date, and
// starts the scanning, appending, batch and viewing commands. The page owns
// the account map, the batch job and the image viewer.

#include "controls/PropertyPage.h"
#include "scanning/AccountFolders.h"
#include "scanning/BatchJobItem.h"
#include "scanning/DocumentViewer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/datetime.h>

class wxBoxSizer;
class wxChoice;
class wxContextMenuEvent;
class wxDateEvent;
class wxDatePickerCtrl;
class wxListBox;
class wxMenu;
class wxStaticText;
class wxTextCtrl;
class CEditAccountDlg;
class CEditBatchJobDlg;
class CMenuButton;
class CSetNumberOfPagesDlg;

class CTallyraPPG : public CPropertyPage
{
  public:
    // Control and command ids; several are stored or forwarded as data.
    enum
    {
        ID_SCAN_NEW = 1000,
        ID_VIEW = 1002,
        ID_SETTINGS = 1003,
        ID_NEW_ACCOUNT = 1004,
        ID_ADD_TO_BATCH = 1005,
        ID_EDIT_ACCOUNT = 1007,
        ID_ACCOUNT_NAME = 1009,
        ID_ACCOUNT_NUMBER = 1010,
        ID_INVOICE_NUMBER = 1017,
        ID_DATE = 1018,
        ID_NOTES = 1019,
        ID_ACCOUNT_NUMBER_LABEL = 1020,
        ID_INVOICE_NUMBER_LABEL = 1021,
        ID_DATE_LABEL = 1022,
        ID_NOTES_LABEL = 1023,
        ID_APPEND = 1077,
        ID_SCAN_SET_NUMBER_OF_PAGES = 4354,
        ID_RESCAN_LAST_PAGE = 4355,
        ID_EDIT_BATCH_JOB = 4356,
        ID_SCAN_BATCH_JOB = 4357,
        ID_APPEND_FROM_FILE = 4358,
        ID_SCAN_WITH_USER_INTERFACE = 4359,
        ID_APPEND_SET_NUMBER_OF_PAGES = 4360,
        ID_DELETE_ACCOUNT = 32771,
        // Window and menu item ids stop at 32767: Delete account's button and
        // menu item carry this id, and the command is the same.
        ID_DELETE_ACCOUNT_ITEM = 1008,
        ID_HELP = 57670,
        ID_ABOUT = 57671,
    };

    explicit CTallyraPPG(wxWindow* parent);
    ~CTallyraPPG() override;

    bool OnSetActive() override;

    // Reads the controls into the members. A field longer than its limit shows
    // "Please enter no more than %1 characters." (unless bQuiet) and stops the
    // read there; the command that asked must then stop too.
    bool ReadControls(bool bQuiet = false);
    // Writes the members to the controls: the list and the combo select the
    // entry whose whole text equals the member, exactly or else without regard
    // to case (none: the list has no selection, the combo keeps its own).
    void WriteControls();

    void UpdateButtons();
    void ClearFieldsAfterFiling();
    void OnView();
    void OnAbout();

    // The current document's fields, from the members.
    CBatchJobItem GetDocumentFields() const;
    // The current document's path, after reading the controls; empty when the
    // read failed or the fields make no safe path.
    std::string BuildDocumentPath(bool bCreateFolders);
    // Tells the user which name of the fields shown keeps BuildDocumentPath
    // from making a path (nothing when none does).
    void TellRefusedDocumentName();
    // The path of any document's fields (a batch entry's), with the default
    // document type's extension.
    std::string BuildDocumentPath(const CBatchJobItem& fields, bool bCreateFolders) const;
    // The one-line description of the members (the controls are not read).
    wxString GetDocumentDescription() const;

    void LoadAccounts();
    void FillAccountList();
    bool IsAccountFolderEmpty();
    void OnSelchangeAccountName();
    void OnSelchangeAccountNumber();
    void OnNewAccount();
    void OnEditAccount();
    void OnDeleteAccount();

    // Add to Batch: the current document joins the batch job, with the page
    // count asked when the preferences say so.
    void OnAddToBatch();
    // Edit Batch Job: the job editor; OK takes its list and may start the scan.
    void OnEditBatchJob();
    // Shows a batch entry on the page: its account is selected (exact name),
    // with bRefillNumbers the number combo is refilled for it first, its
    // number is selected when the combo has it, and the fields take its values.
    void SelectBatchEntry(const CBatchJobItem& item, bool bRefillNumbers);
    // The batch dialogs run modally; tests answer them instead.
    std::function<int(CSetNumberOfPagesDlg&)> m_RunPageCountDialog;
    std::function<int(CEditBatchJobDlg&)> m_RunBatchJobDialog;

    // The scan, append, batch and settings commands are carried out by the
    // scan flows, which install their handlers here by command id. A command
    // without a handler does nothing.
    void SetCommandHandler(int iCommand, std::function<void()> handler);
    void OnScanNew() { RunCommand(ID_SCAN_NEW); }
    void OnAppend() { RunCommand(ID_APPEND); }
    void OnSettings() { RunCommand(ID_SETTINGS); }

    // Shows and hides the invoice and notes rows as their edits are enabled
    // (the settings command enables them from the preferences); the account
    // list takes the room of hidden rows.
    void UpdateRowLayout();

    // Whether a command id belongs to the page (buttons and menus alike).
    bool HandleCommand(int iCommand);

    CDocumentViewer* GetImageViewer() const { return m_pImageViewer.get(); }
    wxWindow* GetViewerWindow() const;

    wxListBox* GetAccountList() const { return m_pAccountList; }
    wxChoice* GetAccountNumberCombo() const { return m_pAccountNumber; }
    wxTextCtrl* GetInvoiceEdit() const { return m_pInvoiceNumber; }
    wxTextCtrl* GetNotesEdit() const { return m_pNotes; }
    wxDatePickerCtrl* GetDatePicker() const { return m_pDate; }
    wxWindow* GetControl(int id) const;
    // The drop-down menus of Scan New (ID_SCAN_NEW), Add to Batch and Append.
    wxMenu* GetButtonMenu(int iButton) const;
    // The account context menu as it would show now.
    std::unique_ptr<wxMenu> BuildAccountMenu();

    wxString m_strAccountName;
    wxString m_strAccountNumber;
    wxString m_strInvoiceNumber;
    wxDateTime m_dtDate;
    wxString m_strNotes;
    CAccountMap m_mapAccounts;
    std::vector<CBatchJobItem> m_vecBatchJob;

  protected:
    // Shows the account dialog modally; tests answer it instead.
    virtual int RunAccountDialog(CEditAccountDlg& dlg);

  private:
    void CreateControls();
    void BuildButtonMenus();
    void InitPage();
    void RunCommand(int iCommand);
    void OnCommandEvent(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnInvoiceText();
    void OnNotesText();
    void ReloadAndReselect(const wxString& strName, const wxString& strNumber);
    int AccountItemData(int index) const;
    void SetAccountItemData(int index, int data);

    std::unique_ptr<CDocumentViewer> m_pImageViewer;
    std::map<int, std::function<void()>> m_Commands;

    wxListBox* m_pAccountList = nullptr;
    wxWindow* m_pNewAccount = nullptr;
    wxWindow* m_pEditAccount = nullptr;
    wxWindow* m_pDeleteAccount = nullptr;
    wxStaticText* m_pAccountNumberLabel = nullptr;
    wxChoice* m_pAccountNumber = nullptr;
    wxStaticText* m_pInvoiceLabel = nullptr;
    wxTextCtrl* m_pInvoiceNumber = nullptr;
    wxStaticText* m_pNotesLabel = nullptr;
    wxTextCtrl* m_pNotes = nullptr;
    wxDatePickerCtrl* m_pDate = nullptr;
    CMenuButton* m_pScanNew = nullptr;
    CMenuButton* m_pAppend = nullptr;
    CMenuButton* m_pAddToBatch = nullptr;
    wxWindow* m_pView = nullptr;
    wxWindow* m_pHelp = nullptr;
    wxWindow* m_pAbout = nullptr;
    wxWindow* m_pSettings = nullptr;
    wxBoxSizer* m_pLeftSizer = nullptr;
};
