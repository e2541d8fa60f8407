// CImageIO: reading, writing and counting the pages of multi-page TIFF
// documents. Each page is one image of 1 bit (CCITT Group 4, white is zero),
// 8 bits (LZW, palette) or 24 bits (LZW RGB or JPEG YCbCr), carrying the text
// tags of its bitmap and nothing else the program would have to keep.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "documents/TiffFile.h"
#include "platform/fs/Files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

using namespace imaging;

namespace
{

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
    const unsigned size = image.GetPropertyItemSize(id);
    if (size <= sizeof(PropertyItem))
        return false;
    std::vector<std::uint8_t> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    if (image.GetPropertyItem(id, size, item) != Ok || !item->value)
        return false;
    const std::size_t room = size - sizeof(PropertyItem);
    const std::size_t length = std::min<std::size_t>(item->length, room);
    const char* value = static_cast<const char*>(item->value);
    text.assign(value, strnlen(value, length));
    return true;
}

void SetTextItem(CMultiPageBitmap& image, PROPID id, const char* text)
{
    PropertyItem item;
    item.id = id;
    item.type = PropertyTagTypeASCII;
    item.length = std::uint32_t(std::strlen(text) + 1);
    item.value = const_cast<char*>(text);
    image.SetPropertyItem(&item);
}

// The wait cursor, where there is a window system to show it.
std::optional<wxBusyCursor> BusyCursor()
{
    std::optional<wxBusyCursor> cursor;
    if (wxTheApp && wxTheApp->IsGUI() && wxThread::IsMain())
        cursor.emplace();
    return cursor;
}

} // namespace

