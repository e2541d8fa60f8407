/*
 * Runs the scan page: the account list, the fields that name a document, the batch job and the
 * buttons that act on them. Controls are copied into the member strings by ReadControls and back
 * by WriteControls, and most actions read first, because paths and batch entries are built from
 * the members. Any change that can alter the document path ends in UpdateButtons, which tests
 * whether that document exists. Commands from buttons and menus meet in HandleCommand, which runs
 * the page's own methods or passes the id to a handler registered with SetCommandHandler. Accounts
 * come from the folders on disk and are reloaded after each edit.
 */
#include "scanning/TallyraPPG.h"

#include "controls/LabelSizes.h"
#include "controls/MenuButton.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/ControlHelpers.h"
#include "scanning/DocumentNaming.h"
#include "scanning/EditAccountDlg.h"
#include "scanning/EditBatchJobDlg.h"
#include "scanning/FileNameRules.h"
#include "scanning/ListHelpers.h"
#include "scanning/SetNumberOfPagesDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{

// Commands that the scan flows carry out; the page only starts them.
const int kFlowCommands[] = {
    CTallyraPPG::ID_SCAN_NEW,
    CTallyraPPG::ID_APPEND,
    CTallyraPPG::ID_ADD_TO_BATCH,
    CTallyraPPG::ID_SETTINGS,
    CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES,
    CTallyraPPG::ID_RESCAN_LAST_PAGE,
    CTallyraPPG::ID_EDIT_BATCH_JOB,
    CTallyraPPG::ID_SCAN_BATCH_JOB,
    CTallyraPPG::ID_APPEND_FROM_FILE,
    CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE,
    CTallyraPPG::ID_APPEND_SET_NUMBER_OF_PAGES,
};

// Tells HandleCommand which ids it may pass to the registered handlers; an id outside the table
// stays unhandled and goes on to the next window.
bool IsFlowCommand(int id)
{
    for (int c : kFlowCommands)
        if (c == id)
            return true;
    return false;
}

} // namespace

// The order matters: InitPage fills the list from the accounts LoadAccounts put in the map, and it
// needs the controls that CreateControls makes.
CTallyraPPG::CTallyraPPG(wxWindow* parent)
    : CPropertyPage(parent, _("Scan")), m_dtDate(wxDateTime::Now())
{
    m_pImageViewer = MakeDocumentViewer();
    LoadAccounts();
    CreateControls();
    InitPage();
}

CTallyraPPG::~CTallyraPPG()
{
    // The account selected now is selected again at the next start.
    WriteSetting(settings::LastAccount, m_strAccountName);
    // OnView creates the viewer's window with this page as parent, so the viewer goes first,
    // before the other members and the page's child windows.
    m_pImageViewer.reset();
}

