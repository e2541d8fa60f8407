// Reading, writing and counting TIFF pages: the exact tag set per depth, the
// round trip of pixels and text tags, the replace rule of a new document and
// clean failures on damaged files.

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <tiffio.h>

using namespace imaging;

namespace
{

// 24-bit pages are written from red, green, blue and read back as blue, green, red.
std::unique_ptr<Bitmap> SwappedCopy(const Bitmap& page)
{
    // Works on a clone, so the caller's page keeps its own channel order and can still be compared
    // or saved afterwards.
    auto copy = page.Clone();
    BitmapData data;
    // Locked for reading and writing because the swap is done in place: each byte is read, moved
    // and then handed back by UnlockBits.
    copy->LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat24bppRGB, &data);
    for (unsigned y = 0; y < data.Height; ++y)
    {
        // Steps by Stride, not by 3 * Width, since a bitmap row may carry padding after its last
        // pixel. The signed cast keeps the offset right even for a negative stride.
        auto* row = static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        for (unsigned x = 0; x < data.Width; ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
    }
    copy->UnlockBits(&data);
    return copy;
}

// Gives the tags of one page, counted from 0, as a set, so tests compare which tags are present
// and not the order in which the directory lists them.
std::set<std::uint16_t> TagSet(const std::string& path, int page)
{
    auto tags = DirectoryTags(path, page);
    return std::set<std::uint16_t>(tags.begin(), tags.end());
}

// Tag numbers that these tests expect on a saved page whatever its depth. A test adds the extras
// of its own case before it compares.
const std::set<std::uint16_t> kBaseTags = {256, 257, 258, 259, 262, 266, 273,
                                           277, 278, 279, 282, 283, 284, 296};

// googletest builds a new fixture object for each test, so no test sees the members of another.
// Members are destroyed in reverse order: the folder goes first, then the profile.
class TiffPages : public ::testing::Test
{
  protected:
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST_F(TiffPages, EachDepthIsWrittenWithExactlyItsTagSet)
{
    // One row of the table: a page, the setting to save it under and what the file must then
    // contain. The unique_ptr makes a row movable but not copyable, which is why the table is a
    // plain array and the loop takes its rows by reference.
    struct Case
    {
        const char* m_pszName;
        std::unique_ptr<CMultiPageBitmap> m_pPage;
        // Value written to the TIFFCompression setting. The result also depends on the depth: 5
        // gives Group 4 for the 1-bit page and LZW for the grey and colour ones, 6 gives LZW for
        // colour, and 7 gives JPEG for colour.
        int m_iCompressionSetting;
        std::uint16_t m_compression, m_photometric;
        // Tags expected on top of kBaseTags, such as 320 for the grey page with its palette or 347
        // for the JPEG page.
        std::set<std::uint16_t> m_extra;
        // Text that must occur somewhere in the output of tiffinfo for this file.
        const char* m_pszTiffinfo;
    };
    Case cases[] = {
        {"g4",
         MakeTextPage(101, 40),
         5,
         COMPRESSION_CCITTFAX4,
         PHOTOMETRIC_MINISWHITE,
         {},
         "CCITT Group 4"},
        {"grey", MakeGreyPage(37, 20), 5, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, {320}, "LZW"},
        {"rgb", MakeColourPage(30, 20), 5, COMPRESSION_LZW, PHOTOMETRIC_RGB, {}, "LZW"},
        {"rgb6", MakeColourPage(30, 20), 6, COMPRESSION_LZW, PHOTOMETRIC_RGB, {}, "LZW"},
        {"jpeg", MakeColourPage(30, 20), 7, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, {347}, "JPEG"},
    };
    for (Case& c : cases)
    {
        // Written before the CImageIO is built, so the value is in place whether it is read at
        // construction or at the save.
        WriteSetting(settings::TIFFCompression, c.m_iCompressionSetting);
        const std::string path = m_Dir / (std::string(c.m_pszName) + ".tif");
        CImageIO io(CImageIO::typeTIFF, false);
        ASSERT_TRUE(io.SavePage(path, c.m_pPage.get(), false)) << c.m_pszName;

        std::set<std::uint16_t> tags = TagSet(path, 0);
        std::set<std::uint16_t> expected = kBaseTags;
        expected.insert(c.m_extra.begin(), c.m_extra.end());
        // Erasing a tag that is absent does nothing, so the JPEG case passes with or without these
        // two. Tag 347 is not erased and stays required.
        if (c.m_compression == COMPRESSION_JPEG)
        {
            // The JPEG codec adds its own subsampling and reference tags.
            tags.erase(530);
            tags.erase(532);
        }
        // Comparing whole sets fails on a surplus tag as well as on a missing one, so a new tag in
        // the writer needs a change here or in the table.
        EXPECT_EQ(tags, expected) << c.m_pszName;

        // Reads the values back with libtiff itself, so that a mistake shared by SavePage and
        // LoadPage cannot hide.
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tif);
        // TIFFGetField leaves its output alone when a tag is absent, so the zeros make most
        // missing tags fail below. Photometric 0 is PHOTOMETRIC_MINISWHITE, so for the g4 case the
        // presence of that tag rests on the tag set check above.
        std::uint16_t compression = 0, photometric = 0, fill = 0, unit = 0;
        float xres = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFClose(tif);
        EXPECT_EQ(compression, c.m_compression) << c.m_pszName;
        EXPECT_EQ(photometric, c.m_photometric) << c.m_pszName;
        EXPECT_EQ(fill, FILLORDER_MSB2LSB);
        EXPECT_EQ(unit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(xres, 200.0f);

        int status = 0;
        // With -D tiffinfo also reads the image data, so the check covers the compressed strips
        // and not just the directory. The output is searched as well because a warning need not
        // change the exit status.
        const std::string info = RunTool({"tiffinfo", "-D", path}, &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find(c.m_pszTiffinfo), std::string::npos) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    }
}

TEST_F(TiffPages, BlackAndWhitePagesAreOneStripEach)
{
    // A letter page at 200 dpi: 213 bytes a row, about 38 rows in a strip of 8 KB.
    auto page = MakeTextPage(1700, 2200);
    CImageIO io(CImageIO::typeTIFF, false);
    const std::string path = m_Dir / "g4.tif";
    ASSERT_TRUE(io.SavePage(path, page.get(), false));
    // Saves the same page again as an appended one, so the strip rule is checked both for a new
    // document and for a page added to an existing one.
    ASSERT_TRUE(io.SavePage(path, page.get(), true));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tif);
    for (tdir_t d = 0; d < 2; ++d)
    {
        // Tags belong to the current directory, so each page has to be selected before its values
        // are read.
        ASSERT_TRUE(TIFFSetDirectory(tif, d));
        std::uint32_t rows = 0;
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        // At 38 rows a strip this page would take 58 strips (2200 / 38, rounded up). One strip
        // therefore needs a rows-per-strip value equal to the page height.
        EXPECT_EQ(rows, 2200u);
        EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
    }
    TIFFClose(tif);
    // Page numbers start at 0, so this is the appended page.
    auto loaded = io.LoadPage(path, 1);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(SamePixels(*loaded, *page));
}

TEST_F(TiffPages, GreyPagesKeepTheirTonesThroughLoadAndSave)
{
    // An 8-bit min-is-white page as another program writes it.
    const std::string white = m_Dir / "min-is-white.tif";
    {
        TIFF* tif = TIFFOpen(white.c_str(), "w");
        // Size and sample layout have to be set before the first scanline, because libtiff works
        // out the length of a row from them.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        std::uint8_t row[16];
        // Samples run from 0 to 240 in steps of 16. As 0 means white in this file, sample v should
        // look like grey 255 - v.
        for (int i = 0; i < 16; ++i)
            row[i] = std::uint8_t(i * 16);
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        TIFFClose(tif);
    }
    CImageIO io(CImageIO::typeTIFF, false);
    auto whitePage = io.LoadPage(white, 0);
    ASSERT_TRUE(whitePage);
    // A grey palette that is not linear, as a BMP may bring it.
    auto curve = MakeGreyPage(16, 16);
    ColorPalette palette;
    // The curve keeps both ends but darkens the middle: index 128 gives 128 * 128 / 255 = 64. A
    // save that stored the bare indices with a linear palette would therefore change the look of
    // the page.
    for (unsigned i = 0; i < 256; ++i)
        palette.Entries.push_back(MakeARGB(0xff, std::uint8_t(i * i / 255),
                                           std::uint8_t(i * i / 255), std::uint8_t(i * i / 255)));
    palette.Flags = PaletteFlagsGrayScale;
    curve->SetPalette(palette);
    // Both pages go to the same path with append off, so the second save replaces the first and
    // page 0 is the page just written.
    for (CMultiPageBitmap* page : {whitePage.get(), curve.get()})
    {
        const std::string path = m_Dir / "saved.tif";
        ASSERT_TRUE(io.SavePage(path, page, false));
        auto again = io.LoadPage(path, 0);
        ASSERT_TRUE(again);
        EXPECT_TRUE(SamePixels(*again, *page));
    }
    // The loop only shows that saving keeps what was loaded; it would also pass if loading had got
    // the tones wrong. This fixes the first load: sample 1 is 16, and 255 - 16 = 239.
    EXPECT_EQ(whitePage->Data().GetARGB(1, 0), MakeARGB(0xff, 239, 239, 239));
}

TEST_F(TiffPages, TextTagsAreWrittenOnlyWhenPresentAndReadBack)
{
    auto page = MakeTextPage(64, 16);
    SetTextItem(*page, PropertyTagImageDescription, "Invoice 42");
    SetTextItem(*page, PropertyTagArtist, "ACME Power");
    SetTextItem(*page, PropertyTagDateTime, "2024:05:06 07:08:09");
    // An item whose value is longer than its stated length: only the length counts.
    const char raw[] = "Scanner model and more";
    // Seven bytes cover "Scanner" without a terminating zero. Code that ran on to the zero would
    // return the whole string. The const_cast is needed because the value pointer of a
    // PropertyItem is not const.
    PropertyItem model{PropertyTagEquipModel, 7, PropertyTagTypeASCII, const_cast<char*>(raw)};
    ASSERT_EQ(page->SetPropertyItem(&model), Ok);

    const std::string path = m_Dir / "text.tif";
    CImageIO io(CImageIO::typeTIFF, false);
    ASSERT_TRUE(io.SavePage(path, page.get(), false));
    std::set<std::uint16_t> expected = kBaseTags;
    // One tag for each of the four items set above. Since the sets must be equal, a text tag
    // written for an item that was not set would fail here.
    expected.insert({270, 306, 315, 272});
    EXPECT_EQ(TagSet(path, 0), expected);

    auto loaded = io.LoadPage(path, 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(GetTextItem(*loaded, PropertyTagImageDescription), "Invoice 42");
    EXPECT_EQ(GetTextItem(*loaded, PropertyTagArtist), "ACME Power");
    EXPECT_EQ(GetTextItem(*loaded, PropertyTagDateTime), "2024:05:06 07:08:09");
    EXPECT_EQ(GetTextItem(*loaded, PropertyTagEquipModel), "Scanner");
    // No document name was set, so the size must be 0, which tells a missing item from an empty
    // one.
    EXPECT_EQ(loaded->GetPropertyItemSize(PropertyTagDocumentName), 0u);
    // The size counts the PropertyItem header plus its value, here one 16-bit number of 2 bytes.
    ASSERT_EQ(loaded->GetPropertyItemSize(PropertyTagCompression), sizeof(PropertyItem) + 2);
}

TEST_F(TiffPages, PagesLoadBackPixelExactOrWithinJpegError)
{
    CImageIO io(CImageIO::typeTIFF, false);
    auto text = MakeTextPage(203, 57);
    auto grey = MakeGreyPage(99, 31);
    auto colour = MakeColourPage(100, 48);
    const std::string path = m_Dir / "doc.tif";
    ASSERT_TRUE(io.SavePage(path, text.get(), true));
    ASSERT_TRUE(io.SavePage(path, grey.get(), true));
    ASSERT_TRUE(io.SavePage(path, colour.get(), true));
    // Changed while the same CImageIO is in use. Only the fourth page is saved after it, so one
    // document now mixes pages saved under different settings.
    WriteSetting(settings::TIFFCompression, 7);
    ASSERT_TRUE(io.SavePage(path, colour.get(), true));
    EXPECT_EQ(io.GetPageCount(path), 4);

    auto p0 = io.LoadPage(path, 0);
    ASSERT_TRUE(p0);
    EXPECT_EQ(p0->GetPixelFormat(), PixelFormat1bppIndexed);
    EXPECT_TRUE(SamePixels(*p0, *text)); // same look, whatever the palette order
    // The stored pixels may be inverted against the source page, so SamePixels compares the look,
    // and the palette order is checked separately. The mask leaves out alpha.
    ColorPalette pal;
    p0->GetPalette(pal);
    EXPECT_EQ(pal.Entries[0] & 0xffffff, 0xffffffu); // white is index 0 after loading

    auto p1 = io.LoadPage(path, 1);
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->GetPixelFormat(), PixelFormat8bppIndexed);
    // Compares indices, not colours: a loader that renumbered the palette and kept the look would
    // still fail.
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 99; ++x)
            ASSERT_EQ(p1->Data().GetIndex(x, y), grey->Data().GetIndex(x, y));

