#pragma once
// What a print job takes from the print dialog, and how it reaches the print
// system (CUPS): the page range the document is cut to, and the job options.

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxPrintDialogData;

using CPrintOptions = std::vector<std::pair<std::string, std::string>>;

struct CPrintJob
{
    std::string m_strPrinter; // empty: the default destination
    int m_iFirstPage = 1;     // 1-based, inclusive: the span of the pages
    int m_iLastPage = 1;
    std::string m_strPageList;   // the pages when they are not one run ("1-2,5"), else empty
    std::string m_strOutputFile; // printing to a file: its path, else empty
    CPrintOptions m_options;     // CUPS job options
};

// The 1-based pages the dialog names, in the order given: every page of the
// ranges the user typed (the desktop's dialog takes several), else its from
// and to pages when the user chose a range, else 1 to its highest page (or to
// iDocumentPages when it names none). Pages outside 1..highest are dropped.
std::vector<int> ChosenPages(const wxPrintDialogData& data, int iDocumentPages);

// The dialog's printer, pages (ChosenPages) and options: copies, colour,
// duplex, orientation, paper, and the desktop dialog's page set, order, pages
// per sheet and the printer's own options.
CPrintJob BuildPrintJob(const wxPrintDialogData& data, int iDocumentPages);

// Hands a file to the print system; the job id, 0 on failure.
using CPrintSubmitter =
    std::function<int(const std::string& strPrinter, const std::string& strFile,
                      const std::string& strTitle, const CPrintOptions& options)>;
int SubmitPrintFile(const std::string& strPrinter, const std::string& strFile,
                    const std::string& strTitle, const CPrintOptions& options);
// Test seam: where print files go instead of CUPS (empty: CUPS again).
void SetPrintSubmitterForTesting(CPrintSubmitter submitter);
