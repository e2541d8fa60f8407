#pragma once
// Where a window restored from stored coordinates may stand.

#include <wx/gdicmn.h>

// TRUE when a point just inside the top-left corner of rc (where the title
// bar is grabbed) lies on one of the screens. Any stored coordinates are
// accepted, the largest integers included.
bool IsTitleBarOnAScreen(const wxRect& rc);
