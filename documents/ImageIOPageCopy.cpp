// CImageIO: pages of TIFF documents copied directory by directory (decoded
// strip by strip and encoded again with the same compression, tags kept),
// and on that copy the append, the reorder and, without copying, the removal
// of a page.

#include "core/DebugLog.h"
#include "documents/ImageIO.h"
#include "documents/PageProgress.h"
#include "documents/TiffFile.h"
#include "platform/fs/Files.h"

#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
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
        const char* text = nullptr;
        return !TIFFGetField(in, tag, &text) || !text || TIFFSetField(out, tag, text);
    }
    case Shape::Float:
    {
        float v = 0;
        return !TIFFGetField(in, tag, &v) || TIFFSetField(out, tag, double(v));
    }
    case Shape::Floats:
    {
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

// A document being appended to, put back byte for byte when the append does
// not complete: libtiff only adds data at the end and links the new pages by
// the next-directory offset of the old last directory, so the old length and
// that one offset are all there is to restore.
class CAppendGuard
{
  public:
    explicit CAppendGuard(const std::string& path) : m_strPath(path)
    {
        struct stat st;
        m_bExisted = ::stat(path.c_str(), &st) == 0;
        if (!m_bExisted)
            return;
        m_size = st.st_size;
        m_bValid = FindLastLink();
    }

    bool IsValid() const { return !m_bExisted || m_bValid; }

    bool Restore()
    {
        if (!m_bExisted)
            return ::unlink(m_strPath.c_str()) == 0;
        const int fd = ::open(m_strPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = ::ftruncate(fd, m_size) == 0 &&
                  ::pwrite(fd, m_link.data(), m_link.size(), m_linkPos) == ssize_t(m_link.size()) &&
                  ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        return ok;
    }

  private:
    bool FindLastLink()
    {
        const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::uint8_t header[16];
        bool ok = ::pread(fd, header, sizeof header, 0) >= 8;
        const bool little = ok && header[0] == 'I' && header[1] == 'I';
        ok = ok && (little || (header[0] == 'M' && header[1] == 'M'));
        auto read = [&](const std::uint8_t* p, int n)
        {
            std::uint64_t v = 0;
            for (int i = 0; i < n; ++i)
                v |= std::uint64_t(p[little ? i : n - 1 - i]) << (8 * i);
            return v;
        };
        const std::uint64_t magic = ok ? read(header + 2, 2) : 0;
        const bool big = magic == 43;
        ok = ok && (magic == 42 || big);
        const int offSize = big ? 8 : 4, countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
        off_t linkPos = big ? 8 : 4;
        std::set<std::uint64_t> seen;
        while (ok)
        {
            std::uint8_t buf[8];
            ok = ::pread(fd, buf, std::size_t(offSize), linkPos) == offSize;
            const std::uint64_t next = ok ? read(buf, offSize) : 0;
            if (!ok || next == 0)
                break;
            // A loop or an offset past the end is a damaged chain.
            ok = next < std::uint64_t(m_size) && seen.insert(next).second;
            ok = ok && ::pread(fd, buf, std::size_t(countSize), off_t(next)) == countSize;
            if (!ok)
                break;
            linkPos = off_t(next) + countSize + off_t(read(buf, countSize)) * entrySize;
        }
        if (ok)
        {
            m_linkPos = linkPos;
            m_link.resize(std::size_t(offSize));
            ok = ::pread(fd, m_link.data(), m_link.size(), linkPos) == ssize_t(m_link.size());
        }
        ::close(fd);
        return ok;
    }

    std::string m_strPath;
    bool m_bExisted = false;
    bool m_bValid = false;
    off_t m_size = 0;
    off_t m_linkPos = 0;
    std::vector<std::uint8_t> m_link;
};

} // namespace

bool CImageIO::CopyPage(TIFF* in, TIFF* out, int iPage, int iOutPage)
{
    CDebugLog& log = GetDebugLog();
    if (iPage < 0 || iPage >= int(TIFFNumberOfDirectories(in)) ||
        !TIFFSetDirectory(in, tdir_t(iPage)))
    {
        log.Write("CImageIO::CopyPage::no page %d", iPage);
        return false;
    }
    if (TIFFIsTiled(in))
    {
        log.Write("CImageIO::CopyPage::page %d is tiled", iPage);
        return false;
    }
    std::uint32_t width = 0, length = 0;
    std::uint16_t bitsPerSample = 1, samplesPerPixel = 1, compression = COMPRESSION_NONE;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    if (width == 0 || length == 0)
        return false;
    bool ok = TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(out, TIFFTAG_IMAGELENGTH, length) &&
              TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
              TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel) &&
              TIFFSetField(out, TIFFTAG_COMPRESSION, compression);

    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    const bool hasPhotometric = TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
    auto copyPhotometric = [&]
    { return !hasPhotometric || TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric); };
    switch (compression)
    {
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    {
        std::uint32_t options = 0, badLines = 0, consecutive = 0, recvParams = 0, recvTime = 0;
        std::uint16_t clean = 0;
        const char* subAddress = nullptr;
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
        ok = copyPhotometric() && ok;
        break;
    }
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    {
        std::uint16_t predictor = 0;
        if (TIFFGetField(in, TIFFTAG_PREDICTOR, &predictor))
            ok = TIFFSetField(out, TIFFTAG_PREDICTOR, predictor) && ok;
        ok = copyPhotometric() && ok;
        break;
    }
    case COMPRESSION_JPEG:
        // Only a three-sample YCbCr page is decoded to RGB and encoded back as
        // YCbCr; any other JPEG page (grey, RGB) keeps its photometric.
        if (samplesPerPixel == 3 && hasPhotometric && photometric == PHOTOMETRIC_YCBCR)
        {
            ok = TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
                 TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR) &&
                 TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) && ok;
        }
        else
            ok = copyPhotometric() && ok;
        ok = TIFFSetField(out, TIFFTAG_JPEGQUALITY, 75) && ok;
        break;
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
        ok = TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                          samplesPerPixel == 1 ? PHOTOMETRIC_LOGL : PHOTOMETRIC_LOGLUV) &&
             ok;
        break;
    default:
        ok = copyPhotometric() && ok;
        break;
    }

    std::uint16_t fillOrder = 0, orientation = 0, planar = PLANARCONFIG_CONTIG;
    if (TIFFGetField(in, TIFFTAG_FILLORDER, &fillOrder))
        ok = TIFFSetField(out, TIFFTAG_FILLORDER, fillOrder) && ok;
    if (TIFFGetField(in, TIFFTAG_ORIENTATION, &orientation))
        ok = TIFFSetField(out, TIFFTAG_ORIENTATION, orientation) && ok;
    std::uint32_t rowsPerStrip = 0;
    if (!TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
        rowsPerStrip = TIFFDefaultStripSize(out, 0);
    ok = TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) && ok;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    ok = TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar) && ok;
    if (samplesPerPixel <= 4)
    {
        std::uint16_t *t0 = nullptr, *t1 = nullptr, *t2 = nullptr;
        if (TIFFGetField(in, TIFFTAG_TRANSFERFUNCTION, &t0, &t1, &t2) && t0)
            ok = TIFFSetField(out, TIFFTAG_TRANSFERFUNCTION, t0, t1 ? t1 : t0, t2 ? t2 : t0) && ok;
    }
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
            for (std::uint16_t i = 0; i < inks && length < 0xffff; ++i)
                length += std::strlen(names + length) + 1;
            ok = TIFFSetField(out, TIFFTAG_INKNAMES, int(length), names) && ok;
        }
    }
    ok = TIFFSetField(out, TIFFTAG_PAGENUMBER, std::uint16_t(iOutPage), std::uint16_t(0)) && ok;
    for (const TagCopy& tag : kCommonTags)
        ok = CopyTag(in, out, tag.m_tag, tag.m_shape) && ok;
    if (!ok)
    {
        log.Write("CImageIO::CopyPage::tags of page %d cannot be copied", iPage);
        return false;
    }

    // Strips, decoded and encoded again through one zeroed buffer of one strip.
    const tmsize_t stripSize = TIFFStripSize(in);
    const tstrip_t strips = TIFFNumberOfStrips(in);
    if (stripSize <= 0 || strips == 0)
        return false;
    std::uint32_t inRows = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &inRows);
    if (inRows == 0 || inRows > length)
        inRows = length;
    const tstrip_t stripsPerPlane = (length + inRows - 1) / inRows;
    std::vector<std::uint8_t> buffer(std::size_t(stripSize), 0);
    for (tstrip_t s = 0; s < strips; ++s)
    {
        const std::uint32_t row = (s % stripsPerPlane) * inRows;
        const tmsize_t bytes = row + inRows > length ? TIFFVStripSize(in, length - row) : stripSize;
        if (bytes <= 0 || bytes > stripSize)
            return false;
        if (TIFFReadEncodedStrip(in, s, buffer.data(), bytes) != bytes)
        {
            log.Write("CImageIO::CopyPage::strip %u of page %d cannot be read", unsigned(s), iPage);
            return false;
        }
        if (TIFFWriteEncodedStrip(out, s, buffer.data(), bytes) < 0)
        {
            log.Write("CImageIO::CopyPage::strip %u of page %d cannot be written", unsigned(s),
                      iPage);
            return false;
        }
    }
    if (!TIFFWriteDirectory(out))
    {
        log.Write("CImageIO::CopyPage::page %d cannot be written", iPage);
        return false;
    }
    return true;
}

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

    std::string strFrom = strSource;
    std::string strTemp;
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
    const int existing = GetTiffPageCount(strPath);
    CAppendGuard guard(strPath);
    if (!in || !guard.IsValid())
    {
        cleanUp();
        return false;
    }
    TiffPtr out = OpenTiff(strPath, "a");
    if (!out)
    {
        cleanUp();
        return false;
    }
    const int n = int(TIFFNumberOfDirectories(in.get()));
    CPageProgress* progress = StartProgress(n);
    bool ok = n > 0;
    for (int i = 0; ok && i < n; ++i)
    {
        if (progress && !progress->Step(i, n))
        {
            GetDebugLog().Write("CImageIO::AppendFile::cancelled");
            ok = false;
            break;
        }
        ok = CopyPage(in.get(), out.get(), i, existing + i);
    }
    ok = CloseTiff(out) && ok;
    in.reset();
    EndProgress();
    cleanUp();
    if (!ok && !guard.Restore())
        GetDebugLog().Write("CImageIO::AppendFile::%s cannot be restored", strPath.c_str());
    return ok;
}

