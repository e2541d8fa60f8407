/*
 * Turns typed text into a number or a reason for refusal. ValidateNumberEdit joins the steps for
 * an edit: CheckNumberText judges the text, NumberCheckMessage words the refusal, and the caller's
 * value changes on success alone.
 */
#include "settings/NumberEntry.h"

#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"

#include <charconv>
#include <cmath>
#include <string>
#include <wx/textctrl.h>

NumberCheck CheckNumberText(const wxString& text, double dMin, double dMax, double& value)
{
    std::string s(text.utf8_str());
    std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return NumberCheck::NotANumber;
    std::size_t last = s.find_last_not_of(" \t");
    std::string number = s.substr(first, last - first + 1);
    // from_chars accepts a minus but no plus, so " +8.5 " is trimmed and stripped to "8.5" first.
    if (!number.empty() && number[0] == '+')
        number.erase(0, 1);
    double parsed = 0.0;
    // Parsing must consume the whole text: "8,5" stops at the comma and is refused as no number.
    auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // "nan" and "inf" parse as numbers, but no size is one of them.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() ||
        !std::isfinite(parsed))
        return NumberCheck::NotANumber;
    // Both limits are themselves allowed.
    if (parsed < dMin || parsed > dMax)
        return NumberCheck::OutOfRange;
    value = parsed;
    return NumberCheck::Ok;
}

wxString NumberCheckMessage(NumberCheck check, double dMin, double dMax)
{
    if (check == NumberCheck::NotANumber)
        return res::String(61713);
    if (check == NumberCheck::OutOfRange)
        return res::Format(61714, {wxString::FromCDouble(dMin), wxString::FromCDouble(dMax)});
    return wxString();
}

bool ValidateNumberEdit(wxTextCtrl* pEdit, double dMin, double dMax, double& value)
{
    NumberCheck check = CheckNumberText(pEdit->GetValue(), dMin, dMax, value);
    if (check == NumberCheck::Ok)
        return true;
    prompt::MessageBox(NumberCheckMessage(check, dMin, dMax),
                       prompt::MB_OK | prompt::MB_ICONWARNING, pEdit);
    pEdit->SetFocus();
    pEdit->SelectAll();
    return false;
}
