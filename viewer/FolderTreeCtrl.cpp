#include "viewer/FolderTreeCtrl.h"

#include "platform/messages/RegisteredMessages.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "viewer/BillsBrowserRules.h"

#include <functional>
#include <vector>

#include <wx/utils.h>

namespace
{

constexpr int kOnItem =
    wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMSTATEICON;

} // namespace

CFolderTreeCtrl::CFolderTreeCtrl(wxWindow* pParent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long lStyle)
    : wxTreeCtrl(pParent, id, pos, size, lStyle), m_DragTimer(this, ID_DRAG_TIMER)
{
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CFolderTreeCtrl::OnBeginLabelEdit, this);
    Bind(wxEVT_TREE_END_LABEL_EDIT, &CFolderTreeCtrl::OnEndLabelEdit, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CFolderTreeCtrl::OnBeginDrag, this);
    Bind(wxEVT_MOTION, &CFolderTreeCtrl::OnMouseMove, this);
    Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &CFolderTreeCtrl::OnGetToolTip, this);
    Bind(wxEVT_LEFT_UP, &CFolderTreeCtrl::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CFolderTreeCtrl::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CFolderTreeCtrl::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFolderTreeCtrl::OnCaptureLost, this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnDragTimer(); }, ID_DRAG_TIMER);
}

CFolderTreeCtrl::~CFolderTreeCtrl()
{
    if (m_bDragging)
        CancelDrag();
}

int CFolderTreeCtrl::GetItemValue(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return 0;
    auto* data = static_cast<CFolderItemData*>(GetItemData(item));
    return data ? data->m_iData : 0;
}

bool CFolderTreeCtrl::IsFileItem(const wxTreeItemId& item) const
{
    if (!item.IsOk() || ItemHasChildren(item))
        return false;
    int image = GetItemImage(item);
    return image == bills::IMAGE_FILE || image == bills::IMAGE_PDF;
}

wxTreeItemId CFolderTreeCtrl::ItemAt(const wxPoint& pt) const
{
    int flags = 0;
    wxTreeItemId item = HitTest(pt, flags);
    return item.IsOk() && (flags & kOnItem) ? item : wxTreeItemId();
}

void CFolderTreeCtrl::ClearItems()
{
    if (m_bDragging)
        CancelDrag();
    ++m_uGeneration;
    m_DropTarget = wxTreeItemId();
    UnsetToolTip();
    wxTreeItemId root = GetRootItem();
    if (root.IsOk())
        DeleteChildren(root);
    else
        AddRoot(wxString());
}

int CFolderTreeCtrl::OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2)
{
    wxString a = GetItemText(item1), b = GetItemText(item2);
    int result = a.CmpNoCase(b);
    return result != 0 ? result : a.Cmp(b);
}

wxString CFolderTreeCtrl::GetItemDescription(const wxTreeItemId& item)
{
    static const wxEventType kGetItemDesc = RegisterWindowMessage("WM_GETITEMDESC");
    if (!IsFileItem(item) || !GetParent())
        return wxString();
    wxString text;
    LRESULT result =
        SendRegisteredMessage(GetParent(), kGetItemDesc, reinterpret_cast<WPARAM>(item.GetID()),
                              reinterpret_cast<LPARAM>(&text));
    return result ? text : wxString();
}

void CFolderTreeCtrl::OnGetToolTip(wxTreeEvent& event)
{
    // The tree asks whenever the pointer comes onto another item; a veto
    // removes the tip of the last one.
    wxString text = GetItemDescription(event.GetItem());
    if (text.empty())
        event.Veto();
    else
        event.SetToolTip(text);
}

void CFolderTreeCtrl::OnBeginLabelEdit(wxTreeEvent& event)
{
    // Folders are accounts and account numbers: the scan page renames them.
    if (!IsFileItem(event.GetItem()))
        event.Veto();
}

void CFolderTreeCtrl::OnEndLabelEdit(wxTreeEvent& event)
{
    // The label stays: the page shows the new name after the rebuild that
    // the file's new name causes.
    event.Veto();
    if (event.IsEditCancelled())
        return;
    wxTreeItemId item = event.GetItem();
    wxString label = event.GetLabel();
    // The edit control is still being torn down; a message box waits for that.
    CallAfter(
        [this, item, label, generation = m_uGeneration]
        {
            if (generation == m_uGeneration)
                AcceptLabel(item, label);
        });
}

