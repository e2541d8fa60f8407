/*
 * Forwards calls from lower-level code to hooks kept in one process-wide struct. An unset hook
 * turns its call into a no-op or a null result, so callers need not test first.
 */
#include "core/AppServices.h"

#include <wx/app.h>

CAppServices& AppServices()
{
    static CAppServices services;
    return services;
}

std::string GetBillsFolder()
{
    return AppServices().m_strBillsFolder;
}

void SetBillsFolder(const std::string& strFolder)
{
    AppServices().m_strBillsFolder = strFolder;
}

void ShowHelp()
{
    if (AppServices().m_ShowHelp)
        AppServices().m_ShowHelp();
}

bool CanShowAbout()
{
    return static_cast<bool>(AppServices().m_ShowAbout);
}

void ShowAbout(wxWindow* parent)
{
    if (AppServices().m_ShowAbout)
        AppServices().m_ShowAbout(parent);
}

void EnableMainWindow(bool bEnable)
{
    if (AppServices().m_EnableMainWindow)
        AppServices().m_EnableMainWindow(bEnable);
}

wxWindow* GetMainWindow()
{
    // A hook that is set but returns null falls through too, so the application's top window
    // stands in until there is a main window.
    if (AppServices().m_GetMainWindow)
        if (wxWindow* window = AppServices().m_GetMainWindow())
            return window;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

wxWindow* GetScanPageWindow()
{
    return AppServices().m_GetScanPage ? AppServices().m_GetScanPage() : nullptr;
}

wxWindow* GetViewerWindow()
{
    return AppServices().m_GetViewerWindow ? AppServices().m_GetViewerWindow() : nullptr;
}
