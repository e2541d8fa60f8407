// The Ghostscript binding: argument vectors, runs with the real library and
// without it, captured output, file access, one instance at a time, and the
// event pump that keeps the program alive during a run.

#include "documents/Ghostscript.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <wx/app.h>
#include <wx/frame.h>

namespace
{

// While an object of this class lives, the library is looked up under a name that is not
// installed. The empty list in the destructor brings the usual lookup back, which later tests rely
// on.
class CNoGhostscript
{
  public:
    CNoGhostscript() { CGhostscriptDll::SetSonamesForTesting({"libgs-not-installed.so.0"}); }
    ~CNoGhostscript() { CGhostscriptDll::SetSonamesForTesting({}); }
};

// Arguments for a run of PostScript text without any output device.
CGhostscriptArgs TextRun()
{
    // Resolution -1 leaves out the -r argument. With -q the interpreter prints no banner, so tests
    // can compare GsStdout with the exact text their PostScript prints.
    CGhostscriptArgs args;
    args.m_device = gsDeviceNone;
    args.m_nResolution = -1;
    args.AddArg("-q");
    args.AddArg("-dNODISPLAY");
    return args;
}

// The distinct colours of a 24-bit BMP that the interpreter wrote.
std::set<std::uint32_t> BmpColours(const std::string& strPath)
{
    const std::string bmp = ReadWholeFile(strPath);
    std::set<std::uint32_t> colours;
    // A 24-bit BMP has a 14-byte file header and a 40-byte info header, 54 in all. Anything
    // shorter gives an empty set, which fails both colour counts below.
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0)
        return colours;
    auto byte = [&](std::size_t at) { return std::uint32_t(std::uint8_t(bmp[at])); };
    auto le32 = [&](std::size_t at)
    { return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24; };
    const std::size_t offset = le32(10), width = le32(18), height = le32(22);
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, a width of 60
    // takes 180 as it is.
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    // Rows that a cut-off file does not hold completely are left out. Row order is of no interest,
    // as only the set of colours is returned.
    for (std::size_t y = 0; y < height && offset + (y + 1) * stride <= bmp.size(); ++y)
        for (std::size_t x = 0; x < width; ++x)
        {
            const std::size_t at = offset + y * stride + x * 3;
            colours.insert(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16);
        }
    return colours;
}

} // namespace

TEST(GhostscriptArgs, VectorsFollowTheArgumentSet)
{
    CGhostscriptArgs plain;
    EXPECT_EQ(plain.GetArgCount(), 8);
    EXPECT_EQ(plain.Args(), (std::vector<std::string>{"notused", "-dSAFER", "-dTextAlphaBits=4",
                                                      "-dGraphicsAlphaBits=4", "-r72", "-dNOPAUSE",
                                                      "-dBATCH", "-sDEVICE=png16m"}));
    // The vector for the C interface ends with a null pointer, one past the 8 arguments.
    char** argv = plain.BuildArgv();
    EXPECT_EQ(argv[8], nullptr);

    CGhostscriptArgs tiff;
    tiff.m_device = gsDeviceTiffG4;
    tiff.m_nResolution = 200;
    // A percent sign in an output name starts a page number format for Ghostscript, so it must
    // reach the interpreter doubled to stand for itself.
    tiff.SetOutputFile("/tmp/page%1.tif");
    // An empty argument is dropped: the 8 standard ones, the strip size, the output file and -f
    // make 11.
    tiff.AddArg("");
    tiff.AddArg("-f");
    EXPECT_EQ(tiff.GetArgCount(), 11);
    EXPECT_EQ(
        std::vector<std::string>(tiff.Args().begin() + 4, tiff.Args().end()),
        (std::vector<std::string>{"-r200", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg4",
                                  "-dMaxStripSize=8192", "-sOutputFile=/tmp/page%%1.tif", "-f"}));

    CGhostscriptArgs jpeg;
    jpeg.m_device = gsDeviceJpeg;
    jpeg.m_nJpegQuality = 60;
    jpeg.m_nResolution = -1;
    // Of the 8 standard arguments, -1 removes the resolution and this flag one more, while the
    // JPEG device adds its quality: 8 - 1 - 1 + 1 = 7.
    jpeg.m_nFlags = 1;
    jpeg.m_nTextAlphaBits = 1;
    EXPECT_EQ(jpeg.GetArgCount(), 7);
    EXPECT_EQ(jpeg.Args()[2], "-dTextAlphaBits=1");
    EXPECT_EQ(jpeg.Args()[4], "-dNOPAUSE");
    EXPECT_EQ(jpeg.Args()[6], "-dJPEGQ=60");
    // No argument may add a library search path.
    for (const auto& arg : jpeg.Args())
        EXPECT_NE(arg.rfind("-I", 0), 0u) << arg;

    // The numbers have gaps because this is a selection; the last two lie outside the known
    // devices on either side.
    const struct
    {
        int m_iDevice;
        const char* m_pszName;
    } names[] = {{0, "display"}, {12, "tiffg4"},   {22, "bmp16"},    {23, "bmp256"},
                 {24, "bmp16m"}, {32, "pdfwrite"}, {33, "ps2write"}, {34, "eps2write"},
                 {38, "bit"},    {41, "mswinpr2"}, {42, "unknown"},  {-1, "unknown"}};
    for (const auto& n : names)
        EXPECT_STREQ(GetGhostscriptDeviceName(n.m_iDevice), n.m_pszName) << n.m_iDevice;
}

