/*
 * Turns a TIFF into a PDF held in memory, one page per directory, keeping fax and JPEG data as
 * coded where the tags allow it and storing other pages as Flate samples. MakePdfFromTiff selects
 * a directory, ReadPageImage fills a CPageImage through one of four embeddings, a task compresses
 * it if needed, and CImagePdfWriter appends it to the output string. The libtiff handle is shared
 * state: its current directory decides what the readers see, so it stays on the calling thread.
 * Pages must reach the writer in document order, and Finish comes last because it writes the
 * offsets gathered until then.
 */
#include "documents/TiffToPdf.h"

#include "documents/JpegStrips.h"
#include "documents/PdfFile.h"
#include "documents/TiffFile.h"
#include "platform/fs/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <future>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using QH = QPDFObjectHandle;

// What a page's image stream holds and how it reads.
struct CPageImage
{
    std::string m_strData;
    std::string m_strFilter; // "/CCITTFaxDecode", "/DCTDecode" or "/FlateDecode"
    // Null means that the image dictionary gets no /DecodeParms.
    QH m_Parms = QH::newNull();
    QH m_ColorSpace = QH::newName("/DeviceGray");
    int m_iBits = 8;
    bool m_bInvert = false;  // samples of a grey page count from white (Decode [1 0])
    bool m_bToFlate = false; // m_strData holds the samples, still to be compressed
    std::uint32_t m_uWidth = 0, m_uHeight = 0;
    double m_dWidth = 0, m_dHeight = 0; // the page in points
};

// The tags of the current directory that choose the embedding.
struct CPageTags
{
    std::uint32_t m_uWidth = 0, m_uHeight = 0, m_uRowsPerStrip = 0;
    std::uint16_t m_uBits = 1, m_uSamples = 1, m_uPhotometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t m_uCompression = COMPRESSION_NONE, m_uPlanar = PLANARCONFIG_CONTIG;
    std::uint16_t m_uFillOrder = FILLORDER_MSB2LSB, m_uSampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t m_uExtraSamples = 0;
    bool m_bTiled = false;
};

// A tag without a value or a libtiff default leaves the member's initial value: a missing width
// stays 0, which ReadPageImage refuses, and a missing photometric counts as min-is-white.
CPageTags ReadTags(TIFF* t)
{
    CPageTags tags;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tags.m_uWidth);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &tags.m_uHeight);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &tags.m_uBits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &tags.m_uSamples);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &tags.m_uRowsPerStrip);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &tags.m_uPhotometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &tags.m_uCompression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &tags.m_uPlanar);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &tags.m_uFillOrder);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &tags.m_uSampleFormat);
    std::uint16_t* types = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &tags.m_uExtraSamples, &types);
    tags.m_bTiled = TIFFIsTiled(t) != 0;
    // The default for a missing tag is the largest 32-bit number, meaning one strip for the whole
    // page; a page of 3300 rows then gets 3300. Zero must not stay either, since ReadRows steps by
    // this value and would never end.
    if (tags.m_uRowsPerStrip == 0 || tags.m_uRowsPerStrip > tags.m_uHeight)
        tags.m_uRowsPerStrip = tags.m_uHeight;
    return tags;
}

bool IsGrey(std::uint16_t photometric)
{
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
}

