/*
 * Runs a small modal dialog that edits one account number as a folder name. WriteControls loads
 * the edit; each text event then filters it, copies it to m_strNumber and sets the OK button, and
 * OnOK checks once more before closing. The button and the final check both rest on
 * IsNumberAccepted. m_strNumber and m_astrOtherNumbers must be filled before the dialog is shown.
 */
#include "scanning/EditAccountNumberDlg.h"

#include "scanning/ControlHelpers.h"
#include "scanning/FileNameRules.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

CEditAccountNumberDlg::CEditAccountNumberDlg(wxWindow* parent, const wxString& strCaption)
    : wxDialog(parent, wxID_ANY,
               strCaption.empty() ? wxString(_("Edit Account Number")) : strCaption),
      m_strCaption(strCaption)
{
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, _("&Account number")), 0, wxBOTTOM, 2);
    m_pNumberEdit = new wxTextCtrl(this, ID_ACCOUNT_NUMBER, wxString(), wxDefaultPosition,
                                   wxSize(ConvertDialogToPixels(wxSize(160, -1)).x, -1));
    m_pNumberEdit->SetMaxLength(kMaxAccountNameLength);
    left->Add(m_pNumberEdit, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_pOk = new wxButton(this, wxID_OK, _("OK"));
    m_pOk->SetDefault();
    right->Add(m_pOk, 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL, ConvertDialogToPixels(wxSize(7, 0)).x);
    top->Add(right, 0, wxTOP | wxBOTTOM | wxRIGHT, ConvertDialogToPixels(wxSize(7, 0)).x);
    SetSizerAndFit(top);
    CentreOnParent();

    m_pNumberEdit->Bind(wxEVT_TEXT,
                        [this](wxCommandEvent&)
                        {
                            // The filter runs first so that OnChangeAccountNumber reads the text
                            // that remains.
                            FilterFileNameEdit(m_pNumberEdit);
                            OnChangeAccountNumber();
                        });
    // The handler does not skip the event, so wxDialog does not close by itself and a refused
    // number leaves the dialog open.
    m_pOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

void CEditAccountNumberDlg::InitDialog()
{
    wxDialog::InitDialog();
    if (!m_strCaption.empty())
        SetTitle(m_strCaption);
    WriteControls();
    m_pNumberEdit->SetFocus();
    m_pNumberEdit->SelectAll();
}

void CEditAccountNumberDlg::WriteControls()
{
    // Taken before the edit is filled: a text event at that point would run OnChangeAccountNumber,
    // which overwrites m_strNumber and compares the edit with m_strInitial.
    m_strInitial = m_strNumber;
    SetFileNameEditText(m_pNumberEdit, m_strNumber);
    m_pOk->Enable(IsNumberAccepted());
}

void CEditAccountNumberDlg::ReadControls()
{
    m_strNumber = m_pNumberEdit->GetValue().Left(kMaxAccountNameLength);
}

bool CEditAccountNumberDlg::IsNumberAccepted() const
{
    wxString text = m_pNumberEdit->GetValue();
    // The duplicate test comes first, so even the unchanged initial number is refused when it is
    // among the others.
    if (ContainsIgnoringCase(m_astrOtherNumbers, text))
        return false;
    // An empty number makes an entry without a folder.
    return text.empty() || text == m_strInitial || IsAcceptableNewFolderName(text);
}

void CEditAccountNumberDlg::OnChangeAccountNumber()
{
    ReadControls();
    if (ContainsIgnoringCase(m_astrOtherNumbers, m_strNumber))
        wxBell();
    m_pOk->Enable(IsNumberAccepted());
}

void CEditAccountNumberDlg::OnOK()
{
    if (!IsNumberAccepted())
    {
        wxBell();
        return;
    }
    ReadControls();
    EndModal(wxID_OK);
}
