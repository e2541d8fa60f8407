// TIFF to PDF: the producer entry and the document information, and
// conversions that fail without a trace.

#include "core/Profile.h"
#include "core/Version.h"
#include "documents/Ghostscript.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace imaging;

namespace
{

// The document information as the interpreter reads it, one "Key (value)" per line.
std::string PdfInfo(const std::string& pdf)
{
    // The result is the interpreter's printed text, or a short failure text in its place. A
    // caller's search for a key then fails, and the streamed message shows what went wrong.
    CGhostscriptArgs args;
    args.m_device = gsDeviceNone;
    args.m_nResolution = -1;
    args.AddArg("-q");
    args.AddArg("-dNODISPLAY");
    // The path must be among the arguments before the interpreter is created, because the program
    // below opens the file by name and Ghostscript restricts which files a program may read.
    args.AddReadablePath(pdf);
    CGhostscript gs(args);
    if (gs.Failed())
        return "interpreter failed";
    // The program opens the file, prints the page count, then walks the information dictionary:
    // =only writes the key bare, and == writes the value as a PostScript literal with parentheses
    // and escapes. The final flush pushes the text out before it is collected. The path stands
    // inside a PostScript string, so it must hold no backslash or unpaired parenthesis.
    const std::string program = "(" + pdf +
                                ") (r) file runpdfbegin (Pages ) print pdfpagecount = "
                                "PDFInfo {exch =only ( ) print ==} forall flush";
    if (gs.RunString(program.c_str(), -1) != 0)
        return "program failed: " + GsStderr();
    return GsStdout();
}

class TiffToPdf : public ::testing::Test
{
  protected:
    // Saves the pages one after another under the same name, so they end up in one file in vector
    // order; the page counts checked below depend on that. EXPECT_TRUE is used because
    // googletest's ASSERT macros need a function that returns void.
    std::string WriteTiff(const std::string& name,
                          std::vector<std::unique_ptr<CMultiPageBitmap>> pages)
    {
        CImageIO io(CImageIO::typeTIFF, false);
        for (auto& page : pages)
            EXPECT_TRUE(io.SavePage(m_Dir / name, page.get(), true));
        return m_Dir / name;
    }
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST_F(TiffToPdf, PdfCarriesTheProgramAsProducerAndTheTextTags)
{
    // Every page of a scan carries the document's text tags.
    std::vector<std::unique_ptr<CMultiPageBitmap>> pages;
    pages.push_back(MakeTextPage(64, 32));
    pages.push_back(MakeGreyPage(20, 20));
    for (auto& page : pages)
    {
        SetTextItem(*page, PropertyTagDocumentName, "Power (May)");
        SetTextItem(*page, PropertyTagImageDescription, "Invoice 7");
        SetTextItem(*page, PropertyTagSoftwareUsed, "Scanner app");
        SetTextItem(*page, PropertyTagArtist, "ACME");
    }
    const std::string tif = WriteTiff("bill.tif", std::move(pages));
    CImageIO io(CImageIO::typeTIFF, false);
    ASSERT_TRUE(io.ConvertTiffToPdf(tif, m_Dir / "bill.pdf", false));
    // The second run needs the first to have left the source in place, which is what the false
    // flag asks for.
    ASSERT_TRUE(io.ConvertTiffToPdf(tif, m_Dir / "again.pdf", false));
    EXPECT_TRUE(files::FileExists(tif));

    const std::string prefix = "Tallyra " + std::string(GetVersionString().utf8_str());
    EXPECT_EQ(CImageIO::GetPdfProducerPrefix(), prefix);
    for (const char* name : {"bill.pdf", "again.pdf"})
    {
        const std::string info = PdfInfo(m_Dir / name);
        EXPECT_NE(info.find("Pages 2"), std::string::npos) << info;
        // The closing parenthesis is part of the search, so nothing may follow the version in the
        // producer entry.
        EXPECT_NE(info.find("Producer (" + prefix + ")"), std::string::npos) << info;
        // The title comes from the document name tag. Its inner parentheses are escaped by ==, so
        // Power (May) is printed as (Power \(May\)).
        EXPECT_NE(info.find("Title (Power \\(May\\))"), std::string::npos) << info;
        EXPECT_NE(info.find("Subject (Invoice 7)"), std::string::npos) << info;
        EXPECT_NE(info.find("Creator (Scanner app)"), std::string::npos) << info;
        EXPECT_NE(info.find("Author (ACME)"), std::string::npos) << info;
    }
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(TiffToPdf, WithoutTargetThePdfGoesNextToTheSource)
{
    // JPEG pages, embedded as they are.
    WriteSetting(settings::TIFFCompression, 7);
    std::vector<std::unique_ptr<CMultiPageBitmap>> pages;
    pages.push_back(MakeColourPage(64, 64));
    pages.push_back(MakeColourPage(64, 64, 9));
    const std::string tif = WriteTiff("x.tif", std::move(pages));
    CImageIO io(CImageIO::typeTIFF, false);
    // An empty target stands for the source name with its extension changed, here x.pdf in the
    // same folder; true has the source removed after success.
    ASSERT_TRUE(io.ConvertTiffToPdf(tif, "", true));
    EXPECT_FALSE(files::FileExists(tif));
    EXPECT_EQ(ReadWholeFile(m_Dir / "x.pdf").substr(0, 5), "%PDF-");
    const std::string info = PdfInfo(m_Dir / "x.pdf");
    EXPECT_NE(info.find("Pages 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer (Tallyra "), std::string::npos) << info;
    // ConvertFile: TIFF to PDF, and the same type copied.
    std::vector<std::unique_ptr<CMultiPageBitmap>> more;
    more.push_back(MakeGreyPage(8, 8));
    const std::string y = WriteTiff("y.tif", std::move(more));
    // In these calls 2 goes with TIFF and 1 with PDF. With 2 on both sides the result is a
    // byte-for-byte copy, and 0 as the source type is refused although y.tif itself is valid.
    EXPECT_TRUE(io.ConvertFile(2, 1, y, m_Dir / "y.pdf", false));
    EXPECT_TRUE(io.ConvertFile(2, 2, y, m_Dir / "copy.tif", false));
    EXPECT_EQ(ReadWholeFile(m_Dir / "copy.tif"), ReadWholeFile(y));
    EXPECT_FALSE(io.ConvertFile(0, 1, y, m_Dir / "z.pdf", false));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(TiffToPdf, FailedConversionLeavesNothingAtTheTarget)
{
    WriteWholeFile(m_Dir / "bad.tif", "this is not a TIFF file");
    CImageIO io(CImageIO::typeTIFF, false);
    EXPECT_FALSE(io.ConvertTiffToPdf(m_Dir / "bad.tif", m_Dir / "bad.pdf", true));
    EXPECT_FALSE(files::FileExists(m_Dir / "bad.pdf"));
    EXPECT_TRUE(files::FileExists(m_Dir / "bad.tif")); // kept although deletion was asked
    // An existing target stays as it was.
    WriteWholeFile(m_Dir / "old.pdf", "old");
    EXPECT_FALSE(io.ConvertTiffToPdf(m_Dir / "bad.tif", m_Dir / "old.pdf", false));
    EXPECT_EQ(ReadWholeFile(m_Dir / "old.pdf"), "old");
    // Without a target the name would be derived as bad.pdf, so that is where a stray file would
    // turn up.
    EXPECT_FALSE(io.ConvertTiffToPdf(m_Dir / "bad.tif", "", false));
    EXPECT_FALSE(files::FileExists(m_Dir / "bad.pdf"));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}