    // Both colour pages are compared with the swapped copy, because a loaded 24-bit page has its
    // red and blue bytes exchanged against the page that was saved.
    auto expected = SwappedCopy(*colour);
    auto p2 = io.LoadPage(path, 2);
    ASSERT_TRUE(p2);
    EXPECT_TRUE(SamePixels(*p2, *expected));
    auto p3 = io.LoadPage(path, 3);
    ASSERT_TRUE(p3);
    // Stops the test on a wrong width before MeanError walks over both pages.
    ASSERT_EQ(p3->GetWidth(), 100u);
    // JPEG loses detail, so this page only has to be close, while the same page saved before the
    // setting changed had to match exactly.
    EXPECT_LT(MeanError(*p3, *expected), 10.0);
    // With four pages the valid numbers are 0 to 3. One past the end and a negative number both
    // give a null page.
    EXPECT_FALSE(io.LoadPage(path, 4));
    EXPECT_FALSE(io.LoadPage(path, -1));
}

TEST_F(TiffPages, BlackAndWhitePaletteDecidesInversion)
{
    CImageIO io(CImageIO::typeTIFF, false);
    auto scanned = MakeTextPage(16, 2); // (black, white): inverted on the way out
    // Must hold the same bits as the first page, since both files are checked against one stored
    // byte. Only the palettes differ.
    auto other = MakeTextPage(16, 2);
    ColorPalette pal;
    pal.Entries = {MakeARGB(0xff, 255, 255, 255), MakeARGB(0xff, 0, 0, 0)};
    other->SetPalette(pal); // (white, black): written as it is
    const std::string a = m_Dir / "a.tif", b = m_Dir / "b.tif";
    ASSERT_TRUE(io.SavePage(a, scanned.get(), false));
    ASSERT_TRUE(io.SavePage(b, other.get(), false));
    // Returns the first byte of strip 0 after decoding. TIFFStripSize gives the decoded size and
    // TIFFReadEncodedStrip undoes the compression, so the byte holds the first eight pixels and
    // not compressed code.
    auto firstByte = [](const std::string& path)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        std::vector<std::uint8_t> strip(std::size_t(TIFFStripSize(tif)));
        TIFFReadEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
        TIFFClose(tif);
        return strip[0];
    };
    const std::uint8_t stored = scanned->Data().Row(0)[0];
    // The operator ~ works on int, so without the cast back to 8 bits the value would be negative
    // and never match. For example 0x0f becomes 0xf0.
    EXPECT_EQ(firstByte(a), std::uint8_t(~stored));
    EXPECT_EQ(firstByte(b), stored);
    // The caller's page is left as it was.
    EXPECT_EQ(scanned->Data().Row(0)[0], stored);
    auto loaded = io.LoadPage(a, 0);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(SamePixels(*loaded, *scanned));
}

