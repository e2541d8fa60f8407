#pragma once
// Sorted lists and selection by text, for the account and number lists.

#include <wx/string.h>

class wxItemContainer;
class wxItemContainerImmutable;

// Inserts text where it sorts without regard to case (then exactly), as the
// user expects a sorted list to read; GTK's own sorting is case-sensitive.
// Returns the new entry's index.
int InsertSorted(wxItemContainer* list, const wxString& text);

// The entry whose whole text equals text exactly, else without regard to case;
// wxNOT_FOUND when none does.
int FindEntry(const wxItemContainerImmutable* list, const wxString& text);
