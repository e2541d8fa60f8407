#pragma once
// The base of the program's own push buttons: a control drawn by the program
// (DrawItem) that is hot while the mouse rests on it, takes the focus, clicks
// as wxEVT_BUTTON to its parent, clicks on the Alt mnemonic of its caption
// ("Add to &Batch": Alt+B) as a native button does, and shows on the
// accessibility bus as a push button named by its caption, or by its tooltip
// when it has no caption, whose one action clicks it.

#include "controls/KeptAttributes.h"

#include <wx/bitmap.h>
#include <wx/control.h>

typedef struct _GtkWidget GtkWidget;

class CDrawnButton : public wxControl
{
  public:
    ~CDrawnButton() override;

    void SetLabel(const wxString& strLabel) override;
    bool Enable(bool bEnable = true) override;
    // The toolkit's look for a control, asked once (every paint asks for it).
    wxVisualAttributes GetDefaultAttributes() const override;

    bool IsHot() const { return m_bHot; }
    const wxBitmap& GetImage() const { return m_Normal; }
    const wxBitmap& GetDisabledImage() const { return m_Disabled; }

    // Draws the button as it looks now (the paint handler; tests draw into a
    // memory DC).
    virtual void DrawItem(wxDC& dc) = 0;

  protected:
    CDrawnButton() = default;

    // Creates the window with the events every drawn button shares: painting,
    // hot tracking and repainting on focus changes.
    bool CreateButton(wxWindow* pParent, wxWindowID id, const wxString& strLabel,
                      const wxPoint& pos, const wxSize& size, long lStyle);
    void DoSetToolTip(wxToolTip* pTip) override;
    // Sends wxEVT_BUTTON with the button's id.
    void Click();
    // Moves the focus for Tab, Shift+Tab and the arrows in keys; TRUE when it moved.
    bool NavigateByKey(const wxKeyEvent& event, std::initializer_list<int> keys);
    // The picture and its greyed copy from the first size.x x size.y image of source.
    void SetImages(const wxBitmap& source, const wxSize& size, const wxColour& mask);

    wxBitmap m_Normal;
    wxBitmap m_Disabled;
    bool m_bHot = false;
    bool m_bPressed = false;

  private:
    void UpdateAccessibleName();
    // Registers the caption's mnemonic with the top-level window.
    void UpdateMnemonic();
    void ForgetMnemonic();

    unsigned m_uMnemonicKey = 0;            // the key value registered, 0 for none
    GtkWidget* m_pMnemonicWindow = nullptr; // where it is registered (weak)
    CKeptAttributes m_Attributes{*this};
};
