/*
 * Lets the user arrange, edit, save and load a list of batch job items and hands the result back
 * in m_vecBatchJob. The constructor moves the items into list rows, each owning a heap copy
 * through its item data, and m_vecBatchJob stays empty until OK or Scan Batch collects the rows
 * again. Buttons, context menu and keys lead to the same handlers, which change a record, rewrite
 * its row with WriteRowTexts and then refresh the buttons or the total. Rows must be removed
 * through DeleteRow or DeleteAllRows, because those free the records.
 */
#include "scanning/EditBatchJobDlg.h"

#include "controls/DragListCtrl.h"
#include "controls/LabelSizes.h"
#include "controls/ThemedButton.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "core/ProgramPaths.h"
#include "platform/fs/Files.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/BatchJobFile.h"
#include "scanning/BatchJobList.h"
#include "scanning/ControlHelpers.h"
#include "scanning/DocScanSettingsDlg.h"
#include "scanning/ScanPagesDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

// The values are list column indexes, so their order must match the InsertColumn calls in the
// constructor.
enum Column
{
    kColName,
    kColNumber,
    kColDate,
    kColPages,
};

// Paths are UTF-8 in std::string and wxString in the interface; this and ToPath convert between
// the two.
wxString FromPath(const std::string& path)
{
    return wxString::FromUTF8(path);
}

std::string ToPath(const wxString& path)
{
    return std::string(path.utf8_str());
}

// Shared by OnSave and OnOpen. The initial folder is read on each call, so a folder stored by one
// is offered by the other.
prompt::FileRequest BatchFileRequest(bool bSave)
{
    prompt::FileRequest request;
    request.m_bSave = bSave;
    request.m_bOverwritePrompt = false;
    request.m_strTitle = res::String(bSave ? 3 : 2);
    // GTK matches patterns by case.
    request.m_strWildcard = res::String(4) + ";*.CSV";
    request.m_strDefaultExt = res::String(1);
    // The folder last used, at first the documents folder: a job saved in
    // the private temporary folder would be cleaned away unseen.
    request.m_strInitialDir = ReadSetting(settings::BatchInitialDir, FromPath(DocumentsFolder()));
    request.m_pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return request;
}

} // namespace

