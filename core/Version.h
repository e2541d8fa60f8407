#pragma once
// The product version: "%u.%u.%02u" (or "%u.%u" when the third part is 0) and
// the four-part form.

#include <wx/string.h>

wxString GetVersionString();
wxString GetFullVersionString();

wxString FormatShortVersion(unsigned major, unsigned minor, unsigned patch);
wxString FormatFullVersion(unsigned major, unsigned minor, unsigned patch, unsigned tweak);
