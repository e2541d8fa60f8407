/*
 * Drives a WIA scanner: opens a device, reads and writes its properties, and runs image transfers
 * with a progress popup. The constructor obtains the device manager and passes the stored device
 * id to InitDevice, which opens the root item and searches its tree for an image item. Property
 * access goes through SelectedItem, so those two pointers decide which part of the device answers;
 * while one is null, calls for it fail with E_POINTER. Scan sets the properties first, then calls
 * Transfer, which hands this object to the driver as the receiver of BandedDataCallback. The
 * cancel flag and the progress thread are shared between Scan and that callback.
 */
#include "devices/WiaAdapter.h"

#include "controls/ProgressThread.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "devices/TwainSession.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"

#include <wx/app.h>
#include <wx/utils.h>

using namespace wia;

namespace
{

// Texts of the progress popup, by string id (the thread looks them up).
constexpr unsigned kIdsNotAvailable = 62001;
constexpr unsigned kIdsNoDevices = 62002;
// The progress texts are LPARAM because BandedDataCallback posts the id itself as the message's
// last argument.
constexpr LPARAM kIdsTransferFromDevice = 62004;
constexpr LPARAM kIdsProcessingData = 62005;
constexpr LPARAM kIdsReceivingData = 62006;
constexpr LPARAM kIdsScanning = 62007;

// The buffer when the device names none.
constexpr ULONG kDefaultBufferSize = 0x40000;

const char* YesNo(bool b)
{
    return b ? "true" : "false";
}

// Log formats use %08x, which expects an unsigned value, while failure HRESULTs are negative.
// E_FAIL, for example, prints as 0x80004005.
unsigned Hex(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

} // namespace

// Without a manager the constructor returns before InitDevice, whose availability test would pop
// up a message box. The object then exists with no items, and the message appears only when a
// later call needs WIA.
CWIAAdapter::CWIAAdapter()
{
    CDebugLog& log = GetDebugLog();
    log.Write("CWIAAdapter::CWIAAdapter()");
    // SANE is called from one thread at a time: the TWAIN manager's start-up
    // list comes first.
    CTwainSession::WaitForSourceListing();
    m_ptrWiaDevMgr = CreateDevMgr();
    if (!m_ptrWiaDevMgr)
    {
        log.Write("CWIAAdapter::CWIAAdapter._com_error.e=");
        log.Write("CWIAAdapter::CWIAAdapter._com_error.e.Description=%ls",
                  L"The device manager cannot be created");
        // The stored device stays: WIA may be back at the next start, and the
        // user's choice is not the adapter's to forget.
        ReleaseDevice(false);
        return;
    }
    // An empty setting is a valid input here: InitDevice then picks a local device by itself. Ids
    // are kept as UTF-8 in std::string and converted to wxString only for the settings.
    InitDevice(std::string(ReadSetting(settings::WIADeviceID, "").utf8_str()));
}

CWIAAdapter::~CWIAAdapter()
{
    ReleaseDevice(false);
    // The items are let go before the manager that produced them.
    m_ptrWiaImageItem.reset();
    m_ptrWiaItemRoot.reset();
    m_ptrWiaDevMgr.reset();
}

// Tests the manager pointer, but also shows a message box when it is null. Callers can therefore
// just return on false, and should not repeat the call in a loop, since each failed test opens
// another box.
bool CWIAAdapter::IsWIAAvailable()
{
    if (m_ptrWiaDevMgr)
        return true;
    prompt::MessageBox(res::String(kIdsNotAvailable), prompt::MB_OK,
                       wxTheApp ? wxTheApp->GetTopWindow() : nullptr, res::String(105));
    return false;
}

// Resets only the texts and the capability map; the item pointers stay, so InitDevice and the
// destructor reset those themselves. With bForget the stored id is emptied too, which makes the
// next start choose a device as if none had ever been selected.
void CWIAAdapter::ReleaseDevice(bool bForget)
{
    GetDebugLog().Write("CWIAAdapter::ReleaseDevice(%d)", bForget ? 1 : 0);
    m_mapCaps.clear();
    m_strDeviceID.clear();
    m_strDeviceName.clear();
    m_strModel.clear();
    if (bForget)
        WriteSetting(settings::WIADeviceID, wxString());
    GetDebugLog().Write("CWIAAdapter::ReleaseDevice.exit");
}

// Replaces the current device. strDeviceID must not refer to m_strDeviceID, because ReleaseDevice
// clears that member before the parameter is copied. If the manager is missing or the device
// cannot be opened, both item pointers end up null and later property calls report E_POINTER.
void CWIAAdapter::InitDevice(const std::string& strDeviceID)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CWIAAdapter::InitDevice.strDeviceID=%s", strDeviceID.c_str());
    ReleaseDevice(false);
    m_ptrWiaItemRoot.reset();
    m_ptrWiaImageItem.reset();
    if (!IsWIAAvailable())
        return;
    // Must be set before the property queries below: GetDeviceProperties uses m_strDeviceID as its
    // filter, and an empty one accepts the first device listed.
    m_strDeviceID = strDeviceID;
    log.Write("CWIAAdapter::InitDevice.m_strDeviceID=%s", m_strDeviceID.c_str());
    if (m_strDeviceID.empty())
    {
        std::vector<std::string> values;
        GetDeviceProperties({WIA_DIP_DEV_ID, WIA_DIP_DEV_DESC, WIA_DIP_VEND_DESC}, values);
        // Indexing is valid even when the enumeration failed, because GetDeviceProperties sizes
        // the result to the number of ids on every path. With no device found, all three are empty
        // strings.
        m_strDeviceID = values[0];
        m_strDeviceName = values[1];
        m_strModel = values[2];
        log.Write("CWIAAdapter::InitDevice.m_strDeviceID=%s", m_strDeviceID.c_str());
    }
    else
    {
        m_strDeviceName = GetDeviceProperty(WIA_DIP_DEV_DESC);
        m_strModel = GetDeviceProperty(WIA_DIP_VEND_DESC);
    }
    log.Write("CWIAAdapter::InitDevice.m_strDeviceName=%s", m_strDeviceName.c_str());
    log.Write("CWIAAdapter::InitDevice.m_strModel=%s", m_strModel.c_str());
    // Stored before the device is opened, so the choice is kept even if CreateDevice fails, for
    // instance while the scanner is switched off.
    WriteSetting(settings::WIADeviceID, wxString::FromUTF8(m_strDeviceID));

