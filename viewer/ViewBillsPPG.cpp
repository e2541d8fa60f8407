/*
 * Shows a bills folder as a tree of accounts, folders and documents and keeps it in step with the
 * disk. Folders are read when they are opened: until then a non-empty one holds a placeholder
 * child named ".", which LoadChildren swaps for the real entries. Documents carry an index into
 * m_vecNames, and paths are put together by walking up to the root. Rename, move and delete act on
 * the disk; change notices then update the totals and rebuild the tree after a quiet spell.
 * Background counters report by message, and StopWorkers ends them before the window goes.
 */
#include "viewer/ViewBillsPPG.h"

#include "controls/ThemedButton.h"
#include "core/AppServices.h"
#include "core/DebugLog.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/FileOperations.h"
#include "scanning/TallyraPPG.h"
#include "viewer/BillsBrowserRules.h"
#include "viewer/BillsFolderCounter.h"
#include "viewer/BillsFolderWatcher.h"
#include "viewer/FolderTreeCtrl.h"
#include "viewer/ImageViewerHost.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{

// Each of these three accessors keeps one function for the whole process in a local static, so it
// exists from its first use and a replacement applies to every page. This one starts empty, and
// the external viewer command then only closes the built-in viewer.
CViewBillsPPG::PathFunction& ExternalViewer()
{
    static CViewBillsPPG::PathFunction function;
    return function;
}

// Starts out as the desktop's default application for the path. Callers test the function before
// calling it, so setting an empty one turns the action off.
CViewBillsPPG::PathFunction& OpenFunction()
{
    static CViewBillsPPG::PathFunction function = [](const std::string& path)
    { return wxLaunchDefaultApplication(wxString::FromUTF8(path)); };
    return function;
}

// OnCommand hands this function a folder: the selected one, or the one that holds the selected
// document.
CViewBillsPPG::PathFunction& ExploreFunction()
{
    static CViewBillsPPG::PathFunction function = [](const std::string& path)
    { return wxLaunchDefaultApplication(wxString::FromUTF8(path)); };
    return function;
}

// Messages carry plain integers, so a tree item travels as its pointer value and is turned back
// into an id here.
wxTreeItemId ItemFromParam(std::uintptr_t value)
{
    return wxTreeItemId(reinterpret_cast<void*>(value));
}

// Whether a folder holds any entry at all (hidden ones count: the folder
// then opens empty).
bool HasEntries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be read counts as empty, so it gets no placeholder child and nothing to
    // expand.
    if (!dir)
        return false;
    bool bAny = false;
    while (dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            bAny = true;
            break;
        }
    }
    ::closedir(dir);
    return bAny;
}

// File names are plain bytes on disk. When they are not valid UTF-8 the first conversion gives an
// empty string, and the encoding of the C locale is tried instead.
wxString FromName(const std::string& name)
{
    wxString text = wxString::FromUTF8(name);
    return text.empty() && !name.empty() ? wxString(name.c_str(), wxConvLibc) : text;
}

} // namespace

CViewBillsPPG::CViewBillsPPG(wxWindow* parent)
    : CPropertyPage(parent, _("View"), IDD), m_RecountTimer(this, ID_RECOUNT_TIMER),
      m_RebuildTimer(this, ID_REBUILD_TIMER)
{
    // Has to be set before CreateControls, which passes it on to the tree.
    m_strDateSeparator = bills::UserDateSeparator();
    m_pWatcher = std::make_unique<CBillsFolderWatcher>(this);
    CreateControls();

    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnRecountTimer(); }, ID_RECOUNT_TIMER);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { RebuildAfterChange(); }, ID_REBUILD_TIMER);
    Bind(RegisteredMessage("WM_DIRECTORYCHANGED"),
         [this](CRegisteredMessageEvent&) { OnDirectoryChanged(); });
    Bind(RegisteredMessage("WM_DIRECTORYSIZECHANGED"), [this](CRegisteredMessageEvent& event)
         { OnDirectorySizeChanged(event.m_wParam, static_cast<std::uint64_t>(event.m_lParam)); });
    Bind(RegisteredMessage("WM_DIRECTORYSIZECHANGEDEND"),
         [this](CRegisteredMessageEvent& event) {
             OnDirectorySizeChangedEnd(event.m_wParam, static_cast<std::uint64_t>(event.m_lParam));
         });
    // This message and the two below need an answer, which goes back in m_lResult. Here m_lParam
    // is the address of the sender's own string, so it must stay valid until the handler returns.
    Bind(RegisteredMessage("WM_GETITEMDESC"),
         [this](CRegisteredMessageEvent& event)
         {
             event.m_lResult = OnGetItemDesc(ItemFromParam(event.m_wParam),
                                             *reinterpret_cast<wxString*>(event.m_lParam));
         });
    Bind(RegisteredMessage("WM_RENAMEELEMENT"),
         [this](CRegisteredMessageEvent& event)
         {
             event.m_lResult = OnRenameElement(ItemFromParam(event.m_wParam),
                                               reinterpret_cast<const char*>(event.m_lParam));
         });
    Bind(RegisteredMessage("WM_MOVEELEMENT"),
         [this](CRegisteredMessageEvent& event)
         {
             event.m_lResult = OnMoveElement(ItemFromParam(event.m_wParam),
                                             ItemFromParam(static_cast<WPARAM>(event.m_lParam)));
         });
    Bind(wxEVT_MENU, &CViewBillsPPG::OnMenu, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnChangeBillsFolder(); }, IDC_CHANGE_FOLDER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, IDC_RESTORE_FOLDER);

    // The page becomes active right after it is made and rebuilds then.
    if (wxTheApp)
    {
        m_strCurrentBillsFolder = GetBillsFolder();
        Rebuild(m_strCurrentBillsFolder);
    }
}

