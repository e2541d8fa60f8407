#pragma once
// CFolderTreeCtrl: the tree of the bills browser page. On top of the tree
// control it asks its parent, through registered messages, for the tooltip of
// a file item ("WM_GETITEMDESC"), hands it the checked new name of a file
// item's label edit ("WM_RENAMEELEMENT") and a file item dropped on a folder
// item ("WM_MOVEELEMENT"), with a drag image and scrolling at the edges.
// A file item has no children and image 2 or 4; every other item is a folder.

#include <memory>
#include <vector>
#include <wx/defs.h>
#include <wx/dragimag.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

// The item data of a file item: its index in the page's name list plus 1.
class CFolderItemData : public wxTreeItemData
{
  public:
    explicit CFolderItemData(int iData) : m_iData(iData) {}
    int m_iData;
};

class CFolderTreeCtrl : public wxTreeCtrl
{
  public:
    enum
    {
        ID_DRAG_TIMER = 1,
        kDragTimerMs = 75,
        CURSOR_DROP = 165,
        CURSOR_NO_DROP = 166,
    };

    CFolderTreeCtrl(wxWindow* pParent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize,
                    long lStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS |
                                  wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_THEME);
    ~CFolderTreeCtrl() override;

    // 0 for folder items and items without data.
    int GetItemValue(const wxTreeItemId& item) const;
    bool IsFileItem(const wxTreeItemId& item) const;
    // The item under a point in client coordinates when the point is on its
    // icon or label; an invalid id otherwise.
    wxTreeItemId ItemAt(const wxPoint& pt) const;

    // Deletes every item below the root; items held from before are stale.
    void ClearItems();
    // Counts ClearItems calls: a handler that ran a modal loop checks that
    // its items still exist.
    unsigned GetGeneration() const { return m_uGeneration; }

    // The tooltip of an item: the parent's description of a file item, empty
    // for a folder item.
    wxString GetItemDescription(const wxTreeItemId& item);

    // The date separator that file labels show their date part with.
    void SetDateSeparator(const wxString& strSeparator) { m_strDateSeparator = strSeparator; }

    // The end of a label edit with its text: the date part and "/" go back to
    // "-", a name with an invalid character is refused with a message, an
    // accepted one goes to the parent; an unchanged label is no new name. The
    // label itself is never changed here.
    void AcceptLabel(const wxTreeItemId& item, const wxString& strLabel);

    // Dragging, as the mouse drives it (points in client coordinates).
    bool BeginDragItem(const wxTreeItemId& item);
    void DragMoveTo(const wxPoint& pt);
    void DropAt(const wxPoint& pt);
    void CancelDrag();
    bool IsDragging() const { return m_bDragging; }
    wxTreeItemId GetDropHighlight() const { return m_DropTarget; }
    // The cursor resource the drag shows now (CURSOR_DROP or CURSOR_NO_DROP).
    int GetDragCursorId() const { return m_iCursorId; }

    // The auto-scroll rule of a drag: -1 (one line up), 1 (down) or 0 on the
    // tick'th timer tick with the pointer at y, the tree's client area
    // spanning top to bottom (screen coordinates, bottom exclusive).
    static int AutoScrollDirection(int y, int top, int bottom, unsigned tick);
    // The topmost item in the visible part of the tree.
    wxTreeItemId GetFirstShownItem();
    // Scrolls so that the item is the topmost visible one, as far as the
    // tree's length allows.
    void ScrollToTop(const wxTreeItemId& item);
    // One line up (-1) or down (1).
    void ScrollOneLine(int direction);
    void OnDragTimer();

  protected:
    // Labels sort alphabetically without regard to case, as the user reads
    // them; equal ones then by case so the order is stable.
    int OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2) override;

  private:
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The desktop's context-menu request (right button, menu key): the
    // selected item's menu, never the window's behind the tree.
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnGetToolTip(wxTreeEvent& event);
    void EndDragState();
    void SetDropTarget(const wxTreeItemId& item);
    std::vector<wxTreeItemId> ShownItems() const;

    wxTreeItemId m_DraggedItem;
    bool m_bDragging = false;
    bool m_bOwnCapture = false;
    std::unique_ptr<wxDragImage> m_pDragImage;
    wxTimer m_DragTimer;
    unsigned m_uTickCount = 0;
    wxTreeItemId m_DropTarget;
    int m_iCursorId = CURSOR_NO_DROP;
    unsigned m_uGeneration = 0;
    wxString m_strDateSeparator = "-";
};
