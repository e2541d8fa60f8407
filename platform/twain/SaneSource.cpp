/*
 * Runs one SANE device as a TWAIN source. Capability, ImageLayout and CustomData translate
 * requests into option reads and writes, and what was set is kept in m_Applied so that Reopen can
 * restore it. ImageInfo and MemXfer work on the open sheet, or start the one EndXfer left pending;
 * StartSheet reads ahead into m_Buffer, ReadSheet empties and refills it, and ConvertRow makes
 * TWAIN rows. EndXfer closes a sheet and decides whether another follows. While m_bScanActive is
 * set, the current settings come from m_Snapshot and not from the device.
 */
#include "platform/twain/SaneSource.h"

#include "platform/twain/GlobalMemory.h"
#include "platform/twain/SaneMapping.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace twain
{

namespace
{

using namespace option;

// A frame edge that moved by more than this was adjusted by the device.
constexpr double kFrameToleranceMm = 0.01;
// Strips of about this size; the first read of a sheet takes at most this much.
constexpr std::size_t kStripBytes = 64 * 1024;

// Reads the 32-bit item by its declared type, since the same bits mean different numbers: 0xffff
// is -1 as TWTY_INT16 and 65535 as TWTY_UINT16. Types that aren't plain numbers give nullopt,
// which SetCap reports as a bad value.
std::optional<double> ItemAsNumber(TW_UINT16 type, TW_UINT32 item)
{
    switch (type)
    {
    case TWTY_INT8:
        return static_cast<double>(static_cast<TW_INT8>(item & 0xff));
    case TWTY_INT16:
        return static_cast<double>(static_cast<TW_INT16>(item & 0xffff));
    case TWTY_INT32:
        return static_cast<double>(static_cast<TW_INT32>(item));
    case TWTY_UINT8:
        return static_cast<double>(item & 0xff);
    case TWTY_UINT16:
    case TWTY_BOOL:
        return static_cast<double>(item & 0xffff);
    case TWTY_UINT32:
        return static_cast<double>(item);
    case TWTY_FIX32:
    {
        TW_FIX32 fix;
        // The item carries the bytes of the TW_FIX32 struct itself, so they are copied and not
        // converted; Fix32Item does the reverse.
        std::memcpy(&fix, &item, sizeof fix);
        return Fix32ToDouble(fix);
    }
    default:
        return std::nullopt;
    }
}

TW_UINT32 Fix32Item(double value)
{
    TW_FIX32 fix = DoubleToFix32(value);
    TW_UINT32 item = 0;
    std::memcpy(&item, &fix, sizeof fix);
    return item;
}

// Dots per inch from a resolution in dots per unit; pixels carry dots per inch.
double ResolutionUnitsPerInch(TW_UINT16 units)
{
    // UnitsPerInch would return the dpi passed in for pixels, here 0, and the callers divide by
    // the result. In centimetres 300 dpi is 300 / 2.54, about 118.11.
    return units == TWUN_PIXELS ? 1.0 : UnitsPerInch(units, 0.0);
}

} // namespace

CSaneSource::CSaneSource(const SourceEntry& entry) : m_Entry(entry)
{
}

CSaneSource::~CSaneSource()
{
    // The body runs before the members are destroyed, so the scan is cancelled while the handle is
    // still open.
    CancelScan();
}

SANE_Status CSaneSource::Open()
{
    SANE_Handle handle = nullptr;
    SANE_Status status = sane_open(m_Entry.m_strName.c_str(), &handle);
    if (status != SANE_STATUS_GOOD)
        return status;
    m_hDevice.reset(handle);
    // The defaults are what the device reports right after opening, before this object sets
    // anything. MSG_GETDEFAULT and MSG_RESET answer from them, so they must not be taken again
    // after a Reopen, which restores changed values.
    m_Defaults.m_PixelType = CurrentPixelType();
    m_Defaults.m_dXRes = CurrentDpi(true);
    m_Defaults.m_dYRes = CurrentDpi(false);
    m_Defaults.m_Frame = CurrentFrame();
    m_Defaults.m_strSource = Options().GetString(kSource).value_or("");
    return SANE_STATUS_GOOD;
}

// Sets an option and records it for Reopen. Failed settings leave the record as it was.
CSaneOptions::SetResult CSaneSource::Apply(const char* name, const SaneValue& value)
{
    CSaneOptions::SetResult result = Options().Set(name, value);
    if (result == CSaneOptions::SetResult::Failed)
        return result;
    // The old entry goes and the new one is added at the end, so the list has one entry per name,
    // in the order of the last change. Reopen replays that order, which matters where one option
    // decides the choices of another, as mode does for depth.
    std::erase_if(m_Applied, [&](const auto& entry) { return entry.first == name; });
    // Keep what the device holds, so that a reopened device gets the same.
    m_Applied.emplace_back(name, Options().Get(name).value_or(value));
    return result;
}

// Closes the device, opens it again and replays the settings in m_Applied. It doesn't touch the
// sheet's own state, which StartSheet and EndXfer look after.
SANE_Status CSaneSource::Reopen()
{
    CancelScan();
    // The old handle is closed first, because a backend may refuse to open a device that is still
    // open.
    m_hDevice.reset();
    // The flag is raised before the attempt, so if sane_open fails the next StartSheet tries
    // again.
    m_bNeedsReopen = true;
    SANE_Handle handle = nullptr;
    SANE_Status status = sane_open(m_Entry.m_strName.c_str(), &handle);
    if (status != SANE_STATUS_GOOD)
        return status;
    m_hDevice.reset(handle);
    m_bNeedsReopen = false;
    // Results are ignored on purpose of the replay: a setting that no longer takes leaves the
    // device usable with the others.
    for (const auto& [name, value] : m_Applied)
        Options().Set(name.c_str(), value);
    return SANE_STATUS_GOOD;
}

// Capabilities.

TW_UINT16 CSaneSource::Capability(TW_UINT16 msg, TW_CAPABILITY* cap)
{
    // Each operation starts from a clean condition code, so that a later status query doesn't see
    // an older failure.
    m_iCondition = TWCC_SUCCESS;
    if (!cap)
        return Fail(TWCC_BADVALUE);
    CapItem item;
    TW_UINT16 rc = TWRC_SUCCESS;
    switch (msg)
    {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
        rc = GetCap(cap->Cap, msg == MSG_GETDEFAULT, item);
        break;
    case MSG_RESET:
        // A reset is the default read and then set like any other value, so the same checks and
        // device adjustments apply. A capability that can be read but not set therefore fails
        // here.
        rc = GetCap(cap->Cap, true, item);
        if (rc == TWRC_SUCCESS)
            rc = SetCap(cap->Cap, item);
        if (rc != TWRC_FAILURE)
        {
            // The container must carry the value now in force, so it is read again; the result of
            // setting is kept, or a TWRC_CHECKSTATUS would be lost.
            TW_UINT16 setRc = rc;
            rc = GetCap(cap->Cap, false, item);
            if (rc == TWRC_SUCCESS)
                rc = setRc;
        }
        break;
    case MSG_SET:
    {
        if (cap->ConType != TWON_ONEVALUE || !cap->hContainer)
            return Fail(TWCC_BADVALUE);
        TW_ONEVALUE value;
        // The value is copied out of the caller's container, which is neither freed nor kept here.
        std::memcpy(&value, GlobalLock(cap->hContainer), sizeof value);
        GlobalUnlock(cap->hContainer);
        item.m_iType = value.ItemType;
        item.m_iItem = value.Item;
        // MSG_SET returns at once: the code below would replace the caller's container with a new
        // one.
        return SetCap(cap->Cap, item);
    }
    case MSG_QUERYSUPPORT:
        // Reading the capability serves as the test for support: if it can't be read, its failure
        // is the answer.
        rc = GetCap(cap->Cap, false, item);
        if (rc == TWRC_FAILURE)
            return rc;
        item.m_iType = TWTY_INT32;
        // Get, set, get default, get current and reset.
        item.m_iItem = 0x1f;
        rc = TWRC_SUCCESS;
        break;
    default:
        return Fail(TWCC_CAPBADOPERATION);
    }
    if (rc == TWRC_FAILURE)
        return rc;
    // Each successful call that answers with a value allocates a new container. No pointer to it
    // is kept, so the receiver has to free it.
    HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!container)
        return Fail(TWCC_LOWMEMORY);
    TW_ONEVALUE value{item.m_iType, item.m_iItem};
    std::memcpy(GlobalLock(container), &value, sizeof value);
    GlobalUnlock(container);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = container;
    return rc;
}