// zlib's fastest level: a colour page is 25 MB of samples, and what the
// slower levels save is small beside the time they take.
std::string Flate(const std::string& raw)
{
    std::string out;
    Pl_String sink("flate", nullptr, out);
    Pl_Flate flate("flate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    // Writes out what the compressor still holds and the end of the zlib data; without it the
    // stream would be cut short.
    flate.finish();
    return out;
}

// Fetches a strip's coded bytes without decoding them. The size comes from the file, so zero and
// anything above 1 GiB are refused before memory is taken. The bits keep the file's fill order,
// which the caller has to deal with.
bool ReadRawStrip(TIFF* t, tstrip_t strip, std::string& data)
{
    const std::uint64_t size = TIFFGetStrileByteCount(t, strip);
    if (size == 0 || size > (std::uint64_t(1) << 30))
        return false;
    data.resize(std::size_t(size));
    return TIFFReadRawStrip(t, strip, data.data(), tmsize_t(size)) == tmsize_t(size);
}

// The decoded rows of a page in strips (samples interleaved), each row
// padded to whole bytes, as libtiff delivers them.
bool ReadRows(TIFF* t, const CPageTags& tags, std::string& rows)
{
    // The line size covers whole pixels only when the samples are interleaved, so callers must not
    // come here with tiles or separate planes.
    const tmsize_t line = TIFFScanlineSize(t);
    if (line <= 0)
        return false;
    rows.assign(std::size_t(line) * tags.m_uHeight, '\0');
    tstrip_t strip = 0;
    for (std::uint32_t row = 0; row < tags.m_uHeight; row += tags.m_uRowsPerStrip, ++strip)
    {
        // The last strip may be shorter: 2500 rows in strips of 1000 are read as 1000, 1000 and
        // 500. A strip that decodes to fewer bytes than its rows need fails the page.
        const std::uint32_t n = std::min(tags.m_uRowsPerStrip, tags.m_uHeight - row);
        const tmsize_t want = tmsize_t(n) * line;
        if (TIFFReadEncodedStrip(t, strip, &rows[std::size_t(row) * std::size_t(line)], want) !=
            want)
            return false;
    }
    return true;
}

// 1-bit rows (as the page has them) coded again as one G4 image, through a
// one-page TIFF in the private temporary folder.
bool EncodeG4(const std::string& rows, const CPageTags& tags, std::string& data)
{
    const std::string temp = files::MakeTempFile(std::string(), "IMG", ".tif");
    if (temp.empty())
        return false;
    bool ok = false;
    if (TiffPtr out = OpenTiff(temp, "w"))
    {
        TIFF* o = out.get();
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, tags.m_uWidth);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, tags.m_uHeight);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, tags.m_uPhotometric);
        TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // High bit first is the order PDF reads, so the strip read back below needs no bit
        // reversal.
        TIFFSetField(o, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // One strip over the full height makes strip 0 the complete image.
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, tags.m_uHeight);
        std::string copy = rows; // the codec may change what it is given
        ok = TIFFWriteEncodedStrip(o, 0, copy.data(), tmsize_t(copy.size())) >= 0;
        // CloseTiff stands on the left so that it runs after a failed write too; it also reports
        // whether the directory could be written.
        ok = CloseTiff(out) && ok;
    }
    if (ok)
    {
        TiffPtr in = OpenTiff(temp, "r");
        ok = in && ReadRawStrip(in.get(), 0, data);
    }
    ::unlink(temp.c_str());
    return ok;
}

// A 1-bit grey page as CCITT G4.
bool CcittImage(TIFF* t, const CPageTags& tags, CPageImage& image)
{
    // A G4 strip starts from an imaginary white line of its own, so several strips are not one
    // valid stream and have to be decoded and coded again. A single strip is taken over as it is.
    if (tags.m_uCompression == COMPRESSION_CCITTFAX4 && TIFFNumberOfStrips(t) == 1)
    {
        if (!ReadRawStrip(t, 0, image.m_strData))
            return false;
        // PDF takes codes from the high bit of each byte down; with the other fill order a byte
        // 0x01 has to become 0x80.
        if (tags.m_uFillOrder == FILLORDER_LSB2MSB)
            TIFFReverseBits(reinterpret_cast<std::uint8_t*>(image.m_strData.data()),
                            tmsize_t(image.m_strData.size()));
    }
    else
    {
        std::string rows;
        if (!ReadRows(t, tags, rows) || !EncodeG4(rows, tags, image.m_strData))
            return false;
    }
    image.m_strFilter = "/CCITTFaxDecode";
    image.m_iBits = 1;
    // The codes count runs of zero bits as white: on a min-is-black page
    // those are black.
    QH parms = QH::newDictionary();
    // A negative /K selects pure two-dimensional coding, which is Group 4.
    parms.replaceKey("/K", QH::newInteger(-1));
    parms.replaceKey("/Columns", QH::newInteger(tags.m_uWidth));
    parms.replaceKey("/Rows", QH::newInteger(tags.m_uHeight));
    // Without this key the filter turns a white run into 1 bits, which DeviceGray shows white.
    // With it a white run gives 0 bits, shown black.
    if (tags.m_uPhotometric == PHOTOMETRIC_MINISBLACK)
        parms.replaceKey("/BlackIs1", QH::newBool(true));
    image.m_Parms = parms;
    return true;
}

