#include "viewer/ImagePrintout.h"

#include "core/DebugLog.h"
#include "resources/Resources.h"
#include "viewer/ImageWnd.h"
#include "viewer/PrintStatusDlg.h"

#include <wx/evtloop.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#include <wx/gtk/print.h>
#endif

namespace
{

#ifdef __WXGTK__
wxGtkPrintNativeData* GtkNativeData(const wxPrintData& data)
{
    // Not wxDynamicCast: it casts down before it checks the class, which is
    // undefined when the data is of another kind (the PostScript printer's).
    return dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
}
#endif

} // namespace

CImagePrintout::CImagePrintout(const wxString& strTitle, CImageWnd* pImage, std::vector<int> pages,
                               CPrintStatusDlg* pStatus, CDebugLog* pLog)
    : wxPrintout(strTitle), m_pImage(pImage), m_Pages(std::move(pages)), m_pStatus(pStatus),
      m_pLog(pLog)
{
}

int CImagePrintout::DocumentPage(int page) const
{
    if (page < 1 || page > static_cast<int>(m_Pages.size()))
        return -1;
    return m_Pages[page - 1];
}

void CImagePrintout::PrintAllPages(wxPrintDialogData& data)
{
#ifdef __WXGTK__
    wxPrintData& printData = data.GetPrintData();
    printData.ConvertToNative();
    if (wxGtkPrintNativeData* native = GtkNativeData(printData))
    {
        if (GtkPrintSettings* settings = native->GetPrintConfig())
            gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
    }
#else
    (void)data;
#endif
}

void CImagePrintout::StopJob()
{
#ifdef __WXGTK__
    // The toolkit's job ignores what the printout answers; it is cancelled
    // through its operation, which discards what was drawn.
    if (wxGtkPrintNativeData* native = GtkNativeData(m_PrintData))
    {
        if (GtkPrintOperation* operation = native->GetPrintJob())
            gtk_print_operation_cancel(operation);
    }
#endif
}

bool CImagePrintout::Cancelled() const
{
    return m_pStatus && m_pStatus->IsCancelled();
}

void CImagePrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    // The printout offers only the chosen pages, numbered from 1: the printer
    // prints all it offers.
    const int count = static_cast<int>(m_Pages.size());
    *minPage = count > 0 ? 1 : 0;
    *maxPage = count;
    *pageFrom = *minPage;
    *pageTo = count;
}

bool CImagePrintout::HasPage(int page)
{
    if (Cancelled() || m_iFailedPage != 0)
    {
        // The toolkit asks before every page and would send an empty one for
        // each refusal: the job itself must stop.
        StopJob();
        return false;
    }
    return DocumentPage(page) >= 0;
}

bool CImagePrintout::OnBeginDocument(int, int)
{
    // The job is named by the viewer's caption alone.
    wxDC* dc = GetDC();
    if (!dc || !dc->IsOk() || !dc->StartDoc(GetTitle()))
    {
        m_bStartFailed = true;
        return false;
    }
    if (m_pLog)
        m_pLog->Write("dc.StartDoc(strTitle) succeeded.");
    return true;
}

void CImagePrintout::OnEndDocument()
{
    wxPrintout::OnEndDocument();
    if (m_pLog)
        m_pLog->Write("iEndDoc == %d", GetDC() && GetDC()->IsOk() ? 1 : 0);
}

void CImagePrintout::PumpStatusWindow()
{
    // The rest of the program is disabled meanwhile, so only the status
    // window takes input.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
    {
        if (!loop->IsYielding())
            loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
    }
}

bool CImagePrintout::OnPrintPage(int page)
{
    PumpStatusWindow();
    const int index = DocumentPage(page);
    if (Cancelled() || index < 0)
    {
        StopJob();
        return false;
    }
    wxDC* dc = GetDC();
    if (m_pLog)
        m_pLog->Write("dc.StartPage() == %d", dc && dc->IsOk() ? 1 : 0);
    if (m_pStatus)
    {
        wxString text = res::String(61507);
        text.Replace("%u", wxString::Format("%d", index + 1));
        m_pStatus->SetPage(text);
    }
    if (!dc || !m_pImage->PrintPage(*dc, index, m_pLog))
    {
        m_iFailedPage = index + 1;
        StopJob();
        return false;
    }
    if (m_pLog)
        m_pLog->Write("PrintPage succeeded.");
    ++m_iPagesPrinted;
    PumpStatusWindow();
    if (Cancelled())
        StopJob();
    return true;
}
