/*
 * Edits the display scaling, the fit mode and the external viewer command. Both lists attach a
 * stored number to an entry, and SelectValue and WriteSelectedValue translate between the two when
 * the page opens and when OK is pressed. m_strExternalViewer mirrors the edit: it is refreshed
 * from the edit before browsing and before saving, and the edit is refreshed from it after a
 * browse or a reset.
 */
#include "settings/ImageOptionsPPG.h"

#include "controls/ThemedButton.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "settings/ChoiceValues.h"
#include "settings/ExternalViewer.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace
{

// Counterpart of WriteSelectedValue: a stored scale of 9 matches none of the values 3 to 7, so the
// list stays blank and OK leaves the 9 in place.
void SelectValue(wxChoice* pList, int iValue)
{
    // A value that is not in the list leaves the list without a selection.
    pList->SetSelection(FindValue(pList, iValue));
}

// A list without a selection keeps what is stored: writing its -1 would leave
// a value that no reader knows.
void WriteSelectedValue(wxChoice* pList, const settings::IntValue& value)
{
    int selection = pList->GetSelection();
    if (selection != wxNOT_FOUND)
        WriteSetting(value, ValueAt(pList, selection));
}

} // namespace

CImagingPPG::CImagingPPG(wxWindow* pParent)
    : CSettingsPage(pParent, _("Image Viewer::Image Options"), IDD)
{
}

void CImagingPPG::OnInitDialog()
{
    auto* all = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, _("&Scaling:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pScale = new wxChoice(this, IDC_SCALE_ALGORITHM);
    grid->Add(m_pScale, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _("&Fit:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pFitTo = new wxChoice(this, IDC_FIT_TO);
    grid->Add(m_pFitTo, 0, wxEXPAND);
    all->Add(grid, 0, wxALL, 8);
    all->Add(new wxStaticText(this, wxID_ANY, _("&External viewer:")), 0, wxLEFT | wxRIGHT, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pExternalViewer = new wxTextCtrl(this, IDC_EXTERNAL_VIEWER);
    m_pExternalViewer->SetMaxLength(kMaxExternalViewer);
    row->Add(m_pExternalViewer, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pBrowse = new CThemedButton(this, IDC_BROWSE, _("&Browse..."));
    m_pBrowse->SetBitmap(159, 16, 15);
    row->Add(m_pBrowse, 0, wxALIGN_CENTER_VERTICAL);
    all->Add(row, 0, wxEXPAND | wxALL, 8);
    m_pReset = new CThemedButton(this, IDC_RESET, _("&Reset"));
    m_pReset->SetBitmap(182, 16, 15);
    all->Add(m_pReset, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(all);

    // Pairs of label string id and stored value.
    for (auto [id, value] : {std::pair{110u, 0}, {111u, 1}, {112u, 2}, {113u, 3}, {131u, 4}})
        AppendWithValue(m_pFitTo, res::String(id), value);
    // The order here is the order shown, not that of the values: position 0 holds 5 and position 2
    // holds 6, the value used when nothing is stored. Code must go through the values and not the
    // positions.
    for (auto [id, value] : {std::pair{136u, 5}, {134u, 3}, {137u, 6}, {135u, 4}, {138u, 7}})
        AppendWithValue(m_pScale, res::String(id), value);
    m_pScale->SetFocus();

    m_strExternalViewer = GetExternalViewerCommand(CImageIO::typeTIFF);
    // ChangeValue sets the text without sending a text event.
    m_pExternalViewer->ChangeValue(m_strExternalViewer);
    SelectValue(m_pFitTo, ReadSetting(settings::FitTo, 0));
    SelectValue(m_pScale, ReadSetting(settings::DisplayScaleAlgorithm, 6));

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetDefaults(); }, IDC_RESET);
}

void CImagingPPG::OnBrowse()
{
    // Taken first so that the member agrees with the edit even if the file dialog is cancelled.
    m_strExternalViewer = m_pExternalViewer->GetValue();
    prompt::FileRequest request;
    request.m_strTitle = res::String(32813);
    // Programs here carry no extension: every file is offered.
    request.m_strWildcard = _("All files (*)|*");
    request.m_strInitialDir = ReadSetting(settings::ExternalExeInitialDir, wxGetHomeDir());
    request.m_pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxString path;
    if (prompt::ChooseFile(request, path))
    {
        // Remembers the folder of the chosen program, so that the next browse opens there; the
        // home folder serves while none is stored.
        WriteSetting(settings::ExternalExeInitialDir,
                     wxString::FromUTF8(files::DirName(std::string(path.utf8_str()))));
        m_strExternalViewer = path;
        m_pExternalViewer->ChangeValue(m_strExternalViewer);
    }
    m_pExternalViewer->SetFocus();
}

void CImagingPPG::OnResetDefaults()
{
    // Written at once: the association decides again even when the sheet is
    // cancelled.
    WriteSetting(settings::ExternalViewer, wxString());
    // Read after the stored command has been emptied, otherwise the command being reset could come
    // back.
    m_strExternalViewer = GetExternalViewerCommand(CImageIO::typeTIFF);
    m_pExternalViewer->ChangeValue(m_strExternalViewer);
    // The same values that OnInitDialog falls back to; keep the two places in step.
    SelectValue(m_pScale, 6);
    SelectValue(m_pFitTo, 0);
}

void CImagingPPG::OnOK()
{
    m_strExternalViewer = m_pExternalViewer->GetValue();
    WriteSelectedValue(m_pFitTo, settings::FitTo);
    WriteSelectedValue(m_pScale, settings::DisplayScaleAlgorithm);
    WriteSetting(settings::ExternalViewer, m_strExternalViewer);
}
