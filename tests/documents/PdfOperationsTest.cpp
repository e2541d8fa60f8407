// PDF documents: page count and document information, rendering, merge,
// page removal, reorder, conversion to TIFF and printing, with the
// Ghostscript library present and absent.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "documents/PageProgress.h"
#include "documents/PdfFile.h"
#include "documents/PdfPrint.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <tiffio.h>
#include <unistd.h>
#include <wx/cmndata.h>
#include <wx/gtk/print.h>
#include <wx/toplevel.h>

using namespace imaging;

namespace
{

// While an object of this class lives, the only library name to try is one that is not installed,
// so every use of Ghostscript must cope with its absence. The destructor passes an empty list, so
// the override also ends when a failed ASSERT leaves the test early.
class CNoGhostscript
{
  public:
    CNoGhostscript() { CGhostscriptDll::SetSonamesForTesting({"libgs-not-installed.so.0"}); }
    ~CNoGhostscript() { CGhostscriptDll::SetSonamesForTesting({}); }
};

// Page k of every test document is 48 + 16 k pixels wide at 200 dpi, so a
// page rendered at 200 dpi tells by its width which page it is.
int PageWidth(int k)
{
    // Page 0 is 48 pixels wide and page 5 is 128. Neighbours differ by 16 pixels, so a rendering
    // that is a pixel off still points to the right page.
    return 48 + 16 * k;
}

// Collects the calls in one string, so a single comparison checks their order, their numbers and
// that the end is reported. An operation on three pages gives "begin 3;1/3;2/3;3/3;end;".
class CRecordingProgress : public CPageProgress
{
  public:
    void Begin(int iPages) override { m_strCalls += "begin " + std::to_string(iPages) + ";"; }
    bool Step(int iPage, int iPages) override
    {
        // The page index arrives 0-based and is recorded 1-based, so the last step of five reads
        // "5/5".
        m_strCalls += std::to_string(iPage + 1) + "/" + std::to_string(iPages) + ";";
        return true;
    }
    void End() override { m_strCalls += "end;"; }
    std::string m_strCalls;
};

class PdfOperations : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a machine without Ghostscript
        // reports one clear cause instead of many odd results.
        ASSERT_TRUE(IsGhostscriptAvailable());
        // The width code of PageWidth holds at 200 dpi only. A test that changes this setting must
        // put it back before it calls Pages.
        WriteSetting(settings::PDFResolution, 200);
        WriteSetting(settings::PDFColorDepth, 1);
        WriteSetting(settings::Debug, 1);
        WriteSetting(settings::DebugLog, wxString::FromUTF8(m_Dir / "debug.log"));
        // Closed after the settings are written, so that no log opened under an earlier path stays
        // in use.
        GetDebugLog().Close();
    }
    // Runs before the members are destroyed, so the log file is closed while its directory still
    // exists.
    void TearDown() override { GetDebugLog().Close(); }
    std::string Log() { return ReadWholeFile(m_Dir / "debug.log"); }

    // A PDF of the pages first .. first + count - 1 (see PageWidth).
    std::string MakePdf(const std::string& name, int count, int first = 0,
                        const std::string& subject = "Gas and power")
    {
        // The document is built as a multipage TIFF first and then converted. With count 2 and
        // first 3 it holds the pages 3 and 4, which are 96 and 112 pixels wide.
        CImageIO tiff(CImageIO::typeTIFF, false);
        const std::string tif = m_Dir / (name + ".tif");
        for (int k = first; k < first + count; ++k)
        {
            auto page = MakeTextPage(PageWidth(k), 40, k);
            // Every page of a scan carries the document's text tags.
            SetTextItem(*page, 269, "Quarterly bill");
            SetTextItem(*page, 315, "Ann Author");
            SetTextItem(*page, 270, subject);
            SetTextItem(*page, 305, "Scanner app");
            // The last argument adds the page to the file, which is how the loop gets count pages
            // into one TIFF. EXPECT is used because ASSERT returns without a value and cannot
            // stand in a function that returns a string.
            EXPECT_TRUE(tiff.SavePage(tif, page.get(), true));
        }
        EXPECT_TRUE(tiff.ConvertTiffToPdf(tif, m_Dir / name, true));
        return m_Dir / name;
    }

    // The pages of a PDF by their index in the test documents.
    std::vector<int> Pages(const std::string& pdf)
    {
        // Renders every page and works its index back from its width, so the content and order of
        // a document can be compared as a list of numbers. A page count of 0 gives an empty list.
        CImageIO io(CImageIO::typePDF, false);
        std::vector<int> pages;
        const int n = io.GetPageCount(pdf);
        for (int i = 0; i < n; ++i)
        {
            auto page = io.LoadPage(pdf, i);
            if (!page)
            {
                // A page that cannot be rendered keeps its place as -1, so the pages after it do
                // not move up in the comparison.
                pages.push_back(-1);
                continue;
            }
            // The inverse of PageWidth, rounded to the nearest page: a width of 97 gives 49 / 16 =
            // 3.06 and so page 3. An error of less than 8 pixels does not change the answer.
            pages.push_back(int(std::lround((double(page->GetWidth()) - 48.0) / 16.0)));
        }
        return pages;
    }

    // Members are destroyed in reverse order, so the directory goes before the profile whose
    // settings name a file in it.
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

