#pragma once
// A report-view list whose rows the user reorders by dragging them. While a
// row is dragged its image follows the pointer, the row under the pointer is
// highlighted as the drop target and the list scrolls by itself when the
// pointer is held at or beyond its top or bottom; Esc, a right click or a loss
// of the mouse end the drag without a move. A moved row keeps its texts and
// item data (the deleted original has item data 0 by then, so that the
// parent's own release of item data releases nothing).
//
// Sent to the parent (registered messages, synchronous):
// - "WM_GETITEMDESC": wParam the row, lParam the address of a wxString for the
//   row's tooltip; the parent fills it and sets a non-zero result.
// - "WM_KEYPRESS": wParam a typed character's code, or KEYPRESS_DELETE for the
//   Delete key; lParam the repeat count in the low 16 bits and the modifier
//   keys (wxMOD_*) in the high 16 bits.

#include "controls/DragListRules.h"
#include "platform/messages/RegisteredMessages.h"

#include <memory>
#include <wx/cursor.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

class wxPopupWindow;

class CDragListCtrl : public wxListCtrl
{
  public:
    enum
    {
        ID_AUTOSCROLL_TIMER = 1001,
    };
    // "WM_KEYPRESS" code of the Delete key: outside the characters, so that a
    // typed full stop (46) is never taken for it.
    static constexpr WPARAM KEYPRESS_DELETE = 0x10000 | 46;
    // Longest tooltip text taken from the parent.
    static constexpr std::size_t kMaxTipText = 4096;

    CDragListCtrl(wxWindow* pParent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long lStyle = wxLC_REPORT | wxLC_SINGLE_SEL);
    ~CDragListCtrl() override;

    // The steps of a drag, as the mouse handlers run them (tests call them
    // with points of their own). ptStart is in the list's client coordinates;
    // the others are screen points.
    void BeginDrag(long iRow, const wxPoint& ptStart);
    void DragTo(const wxPoint& ptScreen);
    void Drop(const wxPoint& ptScreen);
    // Ends a drag without a move.
    void CancelDrag();
    // One tick of the auto-scroll timer with the pointer at ptScreen.
    void AutoScrollTick(const wxPoint& ptScreen);
    // Stops the timer of a running drag: whoever calls this gives the ticks
    // (tests, whose pointer is shared with other programs on the display).
    void StopAutoScrollTimer() { m_Timer.Stop(); }

    bool IsDragging() const { return m_bDragging; }
    int GetDragIndex() const { return m_iDragIndex; }
    int GetDropIndex() const { return m_iDropIndex; }
    // The row shown as the drop target, -1 for none.
    int GetDropHighlight() const { return m_iHighlighted; }
    int GetTimerTicks() const { return m_iTimerTicks; }
    // The row tooltip last asked of the parent (what the tooltip shows).
    const wxString& GetRowTip() const { return m_strTip; }
    // Asks the parent for the tooltip of the row under a point in the list's
    // client coordinates and shows it; the mouse handler calls it.
    void UpdateRowTip(const wxPoint& ptClient);

  private:
    void BindEvents();
    void EndDrag();
    void SetDropHighlight(int iRow);
    void MoveRow(int iFrom, int iTo);
    int RowAt(const wxPoint& ptClient) const;
    int HeaderHeight() const;
    // Where a screen point lies: over the rows, the header or elsewhere.
    draglist::CPointerPlace PlaceOf(const wxPoint& ptScreen) const;
    void SendKeyPress(WPARAM wParam, const wxKeyEvent& key);
    void ShowDragImage(long iRow, const wxPoint& ptScreen);

    wxWindow* m_pMainWin = nullptr;
    wxWindow* m_pHeaderWin = nullptr;
    wxPopupWindow* m_pDragImage = nullptr;
    wxPoint m_ptHotSpot;
    wxTimer m_Timer;
    wxCursor m_DropCursor;
    wxCursor m_NoDropCursor;
    int m_iTimerTicks = 0;
    bool m_bDragging = false;
    int m_iDragIndex = -1;
    int m_iDropIndex = -1;
    int m_iHighlighted = -1;
    wxColour m_OldBackground;
    wxColour m_OldText;
    int m_iTipRow = -1;
    wxString m_strTip;
};
