/*
 * Takes the program from start-up to exit and offers help, window enabling and the Ghostscript
 * prompt along the way. Services go out to other code through AppServices, while pages and dialogs
 * come in through AppHooks, which must be filled before InitInstance reads them. InitInstance
 * settles language and bills folder before it builds the sheet, and the sheet's first showing
 * leads to the start-up prompts. The sheet's pointer is cleared when the window is destroyed, so
 * code that can run late has to test it.
 */
#include "app/TallyraApp.h"

#include "app/HelpPageFilter.h"
#include "app/SessionEnd.h"
#include "app/TallyraPS.h"
#include "controls/PropertyPage.h"
#include "core/AppServices.h"
#include "core/CmdLineOptions.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "core/ProgramPaths.h"
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "platform/stillimage/StillImage.h"
#include "resources/Resources.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/stdpaths.h>

wxIMPLEMENT_APP_NO_MAIN(CTallyraApp);

// A static inside the function is built on the first call, so the hooks can be filled at any time,
// even before main runs.
CAppHooks& AppHooks()
{
    static CAppHooks hooks;
    return hooks;
}

// The lambdas read the members when they are called, not now: until InitInstance has built the
// sheet, the two getters return null.
CTallyraApp::CTallyraApp()
{
    CAppServices& services = AppServices();
    services.m_ShowHelp = [this] { ShowHelp(); };
    services.m_EnableMainWindow = [this](bool bEnable) { EnableMainWindow(bEnable); };
    services.m_GetMainWindow = [this]() -> wxWindow* { return m_pMainSheet; };
    services.m_GetScanPage = [this]() -> wxWindow* { return m_pScanPage; };
}

// The services hold lambdas that captured this object; a call after its end would reach freed
// memory, so they are emptied here.
CTallyraApp::~CTallyraApp()
{
    CAppServices& services = AppServices();
    services.m_ShowHelp = nullptr;
    services.m_EnableMainWindow = nullptr;
    services.m_GetMainWindow = nullptr;
    services.m_GetScanPage = nullptr;
}

std::string CTallyraApp::GetBillsFolder() const
{
    return ::GetBillsFolder();
}

// The arguments are joined with single spaces, as in "tallyra -Unregister". An argument that
// itself contains a space can no longer be told from two.
bool CTallyraApp::HandleCommandLine(int argc, char** argv)
{
    // The whole command line, the program's own path included.
    std::string text;
    for (int i = 0; i < argc; ++i)
    {
        if (i)
            text += ' ';
        text += argv[i];
    }
    CCmdLineOptions options(text.c_str(), false);
    if (!options.HasOption("Unregister"))
        return false;
    CStillImage sti;
    // InitInstance registers under the same English name whatever the language in use, so the
    // entry is found here again.
    sti.UnregisterLaunchApplication(std::string(res::EnglishString(105).utf8_str()));
    return true;
}

