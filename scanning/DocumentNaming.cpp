/*
 * Turns a document's fields and the stored naming settings into a file name, a path and a one-line
 * description. A file name starts from the date text, to which ComposeDocumentFileName adds the
 * other parts in front or behind. RefusedDocumentName is the gate for paths: BuildDocumentPath
 * gives up with an empty string when it names a refused part. Both compose the name from the same
 * fields and settings, and must go on doing so, or the name that was checked is not the name that
 * is used.
 */
#include "scanning/DocumentNaming.h"

#include "core/Repository.h"

#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "scanning/FileNameRules.h"

namespace
{

// GTK sets the user's locale at start-up, so strftime's %b is not English.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// For "A\B\C" this gives "A" and LastSegment gives "C"; a number without a backslash is returned
// whole by both.
wxString FirstSegment(const wxString& number)
{
    int pos = number.Find('\\');
    return pos == wxNOT_FOUND ? number : number.Left(static_cast<size_t>(pos));
}

wxString LastSegment(const wxString& number)
{
    int pos = number.Find('\\', true);
    return pos == wxNOT_FOUND ? number : number.Mid(static_cast<size_t>(pos) + 1);
}

void Append(wxString& name, const wxString& sep, const wxString& part)
{
    name = name + sep + part;
}

void Prepend(wxString& name, const wxString& sep, const wxString& part)
{
    name = part + sep + name;
}

} // namespace

wxString FormatDateByIndex(const wxDateTime& date, int iIndex)
{
    if (!date.IsValid())
        return "Invalid DateTime";
    wxDateTime::Tm tm = date.GetTm();
    int year = tm.year;
    // wxDateTime counts months from 0, so March arrives as 2, prints as 03 and finds its name at
    // kMonths[2].
    int month = static_cast<int>(tm.mon) + 1;
    int day = tm.mday;
    wxString mon = kMonths[month - 1];
    switch (iIndex)
    {
    case 1:
        return wxString::Format("%s-%02d-%04d", mon, day, year);
    case 2:
        return wxString::Format("%04d-%s-%02d", year, mon, day);
    // The formats from here to 6 leave the day out, so documents of one month share the same date
    // text.
    case 3:
        return wxString::Format("%s-%04d", mon, year);
    case 4:
        return wxString::Format("%02d-%04d", month, year);
    case 5:
        return wxString::Format("%04d-%02d", year, month);
    case 6:
        return wxString::Format("%04d-%s", year, mon);
    default:
        return wxString::Format("%04d-%02d-%02d", year, month, day);
    }
}

wxString FormatDocumentDate(const wxDateTime& date)
{
    return FormatDateByIndex(date, ReadSetting(settings::DateFormat, 0));
}

CNamingSettings CNamingSettings::FromProfile()
{
    CNamingSettings naming;
    // The fallbacks equal the defaults of the struct, so a profile without these settings gives
    // the date and the invoice number joined by a blank.
    naming.m_strWordSeparator = ReadSetting(settings::WordSeparator, " ");
    naming.m_iInvoiceSetting = ReadSetting(settings::InvoiceSetting, 0);
    naming.m_iAccountNumberSetting = ReadSetting(settings::AccountNumberSetting, 0);
    naming.m_iAccountNameSetting = ReadSetting(settings::AccountNameSetting, 0);
    return naming;
}

