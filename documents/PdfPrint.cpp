/*
 * Turns the settings of a print dialog into a CPrintJob and passes finished files to CUPS.
 * BuildPrintJob gets the page numbers from ChosenPages, reduces them to a span and, where the span
 * does not say enough, a page list, then collects the job options, those of the GTK dialog last.
 * SubmitPrintFile is a separate step that takes the printer, file and options, and sends them to
 * CUPS or to the submitter set for tests. That submitter is the only state shared between calls,
 * and a mutex guards it.
 */
#include "documents/PdfPrint.h"

#include <algorithm>
#include <cups/cups.h>
#include <mutex>
#include <wx/cmndata.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#include <wx/gtk/print.h>
#endif

namespace
{

// Held only while g_TestSubmitter is copied or replaced, not while a submitter runs.
std::mutex g_SubmitterLock;
CPrintSubmitter g_TestSubmitter;

// IPP media names of the paper sizes the dialog offers most.
const char* MediaName(wxPaperSize paper)
{
    switch (paper)
    {
    case wxPAPER_LETTER:
        return "na_letter_8.5x11in";
    case wxPAPER_LEGAL:
        return "na_legal_8.5x14in";
    case wxPAPER_EXECUTIVE:
        return "na_executive_7.25x10.5in";
    case wxPAPER_A3:
        return "iso_a3_297x420mm";
    case wxPAPER_A4:
        return "iso_a4_210x297mm";
    case wxPAPER_A5:
        return "iso_a5_148x210mm";
    case wxPAPER_B5:
        return "iso_b5_176x250mm";
    case wxPAPER_ENV_10:
        return "na_number-10_4.125x9.5in";
    default:
        // No name means that BuildPrintJob adds no "media" option, which leaves the paper to the
        // print system.
        return nullptr;
    }
}

int SubmitToCups(const std::string& strPrinter, const std::string& strFile,
                 const std::string& strTitle, const CPrintOptions& options)
{
    std::string printer = strPrinter;
    if (printer.empty())
    {
        const char* fallback = cupsGetDefault();
        // With no printer named and no default destination there is nowhere to print, so this
        // counts as a failure.
        if (!fallback)
            return 0;
        printer = fallback;
    }
    cups_option_t* list = nullptr;
    int count = 0;
    // cupsAddOption may move the list and returns its new length, so both go into the next call. A
    // name that is already there gets the new value, so the later of two equal options wins.
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    const int job = cupsPrintFile(printer.c_str(), strFile.c_str(), strTitle.c_str(), count, list);
    cupsFreeOptions(count, list);
    return job;
}

#ifdef __WXGTK__
// The desktop dialog's settings, when the data came from it.
GtkPrintSettings* DialogSettings(const wxPrintDialogData& data)
{
    // wxPrintDialogData offers its print data only as a mutable reference.
    auto* native = wxDynamicCast(
        const_cast<wxPrintDialogData&>(data).GetPrintData().GetNativeData(), wxGtkPrintNativeData);
    // Null when the data holds no GTK settings; callers then do without them.
    return native ? native->GetPrintConfig() : nullptr;
}
#endif

// "1-3,5" for the pages 1, 2, 3, 5.
std::string PageList(const std::vector<int>& pages)
{
    std::string list;
    for (std::size_t i = 0; i < pages.size();)
    {
        std::size_t j = i;
        // A run goes on only while each page is one above the last. Descending or repeated pages
        // stay separate: 3, 2, 2 gives "3,2,2".
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        if (!list.empty())
            list += ',';
        list += std::to_string(pages[i]);
        if (j > i)
            list += '-' + std::to_string(pages[j]);
        i = j + 1;
    }
    return list;
}

// The desktop dialog's layout choices and the printer's own options, as CUPS
// job options.
void AddDialogOptions(const wxPrintDialogData& data, CPrintOptions& options)
{
#ifdef __WXGTK__
    GtkPrintSettings* settings = DialogSettings(data);
    if (!settings)
        return;
    switch (gtk_print_settings_get_page_set(settings))
    {
    case GTK_PAGE_SET_EVEN:
        options.push_back({"page-set", "even"});
        break;
    case GTK_PAGE_SET_ODD:
        options.push_back({"page-set", "odd"});
        break;
    default:
        break;
    }
    if (gtk_print_settings_get_reverse(settings))
        options.push_back({"outputorder", "reverse"});
    const int up = gtk_print_settings_get_number_up(settings);
    // One page per sheet is the normal case and needs no option.
    if (up > 1)
        options.push_back({"number-up", std::to_string(up)});
    // The options of the printer's own driver, as the dialog's Advanced page
    // stores them.
    gtk_print_settings_foreach(
        settings,
        [](const gchar* key, const gchar* value, gpointer user)
        {
            // The lambda captures nothing because GTK takes a plain function pointer; the option
            // list arrives through user instead. A key "cups-Resolution" becomes the option
            // "Resolution", and empty values are left out.
            const std::string name = key;
            if (name.rfind("cups-", 0) == 0 && name.size() > 5 && value && *value)
                static_cast<CPrintOptions*>(user)->push_back({name.substr(5), value});
        },
        &options);
#else
    (void)data;
    (void)options;
#endif
}

} // namespace

