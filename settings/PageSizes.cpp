/*
 * Holds the named paper sizes and converts inches to and from their stored text. StoredInches
 * builds on ParseLeadingNumber, and FindPageSize searches the same table that the page lists.
 */
#include "settings/PageSizes.h"

#include <charconv>
#include <cstring>
#include <string>

// Built on the first call and kept until the program ends, so pointers from FindPageSize stay
// valid.
const std::vector<CPageSize>& PageSizeTable()
{
    // Metric sizes are their millimetres divided by 25.4, in single precision.
    static const std::vector<CPageSize> table = {
        {9, -1.0f, -1.0f},
        {32814, 8.267716f, 11.692913f},
        {32817, 8.5f, 14.0f},
        {32818, 5.8267717f, 8.267716f},
        {32819, 9.84252f, 13.897637f},
        {32820, 6.929134f, 9.84252f},
        {32821, 17.0f, 11.0f},
        {32822, 7.25f, 10.5f},
        {32823, 11.692913f, 16.535433f},
        {32829, 11.0f, 17.0f},
        {32830, 5.5f, 8.5f},
        {32831, 10.118111f, 14.3307085f},
        {32832, 182.0f / 25.4f, 10.118111f},
        {32816, 8.5f, 11.0f},
    };
    return table;
}

const CPageSize* FindPageSize(unsigned uId)
{
    for (const CPageSize& size : PageSizeTable())
        if (size.m_uId == uId)
            return &size;
    return nullptr;
}

wxString FormatInches(double value)
{
    return wxString::FromCDouble(value, 6);
}

double ParseLeadingNumber(const wxString& text)
{
    std::string s(text.utf8_str());
    std::size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string::npos)
        return 0.0;
    // from_chars takes no leading plus.
    if (s[i] == '+')
        ++i;
    double value = 0.0;
    // from_chars ignores the user's locale, which the toolkit has set.
    auto result = std::from_chars(s.data() + i, s.data() + s.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

double StoredInches(const wxString& text, double fallback)
{
    // With fallback 8.5, "-1.000000" and "abc" (parsed as 0) both give 8.5, while "14.0" gives 14.
    double value = ParseLeadingNumber(text);
    return value <= 0.0001 ? fallback : value;
}
