#pragma once
// The WIA 1.0 interfaces the program uses, written for our own device manager:
// the manager, device items, property storage by property id, extended error
// texts and the banded data transfer with its callback. Items are shared
// objects; the manager, an item's children and the dialogs hand out shared
// pointers, so no reference counting is left to the caller.

#include "platform/imaging/ImagingTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class wxWindow;

namespace wia
{

using HRESULT = std::int32_t;
using PROPID = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BYTE = std::uint8_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);

inline constexpr HRESULT WIA_STATUS_END_OF_MEDIA = 0x00210001;
inline constexpr HRESULT WIA_ERROR_GENERAL_ERROR = HRESULT(0x80210001u);
inline constexpr HRESULT WIA_ERROR_PAPER_JAM = HRESULT(0x80210002u);
inline constexpr HRESULT WIA_ERROR_PAPER_EMPTY = HRESULT(0x80210003u);
inline constexpr HRESULT WIA_ERROR_PAPER_PROBLEM = HRESULT(0x80210004u);
inline constexpr HRESULT WIA_ERROR_OFFLINE = HRESULT(0x80210005u);
inline constexpr HRESULT WIA_ERROR_BUSY = HRESULT(0x80210006u);
inline constexpr HRESULT WIA_ERROR_DEVICE_COMMUNICATION = HRESULT(0x8021000Au);
inline constexpr HRESULT WIA_ERROR_INVALID_COMMAND = HRESULT(0x8021000Bu);
inline constexpr HRESULT WIA_S_NO_DEVICE_AVAILABLE = HRESULT(0x80210015u);
inline constexpr HRESULT WIA_ERROR_COVER_OPEN = HRESULT(0x80210016u);

inline bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
inline bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Format and category identifiers share the imaging layer's GUID.
using GUID = imaging::GUID;

