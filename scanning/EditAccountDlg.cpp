/*
 * Edits an account's name and its tree of numbers in memory; folders on disk are only read.
 * FillNumberList reads the numbers into m_astrFormerNumbers, whose order stays fixed while the
 * dialog is open. Each list row carries as client data its 1-based place in that vector, or 0 when
 * it was added here, and keeps it through renames and sorting. On OK, Commit uses these values to
 * turn the rows into m_vecNumberChanges. ReadControls makes m_strName follow the edit, so only
 * m_strInitialName keeps the name the dialog opened with.
 */
#include "scanning/EditAccountDlg.h"

#include "core/AppServices.h"
#include "platform/fs/Files.h"
#include "resources/Resources.h"
#include "scanning/ControlHelpers.h"
#include "scanning/EditAccountNumberDlg.h"
#include "scanning/FileNameRules.h"
#include "scanning/ListHelpers.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace
{

// For "A\B\C" the parent is "A\B" and LeafOf gives "C"; a top-level number such as "A" has an
// empty parent and is its own leaf.
wxString ParentOf(const wxString& number)
{
    int pos = number.Find('\\', true);
    return pos == wxNOT_FOUND ? wxString() : number.Left(static_cast<size_t>(pos));
}

wxString LeafOf(const wxString& number)
{
    int pos = number.Find('\\', true);
    return pos == wxNOT_FOUND ? number : number.Mid(static_cast<size_t>(pos) + 1);
}

} // namespace

CEditAccountDlg::CEditAccountDlg(wxWindow* parent, const wxString& strCaption,
                                 const std::string& strBillsFolder)
    : wxDialog(parent, wxID_ANY, strCaption), m_strCaption(strCaption),
      m_strBillsFolder(strBillsFolder)
{
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    const wxSize button = ConvertDialogToPixels(wxSize(50, 15));

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, _("&Account name")), 0, wxBOTTOM, 2);
    m_pNameEdit = new wxTextCtrl(this, ID_ACCOUNT_NAME, wxString(), wxDefaultPosition,
                                 wxSize(ConvertDialogToPixels(wxSize(160, -1)).x, -1));
    m_pNameEdit->SetMaxLength(kMaxAccountNameLength);
    left->Add(m_pNameEdit, 0, wxEXPAND);
    left->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, margin / 2);
    left->Add(new wxStaticText(this, wxID_ANY, _("Account nu&mbers")), 0, wxBOTTOM, 2);
    m_pNumberList = new wxListBox(this, ID_NUMBER_LIST, wxDefaultPosition,
                                  ConvertDialogToPixels(wxSize(160, 55)), 0, nullptr,
                                  wxLB_SINGLE | wxLB_NEEDED_SB);
    left->Add(m_pNumberList, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pNewNumber = MakeImageButton(this, ID_NEW_NUMBER, _("Ne&w..."), 138, button);
    m_pEditNumber = MakeImageButton(this, ID_EDIT_NUMBER, _("&Edit..."), 137, button);
    m_pDeleteNumber = MakeImageButton(this, ID_DELETE_NUMBER, _("De&lete"), 139, button);
    row->Add(m_pNewNumber, 1, wxRIGHT, margin - 2);
    row->Add(m_pEditNumber, 1, wxRIGHT, margin - 2);
    row->Add(m_pDeleteNumber, 1);
    left->Add(row, 0, wxEXPAND | wxTOP, margin / 2);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_pOk = new wxButton(this, wxID_OK, _("OK"));
    m_pOk->SetDefault();
    right->Add(m_pOk, 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxEXPAND | wxBOTTOM, margin);
    auto* help = new wxButton(this, wxID_HELP, HelpButtonLabel());
    right->Add(help, 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, margin);
    top->Add(right, 0, wxTOP | wxBOTTOM | wxRIGHT, margin);
    SetSizerAndFit(top);
    CentreOnParent();

    m_pNameEdit->Bind(wxEVT_TEXT,
                      [this](wxCommandEvent&)
                      {
                          // The filter runs first, so that the name check sees the corrected text;
                          // the correction itself sends no second text event.
                          FilterFileNameEdit(m_pNameEdit);
                          OnChangeAccountName();
                      });
    m_pNumberList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    m_pNumberList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnEditAccountNumber(); });
    // Binds a range of ids: ID_DELETE_NUMBER must be the lowest, ID_NEW_NUMBER the highest and
    // ID_EDIT_NUMBER between them, for buttons and menu items alike. OnCommand skips other ids
    // that fall into the range.
    Bind(wxEVT_BUTTON, &CEditAccountDlg::OnCommand, this, ID_DELETE_NUMBER, ID_NEW_NUMBER);
    Bind(wxEVT_MENU, &CEditAccountDlg::OnCommand, this, ID_DELETE_NUMBER, ID_NEW_NUMBER);
    Bind(wxEVT_CONTEXT_MENU, &CEditAccountDlg::OnContextMenu, this);
    m_pOk->Bind(wxEVT_BUTTON,
                [this](wxCommandEvent&)
                {
                    // Without Skip the dialog's own OK handling does not run, so a refused Commit
                    // keeps the dialog open.
                    if (Commit())
                        EndModal(wxID_OK);
                });
    help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelp(); });
}

