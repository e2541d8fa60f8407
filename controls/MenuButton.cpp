/*
 * Runs a push button split into a click part and a drop-down part. Mouse presses and OpenMenu both
 * go through OnLButtonDown, which either tracks the menu to its end and sends the chosen command
 * to the parent, or sets m_bPressed and captures the mouse. A press becomes a click only if
 * m_bPressed still holds at the release; leaving the button or losing the capture clears it.
 * DrawItem reads m_bPressed and m_bDropped, so a change of either is followed by a repaint. The
 * first item or separator added turns the drop-down part on.
 */
#include "controls/MenuButton.h"

#include "controls/Accessibility.h"
#include "controls/ButtonGeometry.h"
#include "resources/Resources.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

CMenuButton::CMenuButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                         const wxPoint& pos, const wxSize& size, long lStyle)
{
    Create(pParent, id, strLabel, pos, size, lStyle);
}

bool CMenuButton::Create(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                         const wxPoint& pos, const wxSize& size, long lStyle)
{
    if (!CreateButton(pParent, id, strLabel, pos, size, lStyle))
        return false;
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    BindEvents();
    return true;
}

void CMenuButton::BindEvents()
{
    auto down = [this](wxMouseEvent& e)
    {
        if (!IsEnabled())
            return;
        if (AcceptsFocus())
            SetFocus();
        OnLButtonDown(e.GetPosition());
    };
    Bind(wxEVT_LEFT_DOWN, down);
    // The second press of a quick pair arrives as a double click instead of a button-down, and
    // would be lost without this binding.
    Bind(wxEVT_LEFT_DCLICK, down);
    Bind(wxEVT_LEFT_UP,
         [this](wxMouseEvent& e)
         {
             // No press is pending here: it was cancelled, or it went to the menu instead.
             if (!m_bPressed)
             {
                 e.Skip();
                 return;
             }
             // State and capture are cleared before Click, because its handlers may take long or
             // open a dialog.
             m_bPressed = false;
             if (HasCapture())
                 ReleaseMouse();
             Refresh();
             if (GetClientRect().Contains(e.GetPosition()) && IsEnabled())
                 Click();
         });
    Bind(wxEVT_MOTION,
         [this](wxMouseEvent& e)
         {
             e.Skip();
             // Leaving the button while holding it cancels the click.
             if (m_bPressed && !GetClientRect().Contains(e.GetPosition()))
             {
                 m_bPressed = false;
                 if (HasCapture())
                     ReleaseMouse();
                 Refresh();
             }
         });
    Bind(wxEVT_MOUSE_CAPTURE_LOST,
         [this](wxMouseCaptureLostEvent&)
         {
             // The capture is already gone, so there is nothing to release. wxWidgets expects a
             // window that captures the mouse to handle this event.
             m_bPressed = false;
             Refresh();
         });
    Bind(wxEVT_KEY_DOWN,
         [this](wxKeyEvent& e)
         {
             int key = e.GetKeyCode();
             int mods = e.GetModifiers();
             if (!IsEnabled())
             {
                 e.Skip();
                 return;
             }
             if ((key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
                 mods == wxMOD_NONE)
             {
                 Click();
                 return;
             }
             // Down opens the menu only when there are items. It is not among the navigation keys
             // below, so without items it is passed on.
             if (m_bHasItems && ((key == WXK_DOWN && (mods == wxMOD_NONE || mods == wxMOD_ALT)) ||
                                 (key == WXK_F4 && mods == wxMOD_NONE)))
             {
                 OpenMenu();
                 return;
             }
             if (NavigateByKey(e, {WXK_TAB, WXK_LEFT, WXK_RIGHT, WXK_UP}))
                 return;
             e.Skip();
         });
}

bool CMenuButton::SetBitmap(unsigned uBitmapId, const wxColour& mask)
{
    return SetBitmap(res::Bitmap(uBitmapId), mask);
}

bool CMenuButton::SetBitmap(const wxBitmap& bitmap, const wxColour& mask)
{
    m_bHasBitmap = true;
    m_Mask = mask;
    // The whole bitmap counts as one image. For an invalid one SetImages just drops the old
    // pictures, and DrawItem then draws none although m_bHasBitmap is set.
    SetImages(bitmap, bitmap.IsOk() ? bitmap.GetSize() : wxSize(), mask);
    InvalidateBestSize();
    Refresh();
    return true;
}

bool CMenuButton::AddMenuItem(int iCommand, const wxString& strText, unsigned uFlags)
{
    // Only a check item may be ticked, so the kind is chosen here from MF_CHECKED.
    wxMenuItem* item = m_Menu.Append(iCommand, strText, wxString(),
                                     (uFlags & MF_CHECKED) ? wxITEM_CHECK : wxITEM_NORMAL);
    if (!item)
        return false;
    if (uFlags & MF_CHECKED)
        item->Check(true);
    if (uFlags & (MF_GRAYED | MF_DISABLED))
        item->Enable(false);
    m_bHasItems = true;
    return true;
}

bool CMenuButton::AddMenuSeparator()
{
    if (!m_Menu.AppendSeparator())
        return false;
    m_bHasItems = true;
    return true;
}

bool CMenuButton::HitDropDown(wxPoint ptClient) const
{
    return buttons::HitDropDown(ptClient, GetClientSize(), m_bHasItems);
}

void CMenuButton::OpenMenu()
{
    wxSize client = GetClientSize();
    // A point in the middle of the drop-down zone leads OnLButtonDown into its menu branch. The
    // menu needs at least one item for this, which the key handler tests beforehand.
    OnLButtonDown(wxPoint(client.x - buttons::kDropDownWidth / 2, client.y / 2));
}

int CMenuButton::TrackMenu(wxMenu& menu, const wxPoint& ptParent)
{
    wxWindow* parent = GetParent();
    return parent ? parent->GetPopupMenuSelectionFromUser(menu, ptParent) : wxID_NONE;
}

void CMenuButton::OnLButtonDown(wxPoint ptClient)
{
    if (m_bDropped)
    {
        // A press while the menu still shows only closes it.
        m_bDropped = false;
        Refresh();
        return;
    }
    if (HitDropDown(ptClient))
    {
        m_bDropped = true;
        Refresh();
        // TrackMenu does not return until the menu closes, so the sunken arrow box has to be
        // painted now.
        Update();
        // Just below the button, left-aligned with it, in the parent's coordinates.
        wxPoint pt = GetPosition() + wxPoint(0, GetSize().y);
        int command = TrackMenu(m_Menu, pt);
        if (HasCapture())
            ReleaseMouse();
        // Cleared before the command is sent: its handler may run for long, and the button must
        // not look dropped meanwhile.
        m_bDropped = false;
        Refresh();
        if (command != wxID_NONE && GetParent())
        {
            wxCommandEvent chosen(wxEVT_MENU, command);
            chosen.SetEventObject(GetParent());
            // A check item reports its state in the event's integer, which is what IsChecked()
            // reads in the parent's handler.
            if (wxMenuItem* item = m_Menu.FindItem(command))
                if (item->IsCheckable())
                    chosen.SetInt(item->IsChecked() ? 1 : 0);
            GetParent()->ProcessWindowEvent(chosen);
        }
        return;
    }
    m_bPressed = true;
    // With the capture the button also hears of moves and releases outside it. wxWidgets does not
    // allow a window to capture the mouse twice, hence the test.
    if (!HasCapture() && IsShownOnScreen())
        CaptureMouse();
    Refresh();
}

wxSize CMenuButton::DoGetBestSize() const
{
    wxString caption = wxControl::RemoveMnemonics(GetLabel());
    // An empty caption still counts as one line of text in the height.
    wxSize text = caption.empty() ? wxSize(0, GetCharHeight()) : GetTextExtent(caption);
    int picture = m_Normal.IsOk() ? m_Normal.GetWidth() : 0;
    // A picture of 16 by 16 and a caption of 50 by 15 give a width of 4 + 24 + 50 + 8 + 4 = 90
    // plus kDropDownWidth, and a height of 16 + 12 = 28. The result is at least 40 by 24.
    int width = 4 + (picture ? picture + 8 : 8) + text.x + 8 + buttons::kDropDownWidth + 4;
    int height = std::max(text.y, m_Normal.IsOk() ? m_Normal.GetHeight() : 0) + 12;
    return wxSize(std::max(width, 40), std::max(height, 24));
}

void CMenuButton::DrawItem(wxDC& dc)
{
    wxRect client(GetClientSize());
    wxRendererNative& renderer = wxRendererNative::Get();
    bool disabled = !IsEnabled();
    bool focused = HasFocus();

    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();

    int picture = m_Normal.IsOk() ? m_Normal.GetWidth() : 0;
    buttons::CMenuLayout layout = buttons::LayoutMenuButton(client, m_bDropped, picture);

    int flags = 0;
    // Only the first state that applies is drawn: pressed goes before disabled, disabled before
    // hot, hot before focused. While the menu shows, the arrow box looks sunken instead of the
    // whole button.
    if (m_bPressed && !m_bDropped)
        flags |= wxCONTROL_PRESSED;
    else if (disabled)
        flags |= wxCONTROL_DISABLED;
    else if (m_bHot)
        flags |= wxCONTROL_CURRENT;
    else if (focused)
        flags |= wxCONTROL_ISDEFAULT;
    renderer.DrawPushButton(this, dc, client, flags);

    // Emptied at each drawing, so that it never keeps the rectangle of an earlier one.
    m_rcLastFocus = wxRect();
    if (!m_bDropped && (focused || m_bPressed))
    {
        m_rcLastFocus = layout.m_rcContent;
        renderer.DrawFocusRect(this, dc, m_rcLastFocus);
    }

    if (m_bHasBitmap && m_Normal.IsOk())
        dc.DrawBitmap(disabled ? m_Disabled : m_Normal, layout.m_ptPicture, true);

    wxString label = GetLabel();
    wxString caption = wxControl::RemoveMnemonics(label);
    if (!caption.empty())
    {
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        wxRect rc = layout.m_rcContent;
        rc.SetLeft(layout.m_iCaptionLeft);
        int accel = wxControl::FindAccelIndex(label);
        if (disabled)
        {
            // Embossed: a light copy one pixel right and down under the grey text.
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
            dc.DrawLabel(caption, wxRect(rc.x + 1, rc.y + 1, rc.width, rc.height),
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, accel);
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        }
        else
        {
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        }
        dc.DrawLabel(caption, rc, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, accel);
    }

    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    // DrawLine leaves out its end point, so one pixel is added to reach m_iSeparatorBottom.
    dc.DrawLine(layout.m_iSeparatorX, layout.m_iSeparatorTop, layout.m_iSeparatorX,
                layout.m_iSeparatorBottom + 1);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    // The light line beside the dark one makes the separator look engraved.
    dc.DrawLine(layout.m_iSeparatorX + 1, layout.m_iSeparatorTop, layout.m_iSeparatorX + 1,
                layout.m_iSeparatorBottom + 1);

    dc.SetPen(wxPen(
        wxSystemSettings::GetColour(disabled ? wxSYS_COLOUR_GRAYTEXT : wxSYS_COLOUR_WINDOWTEXT)));
    // The arrow is built from horizontal lines, each one drawn a pixel further so that m_iRight is
    // included.
    for (const buttons::CArrowRow& row :
         buttons::ArrowRows(layout.m_ptArrowTip.x, layout.m_ptArrowTip.y))
        dc.DrawLine(row.m_iLeft, row.m_iY, row.m_iRight + 1, row.m_iY);

    if (m_bDropped && !disabled)
    {
        // The arrow box sunken while the menu shows.
        wxRect box = layout.m_rcArrowBox;
        box.Deflate(1);
        // Dark edges at the top and left with light ones at the bottom and right make the box look
        // pressed in.
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(box.GetLeft(), box.GetTop(), box.GetRight(), box.GetTop());
        dc.DrawLine(box.GetLeft(), box.GetTop(), box.GetLeft(), box.GetBottom());
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(box.GetLeft(), box.GetBottom(), box.GetRight() + 1, box.GetBottom());
        dc.DrawLine(box.GetRight(), box.GetTop(), box.GetRight(), box.GetBottom());
    }
}
