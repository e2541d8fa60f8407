// CImageIO: pages of TIFF documents copied directory by directory, their
// compressed strips or tiles as they are and their tags kept, and on that
// copy the append, the reorder and the removal of a page.

#include "core/DebugLog.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "documents/PageProgress.h"
#include "documents/TiffAppender.h"
#include "documents/TiffFile.h"
#include "platform/fs/Files.h"
#include "platform/imaging/ImageData.h"
#include "platform/imaging/TiffPage.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// How libtiff passes a tag's value through TIFFGetField and TIFFSetField.
enum class Shape
{
    Short,      // one uint16_t
    Short2,     // two uint16_t
    ShortArray, // uint16_t count, uint16_t*
    Long,       // one uint32_t
    Text,       // char*
    Float,      // one float
    Floats,     // float* of a fixed number of values
    Double,     // one double
};

// One row of the table below. The shape must match what libtiff passes for the tag, because its
// variadic calls cannot check the argument types.
struct TagCopy
{
    ttag_t m_tag;
    Shape m_shape;
};

// The tags copied after those the copy handles by name, in this order.
const TagCopy kCommonTags[] = {
    {TIFFTAG_SUBFILETYPE, Shape::Long},
    {TIFFTAG_THRESHHOLDING, Shape::Short},
    {TIFFTAG_DOCUMENTNAME, Shape::Text},
    {TIFFTAG_IMAGEDESCRIPTION, Shape::Text},
    {TIFFTAG_MAKE, Shape::Text},
    {TIFFTAG_MODEL, Shape::Text},
    {TIFFTAG_MINSAMPLEVALUE, Shape::Short},
    {TIFFTAG_MAXSAMPLEVALUE, Shape::Short},
    {TIFFTAG_XRESOLUTION, Shape::Float},
    {TIFFTAG_YRESOLUTION, Shape::Float},
    {TIFFTAG_PAGENAME, Shape::Text},
    {TIFFTAG_XPOSITION, Shape::Float},
    {TIFFTAG_YPOSITION, Shape::Float},
    {TIFFTAG_RESOLUTIONUNIT, Shape::Short},
    {TIFFTAG_SOFTWARE, Shape::Text},
    {TIFFTAG_DATETIME, Shape::Text},
    {TIFFTAG_ARTIST, Shape::Text},
    {TIFFTAG_HOSTCOMPUTER, Shape::Text},
    {TIFFTAG_WHITEPOINT, Shape::Floats},
    {TIFFTAG_PRIMARYCHROMATICITIES, Shape::Floats},
    {TIFFTAG_HALFTONEHINTS, Shape::Short2},
    {TIFFTAG_INKSET, Shape::Short},
    {TIFFTAG_DOTRANGE, Shape::Short2},
    {TIFFTAG_TARGETPRINTER, Shape::Text},
    {TIFFTAG_SAMPLEFORMAT, Shape::Short},
    {TIFFTAG_YCBCRCOEFFICIENTS, Shape::Floats},
    {TIFFTAG_YCBCRSUBSAMPLING, Shape::Short2},
    {TIFFTAG_YCBCRPOSITIONING, Shape::Short},
    {TIFFTAG_REFERENCEBLACKWHITE, Shape::Floats},
    {TIFFTAG_EXTRASAMPLES, Shape::ShortArray},
    {TIFFTAG_SMINSAMPLEVALUE, Shape::Double},
    {TIFFTAG_SMAXSAMPLEVALUE, Shape::Double},
    {TIFFTAG_STONITS, Shape::Double},
};

