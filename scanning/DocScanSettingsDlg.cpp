/*
 * Lets the user edit a copy of a document's fields, with the public members as the exchange
 * between caller and controls. The constructor copies the document into the members and builds the
 * controls, InitDialog writes the members into the editable controls when the dialog opens, and OK
 * sends them back through ReadControls. The members change only when all checks pass, so after a
 * refused OK or a Cancel they hold what they held before.
 */
#include "scanning/DocScanSettingsDlg.h"

#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/ControlHelpers.h"
#include "scanning/ScanPagesDlg.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{

// A read-only box in the button-face colour whose text wraps at its width.
wxTextCtrl* MakeReadOnlyBox(wxWindow* parent, int id, const wxString& text)
{
    auto* box = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition,
                               parent->ConvertDialogToPixels(wxSize(150, 14)),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxTE_NO_VSCROLL);
    box->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    wxFont font = box->GetFont();
    font.MakeItalic();
    box->SetFont(font);
    box->ChangeValue(text);
    return box;
}

} // namespace

CDocScanSettingsDlg::CDocScanSettingsDlg(wxWindow* pParent, const CBatchJobItem& document)
    : wxDialog(pParent, wxID_ANY, _("Edit Document Scan Settings")), m_iPages(document.m_iPages),
      m_dtDate(document.m_dtDate), m_strNotes(document.m_strNotes),
      m_strInvoiceNumber(document.m_strInvoiceNumber), m_Document(document)
{
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    auto* left = new wxFlexGridSizer(2, 4, 6);
    left->AddGrowableCol(1);
    // The grid fills row by row in two columns, so each label must be followed by exactly one
    // item, or the later fields land in the wrong column.
    auto label = [this, left](const wxString& text)
    { left->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL); };

    label(_("Account name:"));
    m_pAccountName = MakeReadOnlyBox(this, IDC_ACCOUNT_NAME, document.m_strAccountName);
    left->Add(m_pAccountName, 1, wxEXPAND);
    label(_("Account number:"));
    m_pAccountNumber = MakeReadOnlyBox(this, IDC_ACCOUNT_NUMBER, document.m_strAccountNumber);
    left->Add(m_pAccountNumber, 1, wxEXPAND);

    label(_("&Number of pages:"));
    wxSpinButton* spin = nullptr;
    m_pPages = MakeSpinEdit(this, IDC_PAGES, IDC_PAGES_SPIN, 1, 99, m_iPages, &spin);
    auto* pages = new wxBoxSizer(wxHORIZONTAL);
    pages->Add(m_pPages, 0, wxALIGN_CENTER_VERTICAL);
    pages->Add(spin, 0, wxEXPAND);
    left->Add(pages);

    label(_("&Date:"));
    // A date that could not be read from a batch job file stays empty, and
    // says so, rather than showing today's date as if it had been read.
    const bool bUnreadDate = !document.m_dtDate.IsValid();
    // wxDP_ALLOWNONE is given only for an unread date; with a valid one the user can change the
    // date but not clear it.
    m_pDate =
        new wxDatePickerCtrl(this, IDC_DATE, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                             wxDP_DROPDOWN | wxDP_SHOWCENTURY | (bUnreadDate ? wxDP_ALLOWNONE : 0));
    left->Add(m_pDate, 0, wxEXPAND);
    if (bUnreadDate)
    {
        // An empty cell for the label column, so that the note stands under the date picker.
        left->AddSpacer(0);
        m_pUnreadDate = new wxStaticText(this, wxID_ANY,
                                         _("The date could not be read: choose one, or leave the "
                                           "box empty."));
        left->Add(m_pUnreadDate, 0);
    }

    label(_("&Invoice number:"));
    m_pInvoice = new wxTextCtrl(this, IDC_INVOICE_NUMBER);
    left->Add(m_pInvoice, 1, wxEXPAND);

    label(_("N&otes:"));
    m_pNotes = new wxTextCtrl(this, IDC_NOTES, wxString(), wxDefaultPosition,
                              wxSize(-1, ConvertDialogToPixels(wxSize(0, 14)).y), wxTE_MULTILINE);
    left->Add(m_pNotes, 1, wxEXPAND);

    wxButton* ok = LayOutWithButtonColumn(this, left, margin);

    // The handler does not call Skip, so the dialog's own OK handling does not run and a failed
    // check leaves the dialog open.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    // The invoice number becomes part of a file name: the scan page's filter.
    m_pInvoice->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { FilterFileNameEdit(m_pInvoice); });
}

// Runs when the dialog opens, after the caller may have changed the members, so even the page
// count, already given to the edit in the constructor, is written again.
void CDocScanSettingsDlg::InitDialog()
{
    wxDialog::InitDialog();
    m_pPages->ChangeValue(wxString::Format("%d", m_iPages));
    // An invalid date may be set only on a picker made with wxDP_ALLOWNONE, and m_pUnreadDate
    // exists exactly when the picker was made that way.
    if (m_dtDate.IsValid() || m_pUnreadDate)
        m_pDate->SetValue(m_dtDate);
    SetFileNameEditText(m_pInvoice, m_strInvoiceNumber);
    m_pNotes->ChangeValue(m_strNotes);
    m_pPages->SetFocus();
    m_pPages->SelectAll();
}

bool CDocScanSettingsDlg::ReadControls()
{
    int iPages = 0;
    if (!ReadRangedInt(m_pPages, 1, 99, iPages))
        return false;
    // Always returns false, so that a check can report and refuse in one statement. A text of
    // exactly the limit passes: 50 characters of invoice number are accepted, 51 are not.
    auto tooLong = [this](wxTextCtrl* edit, std::size_t limit)
    {
        prompt::MessageBox(res::Format(61715, {wxString::Format("%zu", limit)}),
                           prompt::MB_OK | prompt::MB_ICONWARNING, this);
        edit->SetFocus();
        return false;
    };
    wxString invoice = m_pInvoice->GetValue();
    if (invoice.length() > kMaxInvoice)
        return tooLong(m_pInvoice, kMaxInvoice);
    wxString notes = m_pNotes->GetValue();
    if (notes.length() > kMaxNotes)
        return tooLong(m_pNotes, kMaxNotes);
    m_iPages = iPages;
    // Invalid when the picker was left empty, which only an unread date allows.
    m_dtDate = m_pDate->GetValue();
    m_strInvoiceNumber = invoice;
    m_strNotes = notes;
    return true;
}

void CDocScanSettingsDlg::OnOK()
{
    if (ReadControls())
        EndDialogWith(this, wxID_OK);
}