// Builds the left column of account and document fields and the right column of buttons, then the
// menus and tooltips, and binds the events last. No field is filled here; InitPage does that once
// everything exists.
void CTallyraPPG::CreateControls()
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    const int gap = ConvertDialogToPixels(wxSize(0, 4)).y;
    const wxSize leftWidth = ConvertDialogToPixels(wxSize(160, 96));
    const wxSize smallButton = ConvertDialogToPixels(wxSize(50, 15));
    const wxSize bigButton = ConvertDialogToPixels(wxSize(74, 15));

    m_pLeftSizer = new wxBoxSizer(wxVERTICAL);
    m_pLeftSizer->Add(new wxStaticText(this, wxID_ANY, _("A&ccount name")), 0, wxBOTTOM, 2);
    m_pAccountList = new wxListBox(this, ID_ACCOUNT_NAME, wxDefaultPosition, leftWidth, 0, nullptr,
                                   wxLB_SINGLE | wxLB_NEEDED_SB);
    // Proportion 1 gives the list all spare height of the column; the rows below keep their own
    // height.
    m_pLeftSizer->Add(m_pAccountList, 1, wxEXPAND);

    auto* accountButtons = new wxBoxSizer(wxHORIZONTAL);
    m_pNewAccount = MakeImageButton(this, ID_NEW_ACCOUNT, _("Ne&w..."), 138, smallButton);
    m_pEditAccount = MakeImageButton(this, ID_EDIT_ACCOUNT, _("&Edit..."), 137, smallButton);
    m_pDeleteAccount =
        MakeImageButton(this, ID_DELETE_ACCOUNT_ITEM, _("De&lete"), 139, smallButton);
    accountButtons->Add(m_pNewAccount, 1, wxRIGHT, margin - 2);
    accountButtons->Add(m_pEditAccount, 1, wxRIGHT, margin - 2);
    accountButtons->Add(m_pDeleteAccount, 1);
    m_pLeftSizer->Add(accountButtons, 0, wxEXPAND | wxTOP, gap);

    m_pAccountNumberLabel = new wxStaticText(this, ID_ACCOUNT_NUMBER_LABEL, _("Account nu&mber"));
    m_pLeftSizer->Add(m_pAccountNumberLabel, 0, wxTOP | wxBOTTOM, 2);
    m_pAccountNumber = new wxChoice(this, ID_ACCOUNT_NUMBER);
    m_pLeftSizer->Add(m_pAccountNumber, 0, wxEXPAND);

    m_pInvoiceLabel = new wxStaticText(this, ID_INVOICE_NUMBER_LABEL, _("Invoice numbe&r"));
    m_pLeftSizer->Add(m_pInvoiceLabel, 0, wxTOP | wxBOTTOM, 2);
    m_pInvoiceNumber = new wxTextCtrl(this, ID_INVOICE_NUMBER);
    m_pInvoiceNumber->SetMaxLength(kMaxInvoiceNumberLength);
    m_pLeftSizer->Add(m_pInvoiceNumber, 0, wxEXPAND);

    m_pNotesLabel = new wxStaticText(this, ID_NOTES_LABEL, _("N&otes"));
    m_pLeftSizer->Add(m_pNotesLabel, 0, wxTOP | wxBOTTOM, 2);
    // The limit on the notes is kept by OnNotesText and checked again in ReadControls, not by
    // SetMaxLength as for the invoice number.
    m_pNotes =
        new wxTextCtrl(this, ID_NOTES, wxString(), wxDefaultPosition,
                       wxSize(-1, ConvertDialogToPixels(wxSize(0, 14)).y + 8), wxTE_MULTILINE);
    m_pLeftSizer->Add(m_pNotes, 0, wxEXPAND);

    m_pLeftSizer->Add(new wxStaticText(this, ID_DATE_LABEL, _("&Date")), 0, wxTOP | wxBOTTOM, 2);
    m_pDate = new wxDatePickerCtrl(this, ID_DATE, wxDefaultDateTime, wxDefaultPosition,
                                   wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    m_pLeftSizer->Add(m_pDate, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_pScanNew = new CMenuButton(this, ID_SCAN_NEW, _("Scan &New"), wxDefaultPosition, bigButton);
    m_pAppend = new CMenuButton(this, ID_APPEND, _("&Append"), wxDefaultPosition, bigButton);
    m_pAddToBatch =
        new CMenuButton(this, ID_ADD_TO_BATCH, _("Add to &Batch"), wxDefaultPosition, bigButton);
    m_pScanNew->SetBitmap(134);
    m_pAppend->SetBitmap(135);
    m_pAddToBatch->SetBitmap(174);
    m_pView = MakeImageButton(this, ID_VIEW, _("&View"), 136, bigButton);
    // Help and About keep the toolkit's id range too, and run their command directly.
    m_pHelp = MakeImageButton(this, wxID_ANY, HelpButtonLabel(), 167, bigButton);
    m_pAbout = MakeImageButton(this, wxID_ANY, _("Abo&ut"), 212, bigButton);
    m_pSettings = MakeImageButton(this, ID_SETTINGS, _("&Settings..."), 140, bigButton);
    FitLabels({m_pScanNew, m_pAppend, m_pAddToBatch, m_pView, m_pHelp, m_pAbout, m_pSettings},
              bigButton);
    for (wxWindow* button : std::initializer_list<wxWindow*>{m_pScanNew, m_pAppend, m_pAddToBatch,
                                                             m_pView, m_pHelp, m_pAbout})
        right->Add(button, 0, wxEXPAND | wxBOTTOM, 3);
    // The spacer takes the spare height and so pushes Settings to the bottom of the column.
    right->AddStretchSpacer(1);
    right->Add(m_pSettings, 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pLeftSizer, 1, wxEXPAND | wxALL, margin);
    top->Add(right, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, margin);
    SetSizerAndFit(top);

    BuildButtonMenus();

    // Tooltips by control id; other controls have none.
    const struct
    {
        wxWindow* control;
        unsigned text;
    } tips[] = {
        {m_pScanNew, 157},     {m_pAppend, 158},       {m_pAddToBatch, 32792},
        {m_pView, 1002},       {m_pHelp, 32793},       {m_pSettings, 1006},
        {m_pNewAccount, 1003}, {m_pEditAccount, 1004}, {m_pDeleteAccount, 1005},
    };
    for (const auto& tip : tips)
        tip.control->SetToolTip(res::String(tip.text));

    // wxWidgets sends these selection events only for the user's choices, not for SetSelection.
    // Code that selects an account itself therefore has to call OnSelchangeAccountName afterwards.
    m_pAccountList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelchangeAccountName(); });
    m_pAccountList->Bind(wxEVT_LISTBOX_DCLICK,
                         [this](wxCommandEvent&)
                         {
                             if (ReadControls())
                                 OnEditAccount();
                         });
    m_pAccountNumber->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeAccountNumber(); });
    m_pInvoiceNumber->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnInvoiceText(); });
    m_pNotes->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnNotesText(); });
    m_pDate->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { UpdateButtons(); });
    // These two buttons carry no command id of their own, so each handler holds its command. The
    // id is copied into the lambda because the loop variable is gone by the time of the click.
    for (auto [button, command] :
         {std::pair<wxWindow*, int>{m_pHelp, ID_HELP}, {m_pAbout, ID_ABOUT}})
        button->Bind(wxEVT_BUTTON, [this, id = command](wxCommandEvent&) { HandleCommand(id); });
    // Command events travel up from the child windows, so one handler on the page serves all other
    // buttons and the menu items.
    Bind(wxEVT_BUTTON, &CTallyraPPG::OnCommandEvent, this);
    Bind(wxEVT_MENU, &CTallyraPPG::OnCommandEvent, this);
    Bind(wxEVT_CONTEXT_MENU, &CTallyraPPG::OnContextMenu, this);
}

