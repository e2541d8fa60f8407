#pragma once
// The "Image Viewer::Image Options" page: the viewer's scale algorithm and
// fit mode, and the external viewer command for TIFF documents. Browse stores
// its folder at once and Reset empties the stored command at once; the rest
// is written only by OnOK.

#include "settings/SettingsPage.h"

class wxChoice;
class wxTextCtrl;
class CThemedButton;

class CImagingPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 107,
        IDC_SCALE_ALGORITHM = 1013,
        IDC_FIT_TO = 1014,
        IDC_EXTERNAL_VIEWER = 1038,
        IDC_BROWSE = 1047,
        IDC_RESET = 1048,
        kMaxExternalViewer = 4096,
    };

    explicit CImagingPPG(wxWindow* pParent);

    void OnOK() override;
    void OnBrowse();
    void OnResetDefaults();

    wxChoice* GetFitList() const { return m_pFitTo; }
    wxChoice* GetScaleList() const { return m_pScale; }
    wxTextCtrl* GetExternalViewerEdit() const { return m_pExternalViewer; }

    wxString m_strExternalViewer;

  protected:
    void OnInitDialog() override;

  private:
    wxTextCtrl* m_pExternalViewer = nullptr;
    CThemedButton* m_pBrowse = nullptr;
    wxChoice* m_pFitTo = nullptr;
    wxChoice* m_pScale = nullptr;
    CThemedButton* m_pReset = nullptr;
};