// These are plain text conversions, so the test does without the fixture and its demand for
// Ghostscript.
TEST(PdfText, TaggedValuesAndDatesAreReadAsPrinted)
{
    // The value is the text between the two tags. If either tag is missing the result is empty,
    // not the part that could be read.
    const struct
    {
        const char* m_pszText;
        const char* m_pszValue;
    } tagged[] = {
        {"<PageNumber>5</PageNumber>", "5"},
        {"<PageNumber>1</PageNumber><PageNumber>7</PageNumber>", "7"}, // the last one counts
        {"noise <PageNumber>12</PageNumber> more", "12"},
        {"<PageNumber>5", ""},
        {"5</PageNumber>", ""},
        {"", ""},
    };
    for (const auto& t : tagged)
        EXPECT_EQ(CImageIO::ExtractTaggedValue(t.m_pszText, "<PageNumber>", "</PageNumber>"),
                  t.m_pszValue)
            << t.m_pszText;

    // The zone is dropped, not applied: "+01'00'" and "Z" give the same clock time. Whatever
    // cannot be converted gives an empty string.
    const struct
    {
        const char* m_pszDate;
        const char* m_pszTiff;
    } dates[] = {
        {"D:20061220153000+01'00'", "2006:12:20 15:30:00"},
        {"D:20061220153000Z", "2006:12:20 15:30:00"},
        {"D:19600101120000", ""},                    // before 1970
        {"D:2006", ""},                              // no month, no day
        {"20061220153000", ""},                      // not a PDF date
        {"D:20061299153000", "2006:12:03 15:30:00"}, // day 99 is reduced modulo 32
    };
    for (const auto& d : dates)
        EXPECT_EQ(ConvertPdfDate(d.m_pszDate), d.m_pszTiff) << d.m_pszDate;

    // The way back keeps the digits and adds no zone. A month of 13 or text that is no date gives
    // an empty string, so no malformed date is passed on.
    EXPECT_EQ(TiffDateToPdf("2006:12:20 15:30:00"), "D:20061220153000");
    EXPECT_EQ(TiffDateToPdf("2006:13:20 15:30:00"), "");
    EXPECT_EQ(TiffDateToPdf("yesterday"), "");
}

TEST_F(PdfOperations, PagesAreCountedAndDamagedFilesAreUnreadable)
{
    const std::string pdf = MakePdf("five.pdf", 5);
    CImageIO io(CImageIO::typePDF, false);
    EXPECT_EQ(io.GetPageCount(pdf), 5);
    // The header alone looks like a PDF. Callers can tell the two failures apart: a file that
    // exists but cannot be read gives kUnreadable, a file that does not exist gives 0.
    WriteWholeFile(m_Dir / "damaged.pdf", "%PDF-1.4\nnothing of a document\n");
    EXPECT_EQ(io.GetPageCount(m_Dir / "damaged.pdf"), CImageIO::kUnreadable);
    EXPECT_EQ(io.GetPageCount(m_Dir / "missing.pdf"), 0);
    // A name that is PostScript syntax is only ever a file name.
    const std::string odd = m_Dir / "a) (b.pdf";
    // The closing parenthesis would end a PostScript string literal if the name were put into one
    // unescaped, and the rest would then be read as program text.
    ASSERT_TRUE(files::ReplaceFile(files::CopyToTempIn(pdf, m_Dir.Path()), odd));
    EXPECT_EQ(io.GetPageCount(odd), 5);
}

