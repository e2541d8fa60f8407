// The document entry point's helpers: types by extension, the default type
// with and without the Ghostscript library, temporary names, delete, move
// and the replace rule, with their log lines.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// Runs the test with the Ghostscript library hidden, and finds it again after.
class CNoGhostscript
{
  public:
    // The names are set by a static call, so the whole process is without the library while an
    // object lives. Two must not overlap: the first to end would clear the list for the other as
    // well.
    CNoGhostscript() { CGhostscriptDll::SetSonamesForTesting({"libgs-not-installed.so.0"}); }
    ~CNoGhostscript() { CGhostscriptDll::SetSonamesForTesting({}); }
};

// Counts matches, not lines: two on one line count twice. The search goes on one character after
// each match, so overlapping ones count too: "aa" is found twice in "aaa".
int CountLines(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class DocumentFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        WriteSetting(settings::Debug, 1);
        WriteSetting(settings::DebugLog, wxString::FromUTF8(m_Dir / "debug.log"));
        // The log is shared by the whole process and may still be open from an earlier test.
        // Closed here, it takes its next lines to the file just set, which Log() reads.
        GetDebugLog().Close();
    }
    // Runs before the members are destroyed, so the log lets go of its file while m_Dir still
    // exists.
    void TearDown() override { GetDebugLog().Close(); }
    // Reads the file from its start each time, so counts taken from it add up over a test instead
    // of starting again after each step.
    std::string Log() { return ReadWholeFile(m_Dir / "debug.log"); }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST(DocumentTypes, TypeComesFromTheLastExtensionWithoutCase)
{
    const struct
    {
        // The cases with a folder in the path show that only the file's own name counts:
        // "/bills.tif/report" has no type, and "/a.pdf/report.Pdf" gets its type from ".Pdf". In
        // "report.tif.bak" the inner ".tif" is passed over.
        const char* m_pszPath;
        int m_iType;
    } cases[] = {
        {"report.TIF", 2}, {"report.tiff", 2},    {"/a.pdf/report.Pdf", 1}, {"report", 0},
        {"report.jpg", 0}, {"report.tif.bak", 0}, {"/bills.tif/report", 0}, {"x.PDF", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CImageIO::GetDocumentType(c.m_pszPath), c.m_iType) << c.m_pszPath;
    EXPECT_EQ(CImageIO::GetDocumentTypeExtension(1), ".pdf");
    EXPECT_EQ(CImageIO::GetDocumentTypeExtension(2), ".tif");
    EXPECT_EQ(CImageIO::GetDocumentTypeExtension(0), "");
    EXPECT_EQ(CImageIO::GetDocumentTypeDescription(1), "PDF - Portable Document Format (.pdf)");
    EXPECT_EQ(CImageIO::GetDocumentTypeDescription(2), "TIFF - Tagged Image File Format (.tif)");
    EXPECT_EQ(CImageIO::GetDocumentTypeDescription(7), "");
    // Starts with a value that is no result, so the comparison also shows that the call replaces
    // the contents instead of adding to them. The order counts too: TIFF comes before PDF.
    std::vector<int> types{9};
    CImageIO::GetSupportedDocumentTypes(types);
    EXPECT_EQ(types, (std::vector<int>{2, 1}));
}

TEST(DocumentTypes, DefaultTypeIsPdfOnlyWhileGhostscriptIsAvailable)
{
    CScopedProfile profile;
    // Without the library the next check would fail for a reason of its own, since a stored ".pdf"
    // then gives TIFF, as the second half shows.
    ASSERT_TRUE(IsGhostscriptAvailable()) << "libgs is installed on the build machines";
    WriteSetting(settings::DefaultDocumentType, ".pdf");
    EXPECT_EQ(CImageIO::GetDefaultDocumentType(), CImageIO::typePDF);
    for (const char* stored : {".jpg", "", ".TIF"})
    {
        WriteSetting(settings::DefaultDocumentType, stored);
        EXPECT_EQ(CImageIO::GetDefaultDocumentType(), CImageIO::typeTIFF) << stored;
    }
    CImageIO::SetDefaultDocumentType(CImageIO::typePDF);
    EXPECT_EQ(ReadSetting(settings::DefaultDocumentType, "?"), ".pdf");
    CImageIO::SetDefaultDocumentType(CImageIO::typeOther);
    // The fallback "?" tells a stored empty string from an entry that is not there.
    EXPECT_EQ(ReadSetting(settings::DefaultDocumentType, "?"), "");

    // Holds to the end of the test, so every check below runs without the library.
    CNoGhostscript absent;
    EXPECT_FALSE(IsGhostscriptAvailable());
    WriteSetting(settings::DefaultDocumentType, ".pdf");
    // The stored ".pdf" is overruled when it is read. The setter below applies the same rule when
    // it writes, and stores ".tif" for a PDF request.
    EXPECT_EQ(CImageIO::GetDefaultDocumentType(), CImageIO::typeTIFF);
    CImageIO::SetDefaultDocumentType(CImageIO::typePDF);
    EXPECT_EQ(ReadSetting(settings::DefaultDocumentType, "?"), ".tif");
}

TEST_F(DocumentFiles, TemporaryNamesAreNewEmptyFiles)
{
    // Both files exist before either is deleted; otherwise the second call could rightly hand out
    // the first name again.
    const std::string a = CImageIO::GetTempFileName(), b = CImageIO::GetTempFileName();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const std::string& p : {a, b})
    {
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(files::BaseName(p).rfind("IMG", 0), 0u) << p;
        EXPECT_EQ(files::DirName(p), files::PrivateTempFolder());
        EXPECT_TRUE(files::IsRegularFile(p));
        EXPECT_EQ(ReadWholeFile(p), "");
        EXPECT_TRUE(CImageIO::DeleteFile(p));
    }
    const std::string sibling = CImageIO::GetSiblingTempFileName(m_Dir / "doc.tif");
    // The file lies beside the document, so a rename onto the document need not cross file
    // systems.
    EXPECT_EQ(files::DirName(sibling), m_Dir.Path());
    EXPECT_EQ(files::BaseName(sibling).rfind(".IMG", 0), 0u);
    EXPECT_TRUE(CImageIO::DeleteFile(sibling));
}

