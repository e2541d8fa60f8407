/*
 * Gives derived buttons their shared behaviour: painting through DrawItem, repaints on hover and
 * focus, a name for accessibility and the Alt mnemonic. CreateButton makes the window first, then
 * binds the events and publishes name and mnemonic, which SetLabel later refreshes together. The
 * mnemonic is registered with the GTK top-level window, so the button keeps a weak pointer to that
 * window and withdraws the registration before it makes another or goes away. Clicks from the
 * mnemonic, the accessibility action and derived classes all become a wxEVT_BUTTON sent from the
 * button.
 */
#include "controls/DrawnButton.h"

#include "controls/Accessibility.h"
#include "controls/ButtonGeometry.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/weakref.h>

namespace
{

// Alt and the caption's mnemonic: a click, as on a native button. With the
// same mnemonic on several windows the key only moves the focus among them.
gboolean OnMnemonic(GtkWidget*, gboolean bGroupCycling, gpointer self)
{
    auto* button = static_cast<wxWindow*>(self);
    // FALSE lets GTK go on with its own handling of the key; TRUE ends it here.
    if (!button->IsEnabled() || !button->IsShownOnScreen())
        return FALSE;
    if (bGroupCycling)
        button->SetFocus();
    else
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    return TRUE;
}

} // namespace

CDrawnButton::~CDrawnButton()
{
    // Both the weak pointer and the signal hold addresses inside this button, so either one left
    // in place would reach into freed memory later.
    ForgetMnemonic();
    if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle()))
        g_signal_handlers_disconnect_by_data(widget, this);
}

bool CDrawnButton::CreateButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                                const wxPoint& pos, const wxSize& size, long lStyle)
{
    if (!wxControl::Create(pParent, id, pos, size, lStyle | wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    // wxAutoBufferedPaintDC needs this style, and it keeps the toolkit from erasing the background
    // before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::SetLabel(strLabel);
    SetInitialSize(size);
    Bind(wxEVT_PAINT,
         [this](wxPaintEvent&)
         {
             wxAutoBufferedPaintDC dc(this);
             DrawItem(dc);
         });
    auto hot = [this](bool bHot)
    {
        return [this, bHot](wxMouseEvent& e)
        {
            // Skipped so that other handlers of the mouse event still run.
            e.Skip();
            m_bHot = bHot;
            Refresh(false);
        };
    };
    Bind(wxEVT_ENTER_WINDOW, hot(true));
    Bind(wxEVT_LEAVE_WINDOW, hot(false));
    auto repaint = [this](wxEvent& e)
    {
        e.Skip();
        Refresh(false);
    };
    Bind(wxEVT_SET_FOCUS, repaint);
    Bind(wxEVT_KILL_FOCUS, repaint);
    Bind(wxEVT_SYS_COLOUR_CHANGED, repaint);
    if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle()))
        g_signal_connect(widget, "mnemonic-activate", G_CALLBACK(OnMnemonic), this);
    UpdateAccessibleName();
    UpdateMnemonic();
    return true;
}

wxVisualAttributes CDrawnButton::GetDefaultAttributes() const
{
    return m_Attributes.Get([this] { return wxControl::GetDefaultAttributes(); });
}

void CDrawnButton::ForgetMnemonic()
{
    // The weak pointer turns null when the window is destroyed, so a value here means that the
    // window still exists and can be called.
    if (m_pMnemonicWindow)
    {
        g_object_remove_weak_pointer(G_OBJECT(m_pMnemonicWindow),
                                     reinterpret_cast<gpointer*>(&m_pMnemonicWindow));
        if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle()))
            gtk_window_remove_mnemonic(GTK_WINDOW(m_pMnemonicWindow), m_uMnemonicKey, widget);
    }
    m_pMnemonicWindow = nullptr;
    m_uMnemonicKey = 0;
}

void CDrawnButton::UpdateMnemonic()
{
    ForgetMnemonic();
    GtkWidget* widget = static_cast<GtkWidget*>(GetHandle());
    wxString label;
    // FindAccelIndex also returns the caption without its marker, and the index counts in that
    // text: "Add to &Batch" gives "Add to Batch" and 7, so the key is b.
    const int at = FindAccelIndex(GetLabel(), &label);
    if (!widget || at < 0 || static_cast<size_t>(at) >= label.length())
        return;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!top || !GTK_IS_WINDOW(top))
        return;
    m_uMnemonicKey = gdk_unicode_to_keyval(static_cast<guint32>(wxTolower(label[at])));
    m_pMnemonicWindow = top;
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&m_pMnemonicWindow));
    gtk_window_add_mnemonic(GTK_WINDOW(top), m_uMnemonicKey, widget);
}

void CDrawnButton::Click()
{
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

bool CDrawnButton::NavigateByKey(const wxKeyEvent& event, std::initializer_list<int> keys)
{
    int key = event.GetKeyCode();
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        return false;
    // Keys in the list that are not forward go backward, such as Shift+Tab, Left and Up.
    bool forward = (key == WXK_TAB && !event.ShiftDown()) || key == WXK_RIGHT || key == WXK_DOWN;
    return Navigate(forward ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
}

void CDrawnButton::SetImages(const wxBitmap& source, const wxSize& size, const wxColour& mask)
{
    // Cleared before any check, so a source that fails leaves no picture rather than the previous
    // one. The two bitmaps are set together or not at all.
    m_Normal = wxBitmap();
    m_Disabled = wxBitmap();
    if (!source.IsOk() || size.x <= 0 || size.y <= 0)
        return;
    wxImage image = source.ConvertToImage();
    wxImage normal = buttons::FirstImage(image, size, mask);
    wxImage disabled = buttons::MakeDisabledImage(
        image, mask, size, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW),
        wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    if (!normal.IsOk() || !disabled.IsOk())
        return;
    m_Normal = wxBitmap(normal);
    m_Disabled = wxBitmap(disabled);
}

void CDrawnButton::SetLabel(const wxString& strLabel)
{
    wxControl::SetLabel(strLabel);
    // The cached best size belongs to the old caption.
    InvalidateBestSize();
    UpdateAccessibleName();
    UpdateMnemonic();
    Refresh();
}

bool CDrawnButton::Enable(bool bEnable)
{
    // Only a change repaints: the viewer sets its buttons at every page.
    bool changed = wxControl::Enable(bEnable);
    if (changed)
        Refresh();
    return changed;
}

void CDrawnButton::DoSetToolTip(wxToolTip* pTip)
{
    wxControl::DoSetToolTip(pTip);
    // Without a caption the tooltip is the accessible name, so a new tooltip must be published
    // too.
    UpdateAccessibleName();
}

void CDrawnButton::UpdateAccessibleName()
{
    wxString name = GetLabel();
    if (name.empty())
        name = GetToolTipText();
    // The action holds a weak reference, so a request that arrives after the button is destroyed
    // does nothing.
    accessibility::ExposeAsButton(this, name,
                                  [button = wxWeakRef<CDrawnButton>(this)]
                                  {
                                      if (button && button->IsEnabled())
                                          button->Click();
                                  });
}
