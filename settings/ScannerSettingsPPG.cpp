/*
 * Shows the scan settings in lists and check boxes, and the name of the current source beside
 * them. The constructor reads the two settings it needs early, OnInitDialog reads the others and
 * fills the controls, and OnOK writes them all. In between, the switch members are the shared
 * state: a handler first calls ReadControls, then updates what depends on the members, and
 * WriteControls puts them back. The source name comes from the WIA device source or the TWAIN
 * session, whichever m_bUseWia selects; OnOK stores no source name.
 */
#include "settings/ScannerSettingsPPG.h"

#include "controls/ThemedButton.h"
#include "core/Profile.h"
#include "devices/TwainSession.h"
#include "resources/Resources.h"
#include "settings/ChoiceValues.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace
{

// The function object is made on the first call, so a factory can be set even during static
// initialization. Until one is set it is empty, and pages have no WIA source.
std::function<std::unique_ptr<CWiaDeviceSource>()>& WiaFactory()
{
    static std::function<std::unique_ptr<CWiaDeviceSource>()> factory;
    return factory;
}

// 300 must stay at index 2, the position selectResolution falls back to. OnOK turns these texts
// back into numbers, so they must be plain decimal.
const char* const kResolutions[] = {"100", "200", "300"};

struct CSwitchRow
{
    int m_iId;
    const char* m_pszText;
    int CSettingsPPG::*m_pValue;
};

// Creating, reading and writing the boxes all loop over this table, so a switch added here still
// needs its setting read at start and written in OnOK.
const CSwitchRow kSwitches[] = {
    {CSettingsPPG::IDC_MEDIAN_FILTER,
     wxTRANSLATE("Apply a &median filter to black and white scans"),
     &CSettingsPPG::m_bApplyMedianFilter},
    {CSettingsPPG::IDC_DISABLE_TWAIN_UI, wxTRANSLATE("&Do not show the TWAIN user interface"),
     &CSettingsPPG::m_bDisableTwainUI},
    {CSettingsPPG::IDC_TWAIN_PROGRESS, wxTRANSLATE("Use the TWAIN &progress indicator"),
     &CSettingsPPG::m_bTwainProgress},
    {CSettingsPPG::IDC_SHOW_WHILE_SCANNING, wxTRANSLATE("Show the document &while scanning"),
     &CSettingsPPG::m_bShowWhileScanning},
    {CSettingsPPG::IDC_COLLATE_REVERSE, wxTRANSLATE("Collate pages in &reverse order"),
     &CSettingsPPG::m_bCollateReverse},
    {CSettingsPPG::IDC_USE_WIA, wxTRANSLATE("Use W&IA drivers"), &CSettingsPPG::m_bUseWia},
};

int Flag(int value)
{
    return value != 0 ? 1 : 0;
}

} // namespace

// The factory is called in the page's constructor, so it must be set before the page is made; an
// existing page keeps the source it has.
void SetWiaDeviceSourceFactory(std::function<std::unique_ptr<CWiaDeviceSource>()> factory)
{
    WiaFactory() = std::move(factory);
}

// The page does not own the TWAIN session. It keeps a pointer to the caller's unique_ptr and looks
// through it at each use, so a session created or replaced later is seen. That unique_ptr must
// outlive the page's use of it; a null pointer or an empty one means no session.
CSettingsPPG::CSettingsPPG(wxWindow* pParent, std::unique_ptr<CTwainSession>* ppTwain)
    : CSettingsPage(pParent, _("Scanner Settings"), IDD), m_ppTwain(ppTwain)
{
    // The scan reads the median filter with the same default, so the box
    // shows what scanning does.
    m_bApplyMedianFilter =
        Flag(ReadSetting(settings::ApplyMedianFilter, settings::kApplyMedianFilterDefault));
    m_bUseWia = Flag(ReadSetting(settings::UseWIADrivers, 0));
    if (WiaFactory())
        m_pWia = WiaFactory()();
    // Comes last because it needs both m_bUseWia and m_pWia. The WIA source is made even when WIA
    // is off, so ticking the box can show its name at once.
    m_strScanSource = CurrentSourceName();
}

