/*
 * Builds the PostScript programs that make the interpreter print a PDF's page count and document
 * information between tags, and holds helpers that turn PDF dates, PDF text and the interpreter's
 * page lines into plain values. Both programs share one opening and one closing part, and expect
 * PDFname to be defined before they run.
 */
#include "documents/PdfPrograms.h"

#include <cstdio>
#include <ctime>
#include <wx/strconv.h>
#include <wx/string.h>

namespace
{

// The interpreter's own PDF procedures: runpdfbegin opens the file and fills
// the PDFInfo dictionary; pdfpagecount counts; runpdfend closes.
const char kOpen[] = "/PDFfile PDFname (r) file def\n"
                     "/DSCstring 255 string def\n"
                     "PDFfile runpdfbegin\n";
const char kClose[] = "flush\n"
                      "runpdfend\n";

// The block for one key, '@' standing for the key. Strings print as they
// are; dates and anything else through cvs.
std::string InfoBlock(const char* pszKey)
{
    // Each block works on a dup of the dictionary and leaves the original on the stack for the
    // next block; the "pop" at the end of PdfInfoProgram removes it. A missing key prints nothing,
    // not even its tags.
    const std::string form = "dup /@ known\n"
                             "{\n"
                             "    dup /@ get\n"
                             "    (<@>) print\n"
                             "    dup type /stringtype ne { DSCstring cvs } if print\n"
                             "    (</@>\\n) print flush\n"
                             "}\n"
                             "if\n";
    std::string block;
    for (char c : form)
        block += c == '@' ? std::string(pszKey) : std::string(1, c);
    return block;
}

} // namespace

const std::string& PdfPageCountProgram()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::string program = std::string(kOpen) +
                                       "(<PageNumber>) print\n"
                                       "pdfpagecount DSCstring cvs print\n"
                                       "(</PageNumber>) print\n" +
                                       kClose;
    return program;
}

const std::string& PdfInfoProgram()
{
    static const std::string program = []
    {
        // Without a PDFInfo an empty dictionary takes its place, so every "known" test is false
        // and the blocks need no special case.
        std::string text =
            std::string(kOpen) + "/PDFInfo where { pop PDFInfo } { 0 dict } ifelse\n";
        for (const char* key : {"Title", "Creator", "CreationDate", "ModDate", "Producer", "Author",
                                "Subject", "Keywords"})
            text += InfoBlock(key);
        return text + "pop\n" + kClose;
    }();
    return program;
}

std::string ConvertPdfDate(const std::string& strDate)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Fields that are missing stay 0: "D:20240517" gives midnight, while "D:2024" has month 0 and
    // is refused below.
    std::sscanf(strDate.c_str(), "D:%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute,
                &second);
    year %= 3001;
    month %= 13;
    day %= 32;
    hour %= 25;
    minute %= 60;
    second %= 60;
    // The tests for negative values are needed because %2d also accepts a sign.
    if (year < 1970 || month < 1 || day < 1 || hour < 0 || minute < 0 || second < 0)
        return std::string();
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Leaves it to mktime to find out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == std::time_t(-1) || when < 0)
        return std::string();
    std::tm shown{};
    if (!localtime_r(&when, &shown))
        return std::string();
    char text[32];
    if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &shown) == 0)
        return std::string();
    return text;
}

std::string PdfTextToUtf8(const std::string& strText)
{
    // Only text that starts with the bytes FE FF is UTF-16BE; anything else is returned unchanged.
    if (strText.size() < 2 || static_cast<unsigned char>(strText[0]) != 0xFE ||
        static_cast<unsigned char>(strText[1]) != 0xFF)
        return strText;
    std::string units = strText.substr(2);
    // Half a unit at the end cannot be converted and is dropped.
    if (units.size() % 2 != 0)
        units.pop_back();
    // The length is passed because UTF-16 text contains zero bytes ("A" is 00 41), which would
    // otherwise end it.
    const wxString text(units.data(), wxMBConvUTF16BE(), units.size());
    return std::string(text.utf8_str());
}

int ParseGsPageLine(const std::string& strLine)
{
    int page = 0;
    char rest = 0;
    // "Page 3" and nothing after the number but blanks.
    const int fields = std::sscanf(strLine.c_str(), "Page %d %c", &page, &rest);
    // The blank before %c skips white space, so a second field means more text: "Page 3" gives 3,
    // "Page 3 of 7" gives 0.
    if (fields != 1 || page <= 0)
        return 0;
    return page;
}