TEST(Ghostscript, LineArtIsSmoothedWithTheGraphicAlphaBits)
{
    ASSERT_TRUE(IsGhostscriptAvailable());
    CScopedTempDir dir;
    const std::string ps = dir / "art.ps";
    // A slanted black wedge on white and no text: only the graphic bits apply.
    WriteWholeFile(ps, "%!PS\n<< /PageSize [60 40] >> setpagedevice\n"
                       "1 setgray clippath fill 0 setgray\n"
                       "newpath 3 3 moveto 57 21 lineto 57 3 lineto closepath fill showpage\n");
    // Renders the page with the given graphic alpha bits and returns the number of distinct
    // colours. Text bits stay at 1 so that they cannot account for a difference.
    auto render = [&](int iBits)
    {
        CGhostscriptArgs args;
        args.m_device = gsDeviceBmp16m;
        args.m_nGraphicAlphaBits = iBits;
        args.m_nTextAlphaBits = 1;
        const std::string out = dir / ("art" + std::to_string(iBits) + ".bmp");
        args.SetOutputFile(out);
        args.AddArg("-q");
        args.AddArg("-f");
        args.AddArg(ps);
        // The interpreter runs with -dSAFER, so the input file has to be granted explicitly.
        args.AddReadablePath(ps);
        {
            // The inner block ends the instance before the bitmap is read, so the output file is
            // closed by then. It also frees the way for the next render.
            CGhostscript gs(args);
            EXPECT_FALSE(gs.Failed()) << GsStderr();
        }
        return BmpColours(out).size();
    };
    // One bit means no smoothing, so just black and white remain.
    EXPECT_EQ(render(1), 2u);
    // Four bits give the edge pixels grey levels between black and white.
    EXPECT_GT(render(4), 4u);
}

TEST(Ghostscript, RunCapturesOutputAndCountsPostScriptErrorsAsFailures)
{
    ASSERT_TRUE(IsGhostscriptAvailable());
    CGhostscriptArgs args = TextRun();
    std::string chunks;
    // Set after TextRun, because creating an argument set removes the listeners. The lambda refers
    // to a local variable and must be gone before the test returns.
    SetGsStdoutListener([&](const std::string& chunk) { chunks += chunk; });
    {
        CGhostscript gs(args);
        ASSERT_FALSE(gs.Failed()) << GsStderr();
        // A length of -1 runs the whole string. The operator =only prints 7 without a line end, so
        // the tags close right behind it.
        EXPECT_EQ(
            gs.RunString("(<PageNumber>) print 3 4 add =only (</PageNumber>) print flush", -1), 0);
        EXPECT_EQ(GsStdout(), "<PageNumber>7</PageNumber>");
        // Only the first 3 characters run: "(x)" leaves a string on the stack.
        EXPECT_EQ(gs.RunString("(x) print flush", 3), 0);
        gsapi_revision_t revision{};
        ASSERT_TRUE(gs.GetRevision(revision));
        EXPECT_GE(revision.revision, 550);
        // Dividing by zero raises a PostScript error, and the instance stays failed from then on:
        // the next string is refused with -1 and not run.
        EXPECT_NE(gs.RunString("1 0 div", -1), 0);
        EXPECT_TRUE(gs.Failed());
        EXPECT_EQ(gs.RunString("(more) print", -1), -1);
    }
    // Argument sets take the listeners away again.
    CGhostscriptArgs reset;
    EXPECT_NE(chunks.find("<PageNumber>7"), std::string::npos);

    // A resolution of 0 makes the run fail while it starts, with -15, Ghostscript's code for
    // rangecheck. The earlier instance has ended by now, so it cannot be the cause.
    CGhostscriptArgs zero;
    zero.m_nResolution = 0;
    zero.SetOutputFile("/dev/null");
    CGhostscript bad(zero);
    EXPECT_TRUE(bad.Failed());
    EXPECT_EQ(bad.GetLastResult(), -15);
    // The message may arrive on either stream, so both are searched.
    EXPECT_NE((GsStdout() + GsStderr()).find("rangecheck"), std::string::npos);
}

