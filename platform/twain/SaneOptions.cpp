/*
 * Reads and sets the options of a SANE device by name, turning SANE words and strings into
 * doubles, flags and text. Each call goes through Find, which searches the descriptors again, so
 * no index outlives a call. Setters fit the value to the option's constraint, write it through
 * Control and read it back, so their result tells what the device holds and not only what it
 * accepted. DescribeSettings and SetFromText are the two directions of the text form, with
 * FormatNumber and ParseNumber handling the numbers.
 */
#include "platform/twain/SaneOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace twain
{

namespace
{

bool IsKind(const SANE_Option_Descriptor* d, CSaneOptions::Kind kind)
{
    switch (kind)
    {
    case CSaneOptions::Kind::Number:
        // The size must be one word: the getters and setters pass the address of a single
        // SANE_Word, and an array option would run past it.
        return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
               d->size == static_cast<SANE_Int>(sizeof(SANE_Word));
    case CSaneOptions::Kind::Bool:
        return d->type == SANE_TYPE_BOOL;
    case CSaneOptions::Kind::String:
        return d->type == SANE_TYPE_STRING;
    case CSaneOptions::Kind::Any:
        // Groups and buttons carry no value to read, so they are left out, as are arrays of words;
        // a string may have any size.
        return d->type != SANE_TYPE_GROUP && d->type != SANE_TYPE_BUTTON &&
               (d->type == SANE_TYPE_STRING || d->size == static_cast<SANE_Int>(sizeof(SANE_Word)));
    }
    return false;
}

double WordToNumber(const SANE_Option_Descriptor* d, SANE_Word w)
{
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

} // namespace

std::string FormatNumber(double value)
{
    char buf[64];
    // to_chars ignores the locale and writes the shortest text that reads back as the same number:
    // 300.0 becomes "300" and 0.1 stays "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::optional<double> ParseNumber(const std::string& text)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    while (begin < end && *begin == ' ')
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be used up, so "300dpi" is refused. from_chars also reads "inf" and
    // "nan", which the finite test turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const SANE_Option_Descriptor* CSaneOptions::Descriptor(SANE_Int index) const
{
    return m_hDevice ? sane_get_option_descriptor(m_hDevice, index) : nullptr;
}

SANE_Int CSaneOptions::Find(const char* name, Kind kind) const
{
    if (!m_hDevice || !name)
        return 0;
    // Option 0 holds the option count in SANE, so the search starts at 1 and 0 is free to mean
    // "not found". A null descriptor marks the end of the list.
    for (SANE_Int i = 1;; ++i)
    {
        const SANE_Option_Descriptor* d = Descriptor(i);
        if (!d)
            return 0;
        // Inactive options are passed over, because whether an option applies can depend on the
        // others: a name can be found under one mode and missing under another.
        if (d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap) &&
            IsKind(d, kind))
            return i;
    }
}

bool CSaneOptions::IsSettable(const char* name, Kind kind) const
{
    SANE_Int i = Find(name, kind);
    return i != 0 && SANE_OPTION_IS_SETTABLE(Descriptor(i)->cap);
}

std::optional<double> CSaneOptions::GetNumber(const char* name) const
{
    SANE_Int i = Find(name, Kind::Number);
    if (!i)
        return std::nullopt;
    SANE_Word w = 0;
    if (sane_control_option(m_hDevice, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    // The same word means different things by type: 65536 is 1.0 for a fixed-point option and
    // 65536 for an integer.
    return WordToNumber(Descriptor(i), w);
}

std::optional<bool> CSaneOptions::GetBool(const char* name) const
{
    SANE_Int i = Find(name, Kind::Bool);
    if (!i)
        return std::nullopt;
    SANE_Word w = 0;
    if (sane_control_option(m_hDevice, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return w != SANE_FALSE;
}

std::optional<std::string> CSaneOptions::GetString(const char* name) const
{
    SANE_Int i = Find(name, Kind::String);
    if (!i)
        return std::nullopt;
    const SANE_Option_Descriptor* d = Descriptor(i);
    // One byte more than the option's size leaves room for a terminator even if the backend fills
    // the whole value.
    std::vector<char> buf(static_cast<std::size_t>(d->size > 0 ? d->size : 1) + 1, '\0');
    if (sane_control_option(m_hDevice, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return std::nullopt;
    buf.back() = '\0';
    return std::string(buf.data());
}

std::optional<SaneValue> CSaneOptions::Get(const char* name) const
{
    SANE_Int i = Find(name, Kind::Any);
    if (!i)
        return std::nullopt;
    // The type picks the getter, and a failed read falls through to nullopt, so an option that
    // exists but can't be read looks the same as a missing one.
    switch (Descriptor(i)->type)
    {
    case SANE_TYPE_BOOL:
        if (auto b = GetBool(name))
            return SaneValue(*b);
        break;
    case SANE_TYPE_STRING:
        if (auto s = GetString(name))
            return SaneValue(*s);
        break;
    default:
        if (auto n = GetNumber(name))
            return SaneValue(*n);
        break;
    }
    return std::nullopt;
}

std::vector<std::string> CSaneOptions::StringChoices(const char* name) const
{
    std::vector<std::string> choices;
    SANE_Int i = Find(name, Kind::String);
    if (!i)
        return choices;
    const SANE_Option_Descriptor* d = Descriptor(i);
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list)
    {
        // SANE ends a string list with a null pointer.
        for (const SANE_String_Const* p = d->constraint.string_list; *p; ++p)
            choices.emplace_back(*p);
    }
    return choices;
}

std::vector<double> CSaneOptions::NumberChoices(const char* name) const
{
    std::vector<double> choices;
    SANE_Int i = Find(name, Kind::Number);
    if (!i)
        return choices;
    const SANE_Option_Descriptor* d = Descriptor(i);
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list)
    {
        const SANE_Word* list = d->constraint.word_list;
        // The first word of a SANE word list is its length: {3, 75, 150, 300} gives 75, 150 and
        // 300.
        for (SANE_Word k = 1; k <= list[0]; ++k)
            choices.push_back(WordToNumber(d, list[k]));
    }
    return choices;
}

bool CSaneOptions::NumberRange(const char* name, double& min, double& max) const
{
    SANE_Int i = Find(name, Kind::Number);
    if (!i)
        return false;
    const SANE_Option_Descriptor* d = Descriptor(i);
    // Without a range, min and max are left untouched, so the caller must test the result before
    // using them.
    if (d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range)
        return false;
    min = WordToNumber(d, d->constraint.range->min);
    max = WordToNumber(d, d->constraint.range->max);
    return true;
}

CSaneOptions::SetResult CSaneOptions::Control(SANE_Int index, void* value)
{
    SANE_Int info = 0;
    if (sane_control_option(m_hDevice, index, SANE_ACTION_SET_VALUE, value, &info) !=
        SANE_STATUS_GOOD)
        return SetResult::Failed;
    // SANE_INFO_INEXACT is the backend's word that it stored something other than the value given.
    // The setters use this result only to detect failure and judge the rest by reading back.
    return (info & SANE_INFO_INEXACT) ? SetResult::Adjusted : SetResult::Exact;
}

// Fits the value to the option's constraint, writes it and compares what the device then reports
// with the value asked for. A clamped or rounded request therefore comes back as Adjusted, even if
// the backend took the fitted value without complaint.
CSaneOptions::SetResult CSaneOptions::SetNumber(const char* name, double value)
{
    SANE_Int i = Find(name, Kind::Number);
    if (!i || !SANE_OPTION_IS_SETTABLE(Descriptor(i)->cap) || !std::isfinite(value))
        return SetResult::Failed;
    const SANE_Option_Descriptor* d = Descriptor(i);
    double wanted = value;
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range)
    {
        double lo = WordToNumber(d, d->constraint.range->min);
        double hi = WordToNumber(d, d->constraint.range->max);
        double quant = WordToNumber(d, d->constraint.range->quant);
        wanted = std::fmin(std::fmax(wanted, lo), hi);
        // Steps count from the lower end: with lo 50 and quant 25, 160 is 4.4 steps up and becomes
        // 150. Rounding up can pass the top, hence the second fmin: 10 in a range of 0 to 10 by 4
        // rounds to 12 and ends at 10.
        if (quant > 0)
            wanted = std::fmin(lo + std::round((wanted - lo) / quant) * quant, hi);
    }
    else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
             d->constraint.word_list[0] > 0)
    {
        const SANE_Word* list = d->constraint.word_list;
        double best = WordToNumber(d, list[1]);
        for (SANE_Word k = 2; k <= list[0]; ++k)
        {
            double candidate = WordToNumber(d, list[k]);
            // The strict comparison keeps the earlier entry on a tie: 225 with 150 and 300 listed
            // in that order gives 150.
            if (std::fabs(candidate - value) < std::fabs(best - value))
                best = candidate;
        }
        wanted = best;
    }
    if (d->type == SANE_TYPE_INT)
        wanted = std::round(wanted);
    // A SANE fixed-point word has 16 integer bits including the sign, so a larger number would
    // overflow in SANE_FIX.
    if (std::fabs(wanted) > 32767.0 && d->type == SANE_TYPE_FIXED)
        return SetResult::Failed;
    SANE_Word w =
        d->type == SANE_TYPE_FIXED ? SANE_FIX(wanted) : static_cast<SANE_Word>(std::lround(wanted));
    SetResult result = Control(i, &w);
    if (result == SetResult::Failed)
        return result;
    std::optional<double> actual = GetNumber(name);
    if (!actual)
        return SetResult::Failed;
    // Fixed-point words can't hold a number like 0.1 exactly, so a difference of up to two steps
    // of 1/65536 still counts as exact.
    double tolerance = d->type == SANE_TYPE_FIXED ? 2.0 / 65536.0 : 1e-9;
    return std::fabs(*actual - value) > tolerance ? SetResult::Adjusted : SetResult::Exact;
}

CSaneOptions::SetResult CSaneOptions::SetBool(const char* name, bool value)
{
    SANE_Int i = Find(name, Kind::Bool);
    if (!i || !SANE_OPTION_IS_SETTABLE(Descriptor(i)->cap))
        return SetResult::Failed;
    SANE_Word w = value ? SANE_TRUE : SANE_FALSE;
    SetResult result = Control(i, &w);
    if (result == SetResult::Failed)
        return result;
    std::optional<bool> actual = GetBool(name);
    // A flag that can't be read back counts as Adjusted, whereas SetNumber reports that case as
    // Failed.
    return actual && *actual == value ? SetResult::Exact : SetResult::Adjusted;
}

CSaneOptions::SetResult CSaneOptions::SetString(const char* name, const std::string& value)
{
    SANE_Int i = Find(name, Kind::String);
    if (!i || !SANE_OPTION_IS_SETTABLE(Descriptor(i)->cap))
        return SetResult::Failed;
    const SANE_Option_Descriptor* d = Descriptor(i);
    std::string chosen = value;
    std::vector<std::string> choices = StringChoices(name);
    if (!choices.empty())
    {
        bool found = false;
        // An exact match is looked for through the whole list first, so a choice that differs only
        // in case can't displace it.
        for (const std::string& c : choices)
            found = found || c == value;
        for (const std::string& c : choices)
        {
            if (!found && ::strcasecmp(c.c_str(), value.c_str()) == 0)
            {
                // The listed spelling is what gets sent, since a backend may compare strings
                // exactly: "color" becomes "Color".
                chosen = c;
                found = true;
            }
        }
        if (!found)
            return SetResult::Failed;
    }
    // The option's size includes the terminator, so "Gray" needs at least 5 bytes; a longer text
    // is refused and not cut.
    if (d->size <= 0 || chosen.size() + 1 > static_cast<std::size_t>(d->size))
        return SetResult::Failed;
    // The buffer has the option's full size because a backend may write the string it settled on
    // back into it.
    std::vector<char> buf(static_cast<std::size_t>(d->size), '\0');
    std::memcpy(buf.data(), chosen.data(), chosen.size());
    SetResult result = Control(i, buf.data());
    if (result == SetResult::Failed)
        return result;
    std::optional<std::string> actual = GetString(name);
    // Comparing with the listed spelling means a request that differed only in case is still
    // Exact.
    return actual && *actual == chosen ? SetResult::Exact : SetResult::Adjusted;
}

CSaneOptions::SetResult CSaneOptions::Set(const char* name, const SaneValue& value)
{
    // The variant's type must match the option's kind: a double for a Bool option ends as Failed,
    // because SetNumber doesn't find the option.
    if (const double* n = std::get_if<double>(&value))
        return SetNumber(name, *n);
    if (const bool* b = std::get_if<bool>(&value))
        return SetBool(name, *b);
    return SetString(name, std::get<std::string>(value));
}

CSaneOptions::SetResult CSaneOptions::SetFromText(const char* name, const std::string& text)
{
    // Any kind is accepted here since the caller has only text; the option's type then decides how
    // the text is read.
    SANE_Int i = Find(name, Kind::Any);
    if (!i)
        return SetResult::Failed;
    switch (Descriptor(i)->type)
    {
    case SANE_TYPE_BOOL:
    {
        const char* t = text.c_str();
        // "yes" and "no" are what DescribeSettings writes for flags; the other spellings are
        // accepted as well. Other text fails and doesn't count as false.
        if (!::strcasecmp(t, "yes") || !::strcasecmp(t, "true") || !::strcasecmp(t, "on") ||
            text == "1")
            return SetBool(name, true);
        if (!::strcasecmp(t, "no") || !::strcasecmp(t, "false") || !::strcasecmp(t, "off") ||
            text == "0")
            return SetBool(name, false);
        return SetResult::Failed;
    }
    case SANE_TYPE_STRING:
        return SetString(name, text);
    default:
        if (std::optional<double> n = ParseNumber(text))
            return SetNumber(name, *n);
        return SetResult::Failed;
    }
}

std::string CSaneOptions::DescribeSettings() const
{
    std::string text;
    for (SANE_Int i = 1;; ++i)
    {
        const SANE_Option_Descriptor* d = Descriptor(i);
        if (!d)
            break;
        // Read-only options are left out because the lines are meant to be set again; a nameless
        // one could not be looked up.
        if (!d->name || !*d->name || !SANE_OPTION_IS_ACTIVE(d->cap) ||
            !SANE_OPTION_IS_SETTABLE(d->cap) || !IsKind(d, Kind::Any))
            continue;
        // An option whose value can't be read is dropped from the text, so one bad option doesn't
        // spoil the rest.
        std::optional<SaneValue> value = Get(d->name);
        if (!value)
            continue;
        text += d->name;
        text += '=';
        if (const double* n = std::get_if<double>(&*value))
            text += FormatNumber(*n);
        else if (const bool* b = std::get_if<bool>(&*value))
            text += *b ? "yes" : "no";
        else
            text += std::get<std::string>(*value);
        text += '\n';
    }
    return text;
}

} // namespace twain
