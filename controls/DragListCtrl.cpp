/*
 * Lets the user reorder list rows with the mouse and passes typed keys and tooltip requests to the
 * parent. BindEvents routes the mouse, timer and key events into the drag steps: BeginDrag, then
 * DragTo for each move, then Drop or CancelDrag, both of which finish through EndDrag. Screen
 * points are sorted by PlaceOf, and the draglist functions turn the result into a target row.
 * m_bDragging guards these steps, and a row is moved only in MoveRow, after the drag state and the
 * highlight have been cleared.
 */
#include "controls/DragListCtrl.h"

#include "resources/Resources.h"

#include <algorithm>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

namespace
{

// The event type is obtained on first use and kept for later sends.
const wxEventType& GetItemDescMessage()
{
    static const wxEventType type = RegisterWindowMessage("WM_GETITEMDESC");
    return type;
}

const wxEventType& KeyPressMessage()
{
    static const wxEventType type = RegisterWindowMessage("WM_KEYPRESS");
    return type;
}

// A cursor resource that does not load is replaced by the stock one, so a drag always has both of
// its cursors to show.
wxCursor CursorOr(unsigned id, wxStockCursor fallback)
{
    wxCursor cursor = res::Cursor(id);
    return cursor.IsOk() ? cursor : wxCursor(fallback);
}

} // namespace

CDragListCtrl::CDragListCtrl(wxWindow* pParent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long lStyle)
    : wxListCtrl(pParent, id, pos, size, lStyle | wxLC_REPORT), m_Timer(this, ID_AUTOSCROLL_TIMER)
{
    // The generic list is a frame around a rows window and a header window.
    for (wxWindow* child : GetChildren())
    {
        // Compared as bare addresses, so nothing needs to be known about the types of the two
        // inner windows.
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin))
            m_pMainWin = child;
        else if (static_cast<const void*>(child) == static_cast<const void*>(m_headerWin))
            m_pHeaderWin = child;
    }
    // Without a separate rows window the list stands in for it. The handlers bound to m_pMainWin
    // below rely on it never being null.
    if (!m_pMainWin)
        m_pMainWin = this;
    m_DropCursor = CursorOr(165, wxCURSOR_HAND);
    m_NoDropCursor = CursorOr(166, wxCURSOR_NO_ENTRY);
    BindEvents();
}

CDragListCtrl::~CDragListCtrl()
{
    // The list may be destroyed in the middle of a drag, with the timer running and the drag image
    // still up.
    m_Timer.Stop();
    if (m_pDragImage)
        m_pDragImage->Destroy();
}

