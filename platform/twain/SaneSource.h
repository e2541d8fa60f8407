#pragma once
// One open data source: a SANE device with the TWAIN capabilities, image
// layout and buffered memory transfer mapped onto its options and reads. The
// manager checks the TWAIN state before it calls in; each request answers a
// return code and leaves its condition code in Condition().

#include "platform/twain/SaneOptions.h"
#include "platform/twain/SourceTable.h"
#include "platform/twain/Twain.h"

#include <memory>
#include <optional>
#include <sane/sane.h>
#include <string>
#include <utility>
#include <vector>

namespace twain
{

struct CSaneClose
{
    void operator()(void* handle) const
    {
        if (handle)
            sane_close(handle);
    }
};
using SaneDevicePtr = std::unique_ptr<void, CSaneClose>;

class CSaneSource
{
  public:
    explicit CSaneSource(const SourceEntry& entry);
    ~CSaneSource();
    CSaneSource(const CSaneSource&) = delete;
    CSaneSource& operator=(const CSaneSource&) = delete;

    // Opens the device and notes its defaults.
    SANE_Status Open();

    const SourceEntry& Entry() const { return m_Entry; }
    TW_UINT16 Condition() const { return m_iCondition; }
    bool IndicatorsOn() const { return m_bIndicators; }

    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap);
    TW_UINT16 ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout);
    TW_UINT16 CustomData(TW_UINT16 msg, TW_CUSTOMDSDATA* data);
    TW_UINT16 SetupMemXfer(TW_SETUPMEMXFER* setup);

    // Enabling starts a new run of transfers.
    void BeginTransfers();
    // Starts the first sheet when the transfer-ready notice is delivered.
    // SANE_STATUS_NO_DOCS: the feeder is empty.
    SANE_Status StartFirstSheet() { return StartSheet(); }
    // Whether the sheets come from the feeder.
    bool FeederInUse() const { return FeederSelected(); }

    // A later sheet starts only when the application asks for its image
    // (DAT_IMAGEINFO or DAT_IMAGEMEMXFER): starting it feeds it, and the
    // application may end the run first. A feeder found empty then answers
    // TWRC_FAILURE with TWCC_NOMEDIA.
    TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
    TW_UINT16 MemXfer(TW_IMAGEMEMXFER* xfer);
    // End of one image; Count is the number of images that may follow (0xFFFF
    // when the transfer count is unlimited), without feeding the next sheet.
    TW_UINT16 EndXfer(TW_PENDINGXFERS* pending);
    TW_UINT16 ResetXfers(TW_PENDINGXFERS* pending);
    // Ends a scan that is under way (disable, close).
    void StopScan();

    // The device failure of the last request that the user must be told
    // about (a jam, an open cover, ...); taken once.
    std::optional<SANE_Status> TakeFault()
    {
        std::optional<SANE_Status> fault = m_Fault;
        m_Fault.reset();
        return fault;
    }

  private:
    struct CapItem
    {
        TW_UINT16 m_iType = TWTY_UINT16;
        TW_UINT32 m_iItem = 0;
    };
    struct Frame
    {
        double m_dLeft = 0, m_dTop = 0, m_dRight = 0, m_dBottom = 0; // millimetres
    };
    // The device's settings as a scan started: backends refuse to read
    // options while they scan.
    struct Snapshot
    {
        std::optional<TW_UINT16> m_PixelType;
        double m_dXRes = 0, m_dYRes = 0;
        std::optional<Frame> m_Frame;
        bool m_bFeeder = false;
        bool m_bLoaded = false;
    };
    struct Defaults
    {
        std::optional<TW_UINT16> m_PixelType;
        double m_dXRes = 0, m_dYRes = 0;
        std::optional<Frame> m_Frame;
        std::string m_strSource;
    };

    TW_UINT16 Fail(TW_UINT16 condition)
    {
        m_iCondition = condition;
        return TWRC_FAILURE;
    }
    CSaneOptions Options() const { return CSaneOptions(m_hDevice.get()); }
    CSaneOptions::SetResult Apply(const char* name, const SaneValue& value);
    SANE_Status Reopen();

    TW_UINT16 GetCap(TW_UINT16 cap, bool bDefault, CapItem& item);
    TW_UINT16 SetCap(TW_UINT16 cap, const CapItem& item);
    std::optional<TW_UINT16> CurrentPixelType() const;
    TW_UINT16 SetPixelType(TW_UINT16 type);
    TW_UINT16 NativeFlavor() const;
    const char* ResolutionOption(bool bX) const;
    double CurrentDpi(bool bX) const;
    TW_UINT16 SetResolution(bool bX, double dpi);
    std::optional<Frame> CurrentFrame() const;
    TW_UINT16 SetFrame(const Frame& frame);
    double MillimetresToUnits(double mm, bool bX) const;
    double UnitsToMillimetres(double value, bool bX) const;
    bool FeederSelected() const;
    bool HasFeeder() const;
    // A paper sensor: the device's page-loaded option.
    bool HasPaperSensor() const;
    bool FeederLoaded() const;

    // Sheets.
    SANE_Status StartSheet();
    // Starts the sheet whose image the application asks for, when EndXfer
    // left one to follow.
    TW_UINT16 EnsureSheet();
    // Reads exactly size bytes of the sheet; *got tells how many came before
    // the end of the data or an error.
    SANE_Status ReadSheet(unsigned char* target, std::size_t size, std::size_t* got);
    SANE_Status ReadWholeSheet();
    void CancelScan();
    void DropDevice();
    TW_UINT32 TwainRowBytes() const;
    int TwainBitsPerPixel() const;
    void ConvertRow(const unsigned char* sane, unsigned char* twain) const;
    TW_UINT16 FailSheet(SANE_Status status);

    SourceEntry m_Entry;
    SaneDevicePtr m_hDevice;
    bool m_bNeedsReopen = false;
    // Options set through the manager, in the order of their last setting; a
    // reopened device gets them again.
    std::vector<std::pair<std::string, SaneValue>> m_Applied;
    Defaults m_Defaults;
    TW_UINT16 m_iCondition = TWCC_SUCCESS;

    TW_UINT16 m_iUnits = TWUN_INCHES;
    TW_INT16 m_iXferCount = -1;
    bool m_bIndicators = true;
    bool m_bAutoFeed = false;
    bool m_bAutoScan = false;
    std::optional<TW_UINT16> m_Flavor; // none: the data's own sense

    // The sheet being transferred.
    bool m_bScanActive = false; // between sane_start and sane_cancel
    Snapshot m_Snapshot;
    bool m_bSheetOpen = false;
    bool m_bSheetFinished = false;
    bool m_bSheetFailed = false;
    SANE_Parameters m_Params{};
    std::vector<unsigned char> m_Buffer; // read ahead
    std::size_t m_iBufferPos = 0;
    std::size_t m_iSheetBytesRead = 0;               // from the device, this sheet
    SANE_Status m_DeferredStatus = SANE_STATUS_GOOD; // met while reading ahead
    bool m_bEndOfData = false;
    int m_iLines = 0;
    int m_iRowsDone = 0;
    int m_iXfersDone = 0;
    // EndXfer reported another image, whose sheet has not started yet.
    bool m_bNextSheetPending = false;
    // The run has no more sheets: the feeder ran out, or a sheet could not start.
    bool m_bRunOver = false;
    std::optional<SANE_Status> m_Fault;
};

} // namespace twain
