#pragma once
// The TWAIN scan flow of the scan page: the commands that start a scan (Scan
// New, Append, Rescan the last page, Scan and append a set number of pages,
// the scanner's own interface, Append pages from a file), one acquisition's
// set-up, the session's progress and image-done callbacks, the deferred
// continuation with its countdown between flatbed pages, and the filing of
// the finished scan.
//
// The document's path and fields are taken when the command starts and stay
// for the whole scan: the file the user was asked about is the file filed.
// An existing document the user agreed to overwrite is replaced only once
// the new one is complete.

#include "devices/FuncData.h"
#include "scanning/BatchJobItem.h"
#include "scanning/Filing.h"
#include "scanning/ImagePreparation.h"
#include "scanning/ScanPlan.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

class CTallyraPPG;
class wxWindow;
class CTwainSession;
class CTwainMsgWnd;

// A viewer that also shows a scan while it arrives (the rows are copied).
class CScanImageDisplay
{
  public:
    virtual ~CScanImageDisplay() = default;
    virtual void ShowScanImage(const wxString& strDescription, const void* pBits,
                               const imaging::BITMAPINFO* pHeader, unsigned captionId) = 0;
};

class CScanFlow
{
  public:
    explicit CScanFlow(CTallyraPPG& page);
    ~CScanFlow();
    CScanFlow(const CScanFlow&) = delete;
    CScanFlow& operator=(const CScanFlow&) = delete;

    // The commands.
    void OnScanNew();
    void OnAppend();
    void OnScanSetNumberOfPages();
    void OnRescanLastPage();
    void OnScanOwnInterface();
    void OnAppendSetNumberOfPages();
    void OnAppendPagesFromFile();
    void AppendFromFile(const std::string& strSource);
    // Scans the whole batch job in one run (the pages of every entry into one
    // temporary TIFF); the filing splits them over the entries.
    void ScanBatchJob();

    // Sets up and starts one acquisition of iCount pages (kAllPages, 1 for a
    // rescan, n for a set number); bNewScan starts a new temporary TIFF.
    void Scan(int iCount, bool bNewScan);

    // The session's callbacks and the deferred calls; the user pointer is the flow.
    static long OnXFerProgress(void* pBits, imaging::BITMAPINFOHEADER* pHeader, bool bDone,
                               FuncQueue* pQueue, void* pUserData, long lPercent);
    static int OnXFerDone(HGLOBAL hDib, int iPending, FuncQueue* pQueue, void* pUserData);
    static long OnScanContinue(WPARAM wParam, LPARAM lParam, FuncQueue* pQueue, void* pUserData);
    static long OnScanComplete(WPARAM wParam, LPARAM lParam, FuncQueue* pQueue, void* pUserData);
    // The steps of a batch run: after every batch page, and from the queue
    // with the batch index (wParam) and the pending transfers (lParam).
    static long OnBatchScan(WPARAM wParam, LPARAM lParam, FuncQueue* pQueue, void* pUserData);
    static long OnBatchScanContinue(WPARAM wParam, LPARAM lParam, FuncQueue* pQueue,
                                    void* pUserData);

    // Files the temporary TIFF of iPages pages; always empties strPath and
    // returns the page to idle. While the batch job has entries the pages are
    // split over them, and the job is emptied once pages were filed.
    void ProcessScannedPages(std::string& strPath, int iPages);
    // Files the n pages of a batch scan as one document per batch entry, each
    // named from its entry. Pages that no document took (a cancel, a failure,
    // more pages than the job asked for) stay in the temporary TIFF, and the
    // user is told where; otherwise the temporary TIFF is deleted.
    void SaveBatchScan(const std::string& strPath, int n);

    // Destroys the message window of the last acquisition and with it its session.
    void DestroyTwain();
    // While the page is up and idle: the viewer's window (making it takes
    // longer than a sheet's transfer) and the transfer's wait cursor (the
    // session's first loads the cursor theme) are made ahead of the next scan.
    void PrepareForScan();

    // What a scanned page of these fields is described as (its TIFF
    // description, title and page name): the notes when the page shows the
    // notes field and they are not empty, otherwise the document's description.
    wxString ScannedPageDescription(const CBatchJobItem& fields) const;

    // What the user is told when no scanner can be found (both layers).
    static constexpr unsigned kIdsNoScanner = 9110;
    static void TellNoScanner(wxWindow* pParent);
    // After a scan that stopped early: how many pages were kept, and where.
    void TellPagesKept(int iPages, const std::string& strDocument, bool bAdded);

    // The page-count question of the set-number commands (n on OK), and the
    // countdown between flatbed pages (wxID_OK or wxID_CANCEL); tests answer
    // them instead.
    std::function<bool(int& iPages)> m_AskPageCount;
    std::function<int(const wxString& strPrompt, int iTimeout)> m_RunCountdown;

    CScanState m_State;
    std::string m_strImgTmpPath;
    std::unique_ptr<CTwainSession> m_pTwain;
    CTwainMsgWnd* m_pTwainMsgWnd = nullptr;
    CImagePreparation m_Preparation;

    const std::string& GetDocumentPath() const { return m_strDocumentPath; }

  private:
    // Reads the fields and takes the document's path; for the new-document
    // commands asks about an existing file. FALSE: no scan.
    bool PrepareNewDocument(ReplaceMode replace);
    bool TakeDocument();
    void SetUpCapabilities();
    void OnProgress(void* pBits, imaging::BITMAPINFOHEADER* pHeader, long lPercent);
    int OnImageDone(HGLOBAL hDib, int iPending);
    void OnContinue(int iPagesLeft);
    void OnFeederRanOut();
    void OnBatchPage();
    void OnBatchContinue(int iIndex, int iPending);
    void ScanComplete();
    void ClearViewer();
    void ShowDocument(int iPage);
    void DropEmptyTemporaryFile();

    CTallyraPPG& m_Page;
    std::string m_strDocumentPath;
    CBatchJobItem m_Fields;
    // Read at each acquisition's start, for the transfer's progress.
    bool m_bShowImageWhileScanning = true;
    wxString m_strScanDescription;
    ReplaceMode m_replace = ReplaceMode::None;
};

// Gives the page its scan flow: the flow's commands become the page's, and
// the flow lives as long as the page (or the caller's copy).
std::shared_ptr<CScanFlow> AttachScanFlow(CTallyraPPG& page);
// The flow attached to the page (the settings command destroys its session
// pair when the settings sheet closes); null when none is.
std::shared_ptr<CScanFlow> FindScanFlow(const CTallyraPPG& page);
