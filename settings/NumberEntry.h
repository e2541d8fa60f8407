#pragma once
// Numbers typed into edits: the whole text must be one number (blanks around
// it allowed), read in the C locale, within a range. A refused entry gets the
// same message everywhere and the focus goes back to its edit.

#include <wx/string.h>

class wxTextCtrl;

enum class NumberCheck
{
    Ok,
    NotANumber,
    OutOfRange,
};

NumberCheck CheckNumberText(const wxString& text, double dMin, double dMax, double& value);
// "Please enter a number." / "Please enter a number between %1 and %2."
wxString NumberCheckMessage(NumberCheck check, double dMin, double dMax);

// Checks the edit's text; a refused text shows its message through the prompt
// service, then the edit gets the focus with its text selected. FALSE then.
bool ValidateNumberEdit(wxTextCtrl* pEdit, double dMin, double dMax, double& value);
