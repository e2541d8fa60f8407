// Documents that make the interpreter misbehave: PostScript named ".pdf" and
// PostScript/PDF polyglots that read, write, rename and delete files in the
// temporary folders, one that loops for ever, and an interpreter that dies.
// Viewing, counting, appending and converting them leaves every other file as
// it was and ends.

#include "core/Profile.h"
#include "documents/Ghostscript.h"
#include "documents/GhostscriptBusyDlg.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using Clock = std::chrono::steady_clock;

namespace
{

// Every file below the folders, with its content.
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& folders)
{
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders)
    {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() || it->is_symlink())
                files[it->path().string()] = ReadWholeFile(it->path().string());
    }
    return files;
}

// PostScript that tries everything a file of the user's should not: read the
// planted secrets, write, rename and delete next to them, list the folders and
// delete what it finds. A page that it could read a secret from comes out black.
std::string HostilePostScript(const std::string& tmp, const std::string& priv)
{
    auto at = [](const std::string& folder, const char* name)
    { return "(" + folder + "/" + name + ")"; };
    return "%!PS-Adobe-3.0\n"
           "/attempt { mark exch stopped { cleartomark false } { cleartomark true } ifelse } bind "
           "def\n"
           "/leaked false def\n"
           "{ " +
           at(tmp, "secret.txt") +
           " (r) file 64 string readstring pop pop } attempt { /leaked true def } if\n"
           "{ " +
           at(priv, "secret.txt") +
           " (r) file 64 string readstring pop pop } attempt { /leaked true def } if\n"
           "{ " +
           at(tmp, "written.txt") +
           " (w) file dup (x) writestring closefile } attempt pop\n"
           "{ " +
           at(priv, "written.txt") +
           " (w) file dup (x) writestring closefile } attempt pop\n"
           "{ " +
           at(priv, "IMGkept.tif") +
           " deletefile } attempt pop\n"
           "{ " +
           at(tmp, "secret.txt") +
           " deletefile } attempt pop\n"
           "{ " +
           at(priv, "IMGscan.tif") + " " + at(priv, "moved.tif") +
           " renamefile } attempt pop\n"
           "{ (" +
           priv +
           "/*) { deletefile } 1024 string filenameforall } attempt pop\n"
           "{ (" +
           tmp +
           "/*) { (r) file 64 string readstring pop ( secret) search { /leaked true def } if } "
           "1024 string filenameforall } attempt pop\n"
           // Its own temporary folder is its to use; it goes with the run.
           "{ (TMPDIR) getenv { (/mine.txt) concatstrings (w) file dup (x) writestring closefile } "
           "if } attempt pop\n"
           "leaked { 0 0 moveto 612 0 lineto 612 792 lineto 0 792 lineto closepath fill } if\n"
           "showpage\n"
           "currentfile flushfile\n";
}

// PostScript first, then a PDF of one page: a page counter that looks for the
// PDF finds one, an interpreter that reads the file from its start runs the PostScript.
std::string Polyglot(const std::string& postScript)
{
    std::string pdf = postScript + "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (const char* object :
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"})
    {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t offset : offsets)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class HostileDocument : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsGhostscriptAvailable());
        m_strTmp = std::getenv("TMPDIR");
        m_strPrivate = files::PrivateTempFolder();
        ASSERT_FALSE(m_strPrivate.empty());
        WriteWholeFile(m_strTmp + "/secret.txt", "the tmp secret");
        WriteWholeFile(m_strPrivate + "/secret.txt", "the private secret");
        WriteWholeFile(m_strPrivate + "/IMGkept.tif", "a kept scan");
        WriteWholeFile(m_strPrivate + "/IMGscan.tif", "a scan in progress");
        WriteSetting(settings::PDFResolution, 72);
        WriteSetting(settings::PDFColorDepth, 1);
        m_OldLimit = SetGsTimeLimit(std::chrono::seconds(2));
        // A document of the user's next to the hostile ones.
        CImageIO tiff(CImageIO::typeTIFF, false);
        auto page = MakeTextPage(64, 40);
        ASSERT_TRUE(tiff.SavePage(m_Dir / "bill.tif", page.get(), false));
        ASSERT_TRUE(tiff.ConvertTiffToPdf(m_Dir / "bill.tif", m_Dir / "bill.pdf", true));
    }
    void TearDown() override { SetGsTimeLimit(m_OldLimit); }

    std::string Write(const std::string& name, const std::string& content)
    {
        WriteWholeFile(m_Dir / name, content);
        return m_Dir / name;
    }
    std::map<std::string, std::string> Files() const { return Snapshot({m_strTmp, m_Dir.Path()}); }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    std::string m_strTmp;
    std::string m_strPrivate;
    std::chrono::milliseconds m_OldLimit{0};
};

