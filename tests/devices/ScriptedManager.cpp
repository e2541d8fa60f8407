/*
 * Plays the part of a TWAIN manager and its source, so that session code can run without a device.
 * CTwainSession is given the static Entry function, which finds the current object, records the
 * call by name, applies a scripted answer if one fits and otherwise lets Handle do the work.
 * Handle fills in the caller's structures from the object's members, and Strip serves image rows
 * piece by piece. A test queues images, capabilities and answers first and then compares the
 * recorded calls.
 */
#include "tests/devices/ScriptedManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <wx/event.h>
#include <wx/window.h>

namespace
{

// Entry is a plain function pointer without a context argument, so it finds its object here. That
// allows one CScriptedManager at a time: a second one would take over the calls, and its
// destructor would leave none.
CScriptedManager* g_pCurrent = nullptr;

wxEventType NoticeType()
{
    // Created once on first use. PostNotice and Entry must see the same number, or a posted notice
    // would not be recognised.
    static const wxEventType type = wxNewEventType();
    return type;
}

const char* MessageName(TW_UINT16 MSG)
{
    switch (MSG)
    {
    case MSG_GET:
        return "GET";
    case MSG_GETCURRENT:
        return "GETCURRENT";
    case MSG_GETDEFAULT:
        return "GETDEFAULT";
    case MSG_SET:
        return "SET";
    case MSG_RESET:
        return "RESET";
    case MSG_XFERREADY:
        return "XFERREADY";
    case MSG_CLOSEDSREQ:
        return "CLOSEDSREQ";
    case MSG_OPENDSM:
        return "OPENDSM";
    case MSG_CLOSEDSM:
        return "CLOSEDSM";
    case MSG_OPENDS:
        return "OPENDS";
    case MSG_CLOSEDS:
        return "CLOSEDS";
    case MSG_USERSELECT:
        return "USERSELECT";
    case MSG_ENABLEDS:
        return "ENABLEDS";
    case MSG_DISABLEDS:
        return "DISABLEDS";
    case MSG_ENDXFER:
        return "ENDXFER";
    default:
        return "MSG?";
    }
}

// Builds the text under which a call is recorded, and which tests compare literally, so changing a
// name here changes what they must expect. Capability calls include the message and the number:
// reading ICAP_UNITS gives "CAP GET 0x0102".
std::string CallName(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    char buf[64];
    if (DG == DG_IMAGE)
    {
        switch (DAT)
        {
        case DAT_IMAGEINFO:
            return "IMAGEINFO";
        case DAT_IMAGEMEMXFER:
            return "IMAGEMEMXFER";
        case DAT_PALETTE8:
            return "PALETTE8";
        case DAT_IMAGELAYOUT:
            return std::string("LAYOUT ") + MessageName(MSG);
        default:
            return "IMAGE?";
        }
    }
    switch (DAT)
    {
    case DAT_CAPABILITY:
        std::snprintf(buf, sizeof buf, "CAP %s 0x%04x", MessageName(MSG),
                      pData ? static_cast<TW_CAPABILITY*>(pData)->Cap : 0);
        return buf;
    case DAT_STATUS:
        return "STATUS";
    case DAT_SETUPMEMXFER:
        return "SETUPMEMXFER";
    case DAT_PENDINGXFERS:
        // Anything but a reset of the pending transfers is recorded as ENDXFER.
        return MSG == MSG_RESET ? "RESET" : "ENDXFER";
    case DAT_EVENT:
        return "PROCESSEVENT";
    default:
        return MessageName(MSG);
    }
}

} // namespace