CViewBillsPPG::~CViewBillsPPG()
{
    // Stopped here, while the members and the window that the workers refer to still exist.
    StopWorkers();
}

void CViewBillsPPG::SetExternalViewerFunction(PathFunction function)
{
    ExternalViewer() = std::move(function);
}

void CViewBillsPPG::SetOpenFunction(PathFunction function)
{
    OpenFunction() = std::move(function);
}

void CViewBillsPPG::SetExploreFunction(PathFunction function)
{
    ExploreFunction() = std::move(function);
}

void CViewBillsPPG::CreateControls()
{
    // A size of its own from the start: the toolkit complains about the
    // scroll bars of a tree given none before the page is laid out.
    m_pTree =
        new CFolderTreeCtrl(this, IDC_FOLDER_TREE, wxDefaultPosition, FromDIP(wxSize(200, 150)));
    // The root has no text and stands for the bills folder itself: GetItemPath stops below it and
    // starts from m_strCurrentBillsFolder.
    m_pTree->AddRoot(wxString());
    auto* images = new wxImageList(18, 15, true, 5);
    for (unsigned id : {144u, 145u, 141u, 142u, 209u})
    {
        wxBitmap bitmap = res::Bitmap(id);
        // A missing bitmap is replaced by a blank one of the same size. Leaving it out would shift
        // the index of each image after it.
        if (!bitmap.IsOk())
            bitmap = wxBitmap(18, 15);
        // Pure green is the mask colour and is drawn as transparent.
        images->Add(bitmap, wxColour(0, 255, 0));
    }
    // The tree owns the list from here on and deletes it.
    m_pTree->AssignImageList(images);

    m_pStatus = new wxStaticText(this, IDC_STATUS, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_pChangeButton = new CThemedButton(this, IDC_CHANGE_FOLDER);
    m_pChangeButton->SetBitmap(159, 16, 15, wxColour(192, 192, 192));
    m_pChangeButton->SetToolTip(res::String(159));
    m_pRestoreButton = new CThemedButton(this, IDC_RESTORE_FOLDER);
    m_pRestoreButton->SetBitmap(182, 16, 15, wxColour(192, 192, 192));
    m_pRestoreButton->SetToolTip(res::String(160));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pStatus, 1, wxALIGN_CENTRE_VERTICAL);
    row->Add(m_pChangeButton, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 6);
    row->Add(m_pRestoreButton, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pTree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(row, 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);

    m_pTree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CViewBillsPPG::OnItemExpanding, this);
    m_pTree->Bind(wxEVT_LEFT_UP, &CViewBillsPPG::OnTreeLeftUp, this);
    m_pTree->Bind(wxEVT_TREE_ITEM_MENU, &CViewBillsPPG::OnItemMenu, this);
    m_pTree->SetDateSeparator(m_strDateSeparator);
}

// ---- the scan page and its viewer ----

CTallyraPPG* CViewBillsPPG::GetScanPage() const
{
    // The scan page is page 0 of the sheet.
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(GetParent()))
    {
        if (book->GetPageCount() > 0)
            if (auto* page = dynamic_cast<CTallyraPPG*>(book->GetPage(0)))
                return page;
    }
    // Used when the parent is no book or its first page is of another kind. The result can still
    // be null, so callers have to test it.
    return dynamic_cast<CTallyraPPG*>(GetScanPageWindow());
}

CDocumentViewer* CViewBillsPPG::GetViewer() const
{
    CTallyraPPG* scanPage = GetScanPage();
    return scanPage ? scanPage->GetImageViewer() : nullptr;
}

// Called before a document is renamed, moved, deleted or opened elsewhere, so that the viewer does
// not go on showing a path that is about to change. A CImageViewerHost is closed through its own
// Close; for another kind of viewer the window is destroyed directly.
void CViewBillsPPG::CloseViewer()
{
    CDocumentViewer* viewer = GetViewer();
    if (!viewer || !viewer->GetWindow())
        return;
    if (auto* host = dynamic_cast<CImageViewerHost*>(viewer))
        host->Close();
    else
        viewer->GetWindow()->Destroy();
}

void CViewBillsPPG::ViewDocument(const wxTreeItemId& item)
{
    std::string path = GetItemPath(item);
    if (path.empty())
        return;
    // Type 0 is a file the built-in viewer does not take; it goes to the open function instead.
    if (CImageIO::GetDocumentType(path) != 0)
    {
        CTallyraPPG* scanPage = GetScanPage();
        CDocumentViewer* viewer = GetViewer();
        if (!viewer)
            return;
        // A viewer can exist without a window, so one is made on demand. scanPage cannot be null
        // here, because GetViewer got its viewer from that same page.
        if (!viewer->GetWindow())
            viewer->Create(scanPage);
        viewer->OpenDocument(GetItemCaption(item), path, 0);
    }
    else if (OpenFunction())
        OpenFunction()(path);
}