// The first item of each menu repeats the id of its button, so both take the same way through
// HandleCommand. Scan Batch Job stands in two menus, and UpdateButtons has to enable it in both.
void CTallyraPPG::BuildButtonMenus()
{
    m_pScanNew->AddMenuItem(ID_SCAN_NEW, res::String(1034));
    m_pScanNew->AddMenuItem(ID_SCAN_SET_NUMBER_OF_PAGES, res::String(1035));
    m_pScanNew->AddMenuItem(ID_RESCAN_LAST_PAGE, res::String(1039));
    m_pScanNew->AddMenuItem(ID_SCAN_BATCH_JOB, res::String(1062));
    m_pScanNew->AddMenuItem(ID_SCAN_WITH_USER_INTERFACE, res::String(4359));

    m_pAddToBatch->AddMenuItem(ID_ADD_TO_BATCH, res::String(1063));
    m_pAddToBatch->AddMenuItem(ID_EDIT_BATCH_JOB, res::String(1061));
    m_pAddToBatch->AddMenuItem(ID_SCAN_BATCH_JOB, res::String(1062));

    m_pAppend->AddMenuItem(ID_APPEND, res::String(32801));
    m_pAppend->AddMenuItem(ID_APPEND_FROM_FILE, res::String(32802));
    m_pAppend->AddMenuItem(ID_APPEND_SET_NUMBER_OF_PAGES, res::String(168));
}

// The menu still belongs to its button, so the caller must not delete it. An id without a menu
// gives null.
wxMenu* CTallyraPPG::GetButtonMenu(int iButton) const
{
    switch (iButton)
    {
    case ID_SCAN_NEW:
        return &m_pScanNew->GetMenu();
    case ID_ADD_TO_BATCH:
        return &m_pAddToBatch->GetMenu();
    case ID_APPEND:
        return &m_pAppend->GetMenu();
    default:
        return nullptr;
    }
}

// Fills the list, selects the account used last and brings members, controls and buttons into
// step. OnSelchangeAccountName has to follow the selection, since it loads the account's numbers.
void CTallyraPPG::InitPage()
{
    for (const auto& [name, record] : m_mapAccounts)
        SetAccountItemData(InsertSorted(m_pAccountList, name), 0);

    wxString last = ReadSetting(settings::LastAccount, wxString());
    if (m_pAccountList->GetCount() > 0)
    {
        // The search ignores case. With no stored name, or one whose account is gone, the first
        // account is selected.
        int index = last.empty() ? 0 : m_pAccountList->FindString(last, false);
        m_pAccountList->SetSelection(index == wxNOT_FOUND ? 0 : index);
    }
    OnSelchangeAccountName();
    UpdateButtons();
    m_pAccountList->SetFocus();

    if (ReadSetting(settings::UseWIADrivers, 0) != 0)
        m_pScanNew->GetMenu().SetLabel(ID_SCAN_WITH_USER_INTERFACE,
                                       _("Scan using &WIA user interface..."));

    // A hidden row is disabled too: the layout follows the edits' state.
    if (ReadSetting(settings::HideInvoiceNumber, 0) != 0)
        m_pInvoiceNumber->Disable();
    if (ReadSetting(settings::HideNotes, 0) != 0)
        m_pNotes->Disable();
    UpdateRowLayout();

    WriteControls();
}