CEditBatchJobDlg::CEditBatchJobDlg(wxWindow* pParent, const std::vector<CBatchJobItem>& job)
    : wxDialog(pParent, wxID_ANY, _("Edit Batch Job"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_vecBatchJob(job), m_strTotal(res::Format(162, {"0"}))
{
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    const wxSize button = ConvertDialogToPixels(wxSize(60, 15));
    m_pList =
        new CDragListCtrl(this, IDC_LIST, wxDefaultPosition,
                          ConvertDialogToPixels(wxSize(240, 120)), wxLC_REPORT | wxLC_SINGLE_SEL);
    m_pTotal = new wxStaticText(this, IDC_TOTAL, m_strTotal);

    // The order here is the order of the buttons from top to bottom. wxTRANSLATE only marks a
    // label for extraction; wxGetTranslation looks it up in the loop below. A tip of 0 means no
    // tooltip.
    const struct
    {
        int id;
        const char* label;
        unsigned bitmap;
        unsigned tip;
    } buttons[] = {
        {IDC_SCAN_BATCH, wxTRANSLATE("Scan &Batch"), 181, 32794},
        {IDC_EDIT, wxTRANSLATE("&Edit..."), 179, 32797},
        {IDC_MOVE_UP, wxTRANSLATE("Move &Up"), 177, 32796},
        {IDC_MOVE_DOWN_ITEM, wxTRANSLATE("Move &Down"), 178, 32795},
        {IDC_REMOVE_ITEM, wxTRANSLATE("&Remove"), 180, 32798},
        {IDC_SAVE, wxTRANSLATE("&Save..."), 207, 0},
        {IDC_OPEN, wxTRANSLATE("&Open..."), 208, 0},
        {ID_HELP, nullptr, 167, 0}, // HelpButtonLabel()
    };
    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    ok->SetDefault();
    right->Add(ok, 0, wxEXPAND | wxBOTTOM, 3);
    right->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxEXPAND | wxBOTTOM, 9);
    std::vector<wxWindow*> column;
    for (const auto& b : buttons)
    {
        wxWindow* w = MakeImageButton(
            this, b.id, b.label ? wxGetTranslation(b.label) : HelpButtonLabel(), b.bitmap, button);
        if (b.tip)
            w->SetToolTip(res::String(b.tip));
        right->Add(w, 0, wxEXPAND | wxBOTTOM, 3);
        column.push_back(w);
    }
    FitLabels(column, button);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(m_pList, 1, wxEXPAND);
    left->Add(m_pTotal, 0, wxTOP, 4);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, margin);
    top->Add(right, 0, wxTOP | wxBOTTOM | wxRIGHT, margin);
    SetSizerAndFit(top);
    RestorePosition();

    // The widths need the final client size, so the columns come after the layout. Integer
    // division rounds the first three down and the last takes the rest: a width of 500 gives 156,
    // 148, 93 and 103, which fills the list exactly.
    const int w = m_pList->GetClientSize().GetWidth();
    const int w0 = w * 10 / 32, w1 = w * 19 / 64, w2 = w * 12 / 64;
    m_pList->InsertColumn(kColName, res::String(32782), wxLIST_FORMAT_LEFT, w0);
    m_pList->InsertColumn(kColNumber, res::String(32783), wxLIST_FORMAT_LEFT, w1);
    m_pList->InsertColumn(kColDate, res::String(32785), wxLIST_FORMAT_CENTRE, w2);
    m_pList->InsertColumn(kColPages, res::String(32784), wxLIST_FORMAT_CENTRE, w - w0 - w1 - w2);

    // The rows hold the records while the dialog runs.
    for (const CBatchJobItem& item : m_vecBatchJob)
        AddRow(item);
    // From here on the rows are the only copy. Cancel does not refill the vector, so a caller
    // should read it only after wxID_OK.
    m_vecBatchJob.clear();
    // The selection handlers are bound further down, so the first button state has to be set by
    // the explicit call that follows.
    if (m_pList->GetItemCount() > 0)
        SelectRow(0);
    UpdateButtons();
    UpdateTotal();

    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    // Button events travel up from the child to the dialog, so binding here by id is enough and
    // the button pointers need not be kept.
    auto on = [this](int id, std::function<void()> f)
    {
        Bind(
            wxEVT_BUTTON, [f](wxCommandEvent&) { f(); }, id);
    };
    on(IDC_SCAN_BATCH, [this] { OnScanBatch(); });
    on(IDC_EDIT, [this] { OnEdit(); });
    on(IDC_MOVE_UP, [this] { OnMoveUp(); });
    on(IDC_MOVE_DOWN_ITEM, [this] { OnMoveDown(); });
    on(IDC_REMOVE_ITEM, [this] { OnRemove(); });
    on(IDC_SAVE, [this] { OnSave(); });
    on(IDC_OPEN, [this] { OnOpen(); });
    on(ID_HELP, [] { ShowHelp(); });
    // Menu entries carry the ids of the buttons but arrive as wxEVT_MENU. Moves pass true so that
    // the focus goes to the list and not to a button the user did not press.
    Bind(wxEVT_MENU,
         [this](wxCommandEvent& event)
         {
             switch (event.GetId())
             {
             case IDC_EDIT:
                 OnEdit();
                 break;
             case IDC_REMOVE_ITEM:
                 OnRemove();
                 break;
             case IDC_MOVE_UP:
                 OnMoveUp(true);
                 break;
             case IDC_MOVE_DOWN_ITEM:
                 OnMoveDown(true);
                 break;
             default:
                 event.Skip();
             }
         });
    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_pList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });
    m_pList->Bind(wxEVT_CONTEXT_MENU, &CEditBatchJobDlg::OnContextMenu, this);
    // The sender passes the row in m_wParam and a wxString to be filled in m_lParam; the result is
    // 1 only if a text was written.
    Bind(RegisteredMessage("WM_GETITEMDESC"),
         [this](CRegisteredMessageEvent& event)
         {
             auto* tip = reinterpret_cast<wxString*>(event.m_lParam);
             event.m_lResult = tip && GetItemDesc(long(event.m_wParam), *tip) ? 1 : 0;
         });
    Bind(RegisteredMessage("WM_KEYPRESS"),
         [this](CRegisteredMessageEvent& event) { OnKeyPress(event.m_wParam); });
}

// The records are freed in this body because the list still exists here; wxWidgets destroys the
// child windows later, in the base class destructor, and the item data are plain pointers.
CEditBatchJobDlg::~CEditBatchJobDlg()
{
    wxPoint pos = GetPosition();
    // Both coordinates in one write of the profile.
    CSettingsBatch batch;
    WriteSetting(settings::BatchX, pos.x);
    WriteSetting(settings::BatchY, pos.y);
    DeleteAllRows();
}