// Fills item with the current or the default value of a capability. Some values live in this
// object, such as the transfer count and the units; others are asked of the device each time, so
// they follow changes made through other options.
TW_UINT16 CSaneSource::GetCap(TW_UINT16 cap, bool bDefault, CapItem& item)
{
    auto set = [&](TW_UINT16 type, TW_UINT32 value)
    {
        item.m_iType = type;
        item.m_iItem = value;
        return TWRC_SUCCESS;
    };
    switch (cap)
    {
    case CAP_XFERCOUNT:
        // The cast to 16 bits stores -1 as 0x0000ffff, which ItemAsNumber turns back into -1 for
        // TWTY_INT16.
        return set(TWTY_INT16, static_cast<TW_UINT16>(bDefault ? -1 : m_iXferCount));
    case ICAP_COMPRESSION:
        return set(TWTY_UINT16, TWCP_NONE);
    case ICAP_PIXELTYPE:
    {
        std::optional<TW_UINT16> type = bDefault ? m_Defaults.m_PixelType : CurrentPixelType();
        // No type is reported when the device's mode is of no known kind, and the capability then
        // counts as unsupported.
        if (!type)
            return Fail(TWCC_CAPUNSUPPORTED);
        return set(TWTY_UINT16, *type);
    }
    case ICAP_UNITS:
        return set(TWTY_UINT16, bDefault ? TWUN_INCHES : m_iUnits);
    case ICAP_XFERMECH:
        return set(TWTY_UINT16, TWSX_MEMORY);
    case CAP_FEEDERENABLED:
        return set(TWTY_BOOL, bDefault ? IsFeederSource(m_Defaults.m_strSource) : FeederSelected());
    case CAP_FEEDERLOADED:
        return set(TWTY_BOOL, FeederLoaded());
    case CAP_PAPERDETECTABLE:
        return set(TWTY_BOOL, HasPaperSensor());
    case CAP_AUTOFEED:
    case CAP_AUTOSCAN:
        // Both settings only make sense with a feeder among the sources; SetCap applies the same
        // test.
        if (!HasFeeder())
            return Fail(TWCC_CAPUNSUPPORTED);
        return set(TWTY_BOOL, bDefault ? 0 : (cap == CAP_AUTOFEED ? m_bAutoFeed : m_bAutoScan));
    case CAP_INDICATORS:
        return set(TWTY_BOOL, bDefault ? 1 : m_bIndicators);
    case CAP_UICONTROLLABLE:
        return set(TWTY_BOOL, 1);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
    {
        bool bX = cap == ICAP_XRESOLUTION;
        // The default is stored in dots per inch and converted with the units now in force, so a
        // reset works after the units have changed too.
        double dpi = bDefault ? (bX ? m_Defaults.m_dXRes : m_Defaults.m_dYRes) : CurrentDpi(bX);
        double perInch = ResolutionUnitsPerInch(m_iUnits);
        // CurrentDpi gives 0 when there is no resolution option or it can't be read.
        if (dpi <= 0 || perInch <= 0)
            return Fail(TWCC_CAPUNSUPPORTED);
        return set(TWTY_FIX32, Fix32Item(dpi / perInch));
    }
    case ICAP_PIXELFLAVOR:
        // Until the application picks a flavor, the answer follows the device's own, which differs
        // between one-bit and other modes.
        return set(TWTY_UINT16, bDefault ? NativeFlavor() : m_Flavor.value_or(NativeFlavor()));
    default:
        return Fail(TWCC_CAPUNSUPPORTED);
    }
}

