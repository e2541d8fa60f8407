/*
 * Shows one page of a document, or a scan picture in its place, in a scrolling window, and prints
 * the document's pages. Selecting a page or fit mode fixes the display size and scroll range; the
 * next paint then renders the page once into a cairo surface, which later paints reuse until the
 * size, mode or page changes. Threads meanwhile read and scale the following TIFF pages, each
 * writing only to its own record, which the window's thread reads after joining. While a document
 * or page loads, the window counts as busy, and opening, closing, page and mode changes wait in a
 * queue that runs afterwards in order.
 */
#include "viewer/ImageWnd.h"

#include "controls/PaintNow.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/imaging/Bitmap.h"
#include "resources/Resources.h"
#include "viewer/PageScaling.h"
#include "viewer/PageToolTip.h"

#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <vector>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace
{

// One loader shared by all windows. It is a local static, so it exists before its first use
// however early SetDocumentLoader is called; an empty function stands for the plain reading in
// LoadDocument.
CImageWnd::DocumentLoader& Loader()
{
    static CImageWnd::DocumentLoader loader;
    return loader;
}

std::unique_ptr<CMultiPageBitmap> LoadDocument(const std::string& strPath)
{
    // A loader that was set replaces the file reading altogether: when it returns null, the load
    // has failed and FromFile is not tried.
    if (Loader())
        return Loader()(strPath);
    return CMultiPageBitmap::FromFile(strPath);
}

// A property item of the image, as bytes; empty when it has none.
std::vector<std::uint8_t> ReadProperty(const imaging::Bitmap& image, imaging::PROPID id,
                                       std::uint16_t& type)
{
    std::vector<std::uint8_t> value;
    unsigned size = image.GetPropertyItemSize(id);
    // The reported size covers the PropertyItem header and its value together, so anything smaller
    // than the header holds no item.
    if (size < sizeof(imaging::PropertyItem))
        return value;
    std::vector<std::uint8_t> buffer(size);
    auto* item = reinterpret_cast<imaging::PropertyItem*>(buffer.data());
    if (image.GetPropertyItem(id, size, item) != imaging::Ok || !item->value)
        return value;
    // The item's own length is bounded by what the buffer can hold behind the header. Were the
    // header 24 bytes, a size of 40 would leave at most 16 bytes, whatever length the item states.
    std::size_t length = std::min<std::size_t>(item->length, size - sizeof(imaging::PropertyItem));
    const auto* bytes = static_cast<const std::uint8_t*>(item->value);
    value.assign(bytes, bytes + length);
    // The type is set only on success. Callers start it at 0, so after a failure it matches
    // neither of the types they test for.
    type = item->type;
    return value;
}

bool ReadCompression(const imaging::Bitmap& image, int& compression)
{
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value = ReadProperty(image, imaging::PropertyTagCompression, type);
    if (type == imaging::PropertyTagTypeShort && value.size() >= 2)
    {
        std::uint16_t v;
        std::memcpy(&v, value.data(), 2);
        compression = v;
        return true;
    }
    if (type == imaging::PropertyTagTypeLong && value.size() >= 4)
    {
        std::uint32_t v;
        std::memcpy(&v, value.data(), 4);
        // A 32-bit value can exceed an int; it is capped at INT_MAX so that the cast cannot turn
        // it negative.
        compression = static_cast<int>(std::min<std::uint32_t>(v, INT_MAX));
        return true;
    }
    return false;
}

wxString ReadDescription(const imaging::Bitmap& image)
{
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value =
        ReadProperty(image, imaging::PropertyTagImageDescription, type);
    // The text ends at its first NUL or at the item's length.
    auto end = std::find(value.begin(), value.end(), std::uint8_t(0));
    std::string text(value.begin(), end);
    wxString result = wxString::FromUTF8(text);
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8. Such text is read again
    // as Latin-1, where each byte is a character: a lone 0xE9, for example, is refused by the
    // first reading and becomes an e with acute accent in the second.
    if (result.empty() && !text.empty())
        result = wxString(text.c_str(), wxConvISO8859_1);
    return result;
}

// Samples image into a w x h picture, one source pixel per target pixel.
wxImage SampleNearest(const imaging::Bitmap& image, const wxSize& size)
{
    wxImage out(size.x, size.y, false);
    const imaging::ImageData& data = image.Data();
    if (!out.IsOk() || data.m_iWidth <= 0 || data.m_iHeight <= 0)
        return out;
    unsigned char* rgb = out.GetData();
    // The source column for each target column is worked out once, not again for every row. With
    // 1000 source pixels on 400 target pixels, x = 3 takes column 7 and the last, x = 399, takes
    // 997, so the index stays inside the row. The product is 64 bits wide because it can pass the
    // range of int.
    std::vector<int> columns(size.x);
    for (int x = 0; x < size.x; ++x)
        columns[x] = static_cast<int>(static_cast<long long>(x) * data.m_iWidth / size.x);
    for (int y = 0; y < size.y; ++y)
    {
        int sy = static_cast<int>(static_cast<long long>(y) * data.m_iHeight / size.y);
        for (int x = 0; x < size.x; ++x)
        {
            imaging::ARGB c = data.GetARGB(columns[x], sy);
            *rgb++ = (c >> 16) & 0xff;
            *rgb++ = (c >> 8) & 0xff;
            *rgb++ = c & 0xff;
        }
    }
    return out;
}

// The page as drawn at display size with the setting's resampling: straight
// from its rows, or through a full copy for pages with alpha (which keeps it).
wxImage RenderPage(const imaging::Bitmap& image, const wxSize& display, int algorithm)
{
    const imaging::ImageData& page = image.Data();
    // Shrinking in one direction is enough: a page drawn wider but lower than its pixels counts as
    // shrinking when the resampling quality is chosen.
    const bool bShrinking = display.x < page.m_iWidth || display.y < page.m_iHeight;
    const wxImageResizeQuality quality = fit::ResizeQuality(algorithm, bShrinking);
    if (CanScalePage(page))
        return ScalePage(page, display, quality);
    wxImage picture = image.ToWxImage();
    if (picture.IsOk() && picture.GetSize() != display)
        picture.Rescale(display.x, display.y, quality);
    return picture;
}

// The picture as an image surface: what painting it takes, done once (and
// off the window's thread for pages read ahead). Colours with alpha are
// premultiplied as the toolkit's own conversion does.
SurfacePtr ToSurface(const wxImage& picture)
{
    if (!picture.IsOk())
        return nullptr;
    const int w = picture.GetWidth(), h = picture.GetHeight();
    // The choice of format carries on to painting: DrawPage lays white under the page only for
    // ARGB32 and leaves it out under RGB24. A picture without alpha must therefore stay RGB24 to
    // be painted in one go.
    const bool bAlpha = picture.HasAlpha();
    SurfacePtr surface(
        cairo_image_surface_create(bAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
    // without the second it may go on using an older copy of them.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* rgb = picture.GetData();
    const unsigned char* alpha = bAlpha ? picture.GetAlpha() : nullptr;
    for (int y = 0; y < h; ++y)
    {
        // Rows are found by the stride, which may be larger than four bytes times the width. The
        // offset is computed as ptrdiff_t so that a tall picture does not overflow an int.
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x, rgb += 3)
        {
            std::uint32_t r = rgb[0], g = rgb[1], b = rgb[2], a = 0xff;
            if (alpha)
            {
                a = *alpha++;
                auto multiply = [a](std::uint32_t c)
                {
                    // Division by 255 with rounding, done with shifts. For c = 200 and a = 128, t
                    // is 25728, t >> 8 is 100, and (100 + 25728) >> 8 gives 100, where the exact
                    // value is 100.4. With a = 255 the colour comes out unchanged, and with a = 0
                    // it becomes 0.
                    const std::uint32_t t = c * a + 0x80;
                    return ((t >> 8) + t) >> 8;
                };
                r = multiply(r);
                g = multiply(g);
                b = multiply(b);
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Pages up to this size are read ahead (a 300 dpi letter page of 8 bits is
// 8.4 MB); larger ones would hold too much memory several times.
constexpr std::size_t kMaxReadAheadBytes = std::size_t(16) << 20;
// Pages read ahead at once, each on a thread: a user who steps as fast as the
// pages can be shown finds the next one read even when a page takes longer to
// read than to show (a busy machine).
constexpr int kPagesAhead = 4;

} // namespace

// Gives up the reference that the owning pointer holds. Cairo counts references, so a surface
// still used as the source of a drawing context lives on until that context lets go of it.
void CSurfaceRelease::operator()(cairo_surface_t* pSurface) const
{
    cairo_surface_destroy(pSurface);
}

namespace
{

// A thread with a small stack, joined at the latest when it goes. The C
// library keeps small stacks for the next thread; a default one (8 MB) it
// unmaps at the join, which flushes the address translations of every
// processor the program runs on. When no thread can be made, the work runs
// at once.
class CReaderThread
{
  public:
    CReaderThread() = default;
    explicit CReaderThread(std::function<void()> work)
    {
        // The work goes to the heap because pthread_create passes a single pointer. Run takes
        // ownership of it on either path, on the new thread or on this one when none could be
        // made, so it is freed exactly once.
        auto* pWork = new std::function<void()>(std::move(work));
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kStackSize);
        m_bRunning = ::pthread_create(&m_Thread, &attr, &CReaderThread::Run, pWork) == 0;
        pthread_attr_destroy(&attr);
        if (!m_bRunning)
            Run(pWork);
    }
    ~CReaderThread() { Join(); }
    CReaderThread(const CReaderThread&) = delete;
    CReaderThread& operator=(const CReaderThread&) = delete;

    void Join()
    {
        // A thread may be joined only once. The flag makes a second Join, such as the destructor's
        // after an earlier Wait, do nothing; it also skips the join when the work ran at once.
        if (m_bRunning)
            ::pthread_join(m_Thread, nullptr);
        m_bRunning = false;
    }

  private:
    static constexpr std::size_t kStackSize = 1024 * 1024;

    static void* Run(void* pWork)
    {
        std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(pWork));
        (*work)();
        return nullptr;
    }

    pthread_t m_Thread{};
    bool m_bRunning = false;
};

} // namespace

// A page after the one shown, read from its TIFF document and scaled on a
// thread of its own while the user looks at the shown one: stepping forward
// then costs no decoding.
struct CImageWnd::CNextPage
{
    // Blocks the calling thread until the read is over. The fields filled by the thread have no
    // lock, so they may be looked at only after this call; the join also makes its writes visible.
    void Wait()
    {
        if (m_Thread)
            m_Thread->Join();
    }

    // The request as it stood when the read began. The thread works from these copies and not from
    // the window's members, and SelectPage compares them with the present state to see whether the
    // scaled picture still fits.
    int m_iIndex = -1;
    std::string m_strPath;
    int m_iFitMode = 0;
    wxSize m_Client;
    wxSize m_Dpi;
    int m_iAlgorithm = 0;
    // Filled by the thread.
    std::unique_ptr<CMultiPageBitmap> m_pPage;
    wxSize m_Display;
    SurfacePtr m_pScaled;
    // Last: joined before the rest goes.
    std::unique_ptr<CReaderThread> m_Thread;
};

// A page load in progress: the top-level window is disabled so that no input
// reaches the viewer while events are pumped, and what was asked for meanwhile
// runs when the load is over.
class CImageWnd::CBusy
{
  public:
    explicit CBusy(CImageWnd* pWnd) : m_pWnd(pWnd)
    {
        // Loads can nest: Open holds one CBusy while SelectPage makes a second, taking the count
        // from 1 to 2 and back to 1. Only the outermost one disables the window and enables it
        // again.
        if (m_pWnd->m_iBusy++ == 0)
        {
            m_pTop = wxGetTopLevelParent(m_pWnd);
            // A window that was already disabled, for instance during a transfer, must stay so
            // after the load; only what was disabled here is enabled again.
            m_bWasEnabled = m_pTop && m_pTop->IsEnabled();
            if (m_bWasEnabled)
                m_pTop->Disable();
        }
    }
    ~CBusy()
    {
        if (--m_pWnd->m_iBusy > 0)
            return;
        if (m_bWasEnabled)
            m_pTop->Enable();
        // The list is taken over first, so actions that find the window busy again start a new
        // list. CallAfter posts them to the event loop in their order instead of running them
        // here: when this destructor runs inside Open, the geometry and tooltip of the new
        // document are still to be updated.
        std::vector<std::function<void()>> actions;
        actions.swap(m_pWnd->m_WhenIdle);
        for (auto& action : actions)
            m_pWnd->CallAfter(std::move(action));
    }
    CBusy(const CBusy&) = delete;
    CBusy& operator=(const CBusy&) = delete;

  private:
    CImageWnd* m_pWnd;
    wxWindow* m_pTop = nullptr;
    bool m_bWasEnabled = false;
};

CImageWnd::CImageWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size,
               wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE)
{
    // The buffered paint context used in OnPaint needs this style. The background is then not
    // erased before painting, so Draw has to cover the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_HandCursor = res::Cursor(121);
    if (!m_HandCursor.IsOk())
        m_HandCursor = wxCursor(wxCURSOR_HAND);
    m_GrabCursor = res::Cursor(120);
    if (!m_GrabCursor.IsOk())
        m_GrabCursor = wxCursor(wxCURSOR_HAND);
    HideBar(wxHORIZONTAL);
    HideBar(wxVERTICAL);

    Bind(wxEVT_PAINT, &CImageWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CImageWnd::OnSize, this);
    // The display's resolution is asked again once the window may be on
    // another monitor, or the monitors changed.
    auto forgetDpi = [this](wxEvent& event)
    {
        event.Skip();
        // An empty size means not known; DisplayDpi asks the toolkit again at its next use.
        m_Dpi = wxSize();
    };
    Bind(wxEVT_DPI_CHANGED, forgetDpi);
    // Moves are reported to the top-level window, not to this child. The window is remembered
    // because the destructor must take both handlers off again: a move after this window has gone
    // would otherwise call into a dead object.
    m_pTopLevel = wxGetTopLevelParent(this);
    if (m_pTopLevel)
    {
        m_pTopLevel->Bind(wxEVT_MOVE, &CImageWnd::OnTopLevelMoved, this);
        m_pTopLevel->Bind(wxEVT_DISPLAY_CHANGED, &CImageWnd::OnTopLevelMoved, this);
    }
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CImageWnd::OnScroll, this);
    Bind(wxEVT_KEY_DOWN, &CImageWnd::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CImageWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CImageWnd::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CImageWnd::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CImageWnd::OnCaptureLost, this);
    Bind(wxEVT_SET_CURSOR, &CImageWnd::OnSetCursor, this);
    Bind(wxEVT_SET_FOCUS, &CImageWnd::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CImageWnd::OnFocus, this);
}

CImageWnd::~CImageWnd()
{
    if (m_pTopLevel)
    {
        m_pTopLevel->Unbind(wxEVT_MOVE, &CImageWnd::OnTopLevelMoved, this);
        m_pTopLevel->Unbind(wxEVT_DISPLAY_CHANGED, &CImageWnd::OnTopLevelMoved, this);
    }
    // A window must not be destroyed while it holds the mouse capture, which is the case when it
    // goes in the middle of a drag.
    if (HasCapture())
        ReleaseMouse();
    // Waits for reads still running, since each record joins its thread as it is destroyed.
    m_Ahead.clear();
}

void CImageWnd::SetDocumentLoader(DocumentLoader loader)
{
    // Takes effect for documents loaded from now on, the printing copy included. The pages read
    // ahead do not go through it; ReadPageAhead uses CImageIO directly.
    Loader() = std::move(loader);
}

void CImageWnd::CallWhenIdle(std::function<void()> action)
{
    // Runs the action before returning when nothing loads, and otherwise after the load. Since it
    // may run later, an action must hold copies of its arguments and not references to the
    // caller's.
    if (IsBusy())
        m_WhenIdle.push_back(std::move(action));
    else
        action();
}

// Replaces what is shown by the document at strPath. False means either that the document could
// not be loaded or that the call was put off because a load is running; in the second case it
// opens later without a further report.
bool CImageWnd::Open(const std::string& strPath, int iPage)
{
    if (IsBusy())
    {
        CallWhenIdle([this, strPath, iPage] { Open(strPath, iPage); });
        return false;
    }
    // The former document goes before the new one is read, so a failed load leaves the window
    // empty and not with the old pages.
    Close();
    wxBusyCursor wait;
    {
        // Loading and counting the pages of a PDF run the interpreter.
        CBusy busy(this);
        std::unique_ptr<CMultiPageBitmap> document = LoadDocument(strPath);
        imaging::GUID dimension{};
        unsigned count = 0;
        if (document)
        {
            // Only the first frame dimension is asked for. It is kept in m_FrameDimension because
            // later page selections, on the shown document and on the printing one, must name it.
            if (document->GetFrameDimensionsCount() > 0)
                document->GetFrameDimensionsList(&dimension, 1);
            count = document->GetFrameCount(&dimension);
        }
        // The members are set only for a document with at least one page; any other is dropped at
        // the end of the block and the window stays in the state Close left.
        if (count > 0)
        {
            m_pDocument = std::move(document);
            m_FrameDimension = dimension;
            m_uPageCount = count;
            m_strPath = strPath;
            m_strNotes = ReadDescription(*m_pDocument);
            // The first page is current until another is selected. With three pages, iPage 2 shows
            // the last one, while 3 or -1 stays on the first; so does a page that fails to load,
            // and Open still returns true.
            m_iCurrentPage = 0;
            if (iPage > 0 && static_cast<unsigned>(iPage) < m_uPageCount)
                SelectPage(iPage);
        }
    }
    UpdateGeometry();
    UpdateToolTip();
    Refresh(false);
    return m_pDocument != nullptr;
}

void CImageWnd::Close()
{
    if (IsBusy())
    {
        CallWhenIdle([this] { Close(); });
        return;
    }
    ReleaseCache();
    // This waits for the threads still reading pages of the document.
    m_Ahead.clear();
    m_pReadAhead.reset();
    m_pScanImage.reset();
    m_pDocument.reset();
    m_pPrintDocument.reset();
    // Page -1 with a count of 0 is the state without a document: CurrentImage then returns null,
    // and the range checks in SetPage and PrintPage refuse every page number.
    m_iCurrentPage = -1;
    m_uPageCount = 0;
    m_strPath.clear();
    m_strNotes.clear();
    m_FrameDimension = imaging::GUID{};
    m_DisplaySize = wxSize();
    m_Position = m_Maximum = wxPoint();
    HideBar(wxHORIZONTAL);
    HideBar(wxVERTICAL);
    UpdateToolTip();
    Refresh(false);
}

void CImageWnd::SetDib(const imaging::BITMAPINFO* pInfo, const void* pBits)
{
    std::unique_ptr<imaging::Bitmap> image;
    if (pInfo && pBits)
    {
        const imaging::BITMAPINFOHEADER& header = pInfo->bmiHeader;
        // The header's stated size decides how much is copied below, so it must lie within these
        // bounds. A height of INT_MIN is refused because its absolute value does not fit in an
        // int.
        if (header.biSize >= sizeof(imaging::BITMAPINFOHEADER) && header.biSize <= 124 &&
            header.biHeight != INT_MIN)
        {
            // A colour count of 0 means a full palette for images of up to 8 bits: 2 entries at 1
            // bit, 256 at 8 bits. Deeper images with 0 have none. The cap of 256 bounds the copy
            // when the header states more.
            std::size_t colors = header.biClrUsed;
            if (colors == 0 && header.biBitCount <= 8)
                colors = std::size_t(1) << header.biBitCount;
            colors = std::min<std::size_t>(colors, 256);
            // With BI_BITFIELDS, three colour masks of four bytes each stand between the header
            // and the palette.
            std::size_t masks = header.biCompression == imaging::BI_BITFIELDS ? 12 : 0;
            // Header and palette are copied so that the rows can be read as
            // top-down (first row in memory at the top) without touching the
            // caller's header; the layer copies the rows.
            std::vector<std::uint8_t> copy(header.biSize + masks + 4 * colors + 4);
            // For a 40-byte header at 8 bits without masks, 40 + 1024 bytes are copied. The
            // caller's memory must hold the header, masks and palette in full.
            std::memcpy(copy.data(), pInfo, header.biSize + masks + 4 * colors);
            auto* info = reinterpret_cast<imaging::BITMAPINFO*>(copy.data());
            info->bmiHeader.biSize = sizeof(imaging::BITMAPINFOHEADER);
            // A longer header is cut to the basic one, so masks and palette must move up to follow
            // it directly. From a 108-byte header, 1024 bytes of palette go from offset 108 to
            // offset 40; the ranges overlap, which memmove allows and memcpy does not.
            if (header.biSize > sizeof(imaging::BITMAPINFOHEADER))
                std::memmove(copy.data() + sizeof(imaging::BITMAPINFOHEADER),
                             copy.data() + header.biSize, masks + 4 * colors);
            // A negative height marks the rows as top-down; abs makes the result negative
            // whichever sign the caller used.
            info->bmiHeader.biHeight = -std::abs(header.biHeight);
            image = imaging::Bitmap::FromBITMAPINFO(info, pBits);
        }
    }
    // The picture is built before this check because the caller's rows may be gone by the time a
    // queued action runs.
    if (IsBusy())
    {
        // std::function needs a callable that can be copied, which a captured unique_ptr prevents.
        // The shared holder can be copied, and the image is moved out of it when the action runs.
        auto holder = std::make_shared<std::unique_ptr<imaging::Bitmap>>(std::move(image));
        CallWhenIdle([this, holder] { ApplyScanImage(std::move(*holder)); });
        return;
    }
    ApplyScanImage(std::move(image));
}

// A null image leaves the scan picture shown before in place and only repaints. An open document
// is kept too, but CurrentImage prefers the scan picture until Close drops both.
void CImageWnd::ApplyScanImage(std::unique_ptr<imaging::Bitmap> image)
{
    ReleaseCache();
    if (image)
        m_pScanImage = std::move(image);
    // A scan picture has no scroll range or stored display size: DrawPreview fits it to the window
    // at each paint.
    m_DisplaySize = wxSize();
    m_Position = m_Maximum = wxPoint();
    HideBar(wxHORIZONTAL);
    HideBar(wxVERTICAL);
    UpdateToolTip();
    Refresh(false);
    // A transfer sends its image many times a second: it is painted at once
    // at most every kPreviewInterval, and otherwise with the next events.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_LastPreviewPaint >= kPreviewInterval)
    {
        m_LastPreviewPaint = now;
        PaintNow(*this);
    }
}

void CImageWnd::SetFitMode(int iMode)
{
    if (IsBusy())
    {
        CallWhenIdle([this, iMode] { SetFitMode(iMode); });
        return;
    }
    ReleaseCache();
    m_iFitMode = fit::NormalizeFitMode(iMode);
    // A new mode starts at the top left corner, since a position in the old display size means
    // nothing in the new one.
    m_Position = wxPoint();
    UpdateGeometry();
    Refresh(false);
}

// Makes a page current, from the pages read ahead when it is there and by loading it otherwise.
// Callers check the range. On failure the shown page, its rendering and its scroll position stay
// as they were; the caller updates the geometry after success.
bool CImageWnd::SelectPage(int iIndex)
{
    if (!m_pDocument)
        return false;
    imaging::Status status = imaging::GenericError;
    std::unique_ptr<CNextPage> next;
    // Moving the match out leaves a null entry, which the erase below removes along with pages
    // that no longer lie ahead. Going from page 3 to 5 with 4 to 7 read, 5 is taken, 4 is dropped,
    // and 6 and 7 stay. Dropping an entry waits for its thread.
    for (std::unique_ptr<CNextPage>& ahead : m_Ahead)
        if (ahead->m_iIndex == iIndex && ahead->m_strPath == m_strPath)
            next = std::move(ahead);
    // What is not ahead of the new page is of no more use.
    std::erase_if(
        m_Ahead, [iIndex](const std::unique_ptr<CNextPage>& ahead)
        { return !ahead || ahead->m_iIndex <= iIndex || ahead->m_iIndex > iIndex + kPagesAhead; });
    if (next)
    {
        next->Wait();
        // A failed read leaves m_pPage null; the status then stays an error and the page is loaded
        // in the ordinary way below.
        if (next->m_pPage)
            status =
                m_pDocument->AdoptFrame(static_cast<unsigned>(iIndex), std::move(next->m_pPage));
    }
    if (status != imaging::Ok)
    {
        // The scaled picture belongs to the page that could not be adopted; without the record,
        // the test further down cannot pick it up.
        next.reset();
        wxBusyCursor wait;
        CBusy busy(this);
        status = m_pDocument->SelectActiveFrame(&m_FrameDimension, static_cast<unsigned>(iIndex));
    }
    if (status != imaging::Ok)
        return false;
    ReleaseCache();
    // A scaled page not drawn yet belongs to the page before.
    m_pReadAhead.reset();
    m_iCurrentPage = iIndex;
    m_Position = wxPoint();
    // Its scaled page serves when nothing of the display changed meanwhile.
    if (next && next->m_pScaled && next->m_iFitMode == m_iFitMode &&
        next->m_Client == GetClientSize() && next->m_Dpi == DisplayDpi())
    {
        // The surface waits here for the next paint. Its algorithm is kept beside it because the
        // setting may change before then, and RenderCache compares the two.
        m_pReadAhead = std::move(next->m_pScaled);
        m_iReadAheadAlgorithm = next->m_iAlgorithm;
    }
    return true;
}

void CImageWnd::ReadPagesAhead()
{
    // Only TIFF documents are read ahead. The byte size of the page shown stands for that of the
    // pages to come, whose sizes are not known before they are read.
    if (IsPreview() || !m_pDocument || !m_pDocument->IsDocumentBacked() ||
        CImageIO::GetDocumentType(m_strPath) != CImageIO::typeTIFF ||
        m_pDocument->Data().m_pixels.size() > kMaxReadAheadBytes)
        return;
    // On page 2 of 10, pages 3 to 6 are wanted; after a step to page 3, entries 4 to 6 are still
    // there and only 7 is started. Calling this twice for the same page starts nothing more, and a
    // failed read is not repeated while its entry remains.
    for (int index = m_iCurrentPage + 1;
         index <= m_iCurrentPage + kPagesAhead && static_cast<unsigned>(index) < m_uPageCount;
         ++index)
        if (std::none_of(m_Ahead.begin(), m_Ahead.end(),
                         [index](const std::unique_ptr<CNextPage>& ahead)
                         { return ahead->m_iIndex == index; }))
            ReadPageAhead(index);
}

void CImageWnd::ReadPageAhead(int iIndex)
{
    auto next = std::make_unique<CNextPage>();
    next->m_iIndex = iIndex;
    next->m_strPath = m_strPath;
    next->m_iFitMode = m_iFitMode;
    next->m_Client = GetClientSize();
    next->m_Dpi = DisplayDpi();
    // The setting, client size and resolution are read here, on the window's thread, so that the
    // reader has no need of the window.
    next->m_iAlgorithm = ReadSetting(settings::DisplayScaleAlgorithm, fit::kDefaultScaleAlgorithm);
    // The plain pointer stays valid when the owning pointer moves into m_Ahead, since only
    // ownership moves and not the record. The record cannot go before its thread has ended.
    CNextPage* pNext = next.get();
    next->m_Thread = std::make_unique<CReaderThread>(
        [pNext]
        {
            // The reader opens the file for itself and does not touch m_pDocument, which the
            // window may be painting from.
            CImageIO io(CImageIO::typeTIFF, false);
            pNext->m_pPage = io.LoadPage(pNext->m_strPath, pNext->m_iIndex);
            if (!pNext->m_pPage)
                return;
            fit::CPageMetrics metrics;
            metrics.m_Size =
                wxSize(int(pNext->m_pPage->GetWidth()), int(pNext->m_pPage->GetHeight()));
            metrics.m_dXRes = pNext->m_pPage->GetHorizontalResolution();
            metrics.m_dYRes = pNext->m_pPage->GetVerticalResolution();
            pNext->m_Display =
                fit::DisplaySize(pNext->m_iFitMode, metrics, pNext->m_Client, pNext->m_Dpi);
            // With an empty client area there is nothing to scale; the page itself is still kept
            // and saves the decoding.
            if (pNext->m_Display.x > 0 && pNext->m_Display.y > 0)
                pNext->m_pScaled =
                    ToSurface(RenderPage(*pNext->m_pPage, pNext->m_Display, pNext->m_iAlgorithm));
        });
    m_Ahead.push_back(std::move(next));
}

void CImageWnd::SetPage(int iIndex)
{
    if (IsBusy())
    {
        CallWhenIdle([this, iIndex] { SetPage(iIndex); });
        return;
    }
    // A number outside the document and the page already shown are both ignored silently.
    if (IsPreview() || !m_pDocument || iIndex == m_iCurrentPage || iIndex < 0 ||
        static_cast<unsigned>(iIndex) >= m_uPageCount)
        return;
    if (SelectPage(iIndex))
    {
        // This comes before reading ahead because scroll bars that appear or go change the client
        // size, which ReadPageAhead records and SelectPage later compares.
        UpdateGeometry();
        // Read while this one is drawn and shown.
        ReadPagesAhead();
        UpdateToolTip();
        Refresh(false);
    }
}

bool CImageWnd::NextPage()
{
    // A step asked for during a load is dropped here, not queued as a direct SetPage would be, so
    // repeated presses do not pile up.
    if (IsBusy() || IsPreview() || !m_pDocument ||
        static_cast<unsigned>(m_iCurrentPage + 1) >= m_uPageCount)
        return false;
    int before = m_iCurrentPage;
    SetPage(m_iCurrentPage + 1);
    // The comparison tells whether the page changed: SetPage reports nothing, and a page that
    // fails to load leaves the number as it was.
    return m_iCurrentPage != before;
}

bool CImageWnd::PrevPage()
{
    if (IsBusy() || IsPreview() || !m_pDocument || m_iCurrentPage <= 0)
        return false;
    int before = m_iCurrentPage;
    SetPage(m_iCurrentPage - 1);
    return m_iCurrentPage != before;
}

int CImageWnd::GetCurrentPage() const
{
    // A scan picture counts as page 0 of 1, whatever document lies beneath it.
    return IsPreview() ? 0 : m_iCurrentPage;
}

unsigned CImageWnd::GetPageCount() const
{
    return IsPreview() ? 1 : m_uPageCount;
}

wxString CImageWnd::GetNotes() const
{
    return IsPreview() ? wxString() : m_strNotes;
}

const imaging::Bitmap* CImageWnd::CurrentImage() const
{
    // The result still belongs to the window and may be used only until the picture or document is
    // replaced.
    if (m_pScanImage)
        return m_pScanImage.get();
    if (m_pDocument && m_iCurrentPage >= 0)
        return m_pDocument.get();
    return nullptr;
}

fit::CPageMetrics CImageWnd::CurrentMetrics() const
{
    fit::CPageMetrics metrics;
    if (const imaging::Bitmap* image = CurrentImage())
    {
        // Sizes arrive unsigned and are capped before the cast so that none turns negative.
        // Without an image the metrics keep their default values.
        metrics.m_Size = wxSize(static_cast<int>(std::min<unsigned>(image->GetWidth(), INT_MAX)),
                                static_cast<int>(std::min<unsigned>(image->GetHeight(), INT_MAX)));
        metrics.m_dXRes = image->GetHorizontalResolution();
        metrics.m_dYRes = image->GetVerticalResolution();
    }
    return metrics;
}

wxString CImageWnd::GetToolTipText() const
{
    return ComposePageToolTip(GetToolTipInfo());
}

CPageToolTipInfo CImageWnd::GetToolTipInfo() const
{
    CPageToolTipInfo info;
    info.m_iPage = GetCurrentPage();
    info.m_uPageCount = GetPageCount();
    if (const imaging::Bitmap* image = CurrentImage())
    {
        info.m_bHasImage = true;
        fit::CPageMetrics metrics = CurrentMetrics();
        info.m_iWidth = metrics.m_Size.x;
        info.m_iHeight = metrics.m_Size.y;
        info.m_iBitsPerPixel =
            static_cast<int>(imaging::GetPixelFormatSize(image->GetPixelFormat()));
        info.m_dXRes = metrics.m_dXRes;
        info.m_dYRes = metrics.m_dYRes;
        info.m_bHasCompression = ReadCompression(*image, info.m_iCompression);
    }
    return info;
}

void CImageWnd::UpdateToolTip()
{
    // A transfer's image arrives many times with the same facts.
    CPageToolTipInfo info = GetToolTipInfo();
    if (m_ToolTipInfo && *m_ToolTipInfo == info)
        return;
    m_ToolTipInfo = info;
    wxString text = ComposePageToolTip(info);
    if (text.empty())
        UnsetToolTip();
    else
        SetToolTip(text);
}

void CImageWnd::ReleaseCache()
{
    // Drops only the rendering in use. A scaled page still waiting in m_pReadAhead stays, because
    // RenderCache checks for itself whether it fits.
    m_pCached.reset();
}

void CImageWnd::HideBar(int orient)
{
    // Setting a bar emits the toolkit's signals even when nothing changes.
    bool& bHidden = m_bBarHidden[orient == wxVERTICAL ? 1 : 0];
    if (bHidden)
        return;
    SetScrollbar(orient, 0, 0, 0);
    bHidden = true;
}

void CImageWnd::SetBar(int orient, int display, int client, int position)
{
    if (display <= client || client <= 0)
        HideBar(orient);
    else
    {
        SetScrollbar(orient, position, client, display);
        // The flag must be cleared whenever a bar is set, or the next HideBar would take the bar
        // for hidden and leave it on screen. For a 1200-pixel page in an 800-pixel window the
        // thumb is 800 of 1200, which leaves positions 0 to 400.
        m_bBarHidden[orient == wxVERTICAL ? 1 : 0] = false;
    }
}

void CImageWnd::UpdateGeometry()
{
    if (IsPreview() || !CurrentImage())
    {
        m_DisplaySize = wxSize();
        m_Position = m_Maximum = wxPoint();
        HideBar(wxHORIZONTAL);
        HideBar(wxVERTICAL);
        return;
    }
    wxSize client = GetClientSize();
    wxSize display = fit::DisplaySize(m_iFitMode, CurrentMetrics(), client, DisplayDpi());
    // The rendering is kept when the size comes out the same, so a call that only adjusts the bars
    // costs no scaling.
    if (display != m_DisplaySize)
        ReleaseCache();
    m_DisplaySize = display;
    UpdateBars();
}

wxSize CImageWnd::DisplayDpi()
{
    if (m_Dpi == wxSize())
        m_Dpi = GetDPI();
    return m_Dpi;
}

void CImageWnd::OnTopLevelMoved(wxEvent& event)
{
    event.Skip();
    m_Dpi = wxSize();
}

void CImageWnd::UpdateBars()
{
    switch (m_iFitMode)
    {
    case fit::kBestFit:
        m_Position = m_Maximum = wxPoint();
        HideBar(wxHORIZONTAL);
        HideBar(wxVERTICAL);
        break;
    case fit::kFitToWidth:
        m_Position.x = m_Maximum.x = 0;
        HideBar(wxHORIZONTAL);
        m_Maximum.y = fit::ScrollMaximum(m_DisplaySize.y, GetClientSize().y);
        // When the range shrinks, the position follows: at position 500 with a new maximum of 300,
        // the view moves to 300 and does not show space below the page.
        m_Position.y = std::min(m_Position.y, m_Maximum.y);
        SetBar(wxVERTICAL, m_DisplaySize.y, GetClientSize().y, m_Position.y);
        break;
    case fit::kFitToHeight:
        m_Position.y = m_Maximum.y = 0;
        HideBar(wxVERTICAL);
        m_Maximum.x = fit::ScrollMaximum(m_DisplaySize.x, GetClientSize().x);
        m_Position.x = std::min(m_Position.x, m_Maximum.x);
        SetBar(wxHORIZONTAL, m_DisplaySize.x, GetClientSize().x, m_Position.x);
        break;
    default:
        // A bar that appears takes room from the other axis: settle twice.
        for (int pass = 0; pass < 2; ++pass)
        {
            // The client size is read again in each pass. For a page of 790 x 900 in a window of
            // 800 x 600, the first pass shows only the vertical bar; if that takes 15 pixels, 785
            // are left and the second pass shows the horizontal bar too.
            wxSize client = GetClientSize();
            m_Maximum.x = fit::ScrollMaximum(m_DisplaySize.x, client.x);
            m_Maximum.y = fit::ScrollMaximum(m_DisplaySize.y, client.y);
            m_Position.x = std::clamp(m_Position.x, 0, m_Maximum.x);
            m_Position.y = std::clamp(m_Position.y, 0, m_Maximum.y);
            SetBar(wxHORIZONTAL, m_DisplaySize.x, client.x, m_Position.x);
            SetBar(wxVERTICAL, m_DisplaySize.y, client.y, m_Position.y);
        }
        break;
    }
}

void CImageWnd::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (IsPreview())
    {
        Refresh(false);
        return;
    }
    // Modes 0 to 2 render the page again at the new size; 3 and 4 keep the
    // rendered page and only move their bars.
    if (m_iFitMode <= fit::kFitToHeight)
        ReleaseCache();
    UpdateGeometry();
    Refresh(false);
}

void CImageWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CImageWnd::Draw(wxDC& dc)
{
    // The page is rendered at its first paint and not when it is selected, so several changes
    // before a paint cost one rendering. If rendering fails, the window is simply cleared to
    // white.
    if (!IsPreview() && CurrentImage() && m_DisplaySize.x > 0 && m_DisplaySize.y > 0 &&
        (m_pCached || RenderCache()))
    {
        const wxSize client = GetClientSize();
        // In best fit the page lies wholly inside the window and is centred. In the other modes it
        // starts at minus the scroll position: at position (0, 300) its top 300 rows lie above the
        // window.
        const wxPoint origin = m_iFitMode == fit::kBestFit
                                   ? wxPoint(fit::CentreMargin(client.x, m_DisplaySize.x),
                                             fit::CentreMargin(client.y, m_DisplaySize.y))
                                   : -m_Position;
        DrawPage(dc, origin);
        return;
    }
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (IsPreview())
        DrawPreview(dc);
}

bool CImageWnd::RenderCache()
{
    const imaging::Bitmap* image = CurrentImage();
    if (!image)
        return false;
    const int algorithm = ReadSetting(settings::DisplayScaleAlgorithm, fit::kDefaultScaleAlgorithm);
    // The page read ahead is used only if its size and algorithm are those wanted now, as the
    // window or setting may have changed since SelectPage took it. Otherwise the page is scaled
    // here, and the leftover is dropped in either case.
    if (m_pReadAhead && cairo_image_surface_get_width(m_pReadAhead.get()) == m_DisplaySize.x &&
        cairo_image_surface_get_height(m_pReadAhead.get()) == m_DisplaySize.y &&
        m_iReadAheadAlgorithm == algorithm)
        m_pCached = std::move(m_pReadAhead);
    else
    {
        wxBusyCursor wait;
        m_pCached = ToSurface(RenderPage(*image, m_DisplaySize, algorithm));
    }
    m_pReadAhead.reset();
    if (!m_pCached)
        return false;
    // While the user looks at this page, the next ones are read.
    ReadPagesAhead();
    return true;
}

void CImageWnd::DrawPage(wxDC& dc, const wxPoint& origin)
{
    // The toolkit's device contexts all draw through cairo.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr)
        return;
    const wxSize client = GetClientSize();
    // The context belongs to the device context; the source and fill rule set here must not remain
    // for drawing that follows.
    cairo_save(cr);
    // White paper where the page is not, unless the page lets it through:
    // each pixel is painted once.
    cairo_rectangle(cr, 0, 0, client.x, client.y);
    // With the even-odd rule the page's rectangle cuts a hole in the client's: for a page of 400 x
    // 600 at x = 200 in a window of 800 x 600, only the two side strips of 200 pixels turn white.
    // A page with alpha adds no hole and gets white beneath it.
    if (cairo_image_surface_get_format(m_pCached.get()) == CAIRO_FORMAT_RGB24)
    {
        cairo_rectangle(cr, origin.x, origin.y, m_DisplaySize.x, m_DisplaySize.y);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_set_source_surface(cr, m_pCached.get(), origin.x, origin.y);
    cairo_paint(cr);
    cairo_restore(cr);
}

void CImageWnd::DrawPreview(wxDC& dc)
{
    wxSize client = GetClientSize();
    wxSize image(static_cast<int>(std::min<unsigned>(m_pScanImage->GetWidth(), INT_MAX)),
                 static_cast<int>(std::min<unsigned>(m_pScanImage->GetHeight(), INT_MAX)));
    wxSize size = fit::PreviewSize(image, client);
    if (size.x <= 0 || size.y <= 0)
        return;
    // The scan picture is scaled anew at each paint, with the nearest pixel for speed, because the
    // next rows of a transfer would soon make a stored rendering useless.
    wxImage picture = CanScalePage(m_pScanImage->Data())
                          ? ScalePage(m_pScanImage->Data(), size, wxIMAGE_QUALITY_NEAREST)
                          : SampleNearest(*m_pScanImage, size);
    if (picture.IsOk())
        dc.DrawBitmap(wxBitmap(picture), fit::CentreMargin(client.x, size.x),
                      fit::CentreMargin(client.y, size.y));
}

void CImageWnd::DoScroll(int orient, fit::EScrollRequest request, int thumb)
{
    bool bHorizontal = orient == wxHORIZONTAL;
    int size = bHorizontal ? m_DisplaySize.x : m_DisplaySize.y;
    int maximum = bHorizontal ? m_Maximum.x : m_Maximum.y;
    // A reference, so that the assignment below moves m_Position itself on the axis concerned.
    int& position = bHorizontal ? m_Position.x : m_Position.y;
    int newPosition = fit::ScrollPosition(request, position, size, maximum, thumb);
    if (newPosition == position)
        return;
    position = newPosition;
    SetScrollPos(orient, position);
    Refresh(false);
    // Paints at once instead of with the next events, so that the page keeps up with the thumb or
    // the dragging hand.
    Update();
}

void CImageWnd::OnScroll(wxScrollWinEvent& event)
{
    wxEventType type = event.GetEventType();
    fit::EScrollRequest request = fit::kScrollEnd;
    if (type == wxEVT_SCROLLWIN_TOP)
        request = fit::kScrollTop;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        request = fit::kScrollBottom;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        request = fit::kScrollLineUp;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        request = fit::kScrollLineDown;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        request = fit::kScrollPageUp;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        request = fit::kScrollPageDown;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE)
        request = fit::kScrollThumb;
    DoScroll(event.GetOrientation(), request, event.GetPosition());
}

void CImageWnd::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_PAGEUP:
        DoScroll(wxVERTICAL, fit::kScrollPageUp);
        break;
    case WXK_PAGEDOWN:
        DoScroll(wxVERTICAL, fit::kScrollPageDown);
        break;
    case WXK_HOME:
        DoScroll(wxVERTICAL, fit::kScrollTop);
        break;
    case WXK_END:
        DoScroll(wxVERTICAL, fit::kScrollBottom);
        break;
    case WXK_UP:
        DoScroll(wxVERTICAL, fit::kScrollLineUp);
        break;
    case WXK_DOWN:
        DoScroll(wxVERTICAL, fit::kScrollLineDown);
        break;
    case WXK_LEFT:
        // The line requests serve both axes: up means left and down means right on the horizontal
        // one.
        DoScroll(wxHORIZONTAL, fit::kScrollLineUp);
        break;
    case WXK_RIGHT:
        DoScroll(wxHORIZONTAL, fit::kScrollLineDown);
        break;
    default:
        break;
    }
    // Every key is passed on, those that scrolled included, so handlers further along still see
    // them.
    event.Skip();
}

