// CImageIO: reading, writing and counting the pages of multi-page TIFF
// documents. Each page is one image of 1 bit (CCITT Group 4, white is zero),
// 8 bits (LZW, palette) or 24 bits (LZW RGB or JPEG YCbCr), carrying the text
// tags of its bitmap and nothing else the program would have to keep.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "documents/TiffAppender.h"
#include "documents/TiffFile.h"
#include "platform/fs/Files.h"
#include "platform/imaging/TiffPage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

using namespace imaging;

namespace
{

// One text tag that a page carries between bitmap and file. The same number serves as property id
// and as libtiff tag, so one table drives both the logging in LoadTiffPage and the copying in
// WriteTiffPage; a new row takes effect in both. The two names only label log lines.
struct TextTag
{
    PROPID m_id;
    const char* m_pszLoadName;
    const char* m_pszSaveName;
};

// In the order the tags are read and written.
const TextTag kTextTags[] = {
    {PropertyTagImageDescription, "pszImageDescription", "PropertyTagImageDescription"},
    {PropertyTagDocumentName, "pszDocumentName", "PropertyTagDocumentName"},
    {PropertyTagPageName, "pszPageName", "PropertyTagPageName"},
    {PropertyTagSoftwareUsed, "pszSoftwareUsed", "PropertyTagSoftwareUsed"},
    {PropertyTagDateTime, "pszDateTime", "PropertyTagDateTime"},
    {PropertyTagArtist, "pszArtist", "PropertyTagArtist"},
    {PropertyTagEquipMake, "pszEquipMake", "PropertyTagEquipMake"},
    {PropertyTagEquipModel, "pszEquipModel", "PropertyTagEquipModel"},
};

// Each value is cast to long because the log call is variadic and its format says %ld.
void LogLock(const char* op, const Rect& rect, const BitmapData& data)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CImageIO::%s::rect.X:  %ld", op, long(rect.X));
    log.Write("CImageIO::%s::rect.Y:  %ld", op, long(rect.Y));
    log.Write("CImageIO::%s::rect.Width:  %ld", op, long(rect.Width));
    log.Write("CImageIO::%s::rect.Height:  %ld", op, long(rect.Height));
    log.Write("CImageIO::%s::data.Height:  %ld", op, long(data.Height));
    log.Write("CImageIO::%s::data.PixelFormat:  %ld", op, long(data.PixelFormat));
    log.Write("CImageIO::%s::data.Stride:  %ld", op, long(data.Stride));
    log.Write("CImageIO::%s::data.Width:  %ld", op, long(data.Width));
    log.Write("CImageIO::%s::data.Scan0:  0x%08lx", op,
              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(data.Scan0)));
}

// The text of a property item, never read past the item's length.
bool ReadTextItem(const CMultiPageBitmap& image, PROPID id, std::string& text)
{
    // The size covers the PropertyItem header plus the value behind it, so a size no larger than
    // the header means there is no text to read.
    const unsigned size = image.GetPropertyItemSize(id);
    if (size <= sizeof(PropertyItem))
        return false;
    std::vector<std::uint8_t> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    if (image.GetPropertyItem(id, size, item) != Ok || !item->value)
        return false;
    // The item's own length is not relied on alone. With 5 bytes of room and a stated length of
    // 20, at most 5 bytes are looked at.
    const std::size_t room = size - sizeof(PropertyItem);
    const std::size_t length = std::min<std::size_t>(item->length, room);
    const char* value = static_cast<const char*>(item->value);
    // The text ends at the first NUL or at the limit, so an item without a terminator still gives
    // its whole value. An item holding just a NUL gives an empty text and still counts as found.
    text.assign(value, strnlen(value, length));
    return true;
}

// The wait cursor, where there is a window system to show it.
std::optional<wxBusyCursor> BusyCursor()
{
    // The cursor lasts as long as the returned object, so the caller must keep it in a variable.
    // An empty optional means that none is shown.
    std::optional<wxBusyCursor> cursor;
    // wxAppConsole: wxTheApp casts a console application object to wxApp.
    const wxAppConsole* app = wxAppConsole::GetInstance();
    // wxWidgets allows window calls on the main thread only; a worker thread or a console program
    // goes on without the cursor.
    if (app && app->IsGUI() && wxThread::IsMain())
        cursor.emplace();
    return cursor;
}

} // namespace

