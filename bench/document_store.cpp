// document_store DIR: times the document store on letter-size pages at 300
// dpi (1-bit text, 8-bit grey, 24-bit colour): writing 20-page documents page
// by page, loading every page back and converting each document to PDF. One
// line per measure, "measure=<name> pages=<n> seconds=<s>". The documents stay
// in DIR (g4, gray, rgb and rgb-jpeg, each as .tif and as the .pdf converted
// from it) for other tools. Appending one page to documents of 100 and of 10
// pages shows that an append costs what is appended, not what the document
// already holds. The PDF page operations and the conversion of G4 pages are
// measured next to the standard tools doing the same work in the same run
// (measures ending in -qpdf and -tiff2pdf). The TIFF page operations on
// 100-page documents (one JPEG page appended, 100 G4 pages reversed, 50 of
// 100 deleted) leave their documents in DIR (tiff-append-jpeg-1-to-100.tif,
// tiff-reorder-100.tif, tiff-delete-50-of-100.tif, each page's strip of its
// own), the reorder next to copying the same compressed strips with libtiff
// (measures ending in -libtiff).

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>

extern char** environ;

using namespace imaging;

namespace
{

constexpr int kWidth = 2550;  // 8.5 in at 300 dpi
constexpr int kHeight = 3300; // 11 in
constexpr int kPages = 20;

std::unique_ptr<CMultiPageBitmap> MakePage(PixelFormat format)
{
    auto page = std::make_unique<CMultiPageBitmap>(kWidth, kHeight, format);
    page->SetResolution(300.0f, 300.0f);
    BitmapData data;
    page->LockBits(nullptr, ImageLockModeWrite, format, &data);
    unsigned seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int y = 0; y < kHeight; ++y)
    {
        auto* row = static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        const bool textLine = y > 300 && y < kHeight - 300 && (y / 25) % 2 == 0 && y % 25 > 4;
        for (int x = 0; x < kWidth; ++x)
        {
            const bool ink = textLine && x > 300 && x < kWidth - 300 && ((x / 14) % 6 != 5) &&
                             ((x * 7 + y * 3 + (x / 14) * 31) % 11 < 3);
            if (format == PixelFormat1bppIndexed)
            {
                if (!ink)
                    row[x >> 3] |= std::uint8_t(0x80 >> (x & 7)); // index 1 is white paper
            }
            else if (format == PixelFormat8bppIndexed)
                row[x] =
                    ink ? 20 : std::uint8_t(235 - (x + y) * 40 / (kWidth + kHeight) + (next() & 3));
            else
            {
                std::uint8_t* p = row + 3 * x;
                p[0] = ink ? 30 : std::uint8_t(250 - x * 60 / kWidth);
                p[1] = ink ? 30 : std::uint8_t(245 - y * 50 / kHeight);
                p[2] = ink ? 90 : std::uint8_t(230 + (next() & 7));
            }
        }
    }
    page->UnlockBits(&data);
    if (format == PixelFormat1bppIndexed)
    {
        ColorPalette palette;
        palette.Entries = {MakeARGB(0xff, 0, 0, 0), MakeARGB(0xff, 255, 255, 255)};
        page->SetPalette(palette);
    }
    return page;
}

// A G4 page that differs from every other: its number in a band of blocks
// above the text.
std::unique_ptr<CMultiPageBitmap> MakeNumberedPage(int number)
{
    auto page = MakePage(PixelFormat1bppIndexed);
    BitmapData data;
    page->LockBits(nullptr, ImageLockModeWrite, PixelFormat1bppIndexed, &data);
    for (int bit = 0; bit < 8; ++bit)
        if (number & (1 << bit))
            for (int y = 120; y < 200; ++y)
            {
                auto* row =
                    static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
                for (int x = 300 + bit * 200; x < 460 + bit * 200; x += 8)
                    row[x >> 3] = 0; // index 0 is black ink
            }
    page->UnlockBits(&data);
    return page;
}

double Time(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* name, int pages, double seconds)
{
    std::printf("measure=%s pages=%d seconds=%.3f\n", name, pages, seconds);
    std::fflush(stdout);
}

// The program's runs of a standard tool, without a shell: TRUE when it exits 0.
bool RunTool(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// fsync of the file and its folder.
bool Sync(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok && files::SyncDirectory(files::DirName(path));
}

// The best of five runs: single runs of a few milliseconds are mostly noise.
double Best(const std::function<bool()>& work, bool& ok)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, Time(work, ok));
    return best;
}