// Formats and item categories.
inline constexpr GUID WiaImgFmt_MEMORYBMP{
    0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID WiaImgFmt_BMP{
    0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Property ids: device information, device properties of a scanner (on the
// root item), and item properties (on the image item).
enum : PROPID
{
    WIA_DIP_DEV_ID = 2,
    WIA_DIP_VEND_DESC = 3,
    WIA_DIP_DEV_DESC = 4,
    WIA_DIP_DEV_TYPE = 5,
    WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES = 3086,
    WIA_DPS_DOCUMENT_HANDLING_STATUS = 3087,
    WIA_DPS_DOCUMENT_HANDLING_SELECT = 3088,
    WIA_DPS_DOCUMENT_HANDLING_CAPACITY = 3089,
    WIA_DPS_SCAN_AHEAD_PAGES = 3094,
    WIA_DPS_PAGES = 3096,
    WIA_DPS_PAD_COLOR = 3103,
    WIA_IPA_DATATYPE = 4103,
    WIA_IPA_DEPTH = 4104,
    WIA_IPA_FORMAT = 4106,
    WIA_IPA_TYMED = 4108,
    WIA_IPA_BUFFER_SIZE = 4110,
    WIA_IPA_SUPPRESS_PROPERTY_PAGE = 4132,
    WIA_IPS_CUR_INTENT = 6146,
    WIA_IPS_XRES = 6147,
    WIA_IPS_YRES = 6148,
    WIA_IPS_XPOS = 6149,
    WIA_IPS_YPOS = 6150,
    WIA_IPS_XEXTENT = 6151,
    WIA_IPS_YEXTENT = 6152,
    WIA_IPS_PHOTOMETRIC_INTERP = 6153,
};

// WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES
inline constexpr LONG FEED = 0x01;
inline constexpr LONG FLAT = 0x02;
inline constexpr LONG DUP = 0x04;
inline constexpr LONG DETECT_FLAT = 0x08;
inline constexpr LONG DETECT_SCAN = 0x10;
inline constexpr LONG DETECT_FEED = 0x20;
inline constexpr LONG DETECT_DUP = 0x40;
inline constexpr LONG DETECT_FEED_AVAIL = 0x80;
// WIA_DPS_DOCUMENT_HANDLING_STATUS
inline constexpr LONG FEED_READY = 0x01;
inline constexpr LONG FLAT_READY = 0x02;
// WIA_DPS_DOCUMENT_HANDLING_SELECT
inline constexpr LONG FEEDER = 0x001;
inline constexpr LONG FLATBED = 0x002;
inline constexpr LONG DUPLEX = 0x004;
inline constexpr LONG NEXT_PAGE = 0x080;
inline constexpr LONG PREFEED = 0x100;
inline constexpr LONG AUTO_ADVANCE = 0x200;
// WIA_IPA_DATATYPE
inline constexpr LONG WIA_DATA_THRESHOLD = 0;
inline constexpr LONG WIA_DATA_DITHER = 1;
inline constexpr LONG WIA_DATA_GRAYSCALE = 2;
inline constexpr LONG WIA_DATA_COLOR = 3;
// WIA_IPS_CUR_INTENT
inline constexpr LONG WIA_INTENT_NONE = 0x00000000;
inline constexpr LONG WIA_INTENT_IMAGE_TYPE_COLOR = 0x00000001;
inline constexpr LONG WIA_INTENT_IMAGE_TYPE_GRAYSCALE = 0x00000002;
inline constexpr LONG WIA_INTENT_IMAGE_TYPE_TEXT = 0x00000004;
inline constexpr LONG WIA_INTENT_MAXIMIZE_QUALITY = 0x00020000;
// WIA_IPS_PHOTOMETRIC_INTERP
inline constexpr LONG WIA_PHOTO_WHITE_1 = 0;
inline constexpr LONG WIA_PHOTO_WHITE_0 = 1;
// WIA_IPA_TYMED
inline constexpr LONG TYMED_CALLBACK = 128;
// WIA_IPA_SUPPRESS_PROPERTY_PAGE
inline constexpr LONG WIA_PROPPAGE_SCANNER_ITEM_GENERAL = 1;

// Item types.
inline constexpr LONG WiaItemTypeFree = 0x00000000;
inline constexpr LONG WiaItemTypeImage = 0x00000001;
inline constexpr LONG WiaItemTypeFile = 0x00000002;
inline constexpr LONG WiaItemTypeFolder = 0x00000004;
inline constexpr LONG WiaItemTypeRoot = 0x00000008;
inline constexpr LONG WiaItemTypeDevice = 0x00000040;
inline constexpr LONG WiaItemTypeHasAttachments = 0x00008000;

// Enumeration and dialog flags.
inline constexpr LONG WIA_DEVINFO_ENUM_LOCAL = 0x10;
inline constexpr LONG WIA_DEVICE_COMMANDS = 1;
inline constexpr LONG WIA_DEVICE_EVENTS = 2;
inline constexpr LONG StiDeviceTypeScanner = 1;
inline constexpr LONG WIA_SELECT_DEVICE_NODEFAULT = 0x00000001;
inline constexpr LONG WIA_DEVICE_DIALOG_SINGLE_IMAGE = 0x00000002;
inline constexpr LONG WIA_DEVICE_DIALOG_USE_COMMON_UI = 0x00000004;

// Messages and status bits of the banded transfer.
inline constexpr LONG IT_MSG_DATA_HEADER = 0x0001;
inline constexpr LONG IT_MSG_DATA = 0x0002;
inline constexpr LONG IT_MSG_STATUS = 0x0003;
inline constexpr LONG IT_MSG_TERMINATION = 0x0004;
inline constexpr LONG IT_MSG_NEW_PAGE = 0x0005;
inline constexpr LONG IT_STATUS_TRANSFER_FROM_DEVICE = 0x0001;
inline constexpr LONG IT_STATUS_PROCESSING_DATA = 0x0002;
inline constexpr LONG IT_STATUS_TRANSFER_TO_CLIENT = 0x0004;

// A property value: empty, a number (VT_I4), a text, a GUID (VT_CLSID) or a
// vector of bytes (VT_VECTOR | VT_UI1).
enum VARTYPE : std::uint16_t
{
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_UI1 = 17,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

struct PROPVARIANT
{
    std::variant<std::monostate, LONG, std::string, GUID, std::vector<BYTE>> m_Value;

    PROPVARIANT() = default;
    PROPVARIANT(LONG value) : m_Value(value) {}
    PROPVARIANT(const GUID& value) : m_Value(value) {}
    PROPVARIANT(std::string value) : m_Value(std::move(value)) {}
    PROPVARIANT(const char* value) : m_Value(std::string(value)) {}
    PROPVARIANT(std::vector<BYTE> value) : m_Value(std::move(value)) {}

    std::uint16_t vt() const;
    bool IsEmpty() const { return m_Value.index() == 0; }
    void Clear() { m_Value = std::monostate(); }
    friend bool operator==(const PROPVARIANT&, const PROPVARIANT&) = default;
};

// The value as a number: numbers as they are, texts that hold a whole number,
// empty as 0. DISP_E_TYPEMISMATCH for anything else.
HRESULT ToLong(const PROPVARIANT& value, LONG& out);
// The value as a text; booleans are not a type of their own here, so numbers
// become digits and GUIDs their registry form.
HRESULT ToText(const PROPVARIANT& value, std::string& out);

struct WIA_DEV_CAP
{
    GUID guid;
    ULONG ulFlags = 0;
    std::string bstrName;
    std::string bstrDescription;
    std::string bstrIcon;
    std::string bstrCommandline;
};

struct WIA_DATA_TRANSFER_INFO
{
    ULONG ulSize = 28;
    ULONG ulSection = 0;
    ULONG ulBufferSize = 0;
    bool bDoubleBuffer = true;
    ULONG ulReserved1 = 0;
    ULONG ulReserved2 = 0;
    ULONG ulReserved3 = 0;
};

struct WIA_EXTENDED_TRANSFER_INFO
{
    ULONG ulSize = 20;
    ULONG ulMinBufferSize = 0;
    ULONG ulOptimalBufferSize = 0;
    ULONG ulMaxBufferSize = 0;
    ULONG ulNumBuffers = 0;
};

// The buffer of IT_MSG_DATA_HEADER.
struct WIA_DATA_CALLBACK_HEADER
{
    LONG lSize = 0;
    GUID guidFormatID;
    LONG lBufferSize = 0;
    LONG lPageCount = 0;
};

class IWiaPropertyStorage
{
  public:
    virtual ~IWiaPropertyStorage() = default;
    // One value per id, empty for an id the item lacks. S_OK when every id was
    // read, S_FALSE when none was, a failure when the storage cannot be read.
    virtual HRESULT ReadMultiple(const std::vector<PROPID>& ids,
                                 std::vector<PROPVARIANT>& values) = 0;
    // All or nothing: a value the item refuses fails the whole write.
    virtual HRESULT WriteMultiple(const std::vector<PROPID>& ids,
                                  const std::vector<PROPVARIANT>& values) = 0;
};

class IWiaDataCallback
{
  public:
    virtual ~IWiaDataCallback() = default;
    // S_OK goes on, S_FALSE stops the transfer, a failure aborts it.
    virtual HRESULT BandedDataCallback(LONG lMessage, LONG lStatus, LONG lPercentComplete,
                                       LONG lOffset, LONG lLength, LONG lReserved, LONG lResLength,
                                       BYTE* pbBuffer) = 0;
};

class IWiaDataTransfer
{
  public:
    virtual ~IWiaDataTransfer() = default;
    virtual HRESULT idtGetExtendedTransferInfo(WIA_EXTENDED_TRANSFER_INFO* pInfo) = 0;
    // Synchronous: the callback is called on the calling thread until the
    // transfer ends; the buffer it gets is valid during the call only.
    virtual HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO* pInfo,
                                     IWiaDataCallback* pCallback) = 0;
};

class IWiaItem
{
  public:
    virtual ~IWiaItem() = default;
    virtual HRESULT GetItemType(LONG* pType) = 0;
    virtual HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& children) = 0;
    virtual HRESULT EnumDeviceCapabilities(LONG lFlags, std::vector<WIA_DEV_CAP>& caps) = 0;
    // The device's own dialog; the chosen items (none when cancelled: S_FALSE).
    virtual HRESULT DeviceDlg(wxWindow* pParent, LONG lFlags, LONG lIntent,
                              std::vector<std::shared_ptr<IWiaItem>>& items) = 0;
    // The item's other interfaces; null when it has none.
    virtual IWiaPropertyStorage* GetPropertyStorage() = 0;
    virtual IWiaDataTransfer* GetDataTransfer() = 0;
    // The device's own text for the last failure (empty: none); E_NOINTERFACE
    // when the item keeps none.
    virtual HRESULT GetExtendedErrorInfo(std::string& text) = 0;
};

class IWiaDevMgr
{
  public:
    virtual ~IWiaDevMgr() = default;
    // The property storage of every device (WIA_DIP_* ids).
    virtual HRESULT EnumDeviceInfo(LONG lFlags,
                                   std::vector<std::shared_ptr<IWiaPropertyStorage>>& devices) = 0;
    virtual HRESULT CreateDevice(const std::string& strDeviceID,
                                 std::shared_ptr<IWiaItem>& root) = 0;
    // The device selection dialog: S_OK with an id, S_FALSE when cancelled,
    // WIA_S_NO_DEVICE_AVAILABLE when there is no device.
    virtual HRESULT SelectDeviceDlgID(wxWindow* pParent, LONG lDeviceType, LONG lFlags,
                                      std::string& strDeviceID) = 0;
};

// The process's device manager: ours over SANE, unless a test installed
// another. Null when none can be made (WIA is not available).
std::shared_ptr<IWiaDevMgr> CreateDevMgr();
using DevMgrFactory = std::shared_ptr<IWiaDevMgr> (*)(void* pData);
// Tests install a scripted manager (null restores ours).
void SetDevMgrFactoryForTesting(DevMgrFactory factory, void* pData);

} // namespace wia