    HRESULT hr = m_ptrWiaDevMgr->CreateDevice(m_strDeviceID, m_ptrWiaItemRoot);
    // Success alone is not enough: the root must also be non-null before it is used. Every other
    // outcome goes to the reset below.
    if (!CheckError(nullptr, hr, "InitDevice", "m_ptrWiaDevMgr->CreateDevice") && m_ptrWiaItemRoot)
    {
        // Commands and events are asked for in separate calls. If the second one fails, the loop
        // ends but the commands already in the map remain.
        for (LONG flags : {WIA_DEVICE_COMMANDS, WIA_DEVICE_EVENTS})
        {
            std::vector<WIA_DEV_CAP> caps;
            hr = m_ptrWiaItemRoot->EnumDeviceCapabilities(flags, caps);
            if (CheckError(m_ptrWiaItemRoot.get(), hr, "InitDevice",
                           "m_ptrWiaItemRoot->EnumDeviceCapabilities"))
            {
                log.Write("CWIAAdapter::InitDevice._com_error.e=0x%08x", Hex(hr));
                m_bError = true;
                break;
            }
            // The manager gives the whole list at once: one batch.
            log.Write("CWIAAdapter::InitDevice.fetched=%d", int(caps.size()));
            for (const WIA_DEV_CAP& cap : caps)
                m_mapCaps.emplace(cap.bstrName, cap);
        }
    }
    else
        m_ptrWiaItemRoot.reset();
    // Runs on the failure path as well; with a null root FindItem returns null, so the image item
    // cannot outlive the root it belonged to.
    m_ptrWiaImageItem = FindItem(WiaItemTypeImage);
    log.Write("CWIAAdapter::InitDevice.m_ptrWiaImageItem=%s", YesNo(m_ptrWiaImageItem != nullptr));
}