// Copies one tag from the current page of in to the page being built in out. A tag the page does
// not have counts as success, so FALSE means that libtiff refused a value that was there.
bool CopyTag(TIFF* in, TIFF* out, ttag_t tag, Shape shape)
{
    switch (shape)
    {
    case Shape::Short:
    {
        std::uint16_t v = 0;
        return !TIFFGetField(in, tag, &v) || TIFFSetField(out, tag, v);
    }
    case Shape::Short2:
    {
        std::uint16_t a = 0, b = 0;
        return !TIFFGetField(in, tag, &a, &b) || TIFFSetField(out, tag, a, b);
    }
    case Shape::ShortArray:
    {
        std::uint16_t count = 0;
        std::uint16_t* values = nullptr;
        // A count without an array is treated like an absent tag, so no null pointer reaches
        // TIFFSetField.
        return !TIFFGetField(in, tag, &count, &values) || !values ||
               TIFFSetField(out, tag, count, values);
    }
    case Shape::Long:
    {
        std::uint32_t v = 0;
        return !TIFFGetField(in, tag, &v) || TIFFSetField(out, tag, v);
    }
    case Shape::Text:
    {
        // The text belongs to in and is valid only while its current page stays selected;
        // TIFFSetField makes its own copy.
        const char* text = nullptr;
        return !TIFFGetField(in, tag, &text) || !text || TIFFSetField(out, tag, text);
    }
    case Shape::Float:
    {
        float v = 0;
        // A float passed through a variadic call arrives as a double, and libtiff reads it as one;
        // reading with TIFFGetField still needs a pointer to float.
        return !TIFFGetField(in, tag, &v) || TIFFSetField(out, tag, double(v));
    }
    case Shape::Floats:
    {
        // No count is passed in either direction: libtiff knows the fixed length from the tag, two
        // values for the white point, for example.
        float* values = nullptr;
        return !TIFFGetField(in, tag, &values) || !values || TIFFSetField(out, tag, values);
    }
    case Shape::Double:
    {
        double v = 0;
        return !TIFFGetField(in, tag, &v) || TIFFSetField(out, tag, v);
    }
    }
    return false;
}

// Compressions whose data is copied as it is: libtiff reads and writes their
// tags, and every tag a reader needs to decode them is copied with the page.
// Pages of any other compression (old-style JPEG and codecs libtiff can only
// read) are decoded and written again.
bool KeepsCompression(std::uint16_t compression)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PIXARLOG:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
    case COMPRESSION_WEBP:
        // A codec can be known to libtiff and still be left out of its build; such a page takes
        // the decoding path as well.
        return TIFFIsCODECConfigured(compression) == 1;
    default:
        return false;
    }
}

