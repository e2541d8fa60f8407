// scan_to_file [--quick]: Scan New of the 10 feeder sheets of SANE's test
// backend through the program's own scan flow (scan page, TWAIN manager, image
// preparation, filing as TIFF, the viewer showing the scan), at 300 dpi black
// and white and at 200 dpi colour, and beside it the same sheets through
// scanimage --batch plus tiffcp (Group 4, LZW), measured in the same run.
// Also counts the writes of the settings file during each scan. Each case runs
// five times, program and tools taking turns, and the fastest of each counts
// (the session's first scan is printed too): one run of each is at the mercy
// of the machine's load. --quick scans once at 50 dpi, as a smoke run;
// --only=bw300 or --only=colour200 runs one case. Run under xvfb-run; SANE's
// test backend and the reference tools come from scripts/setup.sh.

#include "bench/BenchSupport.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "devices/ScannerListing.h"
#include "devices/TwainSession.h"
#include "documents/GhostscriptDll.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "tests/support/TestSupport.h"
#include "viewer/ImageViewerHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tiffio.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// The user's answers: the feeder is what the test backend's sheets are in
// (it senses no paper, so the flow asks); any other question would stop the
// run, so it is answered Cancel and told.
class CNoPrompts : public prompt::CPromptService
{
  public:
    int MessageBox(const prompt::MessageRequest& request) override
    {
        if (request.m_strText == res::String(117))
            return prompt::IDYES;
        std::fprintf(stderr, "scan_to_file: unexpected message: %s\n",
                     static_cast<const char*>(request.m_strText.utf8_str()));
        return prompt::IDCANCEL;
    }
    bool ChooseFile(const prompt::FileRequest&, std::vector<wxString>&) override { return false; }
    bool ChooseFolder(const prompt::FolderRequest&, wxString&) override { return false; }
};

int TiffPages(const std::string& strPath)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(strPath.c_str(), "r");
    if (!tif)
        return 0;
    int pages = 0;
    do
        ++pages;
    while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

struct CScanCase
{
    const char* m_pszName;
    int m_iPixelType; // 0 black and white, 2 colour
    int m_iDpi;
    const char* m_pszInvoice;
};

// One Scan New through the scan page; the seconds until the document is filed
// and the flow is idle again, or a negative value when it was not.
double ScanWithTheProgram(CTallyraPPG& page, CScanFlow& flow, const CScanCase& scan,
                          const std::string& strInvoice, const std::string& strDocument,
                          int& iWrites)
{
    WriteSetting(settings::PixelType, scan.m_iPixelType);
    WriteSetting(settings::XResolution, scan.m_iDpi);
    WriteSetting(settings::YResolution, scan.m_iDpi);
    page.GetInvoiceEdit()->ChangeValue(wxString::FromUTF8(strInvoice));
    page.ReadControls();
    page.UpdateButtons();
    // The user fills in the page before each scan: what the program still had
    // to do (the viewer showing the last document) is done by then, and its
    // loop, with nothing left to do, has sent idle events.
    PumpUntilSeconds([] { return false; }, 0.2);
    wxTheApp->ProcessIdle();
    CProfileWriteCounter writes;
    const double start = Now();
    page.HandleCommand(CTallyraPPG::ID_SCAN_NEW);
    const bool bFiled = PumpUntilSeconds(
        [&] { return flow.m_strImgTmpPath.empty() && files::IsRegularFile(strDocument); }, 300);
    const double seconds = Now() - start;
    iWrites = writes.Count();
    return bFiled ? seconds : -1;
}

