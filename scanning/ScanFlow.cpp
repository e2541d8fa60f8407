/*
 * Runs a scan from the command to the filed document. A command takes the document's path and
 * fields from the page, and Scan opens a fresh TWAIN session or hands over to WIA. Each TWAIN
 * image comes back through OnImageDone, which prepares it and adds it to one temporary TIFF.
 * Further acquisitions of the same scan are queued on the session and re-enter Scan with bNewScan
 * false, keeping that file. ScanComplete counts its pages, and ProcessScannedPages files them as
 * one document or splits them among the batch entries. m_State, m_strDocumentPath, m_Fields and
 * m_replace carry the choices from the command to the filing.
 */
#include "scanning/ScanFlow.h"

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "devices/TwainMsgWnd.h"
#include "devices/TwainSession.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/BatchJobList.h"
#include "scanning/CountdownDlg.h"
#include "scanning/DocumentNaming.h"
#include "scanning/FileOperations.h"
#include "scanning/ScanFlowWia.h"
#include "scanning/ScanPagesDlg.h"
#include "scanning/TallyraPPG.h"

#include "controls/ProgressPopup.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>
#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace
{

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The feeder questions of one acquisition, asked of the TWAIN source.
class CSessionFeeder : public IFeederSource
{
  public:
    explicit CSessionFeeder(CTwainSession& session) : m_Session(session) {}

    bool SetFeederEnabled(bool bEnable) override
    {
        return m_Session.SetCapability(CAP_FEEDERENABLED, bEnable);
    }
    // An empty result means that the source could not answer, which callers must keep apart from a
    // source that answered no. The other two queries follow the same rule.
    std::optional<bool> GetFeederEnabled() override
    {
        TW_UINT8 value = 0;
        if (!m_Session.GetCapabilityBool(CAP_FEEDERENABLED, value))
            return std::nullopt;
        return value != 0;
    }
    std::optional<bool> GetFeederLoaded() override
    {
        TW_UINT8 value = 0;
        if (!m_Session.GetCapabilityCurrentBool(CAP_FEEDERLOADED, value))
            return std::nullopt;
        return value != 0;
    }
    std::optional<bool> GetPaperDetectable() override
    {
        TW_UINT8 value = 0;
        if (!m_Session.GetCapabilityBool(CAP_PAPERDETECTABLE, value))
            return std::nullopt;
        return value != 0;
    }
    bool SetAutoFeed(bool bOn) override { return m_Session.SetCapability(CAP_AUTOFEED, bOn); }
    bool SetAutoScan(bool bOn) override { return m_Session.SetCapability(CAP_AUTOSCAN, bOn); }
    bool AskToLoadFeeder() override
    {
        wxWindow* pMain = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        return prompt::MessageBox(res::String(117), prompt::MB_YESNO | prompt::MB_ICONQUESTION,
                                  pMain, res::String(105)) == prompt::IDYES;
    }

  private:
    CTwainSession& m_Session;
};

// Inches from the settings' text, read in the C locale.
double ParseInches(const wxString& text)
{
    // The text must be a number as a whole, with a point as the decimal sign: "8.5" gives 8.5,
    // while "8.5 in" and "8,5" give -1.0. SetUpCapabilities takes a negative size as no page size.
    double value = -1.0;
    if (!text.ToCDouble(&value))
        return -1.0;
    return value;
}

// The page count of a set-number scan and the time between flatbed pages,
// remembered in the settings by the dialog.
bool AskPageCountWithDialog(wxWindow* pParent, int& iPages)
{
    CScanPagesDlg dlg(pParent);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    iPages = dlg.m_iPages;
    return true;
}

// A batch entry's copy of a scanned page: the same pixels, palette,
// resolution and tags, described as the entry's document. A fresh bitmap,
// because a page read from a file keeps the description it was scanned with.
std::unique_ptr<CMultiPageBitmap> MakeBatchPage(CMultiPageBitmap& page,
                                                const std::string& strDescription)
{
    using namespace imaging;
    const PixelFormat format = page.GetPixelFormat();
    const int width = int(page.GetWidth());
    const int height = int(page.GetHeight());
    auto copy = std::make_unique<CMultiPageBitmap>(width, height, format);
    if (copy->GetLastStatus() != Ok)
        return nullptr;
    copy->SetResolution(page.GetHorizontalResolution(), page.GetVerticalResolution());
    if (page.GetPaletteSize() > 0)
    {
        ColorPalette palette;
        if (page.GetPalette(palette) == Ok)
            copy->SetPalette(palette);
    }
    Rect rect{0, 0, width, height};
    BitmapData from;
    BitmapData to;
    if (page.LockBits(&rect, ImageLockModeRead, format, &from) != Ok)
        return nullptr;
    if (copy->LockBits(&rect, ImageLockModeWrite, format, &to) != Ok)
    {
        // The source page is already locked here, so this way out has to release it; the copy was
        // never locked.
        page.UnlockBits(&from);
        return nullptr;
    }
    // Bits 8 to 15 of a GDI+ pixel format hold the bits per pixel. Rows are rounded up to whole
    // bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, 100 pixels of 24 bits take 300. Only
    // these bytes are copied, row by row, because the two bitmaps may have different strides.
    const std::size_t bits = (format >> 8) & 0xff;
    const std::size_t rowBytes = (std::size_t(width) * bits + 7) / 8;
    for (int y = 0; y < height; ++y)
    {
        const auto* src =
            static_cast<const std::uint8_t*>(from.Scan0) + std::ptrdiff_t(y) * from.Stride;
        auto* dst = static_cast<std::uint8_t*>(to.Scan0) + std::ptrdiff_t(y) * to.Stride;
        std::memcpy(dst, src, rowBytes);
        // Pages are read blue, green, red; the page writer takes red, green, blue.
        if (format == PixelFormat24bppRGB)
            for (std::size_t x = 0; x + 2 < rowBytes; x += 3)
                std::swap(dst[x], dst[x + 2]);
    }
    copy->UnlockBits(&to);
    page.UnlockBits(&from);

    // The entry's description first: the first copy of an item is the one kept.
    SetDescriptionItems(*copy, strDescription);
    // The description, title and page name are left out of this list, as they must be the entry's
    // own and not those of the scanned page. An item smaller than its own header is taken as
    // absent and skipped. The size covers the header and the value behind it, so the buffer has to
    // live until SetPropertyItem has returned.
    for (PROPID id : {PROPID(PropertyTagCompression), PROPID(PropertyTagSoftwareUsed),
                      PROPID(PropertyTagArtist), PROPID(PropertyTagEquipMake),
                      PROPID(PropertyTagEquipModel), PROPID(PropertyTagDateTime)})
    {
        const unsigned size = page.GetPropertyItemSize(id);
        if (size < sizeof(PropertyItem))
            continue;
        std::vector<std::uint8_t> buffer(size);
        auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
        if (page.GetPropertyItem(id, size, item) == Ok)
            copy->SetPropertyItem(item);
    }
    return copy;
}

// "<name> (2).tif", "<name> (3).tif", ...: the first name beside the
// document that no file has.
std::string NonReplacingName(const std::string& strPath)
{
    // The stem ends at the last dot: "Invoice.2.tif" gives "Invoice.2 (2).tif". A name without a
    // dot, or with its only dot in front, is all stem and gets the number at its end. The name is
    // only looked up, not reserved, so a file made later can still take it.
    const std::string name = files::BaseName(strPath);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? std::string() : name.substr(dot);
    for (int i = 2;; ++i)
    {
        std::string candidate =
            files::JoinPath(files::DirName(strPath), stem + " (" + std::to_string(i) + ")" + ext);
        if (!files::FileExists(candidate))
            return candidate;
    }
}

// The flow of each page, for the commands of other folders.
std::map<const CTallyraPPG*, std::weak_ptr<CScanFlow>>& Flows()
{
    // The map holds weak pointers so that an entry here does not keep a flow alive. The owners are
    // the command handlers that AttachScanFlow sets and whoever keeps its result.
    static std::map<const CTallyraPPG*, std::weak_ptr<CScanFlow>> flows;
    return flows;
}

} // namespace

