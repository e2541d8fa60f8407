#pragma once
// Names an account and manages its account numbers. Nothing on disk changes
// here: after OK the caller applies m_vecNumberChanges (see AccountFolders.h).

#include "scanning/AccountFolders.h"

#include <string>
#include <vector>
#include <wx/dialog.h>

class CEditAccountNumberDlg;
class wxButton;
class wxContextMenuEvent;
class wxListBox;
class wxTextCtrl;

class CEditAccountDlg : public wxDialog
{
  public:
    enum
    {
        ID_ACCOUNT_NAME = 1009,
        ID_NUMBER_LIST = 1024,
        ID_DELETE_NUMBER = 1025,
        ID_EDIT_NUMBER = 1026,
        ID_NEW_NUMBER = 1027,
    };

    CEditAccountDlg(wxWindow* parent, const wxString& strCaption,
                    const std::string& strBillsFolder);

    // Reads the folders and fills the controls from m_strName; ShowModal calls
    // it, tests call it directly.
    void InitDialog() override;
    void ReadControls();
    void UpdateButtons();
    bool IsNumberFolderEmpty();

    void OnChangeAccountName();
    void OnNewAccountNumber();
    void OnEditAccountNumber();
    void OnDeleteAccountNumber();
    // Builds m_vecNumberChanges; FALSE (and a beep) when the name is refused.
    bool Commit();

    wxString m_strName;
    wxString m_strNumber;
    wxString m_strCaption;
    std::vector<wxString> m_astrOtherAccounts;
    std::vector<wxString> m_astrFormerNumbers;
    std::vector<CNumberChange> m_vecNumberChanges;

    wxTextCtrl* GetNameEdit() const { return m_pNameEdit; }
    wxListBox* GetNumberList() const { return m_pNumberList; }
    wxWindow* GetNewNumberButton() const { return m_pNewNumber; }
    wxWindow* GetEditNumberButton() const { return m_pEditNumber; }
    wxWindow* GetDeleteNumberButton() const { return m_pDeleteNumber; }
    wxButton* GetOkButton() const { return m_pOk; }

  protected:
    // Shows the number dialog modally; tests answer it instead.
    virtual int RunNumberDialog(CEditAccountNumberDlg& dlg);

  private:
    void FillNumberList();
    bool IsNameAccepted() const;
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCommand(wxCommandEvent& event);
    int SelectedIndex() const;
    int ItemData(int index) const;
    int AddNumber(const wxString& text, int data);

    std::string m_strBillsFolder;
    wxString m_strInitialName;
    wxTextCtrl* m_pNameEdit;
    wxWindow* m_pNewNumber;
    wxWindow* m_pEditNumber;
    wxWindow* m_pDeleteNumber;
    wxListBox* m_pNumberList;
    wxButton* m_pOk;
};