// Reads the wanted properties of one local device: the one whose id equals m_strDeviceID, or the
// first one when that member is empty. The result has one entry per requested id, in the same
// order, and an entry stays empty if its value was not found or could not be turned into text.
void CWIAAdapter::GetDeviceProperties(const std::vector<PROPID>& ids,
                                      std::vector<std::string>& values)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CWIAAdapter::GetDeviceProperties(%d)", int(ids.size()));
    values.assign(ids.size(), std::string());
    if (!IsWIAAvailable())
        return;
    std::vector<std::shared_ptr<IWiaPropertyStorage>> devices;
    HRESULT hr = m_ptrWiaDevMgr->EnumDeviceInfo(WIA_DEVINFO_ENUM_LOCAL, devices);
    if (CheckError(nullptr, hr, "GetDeviceProperties", "m_ptrWiaDevMgr->EnumDeviceInfo"))
    {
        log.Write("CWIAAdapter::GetDeviceProperties._com_error.e=");
        log.Write("CWIAAdapter::GetDeviceProperties.values.GetCount()=%d", int(values.size()));
        return;
    }
    // The device id is put in front of the requested ids so that one read serves both the match
    // and the answer. A request for {WIA_DIP_DEV_DESC} reads {WIA_DIP_DEV_ID, WIA_DIP_DEV_DESC}:
    // read[0] is compared, and read[1] goes to values[0]. Hence the i + 1 below.
    std::vector<PROPID> wanted{WIA_DIP_DEV_ID};
    wanted.insert(wanted.end(), ids.begin(), ids.end());
    for (const auto& device : devices)
    {
        log.Write("CWIAAdapter::GetDeviceProperties::ptrEnumWIA_DEV_INFO.fetched=%d", 1);
        std::vector<PROPVARIANT> read;
        hr = device ? device->ReadMultiple(wanted, read) : E_POINTER;
        if (CheckError(nullptr, hr, "GetDeviceProperties", "ptrWiaPropertyStorage->ReadMultiple"))
        {
            log.Write("CWIAAdapter::GetDeviceProperties._com_error.e=");
            break;
        }
        std::string id;
        ToText(read[0], id);
        if (!m_strDeviceID.empty() && m_strDeviceID != id)
        {
            log.Write("CWIAAdapter::GetDeviceProperties::FreePropVariantArray.before");
            log.Write("CWIAAdapter::GetDeviceProperties::FreePropVariantArray.after");
            continue;
        }
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            std::string text;
            if (SUCCEEDED(ToText(read[i + 1], text)))
                values[i] = text;
        }
        // Reached only for the matching device, so the remaining ones are not read.
        break;
    }
    log.Write("CWIAAdapter::GetDeviceProperties.values.GetCount()=%d", int(values.size()));
}

std::string CWIAAdapter::GetDeviceProperty(PROPID id)
{
    std::vector<std::string> values;
    GetDeviceProperties({id}, values);
    return values.empty() ? std::string() : values[0];
}

// Lets the user pick a scanner and switches to it. When the dialog is cancelled or fails,
// InitDevice is not called and the current device stays open.
void CWIAAdapter::SelectSource(wxWindow* pParent)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CWIAAdapter::SelectSource");
    if (!IsWIAAvailable())
        return;
    std::string id;
    HRESULT hr = m_ptrWiaDevMgr->SelectDeviceDlgID(pParent, StiDeviceTypeScanner,
                                                   WIA_SELECT_DEVICE_NODEFAULT, id);
    CheckError(nullptr, hr, "SelectSource", "m_ptrWiaDevMgr->SelectDeviceDlgID");
    // Compared with S_OK rather than through SUCCEEDED, because S_FALSE, the answer to a cancelled
    // dialog, is a success code too.
    if (hr == S_OK && !id.empty())
    {
        log.Write("CWIAAdapter::SelectSource::bstrDevID=%s", id.c_str());
        InitDevice(id);
    }
    else
    {
        log.Write("CWIAAdapter::SelectSource::bstrDevID=NULL");
        if (hr == WIA_S_NO_DEVICE_AVAILABLE)
            prompt::MessageBox(res::String(kIdsNoDevices), prompt::MB_OK, pParent,
                               res::String(105));
    }
}

// Depth-first search that tests an item before its children and returns the first whose type
// shares at least one bit with lTypeMask. A null pStart means the root, so a match can be the root
// itself. A failed call on an item ends the search of that branch with null, and the caller's loop
// goes on to the next sibling.
std::shared_ptr<IWiaItem> CWIAAdapter::FindItem(LONG lTypeMask, std::shared_ptr<IWiaItem> pStart)
{
    std::shared_ptr<IWiaItem> item = pStart ? pStart : m_ptrWiaItemRoot;
    if (!item)
        return nullptr;
    LONG type = 0;
    if (FAILED(item->GetItemType(&type)))
        return nullptr;
    if (type & lTypeMask)
        return item;
    // Only folders and items with attachments are asked for children; other types end the branch.
    if (type & (WiaItemTypeFolder | WiaItemTypeHasAttachments))
    {
        std::vector<std::shared_ptr<IWiaItem>> children;
        if (FAILED(item->EnumChildItems(children)))
            return nullptr;
        for (const auto& child : children)
            if (child)
                if (auto found = FindItem(lTypeMask, child))
                    return found;
    }
    return nullptr;
}

