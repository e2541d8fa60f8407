#pragma once
// Runs the program's own modal dialogs over a window without making them its
// children: a dialog on the stack must never be deleted by its parent, which
// is what happens when the main sheet goes away (closed at the end of a
// session) while the dialog runs. Closing the owner ends the dialog instead.

class wxDialog;
class wxWindow;

// Centres dlg over pOwner's top-level window (the screen when none), keeps it
// in front of it, and runs it modally; the owner's close request ends it with
// wxID_CANCEL. Returns the dialog's result.
int ShowModalOver(wxDialog& dlg, wxWindow* pOwner);