// The tags of the current page of in, set on out for a copy of its data as
// it is: layout and codec tags first, then the descriptive ones.
bool CopyPageTags(TIFF* in, TIFF* out, int iOutPage)
{
    // These start values stand for a tag that is absent. Width and length have no default in TIFF;
    // CopyPage has already refused a page where either is zero.
    std::uint32_t width = 0, length = 0;
    std::uint16_t bitsPerSample = 1, samplesPerPixel = 1, compression = COMPRESSION_NONE,
                  photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    // A page without one is read as the readers assume it.
    if (!TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // The layout goes first because later calls depend on it: the compression makes the codec's
    // own tags known to out, and the bits per sample give the length of the colour map. From here
    // on each call stands before "&& ok", so one refused tag does not keep the following ones from
    // being tried, but the result stays FALSE.
    bool ok = TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(out, TIFFTAG_IMAGELENGTH, length) &&
              TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
              TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel) &&
              TIFFSetField(out, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar);
    // Tiles and strips are numbered by the page's geometry. CopyRawData writes each one under its
    // old number, so out must divide the page exactly as in does.
    if (TIFFIsTiled(in))
    {
        std::uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(in, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(in, TIFFTAG_TILELENGTH, &tileLength);
        ok = TIFFSetField(out, TIFFTAG_TILEWIDTH, tileWidth) &&
             TIFFSetField(out, TIFFTAG_TILELENGTH, tileLength) && ok;
    }
    else
    {
        // The strips are copied as they are, so their height stays too.
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // The default is the largest 32-bit number, meaning one strip for the whole page. With a
        // length of 3300 it becomes 3300, which still gives one strip, so the strip numbers do not
        // change.
        if (rowsPerStrip == 0 || rowsPerStrip > length)
            rowsPerStrip = length;
        ok = TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) && ok;
    }

    switch (compression)
    {
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    {
        std::uint32_t options = 0, badLines = 0, consecutive = 0, recvParams = 0, recvTime = 0;
        std::uint16_t clean = 0;
        const char* subAddress = nullptr;
        // Group 3 and Group 4 keep their options in different tags. For Group 3 they tell, among
        // other things, whether the rows are coded in two dimensions, which a reader must know to
        // decode the copied data.
        const ttag_t optionsTag =
            compression == COMPRESSION_CCITTFAX3 ? TIFFTAG_GROUP3OPTIONS : TIFFTAG_GROUP4OPTIONS;
        if (TIFFGetField(in, optionsTag, &options))
            ok = TIFFSetField(out, optionsTag, options) && ok;
        if (TIFFGetField(in, TIFFTAG_BADFAXLINES, &badLines))
            ok = TIFFSetField(out, TIFFTAG_BADFAXLINES, badLines) && ok;
        if (TIFFGetField(in, TIFFTAG_CLEANFAXDATA, &clean))
            ok = TIFFSetField(out, TIFFTAG_CLEANFAXDATA, clean) && ok;
        if (TIFFGetField(in, TIFFTAG_CONSECUTIVEBADFAXLINES, &consecutive))
            ok = TIFFSetField(out, TIFFTAG_CONSECUTIVEBADFAXLINES, consecutive) && ok;
        if (TIFFGetField(in, TIFFTAG_FAXRECVPARAMS, &recvParams))
            ok = TIFFSetField(out, TIFFTAG_FAXRECVPARAMS, recvParams) && ok;
        if (TIFFGetField(in, TIFFTAG_FAXRECVTIME, &recvTime))
            ok = TIFFSetField(out, TIFFTAG_FAXRECVTIME, recvTime) && ok;
        if (TIFFGetField(in, TIFFTAG_FAXSUBADDRESS, &subAddress) && subAddress)
            ok = TIFFSetField(out, TIFFTAG_FAXSUBADDRESS, subAddress) && ok;
        break;
    }
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
    {
        // The predictor says how samples were changed before compression, and the copied data
        // still has that change in it. With horizontal differencing the stored values 10, 5, 5
        // mean 10, 15, 20; without the tag a reader would show the differences themselves.
        std::uint16_t predictor = 0;
        if (TIFFGetField(in, TIFFTAG_PREDICTOR, &predictor))
            ok = TIFFSetField(out, TIFFTAG_PREDICTOR, predictor) && ok;
        break;
    }
    case COMPRESSION_JPEG:
    {
        // The tables the strips were encoded with; the strips hold no others.
        std::uint32_t count = 0;
        void* tables = nullptr;
        if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &count, &tables) && tables && count > 0)
            ok = TIFFSetField(out, TIFFTAG_JPEGTABLES, count, tables) && ok;
        break;
    }
    default:
        break;
    }

    // The raw bytes are not reordered on the way, so the bit order they were written in has to be
    // stated again. The orientation is kept for the same reason: the rows are not turned.
    std::uint16_t fillOrder = 0, orientation = 0;
    if (TIFFGetField(in, TIFFTAG_FILLORDER, &fillOrder))
        ok = TIFFSetField(out, TIFFTAG_FILLORDER, fillOrder) && ok;
    if (TIFFGetField(in, TIFFTAG_ORIENTATION, &orientation))
        ok = TIFFSetField(out, TIFFTAG_ORIENTATION, orientation) && ok;
    // A page with a single colour channel gives only the first table. That table then stands in
    // for the other two, so out gets three usable pointers if it asks for three. Pages with more
    // than four samples lose this tag without failing the copy.
    if (samplesPerPixel <= 4)
    {
        std::uint16_t *t0 = nullptr, *t1 = nullptr, *t2 = nullptr;
        if (TIFFGetField(in, TIFFTAG_TRANSFERFUNCTION, &t0, &t1, &t2) && t0)
            ok = TIFFSetField(out, TIFFTAG_TRANSFERFUNCTION, t0, t1 ? t1 : t0, t2 ? t2 : t0) && ok;
    }
    // Each of the three arrays has 2 to the power of bitsPerSample entries, 256 at 8 bits. Out
    // takes that length from the BITSPERSAMPLE set above.
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue)
        ok = TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue) && ok;
    std::uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc)
        ok = TIFFSetField(out, TIFFTAG_ICCPROFILE, iccLength, icc) && ok;
    std::uint16_t inks = 0;
    if (TIFFGetField(in, TIFFTAG_NUMBEROFINKS, &inks))
    {
        ok = TIFFSetField(out, TIFFTAG_NUMBEROFINKS, inks) && ok;
        const char* names = nullptr;
        if (TIFFGetField(in, TIFFTAG_INKNAMES, &names) && names)
        {
            // The names of that many inks, each with its NUL.
            std::size_t length = 0;
            // The names lie one after the other, so their total length has to be measured. Two
            // inks named "Red" and "Blue" give 4, then 4 + 5 = 9 bytes. The second condition ends
            // the measuring once the length has reached 65535.
            for (std::uint16_t i = 0; i < inks && length < 0xffff; ++i)
                length += std::strlen(names + length) + 1;
            ok = TIFFSetField(out, TIFFTAG_INKNAMES, int(length), names) && ok;
        }
    }
    // The page gets its place in the new document, not the number it had in the old one. The
    // second value is the total number of pages, where 0 means that it is not given.
    ok = TIFFSetField(out, TIFFTAG_PAGENUMBER, std::uint16_t(iOutPage), std::uint16_t(0)) && ok;
    for (const TagCopy& tag : kCommonTags)
        ok = CopyTag(in, out, tag.m_tag, tag.m_shape) && ok;
    return ok;
}

