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

// The label of a file: a PDF or TIFF document shows without its extension and
// with every "-" replaced by the date separator; any other file under its
// whole name.
wxString DocumentLabel(const std::string& strFileName, const wxString& strDateSeparator);
// The image of a file item by its document type.
int DocumentImage(const std::string& strFileName);

// The name a label edit gives a file: every "/" becomes "-". Empty, with the
// first offending character in cBad, when the name holds a character that is
// not allowed in a file name (control characters and " * : < > ? \ |).
// A name that is empty, "." or "..", starts with "." (hidden) or is longer
// than a file name may be is refused with cBad 0.
std::string AcceptNewName(const wxString& strLabel, wxUniChar& cBad);

// The new path of a renamed file: the old file's folder with the new name,
// and the old extension added unless the new name ends in an extension of its
// own (a last dot with no blank or slash after it).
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