// ---- building the tree ----

bool CViewBillsPPG::IsFolderItem(const wxTreeItemId& item) const
{
    return item.IsOk() && !m_pTree->IsFileItem(item);
}

// The stored index is one more than the position in m_vecNames: the first name gets 1, and 0 is
// left to mean an item without a stored name, as folders are. The name has to be kept because the
// label is composed from it for display and need not lead back to the file.
wxTreeItemId CViewBillsPPG::InsertDocumentItem(const wxTreeItemId& parent,
                                               const std::string& strName)
{
    wxString label =
        strName == "." ? wxString(".") : bills::DocumentLabel(strName, m_strDateSeparator);
    int image = strName == "." ? bills::IMAGE_FILE : bills::DocumentImage(strName);
    m_vecNames.push_back(strName);
    int data = static_cast<int>(m_vecNames.size());
    return m_pTree->AppendItem(parent, label, image, image, new CFolderItemData(data));
}

// Adds one level only. A subfolder with entries gets the "." placeholder, which makes it
// expandable and tells LoadChildren that it has not been read. No real entry can be taken for the
// placeholder, since names starting with a dot are skipped.
void CViewBillsPPG::PopulateTree(const wxTreeItemId& parent, const std::string& strFolder)
{
    wxBusyCursor wait;
    DIR* dir = ::opendir(strFolder.c_str());
    if (!dir)
        return;
    bool bTopLevel = parent == m_pTree->GetRootItem();
    while (dirent* entry = ::readdir(dir))
    {
        std::string name = entry->d_name;
        // ".", ".." and hidden entries.
        if (name.empty() || name[0] == '.')
            continue;
        std::string path = files::JoinPath(strFolder, name);
        struct stat st;
        // Looked up relative to the open directory and without following links, so that a link is
        // seen as a link. An entry that has vanished since readdir is passed over.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode))
        {
            // A link to a file shows as the file; a link to a folder is not
            // followed out of the bills folder.
            struct stat target;
            // A link whose target is gone fails this call and is left out too.
            if (::stat(path.c_str(), &target) != 0 || S_ISDIR(target.st_mode))
                continue;
            InsertDocumentItem(parent, name);
        }
        else if (S_ISDIR(st.st_mode))
        {
            // Account numbers nest with a backslash: a folder whose name
            // holds one is neither an account nor an account number.
            if (name.find('\\') != std::string::npos)
                continue;
            int image = bTopLevel ? bills::IMAGE_ACCOUNT : bills::IMAGE_FOLDER;
            int selected = bTopLevel ? bills::IMAGE_ACCOUNT_OPEN : bills::IMAGE_FOLDER;
            wxTreeItemId item = m_pTree->AppendItem(parent, FromName(name), image, selected);
            if (HasEntries(path))
                InsertDocumentItem(item, ".");
        }
        else
            InsertDocumentItem(parent, name);
    }
    ::closedir(dir);
}

// Sorts what lies below item and below each sibling after it, deepest level first. The level that
// item is on is left alone, which is why Rebuild and LoadChildren also sort the parent themselves.
void CViewBillsPPG::SortTree(const wxTreeItemId& item)
{
    for (wxTreeItemId it = item; it.IsOk(); it = m_pTree->GetNextSibling(it))
    {
        if (!m_pTree->ItemHasChildren(it))
            continue;
        wxTreeItemIdValue cookie;
        SortTree(m_pTree->GetFirstChild(it, cookie));
        m_pTree->SortChildren(it);
    }
}

void CViewBillsPPG::Rebuild(const std::string& strFolder)
{
    m_pTree->Freeze();
    // Names and items are dropped together, because the items' indexes point into this vector. Ids
    // of items below the root must not be kept across a rebuild; RebuildAfterChange carries labels
    // and names over instead.
    m_vecNames.clear();
    m_pTree->ClearItems();
    wxTreeItemId root = m_pTree->GetRootItem();
    PopulateTree(root, strFolder);
    wxTreeItemIdValue cookie;
    SortTree(m_pTree->GetFirstChild(root, cookie));
    m_pTree->SortChildren(root);
    m_pTree->Thaw();
}

// Acts only when the first child is the placeholder, so a folder that has been read is not read
// again until the next rebuild.
void CViewBillsPPG::LoadChildren(const wxTreeItemId& item)
{
    wxTreeItemIdValue cookie;
    wxTreeItemId first = m_pTree->GetFirstChild(item, cookie);
    if (!first.IsOk() || m_pTree->GetItemText(first) != ".")
        return;
    std::string path = GetItemPath(item);
    // Only the item goes. Its entry in m_vecNames stays, since erasing it would shift the indexes
    // of the documents added after it.
    m_pTree->Delete(first);
    if (!path.empty())
        PopulateTree(item, path);
    wxTreeItemIdValue cookie2;
    SortTree(m_pTree->GetFirstChild(item, cookie2));
    m_pTree->SortChildren(item);
}