// Every strip or tile of the current page of in decodes.
bool DecodesWhole(TIFF* in)
{
    const bool tiled = TIFFIsTiled(in);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    const tmsize_t size = tiled ? TIFFTileSize(in) : TIFFStripSize(in);
    // A damaged header must not make it take gigabytes: the limit of the page readers.
    if (count == 0 || size <= 0 || std::uint64_t(size) > imaging::kMaxImageBytes)
        return false;
    // One buffer serves all strips or tiles, as none decodes to more than the full size found
    // above. Running out of memory counts as a page that cannot be decoded.
    std::vector<std::uint8_t> buffer;
    try
    {
        buffer.resize(std::size_t(size));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // For a strip, -1 asks for all of it, whatever its height: with 100 rows in strips of 64, the
    // last one has only 36. Tiles are always stored in full size.
    for (std::uint32_t i = 0; i < count; ++i)
        if ((tiled ? TIFFReadEncodedTile(in, i, buffer.data(), size)
                   : TIFFReadEncodedStrip(in, i, buffer.data(), tmsize_t(-1))) < 0)
            return false;
    return true;
}

// The compressed strips or tiles of the current page of in, byte for byte.
bool CopyRawData(TIFF* in, TIFF* out)
{
    const bool tiled = TIFFIsTiled(in);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    // No strip or tile can be larger than the file it is in. This bound refuses a damaged byte
    // count before memory is taken for it.
    const std::uint64_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
    if (count == 0)
        return false;
    std::vector<std::uint8_t> buffer;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint64_t bytes = TIFFGetStrileByteCount(in, i);
        if (bytes == 0)
            continue; // a strip the file never wrote stays unwritten
        if (bytes > fileSize)
            return false;
        buffer.resize(std::size_t(bytes));
        const tmsize_t n = tmsize_t(bytes);
        // Anything but the exact count is a failure, so a truncated source is noticed here even
        // when the page is not decoded first.
        if ((tiled ? TIFFReadRawTile(in, i, buffer.data(), n)
                   : TIFFReadRawStrip(in, i, buffer.data(), n)) != n)
            return false;
        if ((tiled ? TIFFWriteRawTile(out, i, buffer.data(), n)
                   : TIFFWriteRawStrip(out, i, buffer.data(), n)) != n)
            return false;
    }
    return true;
}

} // namespace

