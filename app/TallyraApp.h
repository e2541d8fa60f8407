#pragma once
// The application object: start-up, shutdown and the services other parts call
// (bills folder, help, enabling the main window, the Ghostscript prompt),
// offered to the lower folders through their application services.

#include <functional>
#include <memory>
#include <string>
#include <wx/app.h>

class CPropertyPage;
class CSessionEnd;
class CTallyraPS;
class wxHtmlHelpController;

// What the program's upper folders provide to the application object. The
// executable fills these in before the application starts; tests fill in their own.
struct CAppHooks
{
    std::function<CPropertyPage*(wxWindow* parent)> m_CreateScanPage;
    std::function<CPropertyPage*(wxWindow* parent)> m_CreateBillsPage;
    // Ghostscript probe and requirement dialog; the dialog returns TRUE when
    // "Remind me later" stayed checked.
    std::function<bool()> m_IsGhostscriptAvailable;
    std::function<bool(wxWindow* parent)> m_ShowGhostscriptDialog;
    // Lists the local scanners in the background once the sheet shows, so
    // that the first scan finds the list taken; only a program that scans
    // sets it.
    std::function<void()> m_StartScannerListing;
    // The tip of the day at start-up, when its setting says to show it.
    std::function<void(wxWindow* parent)> m_ShowTipAtStartUp;
    // The Ghostscript interpreter's product name and copyright text; FALSE when
    // the interpreter cannot be started.
    std::function<bool(std::string& strProduct, std::string& strCopyright)> m_GetGhostscriptProduct;
};

CAppHooks& AppHooks();

class CTallyraApp : public wxApp
{
  public:
    CTallyraApp();
    ~CTallyraApp() override;

    bool OnInit() override { return InitInstance(); }
    int OnExit() override;
    // A release build never shows the toolkit's assertion dialog: the failed
    // check goes to standard error and the diagnostic log, and the program goes on.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

    // Start-up and shutdown of the program; OnInit and OnExit run them.
    bool InitInstance();
    void ExitInstance();

    // The command line before the toolkit starts: "Unregister" (any case, after
    // "-" or "/") removes the launch registration. TRUE when the program must end.
    static bool HandleCommandLine(int argc, char** argv);

    std::string GetBillsFolder() const;

    void EnableMainWindow(bool bEnable);
    void ShowHelp();
    void PromptForGhostscript();

    CTallyraPS* GetMainSheet() const { return m_pMainSheet; }
    CPropertyPage* GetScanPage() const { return m_pScanPage; }
    CPropertyPage* GetBillsPage() const { return m_pBillsPage; }

    // The session ends (logout, shutdown): the open dialogs are cancelled,
    // then the sheet closes as the user would close it, so that its
    // placement and the bills folder are saved.
    void EndSession();
    bool SessionEnding() const;

  private:
    void OnFirstPaint();

    std::unique_ptr<CSessionEnd> m_pSessionEnd;
    CTallyraPS* m_pMainSheet = nullptr;
    CPropertyPage* m_pScanPage = nullptr;
    CPropertyPage* m_pBillsPage = nullptr;
    wxHtmlHelpController* m_pHelp = nullptr;
    bool m_bBillsFolderSet = false;
    wxString m_strProductName;
};

wxDECLARE_APP(CTallyraApp);