// Selects the directory of the zero-based page, logs its tags and leaves the pixels to
// DecodeTiffPage. A null result stands for a file that does not open, a page that does not exist
// and an image that cannot be decoded; the log tells the last two apart.
std::unique_ptr<CMultiPageBitmap> CImageIO::LoadTiffPage(const std::string& strPath, int iPage)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CImageIO::LoadPage::Opening TIF file:  %s", strPath.c_str());
    log.Write("CImageIO::LoadPage::Page:  %d", iPage);
    TiffPtr tif = OpenTiff(strPath, "r");
    if (!tif)
        return nullptr;
    // An index past the last page is no page at all (the directories are not
    // counted: selecting one past the end fails).
    if (iPage < 0 || !TIFFSetDirectory(tif.get(), tdir_t(iPage)))
    {
        log.Write("CImageIO::LoadPage::no page %d", iPage);
        return nullptr;
    }
    TIFF* t = tif.get();
    // These values go to the log and nowhere else; DecodeTiffPage gets just the handle. The
    // starting values matter because plain TIFFGetField leaves its variable untouched when the tag
    // is absent, while the Defaulted calls fill in the default that TIFF defines.
    std::uint32_t u32Width = 0, u32Length = 0, u32RowsPerStrip = 0;
    std::uint16_t u16BitsPerSample = 1, u16SamplePerPixel = 1, u16Photometric = 0,
                  u16FillOrder = FILLORDER_MSB2LSB, u16Compression = COMPRESSION_NONE,
                  u16PlanarConfig = PLANARCONFIG_CONTIG;
    float fXResolution = 0, fYResolution = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &u32Width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &u32Length);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &u16BitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &u16SamplePerPixel);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &u32RowsPerStrip);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &u16Photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &fXResolution);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &fYResolution);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &u16FillOrder);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &u16Compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &u16PlanarConfig);
    log.Write("CImageIO::LoadPage::u32Width:  %ld", long(u32Width));
    log.Write("CImageIO::LoadPage::u32Length:  %ld", long(u32Length));
    log.Write("CImageIO::LoadPage::u16BitsPerSample:  %ld", long(u16BitsPerSample));
    log.Write("CImageIO::LoadPage::u16SamplePerPixel:  %ld", long(u16SamplePerPixel));
    log.Write("CImageIO::LoadPage::u32RowsPerStrip:  %ld", long(u32RowsPerStrip));
    log.Write("CImageIO::LoadPage::u16Photometric:  %ld", long(u16Photometric));
    log.Write("CImageIO::LoadPage::fXResolution:  %f", double(fXResolution));
    log.Write("CImageIO::LoadPage::fYResolution:  %f", double(fYResolution));
    log.Write("CImageIO::LoadPage::u16FillOrder:  %d", int(u16FillOrder));
    log.Write("CImageIO::LoadPage::u16Compression:  %d", int(u16Compression));
    log.Write("CImageIO::LoadPage::u16PlanarConfig:  %d", int(u16PlanarConfig));
    for (const TextTag& tag : kTextTags)
    {
        // The text belongs to the open TIFF handle, so it must be used before the handle is closed
        // below.
        const char* text = nullptr;
        if (TIFFGetField(t, tag.m_id, &text) && text)
            log.Write("CImageIO::LoadPage::%s:  %s", tag.m_pszLoadName, text);
    }

    ImageData page;
    // The status is kept and looked at after the close, so that success and failure share one
    // closing step.
    const Status status = DecodeTiffPage(t, page);
    log.Write("CImageIO::LoadPage::TIFFClose");
    // From here on t points to a closed handle and must not be used.
    tif.reset();
    if (status != Ok)
    {
        log.Write("CImageIO::LoadPage::page %d cannot be decoded (%d)", iPage, int(status));
        return nullptr;
    }
    log.Write("CImageIO::LoadPage::format:  0x%08x", unsigned(page.m_format));
    // The page is moved into the bitmap, which is why its format is logged before this line.
    auto bitmap = std::make_unique<CMultiPageBitmap>(std::move(page));
    // A constructor has no return value, so a failed one is noticed through the bitmap's last
    // status.
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