CScanFlow::CScanFlow(CTallyraPPG& page) : m_Page(page)
{
    // Both questions go through replaceable functions, so a caller can answer them without a
    // dialog. Their users also cope with an empty function: no page count means no scan, and no
    // countdown counts as OK.
    m_AskPageCount = [this](int& iPages) { return AskPageCountWithDialog(&m_Page, iPages); };
    m_RunCountdown = [this](const wxString& strPrompt, int iTimeout)
    {
        CWaitDlg dlg(&m_Page, strPrompt, iTimeout);
        return dlg.ShowModal();
    };
}

CScanFlow::~CScanFlow()
{
    // The flow's own weak pointer has expired by the time its destructor runs. An entry that is
    // still alive therefore belongs to a newer flow attached to the same page, and must stay for
    // FindScanFlow.
    auto it = Flows().find(&m_Page);
    if (it != Flows().end() && it->second.expired())
        Flows().erase(it);
    DestroyTwain();
}

void CScanFlow::DestroyTwain()
{
    if (m_pTwainMsgWnd)
    {
        // Destroying the window deletes the session it holds.
        m_pTwainMsgWnd->Destroy();
        m_pTwainMsgWnd = nullptr;
    }
    // This also covers a session that never got a window. The window goes first because it was
    // given the address of this very pointer.
    m_pTwain.reset();
}

// Reads the page into m_strDocumentPath and m_Fields, which the rest of the scan works from, so
// later edits of the controls do not move the document. It also resets m_replace; a caller that
// wants to replace a document must set the mode afterwards. When it returns false, the earlier
// path and fields are untouched.
bool CScanFlow::TakeDocument()
{
    // Reading the controls changes nothing on the page, so it is not redrawn
    // (a redraw paints every control of the page again).
    if (!m_Page.ReadControls())
        return false;
    std::string path = m_Page.BuildDocumentPath(true);
    if (path.empty())
    {
        m_Page.TellRefusedDocumentName();
        return false;
    }
    m_strDocumentPath = path;
    m_Fields = m_Page.GetDocumentFields();
    m_replace = ReplaceMode::None;
    return true;
}

// Returns true only when scanning may start. For an existing document, Yes records how it is to be
// replaced at filing, No shows it instead of scanning, and Cancel does nothing more. Only the mode
// is stored here; the file itself is not touched.
bool CScanFlow::PrepareNewDocument(ReplaceMode replace)
{
    if (!TakeDocument())
        return false;
    if (files::FileExists(m_strDocumentPath))
    {
        int answer = prompt::MessageBox(res::Format(103, {wxString::FromUTF8(m_strDocumentPath)}),
                                        prompt::MB_YESNOCANCEL | prompt::MB_ICONQUESTION, &m_Page);
        if (answer == prompt::IDNO)
        {
            m_Page.OnView();
            return false;
        }
        if (answer != prompt::IDYES)
            return false;
        // The old document stays until the new one is complete.
        ClearViewer();
        m_replace = replace;
        // Redrawn once more after the question, before the scan takes over.
        m_Page.Refresh();
    }
    return true;
}

void CScanFlow::OnScanNew()
{
    if (m_State.m_bScanning || !PrepareNewDocument(ReplaceMode::Recycle))
        return;
    m_State.m_iLastButton = kCmdScanNew;
    Scan(kAllPages, true);
}

void CScanFlow::OnAppend()
{
    // The state of the page's button decides whether appending is possible, whichever way the
    // command arrives. A missing button counts as a disabled one.
    wxWindow* pButton = m_Page.GetControl(CTallyraPPG::ID_APPEND);
    if (m_State.m_bScanning || !pButton || !pButton->IsEnabled())
        return;
    pButton->SetFocus();
    if (!TakeDocument())
        return;
    m_State.m_iLastButton = kCmdAppend;
    Scan(kAllPages, true);
}

// The count is asked for before the document is, so cancelling the dialog leaves the document and
// the viewer alone. The count also goes into the state, since continuations call Scan with only
// the pages that are left.
void CScanFlow::OnScanSetNumberOfPages()
{
    int iPages = 0;
    if (m_State.m_bScanning || !m_AskPageCount || !m_AskPageCount(iPages) || iPages < 1)
        return;
    if (!PrepareNewDocument(ReplaceMode::Delete))
        return;
    m_State.m_iLastButton = kCmdScanNew;
    m_State.m_iSetNumberOfPages = iPages;
    Scan(iPages, true);
    // The later acquisitions of this scan do not ask for the feeder again.
    m_State.m_bPromptToLoadFeeder = false;
}

// The document is expected to exist, so there is no question about replacing it. One page is
// scanned, and the stored command tells the filing what to do with it.
void CScanFlow::OnRescanLastPage()
{
    if (m_State.m_bScanning || !TakeDocument())
        return;
    m_State.m_iLastButton = kCmdRescanLastPage;
    Scan(1, true);
}

void CScanFlow::OnScanOwnInterface()
{
    if (m_State.m_bScanning || !PrepareNewDocument(ReplaceMode::Delete))
        return;
    // Scan reads this value once to force the source's own window, then turns it into kCmdScanNew,
    // under which the pages are filed.
    m_State.m_iLastButton = kCmdScanOwnInterface;
    Scan(kAllPages, true);
}

// Works like OnScanSetNumberOfPages, but an existing document raises no question because the pages
// are added to it.
void CScanFlow::OnAppendSetNumberOfPages()
{
    int iPages = 0;
    if (m_State.m_bScanning || !m_AskPageCount || !m_AskPageCount(iPages) || iPages < 1)
        return;
    if (!TakeDocument())
        return;
    m_State.m_iLastButton = kCmdAppend;
    m_State.m_iSetNumberOfPages = iPages;
    Scan(iPages, true);
    m_State.m_bPromptToLoadFeeder = false;
}

void CScanFlow::OnAppendPagesFromFile()
{
    prompt::FileRequest request;
    request.m_strTitle = res::String(32805);
    request.m_strDefaultExt = res::String(32803);
    request.m_strWildcard = AppendFromFileWildcard(IsGhostscriptAvailable());
    request.m_strInitialDir = ReadSetting(settings::AppendFromFileInitialDir, wxGetHomeDir());
    request.m_pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxString path;
    if (!prompt::ChooseFile(request, path))
        return;
    std::string source = Utf8(path);
    // Stored as soon as a file is chosen, so the next dialog opens in that folder even when the
    // append fails.
    WriteSetting(settings::AppendFromFileInitialDir, wxString::FromUTF8(files::DirName(source)));
    AppendFromFile(source);
}

void CScanFlow::AppendFromFile(const std::string& strSource)
{
    wxBusyCursor wait;
    // The viewer may be showing the very document that is about to change, so it lets go of it
    // before the pages are added.
    ClearViewer();
    if (!TakeDocument())
        return;
    CFilingResult result = AppendPagesFromFile(m_strDocumentPath, strSource, &m_Page);
    if (result.m_bFiled)
    {
        RunPostProcessingFor(m_strDocumentPath, m_Fields);
        ShowDocument(result.m_iViewPage);
    }
    m_Page.UpdateButtons();
}

// Scans the pages of all entries as one run of BatchScanPages sheets; SaveBatchScan splits them
// afterwards. The batch index counts the pages received, not the entries. It starts at 0, and a
// negative index means that no batch is running.
void CScanFlow::ScanBatchJob()
{
    const std::vector<CBatchJobItem>& job = m_Page.m_vecBatchJob;
    if (m_State.m_bScanning || job.empty())
        return;
    m_State.m_iBatchIndex = 0;
    m_State.m_iPendingXfers = 0;
    m_State.m_iBatchTotalPages = BatchScanPages(job);
    // A copy, because selecting the entry hands control to the page, which owns the list.
    const CBatchJobItem first = job.front();
    m_Page.SelectBatchEntry(first, false);
    // The scan shows and describes its pages as the first entry's.
    m_Fields = first;
    m_strDocumentPath = m_Page.BuildDocumentPath(first, false);
    m_replace = ReplaceMode::None;
    m_State.m_iLastButton = kCmdScanNew;
    Scan(m_State.m_iBatchTotalPages, true);
}

// Starts one acquisition. bNewScan is true for a command and false for a continuation, which adds
// to the temporary file the scan already has. With TWAIN the pages arrive through OnXFerDone, and
// filing happens there or from the session's queue; with WIA everything is finished before this
// returns. The state left by the command, such as m_iLastButton and the batch index, must be set
// before the call.
void CScanFlow::Scan(int iCount, bool bNewScan)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CTallyraPPG::Scan(%d, %d)", iCount, bNewScan ? 1 : 0);
    if (m_State.m_bScanning)
        return;
    // The pages of a scan gather in the private temporary folder: without
    // room there, no sheet is fed.
    std::string strTempFolder;
    int iTempError = 0;
    // Checked before m_bScanning is set, so this early return leaves the flow ready for the next
    // command. A continuation skips the check, as its file was set up by the first acquisition.
    if (bNewScan && !CheckScanTempFolder(strTempFolder, iTempError))
    {
        log.Write("Scan::no temporary file in %s, errno %d", strTempFolder.c_str(), iTempError);
        prompt::MessageBox(
            res::Format(9106, {wxString::FromUTF8(strTempFolder), FileErrorReason(iTempError)}),
            prompt::MB_OK | prompt::MB_ICONERROR, &m_Page);
        return;
    }
    m_State.m_bScanning = true;
    BeginAcquisition(m_State, iCount, bNewScan);
    // Every acquisition starts with a fresh session pair.
    DestroyTwain();
    int iDisableUI = ReadSetting(settings::DisableTWAINUserInterface, 1);
    int iPromptFeeder = ReadSetting(settings::PromptToLoadFeeder, 1);
    if (ReadSetting(settings::UseWIADrivers, 0) != 0)
    {
        // WIA runs the whole scan here, synchronously, and files it.
        m_State.m_bViewerShown = false;
        CScanFlowWia(*this, m_Page, m_Fields).WIAScan(iCount);
        m_State.m_bScanning = false;
        return;
    }

    m_pTwain = std::make_unique<CTwainSession>();
    m_pTwain->m_pfnXFerDone = &CScanFlow::OnXFerDone;
    m_pTwain->m_pXFerDoneData = this;
    m_pTwain->m_pfnXFerProgress = &CScanFlow::OnXFerProgress;
    m_pTwain->m_pXFerProgressData = this;
    // The window gets the address of the member, not the session itself, so the two must be taken
    // down together by DestroyTwain.
    m_pTwainMsgWnd = new CTwainMsgWnd(&m_pTwain);
    m_pTwainMsgWnd->Create(&m_Page);
    m_pTwain->InitTwain(m_pTwainMsgWnd);
    if (!m_pTwain->OpenSource())
    {
        // The manager tells why a scanner it has cannot be used; that there
        // is none at all is told here, as for WIA.
        if (!m_pTwain->IsDSMOpen() || m_pTwain->m_Status.ConditionCode == TWCC_NODS)
            TellNoScanner(&m_Page);
        // There is no return here. The set-up goes on, and when the source cannot be enabled
        // either, the last block of this method files what a chain already has or clears up the
        // temporary file.
        m_State.m_bStoppedEarly = true;
    }

    SetUpCapabilities();
    CSessionFeeder feeder(*m_pTwain);
    // The plan needs an open session with its capabilities set, since it questions the source
    // through the feeder object. It yields the number of images the session is to take.
    int iImageCount = PlanFeeder(m_State, feeder, iPromptFeeder != 0);
    m_pTwain->SetImageCount(iImageCount);
    m_State.m_bViewerShown = false;
    // A transfer reports its progress at every block: what its display takes
    // is read once an acquisition.
    m_bShowImageWhileScanning = ReadSetting(settings::ShowImageWhileScanning, 1) != 0;
    m_strScanDescription = GetDocumentDescription(m_Fields);

    bool bShowUI = iDisableUI == 0;
    // The command wins over the setting, but only for this acquisition: with the value changed to
    // kCmdScanNew, a continuation follows the setting again and the filing sees an ordinary new
    // scan.
    if (m_State.m_iLastButton == kCmdScanOwnInterface)
    {
        bShowUI = true;
        m_State.m_iLastButton = kCmdScanNew;
    }
    // Only the first acquisition makes a path. A new one in a continuation would lose the pages
    // gathered so far.
    if (bNewScan)
    {
        m_strImgTmpPath = GetTempFileNameWithExt(".tif");
        log.Write("Scan::m_strImgTmpPath = %s", m_strImgTmpPath.c_str());
    }
    // Every acquisition of the scan enables the source, the flatbed chain's
    // continuations included.
    bool bEnabled = m_pTwain->EnableSource(bShowUI ? 1 : 0);
    // Scan refuses to start while this flag is set, so it is cleared whether or not the source was
    // enabled, and before ScanComplete runs.
    m_State.m_bScanning = false;
    if (!bEnabled)
    {
        // Nothing more will arrive: the pages of a chain that cannot go on
        // are filed, and an empty temporary file does not stay behind.
        m_State.m_bStoppedEarly = true;
        ScanComplete();
    }
}

