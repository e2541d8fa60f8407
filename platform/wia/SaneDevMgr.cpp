/*
 * Offers SANE scanners through the WIA interfaces. A CSaneDevMgr lists devices and opens one;
 * DefineProperties fills the two property stores of the shared CSaneDevice, and the program gets a
 * root CSaneItem whose one child carries the transfer. In idtGetBandedData the calling thread
 * sends the stored properties to the scanner, then a reader thread drives the scan and queues
 * events, which the calling thread turns into callback messages. SANE must be initialised before
 * its other calls, and the start-up listing thread shuts it down when done, so a manager waits for
 * that thread first.
 */
#include "platform/wia/SaneDevMgr.h"

#include "platform/fs/Files.h"
#include "platform/imaging/ImagingTypes.h"
#include "platform/twain/SaneMapping.h"
#include "platform/twain/SaneOptions.h"
#include "platform/twain/ScannerFaults.h"
#include "platform/wia/PropertyStore.h"
#include "platform/wia/WiaDialogs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sane/sane.h>
#include <system_error>
#include <thread>
#include <wx/app.h>
#include <wx/evtloop.h>

namespace wia
{

namespace
{

using namespace twain::option;

constexpr ULONG kDefaultBandBytes = 64 * 1024;
// Bands waiting for the main thread; the reader waits when this many are queued.
constexpr std::size_t kMaxQueuedBands = 16;

// Lets m_hDevice own a SANE handle, so that dropping or replacing the pointer closes the device.
struct CSaneClose
{
    void operator()(void* handle) const
    {
        if (handle)
            sane_close(handle);
    }
};

// m_strName is what sane_open takes and what the program gets as the device id; maker and model
// only describe the device.
struct DeviceInfo
{
    std::string m_strName;
    std::string m_strVendor;
    std::string m_strModel;
};

// $XDG_CONFIG_HOME/tallyra-wia/devices (~/.config when unset): the local
// devices the last list found, one a line as name, maker and model apart by
// tabs. The service knows its devices without asking every backend again.
std::string KnownDevicesFile()
{
    // A relative XDG_CONFIG_HOME is passed over, as the XDG rules ask, and HOME is tried. With
    // neither the path is empty and WriteKnownDevices gives up.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/tallyra-wia/devices";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tallyra-wia/devices";
    return std::string();
}

std::vector<DeviceInfo> ReadKnownDevices()
{
    std::vector<DeviceInfo> devices;
    std::ifstream in(KnownDevicesFile());
    for (std::string line; std::getline(in, line);)
    {
        // Without a first tab npos is the start of the second search, which then fails too. For x,
        // tab, y, tab, z the tabs are at 1 and 3 and the fields come out as x, y and z; a line
        // with fewer than two tabs or without a name is skipped.
        std::size_t a = line.find('\t'), b = line.find('\t', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos || a == 0)
            continue;
        devices.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return devices;
}

void WriteKnownDevices(const std::vector<DeviceInfo>& devices)
{
    std::string path = KnownDevicesFile();
    if (path.empty() || !files::MakeDirectories(files::DirName(path)))
        return;
    // ReadKnownDevices splits at tabs and line ends, so one inside a field would shift the maker
    // and model or break the line in two; a space takes its place.
    auto field = [](std::string text)
    {
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
        return text;
    };
    std::string text;
    for (const DeviceInfo& d : devices)
        text +=
            field(d.m_strName) + "\t" + field(d.m_strVendor) + "\t" + field(d.m_strModel) + "\n";
    // The outcome is not looked at: without the file the next session just searches again.
    files::WriteFileAtomically(path, text);
}

struct KnownDevices
{
    std::vector<DeviceInfo> m_Devices = ReadKnownDevices();
    // A list was taken this session and found a device (a list that found
    // nothing is taken again, so that a scanner plugged in later is found).
    bool m_bListed = false;
};

KnownDevices& Known()
{
    static KnownDevices known;
    return known;
}

// The local devices: those known from the last list, and a new list at most
// once per session, when none is known or when asked (a device that is not
// known, the user choosing a device). The backends' searches take far longer
// than opening a device.
const std::vector<DeviceInfo>& LocalDevices(bool bList = false)
{
    KnownDevices& known = Known();
    // Once m_bListed is set no call searches again, not even with bList. Before that, a list from
    // the file is enough unless bList asks for a new one.
    if (known.m_bListed || !(bList || known.m_Devices.empty()))
        return known.m_Devices;
    const SANE_Device** list = nullptr;
    // SANE_TRUE asks for local devices only. The array and its strings belong to SANE and last
    // until the next such call or sane_exit, so the loop below copies them.
    if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list)
        return known.m_Devices;
    // The old list goes only once a new one is there, so a failed search leaves the known devices
    // in use. Clearing ends the validity of pointers into the list that a caller took before.
    known.m_Devices.clear();
    for (; *list; ++list)
    {
        const SANE_Device* d = *list;
        if (d->name)
            known.m_Devices.push_back(
                {d->name, d->vendor ? d->vendor : "", d->model ? d->model : ""});
    }
    known.m_bListed = !known.m_Devices.empty();
    // An empty result is not written: the file keeps the devices of the last list that found some.
    if (known.m_bListed)
        WriteKnownDevices(known.m_Devices);
    return known.m_Devices;
}

// The start-up list of local devices (StartDeviceListing). Only the main
// thread starts and joins it; until joined, the known devices are its own.
struct CDeviceListing
{
    std::thread m_Thread;
    // The process ends after the list: SANE's backends are not left running.
    ~CDeviceListing() { WaitForDeviceListing(); }
};

CDeviceListing& Listing()
{
    static CDeviceListing listing;
    return listing;
}

// The managers alive; SANE is theirs while there is one.
int g_iManagers = 0;

// Describes a device without opening it. No entry has a check, so the program can only read them.
std::shared_ptr<CPropertyStore> InfoStorage(const DeviceInfo& info)
{
    auto store = std::make_shared<CPropertyStore>();
    store->Define(WIA_DIP_DEV_ID, info.m_strName);
    store->Define(WIA_DIP_VEND_DESC, info.m_strVendor);
    store->Define(WIA_DIP_DEV_DESC, info.m_strModel);
    store->Define(WIA_DIP_DEV_TYPE, LONG(StiDeviceTypeScanner));
    return store;
}

// Takes whatever ToLong can read. WriteMultiple stores the value as it was sent, so the text "300"
// stays text and is converted again at each Long.
HRESULT AnyLong(const PROPVARIANT& value)
{
    LONG n = 0;
    return ToLong(value, n);
}

// An empty value reads as 0, so it passes a range that starts at 0 and is refused by one that
// starts at 1.
HRESULT LongIn(const PROPVARIANT& value, LONG low, LONG high)
{
    LONG n = 0;
    HRESULT hr = ToLong(value, n);
    if (FAILED(hr))
        return hr;
    return n < low || n > high ? E_INVALIDARG : S_OK;
}

// One page's layout as the program receives it: a device-independent bitmap
// with top-down rows (negative height).
struct PageLayout
{
    int m_iWidth = 0;
    int m_iBitCount = 0;
    std::uint32_t m_uColors = 0;
    std::size_t m_uStride = 0;
    std::size_t m_uHeaderBytes = 0;
    int m_iLines = 0;
    // For a black and white page with a header of 48 bytes, rows of 320 bytes and 3300 lines this
    // is 48 + 1056000 = 1056048.
    std::size_t Total() const { return m_uHeaderBytes + m_uStride * std::size_t(m_iLines); }
};

} // namespace

// End of file is a success, since SANE ends each page with it. A cancel becomes S_FALSE, which
// FAILED does not count as a failure. A status without a case here, such as a denied access,
// becomes the general error.
HRESULT ResultForSaneStatus(int iStatus)
{
    switch (iStatus)
    {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:
        return S_OK;
    case SANE_STATUS_CANCELLED:
        return S_FALSE;
    case SANE_STATUS_NO_DOCS:
        return WIA_ERROR_PAPER_EMPTY;
    case SANE_STATUS_JAMMED:
        return WIA_ERROR_PAPER_JAM;
    case SANE_STATUS_COVER_OPEN:
        return WIA_ERROR_COVER_OPEN;
    case SANE_STATUS_DEVICE_BUSY:
        return WIA_ERROR_BUSY;
    case SANE_STATUS_IO_ERROR:
        return WIA_ERROR_DEVICE_COMMUNICATION;
    case SANE_STATUS_NO_MEM:
        return E_OUTOFMEMORY;
    case SANE_STATUS_INVAL:
    case SANE_STATUS_UNSUPPORTED:
        return WIA_ERROR_INVALID_COMMAND;
    default:
        return WIA_ERROR_GENERAL_ERROR;
    }
}

// The open device shared by its two items.
class CSaneDevice
{
  public:
    // Copies the description only; there is no handle until Open succeeds.
    explicit CSaneDevice(const DeviceInfo& info) : m_Info(info) {}

