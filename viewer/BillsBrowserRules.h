#pragma once
// Rules of the bills browser that need no window: how a file shows in the
// tree, what a new name typed in the tree becomes on disk, the status line's
// byte sizes and the tooltip's file facts.

#include <cstdint>
#include <ctime>
#include <string>
#include <wx/string.h>

namespace bills
{

// Tree images, in the order the page's image list holds them.
enum TreeImage
{
    IMAGE_ACCOUNT = 0,
    IMAGE_ACCOUNT_OPEN = 1,
    IMAGE_FILE = 2,
    IMAGE_FOLDER = 3,
    IMAGE_PDF = 4,
};

// The user's date separator (the first separator of the locale's date
// format); "/" when the format has none.
wxString UserDateSeparator();

// The decimal separator of the user's locale; "." when it has none.
wxUniChar UserDecimalSeparator();

// The date part of a document name written with strSeparator ("2005-03-17",
// "Mar-17-2005", "2005-Mar-17", "Mar-2005", "03-2005", "2005-03", "2005-Mar",
// the first one that stands alone); FALSE when there is none.
bool FindDatePart(const wxString& strName, const wxString& strSeparator, size_t& start,
                  size_t& length);

// The label of a file: a PDF or TIFF document shows without its extension and
// with its date part written with the date separator, every other character
// as it is; any other file under its whole name.
wxString DocumentLabel(const std::string& strFileName, const wxString& strDateSeparator);
// The image of a file item by its document type.
int DocumentImage(const std::string& strFileName);

// The name a label edit gives a file: the date part written with the date
// separator and every "/" become "-", every other character stays. Empty, with the
// first offending character in cBad, when the name holds a character that is
// not allowed in a file name (control characters and " * : < > ? \ |).
// A name that is empty, "." or "..", starts with "." (hidden) or is longer
// than a file name may be is refused with cBad 0.
std::string AcceptNewName(const wxString& strLabel, const wxString& strDateSeparator,
                          wxUniChar& cBad);

// The new path of a renamed file: the old file's folder with the new name. A
// document keeps its extension (added unless the name already ends in it);
// any other file gets its old one unless the new name ends in an extension
// of its own (a last dot with no blank or slash after it).
std::string RenamedPath(const std::string& strOldPath, const std::string& strNewName);

// The short byte-size text of the status line: "0 bytes", "532 bytes",
// "1.45 KB", "12.3 MB", "104 GB" (three significant digits, truncated).
wxString FormatByteSize(std::uint64_t uBytes, wxUniChar cDecimal = '.');

// The creation time of a file (statx birth time, else the modification
// time); FALSE when its status cannot be read.
bool FileCreationTime(const std::string& strPath, std::time_t& tTime);

// "%x %X" of the local time in the "C" locale.
wxString FormatCTime(std::time_t tTime);

// Longest path the browser builds; longer ones are refused, never cut.
constexpr std::size_t kMaxPath = 4095;

} // namespace bills
