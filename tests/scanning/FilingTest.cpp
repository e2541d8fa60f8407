/*
 * Files scanned pages and pages from other files into documents and checks that a failure costs
 * neither the document nor the scan. The fixture builds small TIFFs whose page widths serve as
 * page marks, so Widths shows which pages a file holds and in what order. Failing cases compare
 * the document byte for byte with a copy read beforehand, and CScriptedPrompts holds the messages
 * expected on the way. The last tests cover a trash that cannot take the old document and the
 * permissions a filed document ends up with.
 */
#include "scanning/Filing.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "scanning/FileOperations.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/image.h>

namespace
{

class FilingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        // MakeRedImage saves by file extension, which works only for formats whose wxImage handler
        // is registered.
        wxInitAllImageHandlers();
    }

    // A TIFF of pages of the given widths (8-bit grey).
    std::string MakeTiff(const std::string& name, std::vector<int> widths)
    {
        std::string path = m_Dir / name;
        CImageIO io(CImageIO::typeTIFF, false);
        // The first page is saved without append and so starts the file afresh; later ones are
        // added. A test can therefore call this again with the same name and get a new document.
        bool bAppend = false;
        for (int width : widths)
        {
            CMultiPageBitmap page(width, 20, imaging::PixelFormat8bppIndexed);
            EXPECT_TRUE(io.SavePage(path, &page, bAppend));
            bAppend = true;
        }
        return path;
    }
    // A pure red picture in a file of the type its name says.
    std::string MakeRedImage(const std::string& name, bool bAlpha = false)
    {
        wxImage image(40, 30);
        image.SetRGB(wxRect(0, 0, 40, 30), 255, 0, 0);
        if (bAlpha)
            image.InitAlpha();
        std::string path = m_Dir / name;
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path)));
        return path;
    }
    static std::vector<unsigned> Widths(const std::string& path)
    {
        // A page that cannot be loaded appears as width 0, and a file without readable pages gives
        // an empty list, so damage shows up in the comparison.
        std::vector<unsigned> widths;
        CImageIO io(CImageIO::typeTIFF, false);
        for (int i = 0, n = io.GetPageCount(path); i < n; ++i)
        {
            auto page = io.LoadPage(path, i);
            widths.push_back(page ? page->GetWidth() : 0);
        }
        return widths;
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST_F(FilingTest, PagesOfImageFilesAreAppendedInTheirColours)
{
    struct Case
    {
        const char* m_pszFile;
        bool m_bAlpha;
    } cases[] = {
        {"red.png", false}, {"red-alpha.png", true}, {"red.bmp", false}, {"red.jpg", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszFile);
        CScriptedPrompts prompts;
        // Rebuilt in each round. Otherwise the page appended in the round before would still be
        // there and the counts would be wrong.
        std::string doc = MakeTiff("doc.tif", {100, 110});
        CFilingResult result =
            AppendPagesFromFile(doc, MakeRedImage(c.m_pszFile, c.m_bAlpha), nullptr);
        EXPECT_TRUE(result.m_bFiled);
        // Pages are numbered from 0, so after two old pages the first added one is page 2.
        EXPECT_EQ(result.m_iViewPage, 2);
        EXPECT_EQ(Widths(doc), (std::vector<unsigned>{100, 110, 40}));
        CImageIO io(CImageIO::typeTIFF, false);
        auto page = io.LoadPage(doc, 2);
        ASSERT_TRUE(page);
        // A pixel from the middle of the 40 by 30 picture. Red is in bits 16 to 23, green in 8 to
        // 15 and blue in the lowest eight, so swapped channels would show up as blue. The wide
        // limits of 200 and 60 allow for JPEG loss.
        imaging::ARGB colour = page->Data().GetARGB(20, 15);
        EXPECT_GT((colour >> 16) & 0xff, 200u) << "red stays red";
        EXPECT_LT((colour >> 8) & 0xff, 60u);
        EXPECT_LT(colour & 0xff, 60u);
        EXPECT_EQ(prompts.History().size(), 0u);
    }
}

TEST_F(FilingTest, TiffPagesAreAppendedDirectly)
{
    std::string doc = MakeTiff("doc.tif", {100});
    std::string other = MakeTiff("other.tif", {200, 300});
    CFilingResult result = AppendPagesFromFile(doc, other, nullptr);
    EXPECT_TRUE(result.m_bFiled);
    // Two pages were added, as 1 and 2; the view goes to the first of them, not the last.
    EXPECT_EQ(result.m_iViewPage, 1);
    EXPECT_EQ(Widths(doc), (std::vector<unsigned>{100, 200, 300}));
}

TEST_F(FilingTest, AFileThatCannotBeReadLeavesTheDocumentAndSaysSo)
{
    std::string doc = MakeTiff("doc.tif", {100});
    // The bytes are compared and not just the pages, so a document rewritten with equal pages
    // would fail as well.
    std::string before = ReadWholeFile(doc);
    std::string bogus = m_Dir / "bogus.png";
    WriteWholeFile(bogus, "not a picture");
    CScriptedPrompts prompts;
    prompts.ExpectMessage("The pages of " + bogus + " could not be added to " + doc + ".");
    EXPECT_FALSE(AppendPagesFromFile(doc, bogus, nullptr).m_bFiled);
    EXPECT_EQ(ReadWholeFile(doc), before);
}

TEST_F(FilingTest, ScannedPagesThatCannotBeFiledStayInTheirTemporaryFile)
{
    std::string scanned = MakeTiff("IMGscan.tif", {100, 200});
    CFilingJob job;
    job.m_strDocument = m_Dir / "missing folder/doc.tif";
    job.m_strScanned = scanned;
    job.m_iPages = 2;
    CScriptedPrompts prompts;
    // Two messages come in this order: the failed move reports first, then the filing says where
    // the pages are kept. The target's folder does not exist, so neither the rename nor the copy
    // can succeed.
    prompts.ExpectMessage("Unable to rename");
    prompts.ExpectMessage("The scanned pages could not be filed as " + job.m_strDocument +
                          ".\n\nThey are kept in " + scanned + ".");
    EXPECT_FALSE(FileScannedPages(job, nullptr).m_bFiled);
    EXPECT_EQ(Widths(scanned), (std::vector<unsigned>{100, 200}));
}

TEST_F(FilingTest, AnAppendThatFailsLeavesTheDocumentAndKeepsTheScan)
{
    CFilingJob job;
    job.m_strDocument = MakeTiff("doc.tif", {50});
    std::string before = ReadWholeFile(job.m_strDocument);
    // A folder where the scanned file should be: the append cannot read it.
    job.m_strScanned = m_Dir / "blocked.tif";
    files::MakeDirectories(job.m_strScanned);
    job.m_iPages = 1;
    job.m_iCommand = kCmdAppend;
    CScriptedPrompts prompts;
    prompts.ExpectMessage("The scanned pages could not be added to " + job.m_strDocument);
    EXPECT_FALSE(FileScannedPages(job, nullptr).m_bFiled);
    EXPECT_EQ(ReadWholeFile(job.m_strDocument), before);
    // The path given as the scan is still there, as the filing must not remove its source after a
    // failure.
    EXPECT_TRUE(files::IsDirectory(job.m_strScanned));
}

TEST_F(FilingTest, TheFileDialogOffersPdfOnlyWithGhostscriptAndBothCases)
{
    wxString without = AppendFromFileWildcard(false);
    wxString with = AppendFromFileWildcard(true);
    EXPECT_EQ(without.Find("*.pdf"), wxNOT_FOUND);
    EXPECT_NE(with.Find("Portable Document Format (*.pdf)|*.pdf;*.PDF"), wxNOT_FOUND);
    // A wildcard is made of pairs, a description and its patterns, parted by bars. The description
    // names the lower-case forms only, while the patterns list both cases for file systems that
    // tell them apart.
    EXPECT_EQ(without.BeforeFirst('|'), "Tag Image File Format (*.tif;*.tiff)");
    EXPECT_NE(without.Find("|*.tif;*.tiff;*.TIF;*.TIFF|"), wxNOT_FOUND);
    EXPECT_NE(without.Find("*.jpg;*.jpeg;*.JPG;*.JPEG"), wxNOT_FOUND);
}

namespace
{

} // namespace

TEST_F(FilingTest, AppendOrRescanOntoADocumentThatCannotBeReadOrChangedKeepsBoth)
{
    // The documents, each as the user's file that must not be touched.
    const std::string tiff = MakeTiff("tiff.tif", {60, 80});
    const std::string twoPages = m_Dir / "two.pdf";
    CImageIO tiffIO(CImageIO::typeTIFF, false);
    ASSERT_TRUE(tiffIO.ConvertTiffToPdf(tiff, twoPages, false));
    const std::string pdf = ReadWholeFile(twoPages);
    // The first 200 bytes of a valid file: it starts like a TIFF but is cut short.
    const std::string truncatedTiff = ReadWholeFile(MakeTiff("full.tif", {60, 70})).substr(0, 200);
    const struct
    {
        const char* m_pszName;
        // Writes the document anew for each command, so the rescan round does not depend on what
        // the append round left.
        std::function<void(const std::string&)> m_make;
        // Chooses the expected message. The two encrypted files differ here: the one made with
        // true cannot be read at all, the one made with false can be read but not changed.
        unsigned m_uMessage; // not readable: 9130; readable but not to be changed: 9102
    } cases[] = {
        {"text.tif", [](const std::string& p) { WriteWholeFile(p, "not a TIFF"); }, 9130},
        {"truncated.tif", [&](const std::string& p) { WriteWholeFile(p, truncatedTiff); }, 9130},
        {"locked.pdf", [&](const std::string& p) { EncryptPdf(twoPages, p, true); }, 9130},
        {"protected.pdf", [&](const std::string& p) { EncryptPdf(twoPages, p, false); }, 9102},
        {"truncated.pdf",
         [&](const std::string& p) { WriteWholeFile(p, pdf.substr(0, pdf.size() * 2 / 3)); }, 9130},
        // The pages are all there, but only a repair finds them.
        {"bad-xref.pdf",
         [&](const std::string& p)
         {
             std::string damaged = pdf;
             // "startxref" has nine letters and a line break follows, so 10 characters on is the
             // first digit of the offset. Changing it to 9 makes, say, 1234 into 9234, which no
             // longer points at the table, while the length and the page data stay as they were.
             // rfind takes the last entry, the one a reader starts from.
             damaged.replace(damaged.rfind("startxref") + 10, 1, "9");
             WriteWholeFile(p, damaged);
         },
         9102},
        {"text.pdf", [](const std::string& p) { WriteWholeFile(p, "%PDF-1.4 not really"); }, 9130},
    };
    for (const auto& c : cases)
        for (int command : {kCmdAppend, kCmdRescanLastPage})
        {
            SCOPED_TRACE(std::string(c.m_pszName) +
                         (command == kCmdAppend ? " append" : " rescan"));
            CFilingJob job;
            job.m_strDocument = m_Dir / c.m_pszName;
            c.m_make(job.m_strDocument);
            const std::string before = ReadWholeFile(job.m_strDocument);
            // A fresh scan in each round, under the same name, so the check on its widths below
            // speaks for this round alone.
            job.m_strScanned = MakeTiff("IMGscan.tif", {100, 200});
            job.m_iPages = 2;
            job.m_iCommand = command;
            // Both messages end by telling where the scan is kept, which is the user's only way
            // back to the pages.
            const std::string tail = "\n\nThey are kept in " + job.m_strScanned + ".";
            CScriptedPrompts prompts;
            prompts.ExpectMessage(c.m_uMessage == 9130
                                      ? job.m_strDocument +
                                            " could not be read, so the scanned "
                                            "pages were not added to it." +
                                            tail
                                      : "The scanned pages could not be added to " +
                                            job.m_strDocument + "." + tail);
            EXPECT_FALSE(FileScannedPages(job, nullptr).m_bFiled);
            EXPECT_EQ(ReadWholeFile(job.m_strDocument), before);
            EXPECT_EQ(Widths(job.m_strScanned), (std::vector<unsigned>{100, 200}));
            // The refusal must also have been shown; a silent failure would pass the file checks
            // above.
            EXPECT_TRUE(prompts.AllUsed());
        }
}

TEST_F(FilingTest, AnOldDocumentTheTrashCannotTakeIsNotReplaced)
{
    // GIO's trash of this process cannot be made: a file is where its folder goes.
    const std::string trash = std::string(g_get_user_data_dir()) + "/Trash";
    const std::string aside = trash + ".aside";
    const bool bHadTrash = files::FileExists(trash);
    if (bHadTrash)
    {
        // An existing trash folder is set aside under another name, not deleted. If that fails the
        // test stops before it has changed anything.
        ASSERT_EQ(::rename(trash.c_str(), aside.c_str()), 0);
    }
    // The parent folder may not exist yet on a new home, and the file below could not be written
    // without it.
    files::MakeDirectories(files::DirName(trash));
    WriteWholeFile(trash, "no trash here");

    CFilingJob job;
    job.m_strDocument = MakeTiff("doc.tif", {50});
    const std::string before = ReadWholeFile(job.m_strDocument);
    job.m_strScanned = MakeTiff("IMGscan.tif", {100, 200});
    job.m_iPages = 2;
    job.m_iCommand = kCmdScanNew;
    job.m_replace = ReplaceMode::Recycle; // the user answered Yes to "Overwrite?"
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage(job.m_strDocument +
                              " could not be moved to the trash, so it was not replaced.\n\nThe "
                              "scanned pages are kept in " +
                              job.m_strScanned + ".");
        EXPECT_FALSE(FileScannedPages(job, nullptr).m_bFiled);
    }
    // Recycling comes before replacing. When it fails, the old document is untouched and the scan
    // still has both its pages.
    EXPECT_EQ(ReadWholeFile(job.m_strDocument), before);
    EXPECT_EQ(Widths(job.m_strScanned), (std::vector<unsigned>{100, 200}));

    ::unlink(trash.c_str());
    // The folder goes back only after the file in its place is unlinked, as a folder cannot be
    // renamed onto a file. Later tests that recycle need it there again.
    if (bHadTrash)
        ::rename(aside.c_str(), trash.c_str());
}