// The enabled state of the two edits is the only record of whether their rows show; each label
// follows its edit. Layout then hands the freed height to the list.
void CTallyraPPG::UpdateRowLayout()
{
    bool invoice = m_pInvoiceNumber->IsEnabled();
    bool notes = m_pNotes->IsEnabled();
    m_pLeftSizer->Show(m_pInvoiceLabel, invoice);
    m_pLeftSizer->Show(m_pInvoiceNumber, invoice);
    m_pLeftSizer->Show(m_pNotesLabel, notes);
    m_pLeftSizer->Show(m_pNotes, notes);
    Layout();
}

// Reloads the accounts while keeping the user's selection. Name and number are copied to locals
// because FillAccountList empties the list, and the read that follows overwrites the members with
// an empty selection.
bool CTallyraPPG::OnSetActive()
{
    ReadControls(true);
    wxString name = m_strAccountName;
    wxString number = m_strAccountNumber;
    // Folders made, renamed or removed elsewhere show at once.
    LoadAccounts();
    FillAccountList();
    int index = FindEntry(m_pAccountList, name);
    m_pAccountList->SetSelection(index);
    OnSelchangeAccountName();
    // Refilling the list reset each remembered number to 0, so the number is looked up again and
    // stored as this account's choice. A number that no longer exists leaves the selection made by
    // OnSelchangeAccountName.
    if (!number.empty())
    {
        int n = FindEntry(m_pAccountNumber, number);
        int sel = m_pAccountList->GetSelection();
        if (n != wxNOT_FOUND && sel != wxNOT_FOUND)
        {
            m_pAccountNumber->SetSelection(n);
            SetAccountItemData(sel, n);
        }
    }
    UpdateButtons();
    return true;
}

// Copies the controls into the members one field at a time and stops at the first that is too
// long. Fields before it are then already updated while it and the later ones keep their old
// values, so callers must heed a false result. With bQuiet no message appears, which suits calls
// made while the user types.
bool CTallyraPPG::ReadControls(bool bQuiet)
{
    // Returns false so that a failed check can report and leave in one statement.
    auto tooLong = [bQuiet](std::size_t limit)
    {
        if (!bQuiet)
            prompt::MessageBox(res::Format(61715, {wxString::Format("%zu", limit)}),
                               prompt::MB_OK | prompt::MB_ICONWARNING);
        return false;
    };
    int sel = m_pAccountList->GetSelection();
    wxString name =
        sel == wxNOT_FOUND ? wxString() : m_pAccountList->GetString(static_cast<unsigned>(sel));
    if (name.length() > kMaxAccountNameLength)
        return tooLong(kMaxAccountNameLength);
    m_strAccountName = name;

    sel = m_pAccountNumber->GetSelection();
    wxString number =
        sel == wxNOT_FOUND ? wxString() : m_pAccountNumber->GetString(static_cast<unsigned>(sel));
    if (number.length() > kMaxAccountNameLength)
        return tooLong(kMaxAccountNameLength);
    m_strAccountNumber = number;

    wxString invoice = m_pInvoiceNumber->GetValue();
    if (invoice.length() > kMaxInvoiceNumberLength)
        return tooLong(kMaxInvoiceNumberLength);
    m_strInvoiceNumber = invoice;

    m_dtDate = m_pDate->GetValue();

    wxString notes = m_pNotes->GetValue();
    if (notes.length() > kMaxNotesLength)
        return tooLong(kMaxNotesLength);
    m_strNotes = notes;
    return true;
}

// Puts the members back into the controls. An account that is not found clears the list's
// selection, but a number that is not found leaves the choice as it is.
void CTallyraPPG::WriteControls()
{
    m_pAccountList->SetSelection(FindEntry(m_pAccountList, m_strAccountName));
    int number = FindEntry(m_pAccountNumber, m_strAccountNumber);
    if (number != wxNOT_FOUND)
        m_pAccountNumber->SetSelection(number);
    SetFileNameEditText(m_pInvoiceNumber, m_strInvoiceNumber);
    // A picker without the "no date" style must not be given an invalid date, so the shown one
    // stays.
    if (m_dtDate.IsValid())
        m_pDate->SetValue(m_dtDate);
    // ChangeValue sends no text event, so OnNotesText does not run for text the page sets itself.
    m_pNotes->ChangeValue(m_strNotes);
}

