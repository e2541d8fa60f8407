/*
 * Loads, saves, counts and converts the pages of TIFF, PDF and other image documents.
 * m_documentType picks the branch that LoadPage, SavePage and GetPageCount take, and TIFF and PDF
 * work is passed on to methods for that format. A PDF page is saved by way of a temporary TIFF.
 * The static helpers choose the default type, which depends on the Ghostscript library, and put
 * finished files in place of existing ones.
 */
#include "documents/ImageIO.h"

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/GhostscriptDll.h"
#include "documents/MultiPageBitmap.h"
#include "documents/PageProgress.h"
#include "platform/fs/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/translation.h>

namespace
{

std::string LowerExtension(const std::string& strPath)
{
    const std::string name = files::BaseName(strPath);
    // The search covers the base name, so a dot in a folder name does not count; "/a.b/Scan.PDF"
    // gives ".pdf" and "/a.b/Scan" gives an empty text.
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    std::string ext = name.substr(dot);
    // Folds ASCII letters by hand, which keeps the result independent of the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

} // namespace

CImageIO::CImageIO(int documentType, bool bShowProgress)
    : m_documentType(documentType), m_bShowProgress(bShowProgress)
{
    // Every construction looks for the library until it has been found once.
    IsGhostscriptAvailable();
}

CImageIO::~CImageIO() = default;

int CImageIO::GetDocumentType(const std::string& strPath)
{
    // The name alone decides; the content is not looked at, and a name without an extension is
    // typeOther.
    const std::string ext = LowerExtension(strPath);
    if (ext == ".tif" || ext == ".tiff")
        return typeTIFF;
    if (ext == ".pdf")
        return typePDF;
    return typeOther;
}

std::string CImageIO::GetDocumentTypeDescription(int type)
{
    switch (type)
    {
    case typePDF:
        // wxTRANSLATE only marks the text for the message catalogue; it is returned untranslated,
        // so the caller has to translate it for display.
        return wxTRANSLATE("PDF - Portable Document Format (.pdf)");
    case typeTIFF:
        return wxTRANSLATE("TIFF - Tagged Image File Format (.tif)");
    default:
        return std::string();
    }
}

std::string CImageIO::GetDocumentTypeExtension(int type)
{
    switch (type)
    {
    case typePDF:
        return ".pdf";
    case typeTIFF:
        return ".tif";
    default:
        return std::string();
    }
}

void CImageIO::GetSupportedDocumentTypes(std::vector<int>& types)
{
    types.clear();
    types.push_back(typeTIFF);
    // Listed whether or not the Ghostscript library is present.
    types.push_back(typePDF);
}

int CImageIO::GetDefaultDocumentType()
{
    const wxString stored = ReadSetting(settings::DefaultDocumentType, ".tif");
    // The setting holds a bare extension; the "x" makes it a file name, so ".pdf" is judged as
    // "x.pdf". Any unknown value ends up as TIFF.
    const int type = GetDocumentType("x" + std::string(stored.utf8_str()));
    // Without the library the answer is TIFF, but the stored setting is left alone and PDF applies
    // again once the library is found.
    if (type == typePDF && IsGhostscriptAvailable())
        return typePDF;
    return typeTIFF;
}

void CImageIO::SetDefaultDocumentType(int type)
{
    std::string ext = GetDocumentTypeExtension(type);
    // Without the library ".tif" is stored whatever type was asked for.
    if (!IsGhostscriptAvailable())
        ext = ".tif";
    WriteSetting(settings::DefaultDocumentType, wxString::FromUTF8(ext));
}

std::string CImageIO::GetTempFileName()
{
    return files::MakeTempFile(std::string(), "IMG", ".tmp");
}

// The temporary file is made in the document's own folder, so that a rename within one file system
// can put it in place.
std::string CImageIO::GetSiblingTempFileName(const std::string& strPath)
{
    // Hidden, so that the bills browser never lists a half-made document.
    return files::MakeTempFile(files::DirName(strPath), ".IMG", ".tmp");
}

bool CImageIO::DeleteFile(const std::string& strPath)
{
    if (::unlink(strPath.c_str()) == 0)
        return true;
    GetDebugLog().Write("CImageIO::DeleteFile %s failed, 0x%08x.", strPath.c_str(),
                        unsigned(errno));
    return false;
}

bool CImageIO::MoveFile(const std::string& strSource, const std::string& strTarget)
{
    // A failure here, whatever its cause, is logged and falls through to ReplaceFile, so an
    // existing target does not stop the move.
    if (files::MoveNoReplace(strSource, strTarget))
        return true;
    GetDebugLog().Write("CImageIO::MoveFile %s to %s failed, 0x%08x.", strSource.c_str(),
                        strTarget.c_str(), unsigned(errno));
    // Copy over the target: a sibling copy renamed into place, then the source goes.
    if (files::ReplaceFile(strSource, strTarget))
        return true;
    GetDebugLog().Write("CImageIO::CopyFile %s to %s failed, 0x%08x.", strSource.c_str(),
                        strTarget.c_str(), unsigned(errno));
    return false;
}

bool CImageIO::IsMissingOrEmpty(const std::string& strPath)
{
    // An empty file is a temporary one no page was written to: nothing to lose.
    struct stat st;
    // stat follows links. A folder or device is not a regular file, so it counts as present.
    if (::stat(strPath.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && st.st_size == 0;
    return !files::FileExists(strPath); // a link to nothing is no document either
}

// Takes over strNew: it becomes the document on success and is deleted on failure, so the caller
// has nothing to clean up.
bool CImageIO::ReplaceDocument(const std::string& strNew, const std::string& strPath)
{
    struct stat st;
    // The new file takes on the permissions of the document it replaces: one with mode 0640 stays
    // 0640, as the mask drops the file type bits. Without a regular file there, the mode for new
    // files is used.
    const mode_t mode = ::stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 07777)
                            : mode_t(files::NewFileMode());
    bool ok = false;
    // Read access is enough, since fchmod and fsync do not need a writable descriptor.
    const int fd = ::open(strNew.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        // The content must be on disk before the rename makes it the document.
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        // close stands first so that it runs even when ok is already false; the other way round,
        // && would skip it and leak the descriptor.
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = files::ReplaceFile(strNew, strPath);
    if (!ok)
    {
        GetDebugLog().Write("CImageIO::ReplaceDocument %s by %s failed, 0x%08x.", strPath.c_str(),
                            strNew.c_str(), unsigned(errno));
        ::unlink(strNew.c_str());
    }
    return ok;
}

std::unique_ptr<CMultiPageBitmap> CImageIO::LoadPage(const std::string& strPath, int iPage)
{
    GetDebugLog().Write("CImageIO::LoadPage::strPath:  %s", strPath.c_str());
    GetDebugLog().Write("CImageIO::LoadPage::iPage:  %d", iPage);
    GetDebugLog().Write("CImageIO::LoadPage::m_documentType:  %d", m_documentType);
    switch (m_documentType)
    {
    case typeTIFF:
        return LoadTiffPage(strPath, iPage);
    case typeOther:
    {
        auto bitmap = CMultiPageBitmap::FromFile(strPath);
        if (!bitmap)
            return nullptr;
        imaging::GUID dimension;
        // Pages count from 0 here, and page 0 needs no selection. The list call also fills in the
        // dimension that SelectActiveFrame needs, so it has to come first.
        if (bitmap->GetFrameDimensionsCount() > 0 &&
            bitmap->GetFrameDimensionsList(&dimension, 1) == imaging::Ok && iPage > 0)
            bitmap->SelectActiveFrame(&dimension, unsigned(iPage)); // failure: the first frame
        return bitmap;
    }
    case typePDF:
        return LoadPdfPage(strPath, iPage);
    default:
        return nullptr;
    }
}

bool CImageIO::SavePage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend)
{
    GetDebugLog().Write("CImageIO::SavePage::strPath=%s", strPath.c_str());
    GetDebugLog().Write("CImageIO::SavePage::pImage=0x%08lx",
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pImage)));
    GetDebugLog().Write("CImageIO::SavePage::bAppend=%d", bAppend ? 1 : 0);
    GetDebugLog().Write("CImageIO::SavePage::m_documentType:  %d", m_documentType);
    if (!pImage)
        return false;
    switch (m_documentType)
    {
    case typeTIFF:
        return SaveTiffPage(strPath, pImage, bAppend);
    case typePDF:
        return SavePdfPage(strPath, pImage, bAppend);
    // typeOther ends here: such documents can be loaded and counted but not saved.
    default:
        return false;
    }
}