std::vector<int> ChosenPages(const wxPrintDialogData& data, int iDocumentPages)
{
    const int last = data.GetMaxPage() > 0 ? data.GetMaxPage() : iDocumentPages;
    std::vector<int> pages;
    // Clips to 1..last: with 10 pages, a range of 8 to 20 adds 8, 9 and 10, and a range of 12 to
    // 15 adds nothing.
    auto add = [&](int from, int to)
    {
        for (int page = std::max(from, 1); page <= std::min(to, last); ++page)
            pages.push_back(page);
    };
#ifdef __WXGTK__
    GtkPrintSettings* settings = DialogSettings(data);
    if (!data.GetAllPages() && settings &&
        gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES)
    {
        gint count = 0;
        GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
        // GTK counts pages from 0 and marks an open end with a negative number, so start 2 with
        // end -1 means page 3 to the last.
        for (gint i = 0; i < count; ++i)
            add(ranges[i].start + 1, ranges[i].end < 0 ? last : ranges[i].end + 1);
        g_free(ranges);
        // Returns even when clipping left no page, so that ranges outside the document do not fall
        // through to printing everything.
        if (count > 0)
            return pages;
    }
#endif
    // A start page without an end page means that single page.
    if (!data.GetAllPages() && !data.GetSelection() && data.GetFromPage() > 0)
        add(data.GetFromPage(), data.GetToPage() > 0 ? data.GetToPage() : data.GetFromPage());
    else
        add(1, last);
    return pages;
}

CPrintJob BuildPrintJob(const wxPrintDialogData& data, int iDocumentPages)
{
    CPrintJob job;
    // wxPrintDialogData offers its print data only as a mutable reference.
    const wxPrintData& print = const_cast<wxPrintDialogData&>(data).GetPrintData();
    job.m_strPrinter = std::string(print.GetPrinterName().utf8_str());
    const int last = data.GetMaxPage() > 0 ? data.GetMaxPage() : iDocumentPages;
    if (last <= 0 && (data.GetAllPages() || data.GetFromPage() <= 0))
    {
        // No page count known: every page of the document.
        job.m_iFirstPage = 1;
        // The span 1 to 0 stands for the whole document here, unlike the 2 to 1 below, which
        // stands for no page. Keep the two apart.
        job.m_iLastPage = 0;
    }
    else
    {
        // A range outside the document leaves no page: first after last.
        const std::vector<int> pages =
            ChosenPages(data, last > 0 ? last : std::max(data.GetToPage(), data.GetFromPage()));
        job.m_iFirstPage = pages.empty() ? 2 : *std::min_element(pages.begin(), pages.end());
        job.m_iLastPage = pages.empty() ? 1 : *std::max_element(pages.begin(), pages.end());
        // Several runs, or one out of order: the list says which pages, in order.
        const std::string list = PageList(pages);
        // A single page or one rising run is fully told by the span: "3" or "2-4" sets no list.
        // Pages 5, 6, 1, 2 have the span 1 to 6 and need "5-6,1-2".
        if (!pages.empty() && list != PageList({job.m_iFirstPage}) &&
            list != std::to_string(job.m_iFirstPage) + '-' + std::to_string(job.m_iLastPage))
            job.m_strPageList = list;
    }
    if (print.GetPrintMode() == wxPRINT_MODE_FILE)
        job.m_strOutputFile = std::string(print.GetFilename().utf8_str());
    const int copies = data.GetNoCopies() > 0 ? data.GetNoCopies() : 1;
    job.m_options.push_back({"copies", std::to_string(copies)});
    // Collating means something only with more than one copy.
    if (copies > 1)
        job.m_options.push_back({"multiple-document-handling",
                                 data.GetCollate() ? "separate-documents-collated-copies"
                                                   : "separate-documents-uncollated-copies"});
    if (!print.GetColour())
        job.m_options.push_back({"print-color-mode", "monochrome"});
    switch (print.GetDuplex())
    {
    case wxDUPLEX_HORIZONTAL:
        job.m_options.push_back({"sides", "two-sided-short-edge"});
        break;
    case wxDUPLEX_VERTICAL:
        job.m_options.push_back({"sides", "two-sided-long-edge"});
        break;
    default:
        job.m_options.push_back({"sides", "one-sided"});
        break;
    }
    // IPP numbers the orientations: 4 is landscape, 3 portrait.
    job.m_options.push_back(
        {"orientation-requested", print.GetOrientation() == wxLANDSCAPE ? "4" : "3"});
    if (const char* media = MediaName(print.GetPaperId()))
        job.m_options.push_back({"media", media});
    // Comes last, so that where the printer's own option has the same name as one above,
    // SubmitToCups lets the printer's option win.
    AddDialogOptions(data, job.m_options);
    return job;
}

int SubmitPrintFile(const std::string& strPrinter, const std::string& strFile,
                    const std::string& strTitle, const CPrintOptions& options)
{
    CPrintSubmitter submitter;
    {
        // The submitter is copied under the lock and called outside it, so a slow one blocks
        // nobody and it may itself call SetPrintSubmitterForTesting.
        std::lock_guard<std::mutex> lock(g_SubmitterLock);
        submitter = g_TestSubmitter;
    }
    if (submitter)
        return submitter(strPrinter, strFile, strTitle, options);
    return SubmitToCups(strPrinter, strFile, strTitle, options);
}

void SetPrintSubmitterForTesting(CPrintSubmitter submitter)
{
    std::lock_guard<std::mutex> lock(g_SubmitterLock);
    g_TestSubmitter = std::move(submitter);
}