// Each list entry carries the index of the number last selected for its account, stored as an
// integer in the client data pointer. It points to nothing and needs no freeing. An index outside
// the list reads as 0, the first number.
int CTallyraPPG::AccountItemData(int index) const
{
    if (index < 0 || static_cast<unsigned>(index) >= m_pAccountList->GetCount())
        return 0;
    return static_cast<int>(
        reinterpret_cast<intptr_t>(m_pAccountList->GetClientData(static_cast<unsigned>(index))));
}

void CTallyraPPG::SetAccountItemData(int index, int data)
{
    // Negative values such as wxNOT_FOUND (-1) must be caught before the cast, which would turn
    // them into huge numbers.
    if (index < 0 || static_cast<unsigned>(index) >= m_pAccountList->GetCount())
        return;
    m_pAccountList->SetClientData(static_cast<unsigned>(index),
                                  reinterpret_cast<void*>(static_cast<intptr_t>(data)));
}

// Refills the number choice for the selected account and restores the number remembered for it. It
// then goes on to OnSelchangeAccountNumber, which updates the members, controls and buttons.
void CTallyraPPG::OnSelchangeAccountName()
{
    if (!ReadControls() || m_pAccountList->IsEmpty())
        return;
    m_pAccountNumber->Clear();
    int sel = m_pAccountList->GetSelection();
    if (sel == wxNOT_FOUND)
        sel = 0;
    auto it = m_mapAccounts.find(m_strAccountName);
    if (it == m_mapAccounts.end())
        return;
    for (const wxString& number : it->second.m_astrNumbers)
        InsertSorted(m_pAccountNumber, number);
    // The number last selected for this account; past the end selects none.
    int remembered = AccountItemData(sel);
    int count = static_cast<int>(m_pAccountNumber->GetCount());
    // With two numbers, a remembered 1 selects the second; a remembered 5 is cut to 2, which is
    // not below the count, so none is selected.
    int select = std::min(remembered, count);
    m_pAccountNumber->SetSelection(select >= 0 && select < count ? select : wxNOT_FOUND);
    OnSelchangeAccountNumber();
}

void CTallyraPPG::OnSelchangeAccountNumber()
{
    if (!ReadControls())
        return;
    int number = m_pAccountNumber->GetSelection();
    int sel = m_pAccountList->GetSelection();
    // No number selected is stored as 0, so the account opens with its first number next time.
    SetAccountItemData(sel == wxNOT_FOUND ? 0 : sel, number == wxNOT_FOUND ? 0 : number);
    WriteControls();
    UpdateButtons();
}

// Works from the members, not the controls, so ReadControls has to run first. The last argument is
// the page count, which OnAddToBatch replaces with the user's number.
CBatchJobItem CTallyraPPG::GetDocumentFields() const
{
    return CBatchJobItem(m_strAccountName, m_strAccountNumber, m_dtDate, m_strInvoiceNumber,
                         m_strNotes, 1);
}

// An empty result means either that a field could not be read, which has been reported, or that no
// path could be built. OnView relies on TellRefusedDocumentName to explain the second case.
std::string CTallyraPPG::BuildDocumentPath(bool bCreateFolders)
{
    if (!ReadControls())
        return std::string();
    return BuildDocumentPath(GetDocumentFields(), bCreateFolders);
}

void CTallyraPPG::TellRefusedDocumentName()
{
    // A field that could not be read has had its message already.
    const wxString name = RefusedDocumentName(GetDocumentFields());
    if (name.empty())
        return;
    prompt::MessageBox(res::Format(9240, {name}), prompt::MB_OK | prompt::MB_ICONWARNING, this);
}

// The leading :: reaches the free function; without it the class's own overloads would hide it.
// The extension is that of the default document type.
std::string CTallyraPPG::BuildDocumentPath(const CBatchJobItem& fields, bool bCreateFolders) const
{
    wxString extension =
        wxString::FromUTF8(CImageIO::GetDocumentTypeExtension(CImageIO::GetDefaultDocumentType()));
    return ::BuildDocumentPath(GetBillsFolder(), fields, extension, bCreateFolders);
}

wxString CTallyraPPG::GetDocumentDescription() const
{
    return ::GetDocumentDescription(GetDocumentFields());
}

