#include "controls/DrawnButton.h"

#include "controls/Accessibility.h"
#include "controls/ButtonGeometry.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

bool CDrawnButton::CreateButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                                const wxPoint& pos, const wxSize& size, long lStyle)
{
    if (!wxControl::Create(pParent, id, pos, size, lStyle | wxBORDER_NONE | wxWANTS_CHARS))
        return false;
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
    UpdateAccessibleName();
    return true;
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
    bool forward = (key == WXK_TAB && !event.ShiftDown()) || key == WXK_RIGHT || key == WXK_DOWN;
    return Navigate(forward ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
}

void CDrawnButton::SetImages(const wxBitmap& source, const wxSize& size, const wxColour& mask)
{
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
    InvalidateBestSize();
    UpdateAccessibleName();
    Refresh();
}

bool CDrawnButton::Enable(bool bEnable)
{
    bool changed = wxControl::Enable(bEnable);
    Refresh();
    return changed;
}

void CDrawnButton::DoSetToolTip(wxToolTip* pTip)
{
    wxControl::DoSetToolTip(pTip);
    UpdateAccessibleName();
}

void CDrawnButton::UpdateAccessibleName()
{
    wxString name = GetLabel();
    if (name.empty())
        name = GetToolTipText();
    accessibility::ExposeAsButton(this, name);
}
