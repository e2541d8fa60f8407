#pragma once
// The "Post Processing" page of the settings sheet: the command template run
// after every filed document, with Browse for the program, a menu that
// inserts the placeholders and Clear. The template is read when the page is
// made and written only by OnOK (the sheet closed with OK).

#include "controls/PropertyPage.h"

#include <vector>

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

    // A command longer than kMaxCommand (a stored one is shown whole) keeps
    // the page with the framework's message; FALSE then.
    bool OnKillActive() override;
    // Writes the command text to "Post Processing Settings"`PostProcessingExe`.
    void OnOK();

    void OnBrowse();
    void OnClear();
    // A placeholder chosen from the Insert Variable menu (ids 1 to 9)
    // replaces the edit's selection; FALSE for any other id.
    bool OnInsertCommand(int iId);
    // Ctrl+Z in the edit: takes back the last insert, Clear or Browse while
    // the text is still what it made (the toolkit's edit has no undo of its
    // own); FALSE when there is nothing to take back.
    bool UndoChange();

    wxTextCtrl* GetCommandEdit() const { return m_pCommand; }
    CMenuButton* GetInsertButton() const { return m_pInsert; }

    wxString m_strCommand;

  private:
    // The text replaced by one of the page's own changes, and what it became.
    struct CChange
    {
        wxString m_strBefore;
        long m_iInsertion = 0;
        wxString m_strAfter;
    };
    // Puts text in the edit as one change that Ctrl+Z takes back.
    void ChangeCommand(const wxString& strText, long iInsertion);

    std::vector<CChange> m_Changes;
    CThemedButton* m_pBrowse = nullptr;
    wxTextCtrl* m_pCommand = nullptr;
    CMenuButton* m_pInsert = nullptr;
    CThemedButton* m_pClear = nullptr;
};