// Builds the next page of out in a fixed order: select the page in in, set the tags, write the
// data, write the directory. After a failure out may hold part of a page, so the callers here give
// up the whole output instead of going on with the next page.
bool CImageIO::CopyPage(TIFF* in, TIFF* out, int iPage, int iOutPage, bool bCheckData)
{
    CDebugLog& log = GetDebugLog();
    // Selecting a page past the last fails; counting the pages first would
    // read every directory for every page copied.
    if (iPage < 0 || !TIFFSetDirectory(in, tdir_t(iPage)))
    {
        log.Write("CImageIO::CopyPage::no page %d", iPage);
        return false;
    }
    // An absent width or length leaves its zero here, so the check below refuses a missing value
    // and a zero one alike.
    std::uint32_t width = 0, length = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    if (width == 0 || length == 0)
        return false;
    // This comes before the bCheckData test because ConvertPage decodes the page anyway and fails
    // if that is not possible.
    if (!KeepsCompression(compression))
        return ConvertPage(in, out, iPage, iOutPage);
    if (bCheckData && !DecodesWhole(in))
    {
        log.Write("CImageIO::CopyPage::page %d cannot be decoded", iPage);
        return false;
    }
    if (!CopyPageTags(in, out, iOutPage))
    {
        log.Write("CImageIO::CopyPage::tags of page %d cannot be copied", iPage);
        return false;
    }
    if (!CopyRawData(in, out))
    {
        log.Write("CImageIO::CopyPage::data of page %d cannot be copied", iPage);
        return false;
    }
    // Ends the page and leaves out with a fresh directory, so the next call starts without this
    // page's tags.
    if (!TIFFWriteDirectory(out))
    {
        log.Write("CImageIO::CopyPage::page %d cannot be written", iPage);
        return false;
    }
    return true;
}

// Works on the page that CopyPage has already selected in in; iPage serves only the log. The page
// is written with new compressed data, so the tags of the old codec are not carried over.
bool CImageIO::ConvertPage(TIFF* in, TIFF* out, int iPage, int iOutPage)
{
    imaging::ImageData data;
    if (imaging::DecodeTiffPage(in, data) != imaging::Ok)
    {
        GetDebugLog().Write("CImageIO::CopyPage::page %d cannot be decoded", iPage);
        return false;
    }
    auto page = std::make_unique<CMultiPageBitmap>(std::move(data));
    const imaging::PixelFormat format = page->GetPixelFormat();
    // Only these three formats go to WriteTiffPage as they are.
    if (format != imaging::PixelFormat1bppIndexed && format != imaging::PixelFormat8bppIndexed &&
        format != imaging::PixelFormat24bppRGB)
    {
        // Other depths are written as 24-bit colour.
        const imaging::Rect all{0, 0, int(page->GetWidth()), int(page->GetHeight())};
        auto colour = page->Clone(all, imaging::PixelFormat24bppRGB);
        if (!colour)
            return false;
        // The pixels come from the clone, but the properties are taken from the decoded page, so
        // they are kept whatever the clone carries over.
        imaging::ImageData pixels = colour->Data();
        pixels.m_properties = page->Data().m_properties;
        page = std::make_unique<CMultiPageBitmap>(std::move(pixels));
    }
    if (page->GetPixelFormat() == imaging::PixelFormat24bppRGB)
        page->SwapRedAndBlue(); // decoded as blue, green, red; written from red, green, blue
    // The page number is set first, so that it belongs to the directory WriteTiffPage writes.
    return TIFFSetField(out, TIFFTAG_PAGENUMBER, std::uint16_t(iOutPage), std::uint16_t(0)) &&
           WriteTiffPage(out, page.get());
}

