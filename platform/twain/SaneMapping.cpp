/*
 * Translates between TWAIN capability values and the names, numbers and status codes SANE uses,
 * without touching a device. ChooseMode goes from a pixel type to a mode and depth, and
 * PixelTypeOf goes back, so a caller can check what the device ended up with. Both rest on the
 * same name lists, compared without regard to case. The functions share no state; input without a
 * counterpart gives nullopt, 0, an empty string or the general error code.
 */
#include "platform/twain/SaneMapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <strings.h>

namespace twain
{

namespace
{

bool EqualsAnyNoCase(const std::string& text, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        if (::strcasecmp(text.c_str(), name) == 0)
            return true;
    }
    return false;
}

bool IsLineartMode(const std::string& mode)
{
    // Halftone belongs here because PixelTypeOf must report it as one-bit data; ChooseMode filters
    // it out again.
    return EqualsAnyNoCase(mode, {"Lineart", "Binary", "Black & White", "Halftone"});
}

bool IsGrayMode(const std::string& mode)
{
    return EqualsAnyNoCase(mode, {"Gray", "Grey", "Grayscale", "Greyscale"});
}

bool IsColorMode(const std::string& mode)
{
    return EqualsAnyNoCase(mode, {"Color", "Colour", "24bit Color"});
}

// The listed mode of that kind, the standard spelling first.
std::optional<std::string> FindMode(const std::vector<std::string>& modes, const char* standard,
                                    bool (*isKind)(const std::string&))
{
    // The exact spelling gets a pass of its own so that it wins from any position: {"Grey",
    // "Gray"} gives "Gray".
    for (const std::string& m : modes)
    {
        if (m == standard)
            return m;
    }
    for (const std::string& m : modes)
    {
        if (isKind(m))
            return m;
    }
    return std::nullopt;
}

bool Lists(const std::vector<double>& depths, int depth)
{
    // An empty list means the option names no fixed choices, so any depth passes here and setting
    // it decides.
    return depths.empty() ||
           std::find(depths.begin(), depths.end(), static_cast<double>(depth)) != depths.end();
}

} // namespace

std::optional<ModeChoice> ChooseMode(TW_UINT16 pixelType, const std::vector<std::string>& modes,
                                     bool hasDepth, const std::vector<double>& depths)
{
    switch (pixelType)
    {
    case TWPT_BW:
    {
        // Halftone also gives one bit, but dithered: only a true line-art mode will do.
        for (const std::string& m : modes)
        {
            if (m == "Lineart" || (IsLineartMode(m) && ::strcasecmp(m.c_str(), "Halftone") != 0))
                return ModeChoice{m, 0};
        }
        std::optional<std::string> gray = FindMode(modes, "Gray", IsGrayMode);
        if (gray && hasDepth && Lists(depths, 1))
            return ModeChoice{*gray, 1};
        return std::nullopt;
    }
    case TWPT_GRAY:
    case TWPT_RGB:
    {
        std::optional<std::string> mode = pixelType == TWPT_GRAY
                                              ? FindMode(modes, "Gray", IsGrayMode)
                                              : FindMode(modes, "Color", IsColorMode);
        if (!mode)
            return std::nullopt;
        if (!hasDepth)
            return ModeChoice{*mode, 0};
        if (!Lists(depths, 8))
            return std::nullopt;
        return ModeChoice{*mode, 8};
    }
    default:
        return std::nullopt;
    }
}

std::optional<TW_UINT16> PixelTypeOf(const std::string& mode, int depth)
{
    if (IsLineartMode(mode))
        return TWPT_BW;
    // Gray at depth 1 is how ChooseMode gets black and white without a line-art mode, so it must
    // map back to TWPT_BW.
    if (IsGrayMode(mode))
        return depth == 1 ? TWPT_BW : TWPT_GRAY;
    if (IsColorMode(mode))
        return TWPT_RGB;
    return std::nullopt;
}

double UnitsPerInch(TW_UINT16 units, double dpi)
{
    switch (units)
    {
    case TWUN_INCHES:
        return 1.0;
    case TWUN_CENTIMETERS:
        return 2.54;
    case TWUN_PICAS:
        return 6.0;
    case TWUN_POINTS:
        return 72.0;
    case TWUN_TWIPS:
        return 1440.0;
    case TWUN_PIXELS:
        return dpi;
    default:
        return 0.0;
    }
}

double Fix32ToDouble(TW_FIX32 value)
{
    // Whole is signed and Frac adds upwards from it: -1.5 is Whole -2 and Frac 32768, that is -2 +
    // 0.5.
    return value.Whole + value.Frac / 65536.0;
}

TW_FIX32 DoubleToFix32(double value)
{
    double scaled = std::round(value * 65536.0);
    // Clamping comes before the cast, which is undefined for a value outside 32 bits: 40000
    // becomes just under 32768.
    scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
    auto v = static_cast<std::int32_t>(scaled);
    TW_FIX32 fix;
    // 8.5 scales to 557056, which splits into Whole 8 and Frac 32768.
    fix.Whole = static_cast<TW_INT16>(v >> 16);
    fix.Frac = static_cast<TW_UINT16>(v & 0xffff);
    return fix;
}

bool IsFeederSource(const std::string& source)
{
    std::string lower = source;
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("feeder") != std::string::npos || lower.find("adf") != std::string::npos;
}

std::string FeederChoice(const std::vector<std::string>& sources)
{
    for (const std::string& s : sources)
    {
        if (IsFeederSource(s))
            return s;
    }
    return std::string();
}

std::string FlatbedChoice(const std::vector<std::string>& sources)
{
    for (const std::string& s : sources)
    {
        // Whatever is not a feeder counts, in list order, so the result need not be called a
        // flatbed.
        if (!IsFeederSource(s))
            return s;
    }
    return std::string();
}

TW_UINT16 ConditionForStatus(SANE_Status status)
{
    switch (status)
    {
    case SANE_STATUS_GOOD:
        return TWCC_SUCCESS;
    case SANE_STATUS_JAMMED:
        return TWCC_PAPERJAM;
    case SANE_STATUS_NO_MEM:
        return TWCC_LOWMEMORY;
    case SANE_STATUS_DEVICE_BUSY:
    case SANE_STATUS_ACCESS_DENIED:
        return TWCC_DENIED;
    case SANE_STATUS_COVER_OPEN:
        return TWCC_CHECKDEVICEONLINE;
    default:
        return TWCC_OPERATIONERROR;
    }
}

} // namespace twain