    SANE_Status Open()
    {
        SANE_Handle handle = nullptr;
        SANE_Status status = sane_open(m_Info.m_strName.c_str(), &handle);
        if (status == SANE_STATUS_GOOD)
            m_hDevice.reset(handle);
        return status;
    }
    // After an error: closed and opened again before the next scan.
    SANE_Status Reopen()
    {
        // Closed first, so that the device is not asked for a second time while the old handle
        // still holds it. If opening then fails, the handle stays null and ApplyOptions tries
        // again at the next transfer.
        m_hDevice.reset();
        return Open();
    }
    SANE_Handle Handle() const { return m_hDevice.get(); }
    twain::CSaneOptions Options() const { return twain::CSaneOptions(m_hDevice.get()); }

    bool HasFeeder() const
    {
        return !twain::FeederChoice(Options().StringChoices(kSource)).empty();
    }
    bool HasFlatbed() const
    {
        std::vector<std::string> sources = Options().StringChoices(kSource);
        // A device that offers no choice of sources counts as a flatbed; with choices, one source
        // that is not a feeder is enough.
        if (sources.empty())
            return true;
        return std::any_of(sources.begin(), sources.end(),
                           [](const std::string& s) { return !twain::IsFeederSource(s); });
    }
    // The sensor option may be a switch or a number. FeederLoaded reads the same two kinds, so the
    // two methods must change together.
    bool HasPaperSensor() const
    {
        twain::CSaneOptions options = Options();
        return options.Has(kPageLoaded, twain::CSaneOptions::Kind::Bool) ||
               options.Has(kPageLoaded, twain::CSaneOptions::Kind::Number);
    }
    bool FeederLoaded() const
    {
        twain::CSaneOptions options = Options();
        if (std::optional<bool> loaded = options.GetBool(kPageLoaded))
            return *loaded;
        if (std::optional<double> loaded = options.GetNumber(kPageLoaded))
            return *loaded != 0;
        // Without a paper sensor nothing is known to be loaded (the
        // capabilities lack DETECT_FEED): the user's choice decides.
        return false;
    }
    wxString DisplayName() const
    {
        return twain::ScannerDisplayName(m_Info.m_strName, m_Info.m_strVendor, m_Info.m_strModel);
    }

    DeviceInfo m_Info;
    std::unique_ptr<void, CSaneClose> m_hDevice;
    // Set by a failed transfer; ApplyOptions acts on it at the start of the next one and clears it
    // once the device is open.
    bool m_bNeedsReopen = false;
    // SANE's text for a failed transfer, handed out by GetExtendedErrorInfo.
    std::string m_strLastError;
    // Both stores live in the device, so the items, the dialog and the transfer work on the same
    // settings.
    CPropertyStore m_Root;
    CPropertyStore m_Image;
};

namespace
{

// The banded transfer of the image item.
class CSaneTransfer : public IWiaDataTransfer
{
  public:
    explicit CSaneTransfer(std::shared_ptr<CSaneDevice> device) : m_pDevice(std::move(device)) {}

    HRESULT idtGetExtendedTransferInfo(WIA_EXTENDED_TRANSFER_INFO* pInfo) override
    {
        if (!pInfo)
            return E_POINTER;
        pInfo->ulMinBufferSize = 4096;
        // The same size that idtGetBandedData takes when the program names none.
        pInfo->ulOptimalBufferSize = kDefaultBandBytes;
        pInfo->ulMaxBufferSize = 4u << 20;
        pInfo->ulNumBuffers = 1;
        return S_OK;
    }

    HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO* pInfo,
                             IWiaDataCallback* pCallback) override;

  private:
    // A message from the reader to the calling thread. A complete page is a PageStart, its Data
    // and a PageEnd; a page that breaks off has no PageEnd. One End comes last whatever happened,
    // and only its m_Status is looked at.
    struct Event
    {
        enum Kind
        {
            PageStart,
            Data,
            PageEnd,
            End
        } m_Kind;
        PageLayout m_Layout;
        std::vector<BYTE> m_Data;
        SANE_Status m_Status = SANE_STATUS_GOOD;
    };

    HRESULT ApplyOptions();
    void Read(bool bFeeder, int iPagesWanted);
    bool Push(Event event);
    void ConvertRow(const SANE_Parameters& params, bool bWhite1, const BYTE* sane, BYTE* dib) const;

