#include "documents/PdfPrint.h"

#include <cups/cups.h>
#include <mutex>
#include <wx/cmndata.h>

namespace
{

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
        if (!fallback)
            return 0;
        printer = fallback;
    }
    cups_option_t* list = nullptr;
    int count = 0;
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    const int job = cupsPrintFile(printer.c_str(), strFile.c_str(), strTitle.c_str(), count, list);
    cupsFreeOptions(count, list);
    return job;
}

} // namespace

CPrintJob BuildPrintJob(const wxPrintDialogData& data, int iDocumentPages)
{
    CPrintJob job;
    // wxPrintDialogData offers its print data only as a mutable reference.
    const wxPrintData& print = const_cast<wxPrintDialogData&>(data).GetPrintData();
    job.m_strPrinter = std::string(print.GetPrinterName().utf8_str());
    const int last = data.GetMaxPage() > 0 ? data.GetMaxPage() : iDocumentPages;
    if (!data.GetAllPages() && !data.GetSelection() && data.GetFromPage() > 0)
    {
        job.m_iFirstPage = data.GetFromPage();
        job.m_iLastPage = data.GetToPage() > 0 ? data.GetToPage() : job.m_iFirstPage;
    }
    else
    {
        job.m_iFirstPage = 1;
        job.m_iLastPage = last;
    }
    const int copies = data.GetNoCopies() > 0 ? data.GetNoCopies() : 1;
    job.m_options.push_back({"copies", std::to_string(copies)});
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
    job.m_options.push_back(
        {"orientation-requested", print.GetOrientation() == wxLANDSCAPE ? "4" : "3"});
    if (const char* media = MediaName(print.GetPaperId()))
        job.m_options.push_back({"media", media});
    return job;
}

int SubmitPrintFile(const std::string& strPrinter, const std::string& strFile,
                    const std::string& strTitle, const CPrintOptions& options)
{
    CPrintSubmitter submitter;
    {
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
