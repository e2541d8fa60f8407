/*
 * Keeps an integer in the client data pointer of each list entry and reads it back by index, so
 * that a stored value need not depend on the order shown.
 */
#include "settings/ChoiceValues.h"

#include <cstdint>
#include <wx/ctrlsub.h>

int AppendWithValue(wxItemContainer* pList, const wxString& strText, int iValue)
{
    return pList->Append(strText, reinterpret_cast<void*>(static_cast<std::intptr_t>(iValue)));
}

int ValueAt(const wxItemContainer* pList, int index, int iDefault)
{
    if (index < 0 || static_cast<unsigned>(index) >= pList->GetCount())
        return iDefault;
    // Reverses the casts of AppendWithValue: the pointer is itself the number and must never be
    // dereferenced or freed.
    return static_cast<int>(
        reinterpret_cast<std::intptr_t>(pList->GetClientData(static_cast<unsigned>(index))));
}

int FindValue(const wxItemContainer* pList, int iValue)
{
    for (unsigned i = 0; i < pList->GetCount(); ++i)
        if (ValueAt(pList, static_cast<int>(i)) == iValue)
            return static_cast<int>(i);
    return wxNOT_FOUND;
}

int SelectedValueOrFirst(const wxItemContainer* pList, int iSelection)
{
    // wxNOT_FOUND is -1, so no selection reads entry 0; an empty list gives 0, the default of
    // ValueAt.
    return ValueAt(pList, iSelection < 0 ? 0 : iSelection);
}