    std::shared_ptr<CSaneDevice> m_pDevice;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<Event> m_Queue;
    // Atomic because Read also looks at it without the lock, between two reads of the device. It
    // is still set under m_Lock, for the threads that wait on m_Changed.
    std::atomic<bool> m_bStop{false};
    // Sheets the reader may start: the next one only once the main thread
    // has taken the last one and found no cancel, since starting feeds it.
    int m_iSheetsAllowed = 1;
    // Set before the reader starts and left alone while it runs, so both threads use it without
    // the lock.
    std::size_t m_uBand = kDefaultBandBytes;
};

// Sends the stored properties to the scanner at the start of each transfer and not when they are
// written, so the order of the program's writes does not matter. Only a device that cannot be
// opened stops the transfer here; the answers of the single settings are not looked at.
HRESULT CSaneTransfer::ApplyOptions()
{
    CSaneDevice& dev = *m_pDevice;
    // The handle is missing when an earlier Reopen failed after closing the old one.
    if (dev.m_bNeedsReopen || !dev.Handle())
    {
        if (SANE_Status status = dev.Reopen(); status != SANE_STATUS_GOOD)
        {
            twain::TellScannerOpenFault(status, dev.DisplayName());
            return WIA_ERROR_OFFLINE;
        }
        dev.m_bNeedsReopen = false;
    }
    twain::CSaneOptions options = dev.Options();
    LONG select = dev.m_Root.Long(WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED);
    // The source goes first: in SANE setting one option may change the choices of others, so the
    // modes, depths and resolutions are asked for once the source is settled.
    std::vector<std::string> sources = options.StringChoices(kSource);
    if (!sources.empty())
    {
        std::string source =
            (select & FEEDER) ? twain::FeederChoice(sources) : twain::FlatbedChoice(sources);
        if (!source.empty())
            options.SetString(kSource, source);
    }
    LONG type = dev.m_Image.Long(WIA_IPA_DATATYPE, WIA_DATA_COLOR);
    TW_UINT16 pixelType = type == WIA_DATA_COLOR       ? TWPT_RGB
                          : type == WIA_DATA_GRAYSCALE ? TWPT_GRAY
                                                       : TWPT_BW;
    std::optional<twain::ModeChoice> mode = twain::ChooseMode(
        pixelType, options.StringChoices(kMode),
        options.Has(kDepth, twain::CSaneOptions::Kind::Number), options.NumberChoices(kDepth));
    // When no mode fits the pixel type the device keeps the one it has. A depth of 0 in the choice
    // leaves the depth option alone.
    if (mode)
    {
        options.SetString(kMode, mode->m_strMode);
        if (mode->m_iDepth)
            options.SetNumber(kDepth, mode->m_iDepth);
    }
    double xdpi = dev.m_Image.Long(WIA_IPS_XRES, 300);
    double ydpi = dev.m_Image.Long(WIA_IPS_YRES, 300);
    // A device with separate horizontal and vertical options gets both values; one with a single
    // option gets the horizontal value.
    if (options.Has(kXResolution, twain::CSaneOptions::Kind::Number))
    {
        options.SetNumber(kXResolution, xdpi);
        options.SetNumber(kYResolution, ydpi);
    }
    else
        options.SetNumber(kResolution, xdpi);
    // The scan area in pixels from the origin; an extent of 0 leaves the
    // device's own area.
    auto edge = [&](const char* name, LONG pixels, double dpi)
    {
        // The edges are sent in millimetres, 25.4 to the inch: 2550 pixels at 300 dpi are 8.5
        // inches, so 215.9 is set.
        if (pixels > 0 && dpi > 0)
            options.SetNumber(name, pixels / dpi * 25.4);
    };
    LONG xpos = dev.m_Image.Long(WIA_IPS_XPOS, 0);
    LONG ypos = dev.m_Image.Long(WIA_IPS_YPOS, 0);
    edge("tl-x", xpos, xdpi);
    edge("tl-y", ypos, ydpi);
    LONG xext = dev.m_Image.Long(WIA_IPS_XEXTENT, 0);
    LONG yext = dev.m_Image.Long(WIA_IPS_YEXTENT, 0);
    // The far edge is a position and not a size: a start of 300 and an extent of 1200 at 300 dpi
    // end at pixel 1500, which is 127 mm.
    if (xext > 0)
        edge("br-x", xpos + xext, xdpi);
    if (yext > 0)
        edge("br-y", ypos + yext, ydpi);
    return S_OK;
}

// Called by the reader. A full queue makes it wait, which holds the scan to the pace of the
// program's callback. The answer is false once the transfer is stopped, and Read then leaves its
// loops.
bool CSaneTransfer::Push(Event event)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [&] { return m_bStop || m_Queue.size() < kMaxQueuedBands; });
    // End is queued even after a stop, and even beyond the queue's limit: idtGetBandedData loops
    // until it takes End and would never reach its join without it.
    if (m_bStop && event.m_Kind != Event::End)
        return false;
    m_Queue.push_back(std::move(event));
    m_Changed.notify_all();
    return true;
}

// Turns one row as SANE delivers it into one bitmap row of the same width. It writes the pixels'
// bytes and not the padding up to the stride, so the caller passes rows that are already zero.
void CSaneTransfer::ConvertRow(const SANE_Parameters& params, bool bWhite1, const BYTE* sane,
                               BYTE* dib) const
{
    const std::size_t pixels = std::size_t(params.pixels_per_line);
    if (params.format == SANE_FRAME_RGB)
    {
        // SANE gives red, green, blue; bitmaps hold blue, green, red.
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < 3; ++c)
            {
                // The red of pixel 1 is sample 3 and goes to byte 5, the last of that pixel's
                // three.
                std::size_t s = i * 3 + std::size_t(c);
                BYTE v = sane[s];
                if (params.depth == 16)
                {
                    // 16-bit samples come in the machine's own byte order, so the shift finds the
                    // high byte on any machine: 0xABCD becomes 0xAB. The copy avoids reading a
                    // 16-bit number from an address that may not be aligned for one.
                    std::uint16_t w;
                    std::memcpy(&w, sane + 2 * s, 2);
                    v = BYTE(w >> 8);
                }
                dib[i * 3 + std::size_t(2 - c)] = v;
            }
        return;
    }
    if (params.depth == 1)
    {
        // SANE's 1 is black; with WIA_PHOTO_WHITE_1 a 1 bit is white.
        std::size_t bytes = (pixels + 7) / 8;
        for (std::size_t i = 0; i < bytes; ++i)
            dib[i] = bWhite1 ? BYTE(~sane[i]) : sane[i];
        // Clears the bits behind the last pixel, which the inversion may have set. With 10 pixels
        // there are 2 bytes and 2 pixels in the last, so the mask is 0xC0 and keeps the top two
        // bits.
        if (pixels % 8)
            dib[bytes - 1] &= BYTE(0xff << (8 - pixels % 8));
        return;
    }
    for (std::size_t i = 0; i < pixels; ++i)
    {
        if (params.depth == 16)
        {
            std::uint16_t w;
            std::memcpy(&w, sane + 2 * i, 2);
            dib[i] = BYTE(w >> 8);
        }
        else
            dib[i] = sane[i];
    }
}