TEST_F(TiffPages, JpegQualityAndGreyColorMapFollowTheSettings)
{
    WriteSetting(settings::TIFFCompression, 7);
    WriteSetting(settings::JPEGQuality, 40);
    CImageIO io(CImageIO::typeTIFF, false);
    auto colour = MakeColourPage(32, 32);
    const std::string jpeg = m_Dir / "q40.tif";
    ASSERT_TRUE(io.SavePage(jpeg, colour.get(), false));
    // Quality 40 scales the first luminance quantiser (16) by 5000 / 40 percent.
    const std::vector<std::uint8_t> tables = TagBytes(jpeg, 0, 347);
    const std::uint8_t marker[] = {0xff, 0xdb};
    // Searches for the marker instead of assuming that it sits at a fixed place in the tables.
    auto dqt = std::search(tables.begin(), tables.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(dqt, tables.end());
    // Makes sure that the byte at offset 5 exists before it is read.
    ASSERT_GT(tables.end() - dqt, 6);
    // Two marker bytes, two length bytes and one byte for precision and table number come first,
    // so offset 5 is the first quantiser. 5000 / 40 is 125 percent, and 16 * 125 / 100 = 20.
    EXPECT_EQ(dqt[5], 20);

    // The compression setting is still 7 here, and the grey page must get its colour map all the
    // same.
    auto grey = MakeGreyPage(8, 8);
    const std::string path = m_Dir / "grey.tif";
    ASSERT_TRUE(io.SavePage(path, grey.get(), false));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tif);
    // libtiff hands out pointers into its own memory, which stay valid only while the file is
    // open, so the values are compared before TIFFClose.
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b));
    for (unsigned i = 0; i < 256; ++i)
    {
        // The 8-bit level sits in the high byte and the low byte is 0, so the last entry is 255 *
        // 256 = 65280 and not 65535.
        ASSERT_EQ(r[i], i * 256);
        ASSERT_EQ(g[i], i * 256);
        ASSERT_EQ(b[i], i * 256);
    }
    TIFFClose(tif);
}