std::unique_ptr<CMultiPageBitmap> CImageIO::LoadTiffPage(const std::string& strPath, int iPage)
{
    CDebugLog& log = GetDebugLog();
    log.Write("CImageIO::LoadPage::Opening TIF file:  %s", strPath.c_str());
    log.Write("CImageIO::LoadPage::Page:  %d", iPage);
    TiffPtr tif = OpenTiff(strPath, "r");
    if (!tif)
        return nullptr;
    // An index past the last page is no page at all.
    if (iPage < 0 || iPage >= int(TIFFNumberOfDirectories(tif.get())) ||
        !TIFFSetDirectory(tif.get(), tdir_t(iPage)))
    {
        log.Write("CImageIO::LoadPage::no page %d", iPage);
        return nullptr;
    }
    TIFF* t = tif.get();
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

    // The codec must deliver RGB before the row size is asked for: the size of
    // a YCbCr row is smaller.
    if (u16Photometric == PHOTOMETRIC_YCBCR && u16Compression == COMPRESSION_JPEG &&
        u16PlanarConfig == PLANARCONFIG_CONTIG)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const tmsize_t u32LineSize = TIFFScanlineSize(t);
    const unsigned u16BitsPerPixel = unsigned(u16SamplePerPixel) * u16BitsPerSample;
    log.Write("CImageIO::LoadPage::u32LineSize:  %ld", long(u32LineSize));
    log.Write("CImageIO::LoadPage::u16BitsPerPixel:  %ld", long(u16BitsPerPixel));

    PixelFormat format = PixelFormatUndefined;
    if (u16BitsPerPixel == 1)
        format = PixelFormat1bppIndexed;
    else if (u16BitsPerPixel == 8 && u16SamplePerPixel == 1)
        format = PixelFormat8bppIndexed;
    else if (u16BitsPerPixel == 24 && u16SamplePerPixel == 3)
        format = PixelFormat24bppRGB;
    log.Write("CImageIO::LoadPage::format:  0x%08x", unsigned(format));
    // Other depths, tiles and separate colour planes are not pages this program reads.
    if (format == PixelFormatUndefined || TIFFIsTiled(t) ||
        (u16SamplePerPixel > 1 && u16PlanarConfig != PLANARCONFIG_CONTIG))
        return nullptr;
    const std::size_t lineBytes = (std::size_t(u32Width) * u16BitsPerPixel + 7) / 8;
    if (u32Width == 0 || u32Length == 0 || u32Width > 0x7fffffffu || u32Length > 0x7fffffffu ||
        u32LineSize <= 0 || std::size_t(u32LineSize) != lineBytes)
    {
        log.Write("CImageIO::LoadPage::bad page size");
        return nullptr;
    }

    auto bitmap = std::make_unique<CMultiPageBitmap>(int(u32Width), int(u32Length), format);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    if (fXResolution > 0 && fYResolution > 0)
        bitmap->SetResolution(fXResolution, fYResolution);

    for (const TextTag& tag : kTextTags)
    {
        const char* text = nullptr;
        if (TIFFGetField(t, tag.m_id, &text) && text)
        {
            log.Write("CImageIO::LoadPage::%s:  %s", tag.m_pszLoadName, text);
            SetTextItem(*bitmap, tag.m_id, text);
        }
    }
    std::uint16_t compression = u16Compression;
    PropertyItem compressionItem{PropertyTagCompression, 2, PropertyTagTypeShort, &compression};
    bitmap->SetPropertyItem(&compressionItem);

    ColorPalette palette;
    bitmap->GetPalette(palette);
    if (u16Photometric == PHOTOMETRIC_MINISWHITE)
    {
        std::reverse(palette.Entries.begin(), palette.Entries.end()); // index 0 is white
        bitmap->SetPalette(palette);
    }
    else if (u16Photometric == PHOTOMETRIC_PALETTE)
    {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue)
        {
            const std::size_t n = std::size_t(1) << u16BitsPerSample;
            bool wide = false;
            for (std::size_t i = 0; i < n; ++i)
                wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
            auto channel = [wide](std::uint16_t c) { return std::uint8_t(wide ? (c >> 8) : c); };
            bool grey = true;
            for (std::size_t i = 0; i < palette.Entries.size() && i < n; ++i)
            {
                palette.Entries[i] =
                    MakeARGB(0xff, channel(red[i]), channel(green[i]), channel(blue[i]));
                grey = grey && red[i] == green[i] && green[i] == blue[i];
            }
            palette.Flags = grey ? PaletteFlagsGrayScale : 0;
            bitmap->SetPalette(palette);
        }
    }

    Rect rect{0, 0, int(u32Width), int(u32Length)};
    BitmapData data;
    if (bitmap->LockBits(&rect, ImageLockModeWrite, format, &data) != Ok)
        return nullptr;
    LogLock("LoadPage", rect, data);

    const tmsize_t stripsize = TIFFStripSize(t);
    log.Write("CImageIO::LoadPage::stripsize:  %ld", long(stripsize));
    std::uint32_t rowsPerStrip = u32RowsPerStrip;
    if (rowsPerStrip == 0 || rowsPerStrip > u32Length)
        rowsPerStrip = u32Length;
    bool ok = stripsize > 0 && std::size_t(stripsize) / rowsPerStrip >= lineBytes;
    std::vector<std::uint8_t> strip(ok ? std::size_t(stripsize) : 0, 0);
    for (std::uint32_t row = 0; ok && row < u32Length; row += rowsPerStrip)
    {
        const std::uint32_t n = std::min(rowsPerStrip, u32Length - row);
        const tmsize_t want = tmsize_t(std::size_t(n) * lineBytes);
        if (TIFFReadEncodedStrip(t, TIFFComputeStrip(t, row, 0), strip.data(), want) != want)
        {
            log.Write("CImageIO::LoadPage::strip of row %ld cannot be read", long(row));
            ok = false;
            break;
        }
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const std::uint8_t* src = strip.data() + std::size_t(i) * lineBytes;
            auto* dst = static_cast<std::uint8_t*>(data.Scan0) + std::size_t(row + i) * data.Stride;
            if (u16SamplePerPixel == 3)
            {
                // RGB in the file, blue, green, red in the bitmap.
                for (std::uint32_t x = 0; x < u32Width; ++x)
                {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
            }
            else
                std::memcpy(dst, src, lineBytes); // libtiff has already applied FillOrder
        }
    }
    bitmap->UnlockBits(&data);
    log.Write("CImageIO::LoadPage::TIFFClose");
    tif.reset();
    if (!ok)
        return nullptr;
    return bitmap;
}

