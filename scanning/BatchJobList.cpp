/*
 * Computes page totals and the collation order of a batch job, steps page counts, and builds an
 * entry's date text and tooltip. Scan totals and page order both count pages through
 * BatchEntryPages, so they agree on entries below one page. The functions keep no state.
 */
#include "scanning/BatchJobList.h"

#include "resources/Resources.h"

#include <algorithm>
#include <climits>
#include <wx/translation.h>

int BatchEntryPages(const CBatchJobItem& item)
{
    return std::max(item.m_iPages, 1);
}

int BatchScanPages(const std::vector<CBatchJobItem>& job)
{
    // Summed in 64 bits, so that large counts are capped at INT_MAX instead of overflowing int.
    long long total = 0;
    for (const CBatchJobItem& item : job)
        total += BatchEntryPages(item);
    return int(std::min<long long>(total, INT_MAX));
}

long long SumOfPageCounts(const std::vector<CBatchJobItem>& job)
{
    // Nothing is raised to one here: counts 3, 0 and -1 give 2, while BatchScanPages gives 5.
    long long total = 0;
    for (const CBatchJobItem& item : job)
        total += item.m_iPages;
    return total;
}

std::vector<int> BatchPageOrder(const std::vector<CBatchJobItem>& job, bool bReverse)
{
    const int iTotal = BatchScanPages(job);
    int iFronts = 0;
    // Rounded up because an odd count ends on a front; no index is set aside for its missing back.
    for (const CBatchJobItem& item : job)
        iFronts += (BatchEntryPages(item) + 1) / 2;
    std::vector<int> order;
    order.reserve(std::size_t(iTotal));
    int iFront = 0;
    // Entries of 3 and 2 pages have fronts 0 to 2 and backs 3 and 4. The order is 0, 3, 1, 2, 4,
    // or 0, 4, 1, 2, 3 in reverse.
    int iBack = bReverse ? std::max(iTotal - 1, 0) : iFronts;
    for (const CBatchJobItem& item : job)
    {
        const int iPages = BatchEntryPages(item);
        for (int j = 0; j < iPages && int(order.size()) < iTotal; ++j)
        {
            if (j % 2 == 0)
                order.push_back(iFront++);
            else
                order.push_back(bReverse ? iBack-- : iBack++);
        }
    }
    return order;
}

int IncrementPageCount(int iPages)
{
    return iPages >= 99 ? 1 : iPages + 1;
}

int DecrementPageCount(int iPages)
{
    return iPages <= 1 ? 99 : iPages - 1;
}

wxString BatchDateText(const wxDateTime& date)
{
    if (!date.IsValid())
        return _("Invalid DateTime");
    return date.Format("%x");
}

wxString BatchItemTip(const CBatchJobItem& item)
{
    wxArrayString lines;
    lines.Add(res::Format(32786, {item.m_strAccountName}));
    if (!item.m_strAccountNumber.empty())
        lines.Add(res::Format(32787, {item.m_strAccountNumber}));
    if (!item.m_strInvoiceNumber.empty())
        lines.Add(res::Format(32799, {item.m_strInvoiceNumber}));
    lines.Add(res::Format(32789, {BatchDateText(item.m_dtDate)}));
    if (!item.m_strNotes.empty())
        lines.Add(res::Format(32800, {item.m_strNotes}));
    // Shows the stored count, even one below the single page a scan would use.
    lines.Add(res::Format(32791, {wxString::Format("%d", item.m_iPages)}));
    wxString tip;
    for (const wxString& line : lines)
        tip += (tip.empty() ? "" : "\r\n") + line;
    return tip;
}
