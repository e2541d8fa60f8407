#pragma once
// The About box: banner, product name, version, copyright, the web site and
// support links (settings), the credits of the libraries the program uses, and
// Check for Update.

#include "app/AboutCredits.h"

#include <wx/dialog.h>

class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxStaticText;

class CAboutDlg : public wxDialog
{
  public:
    // Control ids of the design.
    enum
    {
        ID_BANNER = 1072,
        ID_PRODUCT = 1018,
        ID_VERSION = 1040,
        ID_WEB_LINK = 1004,
        ID_SUPPORT_LINK = 1006,
        ID_CREDITS = 1114,
        ID_CHECK_UPDATE = 1091,
    };

    // The credits are built once, here. Without a parent the dialog is no
    // window's child (ShowAboutBox runs it over its caller's window).
    explicit CAboutDlg(wxWindow* pParent = nullptr);

    const wxString& GetCredits() const { return m_strCredits; }
    const wxString& GetVersionText() const { return m_strVersion; }

    // The link handlers (a click on either link).
    void OnWebLink();
    void OnSupportLink();
    // Check for Update.
    void OnCheckForUpdate();

  private:
    void Layout_();

    wxString m_strVersion;
    wxString m_strCredits;
    wxString m_strWebSite;
    wxString m_strSupport;
};

// Shows the About box modally (the main sheet's context menu, the scan page, the viewer).
void ShowAboutBox(wxWindow* pParent);