// The body of the reader thread, which starts, reads and cancels the scan. Each turn of the loop
// is one sheet: wait for leave, start, check the format, then read rows and push them. The ways
// out of the loop all lead to the cancel and the one End event at the bottom.
void CSaneTransfer::Read(bool bFeeder, int iPagesWanted)
{
    SANE_Handle h = m_pDevice->Handle();
    // Read once before the first sheet, so all pages of a transfer have the same polarity.
    const bool bWhite1 =
        m_pDevice->m_Image.Long(WIA_IPS_PHOTOMETRIC_INTERP, WIA_PHOTO_WHITE_0) == WIA_PHOTO_WHITE_1;
    bool bActive = false;
    // SANE wants sane_cancel after the last sheet of a normal scan as well, not only to break one
    // off. bActive keeps the call away when no sheet was ever started.
    auto cancel = [&]
    {
        if (!bActive)
            return;
        sane_cancel(h);
        bActive = false;
    };
    SANE_Status endStatus = SANE_STATUS_GOOD;
    for (int page = 0; !m_bStop; ++page)
    {
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            // Page 0 passes at once, as the allowance begins at 1. Page 1 waits until the calling
            // thread has raised it to 2, or until a stop.
            m_Changed.wait(lock, [&] { return m_bStop || m_iSheetsAllowed > page; });
        }
        if (m_bStop)
            break;
        // Set before the start, so a start that fails is followed by a cancel too.
        bActive = true;
        SANE_Status status = sane_start(h);
        SANE_Parameters params{};
        if (status == SANE_STATUS_GOOD)
            status = sane_get_parameters(h, &params);
        // One frame must hold the whole picture: gray with 1, 8 or 16 bits, or RGB with 8 or 16. A
        // device that sends its colors as separate frames is refused. After a failed start the
        // zeroed parameters give false here, but the status of the start is the one that is kept.
        bool supported =
            params.last_frame && params.pixels_per_line > 0 && params.bytes_per_line > 0 &&
            ((params.format == SANE_FRAME_GRAY &&
              (params.depth == 1 || params.depth == 8 || params.depth == 16)) ||
             (params.format == SANE_FRAME_RGB && (params.depth == 8 || params.depth == 16)));
        if (status == SANE_STATUS_GOOD && !supported)
            status = SANE_STATUS_UNSUPPORTED;
        if (status != SANE_STATUS_GOOD)
        {
            endStatus = status;
            break;
        }
        PageLayout layout;
        layout.m_iWidth = params.pixels_per_line;
        // ConvertRow cuts 16-bit samples to 8, so color is 24 bits and gray 8 at either depth.
        layout.m_iBitCount = params.format == SANE_FRAME_RGB ? 24 : (params.depth == 1 ? 1 : 8);
        layout.m_uColors = layout.m_iBitCount == 1 ? 2 : (layout.m_iBitCount == 8 ? 256 : 0);
        // Bitmap rows are filled up to a multiple of 4 bytes. For 2550 pixels of 24 bits: (61200 +
        // 31) / 32 is 1913, times 4 is 7652, two bytes more than the pixels need.
        layout.m_uStride =
            (std::size_t(layout.m_iBitCount) * std::size_t(params.pixels_per_line) + 31) / 32 * 4;
        // The 40 bytes of the BITMAPINFOHEADER and 4 for each palette entry: 40 for color, 1064
        // for gray, 48 for black and white.
        layout.m_uHeaderBytes = 40 + 4 * std::size_t(layout.m_uColors);
        const std::size_t saneRow = std::size_t(params.bytes_per_line);

        // Rows of a sheet whose height the device does not know are read first.
        std::vector<BYTE> pending;
        std::vector<BYTE> chunk(std::max(saneRow, m_uBand));
        bool first = true;
        std::vector<BYTE> whole;
        // A negative count means the height is unknown. The bitmap header goes out before the rows
        // and must hold the height, so this sheet is collected whole before anything is pushed.
        if (params.lines < 0)
        {
            for (;;)
            {
                SANE_Int got = 0;
                status = sane_read(h, chunk.data(), SANE_Int(chunk.size()), &got);
                if (status != SANE_STATUS_GOOD)
                    break;
                whole.insert(whole.end(), chunk.begin(), chunk.begin() + got);
                first = false;
            }
            if (status != SANE_STATUS_EOF)
            {
                endStatus = status;
                break;
            }
            // The height follows from the size: 765000 bytes in rows of 7650 are 100 lines. Bytes
            // that do not fill a row are not counted.
            layout.m_iLines = int(whole.size() / saneRow);
        }
        else
            layout.m_iLines = params.lines;

        bool started = false;
        int rowsSent = 0;
        // Pushes PageStart ahead of the first rows and not at sane_start, because an empty feeder
        // may show only at the first read and must not look to the program like a page begun.
        // False means that the transfer was stopped.
        auto sendRows = [&](const BYTE* data, std::size_t rows)
        {
            if (!started)
            {
                started = true;
                if (!Push({Event::PageStart, layout, {}, SANE_STATUS_GOOD}))
                    return false;
            }
            // The header has already promised m_iLines rows, so more than that are dropped: with
            // 100 lines and 96 sent, a band of 8 rows is cut to 4.
            rows =
                std::min<std::size_t>(rows, std::size_t(std::max(layout.m_iLines - rowsSent, 0)));
            if (rows == 0)
                return true;
            // Zeroed, since ConvertRow leaves the padding at the end of each row alone.
            std::vector<BYTE> dib(rows * layout.m_uStride, 0);
            for (std::size_t r = 0; r < rows; ++r)
                ConvertRow(params, bWhite1, data + r * saneRow, dib.data() + r * layout.m_uStride);
            rowsSent += int(rows);
            return Push({Event::Data, layout, std::move(dib), SANE_STATUS_GOOD});
        };

        bool ok = true;
        if (!whole.empty() || params.lines < 0)
            ok = sendRows(whole.data(), whole.size() / saneRow);
        else
        {
            // Whole rows that fit a band, and at least one when a single row is longer than the
            // band: 65536 / 7650 gives 8 rows, so reads ask for 61200 bytes.
            const std::size_t bandRows = std::max<std::size_t>(1, m_uBand / saneRow);
            chunk.resize(bandRows * saneRow);
            for (;;)
            {
                if (m_bStop)
                {
                    ok = false;
                    break;
                }
                SANE_Int got = 0;
                std::size_t have = pending.size();
                // sane_read may give fewer bytes than asked for and stop in the middle of a row.
                // The cut row stays at the front of pending and the next read is put behind it.
                pending.resize(have + chunk.size());
                status = sane_read(h, pending.data() + have, SANE_Int(chunk.size()), &got);
                // Shrinks to what really arrived. With a status other than good nothing is added,
                // and the rows from earlier reads stay.
                pending.resize(have + std::size_t(status == SANE_STATUS_GOOD ? got : 0));
                if (status == SANE_STATUS_NO_DOCS && first)
                    break; // an empty feeder shows at the first read
                first = false;
                if (status != SANE_STATUS_GOOD)
                    break;
                std::size_t rows = pending.size() / saneRow;
                // Short reads gather until a band is full. A full read behind rows left over can
                // make more than a band: 7 rows waiting and 8 new ones are sent as 15.
                if (rows >= bandRows)
                {
                    ok = sendRows(pending.data(), rows);
                    pending.erase(pending.begin(),
                                  pending.begin() + std::ptrdiff_t(rows * saneRow));
                    if (!ok)
                        break;
                }
            }
            // The rows too few for a band are sent when the sheet ends; after an error they are
            // not.
            if (ok && status == SANE_STATUS_EOF && !pending.empty())
                ok = sendRows(pending.data(), pending.size() / saneRow);
            // A sheet that ends without a single row still gets its PageStart, so that the PageEnd
            // below has a page to close.
            if (ok && status == SANE_STATUS_EOF && !started)
                ok = sendRows(nullptr, 0);
        }
        if (!ok)
            break;
        if (status != SANE_STATUS_EOF)
        {
            endStatus = status;
            break;
        }
        if (!Push({Event::PageEnd, layout, {}, SANE_STATUS_GOOD}))
            break;
        // A flatbed gives one sheet. From a feeder, 3 wanted pages end the loop after page 2, the
        // third; 0 goes on until the device reports that it has no more documents.
        if (!bFeeder || (iPagesWanted > 0 && page + 1 >= iPagesWanted))
            break;
    }
    // Done before End is queued, so the device is idle when the calling thread goes on to use it.
    cancel();
    // A stop outranks the status the reader met, which may only be a result of the stop.
    Push({Event::End, PageLayout(), {}, m_bStop ? SANE_STATUS_CANCELLED : endStatus});
}