// Puts the page's JPEG strips into one JPEG image without decoding them, so no quality is lost.
// FALSE is no final failure: ReadImage then starts over with a fresh image and decodes the page.
bool JpegImage(TIFF* t, const CPageTags& tags, CPageImage& image)
{
    std::string tables;
    std::uint32_t count = 0;
    void* bytes = nullptr;
    // Strips may leave their quantization and Huffman tables to this tag. A file without it is
    // accepted, and the tables stay empty.
    if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &count, &bytes) && bytes && count > 0)
        tables.assign(static_cast<const char*>(bytes), count);
    std::vector<std::string> strips(TIFFNumberOfStrips(t));
    for (tstrip_t s = 0; s < strips.size(); ++s)
        if (!ReadRawStrip(t, s, strips[s]))
            return false;
    if (!JoinJpegStrips(tables, strips, tags.m_uRowsPerStrip, tags.m_uHeight, image.m_strData))
        return false;
    image.m_strFilter = "/DCTDecode";
    if (tags.m_uPhotometric == PHOTOMETRIC_RGB &&
        image.m_strData.find("\xFF\xEE") == std::string::npos)
    {
        // Without the Adobe marker saying so, renderers take three components
        // for YCbCr whatever /ColorTransform says: the marker goes in after SOI.
        static const char adobe[] = "\xFF\xEE\x00\x0E"
                                    "Adobe\x00\x64\x00\x00\x00\x00\x00";
        // Position 2 is just after the two bytes of SOI. The length comes from sizeof less the
        // closing zero, as the marker holds zero bytes at which a C string would end. Its length
        // field says 14: two bytes for itself, the five letters and seven more, the last of which,
        // 0, means no colour transform.
        image.m_strData.insert(2, adobe, sizeof adobe - 1);
    }
    // A page with one sample keeps the defaults, DeviceGray and no parameters.
    if (tags.m_uSamples == 3)
    {
        image.m_ColorSpace = QH::newName("/DeviceRGB");
        QH parms = QH::newDictionary();
        parms.replaceKey("/ColorTransform",
                         QH::newInteger(tags.m_uPhotometric == PHOTOMETRIC_YCBCR ? 1 : 0));
        image.m_Parms = parms;
    }
    image.m_bInvert = tags.m_uPhotometric == PHOTOMETRIC_MINISWHITE;
    return true;
}

// The decoded samples as they are, with Flate: grey (either polarity), a
// palette of up to 8 bits, or RGB.
bool SampleImage(TIFF* t, const CPageTags& tags, CPageImage& image)
{
    std::string rows;
    if (!ReadRows(t, tags, rows))
        return false;
    if (tags.m_uBits == 16)
    {
        // PDF samples are big-endian; libtiff hands them over in the host's order.
        const std::uint16_t probe = 1;
        // The first byte of the probe is 1 just on a little-endian host. There a sample 0x1234
        // lies in memory as 34 12 and is swapped to 12 34.
        if (*reinterpret_cast<const std::uint8_t*>(&probe) == 1)
            for (std::size_t i = 0; i + 1 < rows.size(); i += 2)
                std::swap(rows[i], rows[i + 1]);
    }
    image.m_iBits = tags.m_uBits;
    if (tags.m_uPhotometric == PHOTOMETRIC_PALETTE)
    {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        // The colour map has one entry for each possible sample: 4 bits give 16 entries, and the
        // highest index written below is 15.
        const std::size_t n = std::size_t(1) << tags.m_uBits;
        // Some writers store 8-bit values in the 16-bit colour map.
        bool wide = false;
        // One value above 255 in any channel proves a 16-bit map, whose high bytes are then used:
        // 0xFFFF becomes 0xFF. Otherwise the values are taken as they are, because shifting them
        // would turn the whole palette black.
        for (std::size_t i = 0; i < n; ++i)
            wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        std::string lookup;
        for (std::size_t i = 0; i < n; ++i)
            for (const std::uint16_t* channel : {red, green, blue})
                lookup += char(wide ? channel[i] >> 8 : channel[i]);
        image.m_ColorSpace =
            QH::newArray({QH::newName("/Indexed"), QH::newName("/DeviceRGB"),
                          QH::newInteger(static_cast<long long>(n - 1)), QH::newString(lookup)});
    }
    else if (tags.m_uSamples == 3)
        image.m_ColorSpace = QH::newName("/DeviceRGB");
    image.m_bInvert = tags.m_uPhotometric == PHOTOMETRIC_MINISWHITE;
    image.m_strData = std::move(rows);
    image.m_strFilter = "/FlateDecode";
    // The filter is already named although the data is still raw; the task in MakePdfFromTiff
    // compresses it before the writer sees the page.
    image.m_bToFlate = true;
    return true;
}