bool CTallyraApp::InitInstance()
{
    // Product name before any language switch.
    m_strProductName = res::String(105);
    SetAppName("Tallyra");
    SetVendorName("QVX");
    prompt::SetDefaultCaption(m_strProductName);
    // First of all: a session may end at any moment from here on. The signal
    // is handled in the event loop, once the sheet exists.
    m_pSessionEnd = std::make_unique<CSessionEnd>();
    SetSignalHandler(SIGTERM, [](int) { wxGetApp().EndSession(); });

    // "ESP" in any case switches every text to the Spanish catalog next to the
    // program; without it English stays, and nothing is reported.
    wxString language = ReadSetting(settings::Language, "ENU");
    if (language.IsSameAs("ESP", false))
        res::UseLanguage("es", ProgramFolder());

    // A registered PNG handler is taken as the sign that all handlers are there, which avoids
    // adding them twice in one process.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();

    // Scanner-button launches; failures are silent.
    std::string program = ProgramPath();
    if (!program.empty())
        CStillImage().RegisterLaunchApplication(std::string(res::EnglishString(105).utf8_str()),
                                                program, res::IconPng(128));

    SetBillsFolder(
        std::string(ReadSetting(settings::MyBillsRootDir, wxString::FromUTF8(DefaultBillsFolder()))
                        .utf8_str()));
    // Allows ExitInstance to write the folder back. Without the flag, an exit before this point
    // would store a folder that was never read from the settings.
    m_bBillsFolderSet = true;

    EnsureRepository(::GetBillsFolder());

    m_pMainSheet = new CTallyraPS();
    wxWindow* book = m_pMainSheet->GetNotebook();
    CAppHooks& hooks = AppHooks();
    m_pScanPage = hooks.m_CreateScanPage ? hooks.m_CreateScanPage(book) : nullptr;
    m_pBillsPage = hooks.m_CreateBillsPage ? hooks.m_CreateBillsPage(book) : nullptr;
    // AddPage selects the first page it gets, so the sheet opens on the scan page, or on the bills
    // page when no scan page was created.
    if (m_pScanPage)
        m_pMainSheet->AddPage(m_pScanPage);
    if (m_pBillsPage)
        m_pMainSheet->AddPage(m_pBillsPage);
    m_pMainSheet->SetFirstPaintAction([this] { OnFirstPaint(); });
    if (CanShowAbout())
        m_pMainSheet->SetAboutAction([this] { ShowAbout(m_pMainSheet); });
    m_pMainSheet->Bind(wxEVT_DESTROY,
                       [this](wxWindowDestroyEvent& e)
                       {
                           e.Skip();
                           // Destroy events of child windows travel up to the sheet as well; only
                           // the sheet's own may clear the pointers. The pages are its descendants
                           // and go with it.
                           if (e.GetEventObject() == m_pMainSheet)
                           {
                               m_pMainSheet = nullptr;
                               m_pScanPage = nullptr;
                               m_pBillsPage = nullptr;
                           }
                       });
    // InitSheet measures the sheet with its pages in it, so it follows AddPage; it comes before
    // Show so that the window appears at its stored place.
    m_pMainSheet->InitSheet();
    SetTopWindow(m_pMainSheet);
    m_pMainSheet->Show();
    if (m_pScanPage && hooks.m_StartScannerListing)
        hooks.m_StartScannerListing();
    return true;
}

// Has no effect before InitInstance creates m_pSessionEnd or after OnExit releases it. A repeated
// signal changes nothing, as Begin ignores a second call.
void CTallyraApp::EndSession()
{
    if (!m_pSessionEnd)
        return;
    m_pSessionEnd->Begin(
        [this]
        {
            // Forced closing cannot be vetoed, but the close event is still sent, and the sheet
            // writes its placement on it.
            if (m_pMainSheet)
                m_pMainSheet->Close(true);
            // The sheet is deleted at the next idle time, which nothing else may
            // bring.
            wxWakeUpIdle();
        });
}

bool CTallyraApp::SessionEnding() const
{
    return m_pSessionEnd && m_pSessionEnd->Ending();
}

int CTallyraApp::OnExit()
{
    ExitInstance();
    // Released before the toolkit shuts down, because its destructor unregisters a modal dialog
    // hook. From here on SessionEnding returns false.
    m_pSessionEnd.reset();
    return wxApp::OnExit();
}

void CTallyraApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func,
                                  const wxChar* cond, const wxChar* msg)
{
#ifndef NDEBUG
    wxApp::OnAssertFailure(file, line, func, cond, msg);
#else
    const wxString text = wxString::Format("%s(%d): %s: check \"%s\" failed: %s", file, line,
                                           func ? func : L"", cond ? cond : L"", msg ? msg : L"");
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::fprintf(stderr, "%s\n", utf8.data());
    // The text is passed as an argument and not as the format, since a failed condition such as "a
    // % b" may hold percent signs.
    GetDebugLog().Write("%s", utf8.data());
#endif
}

