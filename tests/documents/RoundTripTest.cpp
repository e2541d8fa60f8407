// Every kind of page a user brings in comes out of every document operation
// as it went in: multi-page sources made here of each TIFF encoding (and a
// BMP) are filed as a new document, appended to one, reordered and deleted
// from, for each target document type. Lossless pages come back pixel for
// pixel; JPEG pages within kJpegTolerance. TIFF documents also keep each
// page's compressed data as the source had it.
//
// The table is sources x operations x targets; a target says how its
// documents are made, decoded and checked.

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "scanning/Filing.h"
#include "scanning/ScanPlan.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace imaging;

namespace
{

constexpr int kWidth = 48;
constexpr int kHeight = 40;

// How far a JPEG page may be from its source: a mean over all channels of
// all pixels, and the largest single difference.
struct Tolerance
{
    double m_dMean = 0;
    int m_iMax = 0;
};
constexpr Tolerance kLossless{0, 0};
constexpr Tolerance kJpegTolerance{3.0, 40};
// 16-bit samples are shown at 8 bits.
constexpr Tolerance kSixteenBit{1.0, 1};

// One page of a source: how it is stored and what it shows.
struct PageSpec
{
    std::uint16_t m_bps = 8;
    std::uint16_t m_spp = 1;
    std::uint16_t m_photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t m_compression = COMPRESSION_NONE;
    std::uint16_t m_fillOrder = FILLORDER_MSB2LSB;
    std::uint16_t m_planar = PLANARCONFIG_CONTIG;
    std::uint16_t m_predictor = 0;
    std::uint32_t m_rowsPerStrip = 16;
    bool m_bTiled = false;
    // Reds, then greens, then blues: 3 x 2^bps values.
    std::vector<std::uint16_t> m_colorMap;
    // Sample c of pixel (x, y) as stored.
    std::function<unsigned(int x, int y, int c)> m_sample;
    // The colour that pixel stands for.
    std::function<ARGB(int x, int y)> m_colour;
    Tolerance m_tolerance = kLossless;
};

struct Source
{
    const char* m_pszName;
    std::vector<PageSpec> m_pages;
    bool m_bBmp = false; // one 8-bit page written as a BMP file
};

ARGB Grey(unsigned v)
{
    return MakeARGB(0xff, std::uint8_t(v), std::uint8_t(v), std::uint8_t(v));
}

bool Ink(int x, int y, int k)
{
    return (y / 5) % 3 != 2 && ((x + k) / 3 + y / 2) % 4 == 0;
}

unsigned GreyLevel(int x, int y, int k)
{
    return unsigned(x * 5 + y * 3 + k * 70) & 0xff;
}

// Smooth colours, as a photograph or a coloured form.
unsigned Smooth(int x, int y, int c, int k)
{
    switch (c)
    {
    case 0:
        return unsigned(60 + x * 3 + k * 20);
    case 1:
        return unsigned(40 + y * 4);
    default:
        return unsigned(200 - (x + y) - k * 10);
    }
}

PageSpec BlackAndWhite(std::uint16_t compression, std::uint16_t photometric,
                       std::uint16_t fillOrder, int k)
{
    PageSpec p;
    p.m_bps = 1;
    p.m_compression = compression;
    p.m_photometric = photometric;
    p.m_fillOrder = fillOrder;
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    p.m_sample = [=](int x, int y, int) { return unsigned(Ink(x, y, k) == whiteIsZero); };
    p.m_colour = [=](int x, int y) { return Grey(Ink(x, y, k) ? 0 : 255); };
    return p;
}

PageSpec GreyPage(std::uint16_t photometric, std::uint16_t compression, int k)
{
    PageSpec p;
    p.m_photometric = photometric;
    p.m_compression = compression;
    p.m_predictor = compression == COMPRESSION_LZW ? PREDICTOR_HORIZONTAL : 0;
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    p.m_sample = [=](int x, int y, int) { return GreyLevel(x, y, k); };
    p.m_colour = [=](int x, int y)
    { return Grey(whiteIsZero ? 255 - GreyLevel(x, y, k) : GreyLevel(x, y, k)); };
    return p;
}

// A palette page of 2^bps colours given by colour(i).
PageSpec PalettePage(std::uint16_t bps, std::function<ARGB(unsigned)> colour, int k)
{
    PageSpec p;
    p.m_bps = bps;
    p.m_photometric = PHOTOMETRIC_PALETTE;
    p.m_compression = COMPRESSION_LZW;
    const unsigned n = 1u << bps;
    p.m_colorMap.resize(3 * n);
    for (unsigned i = 0; i < n; ++i)
    {
        const ARGB c = colour(i);
        p.m_colorMap[i] = std::uint16_t(((c >> 16) & 0xff) * 257);
        p.m_colorMap[n + i] = std::uint16_t(((c >> 8) & 0xff) * 257);
        p.m_colorMap[2 * n + i] = std::uint16_t((c & 0xff) * 257);
    }
    p.m_sample = [=](int x, int y, int) { return GreyLevel(x, y, k) % n; };
    p.m_colour = [=](int x, int y) { return colour(GreyLevel(x, y, k) % n); };
    return p;
}

PageSpec ColourPage(std::uint16_t compression, std::uint16_t photometric, int k)
{
    PageSpec p;
    p.m_spp = 3;
    p.m_compression = compression;
    p.m_photometric = photometric;
    p.m_predictor = compression == COMPRESSION_LZW ? PREDICTOR_HORIZONTAL : 0;
    p.m_tolerance = compression == COMPRESSION_JPEG ? kJpegTolerance : kLossless;
    p.m_sample = [=](int x, int y, int c) { return Smooth(x, y, c, k) & 0xff; };
    p.m_colour = [=](int x, int y)
    {
        return MakeARGB(0xff, std::uint8_t(Smooth(x, y, 0, k)), std::uint8_t(Smooth(x, y, 1, k)),
                        std::uint8_t(Smooth(x, y, 2, k)));
    };
    return p;
}

PageSpec SixteenBitPage(std::uint16_t spp, int k)
{
    PageSpec p;
    p.m_bps = 16;
    p.m_spp = spp;
    p.m_photometric = spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    p.m_compression = COMPRESSION_ADOBE_DEFLATE;
    p.m_tolerance = kSixteenBit;
    auto sample = [=](int x, int y, int c)
    { return unsigned(x * 1300 + y * 700 + c * 9000 + k * 4000) & 0xffff; };
    p.m_sample = sample;
    p.m_colour = [=](int x, int y)
    {
        const int last = spp == 3 ? 2 : 0;
        return MakeARGB(0xff, std::uint8_t(sample(x, y, 0) / 257),
                        std::uint8_t(sample(x, y, last ? 1 : 0) / 257),
                        std::uint8_t(sample(x, y, last) / 257));
    };
    return p;
}

PageSpec Tiled(PageSpec p)
{
    p.m_bTiled = true;
    return p;
}

PageSpec Planar(PageSpec p)
{
    p.m_planar = PLANARCONFIG_SEPARATE;
    return p;
}

// Colours of a palette page: a grey ramp that is not linear, and colours.
ARGB NonLinearGrey(unsigned i)
{
    return Grey(i * i / 255);
}

ARGB Colours(unsigned i)
{
    return MakeARGB(0xff, std::uint8_t(i * 11), std::uint8_t(255 - i * 7), std::uint8_t(i * 37));
}

ARGB SixteenColours(unsigned i)
{
    static const ARGB table[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000,
                                   0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
                                   0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                                   0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};
    return table[i & 15];
}

const std::vector<Source>& Sources()
{
    static const std::vector<Source> sources = {
        {"G4MinIsWhite",
         {BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0),
          BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 1)}},
        {"G4MinIsBlack",
         {BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, 0),
          BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, 2)}},
        // A G4 page, then uncompressed and G4 pages with their bits in reverse order.
        {"FillOrder2",
         {BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0),
          BlackAndWhite(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, 1),
          BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, 2)}},
        {"GreyMinIsBlack",
         {GreyPage(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 0),
          GreyPage(PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 1)}},
        {"GreyMinIsWhite",
         {GreyPage(PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 0),
          GreyPage(PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 1)}},
        {"NonLinearGreyPalette",
         {PalettePage(8, NonLinearGrey, 0), PalettePage(8, NonLinearGrey, 1)}},
        {"ColourPalette", {PalettePage(8, Colours, 0), PalettePage(8, Colours, 2)}},
        {"FourBitPalette", {PalettePage(4, SixteenColours, 0), PalettePage(4, SixteenColours, 1)}},
        {"RgbLzw",
         {ColourPage(COMPRESSION_LZW, PHOTOMETRIC_RGB, 0),
          ColourPage(COMPRESSION_LZW, PHOTOMETRIC_RGB, 1)}},
        {"JpegYCbCr",
         {ColourPage(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 0),
          ColourPage(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 1)}},
        {"JpegRgb",
         {ColourPage(COMPRESSION_JPEG, PHOTOMETRIC_RGB, 0),
          ColourPage(COMPRESSION_JPEG, PHOTOMETRIC_RGB, 1)}},
        {"SixteenBit", {SixteenBitPage(1, 0), SixteenBitPage(3, 1)}},
        {"Tiled",
         {Tiled(ColourPage(COMPRESSION_LZW, PHOTOMETRIC_RGB, 0)),
          Tiled(GreyPage(PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 1)),
          Tiled(
              BlackAndWhite(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 2))}},
        {"PlanarSeparate",
         {Planar(ColourPage(COMPRESSION_LZW, PHOTOMETRIC_RGB, 0)),
          Planar(ColourPage(COMPRESSION_NONE, PHOTOMETRIC_RGB, 1))}},
        {"BmpInvertedPalette",
         {PalettePage(
             8, [](unsigned i) { return Grey(255 - i); }, 0)},
         true},
    };
    return sources;
}

