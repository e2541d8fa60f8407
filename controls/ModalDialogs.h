#pragma once
// Runs the program's own modal dialogs over a window without making them its
// children: a dialog on the stack must never be deleted by its parent, which
// is what happens when the main sheet goes away (closed at the end of a
// session) while the dialog runs. Closing the owner ends the dialog instead.

#include <wx/gdicmn.h>

class wxDialog;
class wxWindow;

// The top left corner of a window of that size centred over owner and kept
// inside area (the display's work area).
wxPoint PlaceOver(const wxRect& owner, const wxSize& size, const wxRect& area);

// Centres dlg over pOwner's top-level window (the screen when none), inside
// the display's work area, again with its final size once it shows, keeps it
// in front of it, and runs it modally; the owner's close request ends it with
// wxID_CANCEL. Returns the dialog's result.
int ShowModalOver(wxDialog& dlg, wxWindow* pOwner);
