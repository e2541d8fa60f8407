// CImageIO: TIFF to PDF through the tiff2pdf program, with the program's name
// and version at the start of the PDF's producer entry.

#include "core/DebugLog.h"
#include "core/Version.h"
#include "documents/ImageIO.h"
#include "documents/PdfInfoUpdate.h"
#include "documents/Tiff2Pdf.h"
#include "platform/fs/Files.h"
#include "resources/Resources.h"

#include <sys/stat.h>

namespace
{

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
    // The converter writes next to the final document; nothing is at the
    // target until the whole PDF is there.
    const std::string strOutput = GetSiblingTempFileName(strFinal);
    if (strOutput.empty())
        return false;
    const std::vector<std::string> argv = BuildTiff2PdfArgs(strSource, strOutput);
    std::string strErrors;
    const int status = RunProgram(argv, strErrors);
    bool ok = status == 0 && files::IsRegularFile(strOutput);
    if (ok)
    {
        struct stat st;
        ok = ::stat(strOutput.c_str(), &st) == 0 && st.st_size > 0;
    }
    if (!ok)
        GetDebugLog().Write("CImageIO::ConvertTiffToPdf %s failed (%d): %s", strSource.c_str(),
                            status, strErrors.c_str());
    if (ok && !UpdatePdfProducer(strOutput, GetPdfProducerPrefix()))
    {
        GetDebugLog().Write("CImageIO::ConvertTiffToPdf the producer of %s cannot be set",
                            strOutput.c_str());
        ok = false;
    }
    if (!ok)
    {
        DeleteFile(strOutput);
        return false;
    }
    if (!ReplaceDocument(strOutput, strFinal))
        return false;
    if (bDeleteSource)
        DeleteFile(strSource);
    return true;
}