void CImageWnd::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    if (DragEnabled())
    {
        if (!HasCapture())
            CaptureMouse();
        SetCursor(m_GrabCursor);
        m_bDragging = true;
        // The anchor is the point of the page under the mouse. Pressed at y = 200 with position
        // 100 it is 300; moving the mouse to 150 asks for position 150, which keeps the same point
        // under the mouse.
        m_DragAnchor = event.GetPosition() + m_Position;
    }
    event.Skip();
}

void CImageWnd::OnMouseMove(wxMouseEvent& event)
{
    if (m_bDragging)
    {
        wxPoint target = m_DragAnchor - event.GetPosition();
        // A drag can go beyond the page's edges; the clamp stops the page at its first or last
        // position.
        DoScroll(wxVERTICAL, fit::kScrollThumb, std::clamp(target.y, 0, m_Maximum.y));
        DoScroll(wxHORIZONTAL, fit::kScrollThumb, std::clamp(target.x, 0, m_Maximum.x));
    }
    event.Skip();
}

void CImageWnd::OnLeftUp(wxMouseEvent& event)
{
    if (m_bDragging)
    {
        SetCursor(m_HandCursor);
        if (HasCapture())
            ReleaseMouse();
        m_bDragging = false;
    }
    event.Skip();
}

void CImageWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone, so it must not be released here. With the flag cleared, the
    // button's later release does nothing more.
    m_bDragging = false;
}