// Reads quietly, because it runs on each change of the invoice text and a message there would
// interrupt typing. If the read fails, the document counts as missing, so Append, View and Rescan
// Last Page are disabled.
void CTallyraPPG::UpdateButtons()
{
    bool read = ReadControls(true);
    bool accounts = !m_pAccountList->IsEmpty();
    m_pScanNew->Enable(accounts);
    m_pAddToBatch->Enable(accounts);

    bool exists = false;
    if (accounts && read)
    {
        // The path is only being tested here, so no folders are created for it.
        std::string path = BuildDocumentPath(GetDocumentFields(), false);
        exists = !path.empty() && files::FileExists(path);
    }
    m_pAppend->Enable(exists);
    m_pView->Enable(exists);
    m_pScanNew->GetMenu().Enable(ID_RESCAN_LAST_PAGE, exists);

    bool batch = !m_vecBatchJob.empty();
    m_pScanNew->GetMenu().Enable(ID_SCAN_BATCH_JOB, batch);
    m_pAddToBatch->GetMenu().Enable(ID_SCAN_BATCH_JOB, batch);
    m_pAddToBatch->GetMenu().Enable(ID_EDIT_BATCH_JOB, batch);

    bool selected = m_pAccountList->GetSelection() != wxNOT_FOUND;
    m_pEditAccount->Enable(selected);
    // Delete is offered only while the account's folder tree is empty; the folder is looked at
    // only when an account is selected.
    m_pDeleteAccount->Enable(selected && IsAccountFolderEmpty());
}

void CTallyraPPG::ClearFieldsAfterFiling()
{
    // The other fields are read first because WriteControls writes all of them; otherwise it would
    // put back older values over what the user has typed.
    ReadControls(true);
    bool changed = false;
    if (ReadSetting(settings::ClearInvoiceNumber, 1) != 0)
    {
        m_strInvoiceNumber.clear();
        changed = true;
    }
    if (ReadSetting(settings::ClearNotes, 1) != 0)
    {
        m_strNotes.clear();
        changed = true;
    }
    if (changed)
        WriteControls();
}

// The text is filtered before UpdateButtons reads it for the document path, so the file test sees
// the filtered number.
void CTallyraPPG::OnInvoiceText()
{
    FilterFileNameEdit(m_pInvoiceNumber);
    UpdateButtons();
}

void CTallyraPPG::OnNotesText()
{
    LimitEditLength(m_pNotes, kMaxNotesLength);
}

// The :: is needed: the bare name would find this method again and recurse.
void CTallyraPPG::LoadAccounts()
{
    m_mapAccounts = ::LoadAccounts(GetBillsFolder());
}

// Clear drops the selection, so OnSelchangeAccountName here reads an empty account name into the
// members. Callers select an entry afterwards and call it again. All remembered numbers go back to
// 0.
void CTallyraPPG::FillAccountList()
{
    m_pAccountList->Freeze();
    m_pAccountList->Clear();
    for (const auto& [name, record] : m_mapAccounts)
        SetAccountItemData(InsertSorted(m_pAccountList, name), 0);
    OnSelchangeAccountName();
    m_pAccountList->Thaw();
}

// An empty folder path counts as not empty, so Delete stays disabled when no folder can be named.
bool CTallyraPPG::IsAccountFolderEmpty()
{
    ReadControls(true);
    std::string folder = AccountFolderPath(GetBillsFolder(), m_strAccountName);
    return !folder.empty() && IsFolderTreeEmpty(folder);
}

int CTallyraPPG::RunAccountDialog(CEditAccountDlg& dlg)
{
    return dlg.ShowModal();
}

// Nothing is written until the dialog ends with OK and a name; then the folders are made first, so
// that the reload finds the new account.
void CTallyraPPG::OnNewAccount()
{
    if (!ReadControls())
        return;
    std::string bills = GetBillsFolder();
    CEditAccountDlg dlg(this, res::String(124), bills);
    if (RunAccountDialog(dlg) != wxID_OK || dlg.m_strName.empty())
        return;
    CreateAccountFolders(bills, dlg.m_strName, dlg.m_vecNumberChanges);
    ReloadAndReselect(dlg.m_strName, dlg.m_strNumber);
}

void CTallyraPPG::OnEditAccount()
{
    if (!ReadControls() || m_strAccountName.empty())
        return;
    std::string bills = GetBillsFolder();
    CEditAccountDlg dlg(this, res::String(125), bills);
    dlg.m_strName = m_strAccountName;
    if (RunAccountDialog(dlg) != wxID_OK || dlg.m_strName.empty())
        return;
    // m_strAccountName still holds the name from before the dialog, so this passes the old and the
    // new name together. The reload then looks for the new one.
    ApplyAccountEdit(bills, m_strAccountName, dlg.m_strName, dlg.m_vecNumberChanges);
    ReloadAndReselect(dlg.m_strName, dlg.m_strNumber);
}

