// viewer [--quick]: the image viewer window on a 100-page 300 dpi Group 4 TIFF
// of text pages and on the same pages as a PDF: open at page 1, go to page 50
// through the page-number box, then 10 steps with the next button, each shown
// on the screen. Beside it, measured in the same run: libtiff decoding the
// same pages, and pdftoppm rendering them at the viewer's resolution and
// depth. The TIFF runs and the decoding go three times and the fastest
// counts; the PDF goes once (its interpreter runs dominate). Then, in a
// process of its own, the peak memory of the viewer showing a 600 dpi colour
// letter page, against the page's raw bitmap. --quick uses documents of 12
// pages and steps 2, as a smoke run. Run under xvfb-run.

#include "bench/BenchSupport.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "viewer/ImageViewer.h"
#include "viewer/ImageWnd.h"
#include "viewer/PageNumEdit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <wx/frame.h>

using namespace imaging;

namespace
{

constexpr int kLetterWidth = 2550; // 8.5 in at 300 dpi
constexpr int kLetterHeight = 3300;

// A page of text lines: words of glyph-like specks, different on every page.
std::unique_ptr<CMultiPageBitmap> MakeTextPage(int iPage)
{
    auto page =
        std::make_unique<CMultiPageBitmap>(kLetterWidth, kLetterHeight, PixelFormat1bppIndexed);
    page->SetResolution(300.0f, 300.0f);
    BitmapData data;
    page->LockBits(nullptr, ImageLockModeWrite, PixelFormat1bppIndexed, &data);
    for (int y = 0; y < kLetterHeight; ++y)
    {
        auto* row = static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        std::memset(row, 0xff, std::size_t(data.Stride)); // index 1 is white paper
        const bool bTextLine = y > 300 && y < kLetterHeight - 300 && (y / 50) % 2 == 0 &&
                               y % 50 > 12 && (y / 50 + iPage) % 9 != 0;
        if (!bTextLine)
            continue;
        for (int x = 300; x < kLetterWidth - 300; ++x)
        {
            const int word = (x / 90 + y / 50 + iPage) % 7;
            const bool bInk =
                word != 0 && (x / 9) % 2 == 0 && ((x * 7 + y * 3 + (x / 18) * 31 + iPage) % 11 < 4);
            if (bInk)
                row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
        }
    }
    page->UnlockBits(&data);
    ColorPalette palette;
    palette.Entries = {MakeARGB(0xff, 0, 0, 0), MakeARGB(0xff, 255, 255, 255)};
    page->SetPalette(palette);
    return page;
}

// A 600 dpi colour letter page: a gradient with coloured text lines.
bool WriteColourPage(const std::string& strPath)
{
    const int w = 5100, h = 6600;
    CMultiPageBitmap page(w, h, PixelFormat24bppRGB);
    page.SetResolution(600.0f, 600.0f);
    BitmapData data;
    if (page.LockBits(nullptr, ImageLockModeWrite, PixelFormat24bppRGB, &data) != Ok)
        return false;
    for (int y = 0; y < h; ++y)
    {
        auto* row = static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        const bool bTextLine = (y / 100) % 2 == 0 && y % 100 > 25;
        for (int x = 0; x < w; ++x)
        {
            const bool bInk = bTextLine && (x / 18) % 2 == 0 && (x * 7 + y * 3) % 11 < 4;
            std::uint8_t* p = row + 3 * x;
            p[0] = bInk ? 120 : std::uint8_t(250 - x * 60 / w);
            p[1] = bInk ? 20 : std::uint8_t(245 - y * 50 / h);
            p[2] = bInk ? 30 : std::uint8_t(230 + (x + y) % 7);
        }
    }
    page.UnlockBits(&data);
    return CImageIO(CImageIO::typeTIFF, false).SavePage(strPath, &page, false);
}

// libtiff alone: open the document, find the page, decode every strip.
bool DecodeWithLibtiff(const std::string& strPath, int iPage)
{
    TIFF* tif = TIFFOpen(strPath.c_str(), "r");
    if (!tif)
        return false;
    bool ok = TIFFSetDirectory(tif, tdir_t(iPage)) == 1;
    std::vector<std::uint8_t> strip(ok ? std::size_t(TIFFStripSize(tif)) : 0);
    for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(tif); ++s)
        ok = TIFFReadEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// The viewer as the scan page holds it, on a frame of its own.
struct CViewerWindow
{
    CViewerWindow()
    {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "viewer bench");
        m_pFrame->Show();
        m_pViewer = new CImageViewer(m_pFrame);
        m_pViewer->SetClientSize(800, 1000);
        m_pViewer->Show();
        PumpUntilSeconds([] { return false; }, 0.3);
    }
    ~CViewerWindow()
    {
        m_pViewer->Destroy();
        m_pFrame->Destroy();
        PumpUntilSeconds([] { return false; }, 0.1);
    }
    // Paints what changed at once and waits until the display has taken
    // what was drawn before: the viewer's Update takes in its children (the
    // page among them), and begins with a round trip to the display.
    void Show() { m_pViewer->Update(); }
    wxFrame* m_pFrame;
    CImageViewer* m_pViewer;
};