TEST_F(TiffPages, ForeignPagesLoadAsTheFileMeansThem)
{
    // Writes a page of 8 by 1 pixels straight through libtiff, so the loader meets files that
    // SavePage did not produce. Every byte of the row has the given value.
    auto write = [](const std::string& path, std::uint16_t bps, std::uint16_t photometric,
                    std::uint16_t fill, std::vector<std::uint16_t> cmap, std::uint8_t value)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tif, TIFFTAG_FILLORDER, fill);
        if (!cmap.empty())
        {
            // libtiff reads 1 << bps entries for each channel, 256 at 8 bits, so the short list is
            // padded with zeros. It must not be longer than that. The same map serves all three
            // channels, which makes each entry a grey.
            std::vector<std::uint16_t> map(std::size_t(1) << bps, 0);
            std::copy(cmap.begin(), cmap.end(), map.begin());
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        // Sixteen bytes are enough for the deepest case, 8 pixels of 16 bits. Shallower pages use
        // only the front of the buffer, such as 4 bytes at 4 bits.
        std::vector<std::uint8_t> row(16, value);
        TIFFWriteScanline(tif, row.data(), 0, 0);
        TIFFClose(tif);
    };
    CImageIO io(CImageIO::typeTIFF, false);

    // FillOrder 2: libtiff delivers the bits in order; the pixels are the ones written.
    write(m_Dir / "lsb.tif", 1, PHOTOMETRIC_MINISBLACK, FILLORDER_LSB2MSB, {}, 0x01);
    auto lsb = io.LoadPage(m_Dir / "lsb.tif", 0);
    ASSERT_TRUE(lsb);
    EXPECT_EQ(lsb->Data().Row(0)[0], 0x01);

    // 16-bit colour maps are scaled, 8-bit ones taken as they are.
    write(m_Dir / "wide.tif", 8, PHOTOMETRIC_PALETTE, FILLORDER_MSB2LSB, {65535, 300}, 0);
    // The tag has the same 16-bit type in both files, so only the values can tell the two kinds
    // apart. Here they exceed 255 and are scaled down: 65535 becomes 255 and 300 becomes 1.
    auto wide = io.LoadPage(m_Dir / "wide.tif", 0);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->Data().m_palette.Entries[0], MakeARGB(0xff, 255, 255, 255));
    EXPECT_EQ(wide->Data().m_palette.Entries[1], MakeARGB(0xff, 1, 1, 1));
    write(m_Dir / "narrow.tif", 8, PHOTOMETRIC_PALETTE, FILLORDER_MSB2LSB, {255, 7}, 0);
    // No entry is above 255, so 7 must stay 7; scaled like the map before, it would turn into 0.
    auto narrow = io.LoadPage(m_Dir / "narrow.tif", 0);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->Data().m_palette.Entries[0], MakeARGB(0xff, 255, 255, 255));
    EXPECT_EQ(narrow->Data().m_palette.Entries[1], MakeARGB(0xff, 7, 7, 7));

    // Every depth libtiff decodes is a page: 4-bit grey stays indexed, 16-bit
    // grey comes through at 8 bits.
    write(m_Dir / "four.tif", 4, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, {}, 0x1e);
    // Byte 0x1e holds two pixels, the left one in the high half: 1 and 14. Sixteen levels spread
    // over 0 to 255 are 17 apart, which gives 17 and 238.
    auto four = io.LoadPage(m_Dir / "four.tif", 0);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->GetPixelFormat(), PixelFormat4bppIndexed);
    EXPECT_EQ(four->Data().GetARGB(0, 0), MakeARGB(0xff, 17, 17, 17));
    EXPECT_EQ(four->Data().GetARGB(1, 0), MakeARGB(0xff, 238, 238, 238));
    write(m_Dir / "sixteen.tif", 16, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, {}, 0xc8);
    // Both bytes of each sample are 0xc8, so the sample is 0xc8c8 in either byte order. Its 8-bit
    // value is 0xc8, and the tolerance of 1 allows for different rounding.
    auto sixteen = io.LoadPage(m_Dir / "sixteen.tif", 0);
    ASSERT_TRUE(sixteen);
    EXPECT_NEAR(int(sixteen->Data().GetARGB(7, 0) & 0xff), 0xc8, 1);
}

