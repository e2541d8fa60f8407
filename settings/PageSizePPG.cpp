/*
 * Lets the user pick a paper size by name or type one in inches, and stores width, height and size
 * id together. The constructor reads the stored inches, OnInitDialog fills the edits from them and
 * chooses the mode from the stored id, and the radio buttons switch modes afterwards. OnKillActive
 * checks both edits and OnOK writes the settings without checking again, so it relies on that
 * check having passed.
 */
#include "settings/PageSizePPG.h"

#include "core/Profile.h"
#include "resources/Resources.h"
#include "settings/ChoiceValues.h"
#include "settings/NumberEntry.h"
#include "settings/PageSizes.h"

#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CPageSizePPG::CPageSizePPG(wxWindow* pParent) : CSettingsPage(pParent, _("Page Size"), IDD)
{
    // The Default's stored -1 shows as Letter's 8.5 by 11.
    m_fCustomWidth = StoredInches(ReadSetting(settings::PageWidth, "8.5"), 8.5);
    m_fCustomHeight = StoredInches(ReadSetting(settings::PageHeight, "11.0"), 11.0);
}

void CPageSizePPG::OnInitDialog()
{
    auto* all = new wxBoxSizer(wxVERTICAL);
    // wxRB_GROUP starts a radio group that the next radio button joins, so this one must be
    // created before m_pCustom.
    m_pNamed = new wxRadioButton(this, IDC_NAMED, _("&Page size"), wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    all->Add(m_pNamed, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    m_pList = new wxListBox(this, IDC_PAGE_SIZE_LIST, wxDefaultPosition, wxSize(260, 160), 0,
                            nullptr, wxLB_SINGLE | wxLB_SORT);
    all->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    m_pCustom = new wxRadioButton(this, IDC_CUSTOM, _("&Custom page size (in inches)"));
    all->Add(m_pCustom, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    m_pWidthLabel = new wxStaticText(this, IDC_WIDTH_LABEL, _("&Width:"));
    m_pWidth = new wxTextCtrl(this, IDC_WIDTH, wxString::FromCDouble(m_fCustomWidth));
    m_pHeightLabel = new wxStaticText(this, IDC_HEIGHT_LABEL, _("&Height:"));
    m_pHeight = new wxTextCtrl(this, IDC_HEIGHT, wxString::FromCDouble(m_fCustomHeight));
    grid->Add(m_pWidthLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pWidth, 0);
    grid->Add(m_pHeightLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pHeight, 0);
    all->Add(grid, 0, wxALL, 8);
    SetSizerAndFit(all);

    // The string id serves both as label and as the value attached to the entry, because sorting
    // loses the table's order.
    for (const CPageSize& size : PageSizeTable())
        AppendWithValue(m_pList, res::String(size.m_uId), static_cast<int>(size.m_uId));

    // kCustomPageSize has no entry, so a stored 167 is not found and selects custom mode; an
    // unknown id does the same.
    int index = FindValue(m_pList, ReadSetting(settings::PageSize, int(kDefaultPageSize)));
    if (index != wxNOT_FOUND)
    {
        m_pNamed->SetValue(true);
        m_pList->SetSelection(index);
    }
    else
    {
        m_pCustom->SetValue(true);
        SelectByLabel(kDefaultPageSize);
    }
    EnableForMode();

    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnPageSizeKind(); }, IDC_NAMED);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnPageSizeKind(); }, IDC_CUSTOM);
}

// Compares the whole label with case, and clears the selection when no entry matches.
void CPageSizePPG::SelectByLabel(unsigned uStringId)
{
    int index = m_pList->FindString(res::String(uStringId), true);
    if (index == wxNOT_FOUND)
        m_pList->SetSelection(wxNOT_FOUND);
    else
        m_pList->SetSelection(index);
}

void CPageSizePPG::EnableForMode()
{
    bool bCustom = m_pCustom->GetValue();
    m_pList->Enable(!bCustom);
    m_pWidthLabel->Enable(bCustom);
    m_pWidth->Enable(bCustom);
    m_pHeightLabel->Enable(bCustom);
    m_pHeight->Enable(bCustom);
}

void CPageSizePPG::OnPageSizeKind()
{
    // Custom mode looks for the "Custom" label, which no entry has, so that
    // the list loses its selection; the list mode starts again from "Default".
    SelectByLabel(m_pCustom->GetValue() ? kCustomPageSize : kDefaultPageSize);
    EnableForMode();
}

bool CPageSizePPG::OnKillActive()
{
    // The edits exist once OnInitDialog has run; before that there is nothing to check.
    if (!IsInitialized())
        return true;
    // Both sizes go to locals first: a valid width with a refused height changes neither member.
    double width = 0.0, height = 0.0;
    if (!ValidateNumberEdit(m_pWidth, kMinInches, kMaxInches, width))
        return false;
    if (!ValidateNumberEdit(m_pHeight, kMinInches, kMaxInches, height))
        return false;
    m_fCustomWidth = width;
    m_fCustomHeight = height;
    return true;
}

void CPageSizePPG::OnOK()
{
    int selection = m_pList->GetSelection();
    unsigned id = static_cast<unsigned>(SelectedValueOrFirst(m_pList, selection));
    const CPageSize* size = FindPageSize(id);
    // An id without a table entry is given Letter's size.
    double width = size ? size->m_fWidth : 8.5;
    double height = size ? size->m_fHeight : 11.0;
    // Custom mode does not use the list's size. A typed " +9 " passes the check and is stored with
    // its blanks and plus, which ParseLeadingNumber skips when the page is opened again.
    if (m_pCustom->GetValue())
    {
        // The typed texts are stored as they stand.
        WriteSetting(settings::PageWidth, m_pWidth->GetValue());
        WriteSetting(settings::PageHeight, m_pHeight->GetValue());
        WriteSetting(settings::PageSize, int(kCustomPageSize));
    }
    else
    {
        WriteSetting(settings::PageWidth, FormatInches(width));
        WriteSetting(settings::PageHeight, FormatInches(height));
        WriteSetting(settings::PageSize, static_cast<int>(id));
    }
}
