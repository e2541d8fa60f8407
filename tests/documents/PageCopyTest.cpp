// Page copy, append, reorder and delete of TIFF documents: pages and tags
// arrive intact, and a failed or cancelled operation leaves the document
// byte for byte and no temporary file behind.

#include "controls/ProgressPopup.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "documents/PageProgress.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <wx/app.h>
#include <wx/button.h>

using namespace imaging;

namespace
{

// Cancels before page m_iCancelAt; counts the pages it was asked about.
class CCancellingProgress : public CPageProgress
{
  public:
    // Pages are counted from 0; -1 matches no page, so the operation runs to its end.
    explicit CCancellingProgress(int iCancelAt) : m_iCancelAt(iCancelAt) {}
    void Begin(int iPages) override { m_iPages = iPages; }
    // Returning false asks the operation to stop. The refused page is counted too: cancelling at
    // page 2 gives three steps, for pages 0, 1 and 2.
    bool Step(int iPage, int) override
    {
        ++m_iSteps;
        return iPage != m_iCancelAt;
    }
    // Recorded so that a test can see that End also comes after a cancel.
    void End() override { m_bEnded = true; }
    int m_iCancelAt;
    int m_iPages = 0;
    int m_iSteps = 0;
    bool m_bEnded = false;
};

// Shared ground for the page tests: MakeDocument writes a document from bitmaps in memory,
// ExpectPage compares a page of a result with such a bitmap, and ExpectCleanTiff has the whole
// file read by a tool from outside. The settings and the folder belong to the fixture, so what one
// test writes is not there for the next.
class PageCopy : public ::testing::Test
{
  protected:
    // A document of the given pages, each page marked with its name.
    std::string MakeDocument(const std::string& name,
                             std::vector<std::unique_ptr<CMultiPageBitmap>>& pages)
    {
        CImageIO io(CImageIO::typeTIFF, false);
        for (std::size_t i = 0; i < pages.size(); ++i)
        {
            // The name and resolution are set on the caller's own bitmaps, which then serve as the
            // expected pages. For "a.tif" the first page is named "a.tif1" at 100 dpi across, the
            // second "a.tif2" at 101, so swapped pages are noticed even when their pixels agree.
            SetTextItem(*pages[i], PropertyTagPageName, name + std::to_string(i + 1));
            pages[i]->SetResolution(100.0f + float(i), 150.0f);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this method
            // returns the path.
            EXPECT_TRUE(io.SavePage(m_Dir / name, pages[i].get(), true));
        }
        return m_Dir / name;
    }

    // A failed ASSERT in here leaves this helper but not the test that called it; the page number
    // in the message tells which call it was.
    void ExpectPage(const std::string& path, int page, const CMultiPageBitmap& expected,
                    const std::string& name)
    {
        CImageIO io(CImageIO::typeTIFF, false);
        auto loaded = io.LoadPage(path, page);
        ASSERT_TRUE(loaded) << page;
        EXPECT_EQ(GetTextItem(*loaded, PropertyTagPageName), name) << page;
        EXPECT_FLOAT_EQ(loaded->GetHorizontalResolution(), expected.GetHorizontalResolution());
        EXPECT_EQ(loaded->GetWidth(), expected.GetWidth()) << page;
        EXPECT_EQ(loaded->GetPixelFormat(), expected.GetPixelFormat()) << page;
        // The pixels of 24-bit pages are left out, as a lossy compression may have changed them on
        // saving. Tests that care compare such a page with the same page loaded from its source
        // document.
        if (loaded->GetPixelFormat() != PixelFormat24bppRGB)
        {
            EXPECT_TRUE(SamePixels(*loaded, expected)) << page;
        }
    }