// Both ways of saving share WriteTiffPage and differ in how the result reaches the document: an
// appended page is committed to the existing file, a new document is built under a temporary name
// and then put in place. The image must not be null, as it is used without a test.
bool CImageIO::SaveTiffPage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend)
{
    auto busy = BusyCursor();
    const PixelFormat format = pImage->GetPixelFormat();
    // This check has to come before WriteTiffPage, whose switch treats whatever is not 1 or 8 bits
    // as three samples of 8 bits.
    if (format != PixelFormat1bppIndexed && format != PixelFormat8bppIndexed &&
        format != PixelFormat24bppRGB)
    {
        GetDebugLog().Write("CImageIO::SavePage::unsupported pixel format 0x%08x",
                            unsigned(format));
        return false;
    }
    if (bAppend)
    {
        // Linked into the document only once the whole page is on disk.
        CTiffAppender doc;
        if (!doc.Open(strPath))
            return false;
        if (m_bScratchTarget)
            doc.SkipSyncs();
        if (!WriteTiffPage(doc.Tiff(), pImage))
            return false; // abandoned: the document stays as it was
        // The argument is the number of pages written since the document was opened.
        return doc.Commit(1);
    }
    // A new document: built next to the old one, which it replaces only when complete.
    if (files::FileExists(strPath))
        GetDebugLog().Write("CImageIO::SavePage::Replacing strPath(%s)", strPath.c_str());
    const std::string strTemp = GetSiblingTempFileName(strPath);
    if (strTemp.empty())
        return false;
    TiffPtr tif = OpenTiff(strTemp, "w");
    bool ok = tif && WriteTiffPage(tif.get(), pImage);
    // CloseTiff stands first in the expression so that it runs even after a failed write. Its
    // result counts too, because closing can still write buffered data. The file must be closed
    // before it is deleted or moved into place.
    ok = CloseTiff(tif) && ok;
    if (!ok)
    {
        // Only the unfinished temporary file goes; the document at strPath has not been touched
        // yet.
        DeleteFile(strTemp);
        return false;
    }
    return ReplaceDocument(strTemp, strPath);
}