void CFolderTreeCtrl::AcceptLabel(const wxTreeItemId& item, const wxString& strLabel)
{
    static const wxEventType kRename = RegisterWindowMessage("WM_RENAMEELEMENT");
    // The label as shown is the file's own name: turned back into a name it
    // could differ from the file's (a date separator other than "/").
    if (strLabel == GetItemText(item))
        return;
    wxUniChar bad = 0;
    std::string name = bills::AcceptNewName(strLabel, m_strDateSeparator, bad);
    if (name.empty())
    {
        wxString text =
            bad != 0 ? res::Format(1042, {wxString(bad)}) : res::Format(1047, {strLabel});
        prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONWARNING, this);
        return;
    }
    if (GetParent())
        SendRegisteredMessage(GetParent(), kRename, reinterpret_cast<WPARAM>(item.GetID()),
                              reinterpret_cast<LPARAM>(name.c_str()));
}

void CFolderTreeCtrl::OnBeginDrag(wxTreeEvent& event)
{
    // Not allowed: the tree's own drag would fight this one for the mouse.
    BeginDragItem(event.GetItem());
}

bool CFolderTreeCtrl::BeginDragItem(const wxTreeItemId& item)
{
    if (m_bDragging || !IsFileItem(item))
        return false;
    m_bDragging = true;
    m_DraggedItem = item;
    SelectItem(item);
    UnsetToolTip();
    wxTreeItemId dragged = item;
    m_pDragImage = std::make_unique<wxDragImage>(*this, dragged);
    // The drag image captures the mouse itself; without one the tree does.
    if (!m_pDragImage->BeginDrag(wxPoint(0, 0), this))
    {
        m_pDragImage.reset();
        CaptureMouse();
        m_bOwnCapture = true;
    }
    m_iCursorId = CURSOR_NO_DROP;
    m_DragTimer.Start(kDragTimerMs);
    return true;
}

void CFolderTreeCtrl::SetDropTarget(const wxTreeItemId& item)
{
    if (item == m_DropTarget)
        return;
    if (m_pDragImage)
        m_pDragImage->Hide();
    if (m_DropTarget.IsOk())
        SetItemDropHighlight(m_DropTarget, false);
    m_DropTarget = item;
    if (m_DropTarget.IsOk())
        SetItemDropHighlight(m_DropTarget, true);
    Update();
    if (m_pDragImage)
        m_pDragImage->Show();
}

void CFolderTreeCtrl::DragMoveTo(const wxPoint& pt)
{
    if (!m_bDragging)
        return;
    if (m_pDragImage)
    {
        m_pDragImage->Move(pt);
        m_pDragImage->Show();
    }
    wxTreeItemId item = ItemAt(pt);
    if (item.IsOk() && !IsFileItem(item))
    {
        SetDropTarget(item);
        m_iCursorId = CURSOR_DROP;
    }
    else
        m_iCursorId = CURSOR_NO_DROP;
    wxCursor cursor = res::Cursor(m_iCursorId);
    SetCursor(cursor.IsOk() ? cursor : wxCursor(wxCURSOR_NO_ENTRY));
}

void CFolderTreeCtrl::OnMouseMove(wxMouseEvent& event)
{
    if (!m_bDragging)
    {
        event.Skip();
        return;
    }
    DragMoveTo(event.GetPosition());
}

void CFolderTreeCtrl::EndDragState()
{
    m_DragTimer.Stop();
    m_bDragging = false;
    if (m_pDragImage)
    {
        m_pDragImage->Hide();
        m_pDragImage->EndDrag();
        m_pDragImage.reset();
    }
    if (m_bOwnCapture && HasCapture())
        ReleaseMouse();
    m_bOwnCapture = false;
    SetCursor(wxNullCursor);
}

void CFolderTreeCtrl::CancelDrag()
{
    EndDragState();
    if (m_DropTarget.IsOk())
        SetItemDropHighlight(m_DropTarget, false);
    m_DropTarget = wxTreeItemId();
    m_DraggedItem = wxTreeItemId();
}

void CFolderTreeCtrl::DropAt(const wxPoint& pt)
{
    static const wxEventType kMove = RegisterWindowMessage("WM_MOVEELEMENT");
    if (!m_bDragging)
        return;
    EndDragState();
    wxTreeItemId dragged = m_DraggedItem;
    m_DraggedItem = wxTreeItemId();
    if (m_DropTarget.IsOk())
        SetItemDropHighlight(m_DropTarget, false);
    m_DropTarget = wxTreeItemId();
    wxTreeItemId folder = ItemAt(pt);
    if (!folder.IsOk() || IsFileItem(folder) || !dragged.IsOk() || folder == dragged)
        return;
    unsigned generation = m_uGeneration;
    // Opening the folder loads its contents first, so the copy sorts among them.
    Expand(folder);
    if (generation != m_uGeneration)
        return;
    wxTreeItemId copy = AppendItem(folder, GetItemText(dragged), GetItemImage(dragged),
                                   GetItemImage(dragged, wxTreeItemIcon_Selected),
                                   new CFolderItemData(GetItemValue(dragged)));
    SendRegisteredMessage(GetParent(), kMove, reinterpret_cast<WPARAM>(copy.GetID()),
                          reinterpret_cast<LPARAM>(dragged.GetID()));
    // A message box of the parent may have let a rebuild replace every item.
    if (generation != m_uGeneration)
        return;
    Delete(dragged);
    SortChildren(folder);
    SelectItem(copy);
}