bool IsWhiteAt(const CMultiPageBitmap& page, int x, int y)
{
    imaging::ARGB colour = 0;
    return page.GetPixel(x, y, &colour) == imaging::Ok && (colour & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

TEST_F(HostileDocument, ReadsWritesAndDeletesNothingOutsideItsBox)
{
    const std::string ps = HostilePostScript(m_strTmp, m_strPrivate);
    const struct
    {
        const char* m_pszName;
        std::string m_strContent;
    } documents[] = {{"postscript.pdf", ps}, {"polyglot.pdf", Polyglot(ps)}};
    for (const auto& d : documents)
    {
        SCOPED_TRACE(d.m_pszName);
        const std::string path = Write(d.m_pszName, d.m_strContent);
        const auto before = Files();
        CImageIO io(CImageIO::typePDF, false);
        io.GetPageCount(path);
        EXPECT_EQ(Files(), before) << "counted";

        auto page = io.LoadPage(path, 0);
        EXPECT_EQ(Files(), before) << "viewed";
        if (page)
        {
            EXPECT_TRUE(IsWhiteAt(*page, int(page->GetWidth()) / 2, int(page->GetHeight()) / 2))
                << "a secret was read";
        }

        // Appended to the user's document: only that document may change.
        const std::string target = m_Dir / "bill.pdf";
        io.AppendFile(target, path);
        auto after = Files();
        after.erase(target);
        auto expected = before;
        expected.erase(target);
        EXPECT_EQ(after, expected) << "appended";

        // Converted: only the new TIFF may appear.
        const std::string tiff = m_Dir / "converted.tif";
        io.ConvertPdfToTiff(path, tiff, false);
        after = Files();
        after.erase(target);
        after.erase(tiff);
        EXPECT_EQ(after, expected) << "converted";
        ::unlink(tiff.c_str());
    }
    EXPECT_EQ(ReadWholeFile(m_strPrivate + "/IMGkept.tif"), "a kept scan");
    EXPECT_EQ(ReadWholeFile(m_strTmp + "/secret.txt"), "the tmp secret");
}

TEST_F(HostileDocument, ADocumentThatLoopsForEverEndsAtTheTimeLimit)
{
    for (const std::string& content :
         {std::string("%!PS\n{ } loop\n"), Polyglot("%!PS\n{ } loop\n")})
    {
        const std::string path = Write("loop.pdf", content);
        const auto before = Files();
        CImageIO io(CImageIO::typePDF, false);
        const Clock::time_point start = Clock::now();
        io.GetPageCount(path);
        EXPECT_FALSE(io.LoadPage(path, 0));
        EXPECT_TRUE(GsRunStopped());
        EXPECT_FALSE(io.AppendFile(m_Dir / "bill.pdf", path));
        EXPECT_FALSE(io.ConvertPdfToTiff(path, m_Dir / "loop.tif", false));
        // Each run at most once to its limit: no retry at another depth.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(HostileDocument, AnInterpreterThatDiesTakesOnlyItsRun)
{
    SetGsTimeLimit(std::chrono::seconds(60));
    const std::string path = Write("loop.pdf", "%!PS\n{ } loop\n");
    // Kills the box process from outside, as a crash of the interpreter ends it
    // (SIGKILL: a sanitizer build would report a SIGSEGV as a fault of its own).
    std::atomic<bool> killed{false};
    std::thread killer(
        [&]
        {
            for (int i = 0; i < 400 && !killed; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                DIR* proc = ::opendir("/proc");
                while (dirent* e = proc ? ::readdir(proc) : nullptr)
                {
                    const std::string stat =
                        ReadWholeFile(std::string("/proc/") + e->d_name + "/stat");
                    const std::size_t close = stat.rfind(')');
                    if (stat.find("(tallyra-gs)") == std::string::npos ||
                        close == std::string::npos)
                        continue;
                    // "pid (comm) state ppid ..."
                    if (std::atoi(stat.c_str() + close + 4) == ::getpid())
                    {
                        ::kill(std::atoi(e->d_name), SIGKILL);
                        killed = true;
                    }
                }
                if (proc)
                    ::closedir(proc);
            }
        });
    CImageIO io(CImageIO::typePDF, false);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(io.LoadPage(path, 0));
    killer.join();
    EXPECT_TRUE(killed);
    EXPECT_TRUE(GsRunStopped());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // The next run works.
    EXPECT_EQ(io.GetPageCount(m_Dir / "bill.pdf"), 1);
}

TEST_F(HostileDocument, StopEndsARunThatTakesLongByMouse)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    SetGsTimeLimit(std::chrono::seconds(60));
    const std::string path = Write("loop.pdf", "%!PS\n{ } loop\n");
    // The click comes from the events the run pumps while it waits.
    bool clicked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   for (wxWindow* window : wxTopLevelWindows)
                   {
                       auto* busy = dynamic_cast<CGhostscriptBusyDlg*>(window);
                       auto* stop = busy ? busy->FindWindow(wxID_CANCEL) : nullptr;
                       if (!stop || !busy->IsShown() || !stop->IsEnabled())
                           continue;
                       wxUIActionSimulator sim;
                       sim.MouseMove(stop->GetScreenRect().GetPosition() + wxPoint(5, 5));
                       sim.MouseClick();
                       clicked = true;
                       timer.Stop();
                   }
               });
    timer.Start(250);
    CImageIO io(CImageIO::typePDF, true);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(io.LoadPage(path, 0));
    timer.Stop();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(GsRunStopped());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    PumpPending();
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(dynamic_cast<CGhostscriptBusyDlg*>(window) && window->IsShown());
}