TEST_F(DocumentFiles, DeleteAndMoveLogTheirFailures)
{
    EXPECT_FALSE(CImageIO::DeleteFile(m_Dir / "missing.tif"));
    EXPECT_NE(
        Log().find("CImageIO::DeleteFile " + (m_Dir / "missing.tif") + " failed, 0x00000002."),
        std::string::npos)
        << Log();

    // Onto an existing file: the move fails, the copy replaces the target.
    WriteWholeFile(m_Dir / "new.tif", "new");
    WriteWholeFile(m_Dir / "old.tif", "old");
    EXPECT_TRUE(CImageIO::MoveFile(m_Dir / "new.tif", m_Dir / "old.tif"));
    EXPECT_EQ(ReadWholeFile(m_Dir / "old.tif"), "new");
    EXPECT_FALSE(files::FileExists(m_Dir / "new.tif"));
    // One failure line although the call returned true: the move's failure is logged even when the
    // copy then succeeds. No copy line means that the copy went through.
    EXPECT_EQ(CountLines(Log(), "CImageIO::MoveFile "), 1);
    EXPECT_EQ(CountLines(Log(), "CImageIO::CopyFile "), 0);

    // A plain move.
    EXPECT_TRUE(CImageIO::MoveFile(m_Dir / "old.tif", m_Dir / "moved.tif"));
    EXPECT_EQ(ReadWholeFile(m_Dir / "moved.tif"), "new");
    // Still the one line from the move before; a plain move adds none.
    EXPECT_EQ(CountLines(Log(), "CImageIO::MoveFile "), 1);

    // Nothing to move: failure is reported, and logged.
    EXPECT_FALSE(CImageIO::MoveFile(m_Dir / "gone.tif", m_Dir / "moved.tif"));
    // The target existed before the call, and a missing source must not cost it its contents.
    EXPECT_EQ(ReadWholeFile(m_Dir / "moved.tif"), "new");
    EXPECT_EQ(CountLines(Log(), "CImageIO::CopyFile "), 1);
}

TEST_F(DocumentFiles, ReplaceKeepsTheOldModeAndFailsWithoutLosingTheDocument)
{
    WriteWholeFile(m_Dir / "doc.tif", "old");
    ::chmod((m_Dir / "doc.tif").c_str(), 0604);
    // Made after the chmod and with a mode of its own, so 0604 can reach the result only from the
    // old document.
    const std::string fresh = CImageIO::GetSiblingTempFileName(m_Dir / "doc.tif");
    WriteWholeFile(fresh, "new");
    ASSERT_TRUE(CImageIO::ReplaceDocument(fresh, m_Dir / "doc.tif"));
    EXPECT_EQ(ReadWholeFile(m_Dir / "doc.tif"), "new");
    struct stat st;
    ::stat((m_Dir / "doc.tif").c_str(), &st);
    // The mask drops the file type bits that st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    // The new file is gone: the document stays as it was.
    EXPECT_FALSE(CImageIO::ReplaceDocument(m_Dir / "vanished.tmp", m_Dir / "doc.tif"));
    EXPECT_EQ(ReadWholeFile(m_Dir / "doc.tif"), "new");
    // A target in a folder that does not exist: the new file does not stay behind.
    const std::string other = CImageIO::GetSiblingTempFileName(m_Dir / "doc.tif");
    EXPECT_FALSE(CImageIO::ReplaceDocument(other, m_Dir / "no/such/doc.tif"));
    // A failed replace uses up the file it was given, so a caller cannot try again with the same
    // one.
    EXPECT_FALSE(files::FileExists(other));
}

