#pragma once
// CImagePrintout: the print job of chosen pages of the viewer's document
// (0-based, in the order given). Each page is drawn by the image control; the
// status window shows the page and its Cancel stops the job before the next
// page. A page that cannot be drawn stops the job.

#include <vector>
#include <wx/print.h>

class CDebugLog;
class CImageWnd;
class CPrintStatusDlg;

class CImagePrintout : public wxPrintout
{
  public:
    CImagePrintout(const wxString& strTitle, CImageWnd* pImage, std::vector<int> pages,
                   CPrintStatusDlg* pStatus, CDebugLog* pLog);

    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnBeginDocument(int startPage, int endPage) override;
    void OnEndDocument() override;
    bool OnPrintPage(int page) override;

    bool StartFailed() const { return m_bStartFailed; }
    // The 1-based page that could not be printed; 0 when none failed.
    int FailedPage() const { return m_iFailedPage; }
    int PagesPrinted() const { return m_iPagesPrinted; }
    bool Cancelled() const;

    // The job's printer settings, through which a running job is stopped.
    void SetPrintData(const wxPrintData& data) { m_PrintData = data; }
    // Makes the toolkit print every page the printout offers: the pages the
    // user chose are the printout's own, and must not be chosen twice.
    static void PrintAllPages(wxPrintDialogData& data);

  private:
    // Ends the job now: the pages drawn so far are not sent either.
    void StopJob();
    // Lets the status window's Cancel be pressed while pages are sent.
    void PumpStatusWindow();

    // The document's page of a printout page (1-based), -1 for none.
    int DocumentPage(int page) const;

    CImageWnd* m_pImage;
    std::vector<int> m_Pages;
    CPrintStatusDlg* m_pStatus;
    CDebugLog* m_pLog;
    bool m_bStartFailed = false;
    int m_iFailedPage = 0;
    int m_iPagesPrinted = 0;
    wxPrintData m_PrintData;
};