TEST_F(PdfOperations, RenderedPagesCarryTheDocumentInformation)
{
    const std::string pdf = MakePdf("info.pdf", 2);
    // Each colour depth setting must come out as the matching pixel format. The document
    // information has to be there at every depth.
    const struct
    {
        int m_iDepth;
        PixelFormat m_format;
    } depths[] = {
        {1, PixelFormat1bppIndexed},
        {4, PixelFormat4bppIndexed},
        {8, PixelFormat8bppIndexed},
        {24, PixelFormat24bppRGB},
    };
    for (const auto& d : depths)
    {
        WriteSetting(settings::PDFColorDepth, d.m_iDepth);
        CImageIO io(CImageIO::typePDF, false);
        // The second page is loaded directly, which shows that the information does not depend on
        // page 0 having been read before.
        auto page = io.LoadPage(pdf, 1);
        ASSERT_TRUE(page) << d.m_iDepth;
        EXPECT_EQ(page->GetPixelFormat(), d.m_format) << d.m_iDepth;
        // The width passes through the PDF's own units and back to pixels, so one pixel of
        // rounding is allowed.
        EXPECT_NEAR(int(page->GetWidth()), PageWidth(1), 1) << d.m_iDepth;
        EXPECT_EQ(GetTextItem(*page, 269), "Quarterly bill");
        EXPECT_EQ(GetTextItem(*page, 315), "Ann Author");
        EXPECT_EQ(GetTextItem(*page, 270), "Gas and power");
        EXPECT_EQ(GetTextItem(*page, 305), "Scanner app");
        // The creation date as a TIFF DateTime of today.
        const std::string date = GetTextItem(*page, 306);
        char year[8];
        const std::time_t now = std::time(nullptr);
        std::strftime(year, sizeof year, "%Y:", std::localtime(&now));
        // A TIFF DateTime such as "2006:12:20 15:30:00" has 19 characters. Beyond the length only
        // the year with its colon is compared, because the test does not know the exact moment of
        // creation.
        EXPECT_EQ(date.size(), 19u) << date;
        EXPECT_EQ(date.substr(0, 5), year) << date;
        EXPECT_EQ(ReadSetting(settings::PDFColorDepth, 0), d.m_iDepth);
    }
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, DocumentPagesAfterTheFirstAreOnlyRendered)
{
    const std::string pdf = MakePdf("info.pdf", 3);
    // Opening the document reads its first page together with the information, and the bitmap
    // keeps that information for the frames chosen later.
    auto document = CMultiPageBitmap::FromFile(pdf);
    ASSERT_TRUE(document);
    EXPECT_EQ(GetTextItem(*document, 270), "Gas and power");
    // Another document takes the file's place: the pages that follow are its
    // own, while the information stays the one read with the first page.
    ASSERT_TRUE(files::ReplaceFile(MakePdf("other.pdf", 3, 3, "Water"), pdf));
    GUID dimension{};
    ASSERT_EQ(document->GetFrameDimensionsList(&dimension, 1), Ok);
    // The file now holds the pages 3, 4 and 5, so frame 2 is page 5 with 128 pixels. The document
    // first opened would have given page 2 with 80 pixels, so the width shows which file was
    // rendered.
    ASSERT_EQ(document->SelectActiveFrame(&dimension, 2), Ok);
    EXPECT_NEAR(int(document->GetWidth()), PageWidth(5), 1);
    EXPECT_EQ(GetTextItem(*document, 270), "Gas and power");
    EXPECT_EQ(GetTextItem(*document, 269), "Quarterly bill");
    EXPECT_EQ(GetTextItem(*document, 315), "Ann Author");
    EXPECT_EQ(GetTextItem(*document, 305), "Scanner app");
    // A new load of the same path does read the information again and finds the subject of the
    // file that is there now.
    EXPECT_EQ(GetTextItem(*CImageIO(CImageIO::typePDF, false).LoadPage(pdf, 2), 270), "Water");
}

