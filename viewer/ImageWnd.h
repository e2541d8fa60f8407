#pragma once
// CImageWnd: the image viewer's page. Shows one page of a document (a
// multi-page TIFF, a PDF rendered page by page, or any image file) in one of
// five fit modes, scrolled and drag-scrolled when it is larger than the
// window, or the raw bitmap a scan is delivering. Also draws a page for
// printing and composes the page's tooltip.
//
// Loading a page may run Ghostscript, which pumps events. While it does, the
// control's top-level window is disabled and calls that would change the
// document are deferred until the load is over; the owner asks IsBusy()
// before it destroys the window.

#include "platform/imaging/ImagingTypes.h"
#include "viewer/FitGeometry.h"
#include "viewer/PageToolTip.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/window.h>

class CDebugLog;
class CMultiPageBitmap;
class wxDC;
typedef struct _cairo_surface cairo_surface_t;
namespace imaging
{
class Bitmap;
}

// A page as the toolkit paints it: an image surface of its own.
struct CSurfaceRelease
{
    void operator()(cairo_surface_t* pSurface) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CSurfaceRelease>;

class CImageWnd : public wxWindow
{
  public:
    CImageWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
    ~CImageWnd() override;

    // Opens the document at page (0-based; a page out of range opens the first).
    // FALSE when it cannot be read: the control then shows no page.
    bool Open(const std::string& strPath, int iPage);
    // Forgets the document and the scan image.
    void Close();
    // Shows a scan as it arrives. The rows are copied at once, first row in
    // memory at the top. Null bits keep the scan image shown so far.
    void SetDib(const imaging::BITMAPINFO* pInfo, const void* pBits);

    void SetFitMode(int iMode);
    int GetFitMode() const { return m_iFitMode; }
    // Ignored in preview state and for an index out of range. The page is
    // painted with the window's next update: the owner shows it together with
    // its own controls, in one pass.
    void SetPage(int iIndex);
    bool NextPage();
    bool PrevPage();

    // 0 in preview state, else the current page (-1 without a document).
    int GetCurrentPage() const;
    // 1 in preview state, else the page count.
    unsigned GetPageCount() const;
    // The document's image description; empty in preview state.
    wxString GetNotes() const;
    const std::string& GetPath() const { return m_strPath; }
    bool IsPreview() const { return m_pScanImage != nullptr; }
    wxString GetToolTipText() const;

    // Draws page (0-based) of the document on a printer page: as large as
    // the printable area allows at the page's physical aspect, from its
    // top-left corner. Writes the steps to log when one is given. FALSE when
    // the page cannot be read or drawn.
    bool PrintPage(wxDC& dc, int iPage, CDebugLog* pLog);
    // Releases what printing held.
    void EndPrinting();

    // A page is being loaded (events may be pumped meanwhile).
    bool IsBusy() const { return m_iBusy > 0; }
    // Runs once the current load is over (at once when there is none).
    void CallWhenIdle(std::function<void()> action);

    // The geometry of the page as now drawn.
    wxSize GetDisplaySize() const { return m_DisplaySize; }
    wxPoint GetScrollPositions() const { return m_Position; }
    wxPoint GetScrollMaxima() const { return m_Maximum; }

    // Paints the client area on dc (the paint handler's work).
    void Draw(wxDC& dc);

    // Scrolls an axis as a scroll bar request would.
    void DoScroll(int orient, fit::EScrollRequest request, int thumb = 0);

    // How documents are opened; tests put a loader of their own here.
    using DocumentLoader = std::function<std::unique_ptr<CMultiPageBitmap>(const std::string&)>;
    static void SetDocumentLoader(DocumentLoader loader);

  private:
    class CBusy;
    struct CNextPage;

    bool SelectPage(int iIndex);
    void ReadPagesAhead();
    void ReadPageAhead(int iIndex);
    void ReleaseCache();
    void UpdateGeometry();
    void UpdateBars();
    void SetBar(int orient, int display, int client, int position);
    void HideBar(int orient);
    bool RenderCache();
    void ApplyScanImage(std::unique_ptr<imaging::Bitmap> image);
    void DrawPage(wxDC& dc, const wxPoint& origin);
    void DrawPreview(wxDC& dc);
    CPageToolTipInfo GetToolTipInfo() const;
    void UpdateToolTip();
    void RefreshFocusFrame();
    const imaging::Bitmap* CurrentImage() const;
    fit::CPageMetrics CurrentMetrics() const;
    bool DragEnabled() const { return m_Maximum.x > 0 || m_Maximum.y > 0; }

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTopLevelMoved(wxEvent& event);
    // The display's resolution, kept until the window may have moved to
    // another monitor or the monitors changed (asking the display is a round
    // trip to it).
    wxSize DisplayDpi();
    wxSize m_Dpi;
    wxWindow* m_pTopLevel = nullptr; // whose moves make m_Dpi unknown
    void OnScroll(wxScrollWinEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void OnFocus(wxFocusEvent& event);

    int m_iCurrentPage = -1;
    int m_iFitMode = fit::kBestFit;
    std::unique_ptr<imaging::Bitmap> m_pScanImage;
    std::unique_ptr<CMultiPageBitmap> m_pDocument;
    unsigned m_uPageCount = 0;
    std::string m_strPath;
    imaging::GUID m_FrameDimension;
    wxSize m_DisplaySize;
    wxPoint m_Position;
    wxPoint m_Maximum;
    bool m_bDragging = false;
    wxPoint m_DragAnchor;
    wxString m_strNotes;
    wxCursor m_HandCursor;
    wxCursor m_GrabCursor;
    SurfacePtr m_pCached;
    int m_iBusy = 0;
    static constexpr std::chrono::milliseconds kPreviewInterval{50};
    std::chrono::steady_clock::time_point m_LastPreviewPaint{};
    // What the tooltip and the scroll bars were last set to.
    std::optional<CPageToolTipInfo> m_ToolTipInfo;
    bool m_bBarHidden[2] = {false, false};
    std::vector<std::function<void()>> m_WhenIdle;
    std::unique_ptr<CMultiPageBitmap> m_pPrintDocument;
    std::vector<std::unique_ptr<CNextPage>> m_Ahead;
    // The scaled page the read ahead made, for the page now shown.
    SurfacePtr m_pReadAhead;
    int m_iReadAheadAlgorithm = 0;
};
