/*
 * Builds the page-count dialog and ends it only with a valid number. Both OK and Edit Batch Job go
 * through ReadControls, which copies the field into m_iPages when it holds 1 to 99. The dialog's
 * result tells the caller which of the two was pressed, and the caller reads m_iPages afterwards.
 */
#include "scanning/SetNumberOfPagesDlg.h"

#include "scanning/ControlHelpers.h"
#include "scanning/ScanPagesDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CSetNumberOfPagesDlg::CSetNumberOfPagesDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, _("Set Number of Pages"))
{
    m_pPages = MakeSpinEdit(this, IDC_PAGES, IDC_PAGES_SPIN, 1, 99, m_iPages);

    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("&Number of pages:")), 1,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_pPages, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(FindWindow(IDC_PAGES_SPIN), 0, wxEXPAND);
    left->Add(row, 0, wxEXPAND | wxBOTTOM, 6);

    auto* note = new wxStaticText(
        this, IDC_NOTE,
        _("* Choose an even number of pages if you want to collate the documents later."));
    // The note in an italic face a little smaller than the dialog's.
    m_NoteFont = GetFont();
    m_NoteFont.MakeItalic();
    // The floor keeps a small face readable: 9 points become 8, but 4 stays 4.
    if (m_NoteFont.GetPointSize() > 4)
        m_NoteFont.SetPointSize(m_NoteFont.GetPointSize() - 1);
    note->SetFont(m_NoteFont);
    note->Wrap(ConvertDialogToPixels(wxSize(130, 0)).x);
    left->Add(note, 0, wxEXPAND);

    wxButton* ok =
        LayOutWithButtonColumn(this, left, margin, {{IDC_EDIT_BATCH_JOB, _("&Edit Batch Job...")}});

    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditBatchJob(); }, IDC_EDIT_BATCH_JOB);
    m_pPages->SetFocus();
    // With the preset number selected, typing replaces it.
    m_pPages->SelectAll();
}

// Reads into a local first, so m_iPages keeps its last valid value when the field is refused.
bool CSetNumberOfPagesDlg::ReadControls()
{
    int iPages = 0;
    if (!ReadRangedInt(m_pPages, 1, 99, iPages))
        return false;
    m_iPages = iPages;
    return true;
}

void CSetNumberOfPagesDlg::OnOK()
{
    if (ReadControls())
        EndDialogWith(this, wxID_OK);
}

void CSetNumberOfPagesDlg::OnEditBatchJob()
{
    if (ReadControls())
        EndDialogWith(this, IDC_EDIT_BATCH_JOB);
}
