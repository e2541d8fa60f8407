#pragma once
// Controls laid out at a size of the design that must still hold their
// labels: translated labels are often longer, and themes draw taller buttons.

#include <vector>
#include <wx/gdicmn.h>

class wxWindow;

// Gives every control the same minimum size: minimum, grown to the largest
// best size among them, so that a column or row of buttons stays even.
void FitLabels(const std::vector<wxWindow*>& controls, const wxSize& minimum);