int CImageIO::GetPageCount(const std::string& strPath)
{
    GetDebugLog().Write("CImageIO::GetPageCount::strPath:  %s", strPath.c_str());
    GetDebugLog().Write("CImageIO::GetPageCount::m_documentType:  %d", m_documentType);
    // A missing or empty file has 0 pages, which callers can tell from kUnreadable, the answer for
    // a file that exists but cannot be read.
    if (IsMissingOrEmpty(strPath))
        return 0;
    switch (m_documentType)
    {
    case typeTIFF:
        return GetTiffPageCount(strPath);
    case typeOther:
    {
        auto bitmap = CMultiPageBitmap::FromFile(strPath);
        if (!bitmap)
            return kUnreadable;
        imaging::GUID dimension;
        // The dimension filled in here is the one GetFrameCount counts along, so without it there
        // is no page count.
        if (bitmap->GetFrameDimensionsCount() == 0 ||
            bitmap->GetFrameDimensionsList(&dimension, 1) != imaging::Ok)
            return kUnreadable;
        return int(bitmap->GetFrameCount(&dimension));
    }
    case typePDF:
        return GetPdfPageCount(strPath);
    default:
        return kUnreadable;
    }
}

bool CImageIO::SavePdfPage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend)
{
    // One page as a TIFF, converted into a new document or merged at the end
    // of an existing one.
    const std::string strTiff = files::MakeTempFile(std::string(), "IMG", ".tif");
    if (strTiff.empty())
        return false;
    // The object poses as a TIFF document while the temporary page is written. The type must be
    // set back before the PDF steps, so no return may come between the two assignments.
    m_documentType = typeTIFF;
    bool ok = SaveTiffPage(strTiff, pImage, false);
    m_documentType = typePDF;
    // Appending needs a document with content. With bAppend set but a file of 0 bytes at strPath,
    // the page is converted into a new document instead of being merged.
    if (ok)
        ok = bAppend && !IsMissingOrEmpty(strPath) ? AppendPdfFile(strPath, strTiff)
                                                   : ConvertTiffToPdf(strTiff, strPath, false);
    // Runs after a failure too, so the temporary page is not left behind.
    DeleteFile(strTiff);
    return ok;
}

bool CImageIO::ConvertFile(int sourceType, int targetType, const std::string& strSource,
                           const std::string& strTarget, bool bDeleteSource)
{
    if (sourceType == targetType)
    {
        // Same type and no target: the source already is the result and stays where it is, even
        // with bDeleteSource set.
        if (strTarget.empty())
            return true;
        if (bDeleteSource)
            return MoveFile(strSource, strTarget);
        // The source is to be kept, so a copy made in the target's folder is what replaces the
        // target. An empty name means the copy failed, and the target is then untouched.
        const std::string strCopy = files::CopyToTempIn(strSource, files::DirName(strTarget));
        return !strCopy.empty() && ReplaceDocument(strCopy, strTarget);
    }
    if (sourceType == typeTIFF && targetType == typePDF)
        return ConvertTiffToPdf(strSource, strTarget, bDeleteSource);
    if (sourceType == typePDF && targetType == typeTIFF)
        return ConvertPdfToTiff(strSource, strTarget, bDeleteSource);
    // Conversion between two different types works only between TIFF and PDF; typeOther on either
    // side is refused.
    return false;
}
