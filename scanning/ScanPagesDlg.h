#pragma once
// CScanPagesDlg: "Scan Set Number of Pages", asked by the set-number scan
// commands for the number of pages to scan and the seconds to wait between
// flatbed pages. Both start from and, on OK, go to "Scanner Settings"
// `DefaultNumberOfPages` and `DefaultInterPageTimeout`; Cancel writes nothing.

#include <wx/dialog.h>

class wxSpinButton;
class wxTextCtrl;

// Reads a whole number in lo..hi from the edit. Not a number or out of range:
// the range message, the focus to the edit with its text selected, FALSE.
bool ReadRangedInt(wxTextCtrl* pEdit, int iLow, int iHigh, int& iValue);
// An edit with a spin button beside it that steps its number in lo..hi.
wxTextCtrl* MakeSpinEdit(wxWindow* pParent, int iEditId, int iSpinId, int iLow, int iHigh,
                         int iValue, wxSpinButton** ppSpin = nullptr);
// Ends a dialog that may also run without ShowModal (tests): the return code
// is set and the dialog hidden.
void EndDialogWith(wxDialog* pDialog, int iResult);

class CScanPagesDlg : public wxDialog
{
  public:
    enum
    {
        IDD = 161,
        IDC_PAGES = 4354,
        IDC_TIMEOUT = 4355,
        IDC_PAGES_SPIN = 1055,
        IDC_TIMEOUT_SPIN = 1056,
        // The help command; window ids stop at 32767.
        ID_HELP = wxID_HELP,
    };

    explicit CScanPagesDlg(wxWindow* pParent);

    // Validates both values; on success writes them to the settings and ends with OK.
    void OnOK();

    int m_iPages = 1;
    int m_iInterPageTimeout = 0;

  private:
    wxTextCtrl* m_pPages = nullptr;
    wxTextCtrl* m_pTimeout = nullptr;
};