void CDragListCtrl::BindEvents()
{
    Bind(wxEVT_LIST_BEGIN_DRAG,
         [this](wxListEvent& e)
         {
             wxPoint pt = e.GetPoint();
             // The event's point is in the rows window; the drag works in the list's.
             if (m_pMainWin != this)
                 pt = ScreenToClient(m_pMainWin->ClientToScreen(pt));
             BeginDrag(e.GetIndex(), pt);
         });
    // BeginDrag captures the mouse for the list, so during a drag moves and releases arrive here
    // and not in the rows window. Outside a drag they are passed on untouched.
    Bind(wxEVT_MOTION,
         [this](wxMouseEvent& e)
         {
             if (!m_bDragging)
             {
                 e.Skip();
                 return;
             }
             DragTo(ClientToScreen(e.GetPosition()));
         });
    Bind(wxEVT_LEFT_UP,
         [this](wxMouseEvent& e)
         {
             if (!m_bDragging)
             {
                 e.Skip();
                 return;
             }
             Drop(ClientToScreen(e.GetPosition()));
         });
    // The right button while dragging ends the drag and goes no further.
    Bind(wxEVT_RIGHT_DOWN,
         [this](wxMouseEvent& e)
         {
             if (m_bDragging)
                 CancelDrag();
             else
                 e.Skip();
         });
    // wxWidgets expects a window that captures the mouse to handle its loss. Without this the drag
    // would go on with no button release to end it.
    Bind(wxEVT_MOUSE_CAPTURE_LOST,
         [this](wxMouseCaptureLostEvent&)
         {
             if (m_bDragging)
                 CancelDrag();
         });
    // The pointer is read from the system because one that is held still sends no motion events,
    // and that is just when scrolling must continue.
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { AutoScrollTick(wxGetMousePosition()); },
        ID_AUTOSCROLL_TIMER);

    // Keys and tooltips happen in the rows window, which has the focus and the mouse.
    m_pMainWin->Bind(wxEVT_CHAR_HOOK,
                     [this](wxKeyEvent& e)
                     {
                         if (m_bDragging && e.GetKeyCode() == WXK_ESCAPE)
                         {
                             CancelDrag();
                             return;
                         }
                         e.Skip();
                     });
    m_pMainWin->Bind(wxEVT_KEY_DOWN,
                     [this](wxKeyEvent& e)
                     {
                         if (m_bDragging && e.GetKeyCode() == WXK_ESCAPE)
                         {
                             CancelDrag();
                             return;
                         }
                         // Sent at key-down under its own code; the event is still skipped so that
                         // the list's usual handling follows.
                         if (e.GetKeyCode() == WXK_DELETE || e.GetKeyCode() == WXK_NUMPAD_DELETE)
                             SendKeyPress(KEYPRESS_DELETE, e);
                         e.Skip();
                     });
    m_pMainWin->Bind(wxEVT_CHAR,
                     [this](wxKeyEvent& e)
                     {
                         int code = e.GetUnicodeKey();
                         if (code == WXK_NONE)
                             code = e.GetKeyCode();
                         // The Delete key went out from its key-down already; other keys
                         // without a character (arrows, function keys) are not typed text.
                         if (e.GetKeyCode() != WXK_DELETE && e.GetKeyCode() != WXK_NUMPAD_DELETE &&
                             code > 0 && code < WXK_START)
                             SendKeyPress(static_cast<WPARAM>(code), e);
                         e.Skip();
                     });
    m_pMainWin->Bind(wxEVT_MOTION,
                     [this](wxMouseEvent& e)
                     {
                         // Skipped first, so the rows window still does its own mouse handling.
                         e.Skip();
                         if (!m_bDragging)
                             UpdateRowTip(
                                 ScreenToClient(m_pMainWin->ClientToScreen(e.GetPosition())));
                     });
    m_pMainWin->Bind(wxEVT_LEAVE_WINDOW,
                     [this](wxMouseEvent& e)
                     {
                         e.Skip();
                         // Forgetting the row makes the parent be asked again when the pointer
                         // comes back to the same one.
                         m_iTipRow = -1;
                     });
}

void CDragListCtrl::SendKeyPress(WPARAM wParam, const wxKeyEvent& key)
{
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    // The repeat count is always 1. With Shift held (wxMOD_SHIFT is 4) the value is 0x40001.
    LPARAM lParam = 1 | (static_cast<LPARAM>(key.GetModifiers() & 0xFFFF) << 16);
    SendRegisteredMessage(parent, KeyPressMessage(), wParam, lParam);
}

int CDragListCtrl::HeaderHeight() const
{
    // Zero for a missing or hidden header, so callers can use the result without a check of their
    // own.
    return m_pHeaderWin && m_pHeaderWin->IsShown() ? m_pHeaderWin->GetSize().y : 0;
}

int CDragListCtrl::RowAt(const wxPoint& ptClient) const
{
    int count = GetItemCount();
    if (count == 0)
        return -1;
    long top = std::max(GetTopItem(), 0L);
    // Goes a little past the full page to include a row that is only partly visible at the bottom.
    // With top 5, 10 rows per page and 12 rows in all, rows 5 to 11 are tested.
    long last = std::min<long>(count - 1, top + GetCountPerPage() + 1);
    for (long i = top; i <= last; ++i)
    {
        wxRect rc;
        if (GetItemRect(i, rc) && rc.Contains(ptClient))
            return static_cast<int>(i);
    }
    return -1;
}

// A point outside the client area returns the place as constructed, with neither flag set here;
// Drop takes that as a release without a move.
draglist::CPointerPlace CDragListCtrl::PlaceOf(const wxPoint& ptScreen) const
{
    draglist::CPointerPlace place;
    wxPoint pt = ScreenToClient(ptScreen);
    wxSize client = GetClientSize();
    if (pt.x < 0 || pt.y < 0 || pt.x >= client.x || pt.y >= client.y)
        return place;
    int header = HeaderHeight();
    if (pt.y < header)
    {
        place.m_bOverHeader = true;
        return place;
    }
    place.m_bOverList = true;
    place.m_iRowUnder = RowAt(pt);
    int count = GetItemCount();
    wxRect last;
    if (count > 0 && GetItemRect(count - 1, last))
        place.m_bAtOrBelowLastRow = pt.y >= last.y;
    return place;
}