// Packs the samples of rows [y0, y0 + rows) and columns [x0, x0 + width)
// of plane (-1: all samples of each pixel) as libtiff takes them.
std::vector<std::uint8_t> Pack(const PageSpec& p, int x0, int y0, int width, int rows, int plane)
{
    const int samples = plane < 0 ? p.m_spp : 1;
    const std::size_t rowBits = std::size_t(width) * samples * p.m_bps;
    const std::size_t rowBytes = (rowBits + 7) / 8;
    std::vector<std::uint8_t> out(rowBytes * std::size_t(rows), 0);
    for (int r = 0; r < rows; ++r)
    {
        std::uint8_t* row = out.data() + std::size_t(r) * rowBytes;
        std::size_t bit = 0;
        for (int x = 0; x < width; ++x)
            for (int s = 0; s < samples; ++s)
            {
                const int c = plane < 0 ? s : plane;
                const int px = x0 + x, py = y0 + r;
                const unsigned v = px < kWidth && py < kHeight ? p.m_sample(px, py, c) : 0;
                if (p.m_bps == 16)
                {
                    const std::uint16_t w = std::uint16_t(v);
                    std::memcpy(row + bit / 8, &w, 2);
                }
                else if (p.m_bps == 8)
                    row[bit / 8] = std::uint8_t(v);
                else
                    row[bit / 8] |= std::uint8_t(v << (8 - p.m_bps - bit % 8));
                bit += p.m_bps;
            }
    }
    return out;
}