// Runs the transfer on the calling thread, which makes all calls of the callback while the reader
// works the device. A callback answer other than S_OK is returned as it is; otherwise the result
// is S_OK, WIA_STATUS_END_OF_MEDIA when the feeder ran empty after some pages, or the code for the
// fault.
HRESULT CSaneTransfer::idtGetBandedData(const WIA_DATA_TRANSFER_INFO* pInfo,
                                        IWiaDataCallback* pCallback)
{
    if (!pInfo || !pCallback)
        return E_POINTER;
    // Comes before the reader starts, since both work on the same device handle.
    HRESULT hr = ApplyOptions();
    if (FAILED(hr))
        return hr;
    // A size of 0 asks for the default; the floor of 4096 is the minimum that
    // idtGetExtendedTransferInfo reports.
    m_uBand = pInfo->ulBufferSize ? pInfo->ulBufferSize : kDefaultBandBytes;
    m_uBand = std::max<std::size_t>(m_uBand, 4096);
    CSaneDevice& dev = *m_pDevice;
    // The feeder counts only when it is selected and the device has one; otherwise a single sheet
    // is scanned and the page count is ignored.
    bool bFeeder = (dev.m_Root.Long(WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED) & FEEDER) != 0 &&
                   dev.HasFeeder();
    int iPages = bFeeder ? dev.m_Root.Long(WIA_DPS_PAGES, 1) : 1;
    const LONG xdpi = dev.m_Image.Long(WIA_IPS_XRES, 300);
    const LONG ydpi = dev.m_Image.Long(WIA_IPS_YRES, 300);
    // One object serves many transfers. What the last one left is reset here, while no reader is
    // running.
    m_bStop = false;
    m_Queue.clear();
    m_iSheetsAllowed = 1;
    std::thread reader([this, bFeeder, iPages] { Read(bFeeder, iPages); });

    HRESULT answer = S_OK;
    bool bStopped = false;
    int iPagesDone = 0;
    bool bPageOpen = false;
    std::size_t offset = 0, total = 0;
    // The one way to the program's callback. After an answer other than S_OK it makes no more
    // calls, but the loop below keeps taking events until End so that the reader can finish.
    auto call = [&](LONG msg, LONG status, LONG percent, LONG off, LONG len, BYTE* buf)
    {
        if (bStopped)
            return;
        HRESULT r = pCallback->BandedDataCallback(msg, status, percent, off, len, 0, 0, buf);
        if (r != S_OK)
        {
            answer = r;
            bStopped = true;
            {
                // With the lock held the flag cannot change between a waiting reader's look at it
                // and its falling asleep, a gap in which the notification would be lost.
                std::lock_guard<std::mutex> lock(m_Lock);
                m_bStop = true;
            }
            m_Changed.notify_all();
        }
    };
    // With a total of 1056048, an offset of 264012 gives 25. Before the first page the total is 0
    // and there is nothing to divide by.
    auto percentOf = [&] { return total ? LONG(offset * 100 / total) : 0; };
    SANE_Status endStatus = SANE_STATUS_GOOD;
    for (bool done = false; !done;)
    {
        bool bPageEnded = false;
        std::deque<Event> events;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            // The short limit lets the loop reach the window events below even while the scanner
            // sends nothing.
            m_Changed.wait_for(lock, std::chrono::milliseconds(5),
                               [&] { return !m_Queue.empty(); });
            // One at a time: the main thread's events (the progress popup and
            // its Cancel) are handled between any two calls of the callback.
            if (!m_Queue.empty())
            {
                events.push_back(std::move(m_Queue.front()));
                m_Queue.pop_front();
            }
        }
        // Taking an event may have made the room that a reader in Push is waiting for.
        m_Changed.notify_all();
        for (Event& e : events)
        {
            switch (e.m_Kind)
            {
            case Event::PageStart:
            {
                // The first page is announced as the start of the transfer and later ones as a new
                // page. Both come at PageStart, so an empty feeder causes neither.
                if (iPagesDone > 0)
                    call(IT_MSG_NEW_PAGE, 0, 0, 0, 0, nullptr);
                else
                    call(IT_MSG_STATUS, IT_STATUS_TRANSFER_FROM_DEVICE, 0, 0, 0, nullptr);
                total = e.m_Layout.Total();
                offset = 0;
                bPageOpen = true;
                WIA_DATA_CALLBACK_HEADER header;
                header.lSize = LONG(sizeof header);
                header.guidFormatID = WiaImgFmt_MEMORYBMP;
                header.lBufferSize = LONG(total);
                header.lPageCount = 0;
                call(IT_MSG_DATA_HEADER, IT_STATUS_TRANSFER_TO_CLIENT, 0, 0, LONG(sizeof header),
                     reinterpret_cast<BYTE*>(&header));
                // Header and palette go out as the first data of the page at offset 0, and the
                // rows follow behind them.
                std::vector<BYTE> bits(e.m_Layout.m_uHeaderBytes, 0);
                imaging::BITMAPINFOHEADER bih;
                bih.biWidth = e.m_Layout.m_iWidth;
                // Negative for rows from the top down, the order in which they are read; positive
                // would turn the picture upside down.
                bih.biHeight = -e.m_Layout.m_iLines;
                bih.biBitCount = std::uint16_t(e.m_Layout.m_iBitCount);
                bih.biSizeImage =
                    std::uint32_t(e.m_Layout.m_uStride * std::size_t(e.m_Layout.m_iLines));
                bih.biXPelsPerMeter = xdpi * 254;
                bih.biYPelsPerMeter = ydpi * 254;
                bih.biClrUsed = e.m_Layout.m_uColors;
                std::memcpy(bits.data(), &bih, 40);
                auto* colors = reinterpret_cast<imaging::RGBQUAD*>(bits.data() + 40);
                if (e.m_Layout.m_uColors == 2)
                {
                    colors[0] = {0, 0, 0, 0};
                    colors[1] = {255, 255, 255, 0};
                }
                else
                    for (std::uint32_t i = 0; i < e.m_Layout.m_uColors; ++i)
                        colors[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
                call(IT_MSG_DATA, IT_STATUS_TRANSFER_TO_CLIENT, 0, 0, LONG(bits.size()),
                     bits.data());
                offset = bits.size();
                break;
            }
            case Event::Data:
            {
                std::size_t at = 0;
                while (at < e.m_Data.size() && !bStopped)
                {
                    // An event may be larger than the buffer, through row padding or rows left
                    // from an earlier read, so it is cut: 70000 bytes with a buffer of 65536 go
                    // out as 65536 and 4464. A stop ends the cutting at once.
                    std::size_t n = std::min(m_uBand, e.m_Data.size() - at);
                    call(IT_MSG_DATA, IT_STATUS_TRANSFER_TO_CLIENT, percentOf(), LONG(offset),
                         LONG(n), e.m_Data.data() + at);
                    offset += n;
                    at += n;
                }
                break;
            }
            case Event::PageEnd:
                ++iPagesDone;
                bPageOpen = false;
                bPageEnded = true;
                break;
            case Event::End:
                endStatus = e.m_Status;
                done = true;
                break;
            }
        }
        if (!done)
        {
            // Runs without m_Lock, so the reader can go on queueing while a window handles its
            // events.
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                while (loop->Pending())
                    loop->Dispatch();
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
        }
        if (bPageEnded && !done)
        {
            // A cancel pressed meanwhile is answered here, before the next
            // sheet is fed.
            call(IT_MSG_STATUS, IT_STATUS_TRANSFER_FROM_DEVICE, 100, 0, 0, nullptr);
            // Leave for the next sheet is given only here, after a callback that did not stop the
            // transfer; otherwise a sheet would be drawn in and lost.
            if (!bStopped)
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                ++m_iSheetsAllowed;
            }
            m_Changed.notify_all();
        }
    }
    // End has been taken, so Read is about to return. The join must come before the returns below:
    // destroying a std::thread that is still joinable ends the program.
    reader.join();
    if (bStopped)
    {
        // The callback's answer ends the transfer; the device keeps no scan open.
        return answer;
    }
    // As the driver, the manager tells the user what went wrong.
    auto tell = [&](SANE_Status status)
    { twain::TellScannerFault(status, dev.DisplayName(), bFeeder); };
    // No documents is a fault only when no page was scanned. Later it is the usual end of a stack,
    // and the user is told only if a wanted count was missed: 3 of 5 pages is told, a count of 0
    // never is.
    if (endStatus == SANE_STATUS_NO_DOCS)
    {
        if (iPagesDone == 0 && !bPageOpen)
        {
            tell(endStatus);
            return WIA_ERROR_PAPER_EMPTY;
        }
        // The end of the feeder's sheets; only a count it could not give is told.
        if (iPages > 0 && iPagesDone < iPages)
            tell(endStatus);
        call(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr);
        // The termination call may itself be answered with a stop, so the flag is looked at once
        // more.
        return bStopped ? answer : WIA_STATUS_END_OF_MEDIA;
    }
    if (endStatus != SANE_STATUS_GOOD)
    {
        // A scan that SANE reports as cancelled is no fault: nothing is told, the device stays
        // open and the result is S_FALSE.
        if (endStatus != SANE_STATUS_CANCELLED)
        {
            dev.m_bNeedsReopen = true;
            dev.m_strLastError = sane_strstatus(endStatus);
            tell(endStatus);
        }
        // Pages completed before the failure still reach the client.
        if (iPagesDone > 0 && !bPageOpen)
            call(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr);
        return ResultForSaneStatus(endStatus);
    }
    call(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr);
    return bStopped ? answer : S_OK;
}