// Checks the number and either stores it here or passes it to the device. TWRC_CHECKSTATUS can
// come back from the resolutions, when the device took a nearby value.
TW_UINT16 CSaneSource::SetCap(TW_UINT16 cap, const CapItem& item)
{
    std::optional<double> number = ItemAsNumber(item.m_iType, item.m_iItem);
    if (!number)
        return Fail(TWCC_BADVALUE);
    double v = *number;
    bool flag = v != 0;
    switch (cap)
    {
    case CAP_XFERCOUNT:
        // -1 asks for as many sheets as there are. 0 is refused, and 32767 is the most a TW_INT16
        // holds.
        if (v != -1 && (v < 1 || v > 32767))
            return Fail(TWCC_BADVALUE);
        m_iXferCount = static_cast<TW_INT16>(v);
        return TWRC_SUCCESS;
    case ICAP_COMPRESSION:
        // Only one value is supported, so setting it succeeds without doing anything and other
        // values are refused.
        return v == TWCP_NONE ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PIXELTYPE:
        return SetPixelType(static_cast<TW_UINT16>(v));
    case ICAP_UNITS:
        if (v < TWUN_INCHES || v > TWUN_PIXELS)
            return Fail(TWCC_BADVALUE);
        m_iUnits = static_cast<TW_UINT16>(v);
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
        return v == TWSX_MEMORY ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case CAP_FEEDERENABLED:
    {
        std::vector<std::string> sources = Options().StringChoices(kSource);
        // A device that lists no sources has no feeder to turn on; turning it off asks for what is
        // already so and succeeds.
        if (sources.empty())
            return flag ? Fail(TWCC_BADVALUE) : TWRC_SUCCESS;
        // Turning the feeder off means picking the first source that is not a feeder. With feeders
        // only there is none, and the request fails.
        std::string choice = flag ? FeederChoice(sources) : FlatbedChoice(sources);
        if (choice.empty() || Apply(kSource, choice) == CSaneOptions::SetResult::Failed)
            return Fail(TWCC_BADVALUE);
        return TWRC_SUCCESS;
    }
    case CAP_FEEDERLOADED:
    case CAP_PAPERDETECTABLE:
    case CAP_UICONTROLLABLE:
        return Fail(TWCC_CAPBADOPERATION);
    case CAP_AUTOFEED:
    case CAP_AUTOSCAN:
        if (!HasFeeder())
            return Fail(TWCC_CAPUNSUPPORTED);
        (cap == CAP_AUTOFEED ? m_bAutoFeed : m_bAutoScan) = flag;
        return TWRC_SUCCESS;
    case CAP_INDICATORS:
        m_bIndicators = flag;
        return TWRC_SUCCESS;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
    {
        // The value is in dots per current unit: 100 in centimetres is 254 dpi.
        double dpi = v * ResolutionUnitsPerInch(m_iUnits);
        if (!(dpi > 0))
            return Fail(TWCC_BADVALUE);
        return SetResolution(cap == ICAP_XRESOLUTION, dpi);
    }
    case ICAP_PIXELFLAVOR:
        if (v != TWPF_CHOCOLATE && v != TWPF_VANILLA)
            return Fail(TWCC_BADVALUE);
        m_Flavor = static_cast<TW_UINT16>(v);
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_CAPUNSUPPORTED);
    }
}

std::optional<TW_UINT16> CSaneSource::CurrentPixelType() const
{
    // During a scan the snapshot answers, so the options aren't queried between sane_start and
    // sane_cancel.
    if (m_bScanActive)
        return m_Snapshot.m_PixelType;
    CSaneOptions options = Options();
    // A device without a depth option is taken as 8 bits, so its gray mode counts as TWPT_GRAY.
    int depth = static_cast<int>(options.GetNumber(kDepth).value_or(8));
    if (std::optional<std::string> mode = options.GetString(kMode))
        return PixelTypeOf(*mode, depth);
    // Without a mode option the format the device says it will deliver is the only clue left.
    SANE_Parameters params;
    if (!m_hDevice || sane_get_parameters(m_hDevice.get(), &params) != SANE_STATUS_GOOD)
        return std::nullopt;
    if (params.format == SANE_FRAME_GRAY)
        return params.depth == 1 ? TWPT_BW : TWPT_GRAY;
    if (params.format == SANE_FRAME_RGB)
        return TWPT_RGB;
    return std::nullopt;
}

// Sets mode and depth for a pixel type and then asks the device what it gives. The depth must be
// taken exactly, since Gray at 8 bits in place of 1 would be another pixel type. After a failure
// the mode may already have changed.
TW_UINT16 CSaneSource::SetPixelType(TW_UINT16 type)
{
    CSaneOptions options = Options();
    std::optional<ModeChoice> choice =
        ChooseMode(type, options.StringChoices(kMode),
                   options.Has(kDepth, CSaneOptions::Kind::Number), options.NumberChoices(kDepth));
    if (!choice || Apply(kMode, choice->m_strMode) == CSaneOptions::SetResult::Failed)
        return Fail(TWCC_BADVALUE);
    // The mode decides which depths there are, so the depth comes second.
    if (choice->m_iDepth != 0 &&
        Apply(kDepth, static_cast<double>(choice->m_iDepth)) != CSaneOptions::SetResult::Exact)
        return Fail(TWCC_BADVALUE);
    // The final check catches a backend that accepted the settings but ended in a mode of another
    // type.
    return CurrentPixelType() == type ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
}

// For an open sheet the parameters it was started with decide; otherwise the current settings do.
// ConvertRow relies on the first case to know whether rows must be inverted.
TW_UINT16 CSaneSource::NativeFlavor() const
{
    // SANE's one-bit data has 1 for black; its grey levels grow with brightness.
    if (m_bSheetOpen)
        return m_Params.format == SANE_FRAME_GRAY && m_Params.depth == 1 ? TWPF_VANILLA
                                                                         : TWPF_CHOCOLATE;
    return CurrentPixelType() == TWPT_BW ? TWPF_VANILLA : TWPF_CHOCOLATE;
}

// An option for the single axis wins over the common one. With only the common option, setting one
// axis changes the other too.
const char* CSaneSource::ResolutionOption(bool bX) const
{
    CSaneOptions options = Options();
    const char* own = bX ? kXResolution : kYResolution;
    if (options.Has(own, CSaneOptions::Kind::Number))
        return own;
    if (options.Has(kResolution, CSaneOptions::Kind::Number))
        return kResolution;
    return nullptr;
}

double CSaneSource::CurrentDpi(bool bX) const
{
    if (m_bScanActive)
        return bX ? m_Snapshot.m_dXRes : m_Snapshot.m_dYRes;
    const char* name = ResolutionOption(bX);
    // 0 stands for an unknown resolution; callers test for it or fall back.
    return name ? Options().GetNumber(name).value_or(0.0) : 0.0;
}

TW_UINT16 CSaneSource::SetResolution(bool bX, double dpi)
{
    const char* name = ResolutionOption(bX);
    if (!name)
        return Fail(TWCC_CAPUNSUPPORTED);
    switch (Apply(name, dpi))
    {
    case CSaneOptions::SetResult::Failed:
        return Fail(TWCC_BADVALUE);
    case CSaneOptions::SetResult::Adjusted:
        // The device holds a nearby resolution, so the caller is told to read it back: asking for
        // 310 where 300 is the nearest listed value ends here.
        return TWRC_CHECKSTATUS;
    default:
        return TWRC_SUCCESS;
    }
}

