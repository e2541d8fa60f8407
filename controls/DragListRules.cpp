/*
 * Turns pointer places and timer ticks into drop indexes, final row positions and scroll steps for
 * a list reordered by dragging. The functions keep no state of their own, and a drop index is
 * counted with the dragged row still in the list.
 */
#include "controls/DragListRules.h"

namespace draglist
{

int DropIndexWhileDragging(const CPointerPlace& place, int iCount)
{
    if (place.m_bOverHeader)
        return 0;
    if (!place.m_bOverList)
        return -1;
    if (place.m_iRowUnder >= 0)
        return place.m_iRowUnder;
    if (iCount > 0 && place.m_bAtOrBelowLastRow)
        return iCount - 1;
    return 0;
}

int DropIndexAtRelease(const CPointerPlace& place, int iCount)
{
    int index = DropIndexWhileDragging(place, iCount);
    if (index >= 0 && place.m_bOverList && place.m_bAtOrBelowLastRow)
        index = iCount;
    return index;
}

int PositionAfterMove(int iDragIndex, int iDropIndex, int iCount)
{
    if (iDragIndex < 0 || iDragIndex >= iCount)
        return -1;
    int remaining = iCount - 1;
    // With 5 rows, 4 remain after the delete: drop index 5 gives 4, the end, and 2 stays 2.
    if (iDropIndex < 0 || iDropIndex > remaining)
        return remaining;
    return iDropIndex;
}

int AutoScrollStep(int iPointerY, int iTop, int iBottom, int iHeaderHeight, int iTick)
{
    int direction = 0;
    int q = 0;
    if (iPointerY < iTop + iHeaderHeight)
    {
        // Integer division truncates towards zero, as the rule wants.
        q = (iTop - iPointerY + 10) / 20;
        direction = -1;
    }
    else if (iPointerY > iBottom - 10)
    {
        q = (iPointerY - iBottom + 10) / 20;
        direction = 1;
    }
    else
    {
        return 0;
    }
    // At 30 pixels above iTop q is 2 and d becomes 1, so every tick scrolls; 5 pixels into the
    // header q is 0 and every second tick does.
    int d = 2 - q;
    if (d <= 0)
        d = 1;
    return iTick % d == 0 ? direction : 0;
}

} // namespace draglist
