// scan_first_page [RUNS] [--without-start-up-list]: Scan New to its first page through the
// program's own scan flow, against SANE's test backend alone and against Debian's default backend
// list (/etc/sane.d as installed, every backend's own configuration with it) plus the test backend;
// with TWAIN (our manager library, as the program loads it) and with WIA (our device manager). Each
// measure is a session of its own (a process with a fresh profile): its first
// Scan New and its second; then a later session with the same profile, whose
// first Scan New is the usual case. Each session starts as the program does:
// its window shows, it starts the program's start-up list of scanners, and the
// first Scan New comes a second later (a user reads the window and fills in
// the bill's fields first; no one scans within a fraction of a second of the
// window showing); the second follows the first at once. The feeder question
// is answered No: the flatbed gives the one page, and the time runs from
// pressing Scan New until the page is filed. Lines
// "measure=<name> pages=1 seconds=<median of RUNS sessions>" (default 5), then
// "ratio=<name> <Debian list / test alone>". --without-start-up-list leaves
// the start-up list out (the program as it was before it, for comparison).
// Run under xvfb-run.

#include "bench/BenchSupport.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "devices/ScannerListing.h"
#include "devices/TwainSession.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// The flatbed, and OK to anything else (which is told: it should not come).
class CFlatbedPrompts : public prompt::CPromptService
{
  public:
    int MessageBox(const prompt::MessageRequest& request) override
    {
        if (request.m_strText == "Load the document feeder?")
            return prompt::IDNO;
        std::fprintf(stderr, "scan_first_page: told: %s\n",
                     static_cast<const char*>(request.m_strText.utf8_str()));
        return prompt::IDOK;
    }
    bool ChooseFile(const prompt::FileRequest&, std::vector<wxString>&) override { return false; }
    bool ChooseFolder(const prompt::FolderRequest&, wxString&) override { return false; }
};

// One session: its first and second Scan New, in seconds (negative: not filed).
int Session(char** argv, const std::string& strSaneDir, bool bWia, const std::string& strConfig,
            bool bStartUpList)
{
    if (!StartBench(1, argv))
        return 2;
    // SANE reads its folder's name at its first use, which is still to come.
    ::setenv("SANE_CONFIG_DIR", strSaneDir.c_str(), 1);
    // The profile and what the scanner layers remember live on from session
    // to session.
    ::setenv("XDG_CONFIG_HOME", strConfig.c_str(), 1);
    std::filesystem::create_directories(GetProfileFolder());
    ReloadProfile();
    prompt::SetPromptService(std::make_unique<CFlatbedPrompts>());
    const std::string bills = BenchHome() + "/My Bills";
    std::filesystem::create_directories(bills + "/Gas Co/123");
    AppServices().m_strBillsFolder = bills;
    CTwainManagerLocation location;
    location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
    CTwainSession::SetManagerLocationForTesting(location);
    WriteSetting(settings::UseWIADrivers, bWia ? 1 : 0);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "scan_first_page");
    auto* page = new CTallyraPPG(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    std::shared_ptr<CScanFlow> flow = AttachScanFlow(*page);
    page->LoadAccounts();
    page->FillAccountList();
    page->GetAccountList()->SetSelection(page->GetAccountList()->FindString("Gas Co"));
    page->OnSelchangeAccountName();
    page->GetAccountNumberCombo()->SetSelection(page->GetAccountNumberCombo()->FindString("123"));
    page->OnSelchangeAccountNumber();
    page->GetDatePicker()->SetValue(wxDateTime(15, wxDateTime::Mar, 2024));
    frame->Show();
    PumpUntilSeconds([&] { return frame->IsShownOnScreen(); }, 5);
    if (bStartUpList)
        StartScannerListing();
    PumpUntilSeconds([] { return false; }, 1);
    for (const char* invoice : {"first", "second"})
    {
        page->GetInvoiceEdit()->ChangeValue(invoice);
        page->ReadControls();
        page->UpdateButtons();
        const std::string document = bills + "/Gas Co/123/2024-03-15 " + invoice + ".tif";
        const double start = Now();
        page->HandleCommand(CTallyraPPG::ID_SCAN_NEW);
        const bool bFiled = PumpUntilSeconds(
            [&] { return flow->m_strImgTmpPath.empty() && files::IsRegularFile(document); }, 60);
        std::printf("%.6f\n", bFiled ? Now() - start : -1.0);
    }
    std::fflush(stdout);
    flow->DestroyTwain();
    flow.reset();
    frame->Destroy();
    EndBench(0);
}

// Runs a session in a process of its own; its times.
std::vector<double> RunSession(const char* pszSelf, const std::string& strSaneDir, bool bWia,
                               const std::string& strConfig, bool bStartUpList)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(pszSelf, pszSelf, "--session", strSaneDir.c_str(), bWia ? "wia" : "twain",
                strConfig.c_str(), bStartUpList ? "list" : "no-list", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<double> times;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        times.push_back(std::atof(text.substr(at, end - at).c_str()));
    return times;
}

double Median(std::vector<double> values)
{
    if (values.empty() || *std::min_element(values.begin(), values.end()) < 0)
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--session")
        return Session(argv, argv[2], std::string(argv[3]) == "wia", argv[4],
                       std::string(argv[5]) == "list");
    int runs = 5;
    bool bStartUpList = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--without-start-up-list")
            bStartUpList = false;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }

    char base[] = "/tmp/scan-first-page-XXXXXX";
    if (!::mkdtemp(base))
        return 1;
    const std::string alone = std::string(base) + "/test-alone";
    std::filesystem::create_directories(alone);
    WriteWholeFile(alone + "/dll.conf", "test\n");
    const std::string debian = std::string(base) + "/debian-and-test";
    std::error_code ec;
    std::filesystem::copy("/etc/sane.d", debian, std::filesystem::copy_options::recursive, ec);
    WriteWholeFile(debian + "/dll.conf", ReadWholeFile(debian + "/dll.conf") + "\ntest\n");

    int failures = 0;
    for (bool bWia : {false, true})
    {
        std::map<std::string, double> alonePlain;
        for (const auto& [config, dir] :
             {std::pair<std::string, std::string>{"test_alone", alone}, {"debian_list", debian}})
        {
            std::vector<double> first, second, remembered;
            for (int i = 0; i < runs; ++i)
            {
                const std::string profile = std::string(base) + "/profile-" + config +
                                            std::to_string(i) + (bWia ? "w" : "t");
                std::vector<double> times = RunSession(argv[0], dir, bWia, profile, bStartUpList);
                first.push_back(times.size() == 2 ? times[0] : -1);
                second.push_back(times.size() == 2 ? times[1] : -1);
                times = RunSession(argv[0], dir, bWia, profile, bStartUpList);
                remembered.push_back(times.size() == 2 ? times[0] : -1);
            }
            const std::string layer = bWia ? "wia" : "twain";
            for (const auto& [kind, values] :
                 {std::pair<std::string, std::vector<double>>{"new_profile_first", first},
                  {"new_profile_second", second},
                  {"later_session_first", remembered}})
            {
                const std::string name = "scan_first_page_" + layer + "_" + kind;
                const double seconds = Median(values);
                Report(name + "_" + config, 1, seconds);
                failures += seconds < 0;
                if (config == "test_alone")
                    alonePlain[name] = seconds;
                else if (alonePlain[name] > 0 && seconds > 0)
                    std::printf("ratio=%s %.2f\n", name.c_str(), seconds / alonePlain[name]);
            }
        }
    }
    std::filesystem::remove_all(base, ec);
    return failures == 0 ? 0 : 1;
}
