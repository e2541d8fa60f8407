/*
 * Builds a small dialog with a message and a Stop button, whose button and close events just set
 * the flag that the run polls.
 */
#include "documents/GhostscriptBusyDlg.h"

#include "resources/Resources.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CGhostscriptBusyDlg::CGhostscriptBusyDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, res::String(105), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, res::String(9710)), 0, wxALL, 12);
    // wxID_CANCEL: Esc presses it too.
    auto* stop = new wxButton(this, wxID_CANCEL, res::String(9711));
    sizer->Add(stop, 0, wxALIGN_CENTRE | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    stop->SetDefault();
    stop->SetFocus();
    // Neither handler skips its event, so wxDialog's own cancel and close handling does not run
    // and the dialog stays up until its owner removes it.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_bStopped = true; }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_bStopped = true; });
    if (pParent)
        CentreOnParent();
    else
        CentreOnScreen();
}