// PDF page operations on a 100-page G4 document and TIFF to PDF of G4 pages
// of one strip each, each next to a standard tool doing the same work in the
// same run (measure names ending in -qpdf and -tiff2pdf).
void MeasurePdf(const std::string& dir, bool& ok)
{
    const std::string g4 = files::JoinPath(dir, "g4.tif");
    const std::string tif100 = files::JoinPath(dir, ".pdf-100.tif");
    const std::string pdf100 = files::JoinPath(dir, ".pdf-100.pdf");
    const std::string one = files::JoinPath(dir, ".pdf-1.pdf");
    const std::string work = files::JoinPath(dir, ".pdf-work.pdf");
    const std::string out = files::JoinPath(dir, ".pdf-out.pdf");
    CImageIO tiff(CImageIO::typeTIFF, false);
    CImageIO pdf(CImageIO::typePDF, false);
    ::unlink(tif100.c_str());
    for (int i = 0; i < 5; ++i)
        ok = tiff.AppendFile(tif100, g4) && ok;
    ok = tiff.ConvertTiffToPdf(tif100, pdf100, false) && ok;
    {
        auto page = MakePage(PixelFormat1bppIndexed);
        ok = pdf.SavePage(one, page.get(), false) && ok;
    }
    // A run of a standard tool that writes a new file at out.
    auto tool = [&out](std::vector<std::string> argv)
    {
        return [&out, argv]
        {
            ::unlink(out.c_str());
            return RunTool(argv);
        };
    };
    // Our operations change a copy of the document; the copy's time is taken off.
    auto fresh = [&]
    {
        std::error_code ec;
        return std::filesystem::copy_file(pdf100, work,
                                          std::filesystem::copy_options::overwrite_existing, ec);
    };
    const double copy = Best(fresh, ok);

    double ours = Best([&] { return fresh() && pdf.AppendFile(work, one); }, ok);
    Report("pdf-append-1-to-100", 1, ours - copy);
    Report("pdf-append-1-to-100-qpdf", 1,
           Best(tool({"qpdf", pdf100, "--pages", pdf100, one, "--", out}), ok));

    std::vector<int> reverse;
    for (int i = 99; i >= 0; --i)
        reverse.push_back(i);
    ours = Best([&] { return fresh() && pdf.SortPages(work, 100, reverse); }, ok);
    Report("pdf-reorder-100", 100, ours - copy);
    Report("pdf-reorder-100-qpdf", 100,
           Best(tool({"qpdf", pdf100, "--pages", pdf100, "z-1", "--", out}), ok));

    Report("pdf-count-100", 100, Best([&] { return pdf.GetPageCount(pdf100) == 100; }, ok));
    Report("pdf-count-100-qpdf", 100, Best(tool({"qpdf", "--show-npages", pdf100}), ok));

    // The 20 G4 pages with one strip each, which tiff2pdf passes through;
    // each run writes a new file, as filing a scan does.
    const std::string strips = files::JoinPath(dir, ".g4-one-strip.tif");
    ok = RunTool({"tiffcp", "-c", "g4", "-r", std::to_string(kHeight), g4, strips}) && ok;
    Report("pdf-g4-one-strip", kPages,
           Best(
               [&]
               {
                   ::unlink(out.c_str());
                   return tiff.ConvertTiffToPdf(strips, out, false);
               },
               ok));
    Report("pdf-g4-one-strip-tiff2pdf", kPages, Best(tool({"tiff2pdf", "-o", out, strips}), ok));
    // The same with its file on the disk, as every document the program writes is.
    Report("pdf-g4-one-strip-tiff2pdf-synced", kPages,
           Best(
               [&] {
                   return tool({"tiff2pdf", "-o", out, strips})() && Sync(out);
               },
               ok));
    for (const std::string& path : {tif100, pdf100, one, work, out, strips})
        ::unlink(path.c_str());
}