// Anything else libtiff can decode (tiles, separate planes, other colour
// spaces, alpha), as 8-bit RGB on white.
bool RgbaImage(TIFF* t, const CPageTags& tags, CPageImage& image)
{
    // The product is formed in 64 bits, since 70000 by 70000 pixels would overflow 32. The limit
    // of 2^27 pixels keeps the raster, at four bytes a pixel, within 512 MiB.
    const std::uint64_t pixels = std::uint64_t(tags.m_uWidth) * tags.m_uHeight;
    if (pixels == 0 || pixels > (std::uint64_t(1) << 27))
        return false;
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(pixels));
    // Top-left orientation gives the first row first, as a PDF image needs it; libtiff's plain
    // call would start at the bottom. The final 0 lets it go on after a decoding error.
    if (!TIFFReadRGBAImageOriented(t, tags.m_uWidth, tags.m_uHeight, raster.data(),
                                   ORIENTATION_TOPLEFT, 0))
        return false;
    std::string rgb(std::size_t(pixels) * 3, '\0');
    for (std::size_t i = 0; i < raster.size(); ++i)
    {
        // Colours come with their alpha applied: the rest is the white paper.
        const std::uint32_t p = raster[i];
        // An opaque pixel adds 0 and a fully transparent one 255, which is white. With alpha 128 a
        // red of 100 becomes 100 + 127 = 227. The cap at 255 keeps a colour larger than its alpha
        // from wrapping round to dark.
        const unsigned paper = 255 - TIFFGetA(p);
        rgb[3 * i] = char(std::min(255u, TIFFGetR(p) + paper));
        rgb[3 * i + 1] = char(std::min(255u, TIFFGetG(p) + paper));
        rgb[3 * i + 2] = char(std::min(255u, TIFFGetB(p) + paper));
    }
    image.m_ColorSpace = QH::newName("/DeviceRGB");
    image.m_iBits = 8;
    image.m_strData = std::move(rgb);
    image.m_strFilter = "/FlateDecode";
    image.m_bToFlate = true;
    return true;
}

// Chooses the embedding, and the first match wins: coded data that can be kept comes before
// decoded samples, and the conversion to RGB takes what is left. A new case must respect that
// order and the preconditions of the function it calls.
bool ReadImage(TIFF* t, const CPageTags& tags, CPageImage& image)
{
    // With one sample per pixel there is just one plane, so the planar tag does not matter.
    const bool contiguous =
        !tags.m_bTiled && (tags.m_uSamples == 1 || tags.m_uPlanar == PLANARCONFIG_CONTIG);
    const bool plain =
        contiguous && tags.m_uExtraSamples == 0 && tags.m_uSampleFormat == SAMPLEFORMAT_UINT;
    const std::uint16_t c = tags.m_uCompression;
    // A 1-bit grey page with another compression, such as LZW, does not match here and goes to
    // SampleImage.
    if (plain && tags.m_uBits == 1 && tags.m_uSamples == 1 && IsGrey(tags.m_uPhotometric) &&
        (c == COMPRESSION_CCITTFAX4 || c == COMPRESSION_CCITTFAX3 || c == COMPRESSION_CCITTRLE ||
         c == COMPRESSION_CCITTRLEW))
        return CcittImage(t, tags, image);
    if (plain && c == COMPRESSION_JPEG && tags.m_uBits == 8 &&
        ((tags.m_uSamples == 1 && IsGrey(tags.m_uPhotometric)) ||
         (tags.m_uSamples == 3 &&
          (tags.m_uPhotometric == PHOTOMETRIC_YCBCR || tags.m_uPhotometric == PHOTOMETRIC_RGB))))
    {
        if (JpegImage(t, tags, image))
            return true;
        // The failed attempt may have left data behind, and SampleImage relies on the defaults,
        // for instance on DeviceGray for a page with one sample.
        image = CPageImage();
        if (tags.m_uPhotometric == PHOTOMETRIC_YCBCR)
        {
            // Decoded by the codec into RGB, which stores without loss.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            CPageTags rgb = tags;
            rgb.m_uPhotometric = PHOTOMETRIC_RGB;
            return SampleImage(t, rgb, image);
        }
        return SampleImage(t, tags, image);
    }
    const bool bits = tags.m_uBits == 1 || tags.m_uBits == 2 || tags.m_uBits == 4 ||
                      tags.m_uBits == 8 || tags.m_uBits == 16;
    // RGB with fewer than 8 bits a sample, 16-bit palettes and old-style JPEG are left to
    // RgbaImage.
    if (plain && bits && c != COMPRESSION_OJPEG &&
        ((tags.m_uSamples == 1 && IsGrey(tags.m_uPhotometric)) ||
         (tags.m_uSamples == 1 && tags.m_uPhotometric == PHOTOMETRIC_PALETTE &&
          tags.m_uBits <= 8) ||
         (tags.m_uSamples == 3 && tags.m_uPhotometric == PHOTOMETRIC_RGB && tags.m_uBits >= 8)))
        return SampleImage(t, tags, image);
    return RgbaImage(t, tags, image);
}

