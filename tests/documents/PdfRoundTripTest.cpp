// TIFF pages of every kind through PDF documents: filed new (converted),
// appended to a PDF, reordered and with a page deleted. Each rendered page
// equals the pixels the fixture wrote (JPEG pages within a stated
// tolerance), the documents pass qpdf --check, and the page operations leave
// every image stream as it was.

#include "core/Profile.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <tiffio.h>

using namespace imaging;

namespace
{

// Both sizes are multiples of 16, so the tiled source divides into 4 by 3 whole tiles and
// WriteSourcePage needs no padding at the right or bottom edge. Another size has to keep that.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// At 72 dots per inch a pixel is one PDF point, so a page of 64 by 48 pixels rendered at the same
// resolution can be compared pixel by pixel without scaling.
constexpr int kDpi = 72;

struct RGB
{
    int r, g, b;
};

// How a source stores its pixels; the expected colour of every pixel
// follows from the kind, the position and the page.
enum class Kind
{
    Bilevel,     // 1 bit, black text-like marks on white
    Grey,        // 8 bits
    GreyPalette, // 8-bit indexes into a non-linear grey palette
    Palette8,    // 8-bit indexes into a colour palette
    Palette4,    // 4-bit indexes into 16 colours
    Rgb,         // 8 bits per sample
    Rgb16,       // 16 bits per sample
    Rgba,        // 8 bits per sample and unassociated alpha, all opaque
};

// Serves both the colour map that WriteSourcePage stores and the colours that Expected looks for,
// so the two cannot drift apart. i is a stored index: 0 to 15 for Palette4, 0 to 255 for the other
// palettes.
RGB PaletteColour(Kind kind, int i)
{
    if (kind == Kind::GreyPalette)
    {
        // Squaring bends the ramp: index 128 gives 128 * 128 / 255 = 64. A reader that took the
        // index itself for the grey would show 128 and fail.
        const int g = i * i / 255;
        return {g, g, g};
    }
    if (kind == Kind::Palette4)
        return {(i * 53) & 255, (i * 97 + 40) & 255, (i * 31 + 200) & 255};
    return {i, 255 - i, (i * 7) & 255};
}

int Index(Kind kind, int x, int y, int page)
{
    // Palette4 changes index every 4 pixels and moves on by one per page. The 8-bit kinds wrap at
    // 256: the last pixel of page 2 is 189 + 47 + 34 = 270, stored as 14.
    return kind == Kind::Palette4 ? (x / 4 + y / 4 + page) % 16 : (x * 3 + y + page * 17) % 256;
}

// Smooth enough for JPEG, varied enough to show a lost or shifted row.
RGB Expected(Kind kind, int x, int y, int page)
{
    switch (kind)
    {
    case Kind::Bilevel:
    {
        // Every seventh row, beginning with row 0, stays white. On page 0 pixel (0, 1) is ink
        // because its sum is 0; on page 1 the sum is 1 and the same pixel is white, so swapped
        // pages differ.
        const bool ink = (x / 3 + y / 2 + page) % 3 == 0 && y % 7 != 0;
        return ink ? RGB{0, 0, 0} : RGB{255, 255, 255};
    }
    case Kind::Grey:
    {
        // The level wraps: on page 0 the last pixel is 189 + 94 = 283, which becomes 27.
        const int g = (x * 3 + y * 2 + page * 60) % 256;
        return {g, g, g};
    }
    case Kind::GreyPalette:
    case Kind::Palette8:
    case Kind::Palette4:
        return PaletteColour(kind, Index(kind, x, y, page));
    default:
        // Red reaches 252, green 235 and blue 210 on page 2, so nothing wraps and JPEG meets no
        // hard edge. Only blue depends on the page, by 50 a page. Taken for its neighbour, a page
        // is off by 50 / 3, about 16.7 per channel, well over the JPEG tolerance of 6.
        return {(x * 4) % 256, (y * 5) % 256, (x + y + page * 50) % 256};
    }
}

struct Source
{
    // Becomes the file names of the case and, with its hyphens replaced, the gtest name, so it
    // must be unique in the table.
    const char* m_pszName;
    Kind m_kind;
    std::uint16_t m_uCompression;
    std::uint16_t m_uPhotometric;
    std::uint32_t m_uRowsPerStrip; // 0: tiles of 16 by 16
    std::uint16_t m_uPlanar = PLANARCONFIG_CONTIG;
    std::uint16_t m_uFillOrder = FILLORDER_MSB2LSB;
    double m_dTolerance = 0; // mean difference per channel allowed (JPEG)
};

// The first entry has a second use: the test builds the one-page document it appends to from
// kSources[0]. Rows per strip of kHeight store a page as one strip, 16 as three and 8 as six.
const Source kSources[] = {
    {"g4-min-is-white", Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, kHeight},
    {"g4-min-is-black", Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, kHeight},
    {"g4-strips", Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 8},
    {"g4-fill-order-2", Kind::Bilevel, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, kHeight,
     PLANARCONFIG_CONTIG, FILLORDER_LSB2MSB},
    {"g3", Kind::Bilevel, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 16},
    {"1-bit-packbits", Kind::Bilevel, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 16},
    {"grey-min-is-black", Kind::Grey, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 16},
    {"grey-min-is-white", Kind::Grey, COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 16},
    {"grey-palette", Kind::GreyPalette, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 16},
    {"colour-palette", Kind::Palette8, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 16},
    {"4-bit-palette", Kind::Palette4, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 16},
    {"rgb-lzw", Kind::Rgb, COMPRESSION_LZW, PHOTOMETRIC_RGB, 8},
    {"rgb-16-bit", Kind::Rgb16, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 16},
    {"rgb-tiled", Kind::Rgb, COMPRESSION_LZW, PHOTOMETRIC_RGB, 0},
    {"rgb-planar", Kind::Rgb, COMPRESSION_LZW, PHOTOMETRIC_RGB, 16, PLANARCONFIG_SEPARATE},
    {"rgba", Kind::Rgba, COMPRESSION_LZW, PHOTOMETRIC_RGB, 16},
    {"jpeg-ycbcr", Kind::Rgb, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 16, PLANARCONFIG_CONTIG,
     FILLORDER_MSB2LSB, 6},
    {"jpeg-ycbcr-one-strip", Kind::Rgb, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, kHeight,
     PLANARCONFIG_CONTIG, FILLORDER_MSB2LSB, 6},
    {"jpeg-rgb", Kind::Rgb, COMPRESSION_JPEG, PHOTOMETRIC_RGB, 16, PLANARCONFIG_CONTIG,
     FILLORDER_MSB2LSB, 6},
    {"jpeg-grey", Kind::Grey, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, 8, PLANARCONFIG_CONTIG,
     FILLORDER_MSB2LSB, 6},
};

// gtest names each case by its source.
void PrintTo(const Source& s, std::ostream* os)
{
    *os << s.m_pszName;
}

int Samples(Kind kind)
{
    switch (kind)
    {
    case Kind::Rgb:
    case Kind::Rgb16:
        return 3;
    case Kind::Rgba:
        return 4;
    default:
        return 1;
    }
}

int Bits(Kind kind)
{
    switch (kind)
    {
    case Kind::Bilevel:
        return 1;
    case Kind::Palette4:
        return 4;
    case Kind::Rgb16:
        return 16;
    default:
        return 8;
    }
}

// The stored samples of one row of one plane (plane -1: all samples interleaved).
std::vector<std::uint8_t> Row(const Source& s, int y, int page, int plane)
{
    const int bits = Bits(s.m_kind);
    const int samples = plane < 0 ? Samples(s.m_kind) : 1;
    // Rounds up to whole bytes: 8 for a bilevel row, 32 for 4-bit indexes, 384 for 16-bit RGB. The
    // zero fill matters, because samples smaller than a byte are ORed in and zero samples are
    // skipped.
    std::vector<std::uint8_t> row((std::size_t(kWidth) * samples * bits + 7) / 8, 0);
    auto put = [&](int at, unsigned value)
    {
        if (bits == 16)
        {
            auto* p = reinterpret_cast<std::uint16_t*>(row.data());
            // 257 repeats the byte, 0x80 becoming 0x8080 and 255 becoming 65535, so reducing the
            // sample to 8 bits gives back the exact value and this source needs no tolerance.
            p[at] = std::uint16_t(value * 257); // host order, as libtiff takes it
        }
        else if (bits == 8)
            row[std::size_t(at)] = std::uint8_t(value);
        else if (value)
        {
            // The first pixel takes the highest bits. With 4-bit samples, number 5 starts at bit
            // 20: byte 2, shifted by 8 - 4 - 4 = 0 into the low half, while number 4 is shifted by
            // 4 into the high half.
            const int bit = at * bits;
            row[std::size_t(bit / 8)] |= std::uint8_t(value << (8 - bits - bit % 8));
        }
    };
    for (int x = 0; x < kWidth; ++x)
    {
        const RGB c = Expected(s.m_kind, x, y, page);
        if (s.m_kind == Kind::Bilevel)
        {
            // Min-is-black stores white as 1 and ink as 0; min-is-white stores them the other way
            // round. Both must show the same picture.
            const bool white = c.r == 255;
            put(x, white == (s.m_uPhotometric == PHOTOMETRIC_MINISBLACK) ? 1 : 0);
        }
        else if (s.m_uPhotometric == PHOTOMETRIC_PALETTE)
            put(x, unsigned(Index(s.m_kind, x, y, page)));
        else if (samples == 1 && plane < 0)
            put(x, unsigned(s.m_uPhotometric == PHOTOMETRIC_MINISWHITE ? 255 - c.r : c.r));
        else
        {
            // Interleaved, pixel 5 of an RGB row fills samples 15, 16 and 17. For a single plane,
            // samples is 1 and the plane number picks the channel. Alpha is a constant 255, so the
            // expected colour is the plain RGB one.
            const int rgba[] = {c.r, c.g, c.b, 255};
            for (int k = 0; k < samples; ++k)
                put(x * samples + k, unsigned(rgba[plane < 0 ? k : plane]));
        }
    }
    return row;
}

// Adds one page to a TIFF open for writing. The ASSERT macros return from this function alone, so
// a failure marks the test as failed but does not stop the caller's loop.
void WriteSourcePage(TIFF* t, const Source& s, int page)
{
    const int samples = Samples(s.m_kind);
    // All tags come before the first tile or scanline, since libtiff refuses to change a page's
    // layout once its data has begun.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, Bits(s.m_kind));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.m_uCompression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.m_uPhotometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.m_uPlanar);
    TIFFSetField(t, TIFFTAG_FILLORDER, s.m_uFillOrder);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, double(kDpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, double(kDpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (s.m_kind == Kind::Rgba)
    {
        // Photometric RGB accounts for three samples; this tag tells readers what the fourth one
        // is.
        const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    if (s.m_uCompression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    if (s.m_uCompression == COMPRESSION_JPEG)
    {
        // libtiff knows the JPEG tags only after the compression has been set, so this must follow
        // it. For YCbCr pages the RGB colour mode makes libtiff convert the colours itself, which
        // lets Row hand over plain RGB samples.
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        if (s.m_uPhotometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (s.m_uPhotometric == PHOTOMETRIC_PALETTE)
    {
        // One entry for each possible index: 16 or 256. TIFF colour maps hold 16-bit values, hence
        // the factor 257 below.
        const std::size_t n = std::size_t(1) << Bits(s.m_kind);
        std::vector<std::uint16_t> r(n), g(n), b(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            const RGB c = PaletteColour(s.m_kind, int(i));
            r[i] = std::uint16_t(c.r * 257);
            g[i] = std::uint16_t(c.g * 257);
            b[i] = std::uint16_t(c.b * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, page, 2);
    if (s.m_uRowsPerStrip == 0)
    {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // Bytes per pixel of interleaved 8-bit RGB. A tiled source of another kind would need its
        // own size here.
        const std::size_t bytes = 3;
        for (int ty = 0; ty < kHeight; ty += 16)
            for (int tx = 0; tx < kWidth; tx += 16)
            {
                std::vector<std::uint8_t> tile(16 * 16 * bytes);
                for (int y = 0; y < 16; ++y)
                {
                    // Row builds the full page row and the copy takes the tile's part of it: for
                    // tx = 32 that is 48 bytes from byte 96.
                    const std::vector<std::uint8_t> row = Row(s, ty + y, page, -1);
                    std::memcpy(&tile[std::size_t(y) * 16 * bytes], &row[std::size_t(tx) * bytes],
                                16 * bytes);
                }
                ASSERT_GE(TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0),
                          0);
            }
    }
    else
    {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.m_uRowsPerStrip);
        // Separate planes are written one after another, all rows of red, then green, then blue,
        // with Row returning a single channel each time. Interleaved pages make one pass with
        // plane -1.
        const int planes = s.m_uPlanar == PLANARCONFIG_SEPARATE ? samples : 1;
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < kHeight; ++y)
            {
                std::vector<std::uint8_t> row =
                    Row(s, y, page, s.m_uPlanar == PLANARCONFIG_SEPARATE ? plane : -1);
                ASSERT_GE(TIFFWriteScanline(t, row.data(), std::uint32_t(y), std::uint16_t(plane)),
                          0);
            }
    }
    // Closes this page's directory; the next call then starts a new one, so pages end up in the
    // order of the calls.
    ASSERT_TRUE(TIFFWriteDirectory(t));
}

class PdfRoundTrip : public ::testing::TestWithParam<Source>
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so without Ghostscript each
        // case fails here with a clear cause.
        ASSERT_TRUE(IsGhostscriptAvailable());
        // The rendering resolution has to match the fixtures', because ExpectShownPages insists on
        // pages of exactly 64 by 48 pixels.
        WriteSetting(settings::PDFResolution, kDpi);
        WriteSetting(settings::PDFColorDepth, 24);
    }

    std::string WriteSource(const Source& s, int pages, const std::string& name)
    {
        const std::string path = m_Dir / name;
        TIFF* t = TIFFOpen(path.c_str(), "w");
        // EXPECT instead of ASSERT, as ASSERT cannot be used in a function that returns a value.
        // The path is returned even on failure, and the test goes on with it.
        EXPECT_TRUE(t);
        if (!t)
            return path;
        for (int page = 0; page < pages; ++page)
            WriteSourcePage(t, s, page);
        // Must come before the path is handed out, so that the file is complete when the
        // conversion opens it.
        TIFFClose(t);
        return path;
    }

    static void ExpectChecked(const std::string& pdf)
    {
        // Starting at -1 means a status that was not filled in counts as a failure. qpdf also
        // exits with a nonzero code for mere warnings, so these fail too.
        int status = -1;
        const std::string out = RunTool({"qpdf", "--check", pdf}, &status);
        EXPECT_EQ(status, 0) << out;
    }

    // The shown page equals the source's page, exactly or within its tolerance.
    static void ExpectPage(const Source& s, int page, const std::function<RGB(int, int)>& shown)
    {
        // The sum adds the differences of all three channels, while wrong counts pixels with any
        // difference at all.
        double sum = 0;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const RGB p = shown(x, y), e = Expected(s.m_kind, x, y, page);
                const int d = std::abs(p.r - e.r) + std::abs(p.g - e.g) + std::abs(p.b - e.b);
                sum += d;
                wrong += d != 0;
            }
        // Lossless sources allow no differing pixel. For JPEG the sum is divided by 3 * 64 * 48 =
        // 9216 channel values, so a tolerance of 6 permits a total of 55296.
        if (s.m_dTolerance == 0)
            EXPECT_EQ(wrong, 0) << "pixels that differ";
        else
            EXPECT_LE(sum / (3.0 * kWidth * kHeight), s.m_dTolerance);
    }

    // Page k of the document, as the viewer renders it, shows the source's
    // page pages[k] (-1: a page of another source).
    static void ExpectShownPages(const Source& s, const std::string& pdf,
                                 const std::vector<int>& pages)
    {
        CImageIO io(CImageIO::typePDF, false);
        // The count is checked first, so a lost or doubled page is reported as such and not as
        // wrong pixels.
        ASSERT_EQ(io.GetPageCount(pdf), int(pages.size()));
        for (std::size_t k = 0; k < pages.size(); ++k)
        {
            SCOPED_TRACE("page " + std::to_string(k));
            if (pages[k] < 0)
                continue;
            auto shown = io.LoadPage(pdf, int(k));
            ASSERT_TRUE(shown);
            ASSERT_EQ(int(shown->GetWidth()), kWidth);
            ASSERT_EQ(int(shown->GetHeight()), kHeight);
            ExpectPage(s, pages[k],
                       [&](int x, int y)
                       {
                           // Red lies in bits 16 to 23 here: 0xff102030 gives 16, 32, 48.
                           const ARGB p = shown->Data().GetARGB(x, y);
                           return RGB{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
                       });
        }
    }

    // The same for every page at once, through the conversion to TIFF (one
    // interpreter run, at 72 dots per inch: the fixtures' resolution).
    void ExpectConvertedPages(const Source& s, const std::string& pdf,
                              const std::vector<int>& pages)
    {
        CImageIO io(CImageIO::typePDF, false);
        const std::string tif = m_Dir / "rendered.tif";
        ASSERT_TRUE(io.ConvertPdfToTiff(pdf, tif, false));
        TIFF* t = TIFFOpen(tif.c_str(), "r");
        ASSERT_TRUE(t);
        ASSERT_EQ(int(TIFFNumberOfDirectories(t)), int(pages.size()));
        std::vector<std::uint32_t> raster(std::size_t(kWidth) * kHeight);
        for (std::size_t k = 0; k < pages.size(); ++k)
        {
            SCOPED_TRACE("page " + std::to_string(k));
            std::uint32_t width = 0, height = 0;
            ASSERT_TRUE(TIFFSetDirectory(t, tdir_t(k)));
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
            // The raster has room for exactly one page of the fixture's size, so these checks must
            // precede the read. They also apply to pages marked -1, whose pixels are not compared.
            ASSERT_EQ(int(width), kWidth);
            ASSERT_EQ(int(height), kHeight);
            ASSERT_TRUE(
                TIFFReadRGBAImageOriented(t, width, height, raster.data(), ORIENTATION_TOPLEFT, 0));
            if (pages[k] >= 0)
                ExpectPage(s, pages[k],
                           [&](int x, int y)
                           {
                               // Row 0 is the top row because of the top-left orientation asked
                               // for above; pixel (5, 2) is entry 133. libtiff packs red in the
                               // lowest byte, unlike ARGB, so its own macros take the value apart.
                               const std::uint32_t p = raster[std::size_t(y) * kWidth + x];
                               return RGB{int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))};
                           });
        }
        TIFFClose(t);
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

// The order of the steps matters. The streams are recorded from the freshly converted PDF, which
// is then appended while its pages are still in order; only afterwards is that same file reordered
// and cut down in place.
TEST_P(PdfRoundTrip, PagesComeOutAsTheyWentIn)
{
    const Source& s = GetParam();
    const std::string tif = WriteSource(s, 3, std::string(s.m_pszName) + ".tif");
    CImageIO tiffIO(CImageIO::typeTIFF, false);

    // Filed new.
    const std::string pdf = m_Dir / (std::string(s.m_pszName) + ".pdf");
    ASSERT_TRUE(tiffIO.ConvertTiffToPdf(tif, pdf, false));
    ExpectChecked(pdf);
    ExpectShownPages(s, pdf, {0, 1, 2});
    const std::vector<std::string> streams = PdfImageStreams(pdf);
    // Fatal, because the comparisons below index streams 0 to 2.
    ASSERT_EQ(streams.size(), 3u);

    // Appended to a document of one page of its own, as a PDF and as the TIFF itself.
    CImageIO io(CImageIO::typePDF, false);
    const std::string doc = m_Dir / "doc.pdf";
    ASSERT_TRUE(tiffIO.ConvertTiffToPdf(WriteSource(kSources[0], 1, "base.tif"), doc, false));
    // Read before anything is appended, to show later that appending left the document's own page
    // alone.
    const std::string baseStream = PdfImageStreams(doc).at(0);
    ASSERT_TRUE(io.AppendFile(doc, pdf));
    ASSERT_TRUE(io.AppendFile(doc, tif));
    ExpectChecked(doc);
    // The base page, then the three pages from the PDF, then the same three from the TIFF. The
    // TIFF's pages must also yield the very streams that ConvertTiffToPdf produced.
    ExpectConvertedPages(s, doc, {-1, 0, 1, 2, 0, 1, 2});
    EXPECT_EQ(PdfImageStreams(doc),
              (std::vector<std::string>{baseStream, streams[0], streams[1], streams[2], streams[0],
                                        streams[1], streams[2]}));

    // Reordered and a page deleted: every image stream as it was.
    ASSERT_TRUE(io.SortPages(pdf, 3, {2, 0, 1}));
    ExpectChecked(pdf);
    // Position k must show former page order[k]. The order {2, 0, 1} is not its own inverse, so
    // reading the entries as destinations would give {1, 2, 0} and fail.
    ExpectConvertedPages(s, pdf, {2, 0, 1});
    EXPECT_EQ(PdfImageStreams(pdf), (std::vector<std::string>{streams[2], streams[0], streams[1]}));
    ASSERT_TRUE(io.DeletePage(pdf, 1));
    ExpectChecked(pdf);
    // The index counts from 0 in the current order: the pages stood as 2, 0, 1, and removing
    // position 1 takes out source page 0.
    ExpectConvertedPages(s, pdf, {2, 1});
    EXPECT_EQ(PdfImageStreams(pdf), (std::vector<std::string>{streams[2], streams[1]}));
}

INSTANTIATE_TEST_SUITE_P(Sources, PdfRoundTrip, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info)
                         {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "g4-min-is-white" becomes "g4_min_is_white". Another special
                             // character in a source's name would need replacing here as well.
                             std::string name = info.param.m_pszName;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });
