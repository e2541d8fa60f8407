/*
 * Runs a TWAIN session as a ladder: load the manager library, open the manager, choose a source,
 * open it, enable it. Each step needs the one before, and closing goes down the same steps in
 * reverse. Requests pass through CallTwainProc, which leaves the outcome in m_returnCode and,
 * after a failure, m_Status. While a source is enabled, window events go to ProcessEvent, and the
 * notice it brings back goes to ProcessTwainMessage, which transfers images or closes the source
 * and then runs the queued calls. Capability requests need an open source.
 */
#include "devices/TwainSession.h"

#include "core/AppServices.h"
#include "core/DebugLog.h"
#include "core/ProgramPaths.h"
#include "core/VersionNumbers.h"
#include "platform/fs/Files.h"
#include "platform/wia/SaneDevMgr.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <wx/window.h>

#ifndef TALLYRA_MANUFACTURER
#define TALLYRA_MANUFACTURER "QVX"
#endif

// Shared by all sessions: the identity outlives the session that chose it, whereas
// m_bSourceSelected belongs to one session.
TW_IDENTITY g_SourceIdentity{};

namespace
{

CTwainManagerLocation& ManagerLocation()
{
    static CTwainManagerLocation location;
    return location;
}

// The manager as loaded for its start-up list of sources (never unloaded).
void*& ListingLibrary()
{
    static void* handle = nullptr;
    return handle;
}

// The manager library the sessions load.
std::string ManagerLibraryPath()
{
    const CTwainManagerLocation& location = ManagerLocation();
    return location.m_strLibraryPath.empty() ? CTwainSession::DefaultManagerPath()
                                             : location.m_strLibraryPath;
}

void CallListingExport(const char* pszName)
{
    // With no library loaded, or one that lacks the export, nothing happens; waiting for a list
    // that was never started therefore returns at once.
    if (void* handle = ListingLibrary())
    {
        if (auto fn = reinterpret_cast<DSMLISTINGPROC>(::dlsym(handle, pszName)))
            fn();
    }
}

// Copies with the 34-byte limit of a TWAIN string, so that longer texts are
// cut to 33 characters.
void CopyLimited(char (&target)[34], const char* text)
{
    // Clears the whole field first, so the last byte is always the terminator and no old bytes
    // travel to the manager behind a short text.
    std::memset(target, 0, sizeof target);
    std::strncpy(target, text, sizeof target - 1);
}

wxString ReadBounded(const char (&text)[34])
{
    // The text comes from the source's driver and may fill all 34 bytes without a terminator, so
    // the length is bounded by the field.
    return wxString::FromUTF8(text, ::strnlen(text, sizeof text));
}

} // namespace

float Fix32ToFloat(TW_FIX32 value)
{
    // Whole is signed and Frac always adds to it: -0.5 is Whole -1 with Frac 32768, that is -1 +
    // 0.5.
    return static_cast<float>(value.Whole) + static_cast<float>(value.Frac) / 65536.0f;
}

TW_FIX32 FloatToFix32(float value)
{
    // Scales to 65536ths, with the half for rounding: 8.27 becomes 541983, which splits into Whole
    // 8 and Frac 17695 (8 * 65536 + 17695).
    auto v = static_cast<TW_INT32>(value * 65536.0 + 0.5);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(v >> 16);
    fix.Frac = static_cast<TW_UINT16>(v & 0xffff);
    return fix;
}

void CTwainSession::SetManagerLocationForTesting(const CTwainManagerLocation& location)
{
    ManagerLocation() = location;
}

void CTwainSession::StartSourceListing()
{
    // A test's own entry function stands for the manager: there is no list.
    if (ManagerLocation().m_pfnEntry)
        return;
    // A failed load leaves the handle null, so the next call tries again; a loaded manager is
    // reused.
    if (!ListingLibrary())
    {
        // The sessions load the same library later and get this same manager.
        ListingLibrary() = ::dlopen(ManagerLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!ListingLibrary())
        {
            GetDebugLog().Write("CTwainSession::StartSourceListing::dlopen:  %s", ::dlerror());
            return;
        }
    }
    CallListingExport(kTwainStartListingName);
}