void CEditAccountDlg::InitDialog()
{
    wxDialog::InitDialog();
    // Saved before UpdateButtons below, whose ReadControls overwrites m_strName with the text of
    // the edit.
    m_strInitialName = m_strName;
    SetFileNameEditText(m_pNameEdit, m_strName);
    if (!m_strCaption.empty())
        SetTitle(m_strCaption);

    m_astrOtherAccounts.clear();
    std::vector<wxString> folders;
    ListVisibleFolders(m_strBillsFolder, folders);
    // The account's own folder is left out, so that its name can stay, or change in letter case,
    // without counting as a duplicate.
    for (const wxString& folder : folders)
        if (folder != m_strName)
            m_astrOtherAccounts.push_back(folder);

    FillNumberList();
    m_pOk->Enable(IsNameAccepted());
    UpdateButtons();
    m_pNameEdit->SetFocus();
}

void CEditAccountDlg::FillNumberList()
{
    m_pNumberList->Freeze();
    m_pNumberList->Clear();
    m_astrFormerNumbers.clear();
    // m_strName still holds the name the dialog was opened with, as no text event has run yet.
    // With an empty name the list stays empty.
    std::string folder = AccountFolderPath(m_strBillsFolder, m_strName);
    if (!m_strName.empty() && !folder.empty())
        CollectSubFolders(m_astrFormerNumbers, wxString(), folder);
    // Data is i + 1 because 0 marks a number without a folder. The row cannot serve as the link,
    // since sorting may put the entry elsewhere.
    for (size_t i = 0; i < m_astrFormerNumbers.size(); ++i)
        AddNumber(m_astrFormerNumbers[i], static_cast<int>(i) + 1);
    m_pNumberList->Thaw();
}

int CEditAccountDlg::AddNumber(const wxString& text, int data)
{
    int index = InsertSorted(m_pNumberList, text);
    // The number itself is stored in the pointer; SetClientData, unlike SetClientObject, leaves
    // the list box with nothing to delete.
    m_pNumberList->SetClientData(static_cast<unsigned>(index),
                                 reinterpret_cast<void*>(static_cast<intptr_t>(data)));
    return index;
}

int CEditAccountDlg::ItemData(int index) const
{
    return static_cast<int>(
        reinterpret_cast<intptr_t>(m_pNumberList->GetClientData(static_cast<unsigned>(index))));
}

int CEditAccountDlg::SelectedIndex() const
{
    return m_pNumberList->GetSelection();
}

void CEditAccountDlg::ReadControls()
{
    m_strName = m_pNameEdit->GetValue().Left(kMaxAccountNameLength);
    int sel = SelectedIndex();
    m_strNumber =
        sel == wxNOT_FOUND ? wxString() : m_pNumberList->GetString(static_cast<unsigned>(sel));
}

// The opening name is accepted without the rule for new folder names, since it needs no new
// folder; the name of another account is refused whatever its letter case.
bool CEditAccountDlg::IsNameAccepted() const
{
    wxString name = m_pNameEdit->GetValue();
    if (ContainsIgnoringCase(m_astrOtherAccounts, name))
        return false;
    // An empty name closes the dialog and nothing is made.
    return name.empty() || name == m_strInitialName || IsAcceptableNewFolderName(name);
}

