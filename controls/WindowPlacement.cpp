/*
 * Tests the point 20 right of and 10 below the corner, widened first so the sums cannot overflow.
 */
#include "controls/WindowPlacement.h"

#include <climits>
#include <wx/display.h>

bool IsTitleBarOnAScreen(const wxRect& rc)
{
    const long long x = static_cast<long long>(rc.x) + 20;
    const long long y = static_cast<long long>(rc.y) + 10;
    if (x > INT_MAX || y > INT_MAX)
        return false;
    return wxDisplay::GetFromPoint(wxPoint(int(x), int(y))) != wxNOT_FOUND;
}
