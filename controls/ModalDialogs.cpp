#include "controls/ModalDialogs.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/weakref.h>

wxPoint PlaceOver(const wxRect& owner, const wxSize& size, const wxRect& area)
{
    wxPoint pt(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2);
    // Within the work area, its top left corner first when the dialog is larger.
    pt.x = std::max(area.x, std::min(pt.x, area.x + area.width - size.x));
    pt.y = std::max(area.y, std::min(pt.y, area.y + area.height - size.y));
    return pt;
}

namespace
{

// Centres dlg over the owner's rectangle (the screen when it has none) with
// the dialog's size as it is now.
void Place(wxDialog& dlg, wxWindow* pOwner)
{
    const int index = wxDisplay::GetFromWindow(pOwner ? pOwner : &dlg);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    dlg.Move(PlaceOver(pOwner ? pOwner->GetScreenRect() : area, dlg.GetSize(), area));
}

} // namespace

int ShowModalOver(wxDialog& dlg, wxWindow* pOwner)
{
    wxWeakRef<wxWindow> top(pOwner ? wxGetTopLevelParent(pOwner) : nullptr);
    // The toolkit gives the dialog its final size only once it is shown:
    // it is placed again then.
    auto placeShown = [&dlg, top](wxShowEvent& e)
    {
        e.Skip();
        if (e.IsShown())
            dlg.CallAfter(
                [&dlg, top]
                {
                    if (dlg.IsModal())
                        Place(dlg, top && top->IsShown() ? top.get() : nullptr);
                });
    };
    dlg.Bind(wxEVT_SHOW, placeShown);
    if (top && top->IsShown())
    {
        Place(dlg, top);
        // In front of the owner as a child window would be, without being one.
        GtkWidget* dialog = static_cast<GtkWidget*>(dlg.GetHandle());
        GtkWidget* window = static_cast<GtkWidget*>(top->GetHandle());
        if (dialog && window && GTK_IS_WINDOW(dialog) && GTK_IS_WINDOW(window))
            gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
    }
    else
    {
        Place(dlg, nullptr);
    }
    auto end = [&dlg](wxCloseEvent& e)
    {
        e.Skip();
        if (dlg.IsModal())
            dlg.EndModal(wxID_CANCEL);
    };
    if (top)
        top->Bind(wxEVT_CLOSE_WINDOW, end);
    int result = dlg.ShowModal();
    dlg.Unbind(wxEVT_SHOW, placeShown);
    // The owner may be gone by now: it is only waiting for its deletion.
    if (top)
    {
        top->Unbind(wxEVT_CLOSE_WINDOW, end);
        GtkWidget* dialog = static_cast<GtkWidget*>(dlg.GetHandle());
        if (dialog && GTK_IS_WINDOW(dialog))
            gtk_window_set_transient_for(GTK_WINDOW(dialog), nullptr);
    }
    return result;
}