TEST_F(FilingTest, AFiledDocumentHasTheUsersModeAndAReplacedOneKeepsItsOwn)
{
    // The mask can be read only by setting it, so it is set to some value and put back at once.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    // The scan as the scan flow writes it: into a new private temporary file.
    auto scan = [this]
    {
        const std::string temp = GetTempFileNameWithExt(".tif");
        CImageIO io(CImageIO::typeTIFF, false);
        CMultiPageBitmap page(30, 20, imaging::PixelFormat8bppIndexed);
        EXPECT_TRUE(io.SavePage(temp, &page, false));
        return temp;
    };
    auto modeOf = [](const std::string& path)
    {
        struct stat st;
        // Keeps the permission bits and drops the file type. A failed stat gives 0, which matches
        // none of the modes expected below.
        return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    };
    CFilingJob job;
    job.m_strDocument = m_Dir / "new.tif";
    job.m_strScanned = scan();
    job.m_iPages = 1;
    ASSERT_EQ(modeOf(job.m_strScanned), 0600u); // private until it is filed
    ASSERT_TRUE(FileScannedPages(job, nullptr).m_bFiled);
    // The private 0600 must not travel with the file. With a umask of 022 the filed document gets
    // 0644, as if the user had created it.
    EXPECT_EQ(modeOf(job.m_strDocument), 0666u & ~unsigned(umask));

    // 0640 is neither the scan's 0600 nor the 0644 a new file gets under a umask of 022, so a mode
    // that was kept can be told from one newly given.
    ASSERT_EQ(::chmod(job.m_strDocument.c_str(), 0640), 0);
    job.m_strScanned = scan();
    // Deleting the old document would lose its mode, so the filing has to carry 0640 over to the
    // file that takes its place.
    job.m_replace = ReplaceMode::Delete;
    ASSERT_TRUE(FileScannedPages(job, nullptr).m_bFiled);
    EXPECT_EQ(modeOf(job.m_strDocument), 0640u);
    // Pages added keep the document's mode too.
    job.m_strScanned = scan();
    // The job is used again with its document and replace mode unchanged; only the command and the
    // scan are new.
    job.m_iCommand = kCmdAppend;
    ASSERT_TRUE(FileScannedPages(job, nullptr).m_bFiled);
    EXPECT_EQ(modeOf(job.m_strDocument), 0640u);
}