// The default of -1 fails the test, so the first run centres the dialog. The limits are the size
// of the first display: at 1920 by 1080, a stored 1900, 100 is used, while 1920, 100 is centred.
void CEditBatchJobDlg::RestorePosition()
{
    int x = ReadSetting(settings::BatchX, -1);
    int y = ReadSetting(settings::BatchY, -1);
    wxRect screen = wxDisplay(0u).GetGeometry();
    if (x < 0 || x >= screen.GetWidth() || y < 0 || y >= screen.GetHeight())
        CentreOnParent();
    else
        Move(x, y);
}

void CEditBatchJobDlg::AddRow(const CBatchJobItem& item)
{
    long row = m_pList->InsertItem(m_pList->GetItemCount(), item.m_strAccountName);
    // The row owns this copy until DeleteRow frees it.
    m_pList->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(new CBatchJobItem(item)));
    WriteRowTexts(row);
}

void CEditBatchJobDlg::WriteRowTexts(long iRow)
{
    const CBatchJobItem* item = RowItem(iRow);
    if (!item)
        return;
    m_pList->SetItem(iRow, kColName, item->m_strAccountName);
    m_pList->SetItem(iRow, kColNumber, item->m_strAccountNumber);
    m_pList->SetItem(iRow, kColDate, BatchDateText(item->m_dtDate));
    m_pList->SetItem(iRow, kColPages, wxString::Format("%d", item->m_iPages));
}

// Returns null for an index outside the list, including the -1 that GetSelectedRow gives without a
// selection, so callers need only test the pointer. The row keeps ownership.
CBatchJobItem* CEditBatchJobDlg::RowItem(long iRow) const
{
    if (iRow < 0 || iRow >= m_pList->GetItemCount())
        return nullptr;
    return reinterpret_cast<CBatchJobItem*>(m_pList->GetItemData(iRow));
}

void CEditBatchJobDlg::DeleteRow(long iRow)
{
    delete RowItem(iRow);
    // Cleared before the item goes: a selection event raised by DeleteItem reaches UpdateButtons
    // and from there GetRows, which would otherwise read the freed record. GetRows skips a null.
    m_pList->SetItemPtrData(iRow, 0);
    m_pList->DeleteItem(iRow);
}

void CEditBatchJobDlg::DeleteAllRows()
{
    // Working from the end keeps the indexes of the remaining rows unchanged.
    while (m_pList->GetItemCount() > 0)
        DeleteRow(m_pList->GetItemCount() - 1);
}

// Copies the records in display order. The total, the saved file and the final result are all
// built from this, so they follow the rows as moved and edited.
std::vector<CBatchJobItem> CEditBatchJobDlg::GetRows() const
{
    std::vector<CBatchJobItem> rows;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
        if (const CBatchJobItem* item = RowItem(i))
            rows.push_back(*item);
    return rows;
}