void CScanFlow::SetUpCapabilities()
{
    CDebugLog& log = GetDebugLog();
    int iPixelType = ReadSetting(settings::PixelType, 0);
    int iUnits = ReadSetting(settings::Units, 0);
    int iX = ReadSetting(settings::XResolution, 300);
    int iY = ReadSetting(settings::YResolution, 300);
    double fWidth = ParseInches(ReadSetting(settings::PageWidth, "-1.0"));
    double fHeight = ParseInches(ReadSetting(settings::PageHeight, "-1.0"));
    // TWAIN's fixed-point number has a whole part and a fraction in 65536ths. The settings hold
    // whole dots per inch, so 300 becomes Whole 300 and Frac 0.
    TW_FIX32 fvx{TW_INT16(iX), 0};
    TW_FIX32 fvy{TW_INT16(iY), 0};
    log.Write("Scan::fvx = %d.%d", fvx.Whole, fvx.Frac);
    log.Write("Scan::fvy = %d.%d", fvy.Whole, fvy.Frac);
    log.Write("Scan::iUnits = %d", iUnits);
    log.Write("Scan::iPixelType = %d", iPixelType);

    // A refused capability is logged and the scan goes on with whatever the source uses instead.
    // Later steps therefore cannot count on these values; the resolution setting, for one, is only
    // a fallback for an image that carries none.
    CTwainSession& twain = *m_pTwain;
    if (!twain.SetCapability(ICAP_PIXELTYPE, TW_UINT16(iPixelType), false))
        log.Write("SetCapability(ICAP_PIXELTYPE, %d) failed", iPixelType);
    if (!twain.SetCapability(ICAP_COMPRESSION, TW_UINT16(TWCP_NONE), false))
        log.Write("SetCapability(ICAP_COMPRESSION, %d) failed", int(TWCP_NONE));
    // Both sides must be given. The default of -1.0 and unreadable text fail this test, and the
    // source then keeps its own page area.
    if (fWidth >= 0.0001 && fHeight >= 0.0001)
        twain.SetImageLayout(float(fWidth), float(fHeight));
    if (!twain.SetCapability(ICAP_UNITS, TW_UINT16(iUnits), false))
        log.Write("SetCapability(ICAP_UNITS, %d) failed", iUnits);
    if (!twain.SetCapability(ICAP_XRESOLUTION, fvx))
        log.Write("SetCapability(ICAP_XRESOLUTION) failed");
    if (!twain.SetCapability(ICAP_YRESOLUTION, fvy))
        log.Write("SetCapability(ICAP_YRESOLUTION) failed");
    // Memory transfer delivers an image in blocks, which is what gives OnProgress something to
    // report before the page is complete.
    if (!twain.SetCapability(ICAP_XFERMECH, TW_UINT16(TWSX_MEMORY), false))
        log.Write("SetCapability(ICAP_XFERMECH, %d) failed", int(TWSX_MEMORY));
    twain.SetIndicators(ReadSetting(settings::UseTWAINProgressIndicator, 0) != 0);
}

long CScanFlow::OnXFerProgress(void* pBits, imaging::BITMAPINFOHEADER* pHeader, bool, FuncQueue*,
                               void* pUserData, long lPercent)
{
    GetDebugLog().Write("CTallyraPPG::OnXFerProgress");
    // The session knows only plain functions, so the flow travels as user data. It has to outlive
    // the session, which its destructor ensures by calling DestroyTwain.
    static_cast<CScanFlow*>(pUserData)->OnProgress(pBits, pHeader, lPercent);
    GetDebugLog().Write("CTallyraPPG::OnXFerProgress return 0L");
    return 0;
}

void CScanFlow::OnProgress(void* pBits, imaging::BITMAPINFOHEADER* pHeader, long lPercent)
{
    // This runs for every block, so it tests the value that Scan has read and does not go to the
    // settings each time.
    if (!m_bShowImageWhileScanning)
        return;
    CDocumentViewer* pViewer = m_Page.GetImageViewer();
    if (!pViewer)
        return;
    if (!m_State.m_bViewerShown && !pViewer->GetWindow())
    {
        pViewer->Create(&m_Page);
        // A window made during a scan takes over the page's enabled state, so that it cannot be
        // used while the page is disabled.
        if (wxWindow* pWindow = pViewer->GetWindow())
            pWindow->Enable(m_Page.IsEnabled());
        m_State.m_bViewerShown = true;
    }
    // A reference into the state: the assignment below is what the next block is compared with.
    // OnImageDone sets it back to 0, so each page counts from the start.
    long& lShown = m_State.m_lTwainPercentComplete;
    GetDebugLog().Write("CTallyraPPG::lPercentComplete = %ld", lPercent);
    GetDebugLog().Write("CTallyraPPG::m_lTwainPercentComplete = %ld", lShown);
    if (!ShouldShowProgress(lShown, lPercent))
        return;
    lShown = lPercent;
    unsigned id = pBits ? 1041 : 1040;
    GetDebugLog().Write("CTallyraPPG::iStatus = %ld", long(id));
    // A viewer need not be able to show a partial image. One that cannot is left alone, and the
    // scan is not affected.
    if (auto* pDisplay = dynamic_cast<CScanImageDisplay*>(pViewer))
        pDisplay->ShowScanImage(m_strScanDescription, pBits,
                                reinterpret_cast<const imaging::BITMAPINFO*>(pHeader), id);
}

int CScanFlow::OnXFerDone(HGLOBAL hDib, int iPending, FuncQueue*, void* pUserData)
{
    return static_cast<CScanFlow*>(pUserData)->OnImageDone(hDib, iPending);
}

