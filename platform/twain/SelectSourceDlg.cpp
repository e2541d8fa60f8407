/*
 * Lets the user pick a source and answers with its row number. Fill keeps the list box and
 * m_Sources parallel, row for row, both at construction and after a network search. Since a search
 * replaces the rows, the number from Run counts in the list the last search returned, not in the
 * one given to the constructor. SetNetworkSearch has to come before Run for the network button to
 * be offered.
 */
#include "platform/twain/SelectSourceDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace twain
{

CSelectSourceDlg::CSelectSourceDlg(wxWindow* parent, const std::vector<SourceEntry>& sources,
                                   int selected)
    : wxDialog(parent, wxID_ANY, _("Select Source"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, kWindowName)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Sources:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    // Created without wxLB_SORT, because a sorted box would break the match between row number and
    // source index. It must exist before Fill, which writes to it.
    m_pList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(360, 160), 0, nullptr,
                            wxLB_SINGLE, wxDefaultValidator, kListName);
    Fill(sources, selected);
    top->Add(m_pList, 1, wxEXPAND | wxALL, 10);
    m_pSearch = new wxButton(this, wxID_ANY, _("Search the &network"), wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, kSearchName);
    // Stays hidden until SetNetworkSearch supplies something to run.
    m_pSearch->Hide();
    top->Add(m_pSearch, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* select = new wxButton(this, wxID_OK, _("&Select"));
    buttons->AddButton(select);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    m_pSelect = select;
    select->SetDefault();
    SetSizerAndFit(top);
    CentreOnScreen();

    m_pSearch->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSearchNetwork(); });
    m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectionChanged(); });
    m_pList->Bind(wxEVT_LISTBOX_DCLICK,
                  [this](wxCommandEvent&)
                  {
                      // A double click ends the dialog without passing through the Select button,
                      // so the check that a row is chosen is repeated here.
                      if (m_pList->GetSelection() != wxNOT_FOUND)
                          EndModal(wxID_OK);
                  });
    // Setting a selection from code sends no wxEVT_LISTBOX, so the button's first state is set by
    // hand, once m_pSelect exists.
    OnSelectionChanged();
}

void CSelectSourceDlg::Fill(const std::vector<SourceEntry>& sources, int selected)
{
    m_Sources = sources;
    m_pList->Clear();
    for (const SourceEntry& s : sources)
    {
        wxString text = wxString::FromUTF8(s.m_strName);
        wxString maker = wxString::FromUTF8((s.m_strVendor + " " + s.m_strModel));
        maker.Trim(true).Trim(false);
        if (!maker.empty())
            text += "  (" + maker + ")";
        m_pList->Append(text);
    }
    // An index outside the list, such as -1, leaves no row selected.
    if (selected >= 0 && selected < static_cast<int>(sources.size()))
        m_pList->SetSelection(selected);
}

void CSelectSourceDlg::SetNetworkSearch(std::function<std::vector<SourceEntry>()> search)
{
    m_Search = std::move(search);
    m_pSearch->Show(static_cast<bool>(m_Search));
    // The fit made in the constructor left out the hidden button, so the window is measured again.
    GetSizer()->SetSizeHints(this);
}

void CSelectSourceDlg::OnSearchNetwork()
{
    if (!m_Search)
        return;
    // The choice is kept by name, since row numbers mean nothing in the new list. If "b" was row 0
    // and the search finds "a", "b", row 1 is selected; if "b" is gone, selected stays -1 and
    // Select is disabled.
    int row = m_pList->GetSelection();
    std::string chosen = row >= 0 && row < static_cast<int>(m_Sources.size())
                             ? m_Sources[static_cast<std::size_t>(row)].m_strName
                             : std::string();
    std::vector<SourceEntry> found;
    {
        // The inner block restores the cursor as soon as the search returns, before the rows are
        // refilled.
        wxBusyCursor wait;
        found = m_Search();
    }
    int selected = -1;
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        if (found[i].m_strName == chosen)
            selected = static_cast<int>(i);
    }
    Fill(found, selected);
    OnSelectionChanged();
}

void CSelectSourceDlg::OnSelectionChanged()
{
    m_pSelect->Enable(m_pList->GetSelection() != wxNOT_FOUND);
}

int CSelectSourceDlg::Run()
{
    if (ShowModal() != wxID_OK)
        return -1;
    int row = m_pList->GetSelection();
    return row == wxNOT_FOUND ? -1 : row;
}

} // namespace twain