// Returns whether the item is open afterwards. Toggle and Expand fire the expanding event, and
// m_bExpanding tells OnItemExpanding that the loading has already been seen to.
bool CViewBillsPPG::ExpandItem(const wxTreeItemId& item, bool bToggle)
{
    if (!item.IsOk())
        return false;
    m_bExpanding = true;
    // A toggle that is about to close the folder has no need to read it.
    bool bOpening = !bToggle || !m_pTree->IsExpanded(item);
    if (m_pTree->ItemHasChildren(item) && bOpening)
        LoadChildren(item);
    if (bToggle)
        m_pTree->Toggle(item);
    else
        m_pTree->Expand(item);
    m_bExpanding = false;
    return m_pTree->IsExpanded(item);
}

// Opens everything below item, but not item itself, and reads each unread folder from disk on the
// way, so the cost grows with the whole subtree. Loading changes only the children of child, so
// the cookie for the children of item stays good.
void CViewBillsPPG::ExpandAll(const wxTreeItemId& item)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_pTree->GetFirstChild(item, cookie); child.IsOk();
         child = m_pTree->GetNextChild(item, cookie))
    {
        ExpandItem(child, false);
        // Tested after the load: a folder that held only hidden entries has lost its placeholder
        // by now, and the descent ends there.
        if (m_pTree->ItemHasChildren(child))
            ExpandAll(child);
    }
}

void CViewBillsPPG::OnItemExpanding(wxTreeEvent& event)
{
    // Expanding from the tree itself (its button, keys, a drop) loads the
    // folder first; the tree then goes on with its own expansion.
    if (!m_bExpanding)
    {
        m_bExpanding = true;
        LoadChildren(event.GetItem());
        m_bExpanding = false;
    }
    event.Skip();
}

void CViewBillsPPG::OpenCurrentAccount()
{
    CTallyraPPG* scanPage = GetScanPage();
    if (!scanPage || scanPage->m_strAccountName.empty())
        return;
    wxTreeItemId root = m_pTree->GetRootItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = m_pTree->GetFirstChild(root, cookie); item.IsOk();
         item = m_pTree->GetNextChild(root, cookie))
    {
        // The match is exact, case included, and the first one is taken. With no such item the
        // tree is left as it is.
        if (m_pTree->GetItemText(item) == scanPage->m_strAccountName)
        {
            m_pTree->SelectItem(item);
            ExpandItem(item, false);
            ExpandAll(item);
            m_pTree->EnsureVisible(item);
            return;
        }
    }
}

// ---- names and paths ----

std::string CViewBillsPPG::GetItemName(const wxTreeItemId& item) const
{
    // Documents give their name as it is on disk. A folder has no index, so its text serves as its
    // name.
    int data = m_pTree->GetItemValue(item);
    if (data > 0 && data <= static_cast<int>(m_vecNames.size()))
        return m_vecNames[data - 1];
    return m_pTree->GetItemText(item).utf8_string();
}

// Names are gathered from the item upwards and joined in reverse: for c.pdf in folder b of account
// a the list is c.pdf, b, a, and the path is the bills folder followed by a/b/c.pdf. The result is
// empty for the root, an invalid item or a path longer than kMaxPath, so callers must test it
// before touching the disk.
std::string CViewBillsPPG::GetItemPath(const wxTreeItemId& item) const
{
    if (!item.IsOk() || item == m_pTree->GetRootItem())
        return std::string();
    std::vector<std::string> names;
    for (wxTreeItemId it = item; it.IsOk() && it != m_pTree->GetRootItem();
         it = m_pTree->GetItemParent(it))
        names.push_back(GetItemName(it));
    std::string path = m_strCurrentBillsFolder;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path = files::JoinPath(path, *name);
    if (path.size() > bills::kMaxPath)
    {
        GetDebugLog().Write("CViewBillsPPG::GetItemPath::too long:  %s", path.c_str());
        return std::string();
    }
    return path;
}

// Joins the labels as displayed, not the file names: an item labelled C in B in A gives "A B C".
wxString CViewBillsPPG::GetItemCaption(const wxTreeItemId& item) const
{
    std::vector<wxString> labels;
    for (wxTreeItemId it = item; it.IsOk() && it != m_pTree->GetRootItem();
         it = m_pTree->GetItemParent(it))
        labels.push_back(m_pTree->GetItemText(it));
    wxString caption;
    for (auto label = labels.rbegin(); label != labels.rend(); ++label)
    {
        if (!caption.empty())
            caption += " ";
        caption += *label;
    }
    return caption;
}

// Searches from, the siblings after it and everything below them, going down before going on. The
// first match wins, so of two documents with the same name in different folders the upper one is
// found.
wxTreeItemId CViewBillsPPG::FindItemByName(const wxTreeItemId& from,
                                           const std::string& strName) const
{
    for (wxTreeItemId it = from; it.IsOk(); it = m_pTree->GetNextSibling(it))
    {
        if (GetItemName(it) == strName)
            return it;
        wxTreeItemIdValue cookie;
        wxTreeItemId found = FindItemByName(m_pTree->GetFirstChild(it, cookie), strName);
        if (found.IsOk())
            return found;
    }
    return wxTreeItemId();
}