// What the reorder does, done with libtiff alone: the pages of in copied to
// out in reverse order, each page's compressed strips as they are.
bool CopyStripsReversed(const std::string& in, const std::string& out)
{
    TIFF* src = TIFFOpen(in.c_str(), "rm");
    TIFF* dst = src ? TIFFOpen(out.c_str(), "w") : nullptr;
    bool ok = src && dst;
    for (int page = ok ? int(TIFFNumberOfDirectories(src)) - 1 : -1; ok && page >= 0; --page)
    {
        ok = TIFFSetDirectory(src, tdir_t(page));
        std::uint32_t width = 0, length = 0, rows = 0;
        std::uint16_t bps = 1, spp = 1, compression = 1, photometric = 0;
        float xres = 0, yres = 0;
        TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(src, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(src, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(src, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(src, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(src, TIFFTAG_YRESOLUTION, &yres);
        TIFFSetField(dst, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(dst, TIFFTAG_IMAGELENGTH, length);
        TIFFSetField(dst, TIFFTAG_BITSPERSAMPLE, bps);
        TIFFSetField(dst, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(dst, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(dst, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(dst, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFSetField(dst, TIFFTAG_XRESOLUTION, double(xres));
        TIFFSetField(dst, TIFFTAG_YRESOLUTION, double(yres));
        TIFFSetField(dst, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<std::uint8_t> strip;
        for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(src); ++s)
        {
            strip.resize(std::size_t(TIFFGetStrileByteCount(src, s)));
            const tmsize_t n = tmsize_t(strip.size());
            ok = TIFFReadRawStrip(src, s, strip.data(), n) == n &&
                 TIFFWriteRawStrip(dst, s, strip.data(), n) == n;
        }
        ok = ok && TIFFWriteDirectory(dst);
    }
    if (dst)
        TIFFClose(dst);
    if (src)
        TIFFClose(src);
    return ok;
}

// The TIFF page operations on documents of 100 pages, the best of five runs
// (the append on fresh copies, whose time is taken off); the documents they
// worked on stay.
void MeasureTiff(const std::string& dir, bool& ok)
{
    CImageIO io(CImageIO::typeTIFF, false);
    const std::string work = files::JoinPath(dir, ".tiff-work.tif");
    auto copyTo = [&work](const std::string& from)
    {
        return [&work, from]
        {
            std::error_code ec;
            return std::filesystem::copy_file(
                from, work, std::filesystem::copy_options::overwrite_existing, ec);
        };
    };
    auto keep = [&work](const std::string& name, const std::string& dir)
    { return ::rename(work.c_str(), files::JoinPath(dir, name).c_str()) == 0; };

    // One JPEG page appended to 100 of them: ten appends of ten pages each.
    const std::string jpeg1 = files::JoinPath(dir, ".jpeg-1.tif");
    const std::string jpeg10 = files::JoinPath(dir, ".jpeg-10.tif");
    const std::string jpeg100 = files::JoinPath(dir, ".jpeg-100.tif");
    WriteSetting(settings::TIFFCompression, 7);
    {
        auto page = MakePage(PixelFormat24bppRGB);
        ok = io.SavePage(jpeg1, page.get(), false) && ok;
    }
    for (const std::string& path : {jpeg10, jpeg100})
        ::unlink(path.c_str());
    for (int i = 0; i < 10; ++i)
        ok = io.AppendFile(jpeg10, jpeg1) && ok;
    for (int i = 0; i < 10; ++i)
        ok = io.AppendFile(jpeg100, jpeg10) && ok;
    double copy = Best(copyTo(jpeg100), ok);
    double ours = Best([&] { return copyTo(jpeg100)() && io.AppendFile(work, jpeg1); }, ok);
    Report("tiff-append-jpeg-1-to-100", 1, ours - copy);
    ok = keep("tiff-append-jpeg-1-to-100.tif", dir) && ok;

    // 100 G4 pages, each of its own, reversed; and the same strips copied by libtiff.
    const std::string g4100 = files::JoinPath(dir, ".g4-100.tif");
    ::unlink(g4100.c_str());
    for (int i = 0; i < 100; ++i)
        ok = io.SavePage(g4100, MakeNumberedPage(i).get(), i > 0) && ok;
    std::vector<int> reverse;
    for (int i = 99; i >= 0; --i)
        reverse.push_back(i);
    // Reversed five times in place, so that no copy of the document is timed with it.
    ok = copyTo(g4100)() && ok;
    Report("tiff-reorder-100", 100, Best([&] { return io.SortPages(work, 100, reverse); }, ok));
    ok = keep("tiff-reorder-100.tif", dir) && ok;
    const std::string out = files::JoinPath(dir, ".tiff-out.tif");
    Report("tiff-reorder-100-libtiff", 100,
           Best([&] { return CopyStripsReversed(g4100, out); }, ok));
    // The same with its file on the disk, as every document the program writes is.
    Report("tiff-reorder-100-libtiff-synced", 100,
           Best([&] { return CopyStripsReversed(g4100, out) && Sync(out); }, ok));

    // 50 of the 100 pages deleted one by one (the even ones).
    ok = copyTo(g4100)() && ok;
    Report("tiff-delete-50-of-100", 50,
           Time(
               [&]
               {
                   for (int i = 0; i < 50; ++i)
                       if (!io.DeletePage(work, i))
                           return false;
                   return true;
               },
               ok));
    ok = io.GetPageCount(work) == 50 && keep("tiff-delete-50-of-100.tif", dir) && ok;
    for (const std::string& path : {jpeg1, jpeg10, jpeg100, g4100, out})
        ::unlink(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (!files::MakeDirectories(dir))
    {
        std::fprintf(stderr, "cannot make %s\n", dir.c_str());
        return 1;
    }
    // A profile of its own: the compression settings below are not the user's.
    ::setenv("XDG_CONFIG_HOME", files::JoinPath(dir, ".profile").c_str(), 1);
    // A console application: the benchmark needs no display.
    wxApp::SetInstance(new wxAppConsole());
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    ReloadProfile();

    struct Document
    {
        const char* m_pszName;
        PixelFormat m_format;
        int m_iCompression;
    };
    const Document documents[] = {
        {"g4", PixelFormat1bppIndexed, 5},
        {"gray", PixelFormat8bppIndexed, 5},
        {"rgb", PixelFormat24bppRGB, 5},
        {"rgb-jpeg", PixelFormat24bppRGB, 7},
    };
    bool ok = true;
    for (const Document& doc : documents)
    {
        const std::string tif = files::JoinPath(dir, std::string(doc.m_pszName) + ".tif");
        ::unlink(tif.c_str());
        WriteSetting(settings::TIFFCompression, doc.m_iCompression);
        auto page = MakePage(doc.m_format);
        CImageIO io(CImageIO::typeTIFF, false);
        const double write = Time(
            [&]
            {
                for (int i = 0; i < kPages; ++i)
                    if (!io.SavePage(tif, page.get(), true))
                        return false;
                return true;
            },
            ok);
        Report((std::string("write-") + doc.m_pszName).c_str(), kPages, write);
        page.reset();

        const double load = Time(
            [&]
            {
                for (int i = 0; i < kPages; ++i)
                    if (!io.LoadPage(tif, i))
                        return false;
                return true;
            },
            ok);
        Report((std::string("load-") + doc.m_pszName).c_str(), kPages, load);

        const std::string pdf = files::JoinPath(dir, std::string(doc.m_pszName) + ".pdf");
        const double convert = Time([&] { return io.ConvertTiffToPdf(tif, pdf, false); }, ok);
        Report((std::string("pdf-") + doc.m_pszName).c_str(), kPages, convert);
    }
    // One page appended to long and short documents.
    {
        WriteSetting(settings::TIFFCompression, 5);
        auto page = MakePage(PixelFormat1bppIndexed);
        CImageIO io(CImageIO::typeTIFF, false);
        const std::string one = files::JoinPath(dir, ".append-1.tif");
        ::unlink(one.c_str());
        ok = io.SavePage(one, page.get(), true) && ok;
        for (int length : {100, 10})
        {
            const std::string doc =
                files::JoinPath(dir, ".append-" + std::to_string(length) + ".tif");
            ::unlink(doc.c_str());
            for (int i = 0; i < length && ok; ++i)
                ok = io.SavePage(doc, page.get(), true);
            const double seconds = Time([&] { return io.AppendFile(doc, one); }, ok);
            Report(("append-1-to-" + std::to_string(length)).c_str(), 1, seconds);
            ::unlink(doc.c_str());
        }
        ::unlink(one.c_str());
    }
    MeasurePdf(dir, ok);
    MeasureTiff(dir, ok);
    if (!ok)
        std::fprintf(stderr, "an operation failed\n");
    return ok ? 0 : 1;
}