TEST_F(TiffPages, NewDocumentReplacesTheOldOneOnlyWhenComplete)
{
    CImageIO io(CImageIO::typeTIFF, false);
    const std::string path = m_Dir / "doc.tif";
    auto page = MakeGreyPage(20, 10);
    // Appending to a missing document creates it.
    ASSERT_TRUE(io.SavePage(path, page.get(), true));
    ASSERT_TRUE(io.SavePage(path, page.get(), true));
    ASSERT_TRUE(io.SavePage(path, page.get(), true));
    EXPECT_EQ(io.GetPageCount(path), 3);
    ::chmod(path.c_str(), 0640);

    // A page that cannot be written leaves the document byte for byte.
    const std::string before = ReadWholeFile(path);
    // A 32-bit page with alpha is a format that SavePage must refuse. It is tried with append off
    // and on, as either way could harm the existing document.
    CMultiPageBitmap unsupported(4, 4, PixelFormat32bppARGB);
    EXPECT_FALSE(io.SavePage(path, &unsupported, false));
    EXPECT_FALSE(io.SavePage(path, &unsupported, true));
    EXPECT_EQ(ReadWholeFile(path), before);

    // Append off over a multi-page document leaves one page, with the old mode.
    ASSERT_TRUE(io.SavePage(path, page.get(), false));
    EXPECT_EQ(io.GetPageCount(path), 1);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. Mode 0640 was set by hand
    // above, so finding it again shows that replacing the document kept it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());

    // A folder that does not exist: nothing is written anywhere.
    EXPECT_FALSE(io.SavePage(m_Dir / "missing/doc.tif", page.get(), false));
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}