void CImageWnd::OnSetCursor(wxSetCursorEvent& event)
{
    if (m_bDragging)
        event.SetCursor(m_GrabCursor);
    else if (DragEnabled())
        event.SetCursor(m_HandCursor);
    else
    {
        // OnLeftDown and OnLeftUp set the cursor on the window itself. It is taken off here, or
        // the hand would remain after the page has become too small to drag.
        SetCursor(wxNullCursor);
        event.Skip();
    }
}

void CImageWnd::OnFocus(wxFocusEvent& event)
{
    event.Skip();
    RefreshFocusFrame();
}

void CImageWnd::RefreshFocusFrame()
{
    if (wxWindow* parent = GetParent())
    {
        // GetRect is in the parent's coordinates; the two extra pixels on each side take in the
        // border area around this window, which the parent paints.
        parent->RefreshRect(GetRect().Inflate(2));
        parent->Update();
    }
}

bool CImageWnd::PrintPage(wxDC& dc, int iPage, CDebugLog* pLog)
{
    if (iPage < 0 || static_cast<unsigned>(iPage) >= m_uPageCount || m_strPath.empty())
        return false;
    wxBusyCursor wait;
    // Printing reads its pages from a document of its own, so that the page
    // shown stays as it is.
    if (!m_pPrintDocument)
    {
        CBusy busy(this);
        m_pPrintDocument = LoadDocument(m_strPath);
    }
    if (!m_pPrintDocument)
        return false;
    imaging::Status status;
    {
        CBusy busy(this);
        status =
            m_pPrintDocument->SelectActiveFrame(&m_FrameDimension, static_cast<unsigned>(iPage));
    }
    if (status != imaging::Ok)
        return false;
    if (pLog)
        pLog->Write("SelectActiveFrame succeeded.");
    if (!dc.IsOk())
        return false;
    if (pLog)
        pLog->Write("Graphics graphics succeeded.");
    wxSize printable = dc.GetSize();
    if (pLog)
    {
        pLog->Write("iHorzRes == %d", printable.x);
        pLog->Write("iVertRes == %d", printable.y);
    }
    fit::CPageMetrics metrics;
    metrics.m_Size =
        wxSize(static_cast<int>(std::min<unsigned>(m_pPrintDocument->GetWidth(), INT_MAX)),
               static_cast<int>(std::min<unsigned>(m_pPrintDocument->GetHeight(), INT_MAX)));
    metrics.m_dXRes = m_pPrintDocument->GetHorizontalResolution();
    metrics.m_dYRes = m_pPrintDocument->GetVerticalResolution();
    wxSize size = fit::PrintSize(metrics, printable, dc.GetPPI());
    if (pLog)
    {
        pLog->Write("sizeImage.cx == %d", size.x);
        pLog->Write("sizeImage.cy == %d", size.y);
    }
    if (size.x <= 0 || size.y <= 0)
        return false;
    wxImage picture = m_pPrintDocument->ToWxImage();
    if (!picture.IsOk())
        return false;
    // The page goes to the printer at its own resolution and the device
    // scales it; a page rendered at printer resolution would be many times larger.
    double dScaleX = static_cast<double>(size.x) / picture.GetWidth();
    double dScaleY = static_cast<double>(size.y) / picture.GetHeight();
    double dOldX, dOldY;
    dc.GetUserScale(&dOldX, &dOldY);
    dc.SetUserScale(dOldX * dScaleX, dOldY * dScaleY);
    if (pLog)
        pLog->Write("SetInterpolationMode succeeded.");
    wxBitmap bitmap(picture);
    bool bDrawn = bitmap.IsOk();
    if (bDrawn)
        dc.DrawBitmap(bitmap, 0, 0);
    dc.SetUserScale(dOldX, dOldY);
    if (bDrawn && pLog)
        pLog->Write("DrawImage succeeded.");
    return bDrawn;
}

void CImageWnd::EndPrinting()
{
    // A load in progress may be working in the printing document, so it is kept then; Close or a
    // later call releases it.
    if (!IsBusy())
        m_pPrintDocument.reset();
}
