#pragma once
// Asks for one account number (one folder level). Duplicates of the other
// numbers, without regard to case, and names that may not be folders are
// refused by disabling OK.

#include <vector>
#include <wx/dialog.h>

class wxTextCtrl;
class wxButton;

class CEditAccountNumberDlg : public wxDialog
{
  public:
    enum
    {
        ID_ACCOUNT_NUMBER = 1010,
    };

    CEditAccountNumberDlg(wxWindow* parent, const wxString& strCaption);

    // Puts m_strNumber into the edit; call before showing.
    void WriteControls();
    void ReadControls();
    // Whether OK may be pressed for the edit's current text.
    bool IsNumberAccepted() const;

    wxString m_strNumber;
    wxString m_strCaption;
    // Numbers that the entry may not take.
    std::vector<wxString> m_astrOtherNumbers;

    wxTextCtrl* GetNumberEdit() const { return m_pNumberEdit; }
    wxButton* GetOkButton() const { return m_pOk; }

  private:
    void OnChangeAccountNumber();
    void OnOK();
    void InitDialog() override;

    wxTextCtrl* m_pNumberEdit;
    wxButton* m_pOk;
    // The number as it was given: a name read from disk is accepted unchanged.
    wxString m_strInitial;
};
