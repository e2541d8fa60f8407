/*
 * Draws a push button through the native renderer, with an optional image and caption, and turns
 * mouse and keyboard input into clicks. The handlers bound at creation keep two flags, one for a
 * press in progress and one for the pointer being over the button, and repaint when these change.
 * Painting derives the look from the current state and records where the image, caption and focus
 * frame went.
 */
#include "controls/ThemedButton.h"

#include "controls/Accessibility.h"
#include "controls/ButtonGeometry.h"
#include "resources/Resources.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

CThemedButton::CThemedButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                             const wxPoint& pos, const wxSize& size, long lStyle)
{
    Create(pParent, id, strLabel, pos, size, lStyle);
}

bool CThemedButton::Create(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                           const wxPoint& pos, const wxSize& size, long lStyle)
{
    if (!CreateButton(pParent, id, strLabel, pos, size, lStyle))
        return false;
    BindEvents();
    return true;
}

void CThemedButton::BindEvents()
{
    auto press = [this](wxMouseEvent& e)
    {
        if (!IsEnabled())
            return;
        if (AcceptsFocus())
            SetFocus();
        m_bPressed = true;
        m_bPressedInside = true;
        // With the capture, motion and release still arrive when the pointer leaves the button.
        // wxWidgets asserts on a second capture by the same window, hence the HasCapture test.
        if (!HasCapture() && IsShownOnScreen())
            CaptureMouse();
        Refresh(false);
        e.Skip(false);
    };
    Bind(wxEVT_LEFT_DOWN, press);
    // wxWidgets sends a double-click event in place of the second press, so without this binding
    // the second of two fast clicks would be lost.
    Bind(wxEVT_LEFT_DCLICK, press);
    Bind(wxEVT_MOTION,
         [this](wxMouseEvent& e)
         {
             e.Skip();
             if (!m_bPressed)
                 return;
             bool inside = GetClientRect().Contains(e.GetPosition());
             // Repaints only when the pointer crosses the edge, not on each move.
             if (inside != m_bPressedInside)
             {
                 m_bPressedInside = inside;
                 Refresh(false);
             }
         });
    Bind(wxEVT_LEFT_UP,
         [this](wxMouseEvent& e)
         {
             if (!m_bPressed)
             {
                 e.Skip();
                 return;
             }
             bool inside = GetClientRect().Contains(e.GetPosition());
             // The press is ended and the capture released before Click, so the click's handler
             // does not start with a press still pending. A release outside the button ends the
             // press without a click.
             m_bPressed = false;
             m_bPressedInside = false;
             if (HasCapture())
                 ReleaseMouse();
             Refresh(false);
             if (inside && IsEnabled())
                 Click();
         });
    // wxWidgets requires a window that captures the mouse to handle losing it. The press is
    // dropped without a click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST,
         [this](wxMouseCaptureLostEvent&)
         {
             m_bPressed = false;
             m_bPressedInside = false;
             Refresh(false);
         });
    Bind(wxEVT_KEY_DOWN,
         [this](wxKeyEvent& e)
         {
             int key = e.GetKeyCode();
             if ((key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
                 e.GetModifiers() == wxMOD_NONE && IsEnabled())
             {
                 Click();
                 return;
             }
             // Tab and the arrows move the focus as between native buttons.
             if (NavigateByKey(e, {WXK_TAB, WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_DOWN}))
                 return;
             e.Skip();
         });
}

bool CThemedButton::SetBitmap(unsigned uBitmapId, int cx, int cy, const wxColour& mask)
{
    return SetBitmap(res::Bitmap(uBitmapId), cx, cy, mask);
}

bool CThemedButton::SetBitmap(const wxBitmap& strip, int cx, int cy, const wxColour& mask)
{
    SetImages(strip, wxSize(cx, cy), mask);
    // On failure the stored image size stays as it was. On success InvalidateBestSize discards the
    // cached size, so DoGetBestSize is asked again.
    if (!m_Normal.IsOk())
    {
        Refresh();
        return false;
    }
    m_iImageWidth = cx;
    m_iImageHeight = cy;
    InvalidateBestSize();
    Refresh();
    return true;
}