// Image layout.

std::optional<CSaneSource::Frame> CSaneSource::CurrentFrame() const
{
    if (m_bScanActive)
        return m_Snapshot.m_Frame;
    CSaneOptions options = Options();
    auto l = options.GetNumber(kTlX), t = options.GetNumber(kTlY);
    auto r = options.GetNumber(kBrX), b = options.GetNumber(kBrY);
    // All four edges are needed, as a frame with a missing side can't be converted or restored.
    if (!l || !t || !r || !b)
        return std::nullopt;
    return Frame{*l, *t, *r, *b};
}

TW_UINT16 CSaneSource::SetFrame(const Frame& frame)
{
    // An edge pair that is equal or reversed is refused before the device is touched.
    if (!(frame.m_dRight > frame.m_dLeft) || !(frame.m_dBottom > frame.m_dTop))
        return Fail(TWCC_BADVALUE);
    if (!CurrentFrame())
        return Fail(TWCC_BADPROTOCOL);
    // Going from 0..50 to 100..200 across, tl-x 100 may be refused while br-x is still 50; br-x
    // 200 is taken, and the second pass then gets tl-x through.
    const std::pair<const char*, double> edges[] = {{kTlX, frame.m_dLeft},
                                                    {kTlY, frame.m_dTop},
                                                    {kBrX, frame.m_dRight},
                                                    {kBrY, frame.m_dBottom}};
    // A backend may refuse a top-left beyond the old bottom-right: a second
    // pass sets what the first could not.
    bool failed = false;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Cleared for each pass, so only refusals that remain in the last one count.
        failed = false;
        // Apply stands first in the expression so that it runs for each edge; the other way round,
        // the first failure would skip the rest.
        for (const auto& [name, value] : edges)
            failed = Apply(name, value) == CSaneOptions::SetResult::Failed || failed;
        if (!failed)
            break;
    }
    std::optional<Frame> real = CurrentFrame();
    if (!real)
        return Fail(TWCC_OPERATIONERROR);
    // The device's own numbers are compared with the request: 209.97 for a requested 210 is 0.03
    // off and gives TWRC_CHECKSTATUS, while fixed-point rounding stays below the tolerance.
    bool adjusted = failed || std::fabs(real->m_dLeft - frame.m_dLeft) > kFrameToleranceMm ||
                    std::fabs(real->m_dTop - frame.m_dTop) > kFrameToleranceMm ||
                    std::fabs(real->m_dRight - frame.m_dRight) > kFrameToleranceMm ||
                    std::fabs(real->m_dBottom - frame.m_dBottom) > kFrameToleranceMm;
    return adjusted ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

double CSaneSource::MillimetresToUnits(double mm, bool bX) const
{
    // For pixels the factor is the resolution of that axis, hence bX: 25.4 mm at 300 dpi is 300.
    // If the factor is 0, the value is given in inches.
    double perInch = UnitsPerInch(m_iUnits, CurrentDpi(bX));
    return mm / 25.4 * (perInch > 0 ? perInch : 1.0);
}

double CSaneSource::UnitsToMillimetres(double value, bool bX) const
{
    // The inverse of MillimetresToUnits, with the same fallback: 21 cm is 21 / 2.54 * 25.4 = 210
    // mm.
    double perInch = UnitsPerInch(m_iUnits, CurrentDpi(bX));
    return value / (perInch > 0 ? perInch : 1.0) * 25.4;
}