// Reads the accounts from disk again and selects the given account and, if one is given, its
// number. The number can be looked up only after OnSelchangeAccountName has filled the choice for
// that account; UpdateButtons then reads the new selection into the members.
void CTallyraPPG::ReloadAndReselect(const wxString& strName, const wxString& strNumber)
{
    LoadAccounts();
    FillAccountList();
    m_pAccountList->SetSelection(FindEntry(m_pAccountList, strName));
    OnSelchangeAccountName();
    if (!strNumber.empty())
    {
        int n = FindEntry(m_pAccountNumber, strNumber);
        m_pAccountNumber->SetSelection(n);
        int sel = m_pAccountList->GetSelection();
        if (sel != wxNOT_FOUND)
            SetAccountItemData(sel, n);
    }
    UpdateButtons();
}

void CTallyraPPG::OnDeleteAccount()
{
    if (!ReadControls() || m_pAccountList->GetSelection() == wxNOT_FOUND)
        return;
    DeleteAccountFolders(GetBillsFolder(), m_strAccountName, m_strAccountNumber);
    // The position is taken before FillAccountList clears the selection.
    int kept = m_pAccountList->GetSelection();
    LoadAccounts();
    FillAccountList();
    int count = static_cast<int>(m_pAccountList->GetCount());
    if (count > 0)
        m_pAccountList->SetSelection(std::min(kept, count - 1));
    OnSelchangeAccountName();
    UpdateButtons();
}

// Adds the current fields as one batch entry. With the question switched off the entry gets one
// page. Cancel leaves the batch job unchanged, while Edit Batch Job adds the entry like OK and
// opens the editor afterwards, so the new entry is already listed there.
void CTallyraPPG::OnAddToBatch()
{
    if (!ReadControls())
        return;
    int iPages = 1;
    int iResult = wxID_OK;
    if (ReadSetting(settings::AskForPagesOnBatchAdd, 1) != 0)
    {
        CSetNumberOfPagesDlg dlg(this);
        // A runner that has been set takes the place of ShowModal and must return the same result
        // codes.
        iResult = m_RunPageCountDialog ? m_RunPageCountDialog(dlg) : dlg.ShowModal();
        if (iResult != wxID_OK && iResult != CSetNumberOfPagesDlg::IDC_EDIT_BATCH_JOB)
            return;
        iPages = dlg.m_iPages;
    }
    m_vecBatchJob.emplace_back(m_strAccountName, m_strAccountNumber, m_dtDate, m_strInvoiceNumber,
                               m_strNotes, iPages);
    UpdateButtons();
    if (iResult == CSetNumberOfPagesDlg::IDC_EDIT_BATCH_JOB)
        OnEditBatchJob();
}

// Takes over the edited job only on OK; any other result keeps the page's job and starts no scan.
void CTallyraPPG::OnEditBatchJob()
{
    bool bScanNow = false;
    {
        CEditBatchJobDlg dlg(this, m_vecBatchJob);
        int iResult = m_RunBatchJobDialog ? m_RunBatchJobDialog(dlg) : dlg.ShowModal();
        if (iResult == wxID_OK)
        {
            m_vecBatchJob = dlg.m_vecBatchJob;
            bScanNow = dlg.m_bScanNow;
        }
    }
    UpdateButtons();
    if (bScanNow)
    {
        RunCommand(ID_SCAN_BATCH_JOB);
        // The command may have changed which documents exist or what the batch job holds, so the
        // button states are worked out again.
        UpdateButtons();
    }
}

// Shows a batch entry's fields in the page. Names are matched with case. Pass bRefillNumbers when
// the number choice does not yet hold the numbers of the entry's account.
void CTallyraPPG::SelectBatchEntry(const CBatchJobItem& item, bool bRefillNumbers)
{
    m_pAccountList->SetSelection(m_pAccountList->FindString(item.m_strAccountName, true));
    if (bRefillNumbers && !m_pAccountList->IsEmpty())
        OnSelchangeAccountName();
    int number = m_pAccountNumber->FindString(item.m_strAccountNumber, true);
    if (number != wxNOT_FOUND)
        m_pAccountNumber->SetSelection(number);
    // The members are set last because OnSelchangeAccountName above reads the controls into them
    // and would overwrite the entry's values.
    m_strAccountName = item.m_strAccountName;
    m_strAccountNumber = item.m_strAccountNumber;
    m_strInvoiceNumber = item.m_strInvoiceNumber;
    m_dtDate = item.m_dtDate;
    m_strNotes = item.m_strNotes;
    WriteControls();
}