// The page's size in points, from its resolution.
double PageExtent(std::uint32_t pixels, float resolution, std::uint16_t unit)
{
    // Without a usable resolution a pixel becomes one point. At 300 dpi, 2480 pixels give 2480 *
    // 72 / 300 = 595.2 points; a resolution of 118.11 per centimetre is first turned into about
    // 300 per inch.
    double dpi = resolution > 0 ? double(resolution) : 72.0;
    if (resolution > 0 && unit == RESUNIT_CENTIMETER)
        dpi *= 2.54;
    return double(pixels) * 72.0 / dpi;
}

// The page's image and size; the samples of a Flate image are compressed later.
bool ReadPageImage(TIFF* t, CPageImage& image)
{
    const CPageTags tags = ReadTags(t);
    if (tags.m_uWidth == 0 || tags.m_uHeight == 0)
        return false;
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // A missing vertical resolution is taken from the horizontal one, which means square pixels.
    if (yres <= 0)
        yres = xres;
    // The sizes are set after this call because ReadImage may replace the whole image by a fresh
    // one, which would reset them.
    if (!ReadImage(t, tags, image))
        return false;
    image.m_uWidth = tags.m_uWidth;
    image.m_uHeight = tags.m_uHeight;
    image.m_dWidth = PageExtent(tags.m_uWidth, xres, unit);
    image.m_dHeight = PageExtent(tags.m_uHeight, yres, unit);
    return true;
}

// Fixed notation, because PDF numbers have no exponent. Trailing zeros go first and then a bare
// point: 595.2000 becomes 595.2, and 612.0000 becomes 612.
std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// A PDF of image pages written straight into its bytes: the stream data goes
// in once, as it is (the library's writer would hold every stream in a
// buffer of its own first). Objects 1 to 3 are the catalog, the page tree and
// the document information, written last; the pages come in between.
class CImagePdfWriter
{
  public:
    explicit CImagePdfWriter(std::string& out) : m_out(out)
    {
        // The four bytes above 127 in the second line tell other programs that the file is binary.
        m_out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        // Slot 0 and the three reserved objects: the first page therefore gets the numbers 4, 5
        // and 6.
        m_offsets.assign(4, 0);
    }