TEST(Ghostscript, RunsReadOnlyTheFilesTheyAreGranted)
{
    // Outside $TMPDIR, which the interpreter always lets itself use.
    const std::string dir = std::string(std::getenv("HOME")) + "/gsaccess";
    ASSERT_TRUE(files::MakeDirectories(dir));
    WriteWholeFile(dir + "/granted.txt", "yes");
    WriteWholeFile(dir + "/other.txt", "no");
    // Reads up to 10 characters into a new string. The file has 3, so readstring returns them with
    // false, which pop removes, and "yes" is printed.
    const std::string read =
        "(" + dir + "/granted.txt) (r) file 10 string readstring pop print flush";
    const std::string other = "(" + dir + "/other.txt) (r) file pop";
    CGhostscriptArgs args = TextRun();
    args.AddReadablePath(dir + "/granted.txt");
    CGhostscript gs(args);
    ASSERT_FALSE(gs.Failed());
    EXPECT_EQ(gs.RunString(read.c_str(), -1), 0);
    EXPECT_EQ(GsStdout(), "yes");
    // The second file exists, so a missing file is ruled out and the refusal comes from access
    // control. The error name below confirms that.
    EXPECT_NE(gs.RunString(other.c_str(), -1), 0);
    EXPECT_NE((GsStdout() + GsStderr()).find("invalidfileaccess"), std::string::npos);
}

TEST(Ghostscript, StandardInputEndsAtOnce)
{
    CGhostscriptArgs args = TextRun();
    CGhostscript gs(args);
    ASSERT_FALSE(gs.Failed());
    // At end of file, read returns just false and the second branch prints eof. A run that waited
    // for a terminal would hang here instead.
    EXPECT_EQ(gs.RunString("(%stdin) (r) file read {pop (byte)} {(eof)} ifelse print flush", -1),
              0);
    EXPECT_EQ(GsStdout(), "eof");
}

TEST(Ghostscript, OnlyOneInstanceAtATime)
{
    CGhostscriptArgs args = TextRun();
    CGhostscript first(args);
    ASSERT_FALSE(first.Failed());
    {
        // The second instance is created and destroyed while the first is alive. Neither step may
        // end the first run or leave text in its output, which the exact comparison below shows.
        CGhostscriptArgs more = TextRun();
        CGhostscript second(more);
        EXPECT_TRUE(second.Failed());
    }
    EXPECT_EQ(first.RunString("(still here) print flush", -1), 0);
    EXPECT_EQ(GsStdout(), "still here");
}

TEST(Ghostscript, WithoutTheLibraryEveryRunFails)
{
    // Declared first and so destroyed last: the normal lookup returns only after the instance and
    // the dll object are gone.
    CNoGhostscript absent;
    EXPECT_FALSE(IsGhostscriptAvailable());
    CGhostscriptArgs args = TextRun();
    CGhostscript gs(args);
    EXPECT_TRUE(gs.Failed());
    EXPECT_EQ(gs.RunString("(x) print", -1), -1);
    CGhostscriptDll dll;
    EXPECT_FALSE(dll.Load());
    EXPECT_EQ(dll.GetModule(), nullptr);
}

TEST(Ghostscript, MainThreadPumpsEventsWithWindowsDisabledDuringARun)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    // This window was disabled before the run and must stay so afterwards; enabling all windows at
    // the end would be wrong.
    auto* disabled = new wxFrame(nullptr, wxID_ANY, "already disabled");
    frame->Show();
    disabled->Show();
    disabled->Disable();
    std::atomic<int> calls{0};
    // Starts as true, so the callback has to run during the interpreter's work to make the check
    // below pass.
    bool enabledDuringRun = true;
    // Only queued here. It runs when something processes events, which during the run is the poll
    // function set below.
    wxTheApp->CallAfter(
        [&]
        {
            ++calls;
            enabledDuringRun = frame->IsEnabled();
        });
    CGhostscriptArgs args = TextRun();
    args.m_pfnPoll = GsPollPumpMessages;
    {
        CGhostscript gs(args);
        ASSERT_FALSE(gs.Failed());
        // About a third of a second of interpreter time.
        EXPECT_EQ(gs.RunString("realtime 300 add { realtime 1 index gt { exit } if } loop pop", -1),
                  0);
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(enabledDuringRun);
    // Checked after the instance has ended, when the main window must accept input again.
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(disabled->IsEnabled());
    frame->Destroy();
    disabled->Destroy();
    // Destroy only schedules the deletion of a top-level window, so pending events are processed
    // to finish it before the next test.
    PumpPending();
}

TEST(GhostscriptLibrary, ReportsItsProductAndCopyrightOnlyWhenPresent)
{
    std::string product, copyright;
    ASSERT_TRUE(GetGhostscriptProduct(product, copyright));
    EXPECT_NE(product.find("Ghostscript"), std::string::npos) << product;
    EXPECT_NE(copyright.find("Copyright"), std::string::npos) << copyright;
    {
        CNoGhostscript absent;
        // Emptied first, so that an empty string afterwards shows that the failed call wrote
        // nothing into it.
        product.clear();
        EXPECT_FALSE(GetGhostscriptProduct(product, copyright));
        EXPECT_TRUE(product.empty());
    }
}
