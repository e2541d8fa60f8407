// The program's entry point: wires the pages and services of the upper folders
// into the application object, then runs it.

#include "app/AboutDlg.h"
#include "app/TallyraApp.h"
#include "app/TipOfTheDayDlg.h"
#include "controls/PropertyPage.h"
#include "core/AppServices.h"
#include "devices/ScannerListing.h"
#include "documents/GhostscriptDlg.h"
#include "documents/GhostscriptDll.h"
#include "scanning/DocumentNaming.h"
#include "scanning/DocumentViewer.h"
#include "scanning/Filing.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "settings/ExternalViewer.h"
#include "settings/PostProcessing.h"
#include "settings/SettingsSheet.h"
#include "settings/WiaDeviceSource.h"
#include "viewer/ImageViewer.h"
#include "viewer/ImageViewerHost.h"
#include "viewer/ViewBillsPPG.h"

#include <wx/app.h>

namespace
{

// Only stores callbacks. main calls it before wxEntry has started the toolkit, so windows are made
// later, inside the lambdas, when the program invokes them.
void InstallHooks()
{
    CAppHooks& hooks = AppHooks();
    AppServices().m_ShowAbout = [](wxWindow* parent) { ShowAboutBox(parent); };
    hooks.m_ShowTipAtStartUp = [](wxWindow* parent) { CTipOfTheDayDlg::ShowAtStartUp(parent); };
    hooks.m_StartScannerListing = [] { StartScannerListing(); };
    hooks.m_IsGhostscriptAvailable = [] { return IsGhostscriptAvailable(); };
    hooks.m_GetGhostscriptProduct = [](std::string& strProduct, std::string& strCopyright)
    { return GetGhostscriptProduct(strProduct, strCopyright); };
    hooks.m_ShowGhostscriptDialog = [](wxWindow* parent) { return CGhostscriptDlg::Show(parent); };
    AppServices().m_GetViewerWindow = [] { return CImageViewerHost::GetOpenViewerWindow(); };
    // Each call builds a new host and hands its ownership to the caller through the unique_ptr.
    SetDocumentViewerFactory([] { return std::make_unique<CImageViewerHost>(); });
    CImageViewer::SetExternalViewerFunction([](const std::string& strPath)
                                            { return OpenInExternalViewer(strPath); });
    SetWiaDeviceSourceFactory([] { return MakeWiaDeviceSource(); });
    hooks.m_CreateScanPage = [](wxWindow* parent) -> CPropertyPage*
    {
        auto* page = new CTallyraPPG(parent);
        AttachScanFlow(*page);
        // The pointer is captured by value because the local variable is gone by the time the
        // command arrives. The settings sheet thus acts on the same page that holds the handler.
        page->SetCommandHandler(CTallyraPPG::ID_SETTINGS, [page] { RunSettingsSheet(*page); });
        return page;
    };
    SetPostProcessingRunner(
        [](const std::string& strDocument, const CBatchJobItem& fields)
        {
            // The fields are matched by position, and most are strings, so two swapped ones would
            // still compile. The date is turned into text here.
            RunPostProcessing({strDocument, fields.m_strAccountName, fields.m_strAccountNumber,
                               fields.m_strInvoiceNumber, FormatDocumentDate(fields.m_dtDate),
                               fields.m_strNotes});
        });
    hooks.m_CreateBillsPage = [](wxWindow* parent) -> CPropertyPage*
    {
        // Set before the page is constructed, so the viewer function is already there in its
        // constructor. Creating another page just sets an equivalent function again.
        CViewBillsPPG::SetExternalViewerFunction([](const std::string& strPath)
                                                 { return OpenInExternalViewer(strPath); });
        return new CViewBillsPPG(parent);
    };
}

} // namespace

int main(int argc, char** argv)
{
    // "Unregister" ends the program before any window or setting exists.
    if (CTallyraApp::HandleCommandLine(argc, argv))
        return 0;
    // The hooks must be in place before wxEntry, which runs the application's start-up and event
    // loop and returns only when the program ends.
    InstallHooks();
    // wxEntry uses an instance set beforehand instead of creating one, and the toolkit deletes it
    // at shutdown, hence the plain new.
    wxApp::SetInstance(new CTallyraApp());
    return wxEntry(argc, argv);
}
