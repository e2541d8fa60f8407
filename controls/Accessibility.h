#pragma once
// Names and roles on the accessibility bus for windows the program draws
// itself: a screen reader or an automated test finds an owner-drawn button by
// its role and name like a native one.

#include <wx/string.h>

class wxWindow;

namespace accessibility
{

// Gives the window the push-button role and the name (mnemonic "&" removed).
void ExposeAsButton(wxWindow* pWindow, const wxString& strName);

// What the bus shows for the window (tests).
wxString AccessibleName(wxWindow* pWindow);
bool HasPushButtonRole(wxWindow* pWindow);

} // namespace accessibility
