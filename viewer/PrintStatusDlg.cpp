/*
 * Lays out a small status window of label and value rows and turns each way of dismissing it into
 * a flag. SetPage changes the page text while the window is up. Cancel only records the request
 * for IsCancelled to report, and the window stays until its owner destroys it.
 */
#include "viewer/PrintStatusDlg.h"

#include "resources/Resources.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CPrintStatusDlg::CPrintStatusDlg(wxWindow* parent, const wxString& strDocument,
                                 const wxString& strPrinter, const wxString& strPort)
    : wxDialog(parent, wxID_ANY, res::String(105), wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Printing")), 0, wxALL | wxALIGN_CENTRE, 8);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    auto addRow = [&](const wxString& label, int id, const wxString& value)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_RIGHT);
        auto* text = new wxStaticText(this, id, value);
        grid->Add(text, 0);
        return text;
    };
    addRow(_("Document :"), IDC_DOCUMENT, strDocument);
    m_pPage = addRow(_("Page :"), IDC_PAGE, wxString());
    addRow(_("Printer :"), IDC_PRINTER, strPrinter);
    if (!strPort.empty())
        addRow(_("Port :"), IDC_PORT, res::Format(61504, {strPort}));
    top->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 12);
    top->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALL | wxALIGN_CENTRE, 8);
    SetSizerAndFit(top);
    // The page value is still empty when the sizes are worked out, so a floor of 260 pixels leaves
    // room for what SetPage puts in later.
    SetMinSize(wxSize(std::max(GetSize().x, 260), GetSize().y));
    Fit();
    CentreOnParent();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent& event)
         {
             // Veto may only be called on an event that allows it. The window is not destroyed
             // here, so m_pPage stays valid for later SetPage calls.
             if (event.CanVeto())
                 event.Veto();
             Cancel();
         });
}

void CPrintStatusDlg::SetPage(const wxString& strPage)
{
    m_pPage->SetLabel(strPage);
    Layout();
    // Paints at once, without waiting for the caller to return to the event loop.
    Update();
}

wxString CPrintStatusDlg::GetPage() const
{
    return m_pPage->GetLabel();
}

void CPrintStatusDlg::Cancel()
{
    m_bCancelled = true;
    if (wxWindow* cancel = FindWindow(wxID_CANCEL))
        cancel->Disable();
}
