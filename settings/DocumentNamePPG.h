#pragma once
// The "Filing::Document Name" page: the choices of the document-naming rule,
// with a preview of a name built from sample values by the one naming rule.

#include "settings/SettingsPage.h"

#include <vector>

class wxChoice;
class wxTextCtrl;

class CFilingPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 154,
        IDC_INVOICE = 1015,
        IDC_ACCOUNT_NUMBER = 1016,
        IDC_ACCOUNT_NAME = 1017,
        IDC_SEPARATOR = 1018,
        IDC_DATE_FORMAT = 1048,
        IDC_PREVIEW = 1051,
    };

    explicit CFilingPPG(wxWindow* pParent);

    void OnOK() override;
    void OnSelChangeSetting();
    void OnSelChangeSeparator();
    void BuildPreview();

    wxChoice* GetList(int id) const;
    wxTextCtrl* GetPreview() const { return m_pPreview; }

    wxString m_strSeparator;

  protected:
    void OnInitDialog() override;

  private:
    wxChoice* m_pSeparator = nullptr;
    wxChoice* m_pAccountNumber = nullptr;
    wxChoice* m_pAccountName = nullptr;
    wxChoice* m_pInvoice = nullptr;
    wxChoice* m_pDateFormat = nullptr;
    wxTextCtrl* m_pPreview = nullptr;
};

// The word separators the page offers, in its order: the name shown and the
// text stored.
struct CWordSeparator
{
    const char* m_pszName;
    const char* m_pszText;
};
const std::vector<CWordSeparator>& WordSeparators();
