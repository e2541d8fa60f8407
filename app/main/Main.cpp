// The program's entry point: wires the pages and services of the upper folders
// into the application object, then runs it.

#include "app/AboutDlg.h"
#include "app/PropertyPage.h"
#include "app/TallyraApp.h"
#include "app/TipOfTheDayDlg.h"
#include "documents/GhostscriptDll.h"
#include "scanning/TallyraPPG.h"

#include <wx/app.h>

namespace
{

void InstallHooks()
{
    CAppHooks& hooks = AppHooks();
    hooks.m_ShowAbout = [](wxWindow* parent) { ShowAboutBox(parent); };
    hooks.m_ShowTipAtStartUp = [](wxWindow* parent) { CTipOfTheDayDlg::ShowAtStartUp(parent); };
    hooks.m_IsGhostscriptAvailable = [] { return IsGhostscriptAvailable(); };
    hooks.m_CreateScanPage = [](wxWindow* parent) -> CPropertyPage* {
        return new CTallyraPPG(parent);
    };
    hooks.m_CreateBillsPage = [](wxWindow* parent) -> CPropertyPage* {
        return new CPropertyPage(parent, "Bills");
    };
}

} // namespace

int main(int argc, char** argv)
{
    // "Unregister" ends the program before any window or setting exists.
    if (CTallyraApp::HandleCommandLine(argc, argv))
        return 0;
    InstallHooks();
    wxApp::SetInstance(new CTallyraApp());
    return wxEntry(argc, argv);
}
