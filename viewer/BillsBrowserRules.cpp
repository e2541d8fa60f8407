#include "viewer/BillsBrowserRules.h"

#include "documents/ImageIO.h"
#include "platform/fs/Files.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <vector>
#include <wx/translation.h>

namespace bills
{
namespace
{

bool IsAlnum(wxUniChar c)
{
    return c.IsAscii() ? std::isalnum(static_cast<unsigned char>(c.GetValue())) != 0 : true;
}

} // namespace

wxString UserDateSeparator()
{
    // GTK has set the process locale from the environment; ask that locale's
    // date format explicitly rather than whatever LC_TIME a caller left.
    locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        loc = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    wxString separator = "/";
    if (loc != static_cast<locale_t>(0))
    {
        wxString format = wxString::FromUTF8(::nl_langinfo_l(D_FMT, loc));
        ::freelocale(loc);
        // The separator follows the first conversion ("%d.%m.%Y", "%Y-%m-%d").
        for (size_t i = 0; i + 2 < format.length(); ++i)
        {
            if (format[i] != '%')
                continue;
            wxUniChar c = format[i + 2];
            if (c != '%' && !IsAlnum(c))
            {
                separator = wxString(c);
                // A separator such as ". " keeps its blank, up to 10 characters.
                size_t end = i + 3;
                while (end < format.length() && end < i + 12 && format[end] != '%' &&
                       !IsAlnum(format[end]))
                    ++end;
                separator = format.Mid(i + 2, end - (i + 2));
            }
            break;
        }
    }
    return separator;
}

wxUniChar UserDecimalSeparator()
{
    // As for the date separator: the environment's locale, whatever LC_NUMERIC
    // the process uses for the numbers of its settings.
    locale_t loc = ::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    wxUniChar decimal = '.';
    if (loc != static_cast<locale_t>(0))
    {
        const wxString radix(::nl_langinfo_l(RADIXCHAR, loc),
                             wxCSConv(::nl_langinfo_l(CODESET, loc)));
        ::freelocale(loc);
        if (!radix.empty())
            decimal = radix[0];
    }
    return decimal;
}

namespace
{

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The shapes of the dates in document names, longest first: four digits,
// two digits or an English month, joined by the separator.
enum EDatePart
{
    kYear,
    kTwoDigits,
    kMonthName
};
const std::vector<std::vector<EDatePart>> kDateShapes = {{kYear, kTwoDigits, kTwoDigits},
                                                         {kMonthName, kTwoDigits, kYear},
                                                         {kYear, kMonthName, kTwoDigits},
                                                         {kMonthName, kYear},
                                                         {kTwoDigits, kYear},
                                                         {kYear, kTwoDigits},
                                                         {kYear, kMonthName}};

// The length of the part at i, 0 when there is none.
size_t MatchPart(const wxString& s, size_t i, EDatePart part)
{
    auto digits = [&](size_t count)
    {
        for (size_t k = 0; k < count; ++k)
        {
            if (i + k >= s.length() || !s[i + k].IsAscii() ||
                !std::isdigit(static_cast<unsigned char>(s[i + k].GetValue())))
                return size_t(0);
        }
        return count;
    };
    switch (part)
    {
    case kYear:
        return digits(4);
    case kTwoDigits:
        return digits(2);
    default:
        for (const char* month : kMonthNames)
        {
            if (s.compare(i, 3, month) == 0)
                return 3;
        }
        return 0;
    }
}

} // namespace

bool FindDatePart(const wxString& strName, const wxString& strSeparator, size_t& start,
                  size_t& length)
{
    if (strSeparator.empty())
        return false;
    // The longest date that stands alone wins ("12-2005-03-17" is an invoice
    // before a full date), the first of equal ones.
    size_t best = 0;
    for (size_t i = 0; i < strName.length(); ++i)
    {
        if (i > 0 && IsAlnum(strName[i - 1]))
            continue;
        for (const std::vector<EDatePart>& shape : kDateShapes)
        {
            size_t at = i;
            bool bMatch = true;
            for (size_t p = 0; p < shape.size() && bMatch; ++p)
            {
                if (p > 0)
                {
                    bMatch = strName.compare(at, strSeparator.length(), strSeparator) == 0;
                    at += strSeparator.length();
                }
                const size_t n = bMatch ? MatchPart(strName, at, shape[p]) : 0;
                bMatch = n > 0;
                at += n;
            }
            if (bMatch && (at == strName.length() || !IsAlnum(strName[at])))
            {
                if (at - i > best)
                {
                    best = at - i;
                    start = i;
                    length = best;
                }
                break;
            }
        }
    }
    return best > 0;
}

namespace
{

// The name with its date part's separator from replaced by to.
wxString WithDateSeparator(const wxString& strName, const wxString& from, const wxString& to)
{
    size_t start = 0;
    size_t length = 0;
    if (from == to || !FindDatePart(strName, from, start, length))
        return strName;
    wxString date = strName.Mid(start, length);
    date.Replace(from, to);
    return strName.Left(start) + date + strName.Mid(start + length);
}

} // namespace

wxString DocumentLabel(const std::string& strFileName, const wxString& strDateSeparator)
{
    wxString name = wxString::FromUTF8(strFileName);
    if (name.empty() && !strFileName.empty())
        name = wxString(strFileName.c_str(), wxConvLibc);
    if (CImageIO::GetDocumentType(strFileName) == 0)
        return name;
    int dot = name.Find('.', true);
    if (dot != wxNOT_FOUND)
        name.Truncate(dot);
    return WithDateSeparator(name, "-", strDateSeparator);
}

int DocumentImage(const std::string& strFileName)
{
    return CImageIO::GetDocumentType(strFileName) == 1 ? IMAGE_PDF : IMAGE_FILE;
}

std::string AcceptNewName(const wxString& strLabel, const wxString& strDateSeparator,
                          wxUniChar& cBad)
{
    cBad = 0;
    // The date part as the label shows it goes back to the name's dashes;
    // every other character stays as typed.
    wxString name = WithDateSeparator(strLabel, strDateSeparator, "-");
    name.Replace("/", "-");
    for (wxUniChar c : name)
    {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' ||
            c == '?' || c == '\\' || c == '|')
        {
            cBad = c;
            return std::string();
        }
    }
    std::string utf8 = name.utf8_string();
    // A hidden, empty or relative name would vanish from the tree or leave the folder.
    if (utf8.empty() || utf8[0] == '.' || utf8.size() > 255)
        return std::string();
    return utf8;
}

