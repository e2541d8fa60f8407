#pragma once
// The Ghostscript requirement dialog: tells the user that PDF files need the
// GPL Ghostscript interpreter, which is installed separately, and offers
// links to get it, to its licence and to its source. Start-up shows it while
// the library is missing and the user has not turned the reminder off.

#include <string>
#include <vector>
#include <wx/dialog.h>

class wxCheckBox;
class wxTextCtrl;

// One clickable range of the text, in the text control's positions (a line
// break counts as one position): [m_lStart, m_lEnd). The address is a web
// address, or the software installer's.
struct CLinkRange
{
    long m_lStart = 0;
    long m_lEnd = 0;
    std::string m_strUrl;
};

// The addresses of the links that contain position lPos.
std::vector<std::string> LinksAt(const std::vector<CLinkRange>& links, long lPos);

class CGhostscriptDlg : public wxDialog
{
  public:
    // Control ids of the design.
    enum
    {
        ID_CLOSE = 1,
        ID_DOWNLOAD_NOW = 2,
        ID_TEXT = 1087,
        ID_REMIND = 1093,
    };

    // Built-in defaults of "Settings"`GPLLicenseURL`, `GPLGhostscriptSourceURL`,
    // `GPLGhostscriptURL` and `GPLGhostscriptAlternateURL`.
    static constexpr char kDefaultLicenseURL[] = "https://www.gnu.org/licenses/gpl-3.0.html";
    static constexpr char kDefaultSourceURL[] = "https://github.com/ArtifexSoftware/ghostpdl";
    static constexpr char kDefaultDownloadURL[] = "https://ghostscript.com/releases/gsdnld.html";
    static constexpr char kDefaultAlternateURL[] =
        "https://github.com/ArtifexSoftware/ghostpdl-downloads/releases";

    // How this system installs the library: the distribution's package, the
    // command that installs it, and the address that shows the package in the
    // desktop's software installer (offered only where a program handles it).
    static constexpr char kPackage[] = "libgs10";
    static constexpr char kInstallCommand[] = "sudo apt install libgs10";
    static constexpr char kInstallerScheme[] = "apt";
    static constexpr char kInstallerURL[] = "apt://libgs10";

    // Reads the four addresses; the reminder box starts checked.
    explicit CGhostscriptDlg(wxWindow* pParent);

    // Runs the dialog modally over pParent; TRUE when "Remind me later"
    // stayed checked.
    static bool Show(wxWindow* pParent);

    // Opens every link at the position; the dialog stays.
    void OpenLinksAt(long lPos);
    // Opens the download address; the dialog stays.
    void OnDownloadNow();
    // Close, Esc and the close box: the box's state becomes the remind flag.
    void OnClose();

    bool GetRemind() const { return m_bRemind; }
    const std::vector<CLinkRange>& GetLinks() const { return m_links; }
    wxTextCtrl* GetTextControl() const { return m_pText; }
    wxCheckBox* GetRemindBox() const { return m_pRemind; }

  private:
    void FillText();
    void AppendPiece(const wxString& strText, const std::string& strUrl = std::string());
    void OnTextMouse(wxMouseEvent& event);

    wxTextCtrl* m_pText = nullptr;
    wxCheckBox* m_pRemind = nullptr;
    std::vector<CLinkRange> m_links;
    bool m_bRemind = true;
    std::string m_strLicenseURL;
    std::string m_strSourceURL;
    std::string m_strDownloadURL;
    std::string m_strAlternateURL;
};
