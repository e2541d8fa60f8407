/*
 * Processes the pending paint updates of a window's GDK window and flushes its display; a window
 * that is not mapped is left alone, having nothing on screen to paint.
 */
#include "controls/PaintNow.h"

#include <gtk/gtk.h>
#include <wx/window.h>

void PaintNow(wxWindow& window)
{
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    if (!widget || !gtk_widget_get_mapped(widget))
        return;
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow)
        return;
    // What wxWindow::Update does after its wait for the display.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdkWindow, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gtk_widget_get_display(widget));
}
