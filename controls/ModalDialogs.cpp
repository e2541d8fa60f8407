#include "controls/ModalDialogs.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

int ShowModalOver(wxDialog& dlg, wxWindow* pOwner)
{
    wxWeakRef<wxWindow> top(pOwner ? wxGetTopLevelParent(pOwner) : nullptr);
    if (top && top->IsShown())
    {
        wxRect owner = top->GetScreenRect();
        wxSize size = dlg.GetSize();
        dlg.Move(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2);
        // In front of the owner as a child window would be, without being one.
        GtkWidget* dialog = static_cast<GtkWidget*>(dlg.GetHandle());
        GtkWidget* window = static_cast<GtkWidget*>(top->GetHandle());
        if (dialog && window && GTK_IS_WINDOW(dialog) && GTK_IS_WINDOW(window))
            gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
    }
    else
    {
        dlg.CentreOnScreen();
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