TW_UINT16 CSaneSource::ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout)
{
    m_iCondition = TWCC_SUCCESS;
    if (!layout)
        return Fail(TWCC_BADVALUE);
    TW_UINT16 rc = TWRC_SUCCESS;
    std::optional<Frame> frame;
    switch (msg)
    {
    case MSG_GET:
    case MSG_GETCURRENT:
        frame = CurrentFrame();
        break;
    case MSG_GETDEFAULT:
        frame = m_Defaults.m_Frame;
        break;
    case MSG_SET:
    {
        const TW_FRAME& f = layout->Frame;
        // Left and right convert with the horizontal resolution, top and bottom with the vertical
        // one, which matters when the unit is pixels.
        rc = SetFrame(Frame{UnitsToMillimetres(Fix32ToDouble(f.Left), true),
                            UnitsToMillimetres(Fix32ToDouble(f.Top), false),
                            UnitsToMillimetres(Fix32ToDouble(f.Right), true),
                            UnitsToMillimetres(Fix32ToDouble(f.Bottom), false)});
        // TWRC_CHECKSTATUS goes on, so that the caller gets the adjusted frame along with the
        // code.
        if (rc == TWRC_FAILURE)
            return rc;
        frame = CurrentFrame();
        break;
    }
    case MSG_RESET:
        // No default frame was recorded if the device lacked one of the edge options when it was
        // opened.
        if (!m_Defaults.m_Frame)
            return Fail(TWCC_BADPROTOCOL);
        rc = SetFrame(*m_Defaults.m_Frame);
        if (rc == TWRC_FAILURE)
            return rc;
        frame = CurrentFrame();
        break;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
    if (!frame)
        return Fail(TWCC_BADPROTOCOL);
    // The frame the device really holds, also when it had to adjust the one asked for.
    layout->Frame.Left = DoubleToFix32(MillimetresToUnits(frame->m_dLeft, true));
    layout->Frame.Top = DoubleToFix32(MillimetresToUnits(frame->m_dTop, false));
    layout->Frame.Right = DoubleToFix32(MillimetresToUnits(frame->m_dRight, true));
    layout->Frame.Bottom = DoubleToFix32(MillimetresToUnits(frame->m_dBottom, false));
    layout->DocumentNumber = 1;
    // Pages count from 1: with two transfers ended, the layout belongs to page 3.
    layout->PageNumber = static_cast<TW_UINT32>(m_iXfersDone + 1);
    layout->FrameNumber = 1;
    return rc;
}

// The source's own settings as "option=value" lines.
TW_UINT16 CSaneSource::CustomData(TW_UINT16 msg, TW_CUSTOMDSDATA* data)
{
    m_iCondition = TWCC_SUCCESS;
    if (!data)
        return Fail(TWCC_BADVALUE);
    if (msg == MSG_GET)
    {
        std::string text = Options().DescribeSettings();
        // The extra byte stays zero because of GHND, so the block also reads as a C string;
        // InfoLength leaves it out. The block passes to the receiver, as no pointer to it is kept.
        HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
        if (!block)
            return Fail(TWCC_LOWMEMORY);
        std::memcpy(GlobalLock(block), text.data(), text.size());
        GlobalUnlock(block);
        data->InfoLength = static_cast<TW_UINT32>(text.size());
        data->hData = block;
        return TWRC_SUCCESS;
    }
    if (msg != MSG_SET)
        return Fail(TWCC_BADPROTOCOL);
    if (!data->hData)
        return Fail(TWCC_BADVALUE);
    // The stated length is cut to the block's real size. GlobalSize reads the header in front of
    // the data, so hData must come from GlobalAlloc.
    std::size_t length = std::min<std::size_t>(data->InfoLength, GlobalSize(data->hData));
    std::string text(static_cast<const char*>(GlobalLock(data->hData)), length);
    GlobalUnlock(data->hData);
    bool allExact = true;
    std::size_t start = 0;
    // Lines are applied one by one in the order given, and a bad one doesn't stop the rest. The
    // result only tells that something was refused, malformed or adjusted.
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Set before the checks below, so that continue moves on; past the last line it exceeds
        // the size and ends the loop.
        start = end + 1;
        // The first equals sign splits the line, so a value may contain further ones: "a=b=c" sets
        // a to "b=c".
        std::size_t eq = line.find('=');
        if (line.empty())
            continue;
        if (eq == std::string::npos || eq == 0)
        {
            allExact = false;
            continue;
        }
        std::string name = line.substr(0, eq);
        CSaneOptions options = Options();
        CSaneOptions::SetResult result = options.SetFromText(name.c_str(), line.substr(eq + 1));
        if (result != CSaneOptions::SetResult::Failed)
        {
            // Recorded as in Apply, with the value the device now holds, so that these settings
            // survive a Reopen too.
            if (std::optional<SaneValue> value = options.Get(name.c_str()))
            {
                std::erase_if(m_Applied, [&](const auto& entry) { return entry.first == name; });
                m_Applied.emplace_back(name, *value);
            }
        }
        allExact = allExact && result == CSaneOptions::SetResult::Exact;
    }
    return allExact ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

// Feeder.

bool CSaneSource::FeederSelected() const
{
    if (m_bScanActive)
        return m_Snapshot.m_bFeeder;
    std::optional<std::string> source = Options().GetString(kSource);
    return source && IsFeederSource(*source);
}

bool CSaneSource::HasFeeder() const
{
    // This asks whether a feeder is on offer, not whether it is selected.
    return !FeederChoice(Options().StringChoices(kSource)).empty();
}

bool CSaneSource::HasPaperSensor() const
{
    // Backends may give the sensor as a flag or as a number, so both kinds are tried, here and in
    // FeederLoaded.
    CSaneOptions options = Options();
    return options.Has(kPageLoaded, CSaneOptions::Kind::Bool) ||
           options.Has(kPageLoaded, CSaneOptions::Kind::Number);
}

bool CSaneSource::FeederLoaded() const
{
    if (m_bScanActive)
        return m_Snapshot.m_bLoaded;
    CSaneOptions options = Options();
    if (std::optional<bool> loaded = options.GetBool(kPageLoaded))
        return *loaded;
    if (std::optional<double> loaded = options.GetNumber(kPageLoaded))
        return *loaded != 0;
    // Without a paper sensor nothing is known to be loaded
    // (CAP_PAPERDETECTABLE says so): the user's choice decides.
    return false;
}

// Transfers.

int CSaneSource::TwainBitsPerPixel() const
{
    // Samples of 16 bits are cut to 8 by ConvertRow, so they count as 8 here: 24 bits for RGB and
    // 8 for gray.
    if (m_Params.format == SANE_FRAME_RGB)
        return 24;
    return m_Params.depth == 1 ? 1 : 8;
}

TW_UINT32 CSaneSource::TwainRowBytes() const
{
    // Rows are padded to whole 32-bit words. 2550 RGB pixels are 61200 bits, which round up to
    // 1913 words or 7652 bytes. The 64-bit arithmetic keeps wide rows from overflowing.
    std::uint64_t bits = static_cast<std::uint64_t>(TwainBitsPerPixel()) *
                         static_cast<std::uint64_t>(std::max(m_Params.pixels_per_line, 0));
    std::uint64_t bytes = (bits + 31) / 32 * 4;
    return static_cast<TW_UINT32>(std::min<std::uint64_t>(bytes, UINT32_MAX / 2));
}

TW_UINT16 CSaneSource::SetupMemXfer(TW_SETUPMEMXFER* setup)
{
    m_iCondition = TWCC_SUCCESS;
    if (!setup)
        return Fail(TWCC_BADVALUE);
    if (!m_bSheetOpen)
    {
        // Before a sheet starts the device's estimate gives the row width.
        if (!m_hDevice || sane_get_parameters(m_hDevice.get(), &m_Params) != SANE_STATUS_GOOD)
            return Fail(TWCC_OPERATIONERROR);
    }
    // At least 4, because the sizes below divide by it and a device may announce no width.
    TW_UINT32 row = std::max<TW_UINT32>(TwainRowBytes(), 4);
    // Buffer sizes are whole rows. With rows of 7652 bytes, 8 fit in 65536, so 61216 is preferred
    // and 548 rows, 4193296 bytes, are the most. A row longer than a strip gives the row itself.
    TW_UINT32 preferred = std::max<TW_UINT32>(row, static_cast<TW_UINT32>(kStripBytes / row * row));
    setup->MinBufSize = row;
    setup->Preferred = preferred;
    setup->MaxBufSize = std::max<TW_UINT32>(preferred, (4u << 20) / row * row);
    return TWRC_SUCCESS;
}

void CSaneSource::BeginTransfers()
{
    // Starts the count and the fault record of a new run. Device settings and an open sheet are
    // left alone.
    m_iXfersDone = 0;
    m_bNextSheetPending = false;
    m_bRunOver = false;
    m_Fault.reset();
}

// Makes sure a sheet is open before its data is asked for. The paper of a following sheet moves
// only here, not in EndXfer, so an application that stops in between feeds nothing.
TW_UINT16 CSaneSource::EnsureSheet()
{
    if (m_bSheetOpen)
        return TWRC_SUCCESS;
    if (!m_bNextSheetPending)
        return Fail(TWCC_SEQERROR);
    // Cleared before the start, so a failed start isn't tried again by the next call.
    m_bNextSheetPending = false;
    SANE_Status status = StartSheet();
    if (status == SANE_STATUS_GOOD)
        return TWRC_SUCCESS;
    // EndXfer sees this flag and offers no further sheet.
    m_bRunOver = true;
    if (status == SANE_STATUS_NO_DOCS)
    {
        // The end of a run of as many sheets as the feeder holds; a set count
        // that the feeder could not give is the user's to know.
        if (m_iXferCount >= 0)
            m_Fault = status;
        return Fail(TWCC_NOMEDIA);
    }
    m_Fault = status;
    return Fail(ConditionForStatus(status));
}

void CSaneSource::CancelScan()
{
    // The flag makes repeated calls harmless: sane_cancel runs only while a scan is marked as
    // active.
    if (m_bScanActive && m_hDevice)
        sane_cancel(m_hDevice.get());
    m_bScanActive = false;
}

void CSaneSource::DropDevice()
{
    // After an error the device is closed and opened again before the next scan.
    Reopen();
}

void CSaneSource::StopScan()
{
    CancelScan();
    m_bSheetOpen = false;
}

// Starts one sheet and reads its first piece. On success the sheet is open with m_Params valid; on
// failure it stays closed and the scan is no longer active. An error of the first read, other than
// an empty feeder, is kept for ReadSheet to report.
SANE_Status CSaneSource::StartSheet()
{
    m_bSheetOpen = false;
    m_bSheetFinished = false;
    m_bSheetFailed = false;
    m_Buffer.clear();
    m_iBufferPos = 0;
    m_iSheetBytesRead = 0;
    m_DeferredStatus = SANE_STATUS_GOOD;
    m_bEndOfData = false;
    m_iRowsDone = 0;
    // After an earlier failed Reopen there is no device, so it is opened now; the settings come
    // back with it.
    if (m_bNeedsReopen || !m_hDevice)
    {
        SANE_Status status = Reopen();
        if (status != SANE_STATUS_GOOD)
            return status;
    }
    // The snapshot must be taken before m_bScanActive is set, because from then on the Current
    // functions return the snapshot itself.
    if (!m_bScanActive)
    {
        // A batch's later sheets keep the first one's snapshot.
        m_Snapshot.m_PixelType = CurrentPixelType();
        m_Snapshot.m_dXRes = CurrentDpi(true);
        m_Snapshot.m_dYRes = CurrentDpi(false);
        m_Snapshot.m_Frame = CurrentFrame();
        m_Snapshot.m_bFeeder = FeederSelected();
        m_Snapshot.m_bLoaded = FeederLoaded();
    }
    // Set before sane_start, so that CancelScan on the failure path really cancels.
    m_bScanActive = true;
    SANE_Status status = sane_start(m_hDevice.get());
    if (status != SANE_STATUS_GOOD)
    {
        CancelScan();
        // An empty feeder is a normal end and the device stays open; after other errors it is
        // closed and opened again.
        if (status != SANE_STATUS_NO_DOCS)
            DropDevice();
        return status;
    }
    // Only after sane_start are the parameters those of the actual image and not an estimate.
    if (sane_get_parameters(m_hDevice.get(), &m_Params) != SANE_STATUS_GOOD)
    {
        DropDevice();
        return SANE_STATUS_IO_ERROR;
    }
    // last_frame rules out devices that send red, green and blue as separate frames, since the
    // rows here are taken as complete pixels.
    bool supported =
        m_Params.last_frame && m_Params.pixels_per_line > 0 && m_Params.bytes_per_line > 0 &&
        ((m_Params.format == SANE_FRAME_GRAY &&
          (m_Params.depth == 1 || m_Params.depth == 8 || m_Params.depth == 16)) ||
         (m_Params.format == SANE_FRAME_RGB && (m_Params.depth == 8 || m_Params.depth == 16)));
    if (!supported)
    {
        CancelScan();
        return SANE_STATUS_UNSUPPORTED;
    }
    // Read ahead: an empty feeder may show only at the first read.
    m_Buffer.resize(
        std::min<std::size_t>(kStripBytes, static_cast<std::size_t>(m_Params.bytes_per_line) * 16));
    SANE_Int length = 0;
    status = sane_read(m_hDevice.get(), m_Buffer.data(), static_cast<SANE_Int>(m_Buffer.size()),
                       &length);
    // Handled like an empty feeder at sane_start, so the caller sees one status for both.
    if (status == SANE_STATUS_NO_DOCS)
    {
        CancelScan();
        m_Buffer.clear();
        return status;
    }
    // The buffer shrinks to the bytes received, since its size marks the end of valid data in
    // ReadSheet.
    m_Buffer.resize(status == SANE_STATUS_GOOD ? static_cast<std::size_t>(std::max(length, 0)) : 0);
    m_iSheetBytesRead = m_Buffer.size();
    if (status == SANE_STATUS_EOF)
        m_bEndOfData = true;
    else if (status != SANE_STATUS_GOOD)
        m_DeferredStatus = status;
    // May be -1 when the device doesn't know the height; ImageInfo and MemXfer then read the whole
    // sheet to find it.
    m_iLines = m_Params.lines;
    m_bSheetOpen = true;
    return SANE_STATUS_GOOD;
}

// Fills target from the buffer, refilling it from the device as needed. SANE_STATUS_GOOD means all
// size bytes arrived; with another status, got tells how many came first.
SANE_Status CSaneSource::ReadSheet(unsigned char* target, std::size_t size, std::size_t* got)
{
    *got = 0;
    while (*got < size)
    {
        if (m_iBufferPos < m_Buffer.size())
        {
            std::size_t n = std::min(size - *got, m_Buffer.size() - m_iBufferPos);
            std::memcpy(target + *got, m_Buffer.data() + m_iBufferPos, n);
            m_iBufferPos += n;
            *got += n;
            continue;
        }
        // Looked at only once the buffer is empty, so data received before an error or the end is
        // still delivered.
        if (m_DeferredStatus != SANE_STATUS_GOOD)
            return m_DeferredStatus;
        if (m_bEndOfData)
            return SANE_STATUS_EOF;
        // A strip at a time (the device gives what it has; a row is a read per
        // row otherwise), never past the sheet's announced end.
        const std::size_t announced =
            static_cast<std::size_t>(std::max(m_iLines, 0)) *
            static_cast<std::size_t>(std::max(m_Params.bytes_per_line, 0));
        // With 20000 announced bytes left and a row of 7652 wanted, 20000 are read. Once nothing
        // is left, only the missing bytes are asked for, which lets the device report the end.
        const std::size_t left = announced > m_iSheetBytesRead ? announced - m_iSheetBytesRead : 0;
        const std::size_t want =
            std::min<std::size_t>(std::max(size - *got, std::min(kStripBytes, left)), INT_MAX);
        m_Buffer.resize(want);
        m_iBufferPos = 0;
        SANE_Int length = 0;
        SANE_Status status =
            sane_read(m_hDevice.get(), m_Buffer.data(), static_cast<SANE_Int>(want), &length);
        // A read may give fewer bytes than asked for, even none; the loop goes round again until
        // target is full.
        m_Buffer.resize(status == SANE_STATUS_GOOD ? static_cast<std::size_t>(std::max(length, 0))
                                                   : 0);
        m_iSheetBytesRead += m_Buffer.size();
        if (status == SANE_STATUS_EOF)
        {
            m_bEndOfData = true;
            return status;
        }
        if (status != SANE_STATUS_GOOD)
        {
            // Kept so that a further call reports the same error without reading from the device
            // again.
            m_DeferredStatus = status;
            return status;
        }
    }
    return SANE_STATUS_GOOD;
}

// Collects the rest of the sheet in memory, for devices that don't announce a height. ReadSheet
// later serves the rows from the same buffer, so memory grows with the sheet.
SANE_Status CSaneSource::ReadWholeSheet()
{
    // Used bytes are dropped first, so that the callers can divide the buffer's size by the row
    // length to get the lines.
    m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_iBufferPos));
    m_iBufferPos = 0;
    while (!m_bEndOfData)
    {
        if (m_DeferredStatus != SANE_STATUS_GOOD)
            return m_DeferredStatus;
        std::size_t old = m_Buffer.size();
        m_Buffer.resize(old + kStripBytes);
        SANE_Int length = 0;
        SANE_Status status = sane_read(m_hDevice.get(), m_Buffer.data() + old,
                                       static_cast<SANE_Int>(kStripBytes), &length);
        // Cut back to the bytes received, or the unused part of the strip would count as image
        // data.
        m_Buffer.resize(
            old + (status == SANE_STATUS_GOOD ? static_cast<std::size_t>(std::max(length, 0)) : 0));
        m_iSheetBytesRead += m_Buffer.size() - old;
        if (status == SANE_STATUS_EOF)
            m_bEndOfData = true;
        else if (status != SANE_STATUS_GOOD)
            m_DeferredStatus = status;
    }
    return SANE_STATUS_GOOD;
}

