#pragma once
// The rules of reordering rows by drag and drop in CDragListCtrl: which row a
// drop goes to, where the moved row ends up and how fast the list scrolls by
// itself. No window needed.

namespace draglist
{

// Where the pointer is, as the list sees it.
struct CPointerPlace
{
    bool m_bOverList = false;         // over the list's rows area
    bool m_bOverHeader = false;       // over the column header
    int m_iRowUnder = -1;             // the row under the pointer, -1 for none
    bool m_bAtOrBelowLastRow = false; // at or below the top of the last row
};

// The drop index while dragging: the header gives 0, a row itself, the empty
// part of the list 0 (or the last row when the pointer is at or below its
// top); any other window -1.
int DropIndexWhileDragging(const CPointerPlace& place, int iCount);

// The drop index at the button release: as while dragging, but at or below
// the top of the last row the row goes to the end (iCount).
int DropIndexAtRelease(const CPointerPlace& place, int iCount);

// The index the dragged row has after the move: it is deleted first, then
// inserted at the drop index (counted before the delete), at the end for -1
// and for indexes past the end.
int PositionAfterMove(int iDragIndex, int iDropIndex, int iCount);

// Auto-scroll at the timer tick iTick (counted from 1): -1 one line up, +1 one
// line down, 0 none. Above the bottom of the header: q = (top - y + 10) / 20;
// below the line 10 pixels above the bottom: q = (y - bottom + 10) / 20; the
// list scrolls on ticks that are multiples of 2 - q (of 1 when that is not
// positive). iTop and iBottom are the client area's edges, in the pointer's
// coordinates; iBottom is the first row below the client area.
int AutoScrollStep(int iPointerY, int iTop, int iBottom, int iHeaderHeight, int iTick);

} // namespace draglist