bool CImageIO::SaveTiffPage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend)
{
    auto busy = BusyCursor();
    const PixelFormat format = pImage->GetPixelFormat();
    if (format != PixelFormat1bppIndexed && format != PixelFormat8bppIndexed &&
        format != PixelFormat24bppRGB)
    {
        GetDebugLog().Write("CImageIO::SavePage::unsupported pixel format 0x%08x",
                            unsigned(format));
        return false;
    }
    if (bAppend)
        return WriteTiffPage(strPath, "a", pImage);
    // A new document: built next to the old one, which it replaces only when complete.
    if (files::FileExists(strPath))
        GetDebugLog().Write("CImageIO::SavePage::Replacing strPath(%s)", strPath.c_str());
    const std::string strTemp = GetSiblingTempFileName(strPath);
    if (strTemp.empty())
        return false;
    if (!WriteTiffPage(strTemp, "w", pImage))
    {
        DeleteFile(strTemp);
        return false;
    }
    return ReplaceDocument(strTemp, strPath);
}

bool CImageIO::WriteTiffPage(const std::string& strPath, const char* mode, CMultiPageBitmap* pImage)
{
    CDebugLog& log = GetDebugLog();
    TiffPtr tif = OpenTiff(strPath, mode);
    if (!tif)
        return false;
    TIFF* t = tif.get();
    const int iJpegQuality = ReadSetting(settings::JPEGQuality, 75);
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
        red.assign(256, 0);
        green.assign(256, 0);
        blue.assign(256, 0);
        for (unsigned i = 0; i < 256; ++i)
        {
            if (palette.Flags & PaletteFlagsGrayScale)
                red[i] = green[i] = blue[i] = std::uint16_t(i * 256);
            else if (i < palette.Entries.size())
            {
                const ARGB c = palette.Entries[i];
                red[i] = std::uint16_t(((c >> 16) & 0xff) * 256);
                green[i] = std::uint16_t(((c >> 8) & 0xff) * 256);
                blue[i] = std::uint16_t((c & 0xff) * 256);
            }
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        break;
    }
    default:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        if (iCompression == COMPRESSION_JPEG)
        {
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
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
    const std::uint32_t iDefaultStripSize = TIFFDefaultStripSize(t, 0);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, iDefaultStripSize);
    log.Write("CImageIO::iDefaultStripSize=%d", int(iDefaultStripSize));

    for (const TextTag& tag : kTextTags)
    {
        std::string text;
        if (ReadTextItem(*pImage, tag.m_id, text))
        {
            TIFFSetField(t, tag.m_id, text.c_str());
            log.Write("CImageIO::%s=%s", tag.m_pszSaveName, text.c_str());
        }
    }

    Rect rect{0, 0, int(width), int(height)};
    BitmapData data;
    if (pImage->LockBits(&rect, ImageLockModeRead, pImage->GetPixelFormat(), &data) != Ok)
        return false;
    LogLock("SavePage", rect, data);
    const std::size_t lineBytes = (std::size_t(width) * iPixelFormatSize + 7) / 8;
    bool ok = TIFFScanlineSize(t) == tmsize_t(lineBytes);
    if (bInvertColors)
        log.Write("CImageIO::SavePage::stride:  %d", std::abs(data.Stride));
    // Rows go through a buffer of our own: codecs may change the row they are given.
    std::vector<std::uint8_t> row(lineBytes);
    for (std::uint32_t y = 0; ok && y < height; ++y)
    {
        const auto* src =
            static_cast<const std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
        std::memcpy(row.data(), src, lineBytes);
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
    return CloseTiff(tif) && ok;
}

int CImageIO::GetTiffPageCount(const std::string& strPath)
{
    TiffPtr tif = OpenTiff(strPath, "r");
    if (!tif)
        return 0;
    return int(TIFFNumberOfDirectories(tif.get()));
}