    void AddPage(CPageImage image)
    {
        const std::string w = FormatNumber(image.m_dWidth), h = FormatNumber(image.m_dHeight);
        // Index 7 is the last digit of "%PDF-1.4". It is replaced in place, so the offsets already
        // recorded stay right.
        if (image.m_iBits == 16)
            m_out[7] = '5'; // 16-bit samples came with PDF 1.5

        // The three numbers are taken before anything is written, because the page object refers
        // to the two objects that follow it.
        const int page = Next(), contents = Next(), xobject = Next();
        m_kids += " " + Ref(page);
        ++m_iPages;
        Begin(page);
        m_out += "<< /Type /Page /Parent " + Ref(2) + " /MediaBox [0 0 " + w + " " + h +
                 "] /Resources << /XObject << /Im0 " + Ref(xobject) + " >> >> /Contents " +
                 Ref(contents) + " >>\nendobj\n";
        // An image is drawn into a square of one unit; the matrix stretches that square to the
        // page, whatever the pixel count.
        Stream(contents, "", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");
        std::string dict = "/Type /XObject /Subtype /Image /Width " +
                           std::to_string(image.m_uWidth) + " /Height " +
                           std::to_string(image.m_uHeight) + " /ColorSpace " +
                           image.m_ColorSpace.unparse() + " /BitsPerComponent " +
                           std::to_string(image.m_iBits) + " /Filter " + image.m_strFilter;
        if (!image.m_Parms.isNull())
            dict += " /DecodeParms " + image.m_Parms.unparse();
        if (image.m_bInvert)
            dict += " /Decode [1 0]";
        // The data goes in unchanged, so it must already be coded as the filter in the dictionary
        // says.
        Stream(xobject, dict, image.m_strData);
    }

    // Completes the file and may be called once, after the last page: the list of pages and their
    // count are known just then.
    void Finish(QPDFObjectHandle info)
    {
        Begin(1);
        m_out += "<< /Type /Catalog /Pages " + Ref(2) + " >>\nendobj\n";
        Begin(2);
        m_out += "<< /Type /Pages /Kids [" + m_kids + " ] /Count " + std::to_string(m_iPages) +
                 " >>\nendobj\n";
        Begin(3);
        m_out += info.unparse() + "\nendobj\n";
        // Taken before the table is appended, since startxref must give the position of the word
        // xref itself.
        const std::size_t xref = m_out.size();
        // The count includes the free entry 0: a document of one page has objects 1 to 6 and says
        // 7.
        m_out += "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
        char entry[24];
        for (std::size_t i = 1; i < m_offsets.size(); ++i)
        {
            // Readers find an entry by its number, so each must be exactly 20 bytes long: ten
            // digits, five digits, the letter and a line end of two characters, here a space and a
            // line feed.
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                          static_cast<unsigned long long>(m_offsets[i]));
            m_out += entry;
        }
        // The file's identifier: made from where its pages lie and the time.
        const std::size_t id = std::hash<std::string>()(m_kids + std::to_string(xref)) ^
                               std::size_t(std::time(nullptr));
        // Sixteen hexadecimal digits, used twice, make an identifier of 16 bytes. Both halves of
        // /ID are equal, as is usual for a file that was not updated.
        std::snprintf(entry, sizeof entry, "%016zx", id);
        m_out += "trailer\n<< /Size " + std::to_string(m_offsets.size()) + " /Root " + Ref(1) +
                 " /Info " + Ref(3) + " /ID [<" + entry + entry + "> <" + entry + entry +
                 ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }

  private:
    static std::string Ref(int obj) { return std::to_string(obj) + " 0 R"; }
    // Reserves an object number. Its offset stays 0 until Begin is called for it, which must
    // happen before Finish writes the table.
    int Next()
    {
        m_offsets.push_back(0);
        return int(m_offsets.size()) - 1;
    }
    // Records where the object starts, so it has to run before any byte of that object is
    // appended.
    void Begin(int obj)
    {
        m_offsets[std::size_t(obj)] = m_out.size();
        m_out += std::to_string(obj) + " 0 obj\n";
    }
    void Stream(int obj, const std::string& dict, const std::string& data)
    {
        Begin(obj);
        // /Length counts the data alone; the line feed before endstream does not belong to it.
        m_out += "<< " + dict + (dict.empty() ? "" : " ") + "/Length " +
                 std::to_string(data.size()) + " >>\nstream\n";
        m_out += data;
        m_out += "\nendstream\nendobj\n";
    }

    // The caller's string. Offsets are positions in it, so nothing else may add to it or cut it
    // between the constructor and Finish.
    std::string& m_out;
    std::vector<std::uint64_t> m_offsets; // by object number; 0 is the free head
    std::string m_kids;
    int m_iPages = 0;
};

std::string TextTag(TIFF* t, ttag_t tag)
{
    const char* text = nullptr;
    // libtiff owns the text and may free it when the directory changes, so a copy is returned. A
    // missing tag gives an empty string.
    return TIFFGetField(t, tag, &text) && text ? std::string(text) : std::string();
}