// Takes over one finished image, or a null handle when a transfer brought none. The image is
// turned into a page, saved to the temporary file and freed, in that order; then OnImageReceived
// decides how the scan goes on. Images that were not saved go through OnImageFailed instead. The
// answer to the session is 0, or -1 when the user cancelled the median filter.
int CScanFlow::OnImageDone(HGLOBAL hDib, int iPending)
{
    m_State.m_lTwainPercentComplete = 0;
    GetDebugLog().Write("CTallyraPPG::OnXFerDone(0x%lx, 0x%x)",
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hDib)),
                        unsigned(iPending));
    wxBusyCursor wait;
    // No image is not a failure when the source reports that it has no more and this acquisition
    // has already delivered some: the feeder is simply empty. Without an earlier image the case
    // falls through and counts as failed.
    if (!hDib && m_pTwain && m_pTwain->m_bNoMoreImages && m_State.m_iXferCount > 0)
    {
        OnFeederRanOut();
        m_Page.UpdateButtons();
        return 0;
    }
    int iAnswer = 0;
    bool bFailed = hDib == nullptr;
    // The next image of this transfer follows at once: nothing the buttons
    // show has changed (no document was filed).
    bool bNextFollows = false;
    if (hDib)
    {
        CScannedPageText text;
        text.m_strDescription = ScannedPageDescription(m_Fields);
        if (m_pTwain)
        {
            text.m_strMake = m_pTwain->GetSourceManufacturer();
            text.m_strModel = m_pTwain->GetSourceProductName();
        }
        text.m_iFallbackDpiX = ReadSetting(settings::XResolution, 300);
        text.m_iFallbackDpiY = ReadSetting(settings::YResolution, 300);
        bool bCancelled = false;
        std::unique_ptr<CMultiPageBitmap> pImage = m_Preparation.ProcessImage(
            GlobalLock(hDib), GlobalSize(hDib), text, &m_Page, bCancelled);
        bool bSaved = false;
        if (pImage)
        {
            CImageIO io(CImageIO::typeTIFF, true);
            io.m_bScratchTarget = true;
            // The last argument is false for the first page of the scan and true from the second
            // on. The counter rises only after a successful save, so when the first page fails,
            // the next one still starts the file.
            bSaved = io.SavePage(m_strImgTmpPath, pImage.get(), m_State.m_iPagesScanned > 0);
            if (bSaved)
                ++m_State.m_iPagesScanned;
            else
                GetDebugLog().Write("CTallyraPPG::OnXFerDone::page %d cannot be written to %s",
                                    m_State.m_iPagesScanned + 1, m_strImgTmpPath.c_str());
        }
        // The viewer lets go of the image before its memory goes.
        ClearViewer();
        pImage.reset();
        GlobalUnlock(hDib);
        GlobalFree(hDib);
        if (bCancelled)
        {
            // Cancel in the median filter ends the acquisition; what came
            // before is filed like the pages of a cancelled transfer.
            iAnswer = -1;
            bFailed = true;
        }
        else if (!bSaved)
            bFailed = true;
        else
        {
            // One image leads to one of four steps: file the pages at once, queue another
            // acquisition, count a batch page, or wait for the next image of this transfer. Only
            // in the last case with a pending count other than 0 are the buttons left as they are.
            // TWAIN reports -1 when the number is unknown, and that counts as more to come.
            switch (OnImageReceived(m_State, iPending))
            {
            case AfterImage::FileNow:
                ScanComplete();
                break;
            case AfterImage::ScanNextLater:
                GetDebugLog().Write("posting m_wmScanContinue");
                // Scan begins by destroying the session, so it must not be called from inside that
                // session's transfer callback. The queued call carries the number of pages left,
                // which OnContinue gets as iPagesLeft.
                if (m_pTwain)
                    m_pTwain->m_FuncQueue.push_back({&CScanFlow::OnScanContinue, 0,
                                                     LPARAM(m_State.m_xferCountNoSheetFeeder),
                                                     this});
                break;
            case AfterImage::Batch:
                OnBatchPage();
                break;
            case AfterImage::WaitForNext:
                bNextFollows = iPending != 0;
                break;
            }
        }
    }
    // With this flag set, filing is already due at the end of the transfer, and another failed
    // image must not queue it a second time.
    if (bFailed && !m_State.m_bFileWhenTransferEnds)
    {
        ClearViewer();
        if (OnImageFailed(m_State) == AfterFailure::FileWhenTransferEnds && m_pTwain)
        {
            // Images may still follow in this acquisition: file everything
            // once the transfer loop has returned.
            m_pTwain->m_FuncQueue.push_back({&CScanFlow::OnScanComplete, 0, 0, this});
        }
        else if (m_State.m_iPagesScanned == 0)
            DropEmptyTemporaryFile();
    }
    if (!bNextFollows)
        m_Page.UpdateButtons();
    return iAnswer;
}

void CScanFlow::OnFeederRanOut()
{
    // The feeder gave its last sheet after the last image: the run ends as a
    // pending count of 0 would have ended it. It must be loaded again before
    // it is used again.
    m_State.m_SourceChoice = SourceChoice::Undecided;
    if (m_State.m_iBatchIndex >= 0)
    {
        // The rest of the batch comes from a new acquisition, which asks.
        if (m_pTwain)
            m_pTwain->m_FuncQueue.push_back(
                {&CScanFlow::OnBatchScanContinue, WPARAM(m_State.m_iBatchIndex), 0, this});
        return;
    }
    // A set count the feeder could not give: its driver said so, and the
    // filing says what was kept.
    if (m_pTwain && m_pTwain->m_nImageCount > 0)
        m_State.m_bStoppedEarly = true;
    ScanComplete();
}

