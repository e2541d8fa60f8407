#pragma once
// The rules of a batch job apart from any window: page totals, the page order
// of a collated batch, the page-count keys of the job editor, the date text
// and the tooltip of one entry.

#include "scanning/BatchJobItem.h"

#include <vector>
#include <wx/string.h>

// Pages an entry takes from a batch scan. A job file may hold any count; an
// entry below one page still gets one, so that the pages of the entries after
// it are not shifted and the count scanned matches the count split.
int BatchEntryPages(const CBatchJobItem& item);
// The pages a batch scan asks for: the sum of BatchEntryPages, at most INT_MAX.
int BatchScanPages(const std::vector<CBatchJobItem>& job);
// The editor's total: the sum of the page counts as they stand.
long long SumOfPageCounts(const std::vector<CBatchJobItem>& job);

// The page order of a collated batch: entry k is the 0-based index, in the
// scanned TIFF, of the k-th page of the batch. The stack was scanned fronts
// first, then backs; each entry takes a front, then a back, in turn. With
// bReverse the backs arrive last page first.
std::vector<int> BatchPageOrder(const std::vector<CBatchJobItem>& job, bool bReverse);

// "+" and "-" on a page count in the job editor: 1..99, wrapping round.
int IncrementPageCount(int iPages);
int DecrementPageCount(int iPages);

// The date as the user's locale writes a short date; "Invalid DateTime" (in
// the language in use) for an invalid date.
wxString BatchDateText(const wxDateTime& date);

// The tooltip of one entry, its lines joined by CR LF.
wxString BatchItemTip(const CBatchJobItem& item);
