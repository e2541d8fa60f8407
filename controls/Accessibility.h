#pragma once
// Names and roles on the accessibility bus for windows the program draws
// itself: a screen reader or an automated test finds an owner-drawn button by
// its role and name like a native one.

#include <functional>
#include <wx/string.h>

class wxWindow;

namespace accessibility
{

// Gives the window the push-button role, the name (mnemonic "&" removed) and
// the one action "click", which runs press (from the event loop, as a native
// button's action does) and names the mnemonic's key ("<Alt>b").
void ExposeAsButton(wxWindow* pWindow, const wxString& strName,
                    std::function<void()> press = nullptr);

// What the bus shows for the window (tests).
wxString AccessibleName(wxWindow* pWindow);
bool HasPushButtonRole(wxWindow* pWindow);

} // namespace accessibility