// Open, go to the middle page, then steps; FALSE when a page did not show.
// The jump and the steps are repeated and the fastest run counts (the
// machines are shared and noisy).
bool PageThrough(CViewerWindow& window, const std::string& strKind, const std::string& strPath,
                 int iJumpTo, int iSteps, int iRuns)
{
    CImageViewer& viewer = *window.m_pViewer;
    double start = Now();
    viewer.OpenDocument("bench", strPath, 0);
    window.Show();
    Report("viewer_" + strKind + "_open", 1, Now() - start);
    bool ok = viewer.GetImageWnd()->GetCurrentPage() == 0;

    double jump = 1e9, steps = 1e9;
    for (int run = 0; run < iRuns; ++run)
    {
        start = Now();
        viewer.GetPageNumberBox()->ChangeValue(wxString::Format("%d", iJumpTo));
        ok = viewer.OnPageNumChanged() && ok;
        window.Show();
        jump = std::min(jump, Now() - start);
        ok = ok && viewer.GetImageWnd()->GetCurrentPage() == iJumpTo - 1;

        start = Now();
        for (int i = 0; i < iSteps; ++i)
        {
            viewer.OnNextPage();
            window.Show();
        }
        steps = std::min(steps, Now() - start);
        ok = ok && viewer.GetImageWnd()->GetCurrentPage() == iJumpTo - 1 + iSteps;
    }
    Report("viewer_" + strKind + "_jump", 1, jump);
    Report("viewer_" + strKind + "_step", iSteps, steps);
    return ok;
}

long MemoryOf(const char* pszField)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(pszField), pszField) == 0)
            return std::atol(line.c_str() + std::strlen(pszField)) * 1024;
    return -1;
}

// In a process of its own: the peak memory the viewer takes to show the page.
int MeasureMemory(const std::string& strPage)
{
    CViewerWindow window;
    {
        // Only what showing the page takes counts: the peak starts here.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const long before = MemoryOf("VmRSS:");
    window.m_pViewer->OpenDocument("bench", strPage, 0);
    window.Show();
    PumpUntilSeconds([] { return false; }, 0.2);
    const long peak = MemoryOf("VmHWM:");
    const long raw = 5100L * 6600L * 3L;
    const bool ok = window.m_pViewer->GetImageWnd()->GetCurrentPage() == 0;
    std::printf("measure=viewer_peak_memory_600dpi_colour pages=1 bytes=%ld raw_bitmap=%ld "
                "ratio=%.2f\n",
                peak - before, raw, double(peak - before) / double(raw));
    return ok && peak > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool bQuick = false;
    std::string memoryPage;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            bQuick = true;
        else if (std::strncmp(argv[i], "--memory=", 9) == 0)
            memoryPage = argv[i] + 9;
    }
    if (!StartBench(argc, argv))
        return 2;
    if (!memoryPage.empty())
        EndBench(MeasureMemory(memoryPage));

    const int pages = bQuick ? 12 : 100;
    const int jumpTo = bQuick ? 6 : 50;
    const int steps = bQuick ? 2 : 10;
    const int runs = bQuick ? 1 : 3;
    const std::string dir = BenchHome() + "/documents";
    files::MakeDirectories(dir);
    const std::string tiff = dir + "/text.tif";
    const std::string pdf = dir + "/text.pdf";
    CImageIO io(CImageIO::typeTIFF, false);
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i)
        ok = io.SavePage(tiff, MakeTextPage(i).get(), i > 0);
    ok = ok && io.ConvertTiffToPdf(tiff, pdf, false);
    if (!ok)
    {
        std::fprintf(stderr, "viewer: the documents cannot be made in %s\n", dir.c_str());
        EndBench(1);
    }

    int failures = 0;
    {
        CViewerWindow window;
        failures += !PageThrough(window, "tiff", tiff, jumpTo, steps, runs);
        double fastest = 1e9;
        for (int run = 0; run < runs; ++run)
        {
            const double start = Now();
            for (int i = 0; i < steps; ++i)
                failures += !DecodeWithLibtiff(tiff, jumpTo + i);
            fastest = std::min(fastest, Now() - start);
        }
        Report("libtiff_decode", steps, fastest);

        failures += !PageThrough(window, "pdf", pdf, jumpTo, steps, 1);
        // The viewer renders PDF pages at "PDF Options"`PDFResolution` and
        // `PDFColorDepth` (200 dpi, 1 bit unless set).
        const std::string dpi = std::to_string(ReadSetting(settings::PDFResolution, 200));
        const bool bMono = ReadSetting(settings::PDFColorDepth, 1) == 1;
        const double start = Now();
        for (int i = 0; i < steps; ++i)
        {
            const std::string page = std::to_string(jumpTo + 1 + i);
            std::vector<std::string> args = {"pdftoppm", "-r", dpi, "-f", page, "-l", page};
            if (bMono)
                args.push_back("-mono");
            args.push_back(pdf);
            args.push_back(dir + "/pdftoppm");
            failures += RunProgram(args) != 0;
        }
        Report("pdftoppm", steps, Now() - start);
    }

    // The colour page, shown by a viewer in a fresh process.
    const std::string colour = dir + "/colour600.tif";
    if (!WriteColourPage(colour))
        ++failures;
    else
    {
        // Its report goes to our output.
        std::fflush(stdout);
        failures += RunProgram({"/proc/self/exe", "--memory=" + colour}, true) != 0;
    }
    EndBench(failures ? 1 : 0);
}
