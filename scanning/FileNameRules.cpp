/*
 * Tests and cleans the names used in the folder tree, one character at a time and without keeping
 * any state. IsFileNameChar is the one rule behind both FilterFileNameText and
 * IsAcceptableNewFolderName. IsSafePathComponent has a shorter list of its own, so "a:b" passes
 * there but is refused as a new name.
 */
#include "scanning/FileNameRules.h"

bool IsFileNameChar(wxUniChar c)
{
    wxUint32 v = c.GetValue();
    if (v < 0x20 || v == 0x7F)
        return false;
    switch (v)
    {
    case '"':
    case '<':
    case '>':
    case '|':
    case '/':
    case '*':
    case '?':
    case '\\':
    case ':':
        return false;
    default:
        return true;
    }
}

std::size_t FilterFileNameText(wxString& text, long pos, long* pRemovedBefore)
{
    wxString kept;
    kept.reserve(text.length());
    std::size_t removed = 0;
    long before = 0;
    long index = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++index)
    {
        if (IsFileNameChar(*it))
        {
            kept += *it;
            continue;
        }
        ++removed;
        // Positions refer to the text before filtering: for "a:b?c" with pos 3, two characters go
        // but only the colon at index 1 counts, so a caret at 3 belongs at 2 afterwards.
        if (index < pos)
            ++before;
    }
    if (removed)
        text = kept;
    if (pRemovedBefore)
        *pRemovedBefore = before;
    return removed;
}

bool IsAcceptableNewFolderName(const wxString& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    // Last() needs a non-empty string, which the test above ensures.
    wxUniChar last = name.Last();
    if (last == ' ' || last == '.')
        return false;
    for (wxUniChar c : name)
        if (!IsFileNameChar(c))
            return false;
    return true;
}

bool IsSafePathComponent(const wxString& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (wxUniChar c : name)
    {
        wxUint32 v = c.GetValue();
        if (v < 0x20 || v == '/' || v == '\\')
            return false;
    }
    return true;
}

bool ContainsIgnoringCase(const std::vector<wxString>& names, const wxString& name)
{
    for (const wxString& n : names)
        if (n.IsSameAs(name, false))
            return true;
    return false;
}

std::vector<wxString> SplitAccountNumber(const wxString& strNumber)
{
    std::vector<wxString> segments;
    wxString current;
    for (wxUniChar c : strNumber)
    {
        if (c == '\\')
        {
            // A leading or doubled separator finds current empty, so "\A\\B" gives just A and B.
            if (!current.empty())
                segments.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    if (!current.empty())
        segments.push_back(current);
    return segments;
}