// Reads the ids in props with a single call and writes the values back into the same entries. The
// position links an id to its value, so the order of props must match between the two loops.
HRESULT CWIAAdapter::GetCaps(IWiaItem* pItem, std::vector<CWIAProperty>& props)
{
    // Without a manager nothing was read: a failure, not a success with
    // empty values.
    if (!IsWIAAvailable())
        return E_FAIL;
    IWiaPropertyStorage* storage = pItem ? pItem->GetPropertyStorage() : nullptr;
    if (!storage)
    {
        HRESULT hr = pItem ? E_NOINTERFACE : E_POINTER;
        GetDebugLog().Write("CWIAAdapter::GetCaps._com_error.e=0x%08x", Hex(hr));
        return hr;
    }
    std::vector<PROPID> ids;
    for (const CWIAProperty& p : props)
        ids.push_back(p.m_id);
    std::vector<PROPVARIANT> values;
    HRESULT hr = storage->ReadMultiple(ids, values);
    // Values are copied whatever hr says, and only as many as came back; entries beyond that keep
    // what the caller put in them. Callers must look at the returned code before relying on a
    // value.
    for (std::size_t i = 0; i < props.size() && i < values.size(); ++i)
        props[i].m_Value = values[i];
    return hr;
}

// Writes all the properties in one call, so a group that depends on each other can be passed
// together. As in GetCaps, a null item gives E_POINTER and an item without property storage gives
// E_NOINTERFACE.
HRESULT CWIAAdapter::SetCaps(IWiaItem* pItem, const std::vector<CWIAProperty>& props)
{
    if (!IsWIAAvailable())
        return E_FAIL;
    IWiaPropertyStorage* storage = pItem ? pItem->GetPropertyStorage() : nullptr;
    if (!storage)
    {
        HRESULT hr = pItem ? E_NOINTERFACE : E_POINTER;
        GetDebugLog().Write("CWIAAdapter::SetCaps._com_error.e=0x%08x", Hex(hr));
        return hr;
    }
    std::vector<PROPID> ids;
    std::vector<PROPVARIANT> values;
    for (const CWIAProperty& p : props)
    {
        ids.push_back(p.m_id);
        values.push_back(p.m_Value);
    }
    return storage->WriteMultiple(ids, values);
}

// Any index other than ITEM_ROOT yields the image item, which is why GetItemCaps and SetItemCaps
// check the range first. The pointer is borrowed from the member and is invalid once InitDevice
// replaces the items.
IWiaItem* CWIAAdapter::SelectedItem(int iItem) const
{
    return iItem == ITEM_ROOT ? m_ptrWiaItemRoot.get() : m_ptrWiaImageItem.get();
}

HRESULT CWIAAdapter::GetItemCaps(int iItem, std::vector<CWIAProperty>& props)
{
    if (iItem != ITEM_ROOT && iItem != ITEM_IMAGE)
    {
        GetDebugLog().Write("CWIAAdapter::GetCaps._com_error.e=0x%08x", Hex(E_POINTER));
        return E_POINTER;
    }
    return GetCaps(SelectedItem(iItem), props);
}

HRESULT CWIAAdapter::SetItemCaps(int iItem, const std::vector<CWIAProperty>& props)
{
    if (iItem != ITEM_ROOT && iItem != ITEM_IMAGE)
    {
        GetDebugLog().Write("CWIAAdapter::SetCaps._com_error.e=0x%08x", Hex(E_POINTER));
        return E_POINTER;
    }
    return SetCaps(SelectedItem(iItem), props);
}

// The other SetCap overloads wrap their argument in a PROPVARIANT and end here, so each single
// write takes the same path and the same index check.
HRESULT CWIAAdapter::SetCap(int iItem, PROPID id, const PROPVARIANT& value)
{
    return SetItemCaps(iItem, {CWIAProperty{id, value}});
}

