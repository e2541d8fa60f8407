#pragma once
// CSetNumberOfPagesDlg: asked by Add to Batch for the number of pages of the
// document being added (1..99, starting at 1 every time). It ends with OK,
// Cancel, or Edit Batch Job (IDC_EDIT_BATCH_JOB), after which the caller
// adds the document and opens the batch job editor.

#include <wx/dialog.h>
#include <wx/font.h>

class wxTextCtrl;

class CSetNumberOfPagesDlg : public wxDialog
{
  public:
    enum
    {
        IDD = 205,
        IDC_PAGES = 4354,
        IDC_PAGES_SPIN = 1055,
        IDC_NOTE = 1090,
        IDC_EDIT_BATCH_JOB = 1026,
        // The help command; window ids stop at 32767.
        ID_HELP = wxID_HELP,
    };

    explicit CSetNumberOfPagesDlg(wxWindow* pParent);

    // Both validate the page count and end the dialog only when it is valid.
    void OnOK();
    void OnEditBatchJob();

    wxTextCtrl* GetPagesEdit() const { return m_pPages; }

    int m_iPages = 1;

  private:
    bool ReadControls();

    wxTextCtrl* m_pPages = nullptr;
    wxFont m_NoteFont;
};