void CTwainSession::WaitForSourceListing()
{
    CallListingExport(kTwainWaitForListingName);
}

std::string CTwainSession::DefaultManagerPath()
{
    // The copy beside the program wins. Otherwise, for a program in /opt/app/bin, the result is
    // the library in /opt/app/lib/tallyra; that path is not checked here, so a missing library
    // shows up only when dlopen fails.
    std::string folder = ProgramFolder();
    std::string beside = files::JoinPath(folder, kTwainManagerLibrary);
    if (files::IsRegularFile(beside))
        return beside;
    // An installed program keeps its libraries in lib/tallyra next to bin.
    return files::JoinPath(files::JoinPath(files::DirName(folder), "lib/tallyra"),
                           kTwainManagerLibrary);
}

CTwainSession::CTwainSession(wxWindow* hWnd) : m_pAlive(std::make_shared<CTwainSession*>(this))
{
    // Without a window nothing is loaded, and InitTwain can be called later. A constructor returns
    // no result, so success has to be asked of the session afterwards.
    if (hWnd)
        InitTwain(hWnd);
}

CTwainSession::~CTwainSession()
{
    // Dropped before anything else, so that a weak reference to it no longer finds the session
    // while the manager is being closed.
    m_pAlive.reset();
    ReleaseTwain();
    // Queued calls are dropped, not run.
    m_FuncQueue.clear();
}

// TRUE means that the manager library is loaded and its entry function found, not that the manager
// opened: that is in m_bDSMOpen, which may still be false. Calling it again on a loaded session
// loads nothing and only reopens a closed manager.
bool CTwainSession::InitTwain(wxWindow* hWnd)
{
    // SANE is called from one thread at a time: the WIA layer's start-up list
    // comes first.
    wia::WaitForDeviceListing();
    if (IsValidDriver())
    {
        // A manager closed after a scan is opened again, so that a later Select
        // Source or scan does not talk to a closed manager.
        if (!m_bDSMOpen)
        {
            if (hWnd)
                m_hWndParent = hWnd;
            if (m_hWndParent)
                m_bDSMOpen = CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM,
                                           &m_hWndParent);
        }
        return true;
    }
    std::memset(&m_AppId, 0, sizeof m_AppId);
    if (!hWnd)
        return false;
    m_hWndParent = hWnd;

    const CTwainManagerLocation& location = ManagerLocation();
    if (location.m_pfnEntry)
    {
        // An entry function of the test itself: the program's own module
        // stands for the library.
        m_hTwainDLL = ::dlopen(nullptr, RTLD_NOW);
        m_pDSMEntry = location.m_pfnEntry;
    }
    else
    {
        // After StartSourceListing this only adds a reference to the library already loaded. The
        // dlclose in ReleaseTwain takes that reference back, and the manager with its list stays
        // in memory.
        m_hTwainDLL = ::dlopen(ManagerLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_hTwainDLL)
            GetDebugLog().Write("CTwainSession::InitTwain::dlopen:  %s", ::dlerror());
        if (m_hTwainDLL)
        {
            m_pDSMEntry = reinterpret_cast<DSMENTRYPROC>(::dlsym(m_hTwainDLL, kTwainEntryName));
            // A library without the entry function is of no use; it is let go at once, so that
            // handle and entry are either both set or both null.
            if (!m_pDSMEntry)
            {
                ::dlclose(m_hTwainDLL);
                m_hTwainDLL = nullptr;
            }
        }
    }
    if (!IsValidDriver())
        return false;

    // The identity has to be complete before the manager is opened, because opening registers the
    // program under it. The same m_AppId then goes with every later request.
    GetIdentity();
    m_bDSMOpen =
        CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_hWndParent);
    return true;
}