// Marks the sheet as failed, so that EndXfer knows how to clean up and further MemXfer calls give
// the same answer.
TW_UINT16 CSaneSource::FailSheet(SANE_Status status)
{
    m_bSheetFailed = true;
    m_DeferredStatus = status;
    // A cancel is the user's wish: it gets its own return code and is not recorded as a fault.
    if (status == SANE_STATUS_CANCELLED)
    {
        m_iCondition = TWCC_SUCCESS;
        return TWRC_CANCEL;
    }
    m_Fault = status;
    return Fail(ConditionForStatus(status));
}

TW_UINT16 CSaneSource::ImageInfo(TW_IMAGEINFO* info)
{
    m_iCondition = TWCC_SUCCESS;
    if (!info)
        return Fail(TWCC_BADVALUE);
    // This may start the pending sheet, so a query for image information can feed paper.
    if (TW_UINT16 rc = EnsureSheet(); rc != TWRC_SUCCESS)
        return rc;
    if (m_iLines < 0)
    {
        // A hand scanner does not know the height: read the sheet to its end first.
        SANE_Status status = ReadWholeSheet();
        if (status != SANE_STATUS_GOOD)
            return FailSheet(status);
        // Integer division drops an incomplete last row: 1050 bytes at 100 per line are 10 lines.
        m_iLines = static_cast<int>(std::min<std::size_t>(
            m_Buffer.size() / static_cast<std::size_t>(m_Params.bytes_per_line), INT_MAX));
    }
    std::memset(info, 0, sizeof *info);
    // Reported in dots per current unit, as GetCap does for the resolution capabilities.
    double perInch = ResolutionUnitsPerInch(m_iUnits);
    info->XResolution = DoubleToFix32(CurrentDpi(true) / perInch);
    info->YResolution = DoubleToFix32(CurrentDpi(false) / perInch);
    info->ImageWidth = m_Params.pixels_per_line;
    info->ImageLength = m_iLines;
    bool rgb = m_Params.format == SANE_FRAME_RGB;
    info->SamplesPerPixel = rgb ? 3 : 1;
    TW_INT16 sampleBits = m_Params.depth == 1 ? 1 : 8;
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = sampleBits;
    info->BitsPerPixel = static_cast<TW_INT16>(TwainBitsPerPixel());
    info->Planar = 0;
    // Type and sizes come from the sheet's parameters, not from the options, so they describe the
    // rows MemXfer delivers.
    info->PixelType = rgb ? TWPT_RGB : (m_Params.depth == 1 ? TWPT_BW : TWPT_GRAY);
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

// Turns one SANE row into a TWAIN row: inverted where the chosen flavor asks for it, cut to 8 bits
// per sample and padded. twain must have room for TwainRowBytes.
void CSaneSource::ConvertRow(const unsigned char* sane, unsigned char* twain) const
{
    const std::size_t pixels = static_cast<std::size_t>(m_Params.pixels_per_line);
    const std::size_t samples = m_Params.format == SANE_FRAME_RGB ? pixels * 3 : pixels;
    // Only gray formats are inverted, and only if a flavor was chosen that differs from the
    // sheet's own; color rows pass unchanged.
    const bool invert =
        m_Params.format == SANE_FRAME_GRAY && m_Flavor && *m_Flavor != NativeFlavor();
    std::size_t used;
    if (m_Params.depth == 1)
    {
        used = (pixels + 7) / 8;
        if (invert)
            for (std::size_t i = 0; i < used; ++i)
                twain[i] = static_cast<unsigned char>(~sane[i]);
        else
            std::memcpy(twain, sane, used);
        // Clears the unused bits of the last byte, which inversion would have set. With 10 pixels
        // two bytes are used, and the mask 0xc0 keeps the last two pixels.
        if (pixels % 8)
            twain[used - 1] &= static_cast<unsigned char>(0xff << (8 - pixels % 8));
    }
    else if (m_Params.depth == 16)
    {
        // Samples are in host order; the high byte is the 8-bit value.
        used = samples;
        for (std::size_t i = 0; i < samples; ++i)
        {
            std::uint16_t s;
            // Copied because the row is a byte buffer with no promise of alignment for 16-bit
            // reads.
            std::memcpy(&s, sane + 2 * i, sizeof s);
            unsigned char v = static_cast<unsigned char>(s >> 8);
            twain[i] = invert ? static_cast<unsigned char>(255 - v) : v;
        }
    }
    else
    {
        used = samples;
        if (invert)
            for (std::size_t i = 0; i < samples; ++i)
                twain[i] = static_cast<unsigned char>(255 - sane[i]);
        else
            std::memcpy(twain, sane, samples);
    }
    // The padding is zeroed, so the caller's buffer holds no stale bytes: 3 gray pixels fill 3
    // bytes of a 4-byte row.
    std::memset(twain + used, 0, TwainRowBytes() - used);
}

TW_UINT16 CSaneSource::MemXfer(TW_IMAGEMEMXFER* xfer)
{
    m_iCondition = TWCC_SUCCESS;
    if (!xfer || !xfer->Memory.TheMem)
        return Fail(TWCC_BADVALUE);
    if (TW_UINT16 rc = EnsureSheet(); rc != TWRC_SUCCESS)
        return rc;
    // After TWRC_XFERDONE the sheet has to be closed with EndXfer before more data can be asked
    // for.
    if (m_bSheetFinished)
        return Fail(TWCC_SEQERROR);
    if (m_bSheetFailed)
        return FailSheet(m_DeferredStatus);
    const TW_UINT32 row = TwainRowBytes();
    // Only whole rows are delivered: a buffer of 65536 bytes takes 8 rows of 7652. One too small
    // for a single row is refused without losing data.
    const TW_UINT32 fit = row ? xfer->Memory.Length / row : 0;
    if (fit == 0)
        return Fail(TWCC_BADVALUE);
    if (m_iLines < 0)
    {
        // The same step as in ImageInfo, needed when the application asks for data without asking
        // for the image information first.
        SANE_Status status = ReadWholeSheet();
        if (status != SANE_STATUS_GOOD)
            return FailSheet(status);
        m_iLines =
            static_cast<int>(m_Buffer.size() / static_cast<std::size_t>(m_Params.bytes_per_line));
    }
    const TW_UINT32 wanted =
        std::min<TW_UINT32>(fit, static_cast<TW_UINT32>(std::max(m_iLines - m_iRowsDone, 0)));
    // SANE and TWAIN rows can differ in length and depth, so each row is read here first and
    // converted into the caller's buffer.
    std::vector<unsigned char> saneRow(static_cast<std::size_t>(m_Params.bytes_per_line));
    auto* out = static_cast<unsigned char*>(xfer->Memory.TheMem);
    TW_UINT32 rows = 0;
    bool ended = false;
    for (; rows < wanted; ++rows)
    {
        std::size_t got = 0;
        SANE_Status status = ReadSheet(saneRow.data(), saneRow.size(), &got);
        if (status == SANE_STATUS_EOF)
        {
            ended = true; // shorter than announced; a partial row is dropped
            break;
        }
        // An error gives up the rows already converted in this call, because the fields of xfer
        // below aren't filled in.
        if (status != SANE_STATUS_GOOD)
            return FailSheet(status);
        ConvertRow(saneRow.data(), out + static_cast<std::size_t>(rows) * row);
    }
    xfer->Compression = TWCP_NONE;
    xfer->BytesPerRow = row;
    xfer->Columns = static_cast<TW_UINT32>(m_Params.pixels_per_line);
    xfer->Rows = rows;
    xfer->XOffset = 0;
    // Taken before m_iRowsDone grows, so it is the position of this strip's first row.
    xfer->YOffset = static_cast<TW_UINT32>(m_iRowsDone);
    xfer->BytesWritten = rows * row;
    m_iRowsDone += static_cast<int>(rows);
    // The end is reported together with the last rows, so no extra call is needed. A sheet that
    // ends early can finish with Rows 0.
    if (ended || m_iRowsDone >= m_iLines)
    {
        m_bSheetFinished = true;
        return TWRC_XFERDONE;
    }
    return TWRC_SUCCESS;
}

// Closes the current sheet and works out how many may follow. With count 0 the scan stops;
// otherwise a sheet is marked pending for EnsureSheet to start.
TW_UINT16 CSaneSource::EndXfer(TW_PENDINGXFERS* pending)
{
    m_iCondition = TWCC_SUCCESS;
    TW_UINT16 count = 0;
    // A pending sheet that was never started doesn't count as a transfer.
    if (m_bSheetOpen)
        ++m_iXfersDone;
    if (m_bSheetFailed)
    {
        // A cancel only ends the scan, while another failure reopens the device. Count stays 0
        // either way.
        if (m_DeferredStatus == SANE_STATUS_CANCELLED)
            CancelScan();
        else
            DropDevice();
    }
    else if (!m_bRunOver && (m_bSheetOpen || m_bNextSheetPending))
    {
        // -1 stands for no limit. With 5 sheets asked for and 2 done, 3 remain.
        int remaining = m_iXferCount < 0 ? -1 : std::max(m_iXferCount - m_iXfersDone, 0);
        // Only a feeder can supply another sheet, so other sources end after one whatever the
        // count is.
        bool more = remaining != 0 && FeederSelected();
        // A sheet left unfinished ends its scan; the next one starts afresh.
        if (!m_bSheetFinished || !more)
            CancelScan();
        // The next sheet is not started here: starting it feeds it, and the
        // application may still stop (a cancel, its own processing).
        if (more)
            count = remaining < 0 ? 0xffff : static_cast<TW_UINT16>(std::min(remaining, 0xfffe));
    }
    // Cleared in each case, so the next data request has to go through EnsureSheet and finds
    // either a pending sheet or a sequence error.
    m_bSheetOpen = false;
    m_bNextSheetPending = count != 0;
    // Ends a batch whose scan was left active between sheets.
    if (count == 0)
        StopScan();
    if (pending)
    {
        pending->Count = count;
        pending->Reserved = 0;
    }
    return TWRC_SUCCESS;
}

// Gives up the rest of the run: the scan is cancelled and no sheet stays open or pending. The
// device itself remains open with its settings.
TW_UINT16 CSaneSource::ResetXfers(TW_PENDINGXFERS* pending)
{
    m_iCondition = TWCC_SUCCESS;
    m_bNextSheetPending = false;
    StopScan();
    if (pending)
    {
        pending->Count = 0;
        pending->Reserved = 0;
    }
    return TWRC_SUCCESS;
}

} // namespace twain