std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
    return text;
}

// The first page's text tags as the document information.
QPDFObjectHandle Info(TIFF* t, const std::string& strProducer)
{
    QH info = QH::newDictionary();
    const struct
    {
        const char* m_pszKey;
        ttag_t m_tag;
    } texts[] = {
        {"/Title", TIFFTAG_DOCUMENTNAME},
        {"/Subject", TIFFTAG_IMAGEDESCRIPTION},
        {"/Creator", TIFFTAG_SOFTWARE},
        {"/Author", TIFFTAG_ARTIST},
    };
    for (const auto& text : texts)
    {
        // A tag that is missing or empty leaves its key out of the dictionary.
        const std::string value = TextTag(t, text.m_tag);
        if (!value.empty())
            info.replaceKey(text.m_pszKey, QH::newUnicodeString(value));
    }
    info.replaceKey("/Producer", QH::newUnicodeString(strProducer));
    // When no date can be made from the TIFF's own tag, the current local time stands in for it.
    std::string date = TiffDateToPdf(TextTag(t, TIFFTAG_DATETIME));
    if (date.empty())
        date = Now();
    info.replaceKey("/CreationDate", QH::newString(date));
    info.replaceKey("/ModDate", QH::newString(date));
    return info;
}

} // namespace

bool MakePdfFromTiff(const std::string& strTiff, const std::string& strProducer,
                     std::string& strPdf, std::string& strError)
{
    strPdf.clear();
    TiffPtr tif = OpenTiff(strTiff, "r");
    if (!tif)
    {
        strError = "not a TIFF file";
        return false;
    }
    TIFF* t = tif.get();
    const int pages = int(TIFFNumberOfDirectories(t));
    try
    {
        // About the size of the TIFF: most pages go in as they are.
        struct stat st;
        // Just a hint that saves growing and copying a large string; if stat fails, the result is
        // the same.
        if (::stat(strTiff.c_str(), &st) == 0)
            strPdf.reserve(std::size_t(st.st_size) + std::size_t(pages) * 512 + 4096);
        CImagePdfWriter writer(strPdf);
        QH info;
        // Pages are read one after the other (libtiff), compressed side by
        // side and written in their order.
        const std::size_t workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        Pl_Flate::setCompressionLevel(1); // the library's one level, set before any worker runs
        // Holds the pages in document order, the oldest in front. Destroying a future of a started
        // task waits for that task, so clearing the queue or leaving by an exception leaves no
        // compression running.
        std::deque<std::future<CPageImage>> compressed;
        for (int i = 0; i < pages; ++i)
        {
            CPageImage image;
            if (!TIFFSetDirectory(t, tdir_t(i)) || !ReadPageImage(t, image))
            {
                strError = "page " + std::to_string(i + 1) + " cannot be read";
                compressed.clear();
                strPdf.clear();
                return false;
            }
            // The text tags belong to the current directory, so they are read while the first page
            // is still selected.
            if (i == 0)
                info = Info(t, strProducer);
            // Pages already in coded form start no thread: a deferred task runs inside get and
            // just hands the page back. Each task owns its page by move and touches no libtiff
            // state. An exception in it comes out of get and reaches the handler below.
            compressed.push_back(
                std::async(image.m_bToFlate ? std::launch::async : std::launch::deferred,
                           [page = std::move(image)]() mutable
                           {
                               if (page.m_bToFlate)
                                   page.m_strData = Flate(page.m_strData);
                               return std::move(page);
                           }));
            // Limits how many pages are in memory at once. On eight processors the clamp gives 4,
            // so queueing page 5 first waits for page 1 and writes it. An unknown processor count,
            // reported as 0, gives 1.
            while (compressed.size() > workers)
            {
                writer.AddPage(compressed.front().get());
                compressed.pop_front();
            }
        }
        for (; !compressed.empty(); compressed.pop_front())
            writer.AddPage(compressed.front().get());
        if (pages == 0)
        {
            strError = "no page";
            strPdf.clear();
            return false;
        }
        writer.Finish(info);
    }
    catch (const std::exception& e)
    {
        // A partly written PDF is not handed to the caller.
        strPdf.clear();
        strError = e.what();
        return false;
    }
    return true;
}