// A TIFF is appended in three steps: find a file to read from, copy its pages into the appender,
// and commit them together. Until Commit the new pages are not part of the document, so a damaged
// page or a cancel halfway drops all of them.
bool CImageIO::AppendFile(const std::string& strPath, const std::string& strSource)
{
    GetDebugLog().Write("CImageIO::AppendFile::strPath:  %s", strPath.c_str());
    GetDebugLog().Write("CImageIO::AppendFile::strSrc:  %s", strSource.c_str());
    GetDebugLog().Write("CImageIO::AppendFile::m_documentType:  %d", m_documentType);
    if (m_documentType == typeOther)
        return true;
    if (m_documentType == typePDF)
        return AppendPdfFile(strPath, strSource);
    if (m_documentType != typeTIFF)
        return false;

    // strFrom is the file the pages are read from. strTemp is set only when that is a temporary
    // file, which must be deleted on every way out.
    std::string strFrom = strSource;
    std::string strTemp;
    // The kind of source is judged by its extension, while the document's kind comes from
    // m_documentType.
    if (GetDocumentType(strSource) == typePDF)
    {
        strTemp = GetTempFileName();
        if (strTemp.empty() || !ConvertPdfToTiff(strSource, strTemp, false))
        {
            if (!strTemp.empty())
                DeleteFile(strTemp);
            return false;
        }
        strFrom = strTemp;
    }
    else if (files::SameFile(strSource, strPath))
    {
        // A document appended to itself is read from a copy.
        strTemp = files::CopyToTempIn(strSource, files::PrivateTempFolder());
        if (strTemp.empty())
            return false;
        strFrom = strTemp;
    }
    auto cleanUp = [&]
    {
        if (!strTemp.empty())
            DeleteFile(strTemp);
    };

    TiffPtr in = OpenTiff(strFrom, "r");
    CTiffAppender doc;
    if (!in || !doc.Open(strPath))
    {
        cleanUp();
        return false;
    }
    // Counted once, before copying starts. A source without pages makes ok FALSE below and is
    // refused, not taken as an append of nothing. The pages are numbered on from those already
    // there: with 3 existing pages, a source of 2 becomes pages 3 and 4.
    const int n = int(TIFFNumberOfDirectories(in.get()));
    CPageProgress* progress = StartProgress(n);
    bool ok = n > 0;
    for (int i = 0; ok && i < n; ++i)
    {
        // Asked before each page, so a cancel takes effect between two pages and not within one.
        if (progress && !progress->Step(i, n))
        {
            GetDebugLog().Write("CImageIO::AppendFile::cancelled");
            ok = false;
            break;
        }
        // Pages from outside are decoded once: a damaged one is refused
        // before it becomes part of the document.
        ok = CopyPage(in.get(), doc.Tiff(), i, doc.ExistingPages() + i, true);
    }
    // The source is closed before cleanUp deletes the file behind it.
    in.reset();
    EndProgress();
    // Commit runs only when all n pages were copied.
    ok = ok && doc.Commit(n);
    cleanUp();
    return ok;
}

// The shared end of SortPages and DeletePage, which check the order first. For each i, page
// order[i] of the old document becomes page i of the new one: the order {2, 0} gives a document of
// two pages, the old third page and then the old first.
bool CImageIO::RewriteTiff(const std::string& strPath, const std::vector<int>& order,
                           bool bProgress)
{
    const std::string strTemp = GetSiblingTempFileName(strPath);
    if (strTemp.empty())
        return false;
    TiffPtr in = OpenTiff(strPath, "r");
    TiffPtr out = in ? OpenTiff(strTemp, "w") : nullptr;
    // If either file did not open, the loop is skipped and the empty temporary file is deleted
    // below.
    bool ok = in && out;
    const int cPages = int(order.size());
    CPageProgress* progress = ok && bProgress ? StartProgress(cPages) : nullptr;
    for (int i = 0; ok && i < cPages; ++i)
    {
        if (progress && !progress->Step(i, cPages))
        {
            GetDebugLog().Write("CImageIO::SortPages::cancelled");
            ok = false;
            break;
        }
        // The data is not decoded as a check here, since these pages are already part of the
        // document.
        ok = CopyPage(in.get(), out.get(), order[std::size_t(i)], i);
    }
    // Closing can still fail, for instance when the last data does not reach the disk, so its
    // result counts. It stands before "&& ok" to be done after a failed copy too, and it must come
    // before the pages of the temporary file are counted.
    if (out)
        ok = CloseTiff(out) && ok;
    // The old document is no longer open when it is replaced.
    in.reset();
    if (progress)
        EndProgress();
    // The new content must hold every page before it replaces anything.
    ok = ok && GetTiffPageCount(strTemp) == cPages;
    if (!ok)
    {
        DeleteFile(strTemp);
        return false;
    }
    return ReplaceDocument(strTemp, strPath);
}

