#pragma once
// The program's resources by numeric id. Strings are the built-in English
// table; in another language each is translated through the toolkit's
// catalogs, the English text being the message. Bitmaps, icons and cursors are
// PNG files under resources/images named "<kind>_<id>.png"
// ("cursor_<id>_<hotx>_<hoty>.png"), the same in every language.

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/string.h>

namespace res
{

// The string with that id in the language in use; empty when the table has none.
wxString String(unsigned id);
// The built-in English string, for what is written into files and must not
// change with the language (the product name in tags, file names and logs).
wxString EnglishString(unsigned id);
// Replaces %1, %2, ... in text with the arguments; "%%" stays "%%" untouched.
wxString FormatText(const wxString& text, std::initializer_list<wxString> args);
// String(id) with %1, %2, ... replaced.
wxString Format(unsigned id, std::initializer_list<wxString> args);

// Invalid (IsOk() false) when there is no image with that id.
wxBitmap Bitmap(unsigned id);
wxIcon Icon(unsigned id);
// The icon's PNG file as it is built in; empty when there is none.
std::string IconPng(unsigned id);
wxCursor Cursor(unsigned id);

struct Accelerator
{
    int m_iFlags; // wxACCEL_* modifiers
    int m_iKeyCode;
    int m_iCommand;
};
// Empty when the table does not exist. The keys follow the language in use.
std::vector<Accelerator> Accelerators(unsigned id);

// The gettext domain of the program's messages.
constexpr const char* kCatalogDomain = "tallyra";
// Makes strLanguage (a catalog name such as "es") the language of every text
// shown, from the catalog <strFolder>/locale/<strLanguage>/LC_MESSAGES/tallyra.mo.
// Where the system has a locale of that language, LC_MESSAGES becomes it and
// the toolkit's own catalog is loaded too, so that GTK's and wx's words follow.
// FALSE, with English still in use, when the program's catalog cannot be loaded.
bool UseLanguage(const std::string& strLanguage, const std::string& strFolder);
// Back to the built-in English texts (and LC_MESSAGES as it was).
void UseEnglish();
// The language in use; empty for English.
std::string LanguageInUse();
// Tests: the only locales UseLanguage may make LC_MESSAGES (none: as on a
// system without a locale of the language); std::nullopt for the system's.
void SetMessagesLocalesForTesting(std::optional<std::vector<std::string>> locales);

// Every id of the built-in string table (for checks of the table itself).
std::vector<unsigned> BuiltInStringIds();

} // namespace res
