#pragma once
// The options of an open SANE device, looked up by name and type at every use
// (backends number them differently and reload them when one changes).

#include <optional>
#include <sane/sane.h>
#include <string>
#include <variant>
#include <vector>

namespace twain
{

// The option names the program looks up (shared by every layer over SANE).
namespace option
{
inline constexpr char kMode[] = "mode";
inline constexpr char kDepth[] = "depth";
inline constexpr char kSource[] = "source";
inline constexpr char kPageLoaded[] = "page-loaded";
inline constexpr char kResolution[] = "resolution";
inline constexpr char kXResolution[] = "x-resolution";
inline constexpr char kYResolution[] = "y-resolution";
inline constexpr char kTlX[] = "tl-x";
inline constexpr char kTlY[] = "tl-y";
inline constexpr char kBrX[] = "br-x";
inline constexpr char kBrY[] = "br-y";
} // namespace option

// A value as the manager sets it: a number (for SANE_TYPE_INT and
// SANE_TYPE_FIXED alike), a flag or a text.
using SaneValue = std::variant<double, bool, std::string>;

class CSaneOptions
{
  public:
    explicit CSaneOptions(SANE_Handle handle) : m_hDevice(handle) {}

    enum class Kind
    {
        Number,
        Bool,
        String,
        Any
    };

    // The index of the active, single-valued option with that name and kind;
    // 0 when there is none.
    SANE_Int Find(const char* name, Kind kind) const;
    bool Has(const char* name, Kind kind) const { return Find(name, kind) != 0; }
    // Also settable by software.
    bool IsSettable(const char* name, Kind kind) const;

    std::optional<double> GetNumber(const char* name) const;
    std::optional<bool> GetBool(const char* name) const;
    std::optional<std::string> GetString(const char* name) const;
    std::optional<SaneValue> Get(const char* name) const;

    // The choices of a string-list option; empty when it has none.
    std::vector<std::string> StringChoices(const char* name) const;
    // The choices of a number option constrained by a word list.
    std::vector<double> NumberChoices(const char* name) const;
    // The range of a number option constrained by a range.
    bool NumberRange(const char* name, double& min, double& max) const;

    enum class SetResult
    {
        Failed,  // no such option, not settable, or refused by the backend
        Exact,   // the device took the value as given
        Adjusted // the device holds a nearby value (clamped, rounded, replaced)
    };
    // Numbers are clamped to a range or moved to the nearest listed value first.
    SetResult SetNumber(const char* name, double value);
    SetResult SetBool(const char* name, bool value);
    SetResult SetString(const char* name, const std::string& value);
    SetResult Set(const char* name, const SaneValue& value);
    // A value given as text ("Color pattern", "300", "yes"), read by the
    // option's own type.
    SetResult SetFromText(const char* name, const std::string& text);

    // "name=value" lines of every active, settable single-valued option.
    std::string DescribeSettings() const;

  private:
    const SANE_Option_Descriptor* Descriptor(SANE_Int index) const;
    SetResult Control(SANE_Int index, void* value);

    SANE_Handle m_hDevice;
};

// Numbers in the C locale, whatever the toolkit set the process locale to.
std::string FormatNumber(double value);
std::optional<double> ParseNumber(const std::string& text);

} // namespace twain