HRESULT CWIAAdapter::SetCap(int iItem, PROPID id, const GUID* pGuid)
{
    if (!pGuid)
        return E_POINTER;
    return SetCap(iItem, id, PROPVARIANT(*pGuid));
}

HRESULT CWIAAdapter::SetCap(int iItem, PROPID id, LONG lValue)
{
    return SetCap(iItem, id, PROPVARIANT(lValue));
}

HRESULT CWIAAdapter::SetCap(int iItem, PROPID id, const std::array<BYTE, 4>& bytes)
{
    return SetCap(iItem, id, PROPVARIANT(std::vector<BYTE>(bytes.begin(), bytes.end())));
}

// value is always overwritten: when the read fails before producing anything, it becomes an empty
// PROPVARIANT, not the caller's earlier content.
HRESULT CWIAAdapter::GetCap(int iItem, PROPID id, PROPVARIANT& value)
{
    std::vector<CWIAProperty> props{CWIAProperty{id, PROPVARIANT()}};
    HRESULT hr = GetItemCaps(iItem, props);
    value = props[0].m_Value;
    return hr;
}

// lValue changes only if the value converts to a LONG, so callers should initialise it with the
// result they want on failure; the callers here use 0. The return code is that of the read, while
// a failed conversion is only logged.
HRESULT CWIAAdapter::GetCap(int iItem, PROPID id, LONG& lValue)
{
    PROPVARIANT value;
    HRESULT hr = GetCap(iItem, id, value);
    LONG converted = 0;
    HRESULT conversion = ToLong(value, converted);
    if (FAILED(conversion))
        GetDebugLog().Write("CWIAAdapter::GetCap._com_error.e=0x%08x", Hex(conversion));
    else
        lValue = converted;
    return hr;
}

// Logs the result of a call and returns true if it failed, so the usual form is "if
// (CheckError(...)) give up". Success codes other than S_OK, such as S_FALSE, count as no error.
// pItem is used only to fetch the driver's extended text and may be null; the log then shows
// E_POINTER after the real code.
bool CWIAAdapter::CheckError(IWiaItem* pItem, HRESULT hr, const char* pszOperation,
                             const char* pszCall)
{
    CDebugLog& log = GetDebugLog();
    log.Write("%s::%s.hr=0x%08x", pszOperation, pszCall, Hex(hr));
    if (SUCCEEDED(hr))
        return false;
    std::string text;
    HRESULT extra = pItem ? pItem->GetExtendedErrorInfo(text) : E_POINTER;
    if (SUCCEEDED(extra))
    {
        if (!text.empty())
            log.Write("Extended error information:  %s", text.c_str());
    }
    else
        log.Write("CWIAAdapter::CheckError._com_error.e=0x%08x", Hex(extra));
    return true;
}

bool CWIAAdapter::IsFeederPresent()
{
    LONG caps = 0;
    HRESULT hr = GetCap(ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES, caps);
    CheckError(m_ptrWiaItemRoot.get(), hr, "IsFeederPresent",
               "GetCap.WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES");
    GetDebugLog().Write("CWIAAdapter::documentHandlingCaps=0x%08x", unsigned(caps));
    // caps is still 0 when the read failed, so an unreachable device is reported as having no
    // feeder.
    return (caps & (FEED | DETECT_FEED_AVAIL)) != 0;
}

// Answers whether paper is waiting in the feeder. The capability must include FEED before the
// status is read, so a flatbed-only device gives false after one query. DETECT_FEED_AVAIL alone
// satisfies IsFeederPresent but not this test.
bool CWIAAdapter::IsPageLoaded()
{
    CDebugLog& log = GetDebugLog();
    LONG caps = 0;
    HRESULT hr = GetCap(ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES, caps);
    CheckError(m_ptrWiaItemRoot.get(), hr, "IsPageLoaded",
               "GetCap.WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES");
    log.Write("IsPageLoaded::documentHandlingCaps=0x%08x", unsigned(caps));
    if (!(caps & FEED))
        return false;
    LONG status = 0;
    hr = GetCap(ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_STATUS, status);
    CheckError(m_ptrWiaItemRoot.get(), hr, "IsPageLoaded",
               "GetCap.WIA_DPS_DOCUMENT_HANDLING_STATUS");
    log.Write("IsPageLoaded::documentHandlingStatus=0x%08x", unsigned(status));
    // The paper codes are checked beside the status bit because the read can report an empty
    // feeder through its result. A failed read leaves status at 0, which also gives false.
    if (hr == WIA_ERROR_PAPER_EMPTY || hr == WIA_STATUS_END_OF_MEDIA || !(status & FEED_READY))
        return false;
    log.Write("IsPageLoaded::Scanner reports feeder ready.");
    return true;
}