// The same sheets through the standard tools: one file per sheet, then one
// document of them all.
double ScanWithTheTools(const CScanCase& scan, const std::string& strFolder, int& iPages)
{
    std::filesystem::create_directories(strFolder);
    ::setenv("LD_PRELOAD", TALLYRA_PRELOAD, 1);
    const double start = Now();
    std::vector<std::string> scanimage = {"scanimage",
                                          "-d",
                                          "test",
                                          "--source",
                                          "Automatic Document Feeder",
                                          "--resolution",
                                          std::to_string(scan.m_iDpi),
                                          "--format=tiff",
                                          "--batch=" + strFolder + "/sheet%d.tif"};
    if (scan.m_iPixelType == 0)
    {
        scanimage.insert(scanimage.end(), {"--mode", "Gray", "--depth", "1"});
    }
    else
        scanimage.insert(scanimage.end(), {"--mode", "Color", "--depth", "8"});
    RunProgram(scanimage, false, 60); // ends with "out of documents"
    ::unsetenv("LD_PRELOAD");
    std::vector<std::string> tiffcp = {"tiffcp", "-c", scan.m_iPixelType == 0 ? "g4" : "lzw"};
    for (int i = 1; files::IsRegularFile(strFolder + "/sheet" + std::to_string(i) + ".tif"); ++i)
        tiffcp.push_back(strFolder + "/sheet" + std::to_string(i) + ".tif");
    const std::string all = strFolder + "/all.tif";
    tiffcp.push_back(all);
    const bool ok = tiffcp.size() > 4 && RunProgram(tiffcp) == 0;
    const double seconds = Now() - start;
    iPages = ok ? TiffPages(all) : 0;
    return ok ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    bool bQuick = false;
    std::string only;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            bQuick = true;
        else if (std::strncmp(argv[i], "--only=", 7) == 0)
            only = argv[i] + 7;
    }
    if (!StartBench(argc, argv))
        return 2;
    prompt::SetPromptService(std::make_unique<CNoPrompts>());
    CTwainManagerLocation location;
    location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
    CTwainSession::SetManagerLocationForTesting(location);

    const std::string bills = BenchHome() + "/Documents/My Bills";
    std::filesystem::create_directories(bills + "/Gas Co/123");
    AppServices().m_strBillsFolder = bills;
    WriteSetting(settings::MyBillsRootDir, wxString::FromUTF8(bills));
    SetDocumentViewerFactory([] { return std::make_unique<CImageViewerHost>(); });
    // The program's first paint has looked for the interpreter library before
    // any scan (it offers to install it when missing): a session's scan does
    // not load it.
    IsGhostscriptAvailable();

    auto* frame = new wxFrame(nullptr, wxID_ANY, "scan_to_file");
    AppServices().m_GetMainWindow = [frame]() -> wxWindow* { return frame; };
    auto* page = new CTallyraPPG(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    frame->Show();
    // As the program does once its window shows: a profile that remembers no
    // scanner has its local devices listed while the user fills in the page.
    StartScannerListing();
    std::shared_ptr<CScanFlow> flow = AttachScanFlow(*page);
    page->LoadAccounts();
    page->FillAccountList();
    page->GetAccountList()->SetSelection(page->GetAccountList()->FindString("Gas Co", true));
    page->OnSelchangeAccountName();
    page->GetAccountNumberCombo()->SetSelection(
        page->GetAccountNumberCombo()->FindString("123", true));
    page->OnSelchangeAccountNumber();
    page->GetDatePicker()->SetValue(wxDateTime(15, wxDateTime::Mar, 2024));

    const CScanCase cases[] = {{"bw300", 0, bQuick ? 50 : 300, "BW"},
                               {"colour200", 2, bQuick ? 50 : 200, "COLOUR"}};
    const int runs = bQuick ? 1 : 5;
    int failures = 0;
    for (const CScanCase& scan : cases)
    {
        if (!only.empty() && only != scan.m_pszName)
            continue;
        // Scan and tools take turns, so that a busy spell of the machine falls
        // on both; the fastest of each counts, and the session's first scan is
        // told apart.
        double first = -1, program = 1e9, reference = 1e9;
        int pages = 10, referencePages = 10, writes = 0;
        for (int run = 0; run < runs; ++run)
        {
            const std::string invoice = scan.m_pszInvoice + std::to_string(run + 1);
            const std::string document = bills + "/Gas Co/123/2024-03-15 " + invoice + ".tif";
            int runWrites = 0;
            const double seconds =
                ScanWithTheProgram(*page, *flow, scan, invoice, document, runWrites);
            const int runPages = seconds >= 0 ? TiffPages(document) : 0;
            writes = std::max(writes, runWrites);
            pages = std::min(pages, runPages);
            if (run == 0)
                first = seconds;
            program = seconds < 0 || program < 0 ? -1 : std::min(program, seconds);
            int toolPages = 0;
            const double tools =
                ScanWithTheTools(scan, BenchHome() + "/tools-" + invoice, toolPages);
            referencePages = std::min(referencePages, toolPages);
            reference = tools < 0 || reference < 0 ? -1 : std::min(reference, tools);
            std::fprintf(stderr, "scan_to_file: %s run %d: program %.4f s, tools %.4f s\n",
                         scan.m_pszName, run + 1, seconds, tools);
        }
        Report(std::string("scan_to_file_") + scan.m_pszName, pages, program);
        Report(std::string("scan_to_file_") + scan.m_pszName + "_first_of_session", pages, first);
        std::printf("measure=scan_to_file_%s_settings_writes pages=%d writes=%d\n", scan.m_pszName,
                    pages, writes);
        Report(std::string("scanimage_tiffcp_") + scan.m_pszName, referencePages, reference);
        const bool bProgramOk = program >= 0 && pages == 10;
        const bool bToolsOk = reference >= 0 && referencePages == 10;
        if (bProgramOk && bToolsOk)
            std::printf("ratio=scan_to_file_%s %.2f\n", scan.m_pszName, program / reference);
        else
            std::fprintf(stderr, "scan_to_file: %s: %d pages filed, %d by the tools\n",
                         scan.m_pszName, pages, referencePages);
        // The smoke run is about the program; the tools only give the figure beside it.
        if (!bProgramOk || (!bToolsOk && !bQuick))
            ++failures;
    }
    flow->DestroyTwain();
    flow.reset();
    frame->Destroy();
    PumpUntilSeconds([] { return false; }, 0.1);
    EndBench(failures ? 1 : 0);
}