    // With -D tiffinfo also decompresses the image data, so a damaged strip shows up and not just
    // a damaged directory. The output is searched for "Error" besides the exit status, and the
    // pages are then counted by the code under test.
    void ExpectCleanTiff(const std::string& path, int pages)
    {
        int status = 0;
        const std::string info = RunTool({"tiffinfo", "-D", path}, &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        CImageIO io(CImageIO::typeTIFF, false);
        EXPECT_EQ(io.GetPageCount(path), pages);
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST_F(PageCopy, AppendAddsEverySourcePageAfterTheDocumentsOwn)
{
    // The pages differ in size and mix one-bit, grey and colour, so a page in the wrong place or
    // converted to another format fails ExpectPage.
    std::vector<std::unique_ptr<CMultiPageBitmap>> doc, src;
    doc.push_back(MakeTextPage(120, 40, 1));
    doc.push_back(MakeGreyPage(50, 20, 2));
    src.push_back(MakeGreyPage(33, 12, 3));
    src.push_back(MakeTextPage(77, 30, 4));
    src.push_back(MakeColourPage(40, 16, 5));
    const std::string a = MakeDocument("a.tif", doc), b = MakeDocument("b.tif", src);
    // Kept to show below that the append only reads its source.
    const std::string source = ReadWholeFile(b);

    CImageIO io(CImageIO::typeTIFF, false);
    ASSERT_TRUE(io.AppendFile(a, b));
    ExpectCleanTiff(a, 5);
    ExpectPage(a, 0, *doc[0], "a.tif1");
    ExpectPage(a, 1, *doc[1], "a.tif2");
    // The name tag still says "b.tif1": a page brings its own tags along and is not named after
    // its new document.
    ExpectPage(a, 2, *src[0], "b.tif1");
    ExpectPage(a, 3, *src[1], "b.tif2");
    ExpectPage(a, 4, *src[2], "b.tif3");
    // Page 4 of the result is page 2 of the source, behind the document's two own pages. Both
    // sides are loaded from files, so any loss from the first save is the same in both.
    auto colour = io.LoadPage(a, 4);
    auto direct = io.LoadPage(b, 2);
    ASSERT_TRUE(colour && direct);
    EXPECT_TRUE(SamePixels(*colour, *direct));
    EXPECT_EQ(ReadWholeFile(b), source);

    TIFF* tif = TIFFOpen(a.c_str(), "r");
    ASSERT_TRUE(tif);
    // total starts at 9, so that the 0 expected below must come from the file.
    std::uint16_t compression = 0, number = 0, total = 9;
    // Directories count from 0, so this is the fourth page: the source's one-bit text page, stored
    // with Group 4.
    TIFFSetDirectory(tif, 3);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &total));
    // The page number tag counts from 0 and fits the place in the new document. A total of 0
    // means, by the TIFF standard, that the number of pages is not given.
    EXPECT_EQ(number, 3);
    EXPECT_EQ(total, 0);
    TIFFClose(tif);

    // A missing document is created with the source's pages.
    ASSERT_TRUE(io.AppendFile(m_Dir / "new.tif", b));
    ExpectCleanTiff(m_Dir / "new.tif", 3);
    // A document appended to itself doubles.
    ASSERT_TRUE(io.AppendFile(b, b));
    // Three pages become six: the pages being added must not be taken for further source pages.
    ExpectCleanTiff(b, 6);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PageCopy, JpegPagesKeepTheirColourModel)
{
    // A grey JPEG page, written by libtiff itself.
    const std::string grey = m_Dir / "grey-jpeg.tif";
    {
        TIFF* tif = TIFFOpen(grey.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        // All 16 rows go into one strip, so reading strip 0 further down yields the whole page.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<std::uint8_t> row(32);
        for (int y = 0; y < 16; ++y)
        {
            // A ramp from 0 to 31 * 8 = 248, which still fits a byte.
            for (int x = 0; x < 32; ++x)
                row[std::size_t(x)] = std::uint8_t(x * 8);
            TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
        }
        TIFFClose(tif);
    }
    // A colour JPEG page at quality 40.
    WriteSetting(settings::TIFFCompression, 7);
    // The settings have to be in place before MakeDocument, which does the saving they are meant
    // for.
    WriteSetting(settings::JPEGQuality, 40);
    std::vector<std::unique_ptr<CMultiPageBitmap>> colour;
    colour.push_back(MakeColourPage(48, 32));
    const std::string rgb = MakeDocument("rgb-jpeg.tif", colour);

    CImageIO io(CImageIO::typeTIFF, false);
    const std::string doc = m_Dir / "doc.tif";
    // The first append creates the document, so the grey page is page 0 and the colour page is
    // page 1.
    ASSERT_TRUE(io.AppendFile(doc, grey));
    ASSERT_TRUE(io.AppendFile(doc, rgb));
    ExpectCleanTiff(doc, 2);

    TIFF* tif = TIFFOpen(doc.c_str(), "r");
    ASSERT_TRUE(tif);
    std::uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
    // TIFFStripSize gives the size after decoding, 32 * 16 = 512 bytes here; a read that returns
    // less means the strip was cut short.
    std::vector<std::uint8_t> strip(std::size_t(TIFFStripSize(tif)));
    ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())),
              tmsize_t(strip.size()));
    // Byte 31 is the last pixel of the first row, written as 248. JPEG is lossy, hence the
    // tolerance of 10.
    EXPECT_NEAR(strip[31], 248, 10);
    TIFFSetDirectory(tif, 1);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The colour page must still be marked as YCbCr; a copy made from decoded pixels could have
    // turned it into RGB.
    EXPECT_EQ(photometric, PHOTOMETRIC_YCBCR);
    TIFFClose(tif);
    // Not encoded again: the tables of quality 40 and the very pixels stay.
    EXPECT_EQ(TagBytes(doc, 1, 347), TagBytes(rgb, 0, 347));
    auto copied = io.LoadPage(doc, 1), original = io.LoadPage(rgb, 0);
    ASSERT_TRUE(copied && original);
    EXPECT_TRUE(SamePixels(*copied, *original));
}

