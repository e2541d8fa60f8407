#pragma once
// A page of the settings sheet that builds its controls and shows its values
// the first time it is shown, and writes them only when the sheet is closed
// with OK; a page that was never shown writes nothing.

#include "controls/PropertyPage.h"

class CSettingsPage : public CPropertyPage
{
  public:
    CSettingsPage(wxWindow* pParent, const wxString& strCaption, wxWindowID id)
        : CPropertyPage(pParent, strCaption, id)
    {
    }

    void EnsureInitialized()
    {
        if (!m_bInitialized)
        {
            m_bInitialized = true;
            OnInitDialog();
        }
    }
    bool IsInitialized() const { return m_bInitialized; }

    // The sheet was closed with OK after the page was shown.
    virtual void OnOK() {}

  protected:
    virtual void OnInitDialog() = 0;

  private:
    bool m_bInitialized = false;
};
