#pragma once
// The "Post Processing" page of the settings sheet: the command template run
// after every filed document, with Browse for the program, a menu that
// inserts the placeholders and Clear. The template is read when the page is
// made and written only by OnOK (the sheet closed with OK).

#include "controls/PropertyPage.h"

class CMenuButton;
class CThemedButton;
class wxTextCtrl;

class CPostProcessingPPG : public CPropertyPage
{
  public:
    // Control ids of the design.
    enum
    {
        IDD = 208,
        IDC_BROWSE = 1047,
        IDC_COMMAND = 1107,
        IDC_INSERT_VARIABLE = 1111,
        IDC_CLEAR = 1112,
        kMaxCommand = 260,
    };

    explicit CPostProcessingPPG(wxWindow* pParent);

    // Writes the command text to "Post Processing Settings"`PostProcessingExe`.
    void OnOK();

    void OnBrowse();
    void OnClear();
    // A placeholder chosen from the Insert Variable menu (ids 1 to 9)
    // replaces the edit's selection; FALSE for any other id.
    bool OnInsertCommand(int iId);

    wxTextCtrl* GetCommandEdit() const { return m_pCommand; }
    CMenuButton* GetInsertButton() const { return m_pInsert; }

    wxString m_strCommand;

  private:
    CThemedButton* m_pBrowse = nullptr;
    wxTextCtrl* m_pCommand = nullptr;
    CMenuButton* m_pInsert = nullptr;
    CThemedButton* m_pClear = nullptr;
};