// ---- clicks, menu and commands ----

void CViewBillsPPG::OnTreeLeftUp(wxMouseEvent& event)
{
    event.Skip();
    // The button release that ends a drag is not a click.
    if (m_pTree->IsDragging())
        return;
    wxTreeItemId item = m_pTree->ItemAt(event.GetPosition());
    if (!item.IsOk())
        return;
    // After the tree's own handling of the click (selection).
    unsigned generation = m_pTree->GetGeneration();
    // The tree may be rebuilt before the deferred call runs, and the captured item id would then
    // be stale. Comparing generations drops the click in that case.
    CallAfter(
        [this, item, generation]
        {
            if (generation == m_pTree->GetGeneration())
                ClickItem(item);
        });
}

void CViewBillsPPG::ClickItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    m_pTree->SelectItem(item);
    if (IsFolderItem(item))
    {
        // When a folder opens onto a single child, that child is opened as well, but no further
        // level. The false argument counts direct children only.
        if (ExpandItem(item, true) && m_pTree->GetChildrenCount(item, false) == 1)
        {
            wxTreeItemIdValue cookie;
            ExpandItem(m_pTree->GetFirstChild(item, cookie), false);
        }
        return;
    }
    ViewDocument(item);
}

// For example, 32771 becomes 771 while 32767 stays as it is. Each use of a command as a menu id
// has to go through here, or OnMenu will not recognise it.
int CViewBillsPPG::MenuItemId(int iCommand)
{
    // Menu item ids stop at 32767; the commands above it are carried as
    // their offset from 32000.
    return iCommand > 32767 ? iCommand - 32000 : iCommand;
}

std::unique_ptr<wxMenu> CViewBillsPPG::BuildContextMenu(const wxTreeItemId& item)
{
    auto menu = std::make_unique<wxMenu>();
    menu->Append(MenuItemId(ID_VIEW), _("&View..."));
    menu->Append(MenuItemId(ID_OPEN_EXTERNAL), _("&Open in external viewer..."));
    menu->Append(MenuItemId(ID_EXPLORE), _("&Explore..."));
    menu->Append(MenuItemId(ID_RENAME), _("&Rename document"));
    menu->Append(MenuItemId(ID_DELETE), _("&Delete document"));
    if (IsFolderItem(item))
    {
        // Explore is the one command left for a folder.
        for (int id : {ID_VIEW, ID_OPEN_EXTERNAL, ID_RENAME, ID_DELETE})
            menu->Enable(MenuItemId(id), false);
    }
    // A document the built-in viewer does not take can still be opened externally.
    if (CImageIO::GetDocumentType(GetItemPath(item)) == 0)
        menu->Enable(MenuItemId(ID_VIEW), false);
    return menu;
}

void CViewBillsPPG::OnItemMenu(wxTreeEvent& event)
{
    wxTreeItemId item = event.GetItem();
    wxPoint pt = event.GetPoint();
    if (!item.IsOk())
        return;
    ShowContextMenu(item, pt);
}

void CViewBillsPPG::ShowContextMenu(const wxTreeItemId& item, const wxPoint& pt)
{
    // The commands act on the tree's selection, not on the item the menu was opened for, so the
    // item has to be selected first.
    m_pTree->SelectItem(item);
    std::unique_ptr<wxMenu> menu = BuildContextMenu(item);
    // The call returns once the menu is dismissed, so the menu can be freed at the end of this
    // scope.
    m_pTree->PopupMenu(menu.get(), pt);
}

void CViewBillsPPG::OnMenu(wxCommandEvent& event)
{
    int id = event.GetId();
    // Undoes MenuItemId by mapping each command and comparing: an id of 771 turns back into 32771
    // if that is one of the commands. Other ids go on unchanged.
    for (int command : {ID_VIEW, ID_OPEN_EXTERNAL, ID_EXPLORE, ID_RENAME, ID_DELETE})
        if (id == MenuItemId(command))
            id = command;
    if (!OnCommand(id))
        event.Skip();
}

// Returns false only for an id that is none of the commands, so that OnMenu can pass the event on.
// A command that finds no selection or no usable path still counts as handled.
bool CViewBillsPPG::OnCommand(int iCommand)
{
    if (iCommand != ID_VIEW && iCommand != ID_OPEN_EXTERNAL && iCommand != ID_EXPLORE &&
        iCommand != ID_RENAME && iCommand != ID_DELETE)
        return false;
    wxTreeItemId item = m_pTree->GetSelection();
    if (!item.IsOk())
        return true;
    std::string path = GetItemPath(item);
    if (path.empty())
        return true;
    bool bFile = m_pTree->IsFileItem(item);
    switch (iCommand)
    {
    case ID_VIEW:
        if (bFile && CImageIO::GetDocumentType(path) != 0)
            ViewDocument(item);
        break;
    case ID_OPEN_EXTERNAL:
        if (!bFile)
            break;
        CloseViewer();
        if (ExternalViewer())
            ExternalViewer()(path);
        break;
    case ID_EXPLORE:
        if (ExploreFunction())
            ExploreFunction()(bFile ? files::DirName(path) : path);
        break;
    case ID_RENAME:
        // This only starts the label editor; the file itself is renamed in OnRenameElement.
        if (bFile)
            m_pTree->EditLabel(item);
        break;
    case ID_DELETE:
    {
        if (!bFile)
            break;
        CloseViewer();
        wxString name = FromName(files::BaseName(path));
        if (prompt::MessageBox(res::Format(1045, {name}),
                               prompt::MB_YESNO | prompt::MB_ICONQUESTION, this) != prompt::IDYES)
            break;
        // The trash or nothing: a file that cannot go there stays.
        if (!RecycleFile(path))
            prompt::MessageBox(res::Format(1046, {name}), prompt::MB_OK | prompt::MB_ICONERROR,
                               this);
        break;
    }
    }
    return true;
}