void WriteTiffSource(const std::string& path, const Source& source)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    for (const PageSpec& p : source.m_pages)
    {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.m_bps);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.m_spp);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.m_photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.m_compression);
        TIFFSetField(tif, TIFFTAG_FILLORDER, p.m_fillOrder);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.m_planar);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (p.m_predictor)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, p.m_predictor);
        if (!p.m_colorMap.empty())
        {
            const std::size_t n = p.m_colorMap.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, p.m_colorMap.data(), p.m_colorMap.data() + n,
                         p.m_colorMap.data() + 2 * n);
        }
        if (p.m_compression == COMPRESSION_JPEG)
        {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            if (p.m_photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        const int planes = p.m_planar == PLANARCONFIG_SEPARATE ? p.m_spp : 1;
        if (p.m_bTiled)
        {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            for (int y = 0; y < kHeight; y += 16)
                for (int x = 0; x < kWidth; x += 16)
                {
                    std::vector<std::uint8_t> tile = Pack(p, x, y, 16, 16, -1);
                    ASSERT_GE(
                        TIFFWriteTile(tif, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, 0),
                        0);
                }
        }
        else
        {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.m_rowsPerStrip);
            for (int plane = 0; plane < planes; ++plane)
                for (int y = 0; y < kHeight; ++y)
                {
                    std::vector<std::uint8_t> row =
                        Pack(p, 0, y, kWidth, 1, planes > 1 ? plane : -1);
                    ASSERT_GE(
                        TIFFWriteScanline(tif, row.data(), std::uint32_t(y), std::uint16_t(plane)),
                        0);
                }
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xff));
}

// An 8-bit BMP file of the page (bottom-up rows, 256 palette entries).
void WriteBmpSource(const std::string& path, const PageSpec& p)
{
    const std::uint32_t stride = (kWidth + 3) & ~3u;
    const std::uint32_t offBits = 14 + 40 + 256 * 4;
    std::string s = "BM";
    Put32(s, offBits + stride * kHeight);
    Put32(s, 0);
    Put32(s, offBits);
    Put32(s, 40);
    Put32(s, kWidth);
    Put32(s, kHeight);
    Put32(s, 1 | (8 << 16)); // planes, bits per pixel
    Put32(s, 0);             // BI_RGB
    Put32(s, stride * kHeight);
    Put32(s, 5906); // 150 dpi
    Put32(s, 5906);
    Put32(s, 256);
    Put32(s, 0);
    for (unsigned i = 0; i < 256; ++i)
    {
        const std::uint16_t* map = p.m_colorMap.data();
        s.push_back(char(map[512 + i] >> 8));
        s.push_back(char(map[256 + i] >> 8));
        s.push_back(char(map[i] >> 8));
        s.push_back(0);
    }
    for (int y = kHeight - 1; y >= 0; --y)
    {
        std::vector<std::uint8_t> row = Pack(p, 0, y, kWidth, 1, -1);
        s.append(reinterpret_cast<const char*>(row.data()), row.size());
        s.append(stride - row.size(), '\0');
    }
    WriteWholeFile(path, s);
}

