#pragma once
// The "Page Size" page: the scan area as a named paper size, "Default" (the
// scanner decides) or a custom width and height in inches.

#include "settings/SettingsPage.h"

class wxListBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CPageSizePPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 207,
        IDC_PAGE_SIZE_LIST = 1089,
        IDC_WIDTH = 1099,
        IDC_WIDTH_LABEL = 1101,
        IDC_HEIGHT = 1102,
        IDC_HEIGHT_LABEL = 1104,
        IDC_CUSTOM = 1105,
        IDC_NAMED = 1106,
    };
    // Range of typed sizes, inches.
    static constexpr double kMinInches = 0.01;
    static constexpr double kMaxInches = 30.0;

    explicit CPageSizePPG(wxWindow* pParent);

    // Both edits must hold a size within range, whichever mode is chosen.
    bool OnKillActive() override;
    void OnOK() override;
    // A click on either radio button.
    void OnPageSizeKind();

    wxListBox* GetList() const { return m_pList; }
    wxRadioButton* GetCustomRadio() const { return m_pCustom; }
    wxRadioButton* GetNamedRadio() const { return m_pNamed; }
    wxTextCtrl* GetWidthEdit() const { return m_pWidth; }
    wxTextCtrl* GetHeightEdit() const { return m_pHeight; }

    double m_fCustomWidth = 8.5;
    double m_fCustomHeight = 11.0;

  protected:
    void OnInitDialog() override;

  private:
    void SelectByLabel(unsigned uStringId);
    void EnableForMode();

    wxListBox* m_pList = nullptr;
    wxStaticText* m_pWidthLabel = nullptr;
    wxStaticText* m_pHeightLabel = nullptr;
    wxTextCtrl* m_pWidth = nullptr;
    wxTextCtrl* m_pHeight = nullptr;
    wxRadioButton* m_pNamed = nullptr;
    wxRadioButton* m_pCustom = nullptr;
};
