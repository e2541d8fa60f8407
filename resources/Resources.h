#pragma once
// The program's resources by numeric id. Strings, bitmaps, icons and cursors
// come from the current resource module: the program's own (English, built in)
// or a language bundle loaded as data. Images are PNG files under
// resources/images named "<kind>_<id>.png" ("cursor_<id>_<hotx>_<hoty>.png").

#include <initializer_list>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/string.h>

namespace res
{

// The string with that id; empty when the table has none.
wxString String(unsigned id);
// Replaces %1, %2, ... in text with the arguments; "%%" stays "%%" untouched.
wxString FormatText(const wxString& text, std::initializer_list<wxString> args);
// String(id) with %1, %2, ... replaced.
wxString Format(unsigned id, std::initializer_list<wxString> args);

// Invalid (IsOk() false) when there is no image with that id.
wxBitmap Bitmap(unsigned id);
wxIcon Icon(unsigned id);
wxCursor Cursor(unsigned id);

struct Accelerator
{
    int m_iFlags; // wxACCEL_* modifiers
    int m_iKeyCode;
    int m_iCommand;
};
// Empty when the table does not exist.
std::vector<Accelerator> Accelerators(unsigned id);

// Makes the bundle at path (an absolute path) the resource module. Its strings
// and images are looked up first; anything it lacks comes from the program.
// FALSE, with the program's resources still in use, when it cannot be read.
bool LoadLanguageBundle(const std::string& path);
// Back to the program's own resources.
void RestoreProgramResources();
bool IsLanguageBundleLoaded();

// Every id of the built-in string table (for checks of the table itself).
std::vector<unsigned> BuiltInStringIds();

} // namespace res