// ---- the tree's messages ----

LRESULT CViewBillsPPG::OnRenameElement(const wxTreeItemId& item, const std::string& strNewName)
{
    // 0 means the item has no stored name, as with a folder, and nothing was tried. 1 means the
    // request was dealt with, whether or not the file got its new name.
    if (m_pTree->GetItemValue(item) == 0)
        return 0;
    std::string oldPath = GetItemPath(item);
    struct stat st;
    // lstat looks at a link itself and not at its target, and it is the link that gets renamed. A
    // file that is already gone ends the request without a message.
    if (oldPath.empty() || ::lstat(oldPath.c_str(), &st) != 0)
        return 1;
    std::string newPath = bills::RenamedPath(oldPath, strNewName);
    CloseViewer();
    if (newPath == oldPath)
        return 1;
    // Never onto another file: the move fails instead of replacing it.
    if (newPath.size() > bills::kMaxPath || !files::MoveNoReplace(oldPath, newPath))
    {
        GetDebugLog().Write("CViewBillsPPG::OnRenameElement::failed:  %s, errno %d",
                            newPath.c_str(), errno);
        prompt::MessageBox(res::String(1043), prompt::MB_OK | prompt::MB_ICONWARNING, this);
    }
    return 1;
}

LRESULT CViewBillsPPG::OnMoveElement(const wxTreeItemId& newItem, const wxTreeItemId& oldItem)
{
    // Both paths come from where the items stand in the tree, so newItem has to be in its new
    // folder already and carry a name index. If either has no index or its path is too long,
    // nothing is moved and the answer is 0.
    std::string oldPath = m_pTree->GetItemValue(oldItem) ? GetItemPath(oldItem) : std::string();
    std::string newPath = m_pTree->GetItemValue(newItem) ? GetItemPath(newItem) : std::string();
    if (oldPath.empty() || newPath.empty())
        return 0;
    CloseViewer();
    // Dropped on the folder that holds it.
    if (oldPath == newPath || files::SameFile(oldPath, newPath))
        return 1;
    if (!files::MoveNoReplace(oldPath, newPath))
    {
        GetDebugLog().Write("CViewBillsPPG::OnMoveElement::failed:  %s, errno %d", newPath.c_str(),
                            errno);
        prompt::MessageBox(res::String(1044), prompt::MB_OK | prompt::MB_ICONWARNING, this);
    }
    return 1;
}

// Appends to strDesc and leaves what is already there. The size is in whole kilobytes, rounded
// down: 2047 bytes show as 1 and 1023 as 0. When stat fails the size line is left out, while an
// unknown creation time is still shown, as time 0.
LRESULT CViewBillsPPG::OnGetItemDesc(const wxTreeItemId& item, wxString& strDesc)
{
    if (!m_pTree->IsFileItem(item))
        return 0;
    std::string path = GetItemPath(item);
    strDesc += res::Format(1011, {FromName(GetItemName(item))});
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0)
        strDesc +=
            "\n" + res::Format(
                       1012, {wxString::Format("%lld", static_cast<long long>(st.st_size / 1024))});
    std::time_t created = 0;
    if (path.empty() || !bills::FileCreationTime(path, created))
        created = 0;
    strDesc += "\n" + res::Format(1013, {bills::FormatCTime(created)});
    return 1;
}

// ---- following the folder ----

void CViewBillsPPG::SaveExpandedState(const wxTreeItemId& item,
                                      std::map<wxString, ItemState>& states) const
{
    for (wxTreeItemId it = item; it.IsOk(); it = m_pTree->GetNextSibling(it))
    {
        // Documents and folders without children are passed over, as they have nothing to reopen.
        if (!m_pTree->ItemHasChildren(it) || !IsFolderItem(it))
            continue;
        // States are keyed by label, and emplace keeps the first one met, so folders that share a
        // label share one state.
        states.emplace(m_pTree->GetItemText(it),
                       ItemState{m_pTree->IsSelected(it), m_pTree->IsExpanded(it)});
        wxTreeItemIdValue cookie;
        SaveExpandedState(m_pTree->GetFirstChild(it, cookie), states);
    }
}