wxSize CThemedButton::DoGetBestSize() const
{
    wxString caption = wxControl::RemoveMnemonics(GetLabel());
    wxSize text(0, 0);
    if (!caption.empty())
        text = GetTextExtent(caption);
    int width = 0;
    int height = std::max(text.y, m_iImageHeight);
    if (HasBitmap() && !caption.empty())
        width = buttons::kImageMargin + m_iImageWidth + buttons::kImageSpacing + text.x +
                2 * buttons::kImageMargin;
    else if (HasBitmap())
        width = m_iImageWidth + 2 * buttons::kImageMargin;
    else
        width = text.x + 4 * buttons::kImageMargin;
    // The height is the taller of text and image plus 12, at least 24: text 15 and image 16 give
    // 28, text 10 and image 0 give 24.
    return wxSize(std::max(width, 24), std::max(height + 12, 24));
}

void CThemedButton::DrawItem(wxDC& dc)
{
    wxSize client = GetClientSize();
    wxRect draw(client);
    wxRendererNative& renderer = wxRendererNative::Get();

    bool pressed = IsPressed();
    bool disabled = !IsEnabled();
    bool focused = HasFocus();
    int flags = 0;
    if (pressed)
        flags |= wxCONTROL_PRESSED;
    if (disabled)
        flags |= wxCONTROL_DISABLED;
    // A hot button that is pressed gets only the pressed look, and a disabled one is not drawn as
    // hot.
    if (m_bHot && !pressed && !disabled)
        flags |= wxCONTROL_CURRENT;
    // Neither pressed nor hot with the focus: the defaulted look.
    if (!pressed && !(flags & wxCONTROL_CURRENT) && focused)
        flags |= wxCONTROL_ISDEFAULT;

    wxWindow* parent = GetParent();
    // The parent's colour fills the area first, since a themed button may leave its corners
    // unpainted.
    dc.SetBackground(wxBrush(parent ? parent->GetBackgroundColour()
                                    : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    renderer.DrawPushButton(this, dc, draw, flags);

    // The theme draws the pressed state itself: the content does not move.
    const int offset = 0;
    wxString label = GetLabel();
    wxString caption = wxControl::RemoveMnemonics(label);
    dc.SetFont(GetFont());
    wxSize text = caption.empty() ? wxSize(0, 0) : dc.GetTextExtent(caption);
    buttons::CThemedLayout layout = buttons::LayoutThemedButton(
        draw, client, HasBitmap(), GetImageSize(), !caption.empty(), text, offset);
    // Reset on each paint, so a part not drawn this time reads as (-1, -1) or an empty rectangle,
    // not as its old place.
    m_ptLastImage = wxPoint(-1, -1);
    m_ptLastCaption = wxPoint(-1, -1);
    m_rcLastFocus = wxRect();
    if (HasBitmap())
    {
        dc.DrawBitmap(disabled ? m_Disabled : m_Normal, layout.m_ptImage, true);
        m_ptLastImage = layout.m_ptImage;
    }
    if (!caption.empty())
    {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(
            wxSystemSettings::GetColour(disabled ? wxSYS_COLOUR_GRAYTEXT : wxSYS_COLOUR_BTNTEXT));
        // The accelerator index comes from the raw label, which still has its "&": "S&ave" is
        // drawn as "Save" with the letter at index 1 underlined.
        dc.DrawLabel(caption, wxRect(layout.m_ptCaption, text), wxALIGN_LEFT | wxALIGN_TOP,
                     wxControl::FindAccelIndex(label));
        m_ptLastCaption = layout.m_ptCaption;
    }
    if (!disabled && focused)
    {
        m_rcLastFocus = buttons::FocusRect(draw);
        renderer.DrawFocusRect(this, dc, m_rcLastFocus);
    }
}