std::string RenamedPath(const std::string& strOldPath, const std::string& strNewName)
{
    std::string path = files::JoinPath(files::DirName(strOldPath), strNewName);
    std::string oldName = files::BaseName(strOldPath);
    std::string::size_type oldDot = oldName.rfind('.');
    if (oldDot == std::string::npos || oldDot == 0)
        return path;
    const std::string extension = oldName.substr(oldDot);
    if (CImageIO::GetDocumentType(oldName) != 0)
    {
        // A document's label has no extension, so a dot in the new name is
        // part of the name: the document keeps its own extension.
        const bool bTyped =
            strNewName.size() > extension.size() &&
            wxString::FromUTF8(strNewName.substr(strNewName.size() - extension.size()))
                .IsSameAs(wxString::FromUTF8(extension), false);
        return bTyped ? path : path + extension;
    }
    std::string::size_type dot = strNewName.rfind('.');
    bool bHasExtension =
        dot != std::string::npos && strNewName.find_first_of(" /\\", dot) == std::string::npos;
    if (!bHasExtension && oldName.find(' ', oldDot) == std::string::npos)
        path += extension;
    return path;
}

wxString FormatByteSize(std::uint64_t uBytes, wxUniChar cDecimal)
{
    if (uBytes < 1024)
        return wxString::Format(_("%u bytes"), static_cast<unsigned>(uBytes));
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    // Whole units of the next smaller size first, then hundredths of the unit.
    std::uint64_t scaled = uBytes;
    while (scaled >= 1024 * 1024 && unit < 5)
    {
        scaled /= 1024;
        ++unit;
    }
    std::uint64_t hundredths = scaled * 100 / 1024;
    wxString number = wxString::Format("%u", static_cast<unsigned>(hundredths / 100));
    if (hundredths < 1000)
        number << cDecimal << wxString::Format("%02u", static_cast<unsigned>(hundredths % 100));
    else if (hundredths < 10000)
        number << cDecimal << wxString::Format("%u", static_cast<unsigned>(hundredths % 100 / 10));
    return number + " " + kUnits[unit];
}

bool FileCreationTime(const std::string& strPath, std::time_t& tTime)
{
    struct statx stx;
    if (::statx(AT_FDCWD, strPath.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return false;
    tTime = (stx.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(stx.stx_btime.tv_sec)
                                         : static_cast<std::time_t>(stx.stx_mtime.tv_sec);
    return true;
}

wxString FormatCTime(std::time_t tTime)
{
    std::tm local{};
    ::localtime_r(&tTime, &local);
    char buffer[128] = "";
    locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0))
    {
        ::strftime_l(buffer, sizeof buffer, "%x %X", &local, loc);
        ::freelocale(loc);
    }
    return wxString::FromUTF8(buffer);
}

} // namespace bills
