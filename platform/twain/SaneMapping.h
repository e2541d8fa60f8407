#pragma once
// How TWAIN capability values map onto SANE option values: pixel types onto
// scan modes and depths, units onto inches, fixed-point numbers, feeder
// sources, and SANE status codes onto TWAIN condition codes.

#include "platform/twain/Twain.h"

#include <optional>
#include <sane/sane.h>
#include <string>
#include <vector>

namespace twain
{

struct ModeChoice
{
    std::string m_strMode;
    int m_iDepth = 0; // 0: leave the depth option alone
    friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// The mode (and depth) that gives the pixel type: TWPT_BW is Lineart where the
// device offers it, otherwise Gray at depth 1; TWPT_GRAY is Gray at depth 8;
// TWPT_RGB Color at depth 8. depths are the depth option's listed choices
// (empty when it lists none); hasDepth tells whether there is a depth option.
std::optional<ModeChoice> ChooseMode(TW_UINT16 pixelType, const std::vector<std::string>& modes,
                                     bool hasDepth, const std::vector<double>& depths);
// The pixel type a mode and depth give; none for modes of no known kind.
std::optional<TW_UINT16> PixelTypeOf(const std::string& mode, int depth);

// Units in one inch: 1 for inches, 2.54 for centimetres, ...; for pixels the
// resolution in dots per inch. 0 for an unknown unit.
double UnitsPerInch(TW_UINT16 units, double dpi);

double Fix32ToDouble(TW_FIX32 value);
TW_FIX32 DoubleToFix32(double value);

// A "source" choice that feeds sheets ("Automatic Document Feeder", "ADF Front").
bool IsFeederSource(const std::string& source);
// The first feeder choice, or the first other choice; empty when there is none.
std::string FeederChoice(const std::vector<std::string>& sources);
std::string FlatbedChoice(const std::vector<std::string>& sources);

// The condition code that reports a failed SANE call.
TW_UINT16 ConditionForStatus(SANE_Status status);

} // namespace twain
