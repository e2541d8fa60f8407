/*
 * Offers fixed choices of colour depth and resolution, each stored as the number attached to its
 * entry. OnInitDialog reads the settings and selects the matching entries; a reset just changes
 * the selections, and OnOK turns whatever is selected back into numbers.
 */
#include "settings/PdfOptionsPPG.h"

#include "controls/ThemedButton.h"
#include "core/Profile.h"
#include "settings/ChoiceValues.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

// A number without an entry selects the first one instead of leaving the list blank: a stored
// depth of 16 shows as black and white, and OK would then write 1.
void SelectValueOrFirst(wxChoice* pList, int iValue)
{
    int index = FindValue(pList, iValue);
    pList->SetSelection(index == wxNOT_FOUND ? 0 : index);
}

} // namespace

CPDFDisplayPPG::CPDFDisplayPPG(wxWindow* pParent)
    : CSettingsPage(pParent, _("Image Viewer::PDF Options"), IDD)
{
}

void CPDFDisplayPPG::OnInitDialog()
{
    int depth = ReadSetting(settings::PDFColorDepth, 1);
    int resolution = ReadSetting(settings::PDFResolution, 200);

    auto* all = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, _("&Color depth:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pColorDepth = new wxChoice(this, IDC_COLOR_DEPTH);
    grid->Add(m_pColorDepth, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _("&Resolution:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pResolution = new wxChoice(this, IDC_RESOLUTION);
    grid->Add(m_pResolution, 0, wxEXPAND);
    all->Add(grid, 0, wxALL, 8);
    m_pReset = new CThemedButton(this, IDC_RESET, _("&Reset"));
    m_pReset->SetBitmap(182, 16, 15);
    all->Add(m_pReset, 0, wxALL, 8);
    SetSizerAndFit(all);

    AppendWithValue(m_pColorDepth, _("Black and white (best performance)"), 1);
    AppendWithValue(m_pColorDepth, _("16 colors"), 4);
    AppendWithValue(m_pColorDepth, _("256 colors"), 8);
    AppendWithValue(m_pColorDepth, _("16 million color (worst performance)"), 24);
    AppendWithValue(m_pResolution, _("100 DPI (best performance)"), 100);
    AppendWithValue(m_pResolution, _("200 DPI"), 200);
    AppendWithValue(m_pResolution, _("300 DPI (worst performance)"), 300);
    // The selections follow the filling, since they are looked up among the entries.
    SelectValueOrFirst(m_pColorDepth, depth);
    SelectValueOrFirst(m_pResolution, resolution);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetDefaults(); }, IDC_RESET);
}

void CPDFDisplayPPG::OnResetDefaults()
{
    // The same numbers stand as fallbacks in OnInitDialog. An unknown stored resolution does not
    // get this 200: it shows the first entry, 100 DPI.
    SelectValueOrFirst(m_pColorDepth, 1);
    SelectValueOrFirst(m_pResolution, 200);
}

void CPDFDisplayPPG::OnOK()
{
    WriteSetting(settings::PDFColorDepth,
                 SelectedValueOrFirst(m_pColorDepth, m_pColorDepth->GetSelection()));
    WriteSetting(settings::PDFResolution,
                 SelectedValueOrFirst(m_pResolution, m_pResolution->GetSelection()));
}