long CScanFlow::OnScanContinue(WPARAM wParam, LPARAM lParam, FuncQueue*, void* pUserData)
{
    GetDebugLog().Write("CTallyraPPG::OnScanContinue(0x%lx, 0x%lx)",
                        static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    static_cast<CScanFlow*>(pUserData)->OnContinue(int(lParam));
    return 0;
}

// Goes on with a scan whose pages each need their own acquisition. The countdown gives time to
// change the sheet; with a timeout of 0 or less there is none, and the next page is scanned at
// once. Any answer but OK ends the scan and files the pages that are there.
void CScanFlow::OnContinue(int iPagesLeft)
{
    m_State.m_xferCountNoSheetFeeder = iPagesLeft;
    CountdownPages pages = CountdownPageNumbers(m_State, iPagesLeft);
    wxString text = res::Format(
        1036, {wxString::Format("%d", pages.iPage), wxString::Format("%d", pages.iTotal)});
    int iTimeout = ReadSetting(settings::DefaultInterPageTimeout, 0);
    GetDebugLog().Write("CTallyraPPG::iTimeout = %d", iTimeout);
    if (iTimeout > 0)
    {
        int iAnswer = m_RunCountdown ? m_RunCountdown(text, iTimeout) : wxID_OK;
        m_Page.Refresh();
        if (iAnswer != wxID_OK)
        {
            OnCountdownCancelled(m_State);
            GetDebugLog().Write("sending m_wmMultiScanComplete");
            ScanComplete();
            return;
        }
    }
    GetDebugLog().Write("OnScanContinue calling Scan with(%d)", iPagesLeft);
    Scan(iPagesLeft, false);
}

long CScanFlow::OnBatchScan(WPARAM, LPARAM, FuncQueue*, void* pUserData)
{
    static_cast<CScanFlow*>(pUserData)->OnBatchPage();
    return 0;
}

// Counts a received page of the batch and queues what follows. With three pages, the first two
// raise the index to 1 and 2 and queue a continuation; the third makes it 3, so it is set to -1
// and the filing is queued. An index that was already out of range also leads to the filing.
void CScanFlow::OnBatchPage()
{
    GetDebugLog().Write("CTallyraPPG::OnBatchScan(0x%x, 0x%x)", 0u, 0u);
    int& iIndex = m_State.m_iBatchIndex;
    const int iTotal = m_State.m_iBatchTotalPages;
    bool bInRange = iIndex >= 0 && iIndex < iTotal;
    if (bInRange)
        ++iIndex;
    // Both follow-ups are queued on the session, so without one nothing can be started from here.
    if (!m_pTwain)
        return;
    if (bInRange && iIndex < iTotal)
    {
        GetDebugLog().Write("posting m_wmBatchScanContinue");
        m_pTwain->m_FuncQueue.push_back({&CScanFlow::OnBatchScanContinue, WPARAM(iIndex),
                                         LPARAM(m_State.m_iPendingXfers), this});
        return;
    }
    iIndex = -1;
    GetDebugLog().Write("posting OnScanComplete");
    m_pTwain->m_FuncQueue.push_back({&CScanFlow::OnScanComplete, 0, 0, this});
}

long CScanFlow::OnBatchScanContinue(WPARAM wParam, LPARAM lParam, FuncQueue*, void* pUserData)
{
    static_cast<CScanFlow*>(pUserData)->OnBatchContinue(int(wParam), int(lParam));
    return 0;
}

// With a feeder, a pending count other than 0 means that the running transfer brings the next
// page, and there is nothing to do. At 0, the rest is scanned anew: index 2 of 5 asks for 3 pages.
// Without a feeder every page is an acquisition of its own, announced as index + 1, so index 2
// reads as page 3 of 5.
void CScanFlow::OnBatchContinue(int iIndex, int iPending)
{
    m_State.m_iBatchIndex = iIndex;
    m_State.m_iPendingXfers = iPending;
    const int iTotal = m_State.m_iBatchTotalPages;
    if (m_State.m_bHasSheetFeeder)
    {
        // The feeder ran out within the run: a new acquisition for the rest.
        if (iPending == 0 && iTotal - iIndex > 0)
            Scan(iTotal - iIndex, false);
        return;
    }
    wxString text =
        res::Format(1036, {wxString::Format("%d", iIndex + 1), wxString::Format("%d", iTotal)});
    int iTimeout = ReadSetting(settings::DefaultInterPageTimeout, 0);
    if (iTimeout > 0)
    {
        int iAnswer = m_RunCountdown ? m_RunCountdown(text, iTimeout) : wxID_OK;
        m_Page.Refresh();
        if (iAnswer != wxID_OK)
        {
            // The run ends here: what was scanned is filed, and the next scan
            // is no batch page.
            m_State.m_iBatchIndex = -1;
            ScanComplete();
            return;
        }
    }
    m_State.m_iLastButton = kCmdScanNew;
    Scan(1, false);
}

long CScanFlow::OnScanComplete(WPARAM, LPARAM, FuncQueue*, void* pUserData)
{
    static_cast<CScanFlow*>(pUserData)->ScanComplete();
    return 0;
}

// The page count comes from the file itself and not from the counter in the state, so only pages
// that can be read back are filed. Without a path or a file the count stays 0, and the scan ends
// without a document.
void CScanFlow::ScanComplete()
{
    int iPages = 0;
    if (!m_strImgTmpPath.empty() && files::IsRegularFile(m_strImgTmpPath))
    {
        CImageIO io(CImageIO::typeTIFF, true);
        iPages = io.GetPageCount(m_strImgTmpPath);
    }
    ProcessScannedPages(m_strImgTmpPath, iPages);
}

// Ends a scan, whatever it brought: a batch is split, other pages are filed as one document, an
// unreadable file is kept and named to the user, and an empty one is deleted. The state is reset
// last, because the filing still needs the command, the replace mode and the early stop. strPath
// is a reference, from ScanComplete to m_strImgTmpPath.
void CScanFlow::ProcessScannedPages(std::string& strPath, int iPages)
{
    GetDebugLog().Write("CTallyraPPG::ProcessScannedPages(%s, %d)", strPath.c_str(), iPages);
    // The scan run is over: no more pages to prepare.
    m_Preparation.EndRun();
    if (iPages > 0 && !m_Page.m_vecBatchJob.empty())
    {
        GetDebugLog().Write("ProcessScannedPages::bBatchScan=%d", 1);
        SaveBatchScan(strPath, iPages);
        // The job is used up even when some of its entries were not filed, so the next scan is an
        // ordinary one.
        m_Page.m_vecBatchJob.clear();
    }
    else if (iPages > 0)
    {
        wxBusyCursor wait;
        GetDebugLog().Write("ProcessScannedPages::bCollatePages=%d", 0);
        GetDebugLog().Write("ProcessScannedPages::bBatchScan=%d", 0);
        CFilingJob job;
        job.m_strDocument = m_strDocumentPath;
        job.m_strScanned = strPath;
        job.m_iPages = iPages;
        job.m_iCommand = m_State.m_iLastButton;
        job.m_replace = m_replace;
        CFilingResult result = FileScannedPages(job, &m_Page);
        if (result.m_bFiled)
        {
            RunPostProcessingFor(m_strDocumentPath, m_Fields);
            ShowDocument(result.m_iViewPage);
            m_Page.ClearFieldsAfterFiling();
            // An early stop is told only after a successful filing. A view page above 0 chooses
            // the wording for pages added to a document.
            if (m_State.m_bStoppedEarly)
                TellPagesKept(iPages, m_strDocumentPath, result.m_iViewPage > 0);
        }
    }
    else if (iPages == CImageIO::kUnreadable)
    {
        // Pages that cannot be read are not thrown away with the file.
        prompt::MessageBox(res::Format(9133, {wxString::FromUTF8(strPath)}),
                           prompt::MB_OK | prompt::MB_ICONERROR, &m_Page);
    }
    else if (!strPath.empty())
    {
        // A scan that brought no page leaves no temporary file.
        CImageIO::DeleteFile(strPath);
    }
    // Clears the caller's path as well, so a second ScanComplete finds no file and cannot file the
    // same pages twice.
    strPath.clear();
    m_Page.ReadControls(true);
    m_Page.UpdateButtons();
    m_State.ResetAfterFiling();
    m_replace = ReplaceMode::None;
}

// Splits the n scanned pages among the entries in job order, with k as the next page of the scan.
// Each entry is first gathered in a temporary file of its own and then filed like a new scan. With
// entries of 2, 3 and 1 pages and n = 4, the first gets pages 0 and 1, the second gets 2 and 3 and
// is reported as short, and the third gets none and is reported as not filed.
void CScanFlow::SaveBatchScan(const std::string& strPath, int n)
{
    // A copy, because the loop pumps events and calls into the page while it holds references to
    // the entries.
    const std::vector<CBatchJobItem> job = m_Page.m_vecBatchJob;
    const int iTotal = BatchScanPages(job);
    auto tell = [this](const wxString& text)
    { prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONERROR, &m_Page); };

    // A collation order needs the whole stack; a short or long scan is split in order.
    bool bCollate = false;
    if (n == iTotal)
    {
        for (const CBatchJobItem& item : job)
        {
            // Entries of a single page have no order to choose. One Yes settles it for the whole
            // job; after a No, the next entry with two or more pages asks again.
            if (bCollate || BatchEntryPages(item) < 2 ||
                ReadSetting(settings::PromptToCollatePages, 1) == 0)
                continue;
            bCollate =
                prompt::MessageBox(res::String(1007), prompt::MB_YESNO | prompt::MB_ICONQUESTION,
                                   &m_Page) == prompt::IDYES;
        }
    }
    std::vector<int> order;
    // Maps each position k to a page of the scan. It stays empty without collation and must not be
    // indexed then.
    if (bCollate)
        order = BatchPageOrder(job, ReadSetting(settings::CollatePagesInReverseOrder, 1) != 0);
    GetDebugLog().Write("ProcessScannedPages::bCollatePages=%d", bCollate ? 1 : 0);

    wxBusyCursor wait;
    CProgressPopup popup;
    popup.Create(&m_Page, res::String(122));
    popup.RunModal(res::String(122));
    popup.SetRange(0, n, 1);

    CImageIO io(CImageIO::typeTIFF, false);
    io.m_bScratchTarget = true; // the entries' files
    bool bKeepScan = false;
    bool bCancelled = false;
    // The entries that got fewer pages than they asked for, as the user is told.
    std::vector<wxString> shortfall;
    int k = 0;
    for (const CBatchJobItem& item : job)
    {
        const int iPages = BatchEntryPages(item);
        // The scan is used up, but the loop runs on so that every entry left without pages is
        // named in the final message.
        if (k >= n)
        {
            shortfall.push_back(res::Format(9219, {GetDocumentDescription(item)}));
            continue;
        }
        m_Page.SelectBatchEntry(item, true);
        const std::string doc = m_Page.BuildDocumentPath(item, true);
        const wxString description = ScannedPageDescription(item);
        if (doc.empty())
            tell(res::Format(9216, {GetDocumentDescription(item)}));
        std::string entry = doc.empty() ? std::string() : GetTempFileNameWithExt(".tif");
        // An entry without a usable path starts out as not written. The loop below still steps
        // over its pages, so that they are not given to the next entry.
        bool bWritten = !entry.empty();
        int iWritten = 0;
        for (int j = 0; j < iPages && k < n; ++j)
        {
            popup.SetText(res::Format(
                132, {item.m_strAccountName, res::Format(130, {wxString::Format("%d", k + 1),
                                                               wxString::Format("%d", n)})}));
            if (bWritten)
            {
                std::unique_ptr<CMultiPageBitmap> page =
                    io.LoadPage(strPath, bCollate ? order[std::size_t(k)] : k);
                std::unique_ptr<CMultiPageBitmap> copy =
                    page ? MakeBatchPage(*page, Utf8(description)) : nullptr;
                // One page that cannot be loaded, copied or saved gives up the whole entry: no
                // further page of it is tried, and its file is deleted below.
                bWritten = copy && io.SavePage(entry, copy.get(), j > 0);
                if (bWritten)
                    ++iWritten;
                else
                    GetDebugLog().Write("SaveBatchScan::page %d not written", k + 1);
            }
            // Counts failed pages too. If the first of two pages fails, k still moves on by 2, and
            // the next entry begins at its own first page.
            ++k;
            popup.StepIt();
            if (!popup.PumpMessages(true) || popup.m_bCancelled)
            {
                bCancelled = true;
                break;
            }
        }
        // Cancelling drops the entry in progress. Entries filed before it stay filed.
        if (bCancelled)
        {
            if (!entry.empty())
                CImageIO::DeleteFile(entry);
            break;
        }
        if (!bWritten)
        {
            if (!entry.empty())
                CImageIO::DeleteFile(entry);
            // The pages of this entry now exist only in the scan, so the scan must not be deleted
            // at the end.
            bKeepScan = true;
            continue;
        }
        m_Page.Refresh();
        CDocumentViewer* pViewer = m_Page.GetImageViewer();
        if (pViewer && !pViewer->GetWindow())
            pViewer->Create(&m_Page);
        std::string target = doc;
        if (files::FileExists(doc))
        {
            // Asked as Scan New asks, since an earlier scan or an entry of
            // this job with the same fields filed there.
            const std::string other = NonReplacingName(doc);
            int answer = prompt::MessageBox(
                res::Format(9220, {wxString::FromUTF8(doc), wxString::FromUTF8(other)}),
                prompt::MB_YESNOCANCEL | prompt::MB_ICONQUESTION, &m_Page);
            if (answer == prompt::IDCANCEL)
            {
                // The pages not filed stay in the scan, and the user is told where.
                CImageIO::DeleteFile(entry);
                // The test of k after the loop would not catch this for the last entry, where k
                // has already reached n.
                bKeepScan = true;
                break;
            }
            if (answer == prompt::IDNO)
                target = other;
            else
            {
                // The viewer may have this document open, so it lets go before the file is moved.
                ClearViewer();
                if (!RecycleFile(doc))
                {
                    // Never replaced without a copy to go back to.
                    tell(res::Format(9217, {wxString::FromUTF8(doc), wxString::FromUTF8(entry)}));
                    continue;
                }
            }
        }
        // At this point the target is free: it did not exist, it is the numbered name, or its old
        // file has just been recycled.
        CFilingJob filing;
        filing.m_strDocument = target;
        filing.m_strScanned = entry;
        filing.m_iPages = iWritten;
        filing.m_iCommand = kCmdScanNew;
        filing.m_replace = ReplaceMode::Delete;
        // A failure is told there, and the entry's pages stay in its file.
        if (!FileScannedPages(filing, &m_Page).m_bFiled)
            continue;
        if (pViewer && pViewer->GetWindow())
            pViewer->GetWindow()->Enable(m_Page.IsEnabled());
        RunPostProcessingFor(target, item);
        // Pages count from 0 here, so an entry of three pages opens at page 2, its last.
        if (pViewer)
            pViewer->OpenDocument(description, target, iWritten - 1);
        m_Page.ClearFieldsAfterFiling();
        // Only the last entry reached by a short scan can get here, since a failed page has
        // already given up its entry. An entry of 3 pages with 2 left in the scan is told as 2 of
        // 3.
        if (iWritten < iPages)
            shortfall.push_back(
                res::Format(9218, {wxString::FromUTF8(target), wxString::Format("%d", iWritten),
                                   wxString::Format("%d", iPages)}));
    }
    popup.DestroyWindow();
    m_Page.Refresh();
    // Pages are left over after a cancellation or when more sheets were scanned than the job has:
    // a job of 5 pages and a scan of 7 end with k = 5. The file is kept and its place is told.
    if (k < n)
        bKeepScan = true;
    // After a cancellation the user knows that documents are missing, so the list is not shown.
    if (!shortfall.empty() && !bCancelled)
    {
        // Which documents are shorter than the job asked, and which were not filed.
        wxString text =
            res::Format(9214, {wxString::Format("%d", n), wxString::Format("%d", iTotal)}) + "\n";
        for (const wxString& line : shortfall)
            text += "\n" + line;
        tell(text);
    }
    if (bKeepScan)
        tell(res::Format(9215, {wxString::FromUTF8(strPath)}));
    else
        DeleteFileWithMessage(strPath);
}