TEST_F(PageCopy, TagsOfEveryKindAreCopied)
{
    const std::string src = m_Dir / "tags.tif";
    // One entry for each 8-bit value. The factor 257 spreads them over the full 16 bits: 255 * 257
    // = 65535.
    std::vector<std::uint16_t> transfer(256);
    for (unsigned i = 0; i < 256; ++i)
        transfer[i] = std::uint16_t(i * 257);
    // A falling table, so that it can't be mistaken for a default grey ramp: entry 1 is 65279 and
    // entry 255 is 255.
    std::vector<std::uint16_t> cmap(256);
    for (unsigned i = 0; i < 256; ++i)
        cmap[i] = std::uint16_t(65535 - i * 256);
    // libtiff stores the profile as plain bytes, so any content will do. sizeof includes the
    // closing zero, which has to survive the copy as well.
    const char icc[] = "not really an ICC profile";
    float white[2] = {0.3127f, 0.329f};
    float primaries[6] = {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
    float refbw[6] = {0, 255, 128, 255, 128, 255};
    std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    // The names are separated by zeros and the literal adds the last one: 4 + 6 + 5 + 6 = 21
    // bytes, with "blue" starting at offset 10.
    const char inks[] = "red\0green\0blue\0alpha";
    {
        TIFF* tif = TIFFOpen(src.c_str(), "w");
        // Page 1: RGBA with LZW and a predictor and colour tags.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        // One of the four samples is alpha, which leaves three for colour. This goes after the
        // samples per pixel, because libtiff checks the number of extra samples against them.
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // The predictor belongs to the codec, so libtiff knows the tag only once the compression
        // is set.
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // libtiff takes three tables when there is more than one colour sample, and reads 2 to the
        // power of the bits per sample entries from each. Bits, samples and extra samples must
        // therefore be set before this call.
        TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, transfer.data(), transfer.data(),
                     transfer.data());
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(sizeof icc), icc);
        TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
        TIFFSetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
        TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, refbw);
        TIFFSetField(tif, TIFFTAG_HALFTONEHINTS, 10, 240);
        // The ink count, the number of names and the samples per pixel all say four; libtiff may
        // refuse values that disagree.
        TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, 4);
        TIFFSetField(tif, TIFFTAG_INKNAMES, int(sizeof inks), inks);
        TIFFSetField(tif, TIFFTAG_HOSTCOMPUTER, "scanner-pc");
        TIFFSetField(tif, TIFFTAG_XPOSITION, 1.5);
        TIFFSetField(tif, TIFFTAG_STONITS, 80.0);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Eight pixels of four samples make a row of 32 bytes.
        std::vector<std::uint8_t> row(32, 0x55);
        for (std::uint32_t y = 0; y < 3; ++y)
            TIFFWriteScanline(tif, row.data(), y, 0);
        // Ends the page and starts an empty directory, so the next page has to set all its tags
        // anew.
        TIFFWriteDirectory(tif);
        // Page 2: a fax page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        // A tag of the Group 3 codec, as are the counts of bad lines below: they too have to
        // follow the compression.
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        TIFFSetField(tif, TIFFTAG_BADFAXLINES, 3);
        TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_REGENERATED);
        TIFFSetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, 2);
        TIFFSetField(tif, TIFFTAG_FAXRECVPARAMS, 7);
        TIFFSetField(tif, TIFFTAG_FAXRECVTIME, 42);
        TIFFSetField(tif, TIFFTAG_FAXSUBADDRESS, "12#34");
        // Sixteen pixels of one bit are two bytes. Both rows are the same, so the decoded strip is
        // f0 0f f0 0f.
        std::uint8_t fax[2] = {0xf0, 0x0f};
        TIFFWriteScanline(tif, fax, 0, 0);
        TIFFWriteScanline(tif, fax, 1, 0);
        TIFFWriteDirectory(tif);
        // Page 3: palette.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The length is not passed: libtiff reads 2^8 = 256 entries per colour, going by the bits
        // per sample set above.
        TIFFSetField(tif, TIFFTAG_COLORMAP, cmap.data(), cmap.data(), cmap.data());
        std::uint8_t pal[4] = {0, 1, 2, 3};
        TIFFWriteScanline(tif, pal, 0, 0);
        // Closing writes the directory still open, so the third page needs no TIFFWriteDirectory.
        TIFFClose(tif);
    }
    CImageIO io(CImageIO::typeTIFF, false);
    const std::string doc = m_Dir / "doc.tif";
    ASSERT_TRUE(io.AppendFile(doc, src));
    ExpectCleanTiff(doc, 3);

    TIFF* tif = TIFFOpen(doc.c_str(), "r");
    ASSERT_TRUE(tif);
    // The pointers filled in below lead into memory that libtiff owns. They must not be freed, and
    // they hold only until another directory is read or the file is closed, so page 1 is checked
    // completely before moving on.
    std::uint16_t predictor = 0, count = 0, inkCount = 0, *extras = nullptr, *t0 = nullptr,
                  *t1 = nullptr, *t2 = nullptr, hh0 = 0, hh1 = 0;
    std::uint32_t iccLength = 0, subfile = 0;
    void* iccData = nullptr;
    float *wp = nullptr, *pc = nullptr, *rbw = nullptr, xpos = 0;
    double nits = 0;
    const char *names = nullptr, *host = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor));
    EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extras));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &t0, &t1, &t2));
    // The last entry of the third table: 255 * 257. A copy that carried over one table alone would
    // fail here.
    EXPECT_EQ(t2[255], 65535);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &iccData));
    // Compared by length and not as a C string, so the closing zero counts.
    EXPECT_EQ(std::string(static_cast<const char*>(iccData), iccLength),
              std::string(icc, sizeof icc));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_WHITEPOINT, &wp));
    EXPECT_FLOAT_EQ(wp[1], 0.329f);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, &pc));
    EXPECT_FLOAT_EQ(pc[5], 0.06f);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &rbw));
    EXPECT_FLOAT_EQ(rbw[2], 128.0f);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_HALFTONEHINTS, &hh0, &hh1));
    EXPECT_EQ(hh1, 240);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &inkCount));
    EXPECT_EQ(inkCount, 4);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_INKNAMES, &names));
    // "red" and "green" with their zeros take 4 + 6 = 10 bytes. Reading the third name shows that
    // the copy did not stop at the first zero.
    EXPECT_STREQ(names + 10, "blue");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_HOSTCOMPUTER, &host));
    EXPECT_STREQ(host, "scanner-pc");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_XPOSITION, &xpos));
    EXPECT_FLOAT_EQ(xpos, 1.5f);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STONITS, &nits));
    EXPECT_DOUBLE_EQ(nits, 80.0);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile));
    EXPECT_EQ(subfile, std::uint32_t(FILETYPE_PAGE));

    TIFFSetDirectory(tif, 1);
    // TIFFGetField takes variable arguments, so the compiler can't check these types. They must
    // match the tag: 32 bits for the options and counts, 16 for the clean data flag.
    std::uint32_t options = 0, bad = 0, consecutive = 0, params = 0, time = 0;
    std::uint16_t clean = 0;
    const char* sub = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options));
    EXPECT_EQ(options, std::uint32_t(GROUP3OPT_2DENCODING));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_BADFAXLINES, &bad));
    EXPECT_EQ(bad, 3u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_CLEANFAXDATA, &clean));
    EXPECT_EQ(clean, CLEANFAXDATA_REGENERATED);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, &consecutive));
    EXPECT_EQ(consecutive, 2u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_FAXRECVPARAMS, &params));
    EXPECT_EQ(params, 7u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_FAXRECVTIME, &time));
    EXPECT_EQ(time, 42u);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_FAXSUBADDRESS, &sub));
    EXPECT_STREQ(sub, "12#34");
    std::uint8_t fax[4] = {};
    // No rows per strip were set, so both rows are in strip 0: two rows of two bytes. The first
    // byte checks the first row and the last byte the second.
    ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, fax, 4), 4);
    EXPECT_EQ(fax[0], 0xf0);
    EXPECT_EQ(fax[3], 0x0f);

    TIFFSetDirectory(tif, 2);
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b));
    // Entry 1 of the falling table, 65279.
    EXPECT_EQ(r[1], 65535 - 256);
    TIFFClose(tif);
}