// Reopens the folders by their saved states and returns the item to select, or an invalid id when
// there is none. An expanded folder is read before the recursion goes into it, so the recursion
// meets its real children and not the placeholder.
wxTreeItemId CViewBillsPPG::RestoreExpandedState(const wxTreeItemId& item,
                                                 const std::map<wxString, ItemState>& states)
{
    // The selection: an item itself, before a later sibling's subtree, before
    // its own descendants.
    struct Found
    {
        wxTreeItemId m_Own, m_Below;
    };
    std::vector<Found> found;
    for (wxTreeItemId it = item; it.IsOk(); it = m_pTree->GetNextSibling(it))
    {
        Found f;
        if (m_pTree->ItemHasChildren(it) && IsFolderItem(it))
        {
            auto state = states.find(m_pTree->GetItemText(it));
            if (state != states.end())
            {
                if (state->second.m_bExpanded)
                    ExpandItem(it, false);
                if (state->second.m_bSelected)
                    f.m_Own = it;
            }
            wxTreeItemIdValue cookie;
            f.m_Below = RestoreExpandedState(m_pTree->GetFirstChild(it, cookie), states);
        }
        found.push_back(f);
    }
    wxTreeItemId result;
    // Going backwards lets an earlier item's own match replace any later one, while a match below
    // it counts only if nothing later was found. With a match inside A and its later sibling B
    // itself selected, B is returned.
    for (auto f = found.rbegin(); f != found.rend(); ++f)
        result = f->m_Own.IsOk() ? f->m_Own : result.IsOk() ? result : f->m_Below;
    return result;
}

void CViewBillsPPG::OnDirectoryChanged()
{
    std::set<std::string> folders;
    const bool bComplete = m_pWatcher->TakeChangedFolders(folders);
    // Single notices are usable only if none was lost and the totals and the watcher both belong
    // to the folder now shown.
    if (bComplete && m_Totals.IsKnown(m_strCurrentBillsFolder) &&
        m_pWatcher->GetFolder() == m_strCurrentBillsFolder)
    {
        // Only the folders that changed are read again.
        for (const std::string& folder : folders)
            m_Totals.FolderChanged(folder);
        // A running count may have passed a folder before it changed, so the change is kept and
        // applied again in OnDirectorySizeChangedEnd.
        if (IsCounting())
            m_ChangedWhileCounting.insert(folders.begin(), folders.end());
        const bills::FolderTotals total = m_Totals.Total();
        SetStatus(total.m_uBytes, total.m_uFiles);
    }
    else
    {
        // Notices were lost, or nothing is known of this folder yet: a whole
        // count, soon.
        RequestRecount();
        // A count in progress starts the timer itself when it ends.
        if (!IsCounting())
            m_RecountTimer.Start(kFirstCountMs);
    }
    ScheduleRebuild();
}

// Each notice restarts the one-shot timer, so a burst of changes costs one rebuild,
// kRebuildQuietMs after the last. m_RebuildSince is the time of the first pending notice; once
// kRebuildMaxMs have passed since then the rebuild runs at once, so that steady changes cannot put
// it off for ever.
void CViewBillsPPG::ScheduleRebuild()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_bRebuildPending)
    {
        m_bRebuildPending = true;
        m_RebuildSince = now;
    }
    if (now - m_RebuildSince >= std::chrono::milliseconds(kRebuildMaxMs))
        RebuildAfterChange();
    else
        m_RebuildTimer.StartOnce(kRebuildQuietMs);
}

void CViewBillsPPG::RebuildAfterChange()
{
    // ScheduleRebuild can call this directly with the timer still running; left alone, it would
    // rebuild the tree a second time.
    m_RebuildTimer.Stop();
    m_bRebuildPending = false;
    ++m_iChangeRebuilds;
    wxTreeItemId root = m_pTree->GetRootItem();
    wxTreeItemIdValue cookie;
    std::map<wxString, ItemState> states;
    SaveExpandedState(m_pTree->GetFirstChild(root, cookie), states);
    wxTreeItemId firstVisible = m_pTree->GetFirstShownItem();
    // The item at the top is remembered by name, because its id does not survive the rebuild.
    std::string firstName =
        firstVisible.IsOk() && firstVisible != root ? GetItemName(firstVisible) : std::string();
    // Rebuild freezes and thaws the tree too. The calls nest, so nothing is painted before the
    // outer Thaw, when the folders are open again.
    m_pTree->Freeze();
    Rebuild(m_strCurrentBillsFolder);
    wxTreeItemIdValue cookie2;
    wxTreeItemId selected = RestoreExpandedState(m_pTree->GetFirstChild(root, cookie2), states);
    wxTreeItemIdValue cookie3;
    wxTreeItemId top = firstName.empty()
                           ? wxTreeItemId()
                           : FindItemByName(m_pTree->GetFirstChild(root, cookie3), firstName);
    m_pTree->Thaw();
    if (top.IsOk())
        m_pTree->ScrollToTop(top);
    if (selected.IsOk())
        m_pTree->SelectItem(selected);
}

bool CViewBillsPPG::OnSetActive()
{
    // Nothing was watched while the page was inactive.
    m_Totals.Forget();
    // Activating the page goes back to the configured folder, whatever was picked with the change
    // button before.
    m_strCurrentBillsFolder = GetBillsFolder();
    Rebuild(m_strCurrentBillsFolder);
    RequestRecount();
    m_RecountTimer.Start(kFirstCountMs);
    // Has to follow Rebuild, as it looks for the account among the new items.
    OpenCurrentAccount();
    m_pWatcher->Start(m_strCurrentBillsFolder);
    return CPropertyPage::OnSetActive();
}