TEST_F(TiffPages, DamagedFilesFailCleanly)
{
    CImageIO io(CImageIO::typeTIFF, false);
    const std::string path = m_Dir / "doc.tif";
    auto page = MakeColourPage(64, 64);
    ASSERT_TRUE(io.SavePage(path, page.get(), true));
    ASSERT_TRUE(io.SavePage(path, page.get(), true));
    // The intact bytes of a two-page document, from which the damaged files below are made.
    const std::string bytes = ReadWholeFile(path);

    WriteWholeFile(m_Dir / "text.tif", "not a TIFF at all");
    // A file that exists but is no TIFF gives kUnreadable, while a missing file counts as 0 pages,
    // so callers can tell the two apart.
    EXPECT_EQ(io.GetPageCount(m_Dir / "text.tif"), CImageIO::kUnreadable);
    EXPECT_FALSE(io.LoadPage(m_Dir / "text.tif", 0));
    EXPECT_EQ(io.GetPageCount(m_Dir / "missing.tif"), 0);
    // Appending must not treat an unreadable file as a missing one and start a new document over
    // it.
    EXPECT_FALSE(io.SavePage(m_Dir / "text.tif", page.get(), true));
    EXPECT_EQ(ReadWholeFile(m_Dir / "text.tif"), "not a TIFF at all");

    // Cut in the pixel data of the first page, and in the header.
    for (std::size_t cut : {std::size_t(3000), std::size_t(6)})
    {
        // The cut at 6 bytes ends inside the 8-byte TIFF header. The cut at 3000 leaves the header
        // whole.
        WriteWholeFile(m_Dir / "cut.tif", bytes.substr(0, cut));
        EXPECT_FALSE(io.LoadPage(m_Dir / "cut.tif", 0)) << cut;
    }
    // Pixel data overwritten with noise: the strip cannot be decoded.
    std::string noisy = bytes;
    // The first 16 bytes are left alone, so the file still starts with a valid header and the
    // failure has to be noticed later. The size check keeps the loop inside a document shorter
    // than 4000 bytes.
    for (std::size_t i = 16; i < 4000 && i < noisy.size(); ++i)
        noisy[i] = char(i * 7);
    WriteWholeFile(m_Dir / "noise.tif", noisy);
    EXPECT_FALSE(io.LoadPage(m_Dir / "noise.tif", 0));
}

