/*
 * Builds two modal dialogs on the stack and turns the rows the user picks back into the caller's
 * terms. Labels and values are filled in the same order, so a row number indexes the matching
 * device, paper source or data type. The caller's choice is written only after OK.
 */
#include "platform/wia/WiaDialogs.h"

#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

namespace wia
{

int RunSelectDeviceDlg(wxWindow* pParent, const std::vector<CDeviceListEntry>& devices)
{
    wxArrayString labels;
    // The id in brackets tells apart devices that share a label.
    for (const CDeviceListEntry& d : devices)
        labels.Add(wxString::FromUTF8(d.m_strLabel + " (" + d.m_strID + ")"));
    wxSingleChoiceDialog dlg(pParent, _("Choose the scanner to use:"), _("Select Device"), labels);
    // The program's words, not the toolkit's stock ones.
    if (wxWindow* ok = dlg.FindWindow(wxID_OK))
        ok->SetLabel(_("OK"));
    if (wxWindow* cancel = dlg.FindWindow(wxID_CANCEL))
        cancel->SetLabel(_("Cancel"));
    if (dlg.ShowModal() != wxID_OK)
        return -1;
    return dlg.GetSelection();
}

bool RunDeviceDlg(wxWindow* pParent, const std::string& strDevice, CDeviceDlgChoice& choice)
{
    // Control ids of the dialog.
    enum
    {
        ID_SOURCE = 100,
        ID_TYPE = 101,
    };
    wxDialog dlg(pParent, wxID_ANY,
                 wxString::Format(_("Scan using %s"), wxString::FromUTF8(strDevice)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxArrayString sources;
    // One entry per row of sources, true for the feeder. A device with only a feeder has it in row
    // 0, so the row number alone does not tell the source.
    std::vector<bool> feeders;
    if (choice.m_bHasFlatbed)
    {
        sources.Add(_("Flatbed"));
        feeders.push_back(false);
    }
    if (choice.m_bHasFeeder)
    {
        sources.Add(_("Document feeder"));
        feeders.push_back(true);
    }
    auto* source = new wxRadioBox(&dlg, ID_SOURCE, _("Paper source"), wxDefaultPosition,
                                  wxDefaultSize, sources, 1);
    // When m_bFeeder asks for a source that is not offered, no row matches and the first stays
    // selected.
    for (std::size_t i = 0; i < feeders.size(); ++i)
        if (feeders[i] == choice.m_bFeeder)
            source->SetSelection(int(i));
    wxArrayString types;
    types.Add(_("Black and white picture or text"));
    types.Add(_("Greyscale picture"));
    types.Add(_("Colour picture"));
    const LONG typeValues[] = {WIA_DATA_THRESHOLD, WIA_DATA_GRAYSCALE, WIA_DATA_COLOR};
    auto* type = new wxRadioBox(&dlg, ID_TYPE, _("Picture type"), wxDefaultPosition, wxDefaultSize,
                                types, 1);
    // A type without a row, such as WIA_DATA_DITHER, leaves the first row selected, so OK then
    // returns WIA_DATA_THRESHOLD.
    for (int i = 0; i < 3; ++i)
        if (typeValues[i] == choice.m_lDataType)
            type->SetSelection(i);
    sizer->Add(source, 0, wxEXPAND | wxALL, 8);
    sizer->Add(type, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    sizer->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    if (wxWindow* ok = dlg.FindWindow(wxID_OK))
        ok->SetLabel(_("Scan"));
    if (wxWindow* cancel = dlg.FindWindow(wxID_CANCEL))
        cancel->SetLabel(_("Cancel"));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // With neither source offered there is no row to look up, and m_bFeeder keeps its value.
    if (!feeders.empty())
        choice.m_bFeeder = feeders[std::size_t(source->GetSelection())];
    choice.m_lDataType = typeValues[type->GetSelection()];
    return true;
}

} // namespace wia