bool CViewBillsPPG::OnKillActive()
{
    m_pWatcher->Stop();
    m_RebuildTimer.Stop();
    // A pending rebuild can be dropped, since OnSetActive builds the tree afresh. Running counters
    // are not stopped here.
    m_bRebuildPending = false;
    return CPropertyPage::OnKillActive();
}

void CViewBillsPPG::OnReset()
{
    std::string configured = GetBillsFolder();
    if (m_strCurrentBillsFolder != configured)
        m_strCurrentBillsFolder = configured;
    // Done even when the folder is the same, so the button also serves to refresh the tree.
    // Folders that were open are closed again, apart from the current account.
    Rebuild(m_strCurrentBillsFolder);
    RequestRecount();
    OpenCurrentAccount();
}

void CViewBillsPPG::OnChangeBillsFolder()
{
    prompt::FolderRequest request;
    request.m_strTitle = res::String(1064);
    request.m_strInitialDir = wxString::FromUTF8(m_strCurrentBillsFolder);
    request.m_pParent = this;
    wxString chosen;
    if (!prompt::Prompts().ChooseFolder(request, chosen))
        return;
    std::string folder = chosen.utf8_string();
    // Picking the folder already shown keeps the tree and its open folders as they are.
    if (folder.empty() || folder == m_strCurrentBillsFolder)
        return;
    m_strCurrentBillsFolder = folder;
    Rebuild(m_strCurrentBillsFolder);
    RequestRecount();
    OpenCurrentAccount();
}

// ---- counting ----

void CViewBillsPPG::OnRecountTimer()
{
    // The timer repeats, so a tick without a request does nothing and a later request is met by a
    // following tick. It is stopped for the length of a count, and OnDirectorySizeChangedEnd
    // starts it again.
    if (!m_bRecount)
        return;
    m_RecountTimer.Stop();
    StartCounter();
}

bool CViewBillsPPG::IsCounting() const
{
    // Counters of a folder that is no longer shown may still be running; they do not matter here.
    for (const auto& counter : m_vecCounters)
        if (!counter->IsFinished() && counter->GetFolder() == m_strCurrentBillsFolder)
            return true;
    return false;
}

void CViewBillsPPG::StartCounter()
{
    ++m_iFullCounts;
    // The new count reads the disk from now on, so changes noted earlier are covered by it.
    m_ChangedWhileCounting.clear();
    // Only finished counters are erased. Destroying one that is still walking would make the
    // window wait for it.
    m_vecCounters.erase(std::remove_if(m_vecCounters.begin(), m_vecCounters.end(),
                                       [](const std::unique_ptr<CBillsFolderCounter>& counter)
                                       { return counter->IsFinished(); }),
                        m_vecCounters.end());
    m_vecCounters.push_back(std::make_unique<CBillsFolderCounter>(m_strCurrentBillsFolder, this));
}

void CViewBillsPPG::SetStatus(std::uint64_t uBytes, std::uint64_t uFiles)
{
    // The cast makes the argument fit %llu where the 64-bit type is an unsigned long.
    wxString count = wxString::Format("%llu", static_cast<unsigned long long>(uFiles));
    m_pStatus->SetLabel(
        res::Format(133, {count, bills::FormatByteSize(uBytes, bills::UserDecimalSeparator())}));
}

void CViewBillsPPG::OnDirectorySizeChanged(std::uint64_t uBytes, std::uint64_t uFiles)
{
    SetStatus(uBytes, uFiles);
}

void CViewBillsPPG::OnDirectorySizeChangedEnd(std::uint64_t uBytes, std::uint64_t uFiles)
{
    m_bRecount = false;
    m_RecountTimer.Start(kRecountMs);
    // The newest finished count of the folder shown tells what each folder
    // holds; what changed during it is read again.
    for (auto it = m_vecCounters.rbegin(); it != m_vecCounters.rend(); ++it)
    {
        if (!(*it)->IsFinished() || (*it)->GetFolder() != m_strCurrentBillsFolder)
            continue;
        bills::FolderMap folders = (*it)->TakeFolders();
        // With no folders there is nothing to build totals from, and the figures that came with
        // the message are shown instead.
        if (folders.empty())
            break;
        // The count goes in first and the folders noted during it are read again on top; the other
        // way round, the count would overwrite the newer figures.
        m_Totals.Reset(m_strCurrentBillsFolder, std::move(folders));
        for (const std::string& folder : m_ChangedWhileCounting)
            m_Totals.FolderChanged(folder);
        m_ChangedWhileCounting.clear();
        const bills::FolderTotals total = m_Totals.Total();
        SetStatus(total.m_uBytes, total.m_uFiles);
        return;
    }
    SetStatus(uBytes, uFiles);
}

void CViewBillsPPG::StopWorkers()
{
    // The timers go first, so that no tick can start a new counter or rebuild after the others are
    // stopped.
    m_RecountTimer.Stop();
    m_RebuildTimer.Stop();
    m_bRebuildPending = false;
    if (m_pWatcher)
        m_pWatcher->Stop();
    // Each counter stops its walk and is waited for; nothing reaches the
    // window once it is gone.
    m_vecCounters.clear();
}