void CEditAccountDlg::UpdateButtons()
{
    ReadControls();
    m_pNewNumber->Enable(!m_strName.empty());
    m_pEditNumber->Enable(SelectedIndex() != wxNOT_FOUND && m_strNumber.Find('\\') == wxNOT_FOUND);
    m_pDeleteNumber->Enable(IsNumberFolderEmpty());
}

bool CEditAccountDlg::IsNumberFolderEmpty()
{
    ReadControls();
    if (SelectedIndex() == wxNOT_FOUND)
        return false;
    // The folder the entry was read from, under the name the account had when
    // the dialog opened: renames here touch nothing on disk until OK.
    const int data = ItemData(SelectedIndex());
    if (data <= 0 || std::size_t(data) > m_astrFormerNumbers.size())
        return true; // a number added here has no folder yet
    // Data 3 stands for m_astrFormerNumbers[2]. A renamed row is thus still looked up under the
    // name its folder has.
    std::string folder = AccountFolderPath(m_strBillsFolder, m_strInitialName,
                                           m_astrFormerNumbers[std::size_t(data) - 1]);
    return folder.empty() || IsFolderEmpty(folder);
}

void CEditAccountDlg::OnChangeAccountName()
{
    ReadControls();
    if (ContainsIgnoringCase(m_astrOtherAccounts, m_strName))
        wxBell();
    m_pOk->Enable(IsNameAccepted());
    UpdateButtons();
}

int CEditAccountDlg::RunNumberDialog(CEditAccountNumberDlg& dlg)
{
    return dlg.ShowModal();
}

void CEditAccountDlg::OnNewAccountNumber()
{
    ReadControls();
    if (m_strName.empty())
        return;
    CEditAccountNumberDlg dlg(this, res::String(128));
    for (unsigned i = 0; i < m_pNumberList->GetCount(); ++i)
        dlg.m_astrOtherNumbers.push_back(m_pNumberList->GetString(i));
    if (RunNumberDialog(dlg) != wxID_OK)
        return;
    // Data 0 says that no folder stands behind this number yet, so Commit reports it without a
    // former name.
    int index = AddNumber(dlg.m_strNumber, 0);
    m_pNumberList->SetSelection(index);
    m_pNumberList->SetFocus();
    // SetSelection sends no event, so the buttons have to be updated by hand.
    UpdateButtons();
}

void CEditAccountDlg::OnEditAccountNumber()
{
    ReadControls();
    int sel = SelectedIndex();
    // A nested number is edited in its last level only, so that it stays
    // below its parent.
    wxString parent = sel == wxNOT_FOUND ? wxString() : ParentOf(m_strNumber);
    CEditAccountNumberDlg dlg(this, res::String(129));
    dlg.m_strNumber = LeafOf(m_strNumber);
    for (unsigned i = 0; i < m_pNumberList->GetCount(); ++i)
    {
        wxString text = m_pNumberList->GetString(i);
        // Only siblings can clash, as the dialog edits the last level alone: for "A\B" in a list
        // with "A\C" and "D\B" it is given "C".
        if (text != m_strNumber && ParentOf(text) == parent)
            dlg.m_astrOtherNumbers.push_back(LeafOf(text));
    }
    if (RunNumberDialog(dlg) != wxID_OK)
        return;
    // The parent is put back in front, except before an empty answer, which would leave a trailing
    // backslash.
    wxString text = parent.empty() || dlg.m_strNumber.empty() ? dlg.m_strNumber
                                                              : parent + "\\" + dlg.m_strNumber;
    int data = 0;
    if (sel != wxNOT_FOUND)
    {
        data = ItemData(sel);
        wxString old = m_pNumberList->GetString(static_cast<unsigned>(sel));
        m_pNumberList->Delete(static_cast<unsigned>(sel));
        // The entries below a renamed number follow it, as its folder takes
        // them along.
        if (!old.empty() && old != text && !text.empty())
        {
            std::vector<std::pair<wxString, int>> children;
            // Runs backwards because Delete moves the later rows up. The children are collected
            // first and added after the loop, as a sorted insert would shift rows still to be
            // visited.
            for (unsigned i = m_pNumberList->GetCount(); i-- > 0;)
            {
                wxString child = m_pNumberList->GetString(i);
                // The backslash keeps "AB" out when "A" is renamed. Renaming "A" to "X" turns
                // "A\B" into "X" plus "\B", and the child keeps its data, so that Commit still
                // finds its former name.
                if (child.StartsWith(old + "\\"))
                {
                    children.emplace_back(text + child.Mid(old.length()),
                                          ItemData(static_cast<int>(i)));
                    m_pNumberList->Delete(i);
                }
            }
            for (const auto& [childText, childData] : children)
                AddNumber(childText, childData);
        }
    }
    // The renamed row gets its old data back. Without a selection data is still 0 and the answer
    // goes in as a new number.
    int index = AddNumber(text, data);
    m_pNumberList->SetSelection(index);
    m_pNumberList->SetFocus();
    UpdateButtons();
}

