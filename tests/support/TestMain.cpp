// Test entry point: every test process gets a fresh profile, temporary folder
// and home, a prompt service that fails on any prompt no test expected, and the
// toolkit (with a display when one is there, under xvfb-run).

#include "core/Profile.h"
#include "platform/prompt/PromptService.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>

namespace
{

bool g_bHaveDisplay = false;

class CFailingPrompts : public prompt::CPromptService
{
  public:
    int MessageBox(const prompt::MessageRequest& request) override
    {
        ADD_FAILURE() << "unexpected message box: " << request.m_strText;
        return prompt::IDCANCEL;
    }
    bool ChooseFile(const prompt::FileRequest& request, std::vector<wxString>&) override
    {
        ADD_FAILURE() << "unexpected file dialog: " << request.m_strTitle;
        return false;
    }
    bool ChooseFolder(const prompt::FolderRequest& request, wxString&) override
    {
        ADD_FAILURE() << "unexpected folder dialog: " << request.m_strTitle;
        return false;
    }
};

std::string MakeProcessFolder(const char* what)
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tallyra-" + what + "-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string("/tmp");
}

} // namespace

// A plain application object; the application's own tests link their own.
__attribute__((weak)) wxApp* CreateTestApplication()
{
    return new wxApp();
}

bool HaveDisplay()
{
    return g_bHaveDisplay;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string home = MakeProcessFolder("home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    std::string tmp = MakeProcessFolder("tmp");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // A private SANE configuration folder (the test backend alone), so that a
    // test may give the backend a test.conf without touching other processes.
    std::string sane = tmp + "/sane";
    std::filesystem::create_directories(sane);
    WriteWholeFile(sane + "/dll.conf", "test\n");
    ::setenv("SANE_CONFIG_DIR", sane.c_str(), 1);
    ReloadProfile();

    prompt::SetPromptService(std::make_unique<CFailingPrompts>());

    // The application object exists for the windows; its start-up runs only in
    // the tests that call it.
    wxApp::SetInstance(CreateTestApplication());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    const char* display = std::getenv("DISPLAY");
    if (display && *display && wxEntryStart(wxArgc, wxArgv))
    {
        g_bHaveDisplay = true;
        wxInitAllImageHandlers();
        // Toolkit messages go to stderr, never into a modal dialog no test answers.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }

    int result;
    {
        // Windows and CallAfter need a running event loop object.
        wxEventLoopBase* loop = g_bHaveDisplay ? wxTheApp->GetTraits()->CreateEventLoop() : nullptr;
        wxEventLoopActivator activate(loop);
        result = RUN_ALL_TESTS();
        delete loop;
    }

    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::remove_all(tmp, ec);
    return result;
}