// The root item and the image item are one class, told apart by m_bRoot: the root answers for the
// device and its dialog, the image for the scan settings and the transfer. They share the
// CSaneDevice, which is closed when its last holder goes.
class CSaneItem : public IWiaItem
{
  public:
    CSaneItem(std::shared_ptr<CSaneDevice> device, bool bRoot)
        : m_pDevice(std::move(device)), m_bRoot(bRoot)
    {
        if (!bRoot)
            m_pTransfer = std::make_unique<CSaneTransfer>(m_pDevice);
    }

    HRESULT GetItemType(LONG* pType) override
    {
        if (!pType)
            return E_POINTER;
        *pType = m_bRoot ? (WiaItemTypeRoot | WiaItemTypeFolder | WiaItemTypeDevice)
                         : (WiaItemTypeImage | WiaItemTypeFile);
        return S_OK;
    }
    // The child is made at the first request and kept, so later calls hand out the same item with
    // the same transfer. The image item has no children and answers with an empty list.
    HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& children) override
    {
        children.clear();
        if (m_bRoot)
        {
            if (!m_pChild)
                m_pChild = std::make_shared<CSaneItem>(m_pDevice, false);
            children.push_back(m_pChild);
        }
        return S_OK;
    }
    HRESULT EnumDeviceCapabilities(LONG lFlags, std::vector<WIA_DEV_CAP>& caps) override
    {
        caps.clear();
        if (lFlags & WIA_DEVICE_COMMANDS)
        {
            WIA_DEV_CAP cap;
            cap.guid = {
                0xaf933cac, 0xacad, 0x11d2, {0xa0, 0x93, 0x00, 0xc0, 0x4f, 0x72, 0xdc, 0x3c}};
            cap.bstrName = "Synchronize";
            cap.bstrDescription = "Synchronize the device's settings";
            caps.push_back(cap);
        }
        return S_OK;
    }
    // Opens the dialog with the stored source and the color that the intent asks for, stores the
    // user's choice and hands out the image item. If the dialog is given up the answer is S_FALSE,
    // with items empty and the settings as they were.
    HRESULT DeviceDlg(wxWindow* pParent, LONG lFlags, LONG lIntent,
                      std::vector<std::shared_ptr<IWiaItem>>& items) override
    {
        items.clear();
        if (!m_bRoot)
            return E_INVALIDARG;
        CDeviceDlgChoice choice;
        choice.m_bHasFeeder = m_pDevice->HasFeeder();
        choice.m_bHasFlatbed = m_pDevice->HasFlatbed();
        choice.m_bFeeder =
            (m_pDevice->m_Root.Long(WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED) & FEEDER) != 0;
        // Color wins when the intent has both bits; with neither the dialog starts at black and
        // white.
        choice.m_lDataType = (lIntent & WIA_INTENT_IMAGE_TYPE_COLOR)       ? WIA_DATA_COLOR
                             : (lIntent & WIA_INTENT_IMAGE_TYPE_GRAYSCALE) ? WIA_DATA_GRAYSCALE
                                                                           : WIA_DATA_THRESHOLD;
        if (!RunDeviceDlg(pParent, m_pDevice->m_Info.m_strModel, choice))
            return S_FALSE;
        // Store sets the values directly, without the checks that the program's own writes go
        // through.
        m_pDevice->m_Root.Store(WIA_DPS_DOCUMENT_HANDLING_SELECT,
                                LONG(choice.m_bFeeder ? FEEDER : FLATBED));
        m_pDevice->m_Image.Store(WIA_IPA_DATATYPE, choice.m_lDataType);
        std::vector<std::shared_ptr<IWiaItem>> children;
        EnumChildItems(children);
        items = children;
        (void)lFlags;
        return S_OK;
    }
    // The stores are part of the device and not copies, so the pointer is good only while
    // something still holds the device.
    IWiaPropertyStorage* GetPropertyStorage() override
    {
        return m_bRoot ? &m_pDevice->m_Root : &m_pDevice->m_Image;
    }
    // Null for the root item, which has no transfer.
    IWiaDataTransfer* GetDataTransfer() override { return m_pTransfer.get(); }
    HRESULT GetExtendedErrorInfo(std::string& text) override
    {
        text = m_pDevice->m_strLastError;
        return S_OK;
    }

  private:
    std::shared_ptr<CSaneDevice> m_pDevice;
    bool m_bRoot;
    std::shared_ptr<CSaneItem> m_pChild;
    std::unique_ptr<CSaneTransfer> m_pTransfer;
};

