/*
 * Inserts and finds list entries by their text, with case ignored where it can be and exact text
 * deciding between entries that are otherwise equal.
 */
#include "scanning/ListHelpers.h"

#include <wx/ctrlsub.h>

int InsertSorted(wxItemContainer* list, const wxString& text)
{
    unsigned pos = 0;
    unsigned count = list->GetCount();
    while (pos < count)
    {
        wxString other = list->GetString(pos);
        int cmp = text.CmpNoCase(other);
        // Exact order breaks a tie, so a duplicate goes after its equals.
        if (cmp < 0 || (cmp == 0 && text.Cmp(other) < 0))
            break;
        ++pos;
    }
    return list->Insert(text, pos);
}

int FindEntry(const wxItemContainerImmutable* list, const wxString& text)
{
    int index = list->FindString(text, true);
    if (index != wxNOT_FOUND)
        return index;
    return list->FindString(text, false);
}