wxWindow* CTallyraPPG::GetViewerWindow() const
{
    return m_pImageViewer ? m_pImageViewer->GetWindow() : nullptr;
}

// The viewer's window is created at the first use and kept for later documents. It is enabled or
// disabled to match the page each time a document is opened.
void CTallyraPPG::OnView()
{
    if (!m_pImageViewer)
        return;
    std::string path = BuildDocumentPath(false);
    if (path.empty())
    {
        TellRefusedDocumentName();
        return;
    }
    if (!m_pImageViewer->GetWindow())
        m_pImageViewer->Create(this);
    if (wxWindow* viewer = m_pImageViewer->GetWindow())
        viewer->Enable(IsEnabled());
    m_pImageViewer->OpenDocument(GetDocumentDescription(), path, 0);
}

void CTallyraPPG::OnAbout()
{
    ShowAbout(this);
}

// A second handler for the same command replaces the first.
void CTallyraPPG::SetCommandHandler(int iCommand, std::function<void()> handler)
{
    m_Commands[iCommand] = std::move(handler);
}

// A command without a handler, or with an empty one, does nothing.
void CTallyraPPG::RunCommand(int iCommand)
{
    auto it = m_Commands.find(iCommand);
    if (it != m_Commands.end() && it->second)
        it->second();
}

// Returns true when the command was taken. The switch comes first, so Add to Batch and Edit Batch
// Job run the page's methods although their ids are also in kFlowCommands.
bool CTallyraPPG::HandleCommand(int iCommand)
{
    switch (iCommand)
    {
    case ID_NEW_ACCOUNT:
        OnNewAccount();
        return true;
    case ID_EDIT_ACCOUNT:
        OnEditAccount();
        return true;
    case ID_DELETE_ACCOUNT:
    case ID_DELETE_ACCOUNT_ITEM:
        OnDeleteAccount();
        return true;
    case ID_VIEW:
        OnView();
        return true;
    case ID_ADD_TO_BATCH:
        OnAddToBatch();
        return true;
    case ID_EDIT_BATCH_JOB:
        OnEditBatchJob();
        return true;
    case ID_ABOUT:
        OnAbout();
        return true;
    case ID_HELP:
        ShowHelp();
        return true;
    default:
        if (!IsFlowCommand(iCommand))
            return false;
        RunCommand(iCommand);
        // Reported as taken even when no handler is registered, so the event does not travel
        // further.
        return true;
    }
}

void CTallyraPPG::OnCommandEvent(wxCommandEvent& event)
{
    // Skip lets the event go on to other handlers, so commands the page does not know can still be
    // served elsewhere.
    if (!HandleCommand(event.GetId()))
        event.Skip();
}

// The items share their ids with the account buttons, so HandleCommand serves both, and they are
// enabled by the same rules as in UpdateButtons.
std::unique_ptr<wxMenu> CTallyraPPG::BuildAccountMenu()
{
    ReadControls(true);
    bool selected = m_pAccountList->GetSelection() != wxNOT_FOUND;
    auto menu = std::make_unique<wxMenu>();
    menu->Append(ID_NEW_ACCOUNT, _("&New account..."));
    menu->Append(ID_EDIT_ACCOUNT, _("&Edit account..."));
    menu->Append(ID_DELETE_ACCOUNT_ITEM, _("&Delete account"));
    menu->Enable(ID_EDIT_ACCOUNT, selected);
    menu->Enable(ID_DELETE_ACCOUNT_ITEM, selected && IsAccountFolderEmpty());
    return menu;
}

void CTallyraPPG::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint pos;
    if (!ContextMenuPosition(m_pAccountList, this, event, pos))
    {
        // The main sheet's own menu (Help, About) shows elsewhere on the page.
        event.Skip();
        return;
    }
    std::unique_ptr<wxMenu> menu = BuildAccountMenu();
    // PopupMenu returns only once the menu is closed and does not take ownership, so the menu
    // lives long enough and is freed on return.
    PopupMenu(menu.get(), pos);
}

// Finds a control by its command id. Help and About were created without theirs, and the Delete
// button carries ID_DELETE_ACCOUNT_ITEM, so FindWindow would miss these three.
wxWindow* CTallyraPPG::GetControl(int id) const
{
    switch (id)
    {
    case ID_DELETE_ACCOUNT:
        return m_pDeleteAccount;
    case ID_HELP:
        return m_pHelp;
    case ID_ABOUT:
        return m_pAbout;
    default:
        return FindWindow(id);
    }
}
