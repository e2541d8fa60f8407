#pragma once
// Lists whose entries carry the number they stand for (the stored value), so
// that sorted lists keep text and value together.

#include <wx/string.h>

class wxItemContainer;

// Appends text carrying value; the new entry's index (sorted lists sort it in).
int AppendWithValue(wxItemContainer* pList, const wxString& strText, int iValue);
// The value of entry index; iDefault when there is no such entry.
int ValueAt(const wxItemContainer* pList, int index, int iDefault = 0);
// The first entry carrying value; wxNOT_FOUND when none does.
int FindValue(const wxItemContainer* pList, int iValue);
// The value of the selected entry; the first entry's when none is selected.
int SelectedValueOrFirst(const wxItemContainer* pList, int iSelection);