void CTallyraApp::ExitInstance()
{
    if (m_pMainSheet)
    {
        // Destroy on a frame may delete it only later, at idle time, so the pointer is cleared
        // here and not left to the destroy event.
        m_pMainSheet->Destroy();
        m_pMainSheet = nullptr;
    }
    delete m_pHelp;
    m_pHelp = nullptr;
    if (!res::LanguageInUse().empty())
        res::UseEnglish();
    if (m_bBillsFolderSet)
        WriteSetting(settings::MyBillsRootDir, wxString::FromUTF8(::GetBillsFolder()));
    m_bBillsFolderSet = false;
}

void CTallyraApp::EnableMainWindow(bool bEnable)
{
    if (m_pMainSheet)
        m_pMainSheet->Enable(bEnable);
    if (wxWindow* viewer = GetViewerWindow())
        viewer->Enable(bEnable);
}

namespace
{

// The help book of the language in use next to the program, else the English one.
std::string DefaultHelpBook()
{
    // With "es" in use, tallyra-es.htb is taken if it exists, else tallyra.htb. The existence of
    // the English book is not tested here; ShowHelp does that.
    std::string language = res::LanguageInUse();
    if (!language.empty())
    {
        std::string book = files::JoinPath(ProgramFolder(), "tallyra-" + language + ".htb");
        if (files::IsRegularFile(book))
            return book;
    }
    return files::JoinPath(ProgramFolder(), "tallyra.htb");
}

} // namespace

void CTallyraApp::ShowHelp()
{
    wxString path = ReadSetting(settings::HelpFile, wxString::FromUTF8(DefaultHelpBook()));
    if (!files::IsRegularFile(std::string(path.utf8_str())))
    {
        prompt::MessageBox(path, prompt::MB_OK | prompt::MB_ICONERROR, m_pMainSheet);
        return;
    }
    // The controller is created on the first request and kept until ExitInstance. The path is read
    // anew on each call, so a changed setting works without a restart.
    if (!m_pHelp)
    {
        // The help book is a zip archive of its pages.
        static bool s_bArchives = false;
        if (!s_bArchives)
        {
            // Both lists belong to the whole process and take ownership of what is added, so the
            // static flag, not m_pHelp, guards them.
            wxFileSystem::AddHandler(new wxArchiveFSHandler);
            wxHtmlWindow::AddFilter(new CHelpPageFilter);
            s_bArchives = true;
        }
        m_pHelp = new wxHtmlHelpController(wxHF_DEFAULT_STYLE, m_pMainSheet);
    }
    if (m_pHelp->AddBook(wxFileName(path)))
        m_pHelp->Display("Introduction.htm");
}

// The setting is read before Ghostscript is probed, so a silenced prompt does not cost a probe.
// Only a dialog that returns false stores 0, which keeps the prompt away at later starts.
void CTallyraApp::PromptForGhostscript()
{
    if (ReadSetting(settings::GhostscriptPrompt, 1) == 0)
        return;
    CAppHooks& hooks = AppHooks();
    if (!hooks.m_IsGhostscriptAvailable || !hooks.m_ShowGhostscriptDialog)
        return;
    if (hooks.m_IsGhostscriptAvailable())
        return;
    if (!hooks.m_ShowGhostscriptDialog(m_pMainSheet))
        WriteSetting(settings::GhostscriptPrompt, 0);
}

void CTallyraApp::OnFirstPaint()
{
    // A session that ended before the first paint shows nothing more.
    if (SessionEnding() || !m_pMainSheet)
        return;
    PromptForGhostscript();
    // Tested again because the prompt's modal dialog runs an event loop, during which the session
    // can end and the sheet can be destroyed.
    if (AppHooks().m_ShowTipAtStartUp && m_pMainSheet && !SessionEnding())
        AppHooks().m_ShowTipAtStartUp(m_pMainSheet);
}