TEST_F(PageCopy, SortPagesWritesTheGivenOrderAndRefusesBadOrders)
{
    std::vector<std::unique_ptr<CMultiPageBitmap>> pages;
    // The widths 10 to 13 and the names tell the pages apart after sorting.
    for (int i = 0; i < 4; ++i)
        pages.push_back(MakeGreyPage(10 + i, 4, i * 9));
    const std::string doc = MakeDocument("doc.tif", pages);
    CImageIO io(CImageIO::typeTIFF, false);
    // The list names, for each new place, the old page that goes there: place 0 gets old page 3,
    // place 1 old page 0, and so on.
    ASSERT_TRUE(io.SortPages(doc, 4, {3, 0, 2, 1}));
    ExpectCleanTiff(doc, 4);
    ExpectPage(doc, 0, *pages[3], "doc.tif4");
    ExpectPage(doc, 1, *pages[0], "doc.tif1");
    ExpectPage(doc, 2, *pages[2], "doc.tif3");
    ExpectPage(doc, 3, *pages[1], "doc.tif2");

    // Taken after the good sort, so that all the refused orders below are measured against the
    // same bytes.
    const std::string before = ReadWholeFile(doc);
    EXPECT_FALSE(io.SortPages(doc, 4, {0, 1, 2})); // count and order disagree
    EXPECT_FALSE(io.SortPages(doc, 3, {0, 1, 4})); // no page 4
    EXPECT_FALSE(io.SortPages(doc, 2, {0, -1}));
    // An order without pages is refused, since it would leave an empty document.
    EXPECT_FALSE(io.SortPages(doc, 0, {}));
    EXPECT_FALSE(io.SortPages(m_Dir / "none.tif", 1, {0}));
    EXPECT_EQ(ReadWholeFile(doc), before);

    // The order need not use all pages: the result has just what the list names. Page 1 is by now
    // the one named "doc.tif1", so it is there twice and the other three are gone.
    ASSERT_TRUE(io.SortPages(doc, 2, {1, 1}));
    ExpectCleanTiff(doc, 2);
    ExpectPage(doc, 0, *pages[0], "doc.tif1");
    ExpectPage(doc, 1, *pages[0], "doc.tif1");
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PageCopy, CancelledOperationsLeaveTheDocumentAsItWas)
{
    std::vector<std::unique_ptr<CMultiPageBitmap>> doc, src;
    doc.push_back(MakeTextPage(64, 16));
    doc.push_back(MakeGreyPage(8, 8));
    for (int i = 0; i < 3; ++i)
        src.push_back(MakeColourPage(16, 16, i));
    const std::string a = MakeDocument("a.tif", doc), b = MakeDocument("b.tif", src);
    const std::string before = ReadWholeFile(a);

    CImageIO io(CImageIO::typeTIFF, false);
    // Page 2 is the last of three source pages, so two pages are already copied when the cancel
    // comes.
    CCancellingProgress cancelAppend(2);
    // The operations call back through this pointer, so the progress object must live as long as
    // it is set and in use.
    io.SetPageProgress(&cancelAppend);
    EXPECT_FALSE(io.AppendFile(a, b));
    // The number announced is that of the pages to be copied, not the five that the document would
    // have.
    EXPECT_EQ(cancelAppend.m_iPages, 3);
    EXPECT_EQ(cancelAppend.m_iSteps, 3);
    EXPECT_TRUE(cancelAppend.m_bEnded);
    EXPECT_EQ(ReadWholeFile(a), before);
    // The same progress object cancels again at page 2. With no document there before, none may be
    // there afterwards.
    EXPECT_FALSE(io.AppendFile(m_Dir / "new.tif", b));
    EXPECT_FALSE(files::FileExists(m_Dir / "new.tif"));

    // Cancels at the second of two pages, when half of the new order is written.
    CCancellingProgress cancelSort(1);
    io.SetPageProgress(&cancelSort);
    EXPECT_FALSE(io.SortPages(a, 2, {1, 0}));
    EXPECT_EQ(ReadWholeFile(a), before);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());

    CCancellingProgress never(-1);
    // The same CImageIO goes on working after three cancelled operations.
    io.SetPageProgress(&never);
    EXPECT_TRUE(io.AppendFile(a, b));
    // Two own pages and three new ones; nothing is left over from the cancelled append.
    ExpectCleanTiff(a, 5);
}

