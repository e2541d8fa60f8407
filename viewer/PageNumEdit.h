#pragma once
// The viewer's page-number box: an edit control for digits only that reports
// Enter to its parent with the registered message "WM_PAGENUMCHANGED" (both
// parameters 0) instead of letting the dialog take it.

#include <wx/textctrl.h>

class CPageNumEdit : public wxTextCtrl
{
  public:
    CPageNumEdit(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);

    // The event type of "WM_PAGENUMCHANGED".
    static wxEventType PageNumChangedMessage();

  private:
    void OnEnter(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);
};
