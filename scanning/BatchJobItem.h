#pragma once
// The fields of one document: what names and files it. One record per batch
// job entry; the scan page's own fields make one for the current document.

#include <wx/datetime.h>
#include <wx/string.h>

class CBatchJobItem
{
  public:
    CBatchJobItem() = default;
    // An invalid date (wxDefaultDateTime) is a date that could not be read.
    CBatchJobItem(const wxString& strAccountName, const wxString& strAccountNumber,
                  const wxDateTime& dtDate, const wxString& strInvoiceNumber,
                  const wxString& strNotes, int iPages)
        : m_strAccountName(strAccountName), m_strAccountNumber(strAccountNumber),
          m_strInvoiceNumber(strInvoiceNumber), m_dtDate(dtDate), m_strNotes(strNotes),
          m_iPages(iPages)
    {
    }
    virtual ~CBatchJobItem() = default;
    CBatchJobItem(const CBatchJobItem&) = default;
    CBatchJobItem& operator=(const CBatchJobItem&) = default;

    wxString m_strAccountName;
    // Nested number folders are joined by "\" (Home\Meter 7).
    wxString m_strAccountNumber;
    wxString m_strInvoiceNumber;
    wxDateTime m_dtDate;
    wxString m_strNotes;
    int m_iPages = 1;
};
