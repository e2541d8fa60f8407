#pragma once
// The program's push button with a small picture left of its caption (centred
// when there is no caption), drawn by the program in the desktop theme's look
// (wxRendererNative): hot while the mouse rests on it, pressed, disabled with
// a greyed picture, and a focus rectangle. It takes the focus, clicks on
// Space and Enter, and shows on the accessibility bus as a push button named
// by its caption, or by its tooltip when it has no caption. Clicks reach the
// parent as wxEVT_BUTTON with the button's id.

#include "controls/DrawnButton.h"

class CThemedButton : public CDrawnButton
{
  public:
    CThemedButton() = default;
    CThemedButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel = wxString(),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long lStyle = 0);
    bool Create(wxWindow* pParent, wxWindowID id, const wxString& strLabel = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long lStyle = 0);

    // The picture: image 0 of the bitmap resource cut into cx x cy images,
    // the mask colour transparent. FALSE, and the caption alone, when the
    // resource cannot be loaded.
    bool SetBitmap(unsigned uBitmapId, int cx, int cy,
                   const wxColour& mask = wxColour(192, 192, 192));
    bool SetBitmap(const wxBitmap& strip, int cx, int cy,
                   const wxColour& mask = wxColour(192, 192, 192));

    bool HasBitmap() const { return m_Normal.IsOk(); }
    bool IsPressed() const { return m_bPressed && m_bPressedInside; }
    wxSize GetImageSize() const { return wxSize(m_iImageWidth, m_iImageHeight); }

    // Draws the button as it looks now (the paint handler; tests draw into a
    // memory DC).
    void DrawItem(wxDC& dc) override;

    // What the window's drawing did last (tests): where the picture and the
    // caption went, and the focus rectangle (empty when none was drawn).
    wxPoint m_ptLastImage{-1, -1};
    wxPoint m_ptLastCaption{-1, -1};
    wxRect m_rcLastFocus;

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void BindEvents();

    int m_iImageWidth = 0;
    int m_iImageHeight = 0;
    bool m_bPressedInside = false;
};