// Tries the feeder modes from the most features to the plainest, since drivers may refuse flags
// they do not support. Only S_OK ends the search. If the first two sets are refused and FEEDER |
// AUTO_ADVANCE is accepted, that one stays selected; if all four are refused, the result of plain
// FEEDER is returned.
HRESULT CWIAAdapter::SelectFeeder()
{
    CDebugLog& log = GetDebugLog();
    log.Write("Selecting FEEDER");
    HRESULT hr = E_FAIL;
    for (LONG flags : {FEEDER | NEXT_PAGE | PREFEED | AUTO_ADVANCE, FEEDER | PREFEED | AUTO_ADVANCE,
                       FEEDER | AUTO_ADVANCE, FEEDER})
    {
        log.Write("CWIAAdapter::SelectFeeder.ulFlags=0x%08x", unsigned(flags));
        hr = SetCap(ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_SELECT, flags);
        CheckError(m_ptrWiaItemRoot.get(), hr, "SelectFeeder",
                   "SetCap.WIA_DPS_DOCUMENT_HANDLING_SELECT");
        if (hr == S_OK)
            break;
    }
    return hr;
}

HRESULT CWIAAdapter::SelectPlaten()
{
    GetDebugLog().Write("Selecting FLATBED");
    GetDebugLog().Write("CWIAAdapter::SelectPlaten.ulFlags=0x%08x", unsigned(FLATBED));
    HRESULT hr = SetCap(ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED);
    CheckError(m_ptrWiaItemRoot.get(), hr, "SelectPlaten",
               "SetCap.WIA_DPS_DOCUMENT_HANDLING_SELECT");
    return hr;
}

// Moves the data of one item through the banded transfer interface. bParentless marks the scan
// without a dialog, where Scan passes the image item itself; the buffer size read from ITEM_IMAGE
// then belongs to the same item. info is shared by all transfers of one scan, so a size set for
// one item remains in force for the next if that item does not report its own.
HRESULT CWIAAdapter::Transfer(IWiaItem& item, WIA_DATA_TRANSFER_INFO& info, bool bParentless)
{
    CDebugLog& log = GetDebugLog();
    IWiaDataTransfer* transfer = item.GetDataTransfer();
    log.Write("CWIAAdapter::Scan::ptrWiaDataTransfer=%s", YesNo(transfer != nullptr));
    if (!transfer)
    {
        log.Write("CWIAAdapter::Scan._com_error.e=0x%08x", Hex(E_NOINTERFACE));
        return E_NOINTERFACE;
    }
    WIA_EXTENDED_TRANSFER_INFO extended;
    HRESULT hr = transfer->idtGetExtendedTransferInfo(&extended);
    if (!CheckError(&item, hr, "Scan", "ptrWiaDataTransfer->idtGetExtendedTransferInfo"))
    {
        log.Write("CWIAAdapter::Scan::wiaExtendedTransferInfo.ulSize=%d", int(extended.ulSize));
        log.Write("CWIAAdapter::Scan::wiaExtendedTransferInfo.ulMinBufferSize=%d",
                  int(extended.ulMinBufferSize));
        log.Write("CWIAAdapter::Scan::wiaExtendedTransferInfo.ulOptimalBufferSize=%d",
                  int(extended.ulOptimalBufferSize));
        log.Write("CWIAAdapter::Scan::wiaExtendedTransferInfo.ulMaxBufferSize=%d",
                  int(extended.ulMaxBufferSize));
        log.Write("CWIAAdapter::Scan::wiaExtendedTransferInfo.ulNumBuffers=%d",
                  int(extended.ulNumBuffers));
        info.ulBufferSize = extended.ulOptimalBufferSize;
    }
    if (bParentless)
    {
        LONG size = 0;
        hr = GetCap(ITEM_IMAGE, WIA_IPA_BUFFER_SIZE, size);
        bool failed = CheckError(&item, hr, "Scan", "GetCap.WIA_IPA_BUFFER_SIZE");
        log.Write("CWIAAdapter::Scan::ulBufferSize=%d", int(size));
        // The sign is tested before the cast, as a negative size would turn into a huge unsigned
        // one. The property can only raise the size: with an optimal size of 32768 and a property
        // of 65536 the buffer is 65536, and with the two swapped it is still 65536.
        if (!failed && size > 0 && ULONG(size) > info.ulBufferSize)
            info.ulBufferSize = ULONG(size);
    }
    // Last resort after both sources: if neither gave a size, 0x40000 (262144 bytes) is used, so
    // the driver is not handed a zero-length buffer.
    if (info.ulBufferSize == 0)
        info.ulBufferSize = kDefaultBufferSize;
    if (bParentless)
    {
        // The manager always provides the band buffer: no shared section.
        info.ulSection = 0;
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.ulSize=%d", int(info.ulSize));
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.ulSection=%d", int(info.ulSection));
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.ulBufferSize=%d", int(info.ulBufferSize));
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.bDoubleBuffer=%d", int(info.bDoubleBuffer));
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.ulReserved1=%d", int(info.ulReserved1));
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.ulReserved2=%d", int(info.ulReserved2));
        log.Write("CWIAAdapter::Scan::wiaDataTransInfo.ulReserved3=%d", int(info.ulReserved3));
    }
    // The main thread keeps handling events during the transfer (the progress
    // popup lives on it); the program's other windows take no input meanwhile.
    wxWindowDisabler disabler;
    // Passing this makes the driver deliver its messages to BandedDataCallback. The window
    // disabler is a local object, so the other windows are enabled again when this method returns.
    hr = transfer->idtGetBandedData(&info, this);
    CheckError(&item, hr, "Scan", "ptrWiaDataTransfer->idtGetBandedData");
    return hr;
}