TEST_F(DocumentFiles, OperationsWriteTheirEntryLines)
{
    CImageIO io(CImageIO::typeTIFF, false);
    auto page = MakeGreyPage(4, 4);
    // Comes first because the two calls after it need a document on disk. Their results are not
    // checked here, only their log lines.
    io.SavePage(m_Dir / "doc.tif", page.get(), true);
    io.GetPageCount(m_Dir / "doc.tif");
    io.LoadPage(m_Dir / "doc.tif", 0);
    // Taken once after all three calls; the search below asks only that each line is there, not in
    // which order. Width 4 and pixel size 8 come from the 4 by 4 grey page.
    const std::string log = Log();
    for (const std::string& line : {"CImageIO::SavePage::strPath=" + (m_Dir / "doc.tif"),
                                    std::string("CImageIO::SavePage::pImage=0x"),
                                    std::string("CImageIO::SavePage::bAppend=1"),
                                    std::string("CImageIO::SavePage::m_documentType:  2"),
                                    "CImageIO::GetPageCount::strPath:  " + (m_Dir / "doc.tif"),
                                    std::string("CImageIO::GetPageCount::m_documentType:  2"),
                                    "CImageIO::LoadPage::strPath:  " + (m_Dir / "doc.tif"),
                                    std::string("CImageIO::LoadPage::iPage:  0"),
                                    std::string("CImageIO::LoadPage::m_documentType:  2"),
                                    std::string("CImageIO::LoadPage::u32Width:  4"),
                                    std::string("CImageIO::iPixelFormatSize=8"),
                                    std::string("CImageIO::SavePage::TIFFClose")})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DocumentFiles, PdfPagesAreWrittenThroughAOnePageTiff)
{
    CImageIO io(CImageIO::typePDF, false);
    auto page = MakeTextPage(32, 8);
    // Appending to a PDF that does not exist yet creates it.
    ASSERT_TRUE(io.SavePage(m_Dir / "new.pdf", page.get(), true));
    // The detour through a TIFF must not show in the object: with another type left in it, the
    // next save would treat the PDF's path as that type.
    EXPECT_EQ(io.m_documentType, CImageIO::typePDF);
    EXPECT_EQ(ReadWholeFile(m_Dir / "new.pdf").substr(0, 5), "%PDF-");
    ASSERT_TRUE(io.SavePage(m_Dir / "new.pdf", page.get(), false));
    EXPECT_EQ(ReadWholeFile(m_Dir / "new.pdf").substr(0, 5), "%PDF-");
    CMultiPageBitmap unsupported(2, 2, imaging::PixelFormat32bppRGB);
    // Taken just before the refused save, so that the whole file can be compared and not only its
    // header.
    const std::string before = ReadWholeFile(m_Dir / "new.pdf");
    EXPECT_FALSE(io.SavePage(m_Dir / "new.pdf", &unsupported, false));
    EXPECT_EQ(ReadWholeFile(m_Dir / "new.pdf"), before);
    // Covers the saves that succeeded and the one refused, since all of them worked in this
    // folder.
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(DocumentFiles, PdfOperationsFailQuietlyWithoutTheLibrary)
{
    CNoGhostscript absent;
    // Only a header and some text, enough to show by its bytes whether any of the calls wrote to
    // it.
    WriteWholeFile(m_Dir / "doc.pdf", "%PDF-1.4 untouched");
    CImageIO io(CImageIO::typePDF, false);
    EXPECT_FALSE(io.LoadPage(m_Dir / "doc.pdf", 0));
    EXPECT_EQ(io.GetPageCount(m_Dir / "doc.pdf"), CImageIO::kUnreadable);
    EXPECT_FALSE(io.ConvertPdfToTiff(m_Dir / "doc.pdf", m_Dir / "doc.tif", true));
    auto page = MakeGreyPage(4, 4);
    // Here the document exists, so appending is a merge, unlike the first save of the test above,
    // which created its file.
    EXPECT_FALSE(io.SavePage(m_Dir / "doc.pdf", page.get(), true)); // merging needs the library
    EXPECT_EQ(ReadWholeFile(m_Dir / "doc.pdf"), "%PDF-1.4 untouched");
    // A conversion that fails leaves no target behind, not even an empty one.
    EXPECT_FALSE(files::FileExists(m_Dir / "doc.tif"));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}