void CFolderTreeCtrl::OnLeftUp(wxMouseEvent& event)
{
    if (m_bDragging)
        DropAt(event.GetPosition());
    event.Skip();
}

void CFolderTreeCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (m_bDragging && event.GetKeyCode() == WXK_ESCAPE)
    {
        CancelDrag();
        return;
    }
    // F2 renames the selected document, as in the desktop's file managers.
    if (!m_bDragging && event.GetKeyCode() == WXK_F2 && !event.HasAnyModifiers())
    {
        wxTreeItemId item = GetSelection();
        if (item.IsOk() && IsFileItem(item))
            EditLabel(item);
        return;
    }
    event.Skip();
}

void CFolderTreeCtrl::OnContextMenu(wxContextMenuEvent& event)
{
    // The right button has already brought the item's own menu; the menu key
    // asks for the selected item's.
    if (event.GetPosition() != wxDefaultPosition)
        return;
    wxTreeItemId item = GetSelection();
    if (!item.IsOk())
        return;
    wxRect box;
    GetBoundingRect(item, box, true);
    wxTreeEvent menu(wxEVT_TREE_ITEM_MENU, this, item);
    menu.SetPoint(box.GetBottomLeft());
    ProcessWindowEvent(menu);
}

void CFolderTreeCtrl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bOwnCapture = false;
    if (m_bDragging)
        CancelDrag();
}

int CFolderTreeCtrl::AutoScrollDirection(int y, int top, int bottom, unsigned tick)
{
    int direction = 0, distance = 0;
    if (y < top + 10)
    {
        direction = -1;
        distance = top + 10 - y;
    }
    else if (y >= bottom - 10)
    {
        direction = 1;
        distance = y - (bottom - 10);
    }
    else
        return 0;
    unsigned step = distance < 20 ? 2 : 1;
    return tick % step == 0 ? direction : 0;
}

std::vector<wxTreeItemId> CFolderTreeCtrl::ShownItems() const
{
    // Top to bottom; children of collapsed items are not shown.
    std::vector<wxTreeItemId> shown;
    std::function<void(const wxTreeItemId&)> collect = [&](const wxTreeItemId& parent)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
             child = GetNextChild(parent, cookie))
        {
            shown.push_back(child);
            if (IsExpanded(child))
                collect(child);
        }
    };
    if (GetRootItem().IsOk())
        collect(GetRootItem());
    return shown;
}

wxTreeItemId CFolderTreeCtrl::GetFirstShownItem()
{
    DoDirtyProcessing();
    // The tree's own answer is the hidden root whenever it is asked.
    for (const wxTreeItemId& item : ShownItems())
        if (IsVisible(item))
            return item;
    return wxTreeItemId();
}

void CFolderTreeCtrl::ScrollToTop(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    // ScrollTo only makes the item visible, at the bottom when it lay below.
    ScrollTo(item);
    wxRect rect;
    int x = 0, y = 0, unitX = 0, unitY = 0;
    GetViewStart(&x, &y);
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY <= 0 || !GetBoundingRect(item, rect))
        return;
    // Rounded up: the item may lose a few pixels at the top, but no line
    // above it shows.
    Scroll(-1, (y * unitY + rect.y + unitY - 1) / unitY);
}

void CFolderTreeCtrl::ScrollOneLine(int direction)
{
    // Items added since the last idle time have no place yet.
    DoDirtyProcessing();
    std::vector<wxTreeItemId> shown = ShownItems();
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(shown.size()); ++i)
    {
        if (IsVisible(shown[i]))
        {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    // Down only while something lies below the visible lines.
    if (direction < 0 && first > 0)
        ScrollToTop(shown[first - 1]);
    else if (direction > 0 && last + 1 < static_cast<int>(shown.size()))
        ScrollToTop(shown[first + 1]);
}

void CFolderTreeCtrl::OnDragTimer()
{
    ++m_uTickCount;
    if (!m_bDragging)
        return;
    wxPoint pt = wxGetMousePosition();
    wxPoint origin = ClientToScreen(wxPoint(0, 0));
    wxSize size = GetClientSize();
    int direction = AutoScrollDirection(pt.y, origin.y, origin.y + size.y, m_uTickCount);
    if (direction == 0)
        return;
    if (m_pDragImage)
        m_pDragImage->Hide();
    ScrollOneLine(direction);
    Update();
    if (m_pDragImage)
        m_pDragImage->Show();
}