void CTwainSession::GetIdentity()
{
    // Zero until the manager assigns a number when it is opened.
    m_AppId.Id = 0;
    m_AppId.Version.MajorNum = TALLYRA_VERSION_MAJOR;
    m_AppId.Version.MinorNum = TALLYRA_VERSION_MINOR;
    m_AppId.Version.Language = TWLG_USA;
    m_AppId.Version.Country = TWCY_USA;
    CopyLimited(m_AppId.Version.Info, "3.5");
    m_AppId.ProtocolMajor = 1;
    m_AppId.ProtocolMinor = 9;
    m_AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyLimited(m_AppId.Manufacturer, TALLYRA_MANUFACTURER);
    CopyLimited(m_AppId.ProductFamily, "Document management and scanning");
    CopyLimited(m_AppId.ProductName, "Tallyra");
}

// Sends one request to the manager, or to a source when pDest is given. Only TWRC_FAILURE, or a
// missing manager, gives FALSE: a cancelled dialog or an event that is not the source's comes back
// as TRUE, so callers that care must look at m_returnCode too.
bool CTwainSession::CallTwainProc(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG,
                                  TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CallTwainProc::CallTwainProc");
    if (!IsValidDriver())
    {
        m_returnCode = TWRC_FAILURE;
        log.Write("CallTwainProc::m_returnCode = %d", 1);
        return false;
    }
    TW_UINT16 rc = m_pDSMEntry(pOrigin, pDest, DG, DAT, MSG, pData);
    log.Write("CallTwainProc::ret_val = %d", rc);
    m_returnCode = rc;
    if (rc == TWRC_FAILURE)
    {
        // Asks for the reason through the entry function directly; going through CallTwainProc
        // would ask again, without end, if this request failed as well. It must follow the failed
        // request before any other is made.
        m_pDSMEntry(pOrigin, pDest, DG_CONTROL, DAT_STATUS, MSG_GET, &m_Status);
        TW_UINT32 whole = 0;
        std::memcpy(&whole, &m_Status, sizeof whole);
        log.Write("CallTwainProc::m_Status = %d", static_cast<int>(whole));
        m_returnCode = TWRC_FAILURE;
        return false;
    }
    return true;
}

bool CTwainSession::GetDefaultSource()
{
    m_bSourceSelected = CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT,
                                      &g_SourceIdentity);
    return m_bSourceSelected;
}

bool CTwainSession::SelectSource()
{
    // A second Select Source shows the chosen source again; cancelling it
    // keeps that choice.
    TW_IDENTITY previous = g_SourceIdentity;
    bool bHadChoice = m_bSourceSelected;
    if (!m_bSourceSelected)
    {
        // The dialog starts from the default source, and from an empty identity if there is none.
        std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity);
        GetDefaultSource();
    }
    bool ok = CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT,
                            &g_SourceIdentity);
    // Cancelling leaves ok true, since only a failure makes it false; hence the separate test of
    // the return code. The dialog may have written to the identity by then, so the saved copy is
    // put back.
    if ((m_returnCode == TWRC_CANCEL || !ok) && bHadChoice)
        g_SourceIdentity = previous;
    if (ok)
        m_bSourceSelected = true;
    return m_bSourceSelected;
}

bool CTwainSession::OpenSource(TW_IDENTITY* pSource)
{
    if (pSource)
        std::memcpy(&g_SourceIdentity, pSource, sizeof g_SourceIdentity);
    // With the manager closed no request is made, and the result is the state as it stands.
    if (IsDSMOpen())
    {
        if (!m_bSourceSelected)
            GetDefaultSource();
        m_bSourceOpen = CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS,
                                      &g_SourceIdentity);
    }
    return IsSourceOpen();
}

bool CTwainSession::Reserved(void*)
{
    return false;
}

bool CTwainSession::EnableSource(TW_BOOL bShowUI)
{
    // Enabling twice is refused with FALSE, although the source stays enabled.
    if (!IsSourceOpen() || m_bSourceEnabled)
        return false;
    TW_USERINTERFACE ui{};
    ui.ShowUI = bShowUI;
    ui.ModalUI = 0;
    ui.hParent = m_hWndParent;
    // A source that cannot hide its own window answers TWRC_CHECKSTATUS, which is no failure, so
    // it counts as enabled.
    if (CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS,
                      &ui))
    {
        m_bSourceEnabled = true;
        m_nModalUI = ui.ModalUI;
    }
    else
    {
        m_bSourceEnabled = false;
        m_nModalUI = 1;
    }
    return m_bSourceEnabled;
}

bool CTwainSession::DisableSource()
{
    if (!m_bSourceEnabled)
        return false;
    TW_USERINTERFACE ui{};
    ui.hParent = m_hWndParent;
    // If the source refuses, the flag stays set, and events continue to be passed to it.
    if (!CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS,
                       &ui))
        return false;
    m_bSourceEnabled = false;
    return true;
}

bool CTwainSession::CanCloseSource()
{
    return true;
}

void CTwainSession::CloseSource()
{
    if (!IsSourceOpen())
        return;
    // A source has to be disabled before it can be closed. Both answers are ignored: the source
    // counts as closed afterwards in any case.
    DisableSource();
    CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &g_SourceIdentity);
    m_bSourceOpen = false;
}

void CTwainSession::CloseDSM()
{
    if (!IsDSMOpen())
        return;
    // The source goes first, as the manager cannot be closed under an open one. When nothing is
    // open, this and CloseSource do nothing, so repeated calls do no harm.
    CloseSource();
    CallTwainProc(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hWndParent);
    m_bDSMOpen = false;
}

void CTwainSession::ReleaseTwain()
{
    if (!IsValidDriver())
        return;
    // The closing requests still need the entry function, so the library is released only after
    // them. Clearing both pointers then keeps later requests from jumping into unloaded code.
    CloseDSM();
    ::dlclose(m_hTwainDLL);
    m_hTwainDLL = nullptr;
    m_pDSMEntry = nullptr;
}

bool CTwainSession::ProcessEvent(TW_WINMSG msg, TW_EVENT* pEvent)
{
    if (!m_bSourceEnabled)
        return false;
    // Preset, so that an event without a notice for the program reaches the default case of
    // ProcessTwainMessage.
    pEvent->TWMessage = MSG_NULL;
    // Points to this call's own copy of the message and is valid only until the return; afterwards
    // only TWMessage is to be read.
    pEvent->pEvent = &msg;
    CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, pEvent);
    return m_returnCode != TWRC_NOTDSEVENT;
}

bool CTwainSession::ProcessTwainMessage(wxWindow* hMsgWnd, wxWindow*, TW_EVENT* pEvent)
{
    switch (pEvent->TWMessage)
    {
    case MSG_XFERREADY:
    {
        // The transfer's popup pumps messages, so a second notice can arrive while the first is
        // still being handled. It is taken as handled, and no transfer starts inside another.
        if (m_bInTransfer)
            return true;
        // Both windows are disabled for the whole transfer, so that the user cannot start
        // something else through the messages pumped meanwhile.
        EnableMainWindow(false);
        if (hMsgWnd)
            hMsgWnd->Disable();
        m_bInTransfer = true;
        TransferImage();
        m_bInTransfer = false;
        if (hMsgWnd)
            hMsgWnd->Enable();
        EnableMainWindow(true);
        // Checked only once TransferImage has returned, for closing earlier would take the source
        // away in the middle of its transfer.
        if (m_bCloseRequested)
        {
            // A close request that came while the popup pumped messages.
            m_bCloseRequested = false;
            if (IsSourceOpen() && CanCloseSource())
                CloseSource();
        }
        // Runs last, with the transfer flag cleared and the windows enabled again, so that a
        // queued call can start the next acquisition. The session is not used after it.
        ProcessFuncQueue();
        return true;
    }
    case MSG_CLOSEDSREQ:
        if (m_bInTransfer)
        {
            // Only noted here; the XFERREADY branch that is still running closes the source when
            // its transfer ends.
            m_bCloseRequested = true;
            return true;
        }
        if (CanCloseSource())
        {
            // The source is closed before the callback hears of it, so whatever the callback
            // queues finds no source open.
            CloseSource();
            // The scan flow files what it has instead of waiting for an image.
            if (m_pfnXFerDone)
                m_pfnXFerDone(nullptr, 0, &m_FuncQueue, m_pXFerDoneData);
            ProcessFuncQueue();
        }
        return true;
    default:
        return false;
    }
}

// Capabilities.

bool CTwainSession::GetCapability(TW_CAPABILITY* pCap, TW_UINT16 cap, TW_UINT16 conType)
{
    // Asks for everything the source has on a capability, in the container form it prefers when
    // conType is TWON_DONTCARE16. On success the container belongs to the caller, who must free
    // it; ReadOneValue does.
    if (!IsSourceOpen())
        return false;
    pCap->Cap = cap;
    pCap->ConType = conType;
    pCap->hContainer = nullptr;
    return CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GET, pCap);
}

bool CTwainSession::GetCapabilityCurrent(TW_CAPABILITY* pCap, TW_UINT16 cap, TW_UINT16 conType)
{
    CDebugLog& log = GetDebugLog();
    log.Write("GetCapabilityCurrent::cap = %d", cap);
    log.Write("GetCapabilityCurrent::conType = %d", conType);
    bool ok = false;
    // Unlike GetCapability, asks with MSG_GETCURRENT, for the value in force alone. Without an
    // open source pCap is left untouched.
    if (IsSourceOpen())
    {
        pCap->Cap = cap;
        pCap->ConType = conType;
        pCap->hContainer = nullptr;
        log.Write("GetCapabilityCurrent::before CallTwainProc");
        ok = CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT,
                           pCap);
    }
    log.Write(ok ? "GetCapabilityCurrent::return TRUE" : "GetCapabilityCurrent::return FALSE");
    return ok;
}

// Reads the answer of a capability request and frees its container. Only a
// one-value container is read: any other holds something else at byte 2.
bool CTwainSession::ReadOneValue(TW_CAPABILITY& cap, TW_ONEVALUE& value)
{
    if (!cap.hContainer)
        return false;
    bool ok = false;
    // The size is checked as well as the type, so that a container too short for the structure is
    // not read past its end.
    if (cap.ConType == TWON_ONEVALUE && GlobalSize(cap.hContainer) >= sizeof(TW_ONEVALUE))
    {
        if (void* p = GlobalLock(cap.hContainer))
        {
            std::memcpy(&value, p, sizeof value);
            GlobalUnlock(cap.hContainer);
            ok = true;
        }
    }
    // Freed whether or not it could be read, and the handle cleared, so the caller has nothing
    // left to release.
    GlobalFree(cap.hContainer);
    cap.hContainer = nullptr;
    return ok;
}

bool CTwainSession::GetCapabilityInt(TW_UINT16 cap, TW_UINT32& value)
{
    TW_CAPABILITY capability{};
    // A source may answer with a range or a list instead of one value; ReadOneValue refuses those,
    // and value keeps what it held before.
    if (!GetCapability(&capability, cap, TWON_DONTCARE16))
        return false;
    TW_ONEVALUE one{};
    if (!ReadOneValue(capability, one))
        return false;
    value = one.Item;
    return true;
}

bool CTwainSession::GetCapabilityBool(TW_UINT16 cap, TW_UINT8& value)
{
    TW_CAPABILITY capability{};
    if (!GetCapability(&capability, cap, TWON_DONTCARE16))
        return false;
    TW_ONEVALUE one{};
    if (!ReadOneValue(capability, one))
        return false;
    // A TWAIN boolean has 16 bits, so the upper half of the item is ignored: 0x00010000 reads as
    // false, 0x00000001 as true.
    value = (one.Item & 0xffff) != 0;
    return true;
}

bool CTwainSession::GetCapabilityCurrentBool(TW_UINT16 cap, TW_UINT8& value)
{
    CDebugLog& log = GetDebugLog();
    log.Write("GetCapabilityCurrentBool::cap = %d", cap);
    // This model reports its feeder as empty when it is not: it always counts as loaded.
    std::string family(
        g_SourceIdentity.ProductFamily,
        ::strnlen(g_SourceIdentity.ProductFamily, sizeof g_SourceIdentity.ProductFamily));
    // Matches the model anywhere in the family text. The source is not asked, so this answer needs
    // no open source.
    if (family.find("DR-2080C") != std::string::npos)
    {
        log.Write("GetCapabilityCurrentBool::ProductFamily = %s", family.c_str());
        value = 1;
        return true;
    }
    TW_CAPABILITY capability{};
    if (!GetCapabilityCurrent(&capability, cap, TWON_DONTCARE16))
    {
        log.Write("GetCapabilityCurrentBool::return FALSE");
        return false;
    }
    log.Write("GetCapabilityCurrentBool::after GetCapabilityCurrent");
    log.Write("GetCapabilityCurrentBool::pVal = 0x%08lx",
              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(capability.hContainer)));
    TW_ONEVALUE one{};
    if (!ReadOneValue(capability, one))
    {
        log.Write("GetCapabilityCurrentBool::return FALSE");
        return false;
    }
    value = (one.Item & 0xffff) != 0;
    log.Write("GetCapabilityCurrentBool::twValue = %d", value);
    log.Write("GetCapabilityCurrentBool::return TRUE");
    return true;
}

bool CTwainSession::SetCapability(TW_CAPABILITY* pCap)
{
    // The container stays with the caller, whether the source accepts the value or not.
    if (!IsSourceOpen())
        return false;
    return CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_CAPABILITY, MSG_SET, pCap);
}

namespace
{

// A one-value container of the given item, freed after the request.
bool SetOneValue(CTwainSession& session, TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item)
{
    if (!session.IsSourceOpen())
        return false;
    // The holder frees the container on every way out, after the source has answered.
    std::unique_ptr<void, CGlobalFree> container(GlobalAlloc(GHND, sizeof(TW_ONEVALUE)));
    if (!container)
        return false;
    TW_ONEVALUE value{type, item};
    std::memcpy(GlobalLock(container.get()), &value, sizeof value);
    GlobalUnlock(container.get());
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, container.get()};
    return session.SetCapability(&capability);
}

} // namespace

bool CTwainSession::SetCapability(TW_UINT16 cap, TW_UINT16 value, bool bSigned)
{
    // The 16 bits are widened without their sign: -1 arrives as 0xFFFF and is sent as 0x0000FFFF,
    // and the type tells the source to read it as signed.
    return SetOneValue(*this, cap, bSigned ? TWTY_INT16 : TWTY_UINT16, value);
}

bool CTwainSession::SetCapability(TW_UINT16 cap, TW_FIX32 value)
{
    TW_UINT32 item = 0;
    // Copies the bits and does not convert the number: 8.5, Whole 8 and Frac 0x8000, becomes
    // 0x80000008 on a little-endian machine.
    std::memcpy(&item, &value, sizeof value);
    return SetOneValue(*this, cap, TWTY_FIX32, item);
}

bool CTwainSession::SetCapability(TW_UINT16 cap, bool value)
{
    return SetOneValue(*this, cap, TWTY_BOOL, value ? 1 : 0);
}

bool CTwainSession::SetIndicators(bool bIndicators)
{
    if (!SetCapability(CAP_INDICATORS, static_cast<TW_UINT16>(bIndicators ? 1 : 0), false))
        return false;
    // Follows the source: a refused setting leaves the old value in place.
    m_bIndicators = bIndicators;
    return true;
}

bool CTwainSession::SetImageCount(int iCount)
{
    // -1, TWAIN's "any number of images", becomes 0xFFFF here and is turned back into -1 for
    // m_nImageCount below.
    auto item = static_cast<TW_UINT16>(iCount & 0xffff);
    if (!SetCapability(CAP_XFERCOUNT, item, true))
        return false;
    m_nImageCount = static_cast<TW_INT16>(item);
    return true;
}

void CTwainSession::SetImageLayout(float fWidth, float fHeight)
{
    CDebugLog& log = GetDebugLog();
    log.Write("SetCapability(TWUN_INCHES)");
    // Comes first, because the source gives and takes the frame in the unit currently set, and
    // fWidth and fHeight are inches.
    SetCapability(ICAP_UNITS, static_cast<TW_UINT16>(TWUN_INCHES), false);

    log.Write("DAT_IMAGELAYOUT::MSG_GET");
    TW_IMAGELAYOUT layout{};
    // The present layout supplies the origin. If neither request is answered, the zeroed structure
    // puts it at 0, 0.
    if (!CallTwainProc(&m_AppId, &g_SourceIdentity, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout))
        CallTwainProc(&m_AppId, &g_SourceIdentity, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT,
                      &layout);
    auto logFrame = [&]()
    {
        log.Write("imagelayout.Frame.Left:  %.4g", Fix32ToFloat(layout.Frame.Left));
        log.Write("imagelayout.Frame.Top:  %.4g", Fix32ToFloat(layout.Frame.Top));
        log.Write("imagelayout.Frame.Right:  %.4g", Fix32ToFloat(layout.Frame.Right));
        log.Write("imagelayout.Frame.Bottom:  %.4g", Fix32ToFloat(layout.Frame.Bottom));
    };
    auto logNumbers = [&]()
    {
        log.Write("imagelayout.DocumentNumber:  %ld", static_cast<long>(layout.DocumentNumber));
        log.Write("imagelayout.PageNumber:  %ld", static_cast<long>(layout.PageNumber));
        log.Write("imagelayout.FrameNumber:  %ld", static_cast<long>(layout.FrameNumber));
    };
    logFrame();
    logNumbers();

    // The page is measured from the source's origin: its far edges lie the
    // page's size beyond the frame's left and top.
    layout.Frame.Right = FloatToFix32(Fix32ToFloat(layout.Frame.Left) + fWidth);
    // With Top at 0.25 and a height of 11 the bottom edge is 11.25: Whole 11, Frac 16384.
    layout.Frame.Bottom = FloatToFix32(Fix32ToFloat(layout.Frame.Top) + fHeight);
    log.Write("-----");
    // All bits set is TWAIN's "don't care" for a 32-bit field; it replaces the numbers just read.
    layout.DocumentNumber = static_cast<TW_UINT32>(-1);
    layout.PageNumber = static_cast<TW_UINT32>(-1);
    layout.FrameNumber = static_cast<TW_UINT32>(-1);
    log.Write("imagelayout.Frame.Right:  %.4g", Fix32ToFloat(layout.Frame.Right));
    log.Write("imagelayout.Frame.Bottom:  %.4g", Fix32ToFloat(layout.Frame.Bottom));
    logNumbers();

    // No result is passed on; a refusal shows only in the log and in m_returnCode.
    CallTwainProc(&m_AppId, &g_SourceIdentity, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    log.Write("after DAT_IMAGELAYOUT::MSG_SET");
}

bool CTwainSession::EndTransfer(TW_PENDINGXFERS* pPending)
{
    bool ok = CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER,
                            pPending);
    // TRUE only when more images wait. A count of 65535, from a source that does not know, counts
    // as more; FALSE stands for the last image as well as for a failed request.
    return ok && pPending->Count != 0;
}

bool CTwainSession::ResetPendingTransfers(TW_PENDINGXFERS* pPending)
{
    // Discards all waiting images at once, where EndTransfer finishes one.
    return CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET,
                         pPending);
}

void CTwainSession::CancelPendingTransfers()
{
    // The request needs a place for the count, which nobody reads here.
    TW_PENDINGXFERS pending{};
    ResetPendingTransfers(&pending);
}

void CTwainSession::GetSourceIdentity(TW_IDENTITY& identity) const
{
    std::memcpy(&identity, &g_SourceIdentity, sizeof identity);
}

wxString CTwainSession::GetSourceName()
{
    // May ask the manager for the default source and so change the shared identity; the two
    // functions below only read what is there.
    if (!m_bSourceSelected)
        GetDefaultSource();
    return ReadBounded(g_SourceIdentity.ProductName);
}

wxString CTwainSession::GetSourceManufacturer() const
{
    return ReadBounded(g_SourceIdentity.Manufacturer);
}

wxString CTwainSession::GetSourceProductName() const
{
    return ReadBounded(g_SourceIdentity.ProductName);
}