int CEditBatchJobDlg::GetSelectedRow() const
{
    return int(m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// An index outside the list is ignored, so callers may pass 0 or -1 for an empty list.
void CEditBatchJobDlg::SelectRow(long iRow)
{
    if (iRow < 0 || iRow >= m_pList->GetItemCount())
        return;
    m_pList->SetItemState(iRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_pList->EnsureVisible(iRow);
}

// Must run after every change of selection, row order or row count. With three rows and the last
// selected (sel 2, n 3), Move Up is enabled and Move Down is not, since 2 < 2 fails.
void CEditBatchJobDlg::UpdateButtons()
{
    const int n = m_pList->GetItemCount();
    const int sel = GetSelectedRow();
    const bool selected = sel >= 0;
    FindWindow(IDC_EDIT)->Enable(selected);
    FindWindow(IDC_REMOVE_ITEM)->Enable(selected);
    FindWindow(IDC_SAVE)->Enable(selected);
    FindWindow(IDC_MOVE_UP)->Enable(selected && sel > 0);
    FindWindow(IDC_MOVE_DOWN_ITEM)->Enable(selected && sel < n - 1);
    FindWindow(IDC_OPEN)->Enable(true);
    FindWindow(IDC_SCAN_BATCH)->Enable(n > 0);
    // Disabling a button may leave the focus on a control that takes no keys. Moving the second
    // row to the top with the button does this, as Move Up is then disabled, so the list takes the
    // focus.
    wxWindow* focus = FindFocus();
    if (!focus || !focus->IsEnabled())
        m_pList->SetFocus();
    UpdateTotal();
}

void CEditBatchJobDlg::UpdateTotal()
{
    m_strTotal = res::Format(162, {wxString::Format("%lld", SumOfPageCounts(GetRows()))});
    m_pTotal->SetLabel(m_strTotal);
}

wxString CEditBatchJobDlg::GetTotalText() const
{
    return m_strTotal;
}

// Exchanges the record pointers and rewrites both rows; the records themselves stay where they are
// in memory. The selection belongs to the row index and does not follow, so the callers select the
// target row afterwards.
void CEditBatchJobDlg::SwapRows(long iA, long iB)
{
    wxUIntPtr a = m_pList->GetItemData(iA);
    wxUIntPtr b = m_pList->GetItemData(iB);
    m_pList->SetItemPtrData(iA, b);
    m_pList->SetItemPtrData(iB, a);
    WriteRowTexts(iA);
    WriteRowTexts(iB);
}

void CEditBatchJobDlg::OnMoveUp(bool bFromMenu)
{
    int sel = GetSelectedRow();
    // Covers both no selection (-1) and the top row (0).
    if (sel <= 0)
        return;
    SwapRows(sel, sel - 1);
    SelectRow(sel - 1);
    if (bFromMenu)
        m_pList->SetFocus();
    else
        FindWindow(IDC_MOVE_UP)->SetFocus();
    UpdateButtons();
}

void CEditBatchJobDlg::OnMoveDown(bool bFromMenu)
{
    int sel = GetSelectedRow();
    if (sel < 0 || sel >= m_pList->GetItemCount() - 1)
        return;
    SwapRows(sel, sel + 1);
    SelectRow(sel + 1);
    if (bFromMenu)
        m_pList->SetFocus();
    else
        FindWindow(IDC_MOVE_DOWN_ITEM)->SetFocus();
    UpdateButtons();
}

void CEditBatchJobDlg::OnRemove()
{
    int sel = GetSelectedRow();
    if (sel < 0)
        return;
    DeleteRow(sel);
    long focused = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // If no row has the focus after the deletion, the row that moved into the gap is chosen, or
    // the new last one: removing row 2 of three leaves two rows and gives min(2, 1) = 1. In an
    // emptied list the value stays -1 and SelectRow ignores it.
    if (focused < 0 && m_pList->GetItemCount() > 0)
        focused = std::min<long>(sel, m_pList->GetItemCount() - 1);
    SelectRow(focused);
    UpdateButtons();
}

void CEditBatchJobDlg::OnEdit()
{
    int sel = GetSelectedRow();
    CBatchJobItem* item = RowItem(sel);
    if (!item)
        return;
    CDocScanSettingsDlg dlg(this, *item);
    // The dialog edits its own copies of these four fields, so a result other than wxID_OK leaves
    // the record untouched.
    dlg.m_iPages = item->m_iPages;
    dlg.m_dtDate = item->m_dtDate;
    dlg.m_strInvoiceNumber = item->m_strInvoiceNumber;
    dlg.m_strNotes = item->m_strNotes;
    // m_RunDocumentDialog, when set, answers in place of the modal loop.
    int result = m_RunDocumentDialog ? m_RunDocumentDialog(dlg) : dlg.ShowModal();
    if (result != wxID_OK)
        return;
    // Account name and number are not edited here.
    item->m_iPages = dlg.m_iPages;
    item->m_dtDate = dlg.m_dtDate;
    item->m_strInvoiceNumber = dlg.m_strInvoiceNumber;
    item->m_strNotes = dlg.m_strNotes;
    WriteRowTexts(sel);
    UpdateButtons();
}

void CEditBatchJobDlg::OnKeyPress(unsigned long ulCode)
{
    int sel = GetSelectedRow();
    CBatchJobItem* item = RowItem(sel);
    if (!item)
        return;
    // A typed full stop is not the Delete key.
    if (ulCode == 8 || ulCode == CDragListCtrl::KEYPRESS_DELETE)
    {
        OnRemove();
        return;
    }
    // A page count affects only the row text and the total, so UpdateTotal is enough here and the
    // button states can stay.
    if (ulCode == '+')
        item->m_iPages = IncrementPageCount(item->m_iPages);
    else if (ulCode == '-')
        item->m_iPages = DecrementPageCount(item->m_iPages);
    else
        return;
    WriteRowTexts(sel);
    UpdateTotal();
}

// Returns false and leaves strTip alone when the row has no record.
bool CEditBatchJobDlg::GetItemDesc(long iRow, wxString& strTip) const
{
    const CBatchJobItem* item = RowItem(iRow);
    if (!item)
        return false;
    strTip = BatchItemTip(*item);
    return true;
}

// The enabling rules repeat those in UpdateButtons; change both together. PopupMenu does not take
// ownership, so the caller holds the menu until the popup has closed.
std::unique_ptr<wxMenu> CEditBatchJobDlg::BuildContextMenu() const
{
    auto menu = std::make_unique<wxMenu>();
    menu->Append(IDC_EDIT, _("Edit document scan &settings..."));
    menu->Append(IDC_REMOVE_ITEM, _("&Remove"));
    menu->Append(IDC_MOVE_UP, _("Move &up"));
    menu->Append(IDC_MOVE_DOWN_ITEM, _("Move &down"));
    const int sel = GetSelectedRow();
    const bool selected = sel >= 0;
    menu->Enable(IDC_EDIT, selected);
    menu->Enable(IDC_REMOVE_ITEM, selected);
    menu->Enable(IDC_MOVE_UP, selected && sel > 0);
    menu->Enable(IDC_MOVE_DOWN_ITEM, selected && sel < m_pList->GetItemCount() - 1);
    return menu;
}

void CEditBatchJobDlg::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint pos;
    if (!ContextMenuPosition(m_pList, this, event, pos))
        return;
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    PopupMenu(menu.get(), pos);
}

void CEditBatchJobDlg::OnOK()
{
    // Collected before the dialog ends, because the destructor deletes the rows.
    m_vecBatchJob = GetRows();
    EndDialogWith(this, wxID_OK);
}

void CEditBatchJobDlg::OnScanBatch()
{
    if (m_pList->GetItemCount() == 0)
        return;
    m_vecBatchJob = GetRows();
    // Ends like OK with the same result code; this flag is what tells the caller to start
    // scanning.
    m_bScanNow = true;
    EndDialogWith(this, wxID_OK);
}

void CEditBatchJobDlg::OnSave()
{
    wxString path;
    if (!prompt::ChooseFile(BatchFileRequest(true), path))
        return;
    // Stored before writing, so the folder is remembered even if the save then fails.
    WriteSetting(settings::BatchInitialDir, FromPath(files::DirName(ToPath(path))));
    SaveToFile(ToPath(path));
}

void CEditBatchJobDlg::OnOpen()
{
    wxString path;
    if (!prompt::ChooseFile(BatchFileRequest(false), path))
        return;
    WriteSetting(settings::BatchInitialDir, FromPath(files::DirName(ToPath(path))));
    LoadFromFile(ToPath(path));
}

bool CEditBatchJobDlg::SaveToFile(const std::string& strPath)
{
    wxString error;
    if (!WriteBatchJobFile(strPath, GetRows(), error))
    {
        prompt::MessageBox(res::Format(9212, {FromPath(strPath), error}),
                           prompt::MB_OK | prompt::MB_ICONERROR, this);
        return false;
    }
    return true;
}

// Replaces the whole list, it does not append. The file is read completely before a row is
// deleted, so a failed read keeps the current job. False means either that the read failed or that
// no line was usable.
bool CEditBatchJobDlg::LoadFromFile(const std::string& strPath)
{
    CBatchFileContents contents;
    wxString error;
    if (!ReadBatchJobFile(strPath, contents, error))
    {
        prompt::MessageBox(res::Format(9211, {FromPath(strPath), error}),
                           prompt::MB_OK | prompt::MB_ICONERROR, this);
        return false;
    }
    if (!contents.m_BadLines.empty())
    {
        wxString lines;
        for (int line : contents.m_BadLines)
            lines += (lines.empty() ? "" : ", ") + wxString::Format("%d", line);
        prompt::MessageBox(res::Format(9213, {FromPath(strPath), lines}),
                           prompt::MB_OK | prompt::MB_ICONWARNING, this);
    }
    // A file without a usable line leaves the list as it was.
    if (contents.m_Items.empty())
        return false;
    DeleteAllRows();
    for (const CBatchJobItem& item : contents.m_Items)
        AddRow(item);
    SelectRow(0);
    UpdateButtons();
    return true;
}
