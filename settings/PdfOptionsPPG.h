#pragma once
// The "Image Viewer::PDF Options" page: colour depth and resolution at which
// PDF pages are rendered for display.

#include "settings/SettingsPage.h"

class wxChoice;
class CThemedButton;

class CPDFDisplayPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 224,
        IDC_COLOR_DEPTH = 1015,
        IDC_RESET = 1048,
        IDC_RESOLUTION = 1085,
    };

    explicit CPDFDisplayPPG(wxWindow* pParent);

    void OnOK() override;
    // Selects 1 bit and 200 dpi; nothing is written until OK.
    void OnResetDefaults();

    wxChoice* GetColorDepthList() const { return m_pColorDepth; }
    wxChoice* GetResolutionList() const { return m_pResolution; }

  protected:
    void OnInitDialog() override;

  private:
    wxChoice* m_pColorDepth = nullptr;
    wxChoice* m_pResolution = nullptr;
    CThemedButton* m_pReset = nullptr;
};
