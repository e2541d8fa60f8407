/*
 * Runs GTK's own print dialog modally and carries the settings both ways between the wx print data
 * and a GtkPrintSettings. The wx data is first pushed to its native side, then a copy of those
 * settings with the page range added fills the dialog. Only an accepted dialog with a printer
 * selected writes its choices back. Page numbers shift by one at each crossing, since GTK counts
 * from 0. Without GTK the function reports that nothing was chosen.
 */
#include "viewer/PrintDialog.h"

#include <memory>
#include <wx/cmndata.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <wx/gtk/print.h>
#endif

#ifdef __WXGTK__

namespace
{

// Drops the reference that the GTK calls returning a new settings object hand to their caller.
struct CObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using CSettingsPtr = std::unique_ptr<GtkPrintSettings, CObjectUnref>;

// GTK itself holds on to a toplevel window, so the dialog has to be destroyed; dropping a
// reference would not close it.
struct CWidgetDestroy
{
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};

// The wx data's range as the dialog's settings (0-based pages there).
void PutRange(const wxPrintDialogData& data, GtkPrintSettings* settings)
{
    // A from page below 1 would give a negative start further down, so it counts as all pages.
    if (data.GetAllPages() || data.GetFromPage() < 1)
    {
        gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
        return;
    }
    GtkPageRange range;
    range.start = data.GetFromPage() - 1;
    // A to page below the from page collapses to one page: from 5, to 0 gives start 4 and end 4.
    range.end = std::max(data.GetToPage(), data.GetFromPage()) - 1;
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    gtk_print_settings_set_page_ranges(settings, &range, 1);
}

// The dialog's range in the wx data: from and to cover every page it names
// (the settings keep the exact ranges).
void TakeRange(GtkPrintSettings* settings, wxPrintDialogData& data)
{
    data.SetSelection(false);
    if (gtk_print_settings_get_print_pages(settings) != GTK_PRINT_PAGES_RANGES)
    {
        data.SetAllPages(true);
        data.SetFromPage(data.GetMinPage());
        data.SetToPage(data.GetMaxPage());
        return;
    }
    gint count = 0;
    GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
    int from = 0;
    int to = 0;
    for (gint i = 0; i < count; ++i)
    {
        const int start = ranges[i].start + 1;
        // A negative end is a range open to the last page. The wx data holds one span, so 0-1 and
        // 4-5 here come back as from 1, to 6.
        const int end = ranges[i].end < 0 ? data.GetMaxPage() : ranges[i].end + 1;
        // Zero marks that no range has been seen yet; it cannot clash with a real start, as those
        // are 1-based here.
        from = from == 0 ? start : std::min(from, start);
        to = std::max(to, end);
    }
    g_free(ranges);
    data.SetAllPages(count == 0);
    data.SetFromPage(count == 0 ? data.GetMinPage() : from);
    data.SetToPage(count == 0 ? data.GetMaxPage() : to);
}

} // namespace

bool ShowPrintDialog(wxWindow* pParent, wxPrintDialogData& data)
{
    wxPrintData& printData = data.GetPrintData();
    printData.ConvertToNative();
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(printData.GetNativeData());
    if (!native || !native->GetPrintConfig())
        return false;
    // The dialog gets a copy, so cancelling leaves the stored configuration without the range
    // added here.
    CSettingsPtr settings(gtk_print_settings_copy(native->GetPrintConfig()));
    PutRange(data, settings.get());

    GtkWindow* parent = nullptr;
    if (pParent && pParent->m_widget)
        parent = GTK_WINDOW(gtk_widget_get_toplevel(pParent->m_widget));
    std::unique_ptr<GtkWidget, CWidgetDestroy> dialog(gtk_print_unix_dialog_new(nullptr, parent));
    GtkPrintUnixDialog* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog.get());
    gtk_print_unix_dialog_set_settings(unixDialog, settings.get());
    // No current page and no selection; the pages are drawn for a PDF or
    // PostScript job, whichever the printer takes.
    gtk_print_unix_dialog_set_current_page(unixDialog, -1);
    gtk_print_unix_dialog_set_support_selection(unixDialog, FALSE);
    gtk_print_unix_dialog_set_manual_capabilities(
        unixDialog,
        GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS));
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != GTK_RESPONSE_OK)
        return false;
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unixDialog);
    if (!printer)
        return false;

    CSettingsPtr chosen(gtk_print_unix_dialog_get_settings(unixDialog));
    gtk_print_settings_set_printer(chosen.get(), gtk_printer_get_name(printer));
    // The page setup chosen in the dialog travels in the settings.
    if (GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(unixDialog))
    {
        gtk_print_settings_set_orientation(chosen.get(), gtk_page_setup_get_orientation(setup));
        gtk_print_settings_set_paper_size(chosen.get(), gtk_page_setup_get_paper_size(setup));
    }
    // This has to come before ConvertFromNative, which fills the wx fields from the native side.
    native->SetPrintConfig(chosen.get());
    printData.ConvertFromNative();
    // The desktop's file printer writes where the user said.
    if (gtk_printer_is_virtual(printer))
    {
        if (const gchar* uri = gtk_print_settings_get(chosen.get(), GTK_PRINT_SETTINGS_OUTPUT_URI))
        {
            // The conversion gives null for a URI that names no local file; the print mode and
            // file name then stay as converted.
            if (gchar* file = g_filename_from_uri(uri, nullptr, nullptr))
            {
                printData.SetPrintMode(wxPRINT_MODE_FILE);
                printData.SetFilename(wxString::FromUTF8(file));
                g_free(file);
            }
        }
    }
    else
        printData.SetPrintMode(wxPRINT_MODE_PRINTER);
    // The dialog data keeps a copy count and collate flag of its own beside those of the print
    // data, so both are brought into line.
    data.SetNoCopies(printData.GetNoCopies());
    data.SetCollate(printData.GetCollate());
    TakeRange(chosen.get(), data);
    return true;
}

#else

bool ShowPrintDialog(wxWindow*, wxPrintDialogData&)
{
    return false;
}

#endif