wxString ComposeDocumentFileName(const wxString& strDate, const wxString& strInvoiceNumber,
                                 const wxString& strAccountNumber, const wxString& strAccountName,
                                 const CNamingSettings& naming)
{
    const wxString& sep = naming.m_strWordSeparator;
    // The parts are added in the order invoice number, account number, account name, and that
    // order decides the result. With settings 1, 4 and 2 and a blank as separator, the fields
    // "17", "N1\N2" and "Acme" give "17 DATE", then "N1 17 DATE", then "Acme N1 17 DATE".
    wxString name = strDate;
    // Each part put first goes in front of everything built so far.
    if (!strInvoiceNumber.empty())
    {
        switch (naming.m_iInvoiceSetting)
        {
        case 1:
            Prepend(name, sep, strInvoiceNumber);
            break;
        case 2:
            break;
        // Any value other than 1 and 2 appends, while unknown values of the two account settings
        // leave their part out.
        default:
            Append(name, sep, strInvoiceNumber);
            break;
        }
    }
    if (!strAccountNumber.empty())
    {
        switch (naming.m_iAccountNumberSetting)
        {
        case 1:
            Append(name, sep, LastSegment(strAccountNumber));
            break;
        case 2:
            Prepend(name, sep, LastSegment(strAccountNumber));
            break;
        case 3:
            Append(name, sep, FirstSegment(strAccountNumber));
            break;
        case 4:
            Prepend(name, sep, FirstSegment(strAccountNumber));
            break;
        default:
            break;
        }
    }
    if (!strAccountName.empty())
    {
        switch (naming.m_iAccountNameSetting)
        {
        case 1:
            Append(name, sep, strAccountName);
            break;
        case 2:
            Prepend(name, sep, strAccountName);
            break;
        default:
            break;
        }
    }
    return name;
}

wxString RefusedDocumentName(const CBatchJobItem& fields)
{
    if (!fields.m_strAccountName.empty() && !IsSafePathComponent(fields.m_strAccountName))
        return fields.m_strAccountName;
    for (const wxString& segment : SplitAccountNumber(fields.m_strAccountNumber))
    {
        if (!IsSafePathComponent(segment))
            return segment;
    }
    const wxString name = ComposeDocumentFileName(
        FormatDocumentDate(fields.m_dtDate), fields.m_strInvoiceNumber, fields.m_strAccountNumber,
        fields.m_strAccountName, CNamingSettings::FromProfile());
    // This also covers the invoice number and the word separator, which are not checked on their
    // own. An empty name is reported as two quote characters, because an empty result means that
    // nothing is refused.
    if (!IsSafePathComponent(name))
        return name.empty() ? wxString("\"\"") : name;
    return wxString();
}

std::string BuildDocumentPath(const std::string& strBillsFolder, const CBatchJobItem& fields,
                              const wxString& strExtension, bool bCreateFolders)
{
    // Fields may come from a batch job file: none of them may lead out of the
    // account's folder.
    if (strBillsFolder.empty() || !RefusedDocumentName(fields).empty())
        return std::string();
    std::string folder = strBillsFolder;
    if (!fields.m_strAccountName.empty())
        folder = files::JoinPath(folder, ToPath(fields.m_strAccountName));
    for (const wxString& segment : SplitAccountNumber(fields.m_strAccountNumber))
        folder = files::JoinPath(folder, ToPath(segment));
    const wxString name = ComposeDocumentFileName(
        FormatDocumentDate(fields.m_dtDate), fields.m_strInvoiceNumber, fields.m_strAccountNumber,
        fields.m_strAccountName, CNamingSettings::FromProfile());

    // Creation failures are not reported here: writing the document fails later.
    if (bCreateFolders)
    {
        // Asked before MakeDirectories, which makes the bills folder along with the rest of the
        // path; afterwards a new folder could not be told from an old one.
        const bool bNewBillsFolder = !files::FileExists(strBillsFolder);
        files::MakeDirectories(folder);
        if (bNewBillsFolder)
            EnsureRepository(strBillsFolder);
    }
    return files::JoinPath(folder, ToPath(name + strExtension));
}

wxString GetDocumentDescription(const CBatchJobItem& fields)
{
    // The number is used whole here, unlike in the file name: "Acme", "N1\N2" and "17" give "Acme
    // N1\N2 17 DATE".
    wxString s = fields.m_strAccountName;
    if (!fields.m_strAccountNumber.empty())
        s += " " + fields.m_strAccountNumber;
    if (!fields.m_strInvoiceNumber.empty())
        s += " " + fields.m_strInvoiceNumber;
    return s + " " + FormatDocumentDate(fields.m_dtDate);
}
