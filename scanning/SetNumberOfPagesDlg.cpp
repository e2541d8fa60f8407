#include "scanning/SetNumberOfPagesDlg.h"

#include "app/TallyraApp.h"
#include "scanning/ScanPagesDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CSetNumberOfPagesDlg::CSetNumberOfPagesDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, "Set Number of Pages")
{
    m_pPages = MakeSpinEdit(this, IDC_PAGES, IDC_PAGES_SPIN, 1, 99, m_iPages);

    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Number of pages:"), 1,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_pPages, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(FindWindow(IDC_PAGES_SPIN), 0, wxEXPAND);
    left->Add(row, 0, wxEXPAND | wxBOTTOM, 6);

    auto* note = new wxStaticText(
        this, IDC_NOTE,
        "* Choose an even number of pages if you want to collate the documents later.");
    // The note in an italic face a little smaller than the dialog's.
    m_NoteFont = GetFont();
    m_NoteFont.MakeItalic();
    if (m_NoteFont.GetPointSize() > 4)
        m_NoteFont.SetPointSize(m_NoteFont.GetPointSize() - 1);
    note->SetFont(m_NoteFont);
    note->Wrap(ConvertDialogToPixels(wxSize(130, 0)).x);
    left->Add(note, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    right->Add(ok, 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(this, IDC_EDIT_BATCH_JOB, "&Edit Batch Job..."), 0, wxEXPAND | wxBOTTOM,
               3);
    right->Add(new wxButton(this, ID_HELP, "&Help"), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL, margin);
    top->Add(right, 0, wxTOP | wxBOTTOM | wxRIGHT, margin);
    SetSizerAndFit(top);
    CentreOnParent();

    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditBatchJob(); }, IDC_EDIT_BATCH_JOB);
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) { wxGetApp().ShowHelp(); }, ID_HELP);
    m_pPages->SetFocus();
    m_pPages->SelectAll();
}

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