// The compressed strips or tiles of a TIFF page, as stored.
std::vector<std::string> StoredData(const std::string& path, int page)
{
    std::vector<std::string> data;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return data;
    if (TIFFSetDirectory(tif, tdir_t(page)))
    {
        const bool tiled = TIFFIsTiled(tif);
        const std::uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            std::string bytes(std::size_t(TIFFGetStrileByteCount(tif, i)), '\0');
            if (tiled)
                TIFFReadRawTile(tif, i, bytes.data(), tmsize_t(bytes.size()));
            else
                TIFFReadRawStrip(tif, i, bytes.data(), tmsize_t(bytes.size()));
            data.push_back(std::move(bytes));
        }
    }
    TIFFClose(tif);
    return data;
}

// A page the document must hold: what it shows, and where it came from.
struct Expected
{
    std::function<ARGB(int x, int y)> m_colour;
    Tolerance m_tolerance;
    int m_iWidth = kWidth;
    int m_iHeight = kHeight;
    std::string m_strTiffSource; // a TIFF file the page was taken from, or empty
    int m_iSourcePage = 0;
};

enum class Operation
{
    FileNew, // the source filed as a new document
    Append,  // the source's pages added to a one-page document
    Reorder, // that document's pages in reverse order
    Delete,  // its second page (the source's first) removed
};

struct Target
{
    const char* m_pszName;
    int m_iType;
    // Page iPage of the document as pixels; null when it cannot be read.
    std::function<std::unique_ptr<Bitmap>(const std::string& doc, int iPage)> m_decode;
    // What else the document must be; expected lists its pages.
    std::function<void(const std::string& doc, const std::vector<Expected>& expected)> m_check;
};

const std::vector<Target>& Targets()
{
    static const std::vector<Target> targets = {
        {"Tiff", CImageIO::typeTIFF,
         [](const std::string& doc, int iPage) -> std::unique_ptr<Bitmap>
         {
             CImageIO io(CImageIO::typeTIFF, false);
             return io.LoadPage(doc, iPage);
         },
         [](const std::string& doc, const std::vector<Expected>& expected)
         {
             // Every directory as libtiff's own tool reads it (the pixels
             // were read above; with -D the tool reads through a mapping,
             // which fails on FillOrder 2 after a G4 page).
             int status = 0;
             const std::string info = RunTool({"tiffinfo", doc}, &status);
             EXPECT_EQ(status, 0) << info;
             EXPECT_EQ(info.find("Error"), std::string::npos) << info;
             // Pages of TIFF sources keep their compressed data: nothing is
             // decoded and encoded again.
             for (std::size_t i = 0; i < expected.size(); ++i)
             {
                 if (expected[i].m_strTiffSource.empty())
                     continue;
                 EXPECT_EQ(StoredData(doc, int(i)),
                           StoredData(expected[i].m_strTiffSource, expected[i].m_iSourcePage))
                     << "page " << i;
             }
         }},
    };
    return targets;
}

void ExpectPixels(const Bitmap& page, const Expected& expected, const std::string& what)
{
    ASSERT_EQ(int(page.GetWidth()), expected.m_iWidth) << what;
    ASSERT_EQ(int(page.GetHeight()), expected.m_iHeight) << what;
    double sum = 0;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < expected.m_iHeight; ++y)
        for (int x = 0; x < expected.m_iWidth; ++x)
        {
            const ARGB got = page.Data().GetARGB(x, y), want = expected.m_colour(x, y);
            for (int shift = 0; shift < 24; shift += 8)
            {
                const int d = std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff));
                sum += d;
                if (d > worst)
                {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
        }
    const double mean = sum / (3.0 * expected.m_iWidth * expected.m_iHeight);
    EXPECT_LE(worst, expected.m_tolerance.m_iMax)
        << what << ": at " << worstX << "," << worstY << " " << std::hex
        << page.Data().GetARGB(worstX, worstY) << " for " << expected.m_colour(worstX, worstY);
    EXPECT_LE(mean, expected.m_tolerance.m_dMean) << what;
}