CScriptedManager::CScriptedManager()
{
    // Set before the entry point is installed, as Entry answers each call with failure while this
    // is null.
    g_pCurrent = this;
    CTwainManagerLocation location;
    location.m_pfnEntry = &CScriptedManager::Entry;
    CTwainSession::SetManagerLocationForTesting(location);
    std::strcpy(m_Default.ProductName, "Scripted Source");
    std::strcpy(m_Default.Manufacturer, "Scripted Maker");
    std::strcpy(m_Default.ProductFamily, "Scripted Family");
    std::strcpy(m_Selected.ProductName, "Chosen Source");
    // The default frame is 8.5 by 11, which fits the unit of inches set below. TWAIN passes such
    // fractions as TW_FIX32, hence the conversion.
    m_Layout.Frame.Right = FloatToFix32(8.5f);
    m_Layout.Frame.Bottom = FloatToFix32(11.0f);
    SetCap(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
}

CScriptedManager::~CScriptedManager()
{
    // The entry point is withdrawn before the object it relies on is cleared.
    CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
    g_pCurrent = nullptr;
}

// Makes an image with a predictable pattern in its rows. A bytesPerRow of 0 asks for rows rounded
// up to a multiple of 4 bytes; another value is taken as it is, which allows rows with unusual
// padding.
CScriptedManager::Image CScriptedManager::MakeImage(int width, int length, int bitsPerPixel,
                                                    TW_INT16 pixelType, TW_UINT32 bytesPerRow)
{
    Image image;
    image.m_Info.ImageWidth = width;
    image.m_Info.ImageLength = length;
    image.m_Info.BitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
    image.m_Info.PixelType = pixelType;
    image.m_Info.SamplesPerPixel = bitsPerPixel == 24 ? 3 : 1;
    image.m_Info.XResolution = FloatToFix32(300);
    image.m_Info.YResolution = FloatToFix32(300);
    // For width 10, 1 bit per pixel gives (10 + 31) / 32 * 4 = 4 bytes, and 24 bits give (240 +
    // 31) / 32 * 4 = 32. The integer division does the rounding and must come before the
    // multiplication.
    image.m_iBytesPerRow =
        bytesPerRow ? bytesPerRow : static_cast<TW_UINT32>((bitsPerPixel * width + 31) / 32 * 4);
    image.m_Rows.resize(static_cast<std::size_t>(image.m_iBytesPerRow) * length);
    // Each byte depends on its index and its row, so rows that are swapped or shifted can be
    // noticed. With 4 bytes per row, byte 4 is the first of row 1 and gets 4 * 7 + 1 * 13 = 41.
    for (std::size_t i = 0; i < image.m_Rows.size(); ++i)
        image.m_Rows[i] =
            static_cast<unsigned char>((i * 7 + i / image.m_iBytesPerRow * 13) & 0xff);
    return image;
}

void CScriptedManager::Answer(TW_UINT16 DAT, TW_UINT16 MSG, TW_UINT16 rc, TW_UINT16 cc,
                              int occurrence)
{
    // An occurrence of 0 fits every such call, and n just the nth. Entry takes the first answer
    // that fits, so a specific one must be added before a general one.
    m_Answers.push_back({DAT, MSG, rc, cc, occurrence});
}

void CScriptedManager::SetCap(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item, TW_UINT16 conType)
{
    m_Caps[cap] = {conType, TW_ONEVALUE{itemType, item}};
}

void CScriptedManager::PostNotice(TW_UINT16 message)
{
    // The window becomes known when the manager is opened or a source is enabled. Before that
    // there is nobody to post to and the notice is dropped.
    if (!m_pWindow)
        return;
    auto* event = new wxCommandEvent(NoticeType());
    event->SetInt(message);
    // The queue takes ownership of the event, so it is not deleted here. It arrives later through
    // the event loop and not within this call.
    wxQueueEvent(m_pWindow, event);
}

std::vector<std::string> CScriptedManager::CallsFrom(const std::string& first) const
{
    // Without a match the iterator is at the end and the result is empty.
    auto it = std::find(m_Calls.begin(), m_Calls.end(), first);
    return std::vector<std::string>(it, m_Calls.end());
}

int CScriptedManager::Count(const std::string& name) const
{
    return static_cast<int>(std::count(m_Calls.begin(), m_Calls.end(), name));
}

TW_UINT16 CScriptedManager::Entry(TW_IDENTITY* pOrigin, TW_IDENTITY*, TW_UINT32 DG, TW_UINT16 DAT,
                                  TW_UINT16 MSG, TW_MEMREF pData)
{
    CScriptedManager* self = g_pCurrent;
    if (!self)
        return TWRC_FAILURE;
    if (DG == DG_CONTROL && DAT == DAT_EVENT)
    {
        // Only the manager's own notices are calls worth recording.
        auto* twEvent = static_cast<TW_EVENT*>(pData);
        auto* msg = static_cast<TW_WINMSG*>(twEvent->pEvent);
        auto* e = static_cast<wxEvent*>(msg->pEvent);
        // Other window events go back to the application as not handled. They are left out of the
        // record, since their number depends on the window system.
        if (e->GetEventType() != NoticeType())
            return TWRC_NOTDSEVENT;
        twEvent->TWMessage = static_cast<TW_UINT16>(static_cast<wxCommandEvent*>(e)->GetInt());
        self->m_Calls.push_back(std::string("PROCESSEVENT ") + MessageName(twEvent->TWMessage));
        return TWRC_DSEVENT;
    }
    if (DG == DG_CONTROL && DAT == DAT_PARENT && MSG == MSG_OPENDSM && pOrigin)
    {
        // The copy is taken before an id is assigned, so a test sees exactly what the application
        // passed in. Each open then gets a new id.
        self->m_AppIdAtOpen = *pOrigin;
        pOrigin->Id = self->m_iNextAppId++;
    }
    std::string name = CallName(DG, DAT, MSG, pData);
    self->m_Calls.push_back(name);

    char key[16];
    std::snprintf(key, sizeof key, "%04x/%04x", DAT, MSG);
    // Counts calls by DAT and MSG, this one included, so the first call is occurrence 1. The count
    // goes up whether or not an answer is scripted.
    int seen = ++self->m_Seen[key];
    for (const Scripted& s : self->m_Answers)
    {
        if (s.m_iDAT != DAT || s.m_iMSG != MSG || (s.m_iOccurrence != 0 && s.m_iOccurrence != seen))
            continue;
        // A scripted failure never reaches Handle, so the caller's data stays untouched. The
        // condition is kept for the DAT_STATUS call with which the application asks for the
        // reason.
        if (s.m_iCode == TWRC_FAILURE)
        {
            self->m_iCondition = s.m_iCondition;
            return TWRC_FAILURE;
        }
        // Cancelling must not hand over the selected source, so Handle is skipped. The identity is
        // saved before the optional wipe, which imitates a manager that clears the structure on
        // cancel.
        if (DAT == DAT_IDENTITY && MSG == MSG_USERSELECT && s.m_iCode == TWRC_CANCEL)
        {
            self->m_IdentityAtSelect = *static_cast<TW_IDENTITY*>(pData);
            if (self->m_bWipeOnCancel)
                std::memset(pData, 0, sizeof(TW_IDENTITY));
            return TWRC_CANCEL;
        }
        // For other codes the normal work is still done and only the return code is replaced, so
        // the structures are filled as usual. A real failure in Handle wins over the scripted
        // code.
        TW_UINT16 rc = self->Handle(DG, DAT, MSG, pData, name);
        return rc == TWRC_FAILURE ? rc : s.m_iCode;
    }
    return self->Handle(DG, DAT, MSG, pData, name);
}

// Does the normal work of a call that has no scripted failure or cancel. It reports success for
// operations it does not model, except under DG_IMAGE, where an unknown one fails.
TW_UINT16 CScriptedManager::Handle(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData,
                                   const std::string&)
{
    if (DG == DG_IMAGE)
    {
        switch (DAT)
        {
        case DAT_IMAGEINFO:
            // The front of the queue is the current image. It stays there until ENDXFER, so its
            // info can be asked for repeatedly.
            if (m_Images.empty())
                return TWRC_FAILURE;
            *static_cast<TW_IMAGEINFO*>(pData) = m_Images.front().m_Info;
            return TWRC_SUCCESS;
        case DAT_IMAGEMEMXFER:
            return Strip(static_cast<TW_IMAGEMEMXFER*>(pData));
        case DAT_PALETTE8:
            *static_cast<TW_PALETTE8*>(pData) = m_Palette;
            return TWRC_SUCCESS;
        case DAT_IMAGELAYOUT:
            // A layout that is set is kept apart and does not change what later reads return.
            if (MSG == MSG_SET)
                m_LayoutSet = *static_cast<TW_IMAGELAYOUT*>(pData);
            else
                *static_cast<TW_IMAGELAYOUT*>(pData) = m_Layout;
            return TWRC_SUCCESS;
        default:
            return TWRC_FAILURE;
        }
    }
    switch (DAT)
    {
    case DAT_PARENT:
        // The data is a pointer to the window handle and not the handle itself, hence the extra
        // dereference.
        if (MSG == MSG_OPENDSM)
            m_pWindow = static_cast<wxWindow*>(*static_cast<TW_HANDLE*>(pData));
        return TWRC_SUCCESS;
    case DAT_IDENTITY:
    {
        auto* identity = static_cast<TW_IDENTITY*>(pData);
        if (MSG == MSG_GETDEFAULT)
            *identity = m_Default;
        else if (MSG == MSG_USERSELECT)
        {
            m_IdentityAtSelect = *identity;
            *identity = m_Selected;
        }
        else if (MSG == MSG_OPENDS && identity->Id == 0)
            identity->Id = 77;
        return TWRC_SUCCESS;
    }
    case DAT_USERINTERFACE:
        // A null parent leaves the window from opening the manager in place.
        if (MSG == MSG_ENABLEDS && static_cast<TW_USERINTERFACE*>(pData)->hParent)
            m_pWindow = static_cast<wxWindow*>(static_cast<TW_USERINTERFACE*>(pData)->hParent);
        return TWRC_SUCCESS;
    case DAT_STATUS:
        *static_cast<TW_STATUS*>(pData) = TW_STATUS{m_iCondition, 0};
        return TWRC_SUCCESS;
    case DAT_SETUPMEMXFER:
        *static_cast<TW_SETUPMEMXFER*>(pData) = m_Setup;
        return TWRC_SUCCESS;
    case DAT_PENDINGXFERS:
    {
        auto* pending = static_cast<TW_PENDINGXFERS*>(pData);
        pending->Count = 0;
        if (MSG == MSG_RESET)
            m_Images.clear();
        else if (!m_Images.empty())
        {
            // Read before the image is removed. The number comes from the image and not from the
            // queue length, so a test can announce any count of further images.
            pending->Count = m_Images.front().m_iPendingAfter;
            m_Images.pop_front();
        }
        // The next image starts again at strip 1 and row 0, also when the previous one was broken
        // off.
        m_iStrip = 0;
        m_iRowsSent = 0;
        return TWRC_SUCCESS;
    }
    case DAT_CAPABILITY:
    {
        auto* cap = static_cast<TW_CAPABILITY*>(pData);
        if (MSG == MSG_SET)
        {
            TW_ONEVALUE value{};
            // The handle is used directly as the address of the container, without locking it. The
            // value is copied because the container belongs to the caller.
            std::memcpy(&value, cap->hContainer, sizeof value);
            m_Sets.emplace_back(cap->Cap, value);
            return TWRC_SUCCESS;
        }
        auto it = m_Caps.find(cap->Cap);
        if (it == m_Caps.end())
        {
            m_iCondition = TWCC_CAPUNSUPPORTED;
            return TWRC_FAILURE;
        }
        // Each read allocates a new container that is not freed here: under TWAIN the application
        // that asked for it must free it.
        HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
        std::memcpy(container, &it->second.second, sizeof(TW_ONEVALUE));
        cap->ConType = it->second.first;
        cap->hContainer = container;
        return TWRC_SUCCESS;
    }
    default:
        return TWRC_SUCCESS;
    }
}

// Delivers the next rows of the front image into the caller's buffer. m_iRowsSent carries the
// position from call to call and is reset by the DAT_PENDINGXFERS branch of Handle.
TW_UINT16 CScriptedManager::Strip(TW_IMAGEMEMXFER* xfer)
{
    if (m_Images.empty())
        return TWRC_FAILURE;
    Image& image = m_Images.front();
    ++m_iStrip;
    // The buffer size is recorded even for a strip that is about to fail.
    m_StripLengths.push_back(TW_UINT32(xfer->Memory.Length));
    // Strips count from 1, so an m_iFailStrip of 0 never matches. The code returned is the image's
    // own and need not be a failure.
    if (image.m_iFailStrip == m_iStrip)
    {
        m_iCondition = TWCC_OPERATIONERROR;
        return image.m_iStripCode;
    }
    // With m_iStopAfterRows at 0 or more the transfer ends after that many rows, although the
    // image info may announce more. A negative value sends the full length.
    const TW_UINT32 total = image.m_iStopAfterRows >= 0
                                ? static_cast<TW_UINT32>(image.m_iStopAfterRows)
                                : static_cast<TW_UINT32>(image.m_Info.ImageLength);
    const TW_UINT32 bpr = image.m_iBytesPerRow;
    TW_UINT32 rows =
        std::min({image.m_iRowsPerStrip, xfer->Memory.Length / bpr, total - m_iRowsSent});
    std::memcpy(xfer->Memory.TheMem,
                image.m_Rows.data() + static_cast<std::size_t>(m_iRowsSent) * bpr,
                static_cast<std::size_t>(rows) * bpr);
    xfer->Compression = TWCP_NONE;
    xfer->BytesPerRow = bpr;
    xfer->Columns = static_cast<TW_UINT32>(image.m_Info.ImageWidth);
    xfer->Rows = rows;
    xfer->XOffset = 0;
    xfer->YOffset = m_iRowsSent;
    xfer->BytesWritten = rows * bpr;
    m_iRowsSent += rows;
    // The strip with the last rows itself returns TWRC_XFERDONE, so the caller must use its data
    // as well and not wait for an empty one.
    return m_iRowsSent >= total ? TWRC_XFERDONE : TWRC_SUCCESS;
}