TEST_F(PageCopy, DamagedSourcePagesFailWithoutHarm)
{
    std::vector<std::unique_ptr<CMultiPageBitmap>> doc, src;
    doc.push_back(MakeGreyPage(30, 30));
    src.push_back(MakeColourPage(64, 64, 1));
    src.push_back(MakeColourPage(64, 64, 2));
    const std::string a = MakeDocument("a.tif", doc), b = MakeDocument("b.tif", src);
    // Noise over the strips of the source's first page.
    std::string bytes = ReadWholeFile(b);
    // Starts behind the eight bytes of the TIFF header, so the file still opens as a TIFF and the
    // failure has to come from the page data. The loop relies on the file being longer than 6000
    // bytes.
    for (std::size_t i = 16; i < 6000; ++i)
        bytes[i] = char(i * 13);
    WriteWholeFile(m_Dir / "bad.tif", bytes);
    const std::string before = ReadWholeFile(a);

    CImageIO io(CImageIO::typeTIFF, false);
    // One bad page fails the whole append, although the source's second page is intact.
    EXPECT_FALSE(io.AppendFile(a, m_Dir / "bad.tif"));
    EXPECT_EQ(ReadWholeFile(a), before);
    EXPECT_FALSE(io.AppendFile(a, m_Dir / "missing.tif"));
    WriteWholeFile(m_Dir / "text.tif", "not a TIFF");
    EXPECT_FALSE(io.AppendFile(a, m_Dir / "text.tif"));
    // The other way round: a target that is not a TIFF is refused and not overwritten.
    EXPECT_FALSE(io.AppendFile(m_Dir / "text.tif", b));
    EXPECT_EQ(ReadWholeFile(m_Dir / "text.tif"), "not a TIFF");
    EXPECT_EQ(ReadWholeFile(a), before);

    // A document's own pages are reordered as they are, decoded or not: the
    // intact page stays intact and the damaged one gets no worse.
    auto intact = io.LoadPage(b, 1);
    // Swapping puts the intact page first. Unlike the append, sorting succeeds with the same
    // damaged page.
    ASSERT_TRUE(io.SortPages(m_Dir / "bad.tif", 2, {1, 0}));
    auto moved = io.LoadPage(m_Dir / "bad.tif", 0);
    ASSERT_TRUE(intact && moved);
    EXPECT_TRUE(SamePixels(*moved, *intact));

    // A tiny file whose header claims a strip of gigabytes is refused, not allocated.
    {
        TIFF* huge = TIFFOpen((m_Dir / "huge.tif").c_str(), "w");
        ASSERT_TRUE(huge);
        TIFFSetField(huge, TIFFTAG_IMAGEWIDTH, 100000u);
        TIFFSetField(huge, TIFFTAG_IMAGELENGTH, 100000u);
        TIFFSetField(huge, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(huge, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(huge, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // All rows in one strip: 100000 * 100000 bytes, ten billion, are claimed by a file that
        // holds 16.
        TIFFSetField(huge, TIFFTAG_ROWSPERSTRIP, 100000u);
        const char data[16] = {};
        // Writes the bytes as they are, without comparing them with the size the tags claim. The
        // cast is needed because libtiff takes a pointer to non-const data.
        TIFFWriteRawStrip(huge, 0, const_cast<char*>(data), sizeof data);
        TIFFClose(huge);
    }
    EXPECT_FALSE(io.AppendFile(a, m_Dir / "huge.tif"));
    EXPECT_EQ(ReadWholeFile(a), before);

    // A PDF source needs the PDF operations.
    WriteWholeFile(m_Dir / "src.pdf", "%PDF-1.4");
    EXPECT_FALSE(io.AppendFile(a, m_Dir / "src.pdf"));
    EXPECT_EQ(ReadWholeFile(a), before);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PageCopy, CopyPageReportsAPageThatIsNotThere)
{
    std::vector<std::unique_ptr<CMultiPageBitmap>> pages;
    pages.push_back(MakeGreyPage(8, 8));
    const std::string doc = MakeDocument("doc.tif", pages);
    TIFF* in = TIFFOpen(doc.c_str(), "r");
    TIFF* out = TIFFOpen((m_Dir / "out.tif").c_str(), "w");
    ASSERT_TRUE(in && out);
    // The document has page 0 alone, so both 1 and -1 must be refused.
    EXPECT_FALSE(CImageIO::CopyPage(in, out, 1, 0));
    EXPECT_FALSE(CImageIO::CopyPage(in, out, -1, 0));
    EXPECT_TRUE(CImageIO::CopyPage(in, out, 0, 0));
    TIFFClose(in);
    // Closing completes the file, which must happen before it is checked. One page in it shows
    // that the refused copies added nothing.
    TIFFClose(out);
    ExpectCleanTiff(m_Dir / "out.tif", 1);
}

TEST_F(PageCopy, DeletePageRemovesThePageWithAllItsBytesButNeverTheLast)
{
    std::vector<std::unique_ptr<CMultiPageBitmap>> pages;
    // The widths 40, 41 and 42 tell which pages are left.
    for (int i = 0; i < 3; ++i)
        pages.push_back(MakeColourPage(40 + i, 30, i));
    const std::string doc = MakeDocument("doc.tif", pages);
    // What the deleted page leaves behind if anything: its name and its
    // compressed strip.
    std::string strip;
    {
        TIFF* tif = TIFFOpen(doc.c_str(), "r");
        ASSERT_TRUE(tif);
        strip.resize(std::size_t(TIFFGetStrileByteCount(tif, 0)));
        // A very short strip could turn up elsewhere in the file by chance and make the search
        // below meaningless.
        ASSERT_GT(strip.size(), 100u);
        // Reads the strip still compressed, just as its bytes stand in the file, so that it can be
        // searched for.
        TIFFReadRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
        TIFFClose(tif);
    }
    // The strip has to be found before the delete; otherwise not finding it afterwards would prove
    // nothing.
    ASSERT_NE(ReadWholeFile(doc).find(strip), std::string::npos);
    ::chmod(doc.c_str(), 0640);
    CImageIO io(CImageIO::typeTIFF, false);
    // Pages are 0 to 2, so 3 is the first number past the end.
    EXPECT_FALSE(io.DeletePage(doc, 3));
    EXPECT_FALSE(io.DeletePage(doc, -1));
    ASSERT_TRUE(io.DeletePage(doc, 0));
    ExpectCleanTiff(doc, 2);
    const std::string after = ReadWholeFile(doc);
    // Taking the page's directory out of the chain would not be enough, as the image data would
    // stay in the file.
    EXPECT_EQ(after.find(strip), std::string::npos);
    EXPECT_EQ(after.find("doc.tif1"), std::string::npos);
    ExpectPage(doc, 0, *pages[1], "doc.tif2");
    ExpectPage(doc, 1, *pages[2], "doc.tif3");
    struct stat st;
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the document keeps its mode
    // Of the two pages left, this removes the one that was third at first.
    ASSERT_TRUE(io.DeletePage(doc, 1));
    ExpectCleanTiff(doc, 1);
    const std::string last = ReadWholeFile(doc);
    // A TIFF needs at least one page, so the last one is refused and the file keeps its bytes.
    EXPECT_FALSE(io.DeletePage(doc, 0));
    EXPECT_EQ(ReadWholeFile(doc), last);
    ExpectCleanTiff(doc, 1);
    CImageIO other(CImageIO::typeOther, false);
    // For this type DeletePage reports success without touching the file, so true does not by
    // itself mean that a page is gone.
    EXPECT_TRUE(other.DeletePage(doc, 0));
    EXPECT_EQ(ReadWholeFile(doc), last);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(PageCopy, ProgressPopupCancelStopsTheAppend)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    std::vector<std::unique_ptr<CMultiPageBitmap>> doc, src;
    doc.push_back(MakeGreyPage(8, 8));
    for (int i = 0; i < 4; ++i)
        src.push_back(MakeGreyPage(8, 8, i));
    const std::string a = MakeDocument("a.tif", doc), b = MakeDocument("b.tif", src);
    const std::string before = ReadWholeFile(a);
    wxString seenText;
    // The first page's events press Cancel in the popup.
    wxTheApp->CallAfter(
        [&]
        {
            // Runs from the events handled during the append. Without a popup it returns, seenText
            // stays empty and the checks on it fail.
            wxWindow* button = wxWindow::FindWindowById(CProgressPopup::ID_CANCEL);
            if (!button)
                return;
            // Read before the click, while the popup is sure to be there still.
            if (wxWindow* text =
                    wxWindow::FindWindowById(CProgressPopup::ID_TEXT, button->GetParent()))
                seenText = text->GetLabel();
            wxCommandEvent click(wxEVT_BUTTON, CProgressPopup::ID_CANCEL);
            click.SetEventObject(button);
            // Handled at once, within this call, so the cancel is known by the time the append
            // goes on.
            button->GetEventHandler()->ProcessEvent(click);
        });
    // Passing true lets the operation show its windows, which this test needs for the popup.
    CImageIO io(CImageIO::typeTIFF, true);
    EXPECT_FALSE(io.AppendFile(a, b));
    EXPECT_EQ(ReadWholeFile(a), before);
    EXPECT_TRUE(seenText.StartsWith("Encoding page ")) << seenText;
    // Four is the number of source pages; the document's own page is not counted.
    EXPECT_TRUE(seenText.EndsWith(" of 4.")) << seenText;
    PumpPending();
}

TEST_F(PageCopy, ReorderProgressCountsTheDocumentsPages)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs a display";
    // The progress popup itself, with every text it shows taken down.
    class CRecordingProgress : public CPageProgress
    {
      public:
        // The popup acts first and its text is recorded afterwards, here and in Step; the other
        // way round each text would be taken down one call late.
        void Begin(int iPages) override
        {
            m_pPopup->Begin(iPages);
            Record();
        }
        bool Step(int iPage, int iPages) override
        {
            const bool ok = m_pPopup->Step(iPage, iPages);
            Record();
            // The popup's answer is passed on, so a cancel would still reach the operation.
            return ok;
        }
        // Nothing is recorded here, as the popup is on its way out.
        void End() override { m_pPopup->End(); }
        std::vector<std::string> m_Texts;

      private:
        void Record()
        {
            // The popup on the screen, not one that is going away.
            std::string label;
            // A destroyed top-level window stays in this list until pending deletes are handled,
            // so a popup from an earlier run could still be found. If no popup shows, the label
            // stays empty and the comparison at the end fails.
            for (wxWindow* window : wxTopLevelWindows)
                if (window->IsShown() && !wxPendingDelete.Member(window))
                    if (wxWindow* text = window->FindWindow(CProgressPopup::ID_TEXT))
                        label = text->GetLabel().ToStdString();
            // A text that has not changed is taken down once, so several calls for the same page
            // give one entry.
            if (m_Texts.empty() || m_Texts.back() != label)
                m_Texts.push_back(label);
        }
        std::unique_ptr<CPageProgress> m_pPopup = MakePopupPageProgress();
    };
    std::vector<std::unique_ptr<CMultiPageBitmap>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(MakeGreyPage(8, 8, i));
    const std::string tiff = MakeDocument("doc.tif", pages);
    const std::string pdf = m_Dir / "doc.pdf";
    // Made before the loop, because the loop reorders the TIFF itself.
    ASSERT_TRUE(CImageIO(CImageIO::typeTIFF, false).ConvertTiffToPdf(tiff, pdf, false));
    for (const std::string& doc : {tiff, pdf})
    {
        // Declared before io, so it is destroyed after the object that points to it.
        CRecordingProgress progress;
        CImageIO io(CImageIO::GetDocumentType(doc), true);
        io.SetPageProgress(&progress);
        ASSERT_TRUE(io.SortPages(doc, 3, {2, 1, 0})) << doc;
        // Lets pending deletes run, so that the next document starts without this popup.
        PumpPending();
        // The texts count places in the new document, not old page numbers: the order 2, 1, 0 is
        // still announced as pages 1, 2, 3, for the PDF as for the TIFF.
        EXPECT_EQ(progress.m_Texts,
                  (std::vector<std::string>{"Encoding page 1 of 3.", "Encoding page 2 of 3.",
                                            "Encoding page 3 of 3."}))
            << doc;
    }
}