void PrintTo(const Source& source, std::ostream* os)
{
    *os << source.m_pszName;
}

void PrintTo(const Target& target, std::ostream* os)
{
    *os << target.m_pszName;
}

using Case = std::tuple<Source, Operation, Target>;

class RoundTrip : public ::testing::TestWithParam<Case>
{
  protected:
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const operations[] = {"FileNew", "Append", "Reorder", "Delete"};
    return std::string(std::get<0>(info.param).m_pszName) + "_" +
           operations[int(std::get<1>(info.param))] + "_" + std::get<2>(info.param).m_pszName;
}

} // namespace

TEST_P(RoundTrip, PagesComeOutAsTheyWentIn)
{
    const auto& [source, operation, target] = GetParam();
    const std::string ext = CImageIO::GetDocumentTypeExtension(target.m_iType);
    const std::string src = m_Dir / (source.m_bBmp ? "source.bmp" : "source.tif");
    if (source.m_bBmp)
        WriteBmpSource(src, source.m_pages[0]);
    else
        WriteTiffSource(src, source);
    if (HasFatalFailure())
        return;
    std::vector<Expected> sourcePages;
    for (std::size_t i = 0; i < source.m_pages.size(); ++i)
    {
        Expected e;
        e.m_colour = source.m_pages[i].m_colour;
        e.m_tolerance = source.m_pages[i].m_tolerance;
        if (!source.m_bBmp)
        {
            e.m_strTiffSource = src;
            e.m_iSourcePage = int(i);
        }
        sourcePages.push_back(e);
    }

    const std::string doc = m_Dir / ("doc" + ext);
    std::vector<Expected> expected;
    if (operation == Operation::FileNew)
    {
        if (source.m_bBmp)
        {
            ASSERT_TRUE(AppendPagesFromFile(doc, src, nullptr).m_bFiled);
        }
        else
        {
            // A scan in the temporary folder becomes the document.
            CFilingJob job;
            job.m_strDocument = doc;
            job.m_strScanned = m_Dir / "scan.tif";
            ASSERT_TRUE(files::WriteFileAtomically(job.m_strScanned, ReadWholeFile(src)));
            job.m_iPages = int(source.m_pages.size());
            job.m_iCommand = kCmdScanNew;
            ASSERT_TRUE(FileScannedPages(job, nullptr).m_bFiled);
        }
        expected = sourcePages;
    }
    else
    {
        // A one-page document the program wrote itself.
        auto first = MakeTextPage(64, 32);
        {
            CImageIO io(target.m_iType, false);
            ASSERT_TRUE(io.SavePage(doc, first.get(), false));
        }
        std::shared_ptr<Bitmap> firstPage(std::move(first));
        Expected own;
        own.m_colour = [firstPage](int x, int y) { return firstPage->Data().GetARGB(x, y); };
        own.m_iWidth = 64;
        own.m_iHeight = 32;
        if (source.m_bBmp)
        {
            // Pages of other image files come in through the filing's conversion.
            ASSERT_TRUE(AppendPagesFromFile(doc, src, nullptr).m_bFiled);
        }
        else
        {
            // Without a progress window: windows of this test would stand in
            // the way of the tests that run beside it on the display.
            CImageIO io(target.m_iType, false);
            ASSERT_TRUE(io.AppendFile(doc, src));
        }
        expected.push_back(own);
        expected.insert(expected.end(), sourcePages.begin(), sourcePages.end());
        CImageIO io(target.m_iType, false);
        if (operation == Operation::Reorder)
        {
            std::vector<int> order;
            for (int i = int(expected.size()) - 1; i >= 0; --i)
                order.push_back(i);
            ASSERT_TRUE(io.SortPages(doc, int(order.size()), order));
            std::reverse(expected.begin(), expected.end());
        }
        else if (operation == Operation::Delete)
        {
            ASSERT_TRUE(io.DeletePage(doc, 1));
            expected.erase(expected.begin() + 1);
        }
    }

    CImageIO io(target.m_iType, false);
    ASSERT_EQ(io.GetPageCount(doc), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        auto page = target.m_decode(doc, int(i));
        ASSERT_TRUE(page) << "page " << i;
        ExpectPixels(*page, expected[i], "page " + std::to_string(i));
    }
    target.m_check(doc, expected);
}

INSTANTIATE_TEST_SUITE_P(Documents, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Sources()),
                                            ::testing::Values(Operation::FileNew, Operation::Append,
                                                              Operation::Reorder,
                                                              Operation::Delete),
                                            ::testing::ValuesIn(Targets())),
                         CaseName);
