/*
 * Lets the user choose how document names are put together and shows a sample name that follows
 * each choice. OnInitDialog reads the stored settings, fills the lists, selects the matching
 * entries and then binds the events; from there a change leads to BuildPreview, and nothing is
 * stored before OnOK. The four numeric lists carry their stored numbers in the entries, while the
 * separator list is matched to WordSeparators by position.
 */
#include "settings/DocumentNamePPG.h"

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "resources/Resources.h"
#include "scanning/DocumentNaming.h"
#include "settings/ChoiceValues.h"

#include <algorithm>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// An entry's index here is also its index in the separator list. The blank must stay first,
// because OnOK falls back to index 0. The names are only marked for translation here and are
// translated when the list is filled.
const std::vector<CWordSeparator>& WordSeparators()
{
    static const std::vector<CWordSeparator> separators = {
        {wxTRANSLATE("Space"), " "},      {wxTRANSLATE("Dash"), "-"},
        {wxTRANSLATE("Plus sign"), "+"},  {wxTRANSLATE("Exclamation mark"), "!"},
        {wxTRANSLATE("Underscore"), "_"}, {wxTRANSLATE("Number sign"), "#"},
    };
    return separators;
}

namespace
{

// A stored number that no entry carries falls back to the first entry, whose value need not be 0:
// in the invoice list a stored 7 selects entry 0, which carries 2, and OnOK then writes 2.
void SelectValueOrFirst(wxChoice* pList, int iValue)
{
    int index = FindValue(pList, iValue);
    pList->SetSelection(index == wxNOT_FOUND ? 0 : index);
}

int SelectedValue(const wxChoice* pList)
{
    return SelectedValueOrFirst(pList, pList->GetSelection());
}

} // namespace

CFilingPPG::CFilingPPG(wxWindow* pParent) : CSettingsPage(pParent, _("Filing::Document Name"), IDD)
{
}

// Null when no window has that id or when it is not a choice, as with IDC_PREVIEW, which is a text
// control.
wxChoice* CFilingPPG::GetList(int id) const
{
    return dynamic_cast<wxChoice*>(FindWindow(id));
}

void CFilingPPG::OnInitDialog()
{
    m_strSeparator = ReadSetting(settings::WordSeparator, " ");
    int invoice = ReadSetting(settings::InvoiceSetting, 0);
    int date = ReadSetting(settings::DateFormat, 0);
    int name = ReadSetting(settings::AccountNameSetting, 0);
    int number = ReadSetting(settings::AccountNumberSetting, 0);

    auto* all = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    // Each call fills one row of the two-column grid. The label is created just before its list so
    // that the shortcut letter in the label leads to that list.
    auto addRow = [&](const wxString& label, int id)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* list = new wxChoice(this, id);
        grid->Add(list, 1, wxEXPAND);
        return list;
    };
    m_pDateFormat = addRow(_("&Date format:"), IDC_DATE_FORMAT);
    m_pInvoice = addRow(_("&Invoice number:"), IDC_INVOICE);
    m_pAccountNumber = addRow(_("Account n&umber:"), IDC_ACCOUNT_NUMBER);
    m_pAccountName = addRow(_("&Account name:"), IDC_ACCOUNT_NAME);
    m_pSeparator = addRow(_("&Word separator:"), IDC_SEPARATOR);
    all->Add(grid, 0, wxEXPAND | wxALL, 8);
    all->Add(new wxStaticText(this, wxID_ANY, _("Preview:")), 0, wxLEFT | wxRIGHT, 8);
    m_pPreview = new wxTextCtrl(this, IDC_PREVIEW, wxString(), wxDefaultPosition, wxSize(320, -1),
                                wxTE_READONLY);
    all->Add(m_pPreview, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(all);

    // The date format's position is its stored value.
    for (auto [id, value] : {std::pair{1016u, 0},
                             {1017u, 1},
                             {1018u, 2},
                             {1021u, 3},
                             {1022u, 4},
                             {1023u, 5},
                             {1024u, 6}})
        AppendWithValue(m_pDateFormat, res::String(id), value);
    // The order shown differs from the stored numbers here: a stored 0 selects the second entry
    // and a stored 2 the first.
    for (auto [id, value] : {std::pair{1066u, 2}, {1020u, 0}, {1019u, 1}})
        AppendWithValue(m_pInvoice, res::String(id), value);
    for (auto [id, value] : {std::pair{1025u, 0}, {1027u, 1}, {1026u, 2}})
        AppendWithValue(m_pAccountName, res::String(id), value);
    for (auto [id, value] : {std::pair{1028u, 0}, {1030u, 1}, {1029u, 2}, {1067u, 3}, {1068u, 4}})
        AppendWithValue(m_pAccountNumber, res::String(id), value);
    for (const CWordSeparator& separator : WordSeparators())
        m_pSeparator->Append(wxGetTranslation(separator.m_pszName));

    // A stored separator that is not offered shows no selection and stays in use.
    m_pSeparator->SetSelection(wxNOT_FOUND);
    for (std::size_t i = 0; i < WordSeparators().size(); ++i)
        if (m_strSeparator == WordSeparators()[i].m_pszText)
        {
            m_pSeparator->SetSelection(static_cast<int>(i));
            break;
        }
    SelectValueOrFirst(m_pInvoice, invoice);
    SelectValueOrFirst(m_pDateFormat, date);
    SelectValueOrFirst(m_pAccountName, name);
    SelectValueOrFirst(m_pAccountNumber, number);
    // Selecting entries from code sends no choice event, so the first preview has to be built
    // explicitly.
    BuildPreview();

    for (int id : {IDC_DATE_FORMAT, IDC_INVOICE, IDC_ACCOUNT_NAME, IDC_ACCOUNT_NUMBER})
        Bind(
            wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeSetting(); }, id);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeSeparator(); }, IDC_SEPARATOR);
}