// Prepares the device and transfers the pages. With a parent window the driver's dialog chooses
// the items, and each is transferred in turn; without one the stored image item is scanned
// directly. Failed property settings are logged but do not stop the scan, because a driver may
// lack some of them.
HRESULT CWIAAdapter::Scan(wxWindow* pParent, LONG lIntent, LONG lPages)
{
    CDebugLog& log = GetDebugLog();
    // Cleared before the new thread gets the flag's address, so a cancel from the previous scan
    // cannot stop this one. The thread keeps the pointer, so this object must outlive it.
    m_bCancel = false;
    m_pProgressThread = std::make_unique<CProgressThread>(&m_bCancel);
    log.Write("CWIAAdapter::Scan::lPages=%d", int(lPages));

    IWiaItem* root = m_ptrWiaItemRoot.get();
    IWiaItem* image = m_ptrWiaImageItem.get();
    CheckError(root, SetCap(ITEM_ROOT, WIA_DPS_PAGES, lPages), "Scan", "SetCap.WIA_DPS_PAGES");
    CheckError(image, SetCap(ITEM_IMAGE, WIA_IPA_TYMED, TYMED_CALLBACK), "Scan",
               "SetCap.WIA_IPA_TYMED");
    CheckError(image, SetCap(ITEM_IMAGE, WIA_IPA_FORMAT, &WiaImgFmt_MEMORYBMP), "Scan",
               "SetCap.WIA_IPA_FORMAT");
    if (!pParent)
        CheckError(
            root,
            SetCap(ITEM_ROOT, WIA_IPA_SUPPRESS_PROPERTY_PAGE, WIA_PROPPAGE_SCANNER_ITEM_GENERAL),
            "Scan", "SetCap.WIA_IPA_SUPPRESS_PROPERTY_PAGE");
    CheckError(root, SetCap(ITEM_ROOT, WIA_DPS_PAD_COLOR, std::array<BYTE, 4>{255, 255, 255, 0}),
               "Scan", "SetCap.WIA_DPS_PAD_COLOR");
    // Starts at 0 and keeps that if the read fails; the comparison below then works on 0. The
    // property is written only when it differs from the wanted value.
    LONG photometric = 0;
    CheckError(image, GetCap(ITEM_IMAGE, WIA_IPS_PHOTOMETRIC_INTERP, photometric), "Scan",
               "GetCap.WIA_IPS_PHOTOMETRIC_INTERP");
    log.Write("CWIAAdapter::Scan::photometric=%d", int(photometric));
    if (photometric != WIA_PHOTO_WHITE_1)
        CheckError(image, SetCap(ITEM_IMAGE, WIA_IPS_PHOTOMETRIC_INTERP, WIA_PHOTO_WHITE_1), "Scan",
                   "SetCap.WIA_IPS_PHOTOMETRIC_INTERP");

    WIA_DATA_TRANSFER_INFO info;
    HRESULT answer = S_OK;
    if (pParent)
    {
        std::vector<std::shared_ptr<IWiaItem>> items;
        answer = root ? root->DeviceDlg(pParent, WIA_DEVICE_DIALOG_USE_COMMON_UI, lIntent, items)
                      : E_POINTER;
        CheckError(root, answer, "Scan", "m_ptrWiaItemRoot->DeviceDlg");
        for (const auto& item : items)
        {
            // After a cancel the remaining items are skipped, not transferred, and the loop simply
            // runs out.
            if (m_bCancel || !item)
                continue;
            // Each transfer replaces answer, so the method returns the result of the last item
            // transferred, or that of the dialog when no item was.
            answer = Transfer(*item, info, false);
        }
    }
    else
    {
        log.Write("CWIAAdapter::Scan::m_ptrWiaImageItem=%s", YesNo(image != nullptr));
        if (!image)
        {
            answer = E_POINTER;
            log.Write("CWIAAdapter::Scan._com_error.e=0x%08x", Hex(answer));
        }
        else
            answer = Transfer(*image, info, true);
    }
    // Both branches come through here, including the ones that transferred nothing, so the popup's
    // thread is told to end after every scan.
    m_pProgressThread->PostThreadMessage(CProgressThread::WM_QUIT, 0, 0);
    return answer;
}