void CDragListCtrl::ShowDragImage(long iRow, const wxPoint& ptScreen)
{
    wxRect rc;
    // Without a usable rectangle there is no image, and the drag runs on without one; the other
    // steps check m_pDragImage for null.
    if (!GetItemRect(iRow, rc) || rc.width <= 0 || rc.height <= 0)
        return;
    // Columns may be wider than the window together, so the image is cut to the visible width.
    rc.width = std::min(rc.width, GetClientSize().x);
    wxBitmap image(rc.width, rc.height);
    {
        // The inner block ends the DC's life, which releases the bitmap before the static bitmap
        // below uses it.
        wxMemoryDC dc(image);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.Clear();
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        int x = 0;
        for (int col = 0; col < GetColumnCount(); ++col)
        {
            int width = GetColumnWidth(col);
            dc.DrawLabel(GetItemText(iRow, col), wxRect(x + 4, 0, width - 8, rc.height),
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            x += width;
        }
    }
    m_pDragImage = new wxPopupWindow(this, wxBORDER_NONE);
    new wxStaticBitmap(m_pDragImage, wxID_ANY, image);
    m_pDragImage->SetSize(image.GetSize());
    m_pDragImage->SetTransparent(160);
    m_pDragImage->Move(ptScreen - m_ptHotSpot);
    m_pDragImage->Show();
}

void CDragListCtrl::BeginDrag(long iRow, const wxPoint& ptStart)
{
    if (m_bDragging || iRow < 0 || iRow >= GetItemCount())
        return;
    m_iDragIndex = static_cast<int>(iRow);
    // The mask names both states but only focus is set, so this also clears the selection. The row
    // is repainted at once, before the image appears over it.
    SetItemState(iRow, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    RefreshItem(iRow);
    Update();

    wxRect rc;
    // For a row whose corner is at (0, 40), a start at (25, 47) gives the hot spot (25, 7), which
    // is subtracted from each later pointer position.
    GetItemRect(iRow, rc);
    // The point where the drag began stays under the pointer.
    m_ptHotSpot = ptStart - rc.GetTopLeft();
    if (IsShownOnScreen())
        ShowDragImage(iRow, ClientToScreen(ptStart));

    m_iDropIndex = -1;
    m_bDragging = true;
    // A list that is not on screen gets neither image nor capture, yet its drag can still be
    // driven by direct calls.
    if (IsShownOnScreen() && !HasCapture())
        CaptureMouse();
    m_Timer.Start(100);
}

void CDragListCtrl::SetDropHighlight(int iRow)
{
    // Needed for more than speed: marking the same row twice would save the highlight colours as
    // its old ones.
    if (iRow == m_iHighlighted)
        return;
    // The old row gets its colours back before the new row's are saved, because there is just one
    // pair of saved colours. The range check covers rows removed in the meantime.
    if (m_iHighlighted >= 0 && m_iHighlighted < GetItemCount())
    {
        // The list ignores an invalid colour, which would leave the row
        // painted as the target (and so as selected): a row without colours
        // of its own takes the list's.
        SetItemBackgroundColour(m_iHighlighted,
                                m_OldBackground.IsOk() ? m_OldBackground : GetBackgroundColour());
        SetItemTextColour(m_iHighlighted, m_OldText.IsOk() ? m_OldText : GetForegroundColour());
        RefreshItem(m_iHighlighted);
    }
    m_iHighlighted = -1;
    if (iRow >= 0 && iRow < GetItemCount())
    {
        // The generic list has no drop-highlight state: the row takes the
        // selection colours while it is the target.
        m_OldBackground = GetItemBackgroundColour(iRow);
        m_OldText = GetItemTextColour(iRow);
        SetItemBackgroundColour(iRow, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        SetItemTextColour(iRow, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        RefreshItem(iRow);
        m_iHighlighted = iRow;
    }
}

void CDragListCtrl::DragTo(const wxPoint& ptScreen)
{
    if (!m_bDragging)
        return;
    if (m_pDragImage)
        m_pDragImage->Move(ptScreen - m_ptHotSpot);
    // The place is worked out anew for each move and sets the target, the cursor and the mark
    // together, so the three agree.
    draglist::CPointerPlace place = PlaceOf(ptScreen);
    m_iDropIndex = draglist::DropIndexWhileDragging(place, GetItemCount());
    SetCursor(m_iDropIndex >= 0 ? m_DropCursor : m_NoDropCursor);
    // Over the header the target is the top, but no row is marked for it.
    SetDropHighlight(place.m_bOverList ? m_iDropIndex : -1);
    Update();
}

// Shared end of Drop and CancelDrag. It leaves the highlight and both indices alone, since the
// callers treat them differently. The capture is tested first because it is already gone when its
// loss ended the drag.
void CDragListCtrl::EndDrag()
{
    m_Timer.Stop();
    if (HasCapture())
        ReleaseMouse();
    m_bDragging = false;
    if (m_pDragImage)
    {
        m_pDragImage->Destroy();
        m_pDragImage = nullptr;
    }
    SetCursor(wxNullCursor);
}

void CDragListCtrl::CancelDrag()
{
    if (!m_bDragging)
        return;
    EndDrag();
    SetDropHighlight(-1);
    m_iDropIndex = -1;
}

void CDragListCtrl::Drop(const wxPoint& ptScreen)
{
    if (!m_bDragging)
        return;
    // The highlight is remembered by row number, so it must be removed before MoveRow shifts the
    // rows.
    EndDrag();
    SetDropHighlight(-1);
    // The target is taken where the button went up, so that a release
    // without any move in between still lands on the row under the pointer.
    draglist::CPointerPlace place = PlaceOf(ptScreen);
    if (!place.m_bOverList && !place.m_bOverHeader)
    {
        m_iDropIndex = -1;
        return;
    }
    m_iDropIndex = draglist::DropIndexAtRelease(place, GetItemCount());
    MoveRow(m_iDragIndex, m_iDropIndex);
}

void CDragListCtrl::MoveRow(int iFrom, int iTo)
{
    int count = GetItemCount();
    int target = draglist::PositionAfterMove(iFrom, iTo, count);
    // A negative position means there is nothing to move, and the list is left as it was.
    if (target < 0)
        return;
    // At least one column, so that texts[0] exists for the insertion below.
    int columns = std::max(GetColumnCount(), 1);
    std::vector<wxString> texts;
    for (int col = 0; col < columns; ++col)
        texts.push_back(GetItemText(iFrom, col));
    wxUIntPtr data = GetItemData(iFrom);
    // The parent releases what a deleted row holds: the moved row's data goes with the new row.
    SetItemPtrData(iFrom, 0);
    // Deleting before inserting makes target the row's final position: moving row 1 to 3 in a list
    // of 5 leaves 4 rows, and inserting at 3 puts it at index 3. In the other order a downward
    // move would end one row too high.
    DeleteItem(iFrom);

    long row = InsertItem(target, texts[0]);
    if (row < 0)
        return;
    SetItemPtrData(row, data);
    for (int col = 1; col < columns; ++col)
        SetItem(row, col, texts[static_cast<std::size_t>(col)]);
    // BeginDrag took the selection away from the dragged row, so it is given to the new one here.
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

void CDragListCtrl::AutoScrollTick(const wxPoint& ptScreen)
{
    // Counted even when nothing scrolls, because AutoScrollStep uses the tick number to decide on
    // a step.
    ++m_iTimerTicks;
    wxPoint top = ClientToScreen(wxPoint(0, 0));
    int bottom = top.y + GetClientSize().y;
    int step = draglist::AutoScrollStep(ptScreen.y, top.y, bottom, HeaderHeight(), m_iTimerTicks);
    if (step == 0 || GetItemCount() == 0)
        return;
    // Each step moves by one row: up to the row before the top one, or down to the first row past
    // the full page. With top 0 and 10 rows per page that is row 10. At either end of the list
    // nothing moves.
    long first = GetTopItem();
    if (step < 0 && first > 0)
        EnsureVisible(first - 1);
    else if (step > 0)
    {
        long below = first + GetCountPerPage();
        if (below < GetItemCount())
            EnsureVisible(below);
    }
    Update();
}

void CDragListCtrl::UpdateRowTip(const wxPoint& ptClient)
{
    int row = RowAt(ptClient);
    // The parent is asked once on entering a row and not on each mouse move within it.
    if (row == m_iTipRow)
        return;
    m_iTipRow = row;
    m_strTip.clear();
    wxWindow* parent = GetParent();
    if (row >= 0 && parent)
    {
        wxString text;
        // The parent writes into a local string, which works because the message is handled before
        // the call returns. A zero result leaves the tip empty even if text was filled in.
        if (SendRegisteredMessage(parent, GetItemDescMessage(), static_cast<WPARAM>(row),
                                  reinterpret_cast<LPARAM>(&text)) != 0)
            m_strTip = text.Left(kMaxTipText);
    }
    if (m_strTip.empty())
        m_pMainWin->UnsetToolTip();
    else
        m_pMainWin->SetToolTip(m_strTip);
}
