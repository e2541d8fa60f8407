#pragma once
// A push button whose right 16 pixels open its drop-down menu. A click on the
// left part is an ordinary click (wxEVT_BUTTON to the parent); a click on the
// right part, Alt+Down, Down or F4 shows the menu just below the button, and
// the chosen command reaches the parent window as wxEVT_MENU. Drawn in the
// desktop theme's look: a picture at the top left, the caption, a separator
// and a downward arrow. It takes the focus, clicks on Space and Enter, and
// shows on the accessibility bus as a push button named by its caption, or by
// its tooltip when it has no caption.

#include "controls/DrawnButton.h"

#include <wx/menu.h>

class CMenuButton : public CDrawnButton
{
  public:
    // Menu item flags, as the callers pass them.
    enum : unsigned
    {
        MF_STRING = 0x0,
        MF_GRAYED = 0x1,
        MF_DISABLED = 0x2,
        MF_CHECKED = 0x8,
    };

    CMenuButton() = default;
    CMenuButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long lStyle = 0);
    bool Create(wxWindow* pParent, wxWindowID id, const wxString& strLabel = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long lStyle = 0);

    // The picture at the top left, its mask colour transparent. Always TRUE.
    bool SetBitmap(unsigned uBitmapId, const wxColour& mask = wxColour(192, 192, 192));
    bool SetBitmap(const wxBitmap& bitmap, const wxColour& mask = wxColour(192, 192, 192));

    bool AddMenuItem(int iCommand, const wxString& strText, unsigned uFlags = MF_STRING);
    bool AddMenuSeparator();
    // The menu itself, for enabling and checking its items.
    wxMenu& GetMenu() { return m_Menu; }
    bool HasItems() const { return m_bHasItems; }

    // TRUE when the client point lies in the drop-down zone (never while the
    // menu has no items).
    bool HitDropDown(wxPoint ptClient) const;
    // The left button went down at ptClient. Owners call it with a point in
    // the drop-down zone to open the menu themselves.
    void OnLButtonDown(wxPoint ptClient);
    // Opens the menu as a click in the drop-down zone does.
    void OpenMenu();

    bool IsDropped() const { return m_bDropped; }
    bool IsPressed() const { return m_bPressed; }

    // Draws the button as it looks now (the paint handler; tests draw into a
    // memory DC).
    void DrawItem(wxDC& dc) override;
    // The focus rectangle of the last drawing; empty when none was drawn.
    wxRect m_rcLastFocus;

  protected:
    // Shows the menu with its top-left corner at pt (parent coordinates) and
    // returns the chosen command, or wxID_NONE.
    virtual int TrackMenu(wxMenu& menu, const wxPoint& ptParent);
    wxSize DoGetBestSize() const override;

  private:
    void BindEvents();

    wxMenu m_Menu;
    wxColour m_Mask;
    bool m_bDropped = false;
    bool m_bHasItems = false;
    bool m_bHasBitmap = false;
};