TEST_F(PdfOperations, ResolutionIsClampedAndFailedDepthsAreTriedUpwards)
{
    const std::string pdf = MakePdf("one.pdf", 1);
    CImageIO io(CImageIO::typePDF, false);
    // The request for 600 dpi is cut to 300, so 48 pixels at 200 dpi become 48 * 3 / 2 = 72.
    // Without the limit the page would be 144 pixels wide.
    WriteSetting(settings::PDFResolution, 600);
    auto page = io.LoadPage(pdf, 0);
    ASSERT_TRUE(page);
    EXPECT_NEAR(int(page->GetWidth()), PageWidth(0) * 3 / 2, 1); // 300 dpi

    // A page that is not there fails at every depth of the chain from 8 up,
    // and the setting is what it was.
    WriteSetting(settings::PDFResolution, 200);
    WriteSetting(settings::PDFColorDepth, 8);
    GetDebugLog().Close();
    // The document has one page, so index 3 fails at each depth. Starting from 8 the attempts are
    // 8 and 24, and the setting must still read 8 afterwards.
    EXPECT_FALSE(io.LoadPage(pdf, 3));
    EXPECT_EQ(ReadSetting(settings::PDFColorDepth, 0), 8);
    WriteSetting(settings::PDFColorDepth, 16);
    EXPECT_FALSE(io.LoadPage(pdf, 3));
    EXPECT_EQ(ReadSetting(settings::PDFColorDepth, 0), 16);
    // The log is read before the call with index -1 below, so the count covers just the two failed
    // loads above. The first load succeeded and adds no failure line.
    const std::string log = Log();
    int failures = 0;
    // The search goes on one character after each hit, so every failure line is counted once.
    for (std::size_t at = log.find("CImageIO::LoadPage " + pdf + " failed");
         at != std::string::npos; at = log.find("CImageIO::LoadPage " + pdf + " failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 3); // 8 and 24, then 16 alone
    EXPECT_FALSE(io.LoadPage(pdf, -1));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, NamesThatLookLikeSwitchesAreOnlyFileNames)
{
    // Ghostscript takes a leading dash as a switch and a leading @ as a file of arguments, so both
    // names would be misread if they were passed on bare.
    MakePdf("-dFirstPage=2.pdf", 2);
    MakePdf("@args.pdf", 1, 2);
    char cwd[4096];
    // An absolute path would hide the leading character, so the test works inside the directory
    // with bare names. The working directory belongs to the whole process and has to be restored
    // for the tests that follow.
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(m_Dir.Path().c_str()), 0);
    CImageIO io(CImageIO::typePDF, false);
    // From here to the return to the old directory only EXPECT is used, since a failing ASSERT
    // would leave the process in the temporary directory.
    EXPECT_EQ(io.GetPageCount("-dFirstPage=2.pdf"), 2);
    auto page = io.LoadPage("-dFirstPage=2.pdf", 0);
    EXPECT_TRUE(page && std::abs(int(page->GetWidth()) - PageWidth(0)) <= 1);
    EXPECT_TRUE(io.AppendFile("-dFirstPage=2.pdf", "@args.pdf"));
    EXPECT_EQ(io.GetPageCount("-dFirstPage=2.pdf"), 3);
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(PdfOperations, MergeAppendsTheSourceAndShowsEveryPage)
{
    const std::string doc = MakePdf("doc.pdf", 3);
    const std::string src = MakePdf("src.pdf", 2, 3);
    CImageIO io(CImageIO::typePDF, false);
    CRecordingProgress progress;
    io.SetPageProgress(&progress);
    ASSERT_TRUE(io.AppendFile(doc, src));
    // Progress counts the pages of the result, not just those added: 3 of the document and 2 of
    // the source make 5 steps.
    EXPECT_EQ(progress.m_strCalls, "begin 5;1/5;2/5;3/5;4/5;5/5;end;");
    EXPECT_EQ(Pages(doc), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Pages(src), (std::vector<int>{3, 4}));

    // A TIFF source is converted first; the conversion does not stay.
    CImageIO tiff(CImageIO::typeTIFF, false);
    auto page = MakeTextPage(PageWidth(5), 40);
    ASSERT_TRUE(tiff.SavePage(m_Dir / "more.tif", page.get(), false));
    CImageIO plain(CImageIO::typePDF, false);
    ASSERT_TRUE(plain.AppendFile(doc, m_Dir / "more.tif"));
    EXPECT_EQ(Pages(doc), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(files::IsRegularFile(m_Dir / "more.tif"));

    // A page written to the document is merged at its end, with the popup
    // when progress may be shown; no window stays behind.
    auto shownWindows = []
    {
        // Only visible windows are counted, so a hidden one that waits for its deletion does not
        // matter.
        return std::count_if(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                             [](wxWindow* w) { return w->IsShown(); });
    };
    const auto windows = shownWindows();
    CImageIO shown(CImageIO::typePDF, true);
    auto last = MakeTextPage(PageWidth(6), 40);
    ASSERT_TRUE(shown.SavePage(doc, last.get(), true));
    // wxWidgets can put off work on windows until pending events are handled, so these run before
    // the windows are counted again.
    PumpPending();
    EXPECT_EQ(shownWindows(), windows);
    EXPECT_EQ(Pages(doc), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Its frames are the document's pages.
    auto frames = CMultiPageBitmap::FromFile(doc);
    ASSERT_TRUE(frames);
    GUID dimension;
    ASSERT_EQ(frames->GetFrameDimensionsList(&dimension, 1), Ok);
    // Three pages of the document, two of the source, one from the TIFF and one saved page make 7.
    EXPECT_EQ(frames->GetFrameCount(&dimension), 7u);
    // Frame 4 came from the appended source, so its width shows that the frames follow the merged
    // order.
    ASSERT_EQ(frames->SelectActiveFrame(&dimension, 4), Ok);
    EXPECT_NEAR(int(frames->GetWidth()), PageWidth(4), 1);

    // A missing document is made from the source.
    ASSERT_TRUE(plain.AppendFile(m_Dir / "new.pdf", src));
    EXPECT_EQ(Pages(m_Dir / "new.pdf"), (std::vector<int>{3, 4}));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, FailedOperationsLeaveTheDocumentAsItWas)
{
    const std::string doc = MakePdf("doc.pdf", 3);
    // The bytes are compared, not the page list, so rewriting the file with the same pages would
    // fail the test too.
    const std::string before = ReadWholeFile(doc);
    WriteWholeFile(m_Dir / "damaged.pdf", "%PDF-1.4\nnot a document at all\n");
    CImageIO io(CImageIO::typePDF, false);
    EXPECT_FALSE(io.AppendFile(doc, m_Dir / "damaged.pdf"));
    EXPECT_FALSE(io.AppendFile(doc, m_Dir / "missing.pdf"));
    // Valid indices are 0 to 2. The cases take one just past the end and one below zero, then an
    // order that names page 3, and last a count of 2 for an order of three entries.
    EXPECT_FALSE(io.DeletePage(doc, 3));
    EXPECT_FALSE(io.DeletePage(doc, -1));
    EXPECT_FALSE(io.SortPages(doc, 3, {0, 1, 3}));
    EXPECT_FALSE(io.SortPages(doc, 2, {0, 1, 2}));
    EXPECT_EQ(ReadWholeFile(doc), before);
    // Nothing to work on: no output, no harm.
    EXPECT_FALSE(io.DeletePage(m_Dir / "damaged.pdf", 0));
    EXPECT_FALSE(io.SortPages(m_Dir / "damaged.pdf", 1, {0}));
    // The last argument asks for the source to be removed, but after a failed conversion the
    // source must still be there and no output may be left.
    EXPECT_FALSE(io.ConvertPdfToTiff(m_Dir / "damaged.pdf", m_Dir / "out.tif", true));
    EXPECT_FALSE(files::FileExists(m_Dir / "out.tif"));
    EXPECT_TRUE(files::IsRegularFile(m_Dir / "damaged.pdf"));
    // The only page of a document stays.
    const std::string one = MakePdf("one.pdf", 1);
    const std::string onlyPage = ReadWholeFile(one);
    EXPECT_FALSE(io.DeletePage(one, 0));
    EXPECT_EQ(ReadWholeFile(one), onlyPage);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, DeletePageKeepsEveryOtherPage)
{
    // A page in the middle, the first and the last: with the last two, one of the page ranges
    // around the deleted page is empty.
    const struct
    {
        int m_iPage;
        std::vector<int> m_kept;
    } cases[] = {
        {2, {0, 1, 3, 4}},
        {0, {1, 2, 3, 4}},
        {4, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        // Deleting changes the file, so each case gets a new document of five pages under its own
        // name.
        const std::string doc = MakePdf("doc" + std::to_string(c.m_iPage) + ".pdf", 5);
        CImageIO io(CImageIO::typePDF, false);
        ASSERT_TRUE(io.DeletePage(doc, c.m_iPage)) << c.m_iPage;
        EXPECT_EQ(Pages(doc), c.m_kept) << c.m_iPage;
    }
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, SortPagesWritesTheNewOrderWithProgress)
{
    const std::string doc = MakePdf("doc.pdf", 3);
    CImageIO io(CImageIO::typePDF, false);
    CRecordingProgress progress;
    io.SetPageProgress(&progress);
    // Entry i of the order is the old index of the page that moves to place i.
    ASSERT_TRUE(io.SortPages(doc, 3, {2, 1, 0}));
    EXPECT_EQ(progress.m_strCalls, "begin 3;1/3;2/3;3/3;end;");
    EXPECT_EQ(Pages(doc), (std::vector<int>{2, 1, 0}));
    CImageIO plain(CImageIO::typePDF, false);
    // The order applies to the document as it is now, which is 2, 1, 0. Entries 1, 1, 2, 0
    // therefore pick the pages 1, 1, 0, 2. The count is the number of entries and may exceed the
    // number of pages.
    ASSERT_TRUE(plain.SortPages(doc, 4, {1, 1, 2, 0})); // repeats allowed, as for TIFF
    EXPECT_EQ(Pages(doc), (std::vector<int>{1, 1, 0, 2}));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, ConversionToTiffWritesColourPagesAtTheTargetOrNextToTheSource)
{
    const std::string pdf = MakePdf("bill.pdf", 2);
    CImageIO io(CImageIO::typePDF, false);
    ASSERT_TRUE(io.ConvertPdfToTiff(pdf, m_Dir / "copy.tif", false));
    ASSERT_TRUE(files::IsRegularFile(pdf));
    CImageIO tiff(CImageIO::typeTIFF, false);
    EXPECT_EQ(tiff.GetPageCount(m_Dir / "copy.tif"), 2);
    auto page = tiff.LoadPage(m_Dir / "copy.tif", 1);
    ASSERT_TRUE(page);
    // The page is in colour although the colour depth setting is 1, so the conversion does not
    // follow that setting. The width shows the same for the resolution: 64 * 72 / 200 is 23
    // pixels.
    EXPECT_EQ(page->GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_NEAR(int(page->GetWidth()), PageWidth(1) * 72 / 200, 1); // 72 dpi

    // An empty target stands for the source's name with the ending .tif in the same directory.
    // With true the PDF is removed once the conversion has succeeded.
    ASSERT_TRUE(io.ConvertPdfToTiff(pdf, std::string(), true));
    EXPECT_FALSE(files::FileExists(pdf));
    EXPECT_EQ(tiff.GetPageCount(m_Dir / "bill.tif"), 2);

    // A TIFF document takes a PDF's pages through the conversion.
    const std::string more = MakePdf("more.pdf", 1);
    ASSERT_TRUE(tiff.AppendFile(m_Dir / "bill.tif", more));
    EXPECT_EQ(tiff.GetPageCount(m_Dir / "bill.tif"), 3);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, PrintHandsThePageRangeToThePrintSystem)
{
    const std::string doc = MakePdf("doc.pdf", 4);
    std::string printer, title, copy;
    CPrintOptions options;
    std::string printedPath;
    int result = 17;
    // The submitter stands in for the print system and holds references to the locals above, so it
    // must be taken out again before they go out of scope.
    SetPrintSubmitterForTesting(
        [&](const std::string& strPrinter, const std::string& strFile, const std::string& strTitle,
            const CPrintOptions& opts)
        {
            printer = strPrinter;
            title = strTitle;
            options = opts;
            printedPath = strFile;
            copy = m_Dir / "printed.pdf";
            // The file handed over exists only during the call, so its content is copied for the
            // checks that follow.
            WriteWholeFile(copy, ReadWholeFile(strFile));
            return result;
        });
    wxPrintDialogData data;
    data.GetPrintData().SetPrinterName("Office Laser");
    data.GetPrintData().SetColour(false);
    data.GetPrintData().SetOrientation(wxLANDSCAPE);
    data.GetPrintData().SetDuplex(wxDUPLEX_VERTICAL);
    data.GetPrintData().SetPaperId(wxPAPER_A4);
    data.SetMinPage(1);
    data.SetMaxPage(4);
    data.SetAllPages(false);
    // The dialog counts pages from 1, so 2 to 3 are the indices 1 and 2 in the printed file. The
    // range is cut out before submission and is not passed as an option.
    data.SetFromPage(2);
    data.SetToPage(3);
    data.SetNoCopies(3);
    CImageIO io(CImageIO::typePDF, false);
    EXPECT_TRUE(io.Print(data, doc));
    EXPECT_EQ(printer, "Office Laser");
    EXPECT_EQ(title, "doc.pdf");
    EXPECT_EQ(Pages(copy), (std::vector<int>{1, 2}));
    const CPrintOptions expected = {
        {"copies", "3"},
        {"multiple-document-handling", "separate-documents-collated-copies"},
        {"print-color-mode", "monochrome"},
        {"sides", "two-sided-long-edge"},
        {"orientation-requested", "4"},
        {"media", "iso_a4_210x297mm"}};
    // The collated value in the expected options belongs to this second job, which is why they are
    // compared only after it.
    data.SetCollate(true);
    EXPECT_TRUE(io.Print(data, doc));
    EXPECT_EQ(options, expected);
    EXPECT_FALSE(files::FileExists(printedPath)); // the private copy is gone

    // All pages in colour, one copy; a refused job is a failure.
    data.SetAllPages(true);
    data.SetNoCopies(1);
    data.GetPrintData().SetColour(true);
    data.GetPrintData().SetDuplex(wxDUPLEX_SIMPLEX);
    // The submitter returns 0 for a refused job, and Print must report that as false. The
    // submitter still ran, so the copy holds all four pages. With one copy in colour the options
    // for collating and for monochrome are left out.
    result = 0;
    EXPECT_FALSE(io.Print(data, doc));
    EXPECT_EQ(Pages(copy), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(options, (CPrintOptions{{"copies", "1"},
                                      {"sides", "one-sided"},
                                      {"orientation-requested", "4"},
                                      {"media", "iso_a4_210x297mm"}}));
    // A range that is not in the document reaches no printer.
    printer.clear();
    // The submitter would accept the job again, so the false result can only come from the
    // reversed range 3 to 2. The cleared name shows that the submitter was not called.
    result = 17;
    data.SetAllPages(false);
    data.SetFromPage(3);
    data.SetToPage(2);
    EXPECT_FALSE(io.Print(data, doc));
    EXPECT_TRUE(printer.empty());
    SetPrintSubmitterForTesting(nullptr);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, PrintTakesEveryRangeTheDesktopDialogNamesAndPrintsToItsFile)
{
    const std::string doc = MakePdf("doc.pdf", 5);
    std::string submitted;
    SetPrintSubmitterForTesting(
        [&](const std::string&, const std::string& strFile, const std::string&,
            const CPrintOptions&)
        {
            submitted = ReadWholeFile(strFile);
            return 1;
        });
    // Pages "1, 3-4" as the dialog stores them (0-based), with its layout.
    wxPrintDialogData data;
    data.SetMaxPage(5);
    data.SetAllPages(false);
    // The native settings are created first, because the page ranges and options below are set on
    // them directly and not through wxWidgets.
    data.GetPrintData().ConvertToNative();
    auto* native = wxDynamicCast(data.GetPrintData().GetNativeData(), wxGtkPrintNativeData);
    ASSERT_NE(native, nullptr);
    GtkPrintSettings* settings = native->GetPrintConfig();
    // Both ends of a GTK range are 0-based and included, so {0, 0} is page 1 and {2, 3} are the
    // pages 3 and 4.
    GtkPageRange ranges[] = {{0, 0}, {2, 3}};
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    gtk_print_settings_set_page_ranges(settings, ranges, 2);
    gtk_print_settings_set_page_set(settings, GTK_PAGE_SET_ODD);
    gtk_print_settings_set(settings, "cups-InputSlot", "Tray2");
    // ChosenPages answers with 1-based numbers. Page 4 is in the list although the set is odd: the
    // page set is not applied here but goes on to the print system as an option.
    EXPECT_EQ(ChosenPages(data, 5), (std::vector<int>{1, 3, 4}));
    const CPrintJob job = BuildPrintJob(data, 5);
    EXPECT_EQ(job.m_strPageList, "1,3-4");
    // Each option is looked up by itself, so the job may carry others. The setting
    // "cups-InputSlot" arrives without its "cups-" prefix.
    for (const std::pair<std::string, std::string>& option :
         {std::pair<std::string, std::string>{"page-set", "odd"}, {"InputSlot", "Tray2"}})
        EXPECT_NE(std::find(job.m_options.begin(), job.m_options.end(), option),
                  job.m_options.end())
            << option.first;

    CImageIO io(CImageIO::typePDF, false);
    ASSERT_TRUE(io.Print(data, doc));
    WriteWholeFile(m_Dir / "printed.pdf", submitted);
    EXPECT_EQ(Pages(m_Dir / "printed.pdf"), (std::vector<int>{0, 2, 3}));

    // The desktop's file printer: the pages go to the file, not to CUPS.
    submitted.clear();
    data.GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
    data.GetPrintData().SetFilename(wxString::FromUTF8(m_Dir / "chosen.pdf"));
    ASSERT_TRUE(io.Print(data, doc));
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(Pages(m_Dir / "chosen.pdf"), (std::vector<int>{0, 2, 3}));
    SetPrintSubmitterForTesting(nullptr);
}

TEST_F(PdfOperations, WithoutTheLibraryNothingIsChanged)
{
    const std::string doc = MakePdf("doc.pdf", 3);
    const std::string src = MakePdf("src.pdf", 1);
    const std::string before = ReadWholeFile(doc);
    // Comes after the documents are made, so the fixture's check and MakePdf still run with the
    // library in place.
    CNoGhostscript absent;
    bool submitted = false;
    SetPrintSubmitterForTesting(
        [&](const std::string&, const std::string&, const std::string&, const CPrintOptions&)
        {
            submitted = true;
            return 1;
        });
    WriteSetting(settings::PDFColorDepth, 1);
    CImageIO io(CImageIO::typePDF, true);
    // The document exists, so the answer is kUnreadable and not the 0 of a missing file. A caller
    // must not take it for a document without pages.
    EXPECT_EQ(io.GetPageCount(doc), CImageIO::kUnreadable);
    EXPECT_FALSE(io.LoadPage(doc, 0));
    EXPECT_EQ(ReadSetting(settings::PDFColorDepth, 0), 1);
    CMultiPageBitmap page(4, 4, PixelFormat24bppRGB);
    EXPECT_FALSE(io.GetPdfProperties(doc, &page));
    EXPECT_FALSE(io.AppendFile(doc, src));
    EXPECT_FALSE(io.DeletePage(doc, 1));
    EXPECT_FALSE(io.SortPages(doc, 3, {2, 1, 0}));
    EXPECT_FALSE(io.ConvertPdfToTiff(doc, std::string(), true));
    wxPrintDialogData data;
    data.SetMaxPage(3);
    EXPECT_FALSE(io.Print(data, doc));
    EXPECT_FALSE(submitted);
    SetPrintSubmitterForTesting(nullptr);
    EXPECT_EQ(ReadWholeFile(doc), before);
    // The conversion above had an empty target and would have written here. It was also asked to
    // remove its source, which the comparison of the bytes shows to be unchanged.
    EXPECT_FALSE(files::FileExists(m_Dir / "doc.tif"));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PdfOperations, MergeKeepsTheDocumentsOwnInformation)
{
    const std::string doc = MakePdf("doc.pdf", 2);
    CImageIO tiff(CImageIO::typeTIFF, false);
    auto page = MakeColourPage(PageWidth(2), 40);
    SetTextItem(*page, 269, "Someone else's title");
    SetTextItem(*page, 315, "Someone else");
    SetTextItem(*page, 270, "Another subject");
    ASSERT_TRUE(tiff.SavePage(m_Dir / "other.tif", page.get(), false));
    ASSERT_TRUE(tiff.ConvertTiffToPdf(m_Dir / "other.tif", m_Dir / "other.pdf", false));
    CImageIO io(CImageIO::typePDF, false);
    ASSERT_TRUE(io.AppendFile(doc, m_Dir / "other.pdf"));
    // Every one of the three operations writes the document anew, so the information has to
    // survive each step. The pages go from 0, 1, 2 to 2, 0, 1 and then to 2, 1, which leaves the
    // page of the other document first.
    ASSERT_TRUE(io.SortPages(doc, 3, {2, 0, 1}));
    ASSERT_TRUE(io.DeletePage(doc, 1));
    EXPECT_EQ(Pages(doc), (std::vector<int>{2, 1}));
    // The small bitmap only receives the text tags; no page is rendered into it.
    CMultiPageBitmap info(4, 4, PixelFormat24bppRGB);
    ASSERT_TRUE(io.GetPdfProperties(doc, &info));
    EXPECT_EQ(GetTextItem(info, 269), "Quarterly bill");
    EXPECT_EQ(GetTextItem(info, 315), "Ann Author");
    EXPECT_EQ(GetTextItem(info, 270), "Gas and power");
}

TEST_F(PdfOperations, DamagedOrEncryptedDocumentsAreNeverChanged)
{
    const std::string good = MakePdf("good.pdf", 5);
    const std::string bytes = ReadWholeFile(good);
    // Every page is still found, but only by a repair that could as well miss some.
    std::string repaired = bytes;
    // The word and the line break after it take 10 characters, so this changes the first digit of
    // the offset that leads to the cross-reference table. The last occurrence is the one a reader
    // goes by.
    repaired.replace(repaired.rfind("startxref") + 10, 1, "9");
    WriteWholeFile(m_Dir / "repaired.pdf", repaired);
    // The cut takes away the end of the file, where the cross-reference table and the trailer
    // stand.
    WriteWholeFile(m_Dir / "truncated.pdf", bytes.substr(0, bytes.size() / 2));
    // Starts at -1, so only a 0 stored by the call counts as success of the tool.
    int status = -1;
    RunTool({"qpdf", "--encrypt", "", "owner", "256", "--", good, m_Dir / "protected.pdf"},
            &status);
    ASSERT_EQ(status, 0);
    CImageIO io(CImageIO::typePDF, false);
    EXPECT_EQ(io.GetPageCount(m_Dir / "repaired.pdf"), 5);  // still shown
    EXPECT_EQ(io.GetPageCount(m_Dir / "protected.pdf"), 5); // still shown
    EXPECT_EQ(io.GetPageCount(m_Dir / "truncated.pdf"), CImageIO::kUnreadable);
    for (const char* name : {"repaired.pdf", "truncated.pdf", "protected.pdf"})
    {
        SCOPED_TRACE(name);
        const std::string doc = m_Dir / name;
        const std::string before = ReadWholeFile(doc);
        // The page, the order and the appended file are all valid for a document of five pages, so
        // each refusal is due to the state of the document itself.
        EXPECT_FALSE(io.DeletePage(doc, 1));
        EXPECT_FALSE(io.SortPages(doc, 5, {4, 3, 2, 1, 0}));
        EXPECT_FALSE(io.AppendFile(doc, good));
        EXPECT_EQ(ReadWholeFile(doc), before);
    }
    // A damaged document goes into no other one, nor to TIFF; an encrypted
    // one that opens without a password may be read.
    for (const char* name : {"repaired.pdf", "truncated.pdf"})
    {
        EXPECT_FALSE(io.AppendFile(good, m_Dir / name)) << name;
        EXPECT_FALSE(io.ConvertPdfToTiff(m_Dir / name, m_Dir / "out.tif", false)) << name;
    }
    // Compared before the append below, which is meant to succeed and changes this file.
    EXPECT_EQ(ReadWholeFile(good), bytes);
    EXPECT_FALSE(files::FileExists(m_Dir / "out.tif"));
    EXPECT_TRUE(io.AppendFile(good, m_Dir / "protected.pdf"));
    // The encrypted file is a copy of the same five pages, so the merged document shows them
    // twice.
    EXPECT_EQ(Pages(good), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}