CSettingsPPG::~CSettingsPPG() = default;

// There is no falling back from one driver to the other: with WIA chosen and no WIA source the
// name is empty, even if a TWAIN session exists.
wxString CSettingsPPG::CurrentSourceName()
{
    if (m_bUseWia)
        return m_pWia ? m_pWia->GetDeviceName() : wxString();
    if (m_ppTwain && *m_ppTwain)
        return (*m_ppTwain)->GetSourceName();
    return wxString();
}

wxCheckBox* CSettingsPPG::GetCheck(int id) const
{
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

void CSettingsPPG::OnInitDialog()
{
    auto* all = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Pi&xel type:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pPixelType = new wxChoice(this, IDC_PIXEL_TYPE);
    grid->Add(m_pPixelType, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _("&Horizontal resolution:")), 0,
              wxALIGN_CENTER_VERTICAL);
    m_pXResolution = new wxChoice(this, IDC_X_RESOLUTION);
    grid->Add(m_pXResolution, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _("&Vertical resolution:")), 0,
              wxALIGN_CENTER_VERTICAL);
    m_pYResolution = new wxChoice(this, IDC_Y_RESOLUTION);
    grid->Add(m_pYResolution, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Scan source:")), 0, wxALIGN_CENTER_VERTICAL);
    auto* source = new wxBoxSizer(wxHORIZONTAL);
    m_pSourceName = new wxTextCtrl(this, IDC_SOURCE_NAME, wxString(), wxDefaultPosition,
                                   wxSize(200, -1), wxTE_READONLY);
    source->Add(m_pSourceName, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pSelectSource = new CThemedButton(this, IDC_SELECT_SOURCE, _("&Select..."));
    m_pSelectSource->SetBitmap(160, 16, 15);
    source->Add(m_pSelectSource, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(source, 1, wxEXPAND);
    all->Add(grid, 0, wxEXPAND | wxALL, 8);
    for (const CSwitchRow& row : kSwitches)
        all->Add(new wxCheckBox(this, row.m_iId, wxGetTranslation(row.m_pszText)), 0,
                 wxLEFT | wxRIGHT | wxTOP, 8);
    all->AddSpacer(8);
    SetSizerAndFit(all);

    AppendWithValue(m_pPixelType, res::String(106), 0);
    AppendWithValue(m_pPixelType, res::String(107), 1);
    AppendWithValue(m_pPixelType, res::String(108), 2);
    for (const char* text : kResolutions)
    {
        m_pXResolution->Append(text);
        m_pYResolution->Append(text);
    }
    m_pPixelType->SetFocus();

    m_bCollateReverse = Flag(ReadSetting(settings::CollatePagesInReverseOrder, 1));
    m_bDisableTwainUI = Flag(ReadSetting(settings::DisableTWAINUserInterface, 1));
    m_bTwainProgress = Flag(ReadSetting(settings::UseTWAINProgressIndicator, 0));
    m_bShowWhileScanning = Flag(ReadSetting(settings::ShowImageWhileScanning, 1));

    // The setting holds the value attached to an entry, not its row. A value that no entry
    // carries, such as 7, selects the first row.
    int index = FindValue(m_pPixelType, ReadSetting(settings::PixelType, 0));
    m_pPixelType->SetSelection(index == wxNOT_FOUND ? 0 : index);
    // A resolution that is not offered shows the third entry, 300.
    auto selectResolution = [](wxChoice* pList, int iDpi)
    {
        // A stored 200 matches row 1. A stored 150 matches nothing and selects row 2, so OK then
        // replaces it with 300.
        int found = pList->FindString(wxString::Format("%d", iDpi), true);
        pList->SetSelection(found == wxNOT_FOUND ? 2 : found);
    };
    selectResolution(m_pXResolution, ReadSetting(settings::XResolution, 300));
    selectResolution(m_pYResolution, ReadSetting(settings::YResolution, 300));
    WriteControls();
    // Needs the pixel type selection and m_bUseWia, so both are set before this.
    ApplyEnabling();

    if (wxWindow* cancel = wxGetTopLevelParent(this)->FindWindow(wxID_CANCEL))
        cancel->SetLabel(res::String(163));

    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangePixelType(); }, IDC_PIXEL_TYPE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectSource(); }, IDC_SELECT_SOURCE);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseWia(); }, IDC_USE_WIA);
}

