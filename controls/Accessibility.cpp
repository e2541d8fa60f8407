#include "controls/Accessibility.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/window.h>

namespace accessibility
{

namespace
{

AtkObject* Accessible(wxWindow* pWindow)
{
    if (!pWindow)
        return nullptr;
    GtkWidget* widget = static_cast<GtkWidget*>(pWindow->GetHandle());
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

void ExposeAsButton(wxWindow* pWindow, const wxString& strName)
{
    AtkObject* atk = Accessible(pWindow);
    if (!atk)
        return;
    atk_object_set_role(atk, ATK_ROLE_PUSH_BUTTON);
    atk_object_set_name(atk, wxControl::RemoveMnemonics(strName).utf8_str());
}

wxString AccessibleName(wxWindow* pWindow)
{
    AtkObject* atk = Accessible(pWindow);
    const char* name = atk ? atk_object_get_name(atk) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

bool HasPushButtonRole(wxWindow* pWindow)
{
    AtkObject* atk = Accessible(pWindow);
    return atk && atk_object_get_role(atk) == ATK_ROLE_PUSH_BUTTON;
}

} // namespace accessibility