// Fills the current directory of an open TIFF in the order libtiff needs: tags that describe the
// layout, then the rows, then the directory itself. On false a partial page may be left in the
// handle, and the caller has to discard it, as SaveTiffPage does in both its branches.
bool CImageIO::WriteTiffPage(TIFF* t, CMultiPageBitmap* pImage)
{
    CDebugLog& log = GetDebugLog();
    const int iJpegQuality = ReadSetting(settings::JPEGQuality, 75);
    // Only the value of COMPRESSION_JPEG makes a difference, and only for 24-bit pages; any other
    // setting gives LZW there. Pages of 1 and 8 bits have a fixed compression.
    const int iCompression = ReadSetting(settings::TIFFCompression, 5);
    const std::uint32_t width = pImage->GetWidth(), height = pImage->GetHeight();
    log.Write("CImageIO::TIFFOpen");
    log.Write("CImageIO::pImage->GetWidth()=%ld", long(width));
    log.Write("CImageIO::pImage->GetHeight()=%ld", long(height));
    log.Write("CImageIO::pImage->GetHorizontalResolution()=%f",
              double(pImage->GetHorizontalResolution()));
    log.Write("CImageIO::pImage->GetVerticalResolution()=%f",
              double(pImage->GetVerticalResolution()));

    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, double(pImage->GetHorizontalResolution()));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, double(pImage->GetVerticalResolution()));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const unsigned iPixelFormatSize = GetPixelFormatSize(pImage->GetPixelFormat());
    log.Write("CImageIO::iPixelFormatSize=%d", int(iPixelFormatSize));

    ColorPalette palette;
    pImage->GetPalette(palette);
    bool bInvertColors = false;
    std::vector<std::uint16_t> red, green, blue;
    switch (iPixelFormatSize)
    {
    case 1:
    {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // A missing palette entry counts as black for index 0 and white for index 1. With these,
        // 0x000000 is less than 0xffffff, so the page is inverted and black pixels become 1 bits,
        // as MINISWHITE requires. A palette with white first is written unchanged. The mask in the
        // comparison leaves out alpha.
        const ARGB e0 = palette.Entries.size() > 0 ? palette.Entries[0] : MakeARGB(0xff, 0, 0, 0);
        const ARGB e1 =
            palette.Entries.size() > 1 ? palette.Entries[1] : MakeARGB(0xff, 255, 255, 255);
        log.Write("CImageIO::pPalette->Entries[0]=0x%08x", unsigned(e0));
        log.Write("CImageIO::pPalette->Entries[1]=0x%08x", unsigned(e1));
        // White is zero in the file: a page whose index 0 is the darker colour
        // is written inverted.
        bInvertColors = (e0 & 0xffffff) < (e1 & 0xffffff);
        log.Write("CImageIO::bInvertColors=%d", bInvertColors ? 1 : 0);
        break;
    }
    case 8:
    {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // libtiff reads 256 entries from each array for 8-bit samples, so a shorter palette is
        // filled up with black.
        red.assign(256, 0);
        green.assign(256, 0);
        blue.assign(256, 0);
        // The palette's own colours, also for grey ones: a grey palette may
        // run from white to black, or not be linear at all.
        for (unsigned i = 0; i < 256 && i < palette.Entries.size(); ++i)
        {
            const ARGB c = palette.Entries[i];
            // TIFF colour maps hold 16-bit values, so each 8-bit value moves to the high byte:
            // 0xff becomes 0xff00, and its upper byte gives 0xff back.
            red[i] = std::uint16_t(((c >> 16) & 0xff) * 256);
            green[i] = std::uint16_t(((c >> 8) & 0xff) * 256);
            blue[i] = std::uint16_t((c & 0xff) * 256);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        break;
    }
    default:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        if (iCompression == COMPRESSION_JPEG)
        {
            // The compression is set before the JPEG settings because libtiff knows those tags
            // only once the JPEG codec has been chosen.
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            // The codec takes RGB rows and converts them to YCbCr itself. This also makes the
            // scanline size three full bytes per pixel, which the size check before the row loop
            // depends on.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF);
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, iJpegQuality);
        }
        else
        {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        }
        break;
    }
    // A 1-bit page is one strip: a G4 page in one piece goes into a PDF as it
    // is, without being decoded and encoded again.
    const std::uint32_t iDefaultStripSize =
        iPixelFormatSize == 1 ? std::max<std::uint32_t>(height, 1) : TIFFDefaultStripSize(t, 0);
    // TIFFDefaultStripSize works from the length of a scanline, so the strip size can be computed
    // only after width, sample and compression tags are set.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, iDefaultStripSize);
    log.Write("CImageIO::iDefaultStripSize=%d", int(iDefaultStripSize));

    for (const TextTag& tag : kTextTags)
    {
        std::string text;
        if (ReadTextItem(*pImage, tag.m_id, text))
        {
            // libtiff keeps its own copy of the string, so text may go out of scope after each
            // round.
            TIFFSetField(t, tag.m_id, text.c_str());
            log.Write("CImageIO::%s=%s", tag.m_pszSaveName, text.c_str());
        }
    }

    Rect rect{0, 0, int(width), int(height)};
    BitmapData data;
    // Once the lock is held there is no early return: later failures clear ok and run on to
    // UnlockBits.
    if (pImage->LockBits(&rect, ImageLockModeRead, pImage->GetPixelFormat(), &data) != Ok)
        return false;
    LogLock("SavePage", rect, data);
    // Bits are rounded up to whole bytes: 1001 pixels of 1 bit need (1001 + 7) / 8 = 126 bytes, 10
    // pixels of 24 bits need 30.
    const std::size_t lineBytes = (std::size_t(width) * iPixelFormatSize + 7) / 8;
    // libtiff reads a full scanline from the buffer it is given, so no row is written unless its
    // size equals that of the buffer.
    bool ok = TIFFScanlineSize(t) == tmsize_t(lineBytes);
    if (bInvertColors)
        log.Write("CImageIO::SavePage::stride:  %d", std::abs(data.Stride));
    // Rows go through a buffer of our own: codecs may change the row they are given.
    std::vector<std::uint8_t> row(lineBytes);
    for (std::uint32_t y = 0; ok && y < height; ++y)
    {
        // The stride is signed and may be larger than the line. The row number is cast before
        // multiplying, because an unsigned product would wrap for a negative stride.
        const auto* src =
            static_cast<const std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        std::memcpy(row.data(), src, lineBytes);
        // Whole bytes are flipped, 0x0f to 0xf0, including unused bits after the last pixel, which
        // lie outside the image width.
        if (bInvertColors)
            for (std::uint8_t& b : row)
                b = std::uint8_t(~b);
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
        {
            log.Write("CImageIO::SavePage::row %ld cannot be written", long(y));
            ok = false;
        }
    }
    pImage->UnlockBits(&data);
    log.Write("CImageIO::SavePage::TIFFClose");
    // The directory is what makes the written rows a page, so it is written only if every row
    // succeeded.
    return ok && TIFFWriteDirectory(t) == 1;
}

// Gives 0 for a missing or empty file, kUnreadable for one that does not open as TIFF, and
// otherwise the number of directories, one for each page. ConvertPdfToTiff compares this count
// with that of its source before it replaces the target.
int CImageIO::GetTiffPageCount(const std::string& strPath)
{
    // Tested before opening, since libtiff cannot open an empty file and it would be reported as
    // unreadable instead of having no pages.
    if (IsMissingOrEmpty(strPath))
        return 0;
    TiffPtr tif = OpenTiff(strPath, "r");
    if (!tif)
        return kUnreadable;
    // Counting follows the chain of directories and decodes no image, so a page with broken pixel
    // data is still counted.
    return int(TIFFNumberOfDirectories(tif.get()));
}
