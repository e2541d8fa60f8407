#pragma once
// Small behaviours shared by the scan page and the account dialogs.

#include <cstddef>
#include <wx/gdicmn.h>

#include <initializer_list>
#include <utility>

class wxButton;
class wxContextMenuEvent;
class wxDialog;
class wxSizer;
class wxString;
class wxTextCtrl;
class wxWindow;

// A push button with the 16 x 15 picture bitmapId (mask colour light grey)
// left of its caption.
wxWindow* MakeImageButton(wxWindow* parent, int id, const wxString& label, unsigned bitmapId,
                          const wxSize& size);

// The label of every Help button. Its message has a context of its own: wx
// looks its stock label "&Help" up in every catalog, so that a plain "&Help"
// of the program would turn a wxID_HELP button into GTK's stock one, worded in
// the system's language rather than the program's. (The same holds for "&OK"
// and "&Cancel": the program's OK and Cancel are "OK" and "Cancel".)
wxString HelpButtonLabel();

// Lays a small dialog out as its fields (left) beside a column of OK (the
// default button), Cancel, the extra buttons and Help, which shows the help
// file. Returns the OK button; the dialog binds its own handler to it.
wxButton* LayOutWithButtonColumn(wxDialog* dialog, wxSizer* left, int margin,
                                 std::initializer_list<std::pair<int, wxString>> extra = {});

// The file-name character filter of an edit, for typed and pasted text alike:
// run from the edit's text event. Removes what may not stand in a file name
// with one beep and puts the caret where the removed text was. TRUE when
// something was removed.
bool FilterFileNameEdit(wxTextCtrl* edit);
// Sets the text of a filtered edit from code (without a text event); the
// filter learns it, so that it can tell where later input goes.
void SetFileNameEditText(wxTextCtrl* edit, const wxString& text);

// Cuts the edit's text to maxLength characters with a beep (GTK sets no limit
// on multi-line edits). TRUE when it was cut.
bool LimitEditLength(wxTextCtrl* edit, std::size_t maxLength);

// Where a context menu asked for over list goes: FALSE when the point lies
// outside the list's client area. A request from the keyboard tests the
// list's corner and shows the menu at the mouse cursor. menuPos is in the
// coordinates of owner.
bool ContextMenuPosition(wxWindow* list, wxWindow* owner, const wxContextMenuEvent& event,
                         wxPoint& menuPos);
