#include "scanning/BatchJobFile.h"

#include "platform/fs/Files.h"
#include "scanning/BatchJobList.h"
#include "scanning/FileNameRules.h"
#include "scanning/FileOperations.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <wx/translation.h>

namespace
{

constexpr wchar_t kCommaStandIn = 0xA0;
constexpr wchar_t kLineBreakStandIn = 0x0B;

// Bytes 0x80..0x9F of Windows-1252; 0 where the code page has no character.
constexpr wchar_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A text field as it goes into the file: commas and line breaks replaced.
wxString ToFileField(const wxString& text)
{
    wxString field;
    field.reserve(text.length());
    for (std::size_t i = 0; i < text.length(); ++i)
    {
        wxUniChar c = text[i];
        if (c == ',')
            field += kCommaStandIn;
        else if (c == '\r' || c == '\n')
        {
            // CR LF is one line break.
            if (c == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
                ++i;
            field += kLineBreakStandIn;
        }
        else
            field += c;
    }
    return field;
}

wxString FromFileField(const wxString& field)
{
    wxString text;
    text.reserve(field.length());
    for (wxUniChar c : field)
    {
        if (c == kCommaStandIn)
            text += ',';
        else if (c == kLineBreakStandIn)
            text += '\n';
        else
            text += c;
    }
    return text;
}

// What atoi reads: leading white space, a sign and digits; 0 for none.
// Counts beyond the int range are held at its ends.
int ReadPageCount(const wxString& field)
{
    std::string text(field.utf8_str());
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

// A name of the bills folder tree as the account lists offer it.
bool IsFolderName(const wxString& name)
{
    if (!IsSafePathComponent(name) || name.length() > kMaxAccountNameLength)
        return false;
    for (wxUniChar c : name)
        if (!IsFileNameChar(c))
            return false;
    return true;
}

// A loaded entry passes what typing into the scan page lets through: the
// invoice number loses the characters a file name cannot hold, as it does
// while it is typed; a field longer than the page allows, or an account that
// no folder can be named, refuses the entry.
bool AcceptLoadedItem(CBatchJobItem& item)
{
    FilterFileNameText(item.m_strInvoiceNumber);
    if (item.m_strInvoiceNumber.length() > kMaxInvoiceNumberLength ||
        item.m_strNotes.length() > kMaxNotesLength ||
        item.m_strAccountNumber.length() > kMaxAccountNameLength ||
        !IsFolderName(item.m_strAccountName))
        return false;
    if (item.m_strAccountNumber.empty())
        return true;
    // Nested numbers join their segments with backslashes.
    wxString segment;
    for (wxUniChar c : item.m_strAccountNumber + "\\")
    {
        if (c != '\\')
        {
            segment += c;
            continue;
        }
        if (!IsFolderName(segment))
            return false;
        segment.clear();
    }
    return true;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

wxString FormatBatchFileDate(const wxDateTime& date)
{
    if (!date.IsValid())
        return "Invalid DateTime";
    return wxString::Format("%04d-%02d-%02d", date.GetYear(), int(date.GetMonth()) + 1,
                            int(date.GetDay()));
}

wxDateTime ParseBatchFileDate(const wxString& strText)
{
    // Files written before the dates were ISO hold the short date of the
    // writer's locale: that was month/day/two-digit year, or the reader's own form.
    for (const char* format : {"%Y-%m-%d", "%m/%d/%y", "%x"})
    {
        wxDateTime date;
        wxString::const_iterator end;
        if (date.ParseFormat(strText, format, wxDateTime::Today(), &end) && end == strText.end())
            return date;
    }
    return wxDateTime();
}

wxString FormatBatchJobLine(const CBatchJobItem& item)
{
    wxString line;
    line << ToFileField(item.m_strAccountName) << ',' << ToFileField(item.m_strAccountNumber) << ','
         << ToFileField(item.m_strInvoiceNumber) << ',' << FormatBatchFileDate(item.m_dtDate) << ','
         << ToFileField(item.m_strNotes) << ',' << wxString::Format("%d", item.m_iPages);
    return line;
}

bool ParseBatchJobLine(const wxString& strLine, CBatchJobItem& item)
{
    wxString fields[6];
    int iField = 0;
    for (wxUniChar c : strLine)
    {
        if (c == ',' && iField < 5)
            ++iField;
        else if (c == ',')
            break; // a sixth comma ends the page count
        else
            fields[iField] += c;
    }
    if (iField < 5)
        return false;
    item = CBatchJobItem(FromFileField(fields[0]), FromFileField(fields[1]),
                         ParseBatchFileDate(fields[3]), FromFileField(fields[2]),
                         FromFileField(fields[4]), ReadPageCount(fields[5]));
    return true;
}

bool EncodeBatchFileText(const wxString& strText, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(strText.length());
    for (wxUniChar c : strText)
    {
        const unsigned long code = c.GetValue();
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        {
            bytes += char(code);
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i)
            if (kCp1252High[i] != 0 && static_cast<unsigned long>(kCp1252High[i]) == code)
                found = i;
        if (found < 0)
            return false;
        bytes += char(0x80 + found);
    }
    return true;
}

wxString DecodeBatchFileText(const std::string& bytes)
{
    wxString text;
    text.reserve(bytes.size());
    for (unsigned char b : bytes)
    {
        if (b >= 0x80 && b < 0xA0)
            // The five bytes without a character keep their value (C1 controls).
            text += wxUniChar(unsigned(kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : wchar_t(b)));
        else
            text += wxUniChar(unsigned(b));
    }
    return text;
}

bool WriteBatchJobFile(const std::string& strPath, const std::vector<CBatchJobItem>& job,
                       wxString& strError)
{
    std::string data;
    int iLine = 0;
    for (const CBatchJobItem& item : job)
    {
        ++iLine;
        std::string bytes;
        if (!EncodeBatchFileText(FormatBatchJobLine(item), bytes))
        {
            strError = wxString::Format(_("Document %d of the batch job holds a character that a "
                                          "batch job file cannot hold."),
                                        iLine);
            return false;
        }
        data += bytes;
        data += "\r\n";
    }
    if (!files::WriteFileAtomically(strPath, data))
    {
        strError = FileErrorReason(errno);
        return false;
    }
    return true;
}

bool ReadBatchJobFile(const std::string& strPath, CBatchFileContents& contents, wxString& strError)
{
    contents = CBatchFileContents();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(strPath.c_str(), "rb"));
    if (!file)
    {
        strError = FileErrorReason(errno);
        return false;
    }
    std::string data;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        data.append(buffer, got);
    if (std::ferror(file.get()))
    {
        strError = FileErrorReason(errno);
        return false;
    }

    int iLine = 0;
    std::size_t start = 0;
    while (start < data.size())
    {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        ++iLine;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        CBatchJobItem item;
        if (ParseBatchJobLine(DecodeBatchFileText(line), item) && AcceptLoadedItem(item))
            contents.m_Items.push_back(item);
        else
            contents.m_BadLines.push_back(iLine);
    }
    return true;
}
