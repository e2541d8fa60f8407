#pragma once
// What the folders below the application need of the running program: the
// bills folder, help, the About box, and the main, scan-page and viewer windows.
// The application fills these in at start-up; without it (tests of the lower
// folders) the bills folder is plain data and the calls do nothing.

#include <functional>
#include <string>

class wxWindow;

struct CAppServices
{
    // The root of the document tree; the bills folder settings page changes it
    // and the application writes it to the profile at the end of the session.
    std::string m_strBillsFolder;
    std::function<void()> m_ShowHelp;
    std::function<void(wxWindow* parent)> m_ShowAbout;
    std::function<void(bool bEnable)> m_EnableMainWindow;
    std::function<wxWindow*()> m_GetMainWindow;
    std::function<wxWindow*()> m_GetScanPage;
    // The scan page's image viewer window, when it exists.
    std::function<wxWindow*()> m_GetViewerWindow;
};

CAppServices& AppServices();

std::string GetBillsFolder();
void SetBillsFolder(const std::string& strFolder);
void ShowHelp();
void ShowAbout(wxWindow* parent);
bool CanShowAbout();
void EnableMainWindow(bool bEnable);
// The main sheet, or the application's top window when there is no sheet.
wxWindow* GetMainWindow();
wxWindow* GetScanPageWindow();
wxWindow* GetViewerWindow();
