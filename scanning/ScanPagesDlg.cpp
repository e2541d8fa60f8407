/*
 * Asks for the number of pages and the inter-page timeout, and provides the number-edit helpers
 * the dialog is built from. The constructor loads both values from the settings into edits made by
 * MakeSpinEdit; OnOK checks them with ReadRangedInt, stores them and closes through EndDialogWith.
 * The edits accept free text, so the limits are enforced only by the arrows and on OK.
 */
#include "scanning/ScanPagesDlg.h"

#include "core/Profile.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/ControlHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// iValue is written only on success. With limits 1 and 99, " 12 " gives 12, "120" brings the
// message naming the limits, and "12a" or an empty edit brings the one for text that is no number.
bool ReadRangedInt(wxTextCtrl* pEdit, int iLow, int iHigh, int& iValue)
{
    wxString text = pEdit->GetValue();
    text.Trim(true).Trim(false);
    long value = 0;
    bool bNumber = text.ToLong(&value);
    // The range is tested on the long, before the narrowing to int below.
    if (!bNumber || value < iLow || value > iHigh)
    {
        prompt::MessageBox(bNumber ? res::Format(1094, {wxString::Format("%d", iLow),
                                                        wxString::Format("%d", iHigh)})
                                   : res::String(1093),
                           prompt::MB_OK | prompt::MB_ICONWARNING, wxGetTopLevelParent(pEdit));
        pEdit->SetFocus();
        pEdit->SelectAll();
        return false;
    }
    iValue = int(value);
    return true;
}

// The parent window owns both controls. The edit shows iValue as given while the spin is clamped:
// a stored 150 with limits 1 and 99 shows 150 beside a spin at 99.
wxTextCtrl* MakeSpinEdit(wxWindow* pParent, int iEditId, int iSpinId, int iLow, int iHigh,
                         int iValue, wxSpinButton** ppSpin)
{
    auto* edit = new wxTextCtrl(pParent, iEditId, wxString::Format("%d", iValue), wxDefaultPosition,
                                pParent->ConvertDialogToPixels(wxSize(30, -1)));
    auto* spin = new wxSpinButton(pParent, iSpinId, wxDefaultPosition, wxDefaultSize,
                                  wxSP_VERTICAL | wxSP_ARROW_KEYS);
    // The range has to be set before the value, or the spin's default range would apply to it.
    spin->SetRange(iLow, iHigh);
    spin->SetValue(std::clamp(iValue, iLow, iHigh));
    // The edit is the spin's buddy: the arrows step what the edit holds.
    auto step = [edit, spin, iLow, iHigh](wxSpinEvent& event, int iDelta)
    {
        long value = 0;
        // The step starts from the typed number: 150 with an upper limit of 99 becomes 98 on Down
        // and 99 on Up. Text that is no number is replaced by the spin's last value, without a
        // step.
        int next = edit->GetValue().ToLong(&value)
                       ? int(std::clamp<long>(value, iLow, iHigh)) + iDelta
                       : spin->GetValue();
        next = std::clamp(next, iLow, iHigh);
        edit->ChangeValue(wxString::Format("%d", next));
        spin->SetValue(next);
        // The new position is already set, so the spin's own step is refused; otherwise it would
        // move twice.
        event.Veto();
    };
    spin->Bind(wxEVT_SPIN_UP, [step](wxSpinEvent& event) { step(event, 1); });
    spin->Bind(wxEVT_SPIN_DOWN, [step](wxSpinEvent& event) { step(event, -1); });
    if (ppSpin)
        *ppSpin = spin;
    return edit;
}

// EndModal may be called only on a dialog that is running modally.
void EndDialogWith(wxDialog* pDialog, int iResult)
{
    if (pDialog->IsModal())
        pDialog->EndModal(iResult);
    else
    {
        pDialog->SetReturnCode(iResult);
        pDialog->Hide();
    }
}

namespace
{

// The spin is looked up by its id, so MakeSpinEdit must have created it under the same parent
// before.
wxSizer* SpinRow(wxWindow* parent, const wxString& label, wxTextCtrl* edit, int spinId)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, label), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(parent->FindWindow(spinId), 0, wxEXPAND);
    return row;
}

} // namespace

CScanPagesDlg::CScanPagesDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, _("Scan Set Number of Pages"))
{
    m_iPages = ReadSetting(settings::DefaultNumberOfPages, 1);
    m_iInterPageTimeout = ReadSetting(settings::DefaultInterPageTimeout, 0);

    // The limits here must match those in OnOK, or the arrows could reach a value that OK refuses.
    m_pPages = MakeSpinEdit(this, IDC_PAGES, IDC_PAGES_SPIN, 1, 99, m_iPages);
    m_pTimeout = MakeSpinEdit(this, IDC_TIMEOUT, IDC_TIMEOUT_SPIN, 0, 60, m_iInterPageTimeout);

    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(SpinRow(this, _("&Number of pages to scan:"), m_pPages, IDC_PAGES_SPIN), 0,
              wxEXPAND | wxBOTTOM, 4);
    left->Add(SpinRow(this, _("&Inter-page timeout (seconds):"), m_pTimeout, IDC_TIMEOUT_SPIN), 0,
              wxEXPAND | wxBOTTOM, 4);
    auto* note = new wxStaticText(this, wxID_ANY,
                                  _("The scanner will assume that you will manually load each page "
                                    "before the inter-page timeout expires."));
    note->Wrap(ConvertDialogToPixels(wxSize(150, 0)).x);
    left->Add(note, 0, wxEXPAND);

    wxButton* ok = LayOutWithButtonColumn(this, left, margin);

    // The handler does not skip the event, so the standard OK handling does not run and the dialog
    // stays open when OnOK refuses a value.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

void CScanPagesDlg::OnOK()
{
    int iPages = 0;
    int iTimeout = 0;
    // Both values are read into locals first, so a good page count with a bad timeout changes
    // neither member nor setting. The second edit is checked only after the first passes, so one
    // message appears at a time.
    if (!ReadRangedInt(m_pPages, 1, 99, iPages) || !ReadRangedInt(m_pTimeout, 0, 60, iTimeout))
        return;
    m_iPages = iPages;
    m_iInterPageTimeout = iTimeout;
    WriteSetting(settings::DefaultNumberOfPages, m_iPages);
    WriteSetting(settings::DefaultInterPageTimeout, m_iInterPageTimeout);
    EndDialogWith(this, wxID_OK);
}
