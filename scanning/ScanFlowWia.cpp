/*
 * Runs a WIA scan from device setup to filed pages. WIAScan loops over acquisitions: GetWIA builds
 * and configures an adapter, Scan delivers the pages, and its result decides between another pass
 * and the end. During Scan the adapter calls OnWIATransfer, which hands each message to
 * OnTransfer; that gathers the page in m_WIADib, previews it and has FilePage append it to the
 * temporary TIFF. The two sides meet in m_lPages, the pages still wanted, which FilePage lowers
 * and the loop tests, and in m_iPagesScanned, which tells FilePage whether to start the file or
 * append to it.
 */
#include "scanning/ScanFlowWia.h"

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/imaging/ImagingTypes.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/DocumentNaming.h"
#include "scanning/FileOperations.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"

#include <algorithm>
#include <cstring>
#include <wx/app.h>

using namespace wia;

namespace
{

constexpr unsigned kIdsScannerError = 62003;
constexpr std::size_t kHeaderBytes = 40;

// The C-locale conversion reads "8.5" alike whatever decimal sign the user's locale has. Text that
// is not a number gives -1.0, which GetWIA takes as no size set.
double ParseInches(const wxString& text)
{
    double value = -1.0;
    if (!text.ToCDouble(&value))
        return -1.0;
    return value;
}

unsigned Hex(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

// Tells only that paper was missing or stuck. WIAScan must combine it with bUseFeeder, because the
// same codes from a flatbed must not start another pass.
bool IsPaperResult(HRESULT hr)
{
    return hr == WIA_STATUS_END_OF_MEDIA || hr == WIA_ERROR_PAPER_EMPTY ||
           hr == WIA_ERROR_PAPER_PROBLEM;
}

} // namespace

// Any value other than 0 and 1, negative ones included, means colour.
CWiaPictureType WiaPictureTypeFor(int iPixelType)
{
    switch (iPixelType)
    {
    case 0:
        return {WIA_INTENT_IMAGE_TYPE_TEXT | WIA_INTENT_MAXIMIZE_QUALITY, WIA_DATA_THRESHOLD};
    case 1:
        return {WIA_INTENT_IMAGE_TYPE_GRAYSCALE | WIA_INTENT_MAXIMIZE_QUALITY, WIA_DATA_GRAYSCALE};
    default:
        return {WIA_INTENT_IMAGE_TYPE_COLOR | WIA_INTENT_MAXIMIZE_QUALITY, WIA_DATA_COLOR};
    }
}

// The fraction is cut off, not rounded: 8.5 inches at 300 dpi gives 2550, and 8.27 inches at 150
// dpi (1240.5) gives 1240.
LONG WiaExtentPixels(int iDpi, double dInches)
{
    if (dInches < 0.0001)
        return 0;
    return static_cast<LONG>(iDpi * dInches);
}

CScanFlowWia::CScanFlowWia(CScanFlow& flow, CTallyraPPG& page, const CBatchJobItem& fields)
    : m_Flow(flow), m_Page(page), m_Fields(fields)
{
}

// The settings are read anew on each call, so every pass is set up from their current values. A
// property the device refuses is only logged, and the scan goes on with what the device has. On
// null the caller must stop its loop; the user has then been told or has cancelled.
std::unique_ptr<CWIAAdapter> CScanFlowWia::GetWIA(bool bPromptAllowed, long lPages,
                                                  bool& bUseFeeder, bool& bHideDialog,
                                                  LONG& lIntent, bool bFeederEmpty)
{
    CDebugLog& log = GetDebugLog();
    bUseFeeder = false;
    auto adapter = std::make_unique<CWIAAdapter>();
    // Without WIA the adapter has told the user once; there is nothing to set up.
    if (!adapter->IsWIAAvailable())
        return nullptr;
    bHideDialog = ReadSetting(settings::DisableTWAINUserInterface, 1) != 0;
    bool bPromptSetting = ReadSetting(settings::PromptToLoadFeeder, 1) != 0;
    CScanState& state = m_Flow.m_State;
    // The command for the device's own dialog works once: it is turned into a plain new scan here,
    // so a later call in the same scan goes by the setting again.
    if (state.m_iLastButton == kCmdScanOwnInterface)
    {
        bHideDialog = false;
        state.m_iLastButton = kCmdScanNew;
    }
    int iPixelType = ReadSetting(settings::PixelType, 0);
    int iX = ReadSetting(settings::XResolution, 300);
    int iY = ReadSetting(settings::YResolution, 300);
    double fWidth = ParseInches(ReadSetting(settings::PageWidth, "-1.0"));
    double fHeight = ParseInches(ReadSetting(settings::PageHeight, "-1.0"));
    if (adapter->m_bError)
    {
        prompt::MessageBox(res::String(kIdsScannerError), prompt::MB_OK | prompt::MB_ICONWARNING,
                           &m_Page);
        return nullptr;
    }
    if (!adapter->GetImageItem())
    {
        CScanFlow::TellNoScanner(&m_Page);
        return nullptr;
    }
    CWiaPictureType type = WiaPictureTypeFor(iPixelType);
    lIntent = type.m_lIntent;
    // The adapter keeps a bare pointer to this object, so the object must stay alive for as long
    // as the adapter can deliver data.
    adapter->m_pfnDataCallback = &CScanFlowWia::OnWIATransfer;
    adapter->m_pDataCallbackData = this;

    const int image = CWIAAdapter::ITEM_IMAGE, root = CWIAAdapter::ITEM_ROOT;
    log.Write("GetWIA::intent=0x%08x", unsigned(lIntent));
    // The intent goes first because a WIA driver presets other item properties from it; set later,
    // it could undo the data type and resolution chosen below.
    log.Write("GetWIA::WIA_IPS_CUR_INTENT.hr=0x%08x",
              Hex(adapter->SetCap(image, WIA_IPS_CUR_INTENT, lIntent)));
    log.Write("GetWIA::datatype=0x%08x", unsigned(type.m_lDataType));
    log.Write("GetWIA::WIA_IPA_DATATYPE.hr=0x%08x",
              Hex(adapter->SetCap(image, WIA_IPA_DATATYPE, type.m_lDataType)));
    log.Write("GetWIA::iXResolution=%d", iX);
    log.Write("GetWIA::WIA_IPS_XRES.hr=0x%08x",
              Hex(adapter->SetCap(image, WIA_IPS_XRES, LONG(iX))));
    log.Write("GetWIA::iYResolution=%d", iY);
    log.Write("GetWIA::WIA_IPS_YRES.hr=0x%08x",
              Hex(adapter->SetCap(image, WIA_IPS_YRES, LONG(iY))));
    // Both sides must be set, otherwise the device keeps its own scan area. Extents count pixels
    // at the current resolution, so they have to follow the resolution properties.
    if (fWidth >= 0.0001 && fHeight >= 0.0001)
    {
        log.Write("GetWIA::WIA_IPS_XEXTENT.hr=0x%08x",
                  Hex(adapter->SetCap(image, WIA_IPS_XEXTENT, WiaExtentPixels(iX, fWidth))));
        log.Write("GetWIA::WIA_IPS_YEXTENT.hr=0x%08x",
                  Hex(adapter->SetCap(image, WIA_IPS_YEXTENT, WiaExtentPixels(iY, fHeight))));
    }
    m_strMake = adapter->GetModel();
    m_strModel = adapter->GetDeviceName();
    log.Write("GetWIA::m_strMake=%s", m_strMake.c_str());
    log.Write("GetWIA::m_strModel=%s", m_strModel.c_str());

    // With the device's dialog shown this is only a first guess, which WIAScan corrects from the
    // device's selection after the scan.
    bUseFeeder = adapter->IsFeederPresent();
    log.Write("GetWIA::WIA_DPS_SCAN_AHEAD_PAGES.hr=0x%08x",
              Hex(adapter->SetCap(root, WIA_DPS_SCAN_AHEAD_PAGES, LONG(lPages < 0 ? 0 : lPages))));
    if (bHideDialog)
    {
        // A feeder the user chose in this scan stays chosen until it runs
        // out; the flatbed stays chosen for the whole scan. A device without
        // a paper sensor never reports paper: the question decides.
        SourceChoice& choice = state.m_SourceChoice;
        // Going back to Undecided lets the question below come up again; a Flatbed choice is left
        // as it is.
        if (bFeederEmpty && choice == SourceChoice::Feeder)
            choice = SourceChoice::Undecided;
        bUseFeeder = adapter->IsFeederPresent();
        if (!bUseFeeder || choice == SourceChoice::Flatbed)
        {
            // The flag must change together with the platen selection, since WIAScan takes both
            // the page count and its next step from it.
            bUseFeeder = false;
            adapter->SelectPlaten();
        }
        else if (!bFeederEmpty && (choice == SourceChoice::Feeder || adapter->IsPageLoaded()))
            adapter->SelectFeeder();
        else
        {
            // When the question may not be asked, the answer counts as No and the flatbed is used.
            int answer = prompt::IDNO;
            if (bPromptSetting && bPromptAllowed)
                answer = prompt::MessageBox(
                    res::String(117), prompt::MB_YESNOCANCEL | prompt::MB_ICONQUESTION,
                    wxTheApp ? wxTheApp->GetTopWindow() : nullptr, res::String(105));
            if (answer == prompt::IDYES)
            {
                choice = SourceChoice::Feeder;
                adapter->SelectFeeder();
            }
            else if (answer == prompt::IDNO)
            {
                // Kept in the flow's state, so later passes of this scan take the flatbed without
                // asking.
                choice = SourceChoice::Flatbed;
                bUseFeeder = false;
                adapter->SelectPlaten();
            }
            else
                return nullptr;
        }
    }
    // The capacity is read for the log only, with the device's page property as second source and
    // -1 when neither can be read.
    LONG capacity = -1;
    if (FAILED(adapter->GetCap(root, WIA_DPS_DOCUMENT_HANDLING_CAPACITY, capacity)) || capacity < 0)
    {
        capacity = -1;
        if (FAILED(adapter->GetCap(root, WIA_DPS_PAGES, capacity)))
            capacity = -1;
    }
    log.Write("GetWIA::lCapacity=%d", int(capacity));
    // From here the field counts the new-page messages of the coming acquisition.
    m_lCapacity = 0;
    return adapter;
}

// m_lPages counts down while lPages keeps the request. A request for 3 goes 3, 2, 1, 0 and ends
// below 1; an open-ended one starts at -1 and only falls, so tests for an open-ended run use
// lPages.
void CScanFlowWia::WIAScan(long lPages)
{
    CDebugLog& log = GetDebugLog();
    bool bUseFeeder = false, bHideDialog = true;
    LONG lIntent = 0;
    ReleaseDib();
    CScanState& state = m_Flow.m_State;
    m_Flow.m_strImgTmpPath = GetTempFileNameWithExt(".tif");
    // Must be 0 before the first page arrives, or FilePage would append to a file it has not
    // started.
    state.m_iPagesScanned = 0;
    m_lPages = lPages;
    m_lPagesAsked = lPages;
    std::unique_ptr<CWIAAdapter> adapter;
    bool bFeederEmpty = false;
    for (;;)
    {
        // An adapter may be left from the previous turn, when the loop already had to set one up
        // to ask the user or to test for paper.
        if (!adapter)
        {
            adapter = GetWIA(true, lPages, bUseFeeder, bHideDialog, lIntent, bFeederEmpty);
            if (!adapter)
                break;
        }
        bFeederEmpty = false;
        // A feeder pass asks for all pages still wanted, with 0 for an open-ended run; a flatbed
        // pass delivers one page.
        long lScanPages = bUseFeeder ? std::max(m_lPages, 0L) : 1;
        log.Write("WIAScan::lScanPages=%d", int(lScanPages));
        log.Write("WIAScan::m_lPages=%d", int(m_lPages));
        // The callbacks of this pass have run by the time Scan returns, so m_lPages already
        // reflects the pages received.
        HRESULT hr = adapter->Scan(bHideDialog ? nullptr : &m_Page, lIntent, LONG(lScanPages));
        log.Write("WIAScan::hr=0x%08x", Hex(hr));
        if (!bHideDialog)
        {
            // The device's own dialog chose feeder or flatbed; the passes that
            // follow go by that choice, not by the feeder being there.
            LONG select = 0;
            if (SUCCEEDED(adapter->GetCap(CWIAAdapter::ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_SELECT,
                                          select)))
                bUseFeeder = (select & FEEDER) != 0;
        }
        // The used adapter goes before GetWIA may create the next one, and the null pointer makes
        // the following turn set up a fresh one.
        adapter.reset();
        // A feeder that ran out while pages are still wanted: ask again (the
        // user may load it or take the flatbed). Its paper sensor is not asked,
        // since it has just said the feeder is empty; a flatbed that reports
        // no paper ends the scan rather than trying again for ever.
        if (IsPaperResult(hr) && m_lPages > 0 && bUseFeeder)
        {
            // Example: 5 pages wanted and the feeder stops after 3, so m_lPages is 2. After Yes
            // the next pass asks the feeder for 2; after No bUseFeeder is false and the flatbed
            // takes them one by one.
            adapter = GetWIA(true, lPages, bUseFeeder, bHideDialog, lIntent, true);
            if (!adapter)
                break;
        }
        else if (hr != S_OK)
        {
            // The end of a run of as many sheets as the feeder holds is the
            // scan's end; anything else (a failure the device's driver told
            // of, a cancel) stopped it early.
            if (!(IsPaperResult(hr) && bUseFeeder && lPages < 0))
                state.m_bStoppedEarly = true;
            break;
        }
        log.Write("WIAScan::lPages=%d", int(lPages));
        log.Write("WIAScan::bUseSheetFeeder=%d", bUseFeeder ? 1 : 0);
        // An open-ended feeder run that ended with S_OK may still have sheets waiting. The new
        // adapter tests for paper and is reused for the next pass if there is some.
        if (!adapter && bUseFeeder && lPages < 0)
        {
            adapter = GetWIA(false, lPages, bUseFeeder, bHideDialog, lIntent);
            if (!adapter)
                break;
            bool bLoaded = adapter->IsPageLoaded();
            log.Write("WIAScan::bIsPageLoaded=%d", bLoaded ? 1 : 0);
            if (bLoaded)
                continue;
        }
        // Reached by an open-ended run, whose count is negative, and by a set number that is
        // complete.
        if (m_lPages < 1)
            break;
        if (bUseFeeder)
            continue;
        // With 3 pages asked and 1 written, the text is given the numbers 2 and 3.
        wxString text = res::Format(1036, {wxString::Format("%d", state.m_iPagesScanned + 1),
                                           wxString::Format("%ld", m_lPagesAsked)});
        // With no timeout set the next flatbed page starts at once. With no countdown handler the
        // answer counts as OK.
        int iTimeout = ReadSetting(settings::DefaultInterPageTimeout, 0);
        if (iTimeout > 0)
        {
            int answer = m_Flow.m_RunCountdown ? m_Flow.m_RunCountdown(text, iTimeout) : wxID_OK;
            m_Page.Refresh();
            if (answer != wxID_OK)
                break;
        }
    }
    adapter.reset();
    ReleaseDib();
    // Whatever ended the scan, the pages received are filed; the count is
    // that of the pages actually written.
    int iPages = 0;
    // With no page written the file is not opened, and the flow is told of 0 pages.
    if (state.m_iPagesScanned > 0)
    {
        CImageIO io(CImageIO::typeTIFF, true);
        iPages = io.GetPageCount(m_Flow.m_strImgTmpPath);
    }
    m_Flow.ProcessScannedPages(m_Flow.m_strImgTmpPath, iPages);
}

// pUser is the CScanFlowWia that GetWIA registered. The result is S_OK whatever happened to the
// page, so a dropped or unwritten page does not stop the device.
HRESULT CScanFlowWia::OnWIATransfer(void* pUser, LONG lMessage, LONG lOffset, LONG lLength, LONG,
                                    BYTE* pBuffer)
{
    static_cast<CScanFlowWia*>(pUser)->OnTransfer(lMessage, lOffset, lLength, pBuffer);
    GetDebugLog().Write("S_OK");
    return S_OK;
}

// Size of the colour table between header and pixels, or 0 until the whole header has arrived.
// With biClrUsed 0, a 1-bit page has 2 entries (8 bytes), an 8-bit page 256 (1024 bytes) and a
// 24-bit page none.
std::size_t CScanFlowWia::PaletteBytes() const
{
    if (std::size_t(m_nBytesTransfered) < kHeaderBytes || m_WIADib.size() < kHeaderBytes)
        return 0;
    imaging::BITMAPINFOHEADER header;
    std::memcpy(&header, m_WIADib.data(), kHeaderBytes);
    if (header.biClrUsed != 0)
        return 4 * std::size_t(std::min<std::uint32_t>(header.biClrUsed, 256));
    if (header.biBitCount <= 8)
        return 4 * (std::size_t(1) << header.biBitCount);
    return 0;
}

// A header message allocates the buffer, data messages fill it, and a new-page or termination
// message files it. Data without a preceding usable header is ignored, because m_bHaveDib is then
// false.
void CScanFlowWia::OnTransfer(LONG lMessage, LONG lOffset, LONG lLength, const BYTE* pBuffer)
{
    CDebugLog& log = GetDebugLog();
    switch (lMessage)
    {
    case IT_MSG_DATA_HEADER:
    {
        ReleaseDib();
        if (!pBuffer || std::size_t(lLength) < sizeof(WIA_DATA_CALLBACK_HEADER))
            break;
        WIA_DATA_CALLBACK_HEADER header;
        std::memcpy(&header, pBuffer, sizeof header);
        if (header.lBufferSize <= 0)
            break;
        log.Write("OnWIATransfer::pHeader.lSize = %d", int(header.lSize));
        log.Write("OnWIATransfer::pHeader.lBufferSize = %d", int(header.lBufferSize));
        log.Write("OnWIATransfer::pHeader.lPageCount = %d", int(header.lPageCount));
        std::string format;
        ToText(PROPVARIANT(header.guidFormatID), format);
        log.Write("OnWIATransfer::pHeader.guidFormatID = %s", format.c_str());
        // Sized from the header for a whole page; the data messages copy into it but never enlarge
        // it.
        m_WIADib.assign(std::size_t(header.lBufferSize), 0);
        m_bHaveDib = true;
        m_LastShown = {};
        m_nBytesTransfered = 0;
        m_nWIADibSize = header.lBufferSize;
        break;
    }
    case IT_MSG_DATA:
    {
        if (!m_bHaveDib || !pBuffer || lOffset < 0 || lLength <= 0)
            break;
        std::size_t offset = std::size_t(lOffset);
        if (offset < m_WIADib.size())
        {
            // A piece that runs past the end is cut: at offset 900 of a 1000-byte buffer, a
            // 200-byte piece copies 100. One that starts past the end is not copied at all.
            std::size_t n = std::min(std::size_t(lLength), m_WIADib.size() - offset);
            std::memcpy(m_WIADib.data() + offset, pBuffer, n);
        }
        // Counts the full piece even when it was cut, so the total can exceed the buffer size.
        m_nBytesTransfered += lLength;
        const auto now = std::chrono::steady_clock::now();
        if (std::size_t(m_nBytesTransfered) >= kHeaderBytes &&
            now - m_LastShown >= std::chrono::milliseconds(50) &&
            ReadSetting(settings::ShowImageWhileScanning, 1) != 0)
        {
            m_LastShown = now;
            ShowPartialPage();
        }
        break;
    }
    case IT_MSG_NEW_PAGE:
        log.Write("IT_MSG_NEW_PAGE");
        log.Write("pThis->m_nBytesTransfered=%d", int(m_nBytesTransfered));
        ++m_lCapacity;
        log.Write("OnWIATransfer::m_lCapacity=%d", int(m_lCapacity));
        // A page needs at least one byte beyond header and palette, so an 8-bit page with a full
        // palette is filed from 1065 bytes on.
        if (m_bHaveDib && std::size_t(m_nBytesTransfered) > kHeaderBytes + PaletteBytes())
            FilePage();
        m_LastShown = {};
        // The buffer stays allocated, as the next page may come without a new header. The zero
        // count also keeps a termination message that follows directly from filing the same page
        // twice.
        if (m_bHaveDib)
        {
            std::fill(m_WIADib.begin(), m_WIADib.end(), BYTE(0));
            m_nBytesTransfered = 0;
        }
        break;
    case IT_MSG_TERMINATION:
        log.Write("IT_MSG_TERMINATION");
        log.Write("pThis->m_nBytesTransfered=%d", int(m_nBytesTransfered));
        if (m_bHaveDib && std::size_t(m_nBytesTransfered) > kHeaderBytes + PaletteBytes())
            FilePage();
        ReleaseDib();
        break;
    default:
        break;
    }
}

// Draws what has arrived so far straight from m_WIADib, creating the viewer on first use.
void CScanFlowWia::ShowPartialPage()
{
    CDocumentViewer* pViewer = m_Page.GetImageViewer();
    if (!pViewer)
        return;
    CScanState& state = m_Flow.m_State;
    if (!state.m_bViewerShown && !pViewer->GetWindow())
    {
        pViewer->Create(&m_Page);
        // The new window follows the page's enabled state, so it takes no input while the page is
        // disabled.
        if (wxWindow* pWindow = pViewer->GetWindow())
            pWindow->Enable(m_Page.IsEnabled());
        state.m_bViewerShown = true;
    }
    std::size_t palette = PaletteBytes();
    // Without the complete palette the start of the pixels is not there to be shown.
    if (std::size_t(m_nBytesTransfered) < kHeaderBytes + palette ||
        m_WIADib.size() < kHeaderBytes + palette)
        return;
    // The header is changed in the receive buffer itself, so ProcessImage later sees these values
    // too. 300 dpi becomes 76200.
    auto* header = reinterpret_cast<imaging::BITMAPINFOHEADER*>(m_WIADib.data());
    // Dots per inch x 254, the program's convention for these fields.
    header->biXPelsPerMeter = std::int32_t(ReadSetting(settings::XResolution, 300) * 2.54 * 100);
    header->biYPelsPerMeter = std::int32_t(ReadSetting(settings::YResolution, 300) * 2.54 * 100);
    if (auto* pDisplay = dynamic_cast<CScanImageDisplay*>(pViewer))
        pDisplay->ShowScanImage(GetDocumentDescription(m_Fields),
                                m_WIADib.data() + kHeaderBytes + palette,
                                reinterpret_cast<const imaging::BITMAPINFO*>(header), 1041);
}

// Turns the gathered bitmap into a prepared page and adds it to the temporary TIFF. It runs inside
// the adapter's Scan call, between two messages of the device.
void CScanFlowWia::FilePage()
{
    CDebugLog& log = GetDebugLog();
    CScanState& state = m_Flow.m_State;
    // A page that ended early is completed with white rows.
    if (std::size_t(m_nBytesTransfered) < m_WIADib.size())
        std::fill(m_WIADib.begin() + std::ptrdiff_t(std::max<long>(m_nBytesTransfered, 0)),
                  m_WIADib.end(), BYTE(0xFF));
    CScannedPageText text;
    text.m_strDescription = m_Flow.ScannedPageDescription(m_Fields);
    text.m_strMake = wxString::FromUTF8(m_strMake);
    text.m_strModel = wxString::FromUTF8(m_strModel);
    text.m_iFallbackDpiX = ReadSetting(settings::XResolution, 300);
    text.m_iFallbackDpiY = ReadSetting(settings::YResolution, 300);
    bool bCancelled = false;
    std::unique_ptr<CMultiPageBitmap> pImage = m_Flow.m_Preparation.ProcessImage(
        m_WIADib.data(), m_WIADib.size(), text, &m_Page, bCancelled);
    if (!pImage)
    {
        // Cancel in the median filter (or an image the program cannot take)
        // drops this page only.
        log.Write("OnWIATransfer::page dropped");
        return;
    }
    // A dropped page never gets here, so a set-number scan still wants a page in its place. A page
    // that cannot be written does count, so a failing disk cannot keep the loop running.
    --m_lPages;
    CImageIO io(CImageIO::typeTIFF, true);
    io.m_bScratchTarget = true;
    // The last argument is false for the first page and true for those after it. If the first
    // write fails the count stays 0, and the next page starts the file instead.
    bool bSaved = io.SavePage(m_Flow.m_strImgTmpPath, pImage.get(), state.m_iPagesScanned > 0);
    if (bSaved)
        ++state.m_iPagesScanned;
    log.Write("m_iPagesScanned=%d", state.m_iPagesScanned);
    log.Write("m_lPages=%d", int(m_lPages));
    log.Write("pThis->m_strImgTmpPath=%s", m_Flow.m_strImgTmpPath.c_str());
    if (!bSaved)
        log.Write("OnWIATransfer::page %d cannot be written", state.m_iPagesScanned + 1);
    // The viewer lets go of the image before it goes.
    if (CDocumentViewer* pViewer = m_Page.GetImageViewer())
        pViewer->Clear();
    pImage.reset();
}

// Leaves the state in which data messages are ignored until the next header message.
void CScanFlowWia::ReleaseDib()
{
    m_WIADib.clear();
    // Clearing alone would keep the memory of a full page, which can be many megabytes.
    m_WIADib.shrink_to_fit();
    m_bHaveDib = false;
    m_nWIADibSize = 0;
    m_nBytesTransfered = 0;
}