// The order may repeat pages or leave some out; cPages is the length of the new document, not of
// the old one. Unlike AppendFile and DeletePage, this answers FALSE for typeOther.
bool CImageIO::SortPages(const std::string& strPath, int cPages, const std::vector<int>& order)
{
    GetDebugLog().Write("CImageIO::SortPages::strPath=%s", strPath.c_str());
    GetDebugLog().Write("CImageIO::SortPages::cPages=%d", cPages);
    GetDebugLog().Write("CImageIO::SortPages::m_documentType:  %d", m_documentType);
    if (m_documentType == typePDF)
        return SortPdfPages(strPath, cPages, order);
    if (m_documentType != typeTIFF)
        return false;
    // Zero or kUnreadable both end here, so a document that cannot be read is not written again.
    const int n = GetTiffPageCount(strPath);
    if (cPages <= 0 || std::size_t(cPages) != order.size() || n <= 0)
        return false;
    // The whole order is checked before a temporary file is made.
    for (int index : order)
        if (index < 0 || index >= n)
        {
            GetDebugLog().Write("CImageIO::SortPages::no page %d", index);
            return false;
        }
    return RewriteTiff(strPath, order, true);
}

bool CImageIO::DeletePage(const std::string& strPath, int iPage)
{
    GetDebugLog().Write("CImageIO::DeletePage::strPath:  %s", strPath.c_str());
    GetDebugLog().Write("CImageIO::DeletePage::iPage:  %d", iPage);
    GetDebugLog().Write("CImageIO::DeletePage::m_documentType:  %d", m_documentType);
    if (m_documentType == typeOther)
        return true;
    if (m_documentType == typePDF)
        return DeletePdfPage(strPath, iPage);
    if (m_documentType != typeTIFF)
        return false;
    // A missing or unreadable document gives a count of 0 or below, for which PagesKeptByDelete
    // returns an empty order, and nothing is written. The rewrite runs without progress, so it
    // cannot be cancelled.
    const std::vector<int> order = PagesKeptByDelete(GetTiffPageCount(strPath), iPage);
    // The document is written again without the page, so that none of its
    // bytes stay in the file.
    return !order.empty() && RewriteTiff(strPath, order, false);
}

// With 4 pages, deleting page 1 keeps {0, 2, 3}. An empty result means that the deletion is
// refused, never that a document without pages should be written.
std::vector<int> CImageIO::PagesKeptByDelete(int cPages, int iPage)
{
    // A document without pages is none: the last page is never removed.
    std::vector<int> order;
    if (iPage < 0 || iPage >= cPages || cPages < 2)
        return order;
    for (int i = 0; i < cPages; ++i)
        if (i != iPage)
            order.push_back(i);
    return order;
}

// The caller's progress comes first; a popup is made only without one and when the object may show
// progress. Null means that the run goes on silently, so callers test the pointer before each
// Step. Each start needs an EndProgress on every way out.
CPageProgress* CImageIO::StartProgress(int iPages)
{
    CPageProgress* progress = m_pProgress;
    if (!progress && m_bShowProgress)
    {
        m_pOwnProgress = MakePopupPageProgress();
        progress = m_pOwnProgress.get();
    }
    if (progress)
        progress->Begin(iPages);
    m_pActiveProgress = progress;
    return progress;
}

// End is called while the object still exists, then the popup, if there was one, is destroyed. The
// caller's progress is only ended, as it is not owned. Without an active progress this does
// nothing harmful, so AppendFile calls it without a test.
void CImageIO::EndProgress()
{
    if (m_pActiveProgress)
        m_pActiveProgress->End();
    m_pActiveProgress = nullptr;
    m_pOwnProgress.reset();
}