TEST_F(TiffPages, OtherImageFilesAreReadThroughTheBitmapLayer)
{
    // A GIF-free check: a BMP written by hand is one page of type 0.
    auto page = MakeGreyPage(4, 2);
    const std::string tif = m_Dir / "page.tif";
    CImageIO io(CImageIO::typeTIFF, false);
    ASSERT_TRUE(io.SavePage(tif, page.get(), true));
    ASSERT_TRUE(io.SavePage(tif, page.get(), true));
    // The same TIFF under another name is "any other image file": frames of the bitmap layer.
    const std::string other = m_Dir / "page.img";
    WriteWholeFile(other, ReadWholeFile(tif));
    // The type given here, not the content of the file, selects the way of reading, so TIFF bytes
    // can serve as the other kind of image.
    CImageIO any(CImageIO::typeOther, false);
    EXPECT_EQ(any.GetPageCount(other), 2);
    auto second = any.LoadPage(other, 1);
    ASSERT_TRUE(second);
    // A page read this way must not count as backed by a document, even though its bytes came from
    // a TIFF.
    EXPECT_FALSE(second->IsDocumentBacked());
    EXPECT_EQ(second->GetWidth(), 4u);
    EXPECT_EQ(any.GetPageCount(m_Dir / "none.png"), 0);
}

TEST_F(TiffPages, AppendingToAMissingOrEmptyFileMakesANewDocument)
{
    CImageIO io(CImageIO::typeTIFF, false);
    auto page = MakeGreyPage(12, 9);
    const std::string missing = m_Dir / "missing.tif", empty = m_Dir / "empty.tif";
    // The file exists with no bytes in it. Unlike the text file in the damage test, it must be
    // accepted as the start of a new document.
    WriteWholeFile(empty, "");
    for (const std::string& path : {missing, empty})
    {
        ASSERT_TRUE(io.SavePage(path, page.get(), true)) << path;
        // The second save appends to what the first one made, so a count of 2 shows that the first
        // left a document that can be extended.
        ASSERT_TRUE(io.SavePage(path, page.get(), true)) << path;
        EXPECT_EQ(io.GetPageCount(path), 2) << path;
    }
    const std::string target = m_Dir / "target.tif";
    WriteWholeFile(target, "");
    // By now the file at missing holds the two pages saved in the loop. The empty target adds none
    // of its own, so 2 pages are expected.
    ASSERT_TRUE(io.AppendFile(target, missing));
    EXPECT_EQ(io.GetPageCount(target), 2);
    EXPECT_TRUE(TempLeftovers(m_Dir.Path()).empty());
}
