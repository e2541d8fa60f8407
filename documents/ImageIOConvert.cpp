// CImageIO: TIFF to PDF, with the program's name and version as the PDF's
// producer.

#include "core/DebugLog.h"
#include "core/Version.h"
#include "documents/ImageIO.h"
#include "documents/TiffToPdf.h"
#include "platform/fs/Files.h"
#include "resources/Resources.h"

namespace
{

// Only a dot in the last path element counts, so a dotted folder name is left alone:
// "/a.b/scan.tif" keeps 13 - 8 + 4 = 9 characters and becomes "/a.b/scan.pdf". A name without a
// dot is kept whole and gets strExt added.
std::string WithExtension(const std::string& strPath, const std::string& strExt)
{
    const std::string name = files::BaseName(strPath);
    const std::string::size_type dot = name.rfind('.');
    const std::string stem = strPath.substr(0, strPath.size() - name.size() +
                                                   (dot == std::string::npos ? name.size() : dot));
    return stem + strExt;
}

} // namespace

std::string CImageIO::GetPdfProducerPrefix()
{
    return std::string(
        res::FormatText(res::EnglishString(1009), {res::EnglishString(105), GetVersionString()})
            .utf8_str());
}

bool CImageIO::ConvertTiffToPdf(const std::string& strSource, const std::string& strTarget,
                                bool bDeleteSource)
{
    const std::string strFinal = strTarget.empty() ? WithExtension(strSource, ".pdf") : strTarget;
    // The whole PDF is built in memory, so a failure here leaves the target untouched.
    std::string pdf, error;
    if (!MakePdfFromTiff(strSource, GetPdfProducerPrefix(), pdf, error))
    {
        GetDebugLog().Write("CImageIO::ConvertTiffToPdf %s failed: %s", strSource.c_str(),
                            error.c_str());
        return false;
    }
    // Nothing is at the target until the whole PDF is there, with every page.
    if (!WritePdfDocument(strFinal, pdf, GetTiffPageCount(strSource), "ConvertTiffToPdf"))
        return false;
    // The source goes only after the PDF is written, and not when both paths are the same file,
    // which by now holds the PDF. A failed delete does not change the result.
    if (bDeleteSource && !files::SameFile(strSource, strFinal))
        DeleteFile(strSource);
    return true;
}