void DefineProperties(const std::shared_ptr<CSaneDevice>& device)
{
    // The lambdas below are kept in stores inside the device. A shared_ptr in them would make the
    // device own itself and never close; the plain pointer is enough, as the lambdas go when the
    // device does.
    CSaneDevice* dev = device.get();
    CPropertyStore& root = dev->m_Root;
    root.Define(WIA_DIP_DEV_ID, dev->m_Info.m_strName);
    root.Define(WIA_DIP_VEND_DESC, dev->m_Info.m_strVendor);
    root.Define(WIA_DIP_DEV_DESC, dev->m_Info.m_strModel);
    root.Define(WIA_DIP_DEV_TYPE, LONG(StiDeviceTypeScanner));
    // Computed at each read from the device's options. DETECT_FEED is added only with a paper
    // sensor, so that a program can tell an empty feeder from one whose state is unknown.
    root.DefineComputed(WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES,
                        [dev]
                        {
                            LONG caps = 0;
                            if (dev->HasFlatbed())
                                caps |= FLAT;
                            if (dev->HasFeeder())
                                caps |= FEED | DETECT_FEED_AVAIL;
                            if (dev->HasFeeder() && dev->HasPaperSensor())
                                caps |= DETECT_FEED;
                            return PROPVARIANT(caps);
                        });
    root.DefineComputed(WIA_DPS_DOCUMENT_HANDLING_STATUS,
                        [dev]
                        {
                            LONG status = 0;
                            if (dev->HasFlatbed())
                                status |= FLAT_READY;
                            if (dev->HasFeeder() && dev->FeederLoaded())
                                status |= FEED_READY;
                            return PROPVARIANT(status);
                        });
    root.Define(WIA_DPS_DOCUMENT_HANDLING_SELECT, LONG(FLATBED),
                [dev](const PROPVARIANT& value)
                {
                    LONG flags = 0;
                    HRESULT hr = ToLong(value, flags);
                    if (FAILED(hr))
                        return hr;
                    // Exactly one of feeder and flatbed must be set: both or neither makes the two
                    // flags equal and is refused, as is duplex. The chosen source must also exist
                    // on the device.
                    bool feeder = (flags & FEEDER) != 0, flatbed = (flags & FLATBED) != 0;
                    if (feeder == flatbed || (flags & DUPLEX))
                        return E_INVALIDARG;
                    if ((feeder && !dev->HasFeeder()) || (flatbed && !dev->HasFlatbed()))
                        return E_INVALIDARG;
                    return S_OK;
                });
    // 0 is allowed and makes Read go on until the feeder is empty.
    root.Define(WIA_DPS_PAGES, LONG(1), [](const PROPVARIANT& v) { return LongIn(v, 0, 10000); });
    root.Define(WIA_DPS_SCAN_AHEAD_PAGES, LONG(0),
                [](const PROPVARIANT& v) { return LongIn(v, 0, 10000); });
    root.Define(WIA_DPS_PAD_COLOR, std::vector<BYTE>{255, 255, 255, 0},
                [](const PROPVARIANT& v)
                {
                    auto* bytes = std::get_if<std::vector<BYTE>>(&v.m_Value);
                    return bytes && bytes->size() == 4 ? S_OK : DISP_E_TYPEMISMATCH;
                });
    root.Define(WIA_IPA_SUPPRESS_PROPERTY_PAGE, LONG(0), AnyLong);

    CPropertyStore& image = dev->m_Image;
    image.Define(WIA_IPS_CUR_INTENT, LONG(WIA_INTENT_NONE), AnyLong);
    image.Define(WIA_IPA_DATATYPE, LONG(WIA_DATA_COLOR),
                 [](const PROPVARIANT& v)
                 {
                     LONG n = 0;
                     HRESULT hr = ToLong(v, n);
                     if (FAILED(hr))
                         return hr;
                     return n == WIA_DATA_THRESHOLD || n == WIA_DATA_GRAYSCALE ||
                                    n == WIA_DATA_COLOR
                                ? S_OK
                                : E_INVALIDARG;
                 });
    // Follows the data type at each read, so the two cannot disagree after a write.
    image.DefineComputed(WIA_IPA_DEPTH,
                         [dev]
                         {
                             LONG type = dev->m_Image.Long(WIA_IPA_DATATYPE, WIA_DATA_COLOR);
                             return PROPVARIANT(LONG(type == WIA_DATA_COLOR       ? 24
                                                     : type == WIA_DATA_GRAYSCALE ? 8
                                                                                  : 1));
                         });
    // Starting at 1 keeps out 0, which could not turn pixels into millimetres, and with it an
    // empty value, which reads as 0.
    image.Define(WIA_IPS_XRES, LONG(300), [](const PROPVARIANT& v) { return LongIn(v, 1, 9600); });
    image.Define(WIA_IPS_YRES, LONG(300), [](const PROPVARIANT& v) { return LongIn(v, 1, 9600); });
    auto pixels = [](const PROPVARIANT& v) { return LongIn(v, 0, 1000000); };
    image.Define(WIA_IPS_XPOS, LONG(0), pixels);
    image.Define(WIA_IPS_YPOS, LONG(0), pixels);
    // 0 leaves the far edge to the device; see ApplyOptions.
    image.Define(WIA_IPS_XEXTENT, LONG(0), pixels);
    image.Define(WIA_IPS_YEXTENT, LONG(0), pixels);
    image.Define(WIA_IPS_PHOTOMETRIC_INTERP, LONG(WIA_PHOTO_WHITE_0),
                 [](const PROPVARIANT& v) { return LongIn(v, 0, 1); });
    // A range of one value: the program may write the setting that is already there and no other.
    image.Define(WIA_IPA_TYMED, LONG(TYMED_CALLBACK),
                 [](const PROPVARIANT& v) { return LongIn(v, TYMED_CALLBACK, TYMED_CALLBACK); });
    image.Define(WIA_IPA_FORMAT, WiaImgFmt_MEMORYBMP,
                 [](const PROPVARIANT& v)
                 {
                     const GUID* g = std::get_if<GUID>(&v.m_Value);
                     return g && *g == WiaImgFmt_MEMORYBMP ? S_OK : E_INVALIDARG;
                 });
    // Without a check the program can only read it; the size that counts is the one passed to
    // idtGetBandedData.
    image.Define(WIA_IPA_BUFFER_SIZE, LONG(kDefaultBandBytes));
}

} // namespace