void CSettingsPPG::ReadControls()
{
    for (const CSwitchRow& row : kSwitches)
        this->*row.m_pValue = GetCheck(row.m_iId)->GetValue() ? 1 : 0;
}

// Neither SetValue nor ChangeValue sends an event, so OnUseWia can call this without being entered
// again.
void CSettingsPPG::WriteControls()
{
    for (const CSwitchRow& row : kSwitches)
        GetCheck(row.m_iId)->SetValue(this->*row.m_pValue != 0);
    m_pSourceName->ChangeValue(m_strScanSource);
}

void CSettingsPPG::ApplyEnabling()
{
    // The box keeps its tick while disabled, and OK still stores it.
    GetCheck(IDC_MEDIAN_FILTER)
        ->Enable(SelectedValueOrFirst(m_pPixelType, m_pPixelType->GetSelection()) == 0);
    GetCheck(IDC_TWAIN_PROGRESS)->Enable(!m_bUseWia);
    GetCheck(IDC_DISABLE_TWAIN_UI)->Enable(!m_bUseWia);
}

void CSettingsPPG::OnSelchangePixelType()
{
    ReadControls();
    ApplyEnabling();
}

void CSettingsPPG::OnUseWia()
{
    // Must come first: the enabling and the source name depend on the new m_bUseWia, and
    // WriteControls would otherwise put the old tick back.
    ReadControls();
    ApplyEnabling();
    m_strScanSource = CurrentSourceName();
    WriteControls();
}

void CSettingsPPG::OnSelectSource()
{
    ReadControls();
    if (m_bUseWia)
    {
        if (m_pWia)
            m_pWia->SelectDevice(this);
    }
    else if (m_ppTwain && *m_ppTwain)
        (*m_ppTwain)->SelectSource();
    // Asked again whatever the outcome of the selection, so the field shows the name the source
    // reports now.
    m_strScanSource = CurrentSourceName();
    WriteControls();
}

void CSettingsPPG::OnOK()
{
    ReadControls();
    WriteSetting(settings::PixelType,
                 SelectedValueOrFirst(m_pPixelType, m_pPixelType->GetSelection()));
    auto resolution = [](wxChoice* pList)
    {
        int selection = pList->GetSelection();
        long dpi = 300;
        // The number is taken from the text of the row, so row 1 gives 200. Without a selection
        // the index is negative and the first row, 100, is used.
        pList->GetString(static_cast<unsigned>(selection < 0 ? 0 : selection)).ToLong(&dpi);
        return static_cast<int>(dpi);
    };
    WriteSetting(settings::XResolution, resolution(m_pXResolution));
    WriteSetting(settings::YResolution, resolution(m_pYResolution));
    WriteSetting(settings::ApplyMedianFilter, m_bApplyMedianFilter);
    WriteSetting(settings::CollatePagesInReverseOrder, m_bCollateReverse);
    WriteSetting(settings::DisableTWAINUserInterface, m_bDisableTwainUI);
    WriteSetting(settings::UseTWAINProgressIndicator, m_bTwainProgress);
    WriteSetting(settings::ShowImageWhileScanning, m_bShowWhileScanning);
    WriteSetting(settings::UseWIADrivers, m_bUseWia);
}
