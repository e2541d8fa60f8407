#pragma once
// The one naming rule of documents: the seven date formats, the file name made
// of date, invoice number, account number and account name, the document's
// path below the bills folder, and its one-line description.

#include "scanning/BatchJobItem.h"

#include <string>
#include <wx/datetime.h>
#include <wx/string.h>

// Date format index: 0 (and any other value) %Y-%m-%d, 1 %b-%d-%Y, 2 %Y-%b-%d,
// 3 %b-%Y, 4 %m-%Y, 5 %Y-%m, 6 %Y-%b. Month names are always English. An
// invalid date gives "Invalid DateTime".
wxString FormatDateByIndex(const wxDateTime& date, int iIndex);
// FormatDateByIndex with "Filing Settings"`DateFormat`.
wxString FormatDocumentDate(const wxDateTime& date);

// "Filing Settings" values that shape a file name.
struct CNamingSettings
{
    wxString m_strWordSeparator = " ";
    int m_iInvoiceSetting = 0; // 0 append, 1 first, 2 leave out
    int m_iAccountNumberSetting =
        0; // 0 out, 1 append last, 2 last first, 3 append first, 4 first first
    int m_iAccountNameSetting = 0; // 0 out, 1 append, 2 first

    static CNamingSettings FromProfile();
};

// The file name without extension, built on the date text.
wxString ComposeDocumentFileName(const wxString& strDate, const wxString& strInvoiceNumber,
                                 const wxString& strAccountNumber, const wxString& strAccountName,
                                 const CNamingSettings& naming);

// <bills>/<account name>/<number folders>/<file name><extension>, from the
// document's own fields and the profile's naming settings. The extension (with
// its dot) is always added. With bCreateFolders every missing folder of the
// path is made. Empty when a field would leave the account's folder or make a
// hidden entry (a name beginning with ".", a "/" in it).
// The first name of the document's path that cannot be one in the bills
// folder (the account name, a segment of the account number, the composed
// file name); empty when BuildDocumentPath can make the path.
wxString RefusedDocumentName(const CBatchJobItem& fields);

std::string BuildDocumentPath(const std::string& strBillsFolder, const CBatchJobItem& fields,
                              const wxString& strExtension, bool bCreateFolders);

// Account name, whole number (backslashes kept), invoice number and the
// document date, joined by single blanks whatever the word separator; an empty
// number or invoice number is left out. The viewer's caption and the TIFF
// description.
wxString GetDocumentDescription(const CBatchJobItem& fields);
