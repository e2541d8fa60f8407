/*
 * A small window with Scan and Cancel that passes the user's wishes on through two callbacks and
 * leaves its own closing to the owner. The owner switches the buttons with SetBusy around a
 * transfer, reports through ShowStatus, and calls Detach before destroying the window.
 */
#include "platform/twain/SourceUIDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace twain
{

CSourceUIDlg::CSourceUIDlg(wxWindow* parent, const wxString& sourceName,
                           std::function<void()> onScan, std::function<void()> onCancel)
    : wxDialog(parent, wxID_ANY, sourceName, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU, kWindowName),
      m_OnScan(std::move(onScan)), m_OnCancel(std::move(onCancel))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Place the document and press Scan.")), 0, wxALL,
             10);
    m_pStatus = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_pStatus, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The standard ids let wxDialog map Escape to Cancel; SetDefault below gives Enter to Scan.
    m_pScan = new wxButton(this, wxID_OK, _("&Scan"));
    m_pCancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    buttons->Add(m_pScan, 0, wxRIGHT, 10);
    buttons->Add(m_pCancel);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    m_pScan->SetDefault();
    SetSizerAndFit(top);
    CentreOnScreen();

    // Neither button ends the dialog: the application answers the notices.
    m_pScan->Bind(wxEVT_BUTTON,
                  [this](wxCommandEvent&)
                  {
                      // The handler does not call Skip, so wxDialog's own treatment of wxID_OK,
                      // which would close the window, is not reached. The test matters after
                      // Detach, because calling an empty std::function throws.
                      if (m_OnScan)
                          m_OnScan();
                  });
    m_pCancel->Bind(wxEVT_BUTTON,
                    [this](wxCommandEvent&)
                    {
                        if (m_OnCancel)
                            m_OnCancel();
                    });
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent& event)
         {
             // Vetoing keeps the window open until the owner destroys it. SetBusy does not cover
             // this path, so onCancel can also arrive while the buttons are off.
             if (event.CanVeto())
                 event.Veto();
             if (m_OnCancel)
                 m_OnCancel();
         });
}

void CSourceUIDlg::SetBusy(bool bBusy)
{
    m_pScan->Enable(!bBusy);
    m_pCancel->Enable(!bBusy);
    // Only the start of a transfer clears the old status; a text shown during it survives
    // SetBusy(false).
    if (bBusy)
        m_pStatus->SetLabel(wxEmptyString);
}

void CSourceUIDlg::Detach()
{
    m_OnScan = nullptr;
    m_OnCancel = nullptr;
}

void CSourceUIDlg::ShowStatus(const wxString& text)
{
    m_pStatus->SetLabel(text);
    // The window was fitted around an empty status, so it is laid out and sized again for the new
    // text.
    Layout();
    Fit();
}

} // namespace twain