bool CImageIO::SortPages(const std::string& strPath, int cPages, const std::vector<int>& order)
{
    GetDebugLog().Write("CImageIO::SortPages::strPath=%s", strPath.c_str());
    GetDebugLog().Write("CImageIO::SortPages::cPages=%d", cPages);
    GetDebugLog().Write("CImageIO::SortPages::m_documentType:  %d", m_documentType);
    if (m_documentType == typePDF)
        return SortPdfPages(strPath, cPages, order);
    if (m_documentType != typeTIFF)
        return false;
    const int n = GetTiffPageCount(strPath);
    if (cPages <= 0 || std::size_t(cPages) != order.size() || n <= 0)
        return false;
    for (int index : order)
        if (index < 0 || index >= n)
        {
            GetDebugLog().Write("CImageIO::SortPages::no page %d", index);
            return false;
        }
    const std::string strTemp = GetSiblingTempFileName(strPath);
    if (strTemp.empty())
        return false;
    TiffPtr in = OpenTiff(strPath, "r");
    TiffPtr out = in ? OpenTiff(strTemp, "w") : nullptr;
    bool ok = in && out;
    CPageProgress* progress = ok ? StartProgress(cPages) : nullptr;
    for (int i = 0; ok && i < cPages; ++i)
    {
        if (progress && !progress->Step(i, cPages))
        {
            GetDebugLog().Write("CImageIO::SortPages::cancelled");
            ok = false;
            break;
        }
        ok = CopyPage(in.get(), out.get(), order[std::size_t(i)], i);
    }
    if (out)
        ok = CloseTiff(out) && ok;
    in.reset();
    EndProgress();
    if (!ok)
    {
        DeleteFile(strTemp);
        return false;
    }
    return ReplaceDocument(strTemp, strPath);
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
    const int n = GetTiffPageCount(strPath);
    // A TIFF without pages is no TIFF: the last page is never removed.
    if (iPage < 0 || iPage >= n || n < 2)
        return false;
    TiffPtr tif = OpenTiff(strPath, "r+");
    if (!tif)
        return false;
    // The page's data stays in the file, unreferenced; only its link goes.
    const bool ok = TIFFUnlinkDirectory(tif.get(), tdir_t(iPage + 1)) == 1;
    tif.reset();
    return ok;
}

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

void CImageIO::EndProgress()
{
    if (m_pActiveProgress)
        m_pActiveProgress->End();
    m_pActiveProgress = nullptr;
    m_pOwnProgress.reset();
}
