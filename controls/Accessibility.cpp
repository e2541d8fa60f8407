/*
 * Turns a drawn window into a button for assistive programs by giving its GTK widget's accessible
 * object an ATK role, a name and one action. ExposeAsButton keeps the handler and key text in a
 * record attached to the widget; the ATK callbacks find their way from the action object to the
 * widget and back to that record. The accessible type must be set on the widget class before a
 * window's accessible object is first asked for, since that request creates it.
 */
#include "controls/Accessibility.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <string>
#include <wx/control.h>
#include <wx/window.h>

namespace accessibility
{

namespace
{

// What a drawn button's accessible object does, kept on its widget.
struct CButtonAction
{
    // May be empty: the window then has the role and name, but ActionCount reports 0 and DoAction
    // refuses.
    std::function<void()> m_Press;
    std::string m_strKeyBinding;
};

const char* const kActionKey = "tallyra-button-action";

// Null when the widget is already gone or ExposeAsButton never ran for it. The accessible type is
// shared by a whole widget class, so callers must expect windows without a record.
CButtonAction* ActionOf(AtkAction* action)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    return widget ? static_cast<CButtonAction*>(g_object_get_data(G_OBJECT(widget), kActionKey))
                  : nullptr;
}

gint ActionCount(AtkAction* action)
{
    CButtonAction* button = ActionOf(action);
    return button && button->m_Press ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint i)
{
    CButtonAction* button = ActionOf(action);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (i != 0 || !button || !button->m_Press || !widget || !gtk_widget_is_sensitive(widget))
        return FALSE;
    // The caller waits for the answer: the click (which may open a dialog)
    // runs afterwards from the event loop.
    g_object_ref(widget);
    // The added reference keeps the widget, and with it the record that holds the handler, until
    // the idle function has run. The record and the sensitivity are looked up again there, because
    // either may have changed since the request was accepted.
    g_idle_add(
        [](gpointer data) -> gboolean
        {
            auto* pressed = static_cast<GtkWidget*>(data);
            if (auto* later =
                    static_cast<CButtonAction*>(g_object_get_data(G_OBJECT(pressed), kActionKey)))
            {
                if (later->m_Press && gtk_widget_is_sensitive(pressed))
                    later->m_Press();
            }
            g_object_unref(pressed);
            return G_SOURCE_REMOVE;
        },
        widget);
    return TRUE;
}

const gchar* ActionName(AtkAction*, gint i)
{
    return i == 0 ? "click" : nullptr;
}

// The pointer returned belongs to the record and holds until ExposeAsButton next rewrites the key
// text or the widget is finalized.
const gchar* ActionKeyBinding(AtkAction* action, gint i)
{
    CButtonAction* button = ActionOf(action);
    return i == 0 && button && !button->m_strKeyBinding.empty() ? button->m_strKeyBinding.c_str()
                                                                : nullptr;
}

void InitActionInterface(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = ActionCount;
    action->do_action = DoAction;
    action->get_name = ActionName;
    action->get_keybinding = ActionKeyBinding;
}

// The toolkit's accessible type of the program's drawn windows with the
// action interface added; windows that are no buttons offer no action.
GType PressableAccessibleType(GType parent)
{
    static GType type = 0;
    // GLib accepts a type name only once, so the type is registered on the first call and parent
    // is ignored on later ones.
    if (type == 0)
    {
        GTypeQuery query;
        g_type_query(parent, &query);
        GTypeInfo info{};
        // The derived type adds no fields of its own, so it takes over the parent's class and
        // instance sizes as they are.
        info.class_size = static_cast<guint16>(query.class_size);
        info.instance_size = static_cast<guint16>(query.instance_size);
        type = g_type_register_static(parent, "TallyraDrawnButtonAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo action{InitActionInterface, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    }
    return type;
}

// Asking for the accessible object creates it if there is none yet, so even the query functions
// below fix its type for that window.
AtkObject* Accessible(wxWindow* pWindow)
{
    if (!pWindow)
        return nullptr;
    GtkWidget* widget = static_cast<GtkWidget*>(pWindow->GetHandle());
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

void ExposeAsButton(wxWindow* pWindow, const wxString& strName, std::function<void()> press)
{
    GtkWidget* widget = pWindow ? static_cast<GtkWidget*>(pWindow->GetHandle()) : nullptr;
    if (!widget)
        return;
    // Before the window's accessible object exists: its class makes it with
    // the action interface (the class is the toolkit's one for every drawn
    // window, so this is done once).
    static bool s_bTypeSet = false;
    // The new type derives from the container accessible, hence the check. A widget that is no
    // container leaves the flag unset, so that a later container can still set the type.
    if (!s_bTypeSet && GTK_IS_CONTAINER(widget))
    {
        s_bTypeSet = true;
        gtk_widget_class_set_accessible_type(
            GTK_WIDGET_GET_CLASS(widget), PressableAccessibleType(GTK_TYPE_CONTAINER_ACCESSIBLE));
    }
    // A repeated call reuses the record; a new one is freed by GLib together with the widget.
    auto* action = static_cast<CButtonAction*>(g_object_get_data(G_OBJECT(widget), kActionKey));
    if (!action)
    {
        action = new CButtonAction;
        g_object_set_data_full(G_OBJECT(widget), kActionKey, action,
                               [](gpointer data) { delete static_cast<CButtonAction*>(data); });
    }
    // A call without press keeps the earlier handler, so a window can be renamed without losing
    // its action.
    if (press)
        action->m_Press = std::move(press);
    wxString plain;
    // For "Save &As" plain becomes "Save As" and the index is 5, which gives "<Alt>a". Without a
    // mnemonic the index is negative and the key text stays cleared, so that a new name does not
    // keep the old key.
    const int mnemonic = wxControl::FindAccelIndex(strName, &plain);
    action->m_strKeyBinding.clear();
    if (mnemonic >= 0 && static_cast<size_t>(mnemonic) < plain.length())
        action->m_strKeyBinding =
            "<Alt>" + std::string(wxString(plain[mnemonic]).Lower().utf8_str());

    AtkObject* atk = gtk_widget_get_accessible(widget);
    if (!atk)
        return;
    atk_object_set_role(atk, ATK_ROLE_PUSH_BUTTON);
    atk_object_set_name(atk, wxControl::RemoveMnemonics(strName).utf8_str());
}

// Empty when the window is null, has no widget or has no accessible name.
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