// Searches ahead on a thread of its own, so that the first manager may find the list ready. It
// does nothing when a thread was started and not yet joined, a manager is alive or devices are
// known already.
void StartDeviceListing()
{
    // The known devices exist before the listing: destroyed after it at the
    // end of the process.
    KnownDevices& known = Known();
    CDeviceListing& listing = Listing();
    if (listing.m_Thread.joinable() || g_iManagers > 0 || known.m_bListed ||
        !known.m_Devices.empty())
        return;
    try
    {
        // The thread opens and closes SANE for itself. LocalDevices searches here without being
        // asked to, because the list was found empty just above.
        listing.m_Thread = std::thread(
            []
            {
                SANE_Int version = 0;
                if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
                    return;
                LocalDevices();
                sane_exit();
            });
    }
    catch (const std::system_error&)
    {
        // No thread: the list is taken when the first manager needs it.
    }
}

// Returns at once when no thread was started, and otherwise waits out the whole search. After the
// join the calling thread may use the known devices without a lock.
void WaitForDeviceListing()
{
    CDeviceListing& listing = Listing();
    if (listing.m_Thread.joinable())
        listing.m_Thread.join();
}

CSaneDevMgr::CSaneDevMgr()
{
    // Must come before sane_init: the listing thread ends with sane_exit, which would shut SANE
    // down under this manager.
    WaitForDeviceListing();
    ++g_iManagers;
    SANE_Int version = 0;
    // A failure is only noted here; the methods then answer WIA_ERROR_OFFLINE without calling
    // SANE.
    m_bInitialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

CSaneDevMgr::~CSaneDevMgr()
{
    --g_iManagers;
    if (m_bInitialised)
        sane_exit();
}

HRESULT CSaneDevMgr::EnumDeviceInfo(LONG,
                                    std::vector<std::shared_ptr<IWiaPropertyStorage>>& devices)
{
    devices.clear();
    if (!m_bInitialised)
        return WIA_ERROR_OFFLINE;
    for (const DeviceInfo& info : LocalDevices())
        devices.push_back(InfoStorage(info));
    return S_OK;
}

HRESULT CSaneDevMgr::CreateDevice(const std::string& strDeviceID, std::shared_ptr<IWiaItem>& root)
{
    root.reset();
    if (!m_bInitialised)
        return WIA_ERROR_OFFLINE;
    // Gives a pointer into the list it searched, or null; the next search for devices may end that
    // pointer's life.
    auto find = [&](const std::vector<DeviceInfo>& devices)
    {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const DeviceInfo& d) { return d.m_strName == strDeviceID; });
        return it == devices.end() ? nullptr : &*it;
    };
    // The known devices are tried first, and only an id not among them costs a new search, at most
    // one in a session that finds devices. CSaneDevice copies the entry, so info is not needed
    // after that.
    const DeviceInfo* info = find(LocalDevices());
    if (!info)
        info = find(LocalDevices(true));
    if (!info)
        return WIA_S_NO_DEVICE_AVAILABLE;
    auto device = std::make_shared<CSaneDevice>(*info);
    SANE_Status status = device->Open();
    if (status != SANE_STATUS_GOOD)
    {
        // The user is told of the fault here and the program gets the matching code; root stays
        // null.
        twain::TellScannerOpenFault(status, device->DisplayName());
        return ResultForSaneStatus(status);
    }
    DefineProperties(device);
    root = std::make_shared<CSaneItem>(device, true);
    return S_OK;
}

HRESULT CSaneDevMgr::SelectDeviceDlgID(wxWindow* pParent, LONG, LONG, std::string& strDeviceID)
{
    strDeviceID.clear();
    if (!m_bInitialised)
        return WIA_ERROR_OFFLINE;
    // The user chooses: the devices as they are now.
    const std::vector<DeviceInfo> devices = LocalDevices(true);
    if (devices.empty())
        return WIA_S_NO_DEVICE_AVAILABLE;
    std::vector<CDeviceListEntry> entries;
    for (const DeviceInfo& d : devices)
        entries.push_back({d.m_strName, d.m_strVendor + " " + d.m_strModel});
    int index = RunSelectDeviceDlg(pParent, entries);
    // A negative index means that no device was chosen: the answer is S_FALSE and the id stays
    // empty.
    if (index < 0)
        return S_FALSE;
    // The index counts in the copy taken above, so it fits the entries that the dialog showed.
    strDeviceID = devices[std::size_t(index)].m_strName;
    return S_OK;
}

} // namespace wia
