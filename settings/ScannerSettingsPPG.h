#pragma once
// The "Scanner Settings" page: pixel type, resolutions, the scanner in use (a
// TWAIN source, or a WIA device when WIA is chosen) and the scan switches. A
// source or device chosen with the source button is kept at once; everything
// else is written only by OnOK.

#include "settings/SettingsPage.h"

#include <functional>
#include <memory>

class wxCheckBox;
class wxChoice;
class wxTextCtrl;
class CThemedButton;
class CTwainSession;

// The WIA side of the page: the chosen device's name and the device selection.
class CWiaDeviceSource
{
  public:
    virtual ~CWiaDeviceSource() = default;
    virtual wxString GetDeviceName() = 0;
    // Shows the device selection; the choice is kept at once.
    virtual void SelectDevice(wxWindow* pParent) = 0;
};
// How the page makes its WIA device source; without one the WIA source has no
// name and the selection does nothing.
void SetWiaDeviceSourceFactory(std::function<std::unique_ptr<CWiaDeviceSource>()> factory);

class CSettingsPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 106,
        IDC_SELECT_SOURCE = 1005,
        IDC_PIXEL_TYPE = 1007,
        IDC_X_RESOLUTION = 1008,
        IDC_Y_RESOLUTION = 1009,
        IDC_SOURCE_NAME = 1011,
        IDC_MEDIAN_FILTER = 1023,
        IDC_TWAIN_PROGRESS = 1024,
        IDC_COLLATE_REVERSE = 1025,
        IDC_SHOW_WHILE_SCANNING = 1026,
        IDC_USE_WIA = 1027,
        IDC_DISABLE_TWAIN_UI = 1050,
    };

    // ppTwain is the scan page's session holder; the sheet keeps a session in
    // it while the page lives.
    CSettingsPPG(wxWindow* pParent, std::unique_ptr<CTwainSession>* ppTwain);
    ~CSettingsPPG() override;

    void OnOK() override;
    void OnSelchangePixelType();
    void OnSelectSource();
    void OnUseWia();

    wxChoice* GetPixelTypeList() const { return m_pPixelType; }
    wxChoice* GetXResolutionList() const { return m_pXResolution; }
    wxChoice* GetYResolutionList() const { return m_pYResolution; }
    wxTextCtrl* GetSourceNameEdit() const { return m_pSourceName; }
    wxCheckBox* GetCheck(int id) const;

    wxString m_strScanSource;
    int m_bApplyMedianFilter = 1;
    int m_bCollateReverse = 1;
    int m_bDisableTwainUI = 1;
    int m_bTwainProgress = 0;
    int m_bShowWhileScanning = 1;
    int m_bUseWia = 0;

  protected:
    void OnInitDialog() override;

  private:
    void ReadControls();
    void WriteControls();
    void ApplyEnabling();
    wxString CurrentSourceName();

    std::unique_ptr<CTwainSession>* m_ppTwain = nullptr;
    std::unique_ptr<CWiaDeviceSource> m_pWia;
    wxChoice* m_pPixelType = nullptr;
    wxChoice* m_pXResolution = nullptr;
    wxChoice* m_pYResolution = nullptr;
    wxTextCtrl* m_pSourceName = nullptr;
    CThemedButton* m_pSelectSource = nullptr;
};