wxString CScanFlow::ScannedPageDescription(const CBatchJobItem& fields) const
{
    // The notes field's own state: the whole window is disabled while the
    // pages arrive and are split, and a disabled parent says nothing of the
    // field. The preferences hide it by disabling it.
    wxTextCtrl* pNotes = m_Page.GetNotesEdit();
    // Notes that are in use and not empty describe the page; otherwise the description is built
    // from the entry's fields.
    const bool bNotesInUse = pNotes && pNotes->IsThisEnabled() && pNotes->IsShown();
    return bNotesInUse && !fields.m_strNotes.empty() ? fields.m_strNotes
                                                     : GetDocumentDescription(fields);
}

void CScanFlow::TellNoScanner(wxWindow* pParent)
{
    prompt::MessageBox(res::String(kIdsNoScanner), prompt::MB_OK | prompt::MB_ICONERROR, pParent);
}

void CScanFlow::TellPagesKept(int iPages, const std::string& strDocument, bool bAdded)
{
    const wxString path = wxString::FromUTF8(strDocument);
    // One page has a wording of its own that takes only the path; the others take the count first.
    wxString text = iPages == 1
                        ? res::Format(bAdded ? 9113 : 9111, {path})
                        : res::Format(bAdded ? 9114 : 9112, {wxString::Format("%d", iPages), path});
    prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONWARNING, &m_Page);
}