void CFilingPPG::OnSelChangeSetting()
{
    BuildPreview();
}

void CFilingPPG::OnSelChangeSeparator()
{
    int selection = m_pSeparator->GetSelection();
    // Only a real choice replaces m_strSeparator, so until then the preview goes on using a stored
    // separator that the list does not offer.
    if (selection != wxNOT_FOUND)
        m_strSeparator = WordSeparators()[static_cast<std::size_t>(selection)].m_pszText;
    BuildPreview();
}

void CFilingPPG::BuildPreview()
{
    // Filled from the controls rather than from the stored settings, so the preview shows choices
    // not yet saved. The separator comes from m_strSeparator because its list may have no
    // selection.
    CNamingSettings naming;
    naming.m_strWordSeparator = m_strSeparator;
    naming.m_iInvoiceSetting = SelectedValue(m_pInvoice);
    naming.m_iAccountNameSetting = SelectedValue(m_pAccountName);
    naming.m_iAccountNumberSetting = SelectedValue(m_pAccountNumber);
    int dateIndex = m_pDateFormat->GetSelection();
    // The list position serves directly as the format index, which holds only while the entries
    // stay in the order of their values, 0 to 6. No selection counts as 0.
    wxString date = FormatDateByIndex(wxDateTime::Today(), dateIndex < 0 ? 0 : dateIndex);
    wxString name = ComposeDocumentFileName(date, res::String(1031), res::String(1032),
                                            res::String(1033), naming);
    // The stored default type, not a choice still pending on the File Format page.
    name +=
        wxString::FromUTF8(CImageIO::GetDocumentTypeExtension(CImageIO::GetDefaultDocumentType()));
    m_pPreview->ChangeValue(name);
}

void CFilingPPG::OnOK()
{
    // The numbers carried by the entries are written, not their positions: with the second invoice
    // entry selected, this stores 0.
    WriteSetting(settings::InvoiceSetting, SelectedValue(m_pInvoice));
    WriteSetting(settings::DateFormat, SelectedValue(m_pDateFormat));
    WriteSetting(settings::AccountNameSetting, SelectedValue(m_pAccountName));
    WriteSetting(settings::AccountNumberSetting, SelectedValue(m_pAccountNumber));
    // A list without a selection counts as its first entry, the blank: a
    // stored separator that is not offered is not kept.
    const int separator = std::max(m_pSeparator->GetSelection(), 0);
    // The separator's text is stored, so Dash is saved as "-" and OnInitDialog finds it again by
    // comparing texts, whatever its position in WordSeparators.
    WriteSetting(settings::WordSeparator,
                 wxString(WordSeparators()[static_cast<std::size_t>(separator)].m_pszText));
}
