#pragma once
// The named page sizes of the page size page, keyed by the string id of their
// label, and the inch texts stored in "Scanner Settings"`PageWidth`/`PageHeight`.

#include <vector>
#include <wx/string.h>

struct CPageSize
{
    unsigned m_uId; // string id of the label, stored as "Scanner Settings"`PageSize`
    float m_fWidth; // inches; -1 lets the scanner decide
    float m_fHeight;
};

// "Default": the scanner decides the frame.
inline constexpr unsigned kDefaultPageSize = 9;
// Stored as `PageSize` for a size typed by the user; no entry of the table.
inline constexpr unsigned kCustomPageSize = 167;

// The table in the order in which the page adds its entries.
const std::vector<CPageSize>& PageSizeTable();
// Null when the id is no entry of the table.
const CPageSize* FindPageSize(unsigned uId);

// A number of inches as stored: six decimals, C locale ("8.500000", "-1.000000").
wxString FormatInches(double value);
// The number at the start of a stored text (blanks first are skipped, the
// rest ignored), in the C locale; 0 when there is none.
double ParseLeadingNumber(const wxString& text);
// A stored width or height as the page shows it: fallback when the text holds
// no size (0.0001 or less, no number at all, the Default's -1).
double StoredInches(const wxString& text, double fallback);