// Only the row goes away; Commit later reports a number read from disk as removed when no row
// carries its data any more. The button and the menu item that lead here are enabled through
// IsNumberFolderEmpty.
void CEditAccountDlg::OnDeleteAccountNumber()
{
    ReadControls();
    int sel = SelectedIndex();
    if (sel == wxNOT_FOUND)
        return;
    m_pNumberList->Delete(static_cast<unsigned>(sel));
    int count = static_cast<int>(m_pNumberList->GetCount());
    // Selects the row that moved into the gap, or the new last row: after deleting row 2 of rows 0
    // to 2, count is 2 and row 1 is selected.
    if (count > 0)
        m_pNumberList->SetSelection(sel < count ? sel : count - 1);
    m_pNumberList->SetFocus();
    UpdateButtons();
}

void CEditAccountDlg::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId())
    {
    case ID_NEW_NUMBER:
        OnNewAccountNumber();
        break;
    case ID_EDIT_NUMBER:
        OnEditAccountNumber();
        break;
    case ID_DELETE_NUMBER:
        OnDeleteAccountNumber();
        break;
    default:
        event.Skip();
        break;
    }
}

void CEditAccountDlg::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint pos;
    if (!ContextMenuPosition(m_pNumberList, this, event, pos))
        return;
    ReadControls();
    bool selected = SelectedIndex() != wxNOT_FOUND;
    wxMenu menu;
    menu.Append(ID_NEW_NUMBER, _("&New account number..."));
    menu.Append(ID_EDIT_NUMBER, _("&Edit account number..."));
    menu.Append(ID_DELETE_NUMBER, _("&Delete account number..."));
    menu.Enable(ID_NEW_NUMBER, !m_strName.empty());
    // Unlike the Edit button, the menu also edits nested numbers.
    menu.Enable(ID_EDIT_NUMBER, selected);
    menu.Enable(ID_DELETE_NUMBER, selected && IsNumberFolderEmpty());
    // PopupMenu returns when the menu is closed, so a menu on the stack is enough; the choice
    // arrives in OnCommand as wxEVT_MENU.
    PopupMenu(&menu, pos);
}

bool CEditAccountDlg::Commit()
{
    if (!IsNameAccepted())
    {
        wxBell();
        return false;
    }
    ReadControls();
    m_vecNumberChanges.clear();
    // Counts the rows that go back to each former number. With former numbers "A" and "B" and the
    // rows "C" (data 0) and "X" (data 1), the result is "C" with no former name, "X" from "A", and
    // last an empty current name for "B", whose count stayed 0.
    std::vector<int> uses(m_astrFormerNumbers.size(), 0);
    for (unsigned i = 0; i < m_pNumberList->GetCount(); ++i)
    {
        CNumberChange change;
        change.m_strCurrent = m_pNumberList->GetString(i);
        int d = ItemData(static_cast<int>(i));
        if (d > 0 && static_cast<size_t>(d) <= m_astrFormerNumbers.size())
        {
            change.m_strFormer = m_astrFormerNumbers[static_cast<size_t>(d) - 1];
            ++uses[static_cast<size_t>(d) - 1];
        }
        m_vecNumberChanges.push_back(change);
    }
    for (size_t i = 0; i < m_astrFormerNumbers.size(); ++i)
        if (uses[i] == 0)
            m_vecNumberChanges.push_back({wxString(), m_astrFormerNumbers[i]});
    return true;
}