void CScanFlow::ClearViewer()
{
    if (CDocumentViewer* pViewer = m_Page.GetImageViewer())
        pViewer->Clear();
}

// Gets the viewer ready in idle time, so the first scan does not have to wait for it. It runs at
// every idle event, so it must be cheap and do nothing once the viewer has a window, or while the
// page is hidden, disabled or scanning.
void CScanFlow::PrepareForScan()
{
    if (m_State.m_bScanning || !m_Page.IsEnabled() || !m_Page.IsShownOnScreen())
        return;
    // Made once a session, then kept by the toolkit.
    (void)wxHOURGLASS_CURSOR;
    CDocumentViewer* pViewer = m_Page.GetImageViewer();
    if (pViewer && !pViewer->GetWindow())
        pViewer->Prepare(&m_Page);
}

// Shows the document at the given page and makes the viewer's window first if there is none. It
// reads m_strDocumentPath and m_Fields, so it must run before another command takes a new
// document.
void CScanFlow::ShowDocument(int iPage)
{
    CDocumentViewer* pViewer = m_Page.GetImageViewer();
    if (!pViewer)
        return;
    if (!pViewer->GetWindow())
        pViewer->Create(&m_Page);
    if (wxWindow* pWindow = pViewer->GetWindow())
        pWindow->Enable(m_Page.IsEnabled());
    pViewer->OpenDocument(GetDocumentDescription(m_Fields), m_strDocumentPath, iPage);
}

// For a scan that saved no page. ProcessScannedPages is not reached on this path, so the run of
// the image preparation is ended here too. With the path cleared, a later ScanComplete finds
// nothing to file.
void CScanFlow::DropEmptyTemporaryFile()
{
    m_Preparation.EndRun();
    if (!m_strImgTmpPath.empty())
        CImageIO::DeleteFile(m_strImgTmpPath);
    m_strImgTmpPath.clear();
}

// Creates the flow of a page and connects it to the page's commands. Each handler holds a shared
// pointer, so the flow lives at least as long as one of them. The flow keeps a plain reference to
// the page, which therefore has to outlive it. Attaching again replaces the handlers and the map
// entry.
std::shared_ptr<CScanFlow> AttachScanFlow(CTallyraPPG& page)
{
    auto flow = std::make_shared<CScanFlow>(page);
    Flows()[&page] = flow;
    page.SetCommandHandler(kCmdScanNew, [flow] { flow->OnScanNew(); });
    page.SetCommandHandler(kCmdAppend, [flow] { flow->OnAppend(); });
    page.SetCommandHandler(kCmdScanSetNumberOfPages, [flow] { flow->OnScanSetNumberOfPages(); });
    page.SetCommandHandler(kCmdRescanLastPage, [flow] { flow->OnRescanLastPage(); });
    page.SetCommandHandler(kCmdScanOwnInterface, [flow] { flow->OnScanOwnInterface(); });
    page.SetCommandHandler(kCmdAppendSetNumberOfPages,
                           [flow] { flow->OnAppendSetNumberOfPages(); });
    page.SetCommandHandler(kCmdAppendFromFile, [flow] { flow->OnAppendPagesFromFile(); });
    page.SetCommandHandler(CTallyraPPG::ID_SCAN_BATCH_JOB, [flow] { flow->ScanBatchJob(); });
    // The idle handler must not own the flow: it stays bound to the page and would keep a replaced
    // flow alive. Once the flow is gone, it does nothing.
    std::weak_ptr<CScanFlow> weak = flow;
    page.Bind(wxEVT_IDLE,
              [weak](wxIdleEvent& event)
              {
                  // Lets other idle handlers, the toolkit's own among them, see the event too.
                  event.Skip();
                  if (auto pFlow = weak.lock())
                      pFlow->PrepareForScan();
              });
    return flow;
}

std::shared_ptr<CScanFlow> FindScanFlow(const CTallyraPPG& page)
{
    auto it = Flows().find(&page);
    // Null when no flow was attached to the page or when it has gone. The result owns the flow, so
    // a caller should not keep it longer than the page exists.
    return it == Flows().end() ? nullptr : it->second.lock();
}
