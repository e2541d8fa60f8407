#include "controls/LabelSizes.h"

#include <wx/window.h>

void FitLabels(const std::vector<wxWindow*>& controls, const wxSize& minimum)
{
    wxSize size = minimum;
    for (wxWindow* control : controls)
        if (control)
        {
            // The best size of the label alone, not the size given at creation.
            control->InvalidateBestSize();
            size.IncTo(control->GetBestSize());
        }
    for (wxWindow* control : controls)
        if (control)
        {
            control->SetMinSize(size);
            control->SetSize(size);
        }
}