// Called by the driver during idtGetBandedData. It first updates the popup, then honours a cancel,
// and only then passes the data on to the registered callback. Its return value goes back to the
// driver, so the callback's own result can also end the transfer.
HRESULT CWIAAdapter::BandedDataCallback(LONG lMessage, LONG lStatus, LONG lPercentComplete,
                                        LONG lOffset, LONG lLength, LONG lReserved, LONG lResLength,
                                        BYTE* pbBuffer)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CWIAAdapter::BandedDataCallback");
    log.Write("lMessage=0x%08x", unsigned(lMessage));
    log.Write("lStatus=0x%08x", unsigned(lStatus));
    log.Write("lPercentComplete=%ld", long(lPercentComplete));
    log.Write("lOffset=%ld", long(lOffset));
    log.Write("lLength=%ld", long(lLength));
    log.Write("lReserved=0x%08x", unsigned(lReserved));
    log.Write("lResLength=%ld", long(lResLength));
    CProgressThread* thread = m_pProgressThread.get();
    if (thread && (lMessage == IT_MSG_DATA || lMessage == IT_MSG_STATUS))
    {
        // The status is a set of bits, and the first match in this order wins: with both the
        // from-device and to-client bits set, the from-device text is shown. With none of the
        // three, the general scanning text is used.
        LPARAM text = (lStatus & IT_STATUS_TRANSFER_FROM_DEVICE) ? kIdsTransferFromDevice
                      : (lStatus & IT_STATUS_PROCESSING_DATA)    ? kIdsProcessingData
                      : (lStatus & IT_STATUS_TRANSFER_TO_CLIENT) ? kIdsReceivingData
                                                                 : kIdsScanning;
        thread->PostThreadMessage(CProgressThread::WM_USER, WPARAM(lPercentComplete), text);
        thread->PostThreadMessage(CProgressThread::WM_USER + 1, 0, LPARAM(lPercentComplete));
    }
    // The last data message need not carry 100 percent, so the end of the transfer fills the bar
    // explicitly.
    if (thread && lMessage == IT_MSG_TERMINATION)
        thread->PostThreadMessage(CProgressThread::WM_USER + 1, 0, 100);
    // S_FALSE asks the driver to stop. The test precedes the data callback, so once the user has
    // cancelled the callback receives nothing more, not even the termination message.
    if (m_bCancel)
        return S_FALSE;
    HRESULT hr = S_OK;
    // Status messages carry progress only and are kept from the callback; every other message type
    // reaches it, so it must check lMessage before using pbBuffer.
    if (m_pfnDataCallback && lMessage != IT_MSG_STATUS)
    {
        hr = m_pfnDataCallback(m_pDataCallbackData, lMessage, lOffset, lLength, lResLength,
                               pbBuffer);
        if (thread)
            thread->PostThreadMessage(CProgressThread::WM_USER + 2, 0, 0);
    }
    log.Write("CWIAAdapter::BandedDataCallback.hr=0x%08x", Hex(hr));
    return hr;
}
