// CImageIO: PDF documents. Their structure through libqpdf: page count and
// document information, merge, page removal and reorder, each page copied as
// it is. The Ghostscript interpreter renders pages for display, converts
// pages to TIFF and prints; a run counts only when the interpreter returned 0
// and its output file exists and is not empty. A document is replaced only
// by complete new content whose pages have been counted.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/Ghostscript.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "documents/PageProgress.h"
#include "documents/PdfFile.h"
#include "documents/PdfPrint.h"
#include "documents/TiffToPdf.h"
#include "platform/fs/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <sys/stat.h>
#include <wx/cmndata.h>

namespace
{

bool NonEmptyFile(const std::string& strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string WithExtension(const std::string& strPath, const std::string& strExt)
{
    const std::string name = files::BaseName(strPath);
    const std::string::size_type dot = name.rfind('.');
    const std::string stem = strPath.substr(0, strPath.size() - name.size() +
                                                   (dot == std::string::npos ? name.size() : dot));
    return stem + strExt;
}

// An argument set of the PDF runs: alpha bits, resolution and device.
CGhostscriptArgs MakeArgs(int iAlphaBits, int iResolution, int device, bool bPoll)
{
    CGhostscriptArgs args;
    args.m_nTextAlphaBits = iAlphaBits;
    args.m_nGraphicAlphaBits = iAlphaBits;
    args.m_nResolution = iResolution;
    args.m_device = device;
    if (bPoll)
        args.m_pfnPoll = GsPollPumpMessages;
    return args;
}

// A file the run reads, after "-f": the interpreter takes an argument that
// begins with '-' or '@' for a switch or an argument file, so such a
// relative name gets "./" first. The run may read exactly its input files.
void AddInputFile(CGhostscriptArgs& args, const std::string& strPath)
{
    const bool bLooksLikeSwitch = !strPath.empty() && (strPath[0] == '-' || strPath[0] == '@');
    const std::string file = bLooksLikeSwitch ? "./" + strPath : strPath;
    args.AddArg(file);
    args.AddReadablePath(file);
}

void LogFailure(const char* pszRun, const std::string& strPath)
{
    std::string errors = GsStderr();
    if (errors.size() > 400)
        errors.resize(400);
    std::replace(errors.begin(), errors.end(), '\n', ' ');
    GetDebugLog().Write("CImageIO::%s %s failed: %s", pszRun, strPath.c_str(), errors.c_str());
}

// One run that writes strOutput; TRUE when the interpreter returned 0 and the
// file has content once the interpreter has ended (pdfwrite finishes its file
// only then).
bool RunToFile(CGhostscriptArgs& args, const std::string& strOutput, const char* pszRun,
               const std::string& strPath)
{
    args.SetOutputFile(strOutput);
    bool ok;
    {
        CGhostscript gs(args);
        ok = !gs.Failed();
    }
    ok = ok && NonEmptyFile(strOutput);
    if (!ok)
        LogFailure(pszRun, strPath);
    return ok;
}

// PDF documents are worked with only where the interpreter can show them.
bool PdfAllowed(const std::string& strPath, const char* pszOperation)
{
    if (IsGhostscriptAvailable())
        return true;
    GetDebugLog().Write("CImageIO::%s %s: no Ghostscript library", pszOperation, strPath.c_str());
    return false;
}

// Opens a document that is to be changed: readable, undamaged, not encrypted,
// with pages.
bool OpenForChange(CPdfFile& pdf, const std::string& strPath, const char* pszOperation)
{
    const char* why = nullptr;
    if (!pdf.Open(strPath))
        why = pdf.Error().c_str();
    else if (pdf.IsDamaged())
        why = "damaged";
    else if (pdf.IsEncrypted())
        why = "encrypted";
    else if (pdf.GetPageCount() <= 0)
        why = "no pages";
    if (!why)
        return true;
    GetDebugLog().Write("CImageIO::%s %s cannot be changed: %s", pszOperation, strPath.c_str(),
                        why);
    return false;
}

// The progress of writing a new document of iPages pages, page by page.
class CWriteProgress
{
  public:
    CWriteProgress(CPageProgress* pProgress, int iPages) : m_pProgress(pProgress), m_iPages(iPages)
    {
        if (m_pProgress)
            m_pProgress->Begin(iPages);
    }
    ~CWriteProgress()
    {
        if (m_pProgress)
            m_pProgress->End();
    }
    std::function<void(int)> Reporter()
    {
        if (!m_pProgress)
            return {};
        return [this](int percent) { StepTo(m_iPages * percent / 100); };
    }
    void StepTo(int iPages)
    {
        while (m_pProgress && m_iShown < std::min(iPages, m_iPages))
        {
            m_pProgress->Step(m_iShown, m_iPages); // no Cancel: the write cannot stop half-way
            ++m_iShown;
        }
    }
    void Done() { StepTo(m_iPages); }

  private:
    CPageProgress* m_pProgress;
    int m_iPages;
    int m_iShown = 0;
};

// Deletes the files it holds when it goes, unless they were released.
class CTempFiles
{
  public:
    ~CTempFiles()
    {
        for (const std::string& path : m_paths)
            if (!path.empty())
                ::unlink(path.c_str());
    }
    const std::string& Add(const std::string& strPath)
    {
        m_paths.push_back(strPath);
        return m_paths.back();
    }

  private:
    std::list<std::string> m_paths; // references to its entries stay valid
};

} // namespace

std::string CImageIO::ExtractTaggedValue(const std::string& strText, const std::string& strOpen,
                                         const std::string& strClose)
{
    if (strOpen.empty())
        return std::string();
    const std::string::size_type open = strText.rfind(strOpen);
    if (open == std::string::npos)
        return std::string();
    const std::string::size_type start = open + strOpen.size();
    const std::string::size_type close = strText.find(strClose, start);
    if (close == std::string::npos)
        return std::string();
    return strText.substr(start, close - start);
}

CPageProgress* CImageIO::RunProgress()
{
    if (m_pProgress)
        return m_pProgress;
    if (!m_bShowProgress)
        return nullptr;
    if (!m_pOwnProgress)
        m_pOwnProgress = MakePopupPageProgress(false);
    return m_pOwnProgress.get();
}

int CImageIO::GetPdfPageCount(const std::string& strPath)
{
    if (!PdfAllowed(strPath, "GetPageCount"))
        return kUnreadable;
    CPdfFile pdf;
    if (!pdf.Open(strPath))
    {
        GetDebugLog().Write("CImageIO::GetPageCount %s failed: %s", strPath.c_str(),
                            pdf.Error().c_str());
        return kUnreadable;
    }
    // A repaired file in which no page was found is a damaged one, not an empty one.
    if (pdf.GetPageCount() == 0 && pdf.IsDamaged())
        return kUnreadable;
    return pdf.GetPageCount();
}

bool CImageIO::GetPdfProperties(const std::string& strPath, CMultiPageBitmap* pImage)
{
    if (!pImage || !PdfAllowed(strPath, "GetPdfProperties"))
        return false;
    CPdfFile pdf;
    if (!pdf.Open(strPath))
    {
        GetDebugLog().Write("CImageIO::GetPdfProperties %s failed: %s", strPath.c_str(),
                            pdf.Error().c_str());
        return false;
    }
    const struct
    {
        const char* m_pszKey;
        imaging::PROPID m_id;
    } items[] = {
        {"/Title", 269},  {"/Creator", 305}, {"/CreationDate", 306},
        {"/Author", 315}, {"/Subject", 270},
    };
    for (const auto& item : items)
    {
        std::string value = pdf.GetInfo(item.m_pszKey);
        if (value.empty())
            continue;
        if (item.m_id == 306)
            value = ConvertPdfDate(value); // an unusable date stays, as an empty text
        // ASCII items end at their first NUL; what follows it is not text.
        value.resize(std::strlen(value.c_str()));
        std::vector<char> text(value.begin(), value.end());
        text.push_back('\0');
        imaging::PropertyItem prop{};
        prop.id = item.m_id;
        prop.type = imaging::PropertyTagTypeASCII;
        prop.length = std::uint32_t(text.size());
        prop.value = text.data();
        pImage->SetPropertyItem(&prop);
    }
    return true;
}

std::unique_ptr<CMultiPageBitmap> CImageIO::LoadPdfPage(const std::string& strPath, int iPage)
{
    if (iPage < 0)
        return nullptr;
    const int depth = ReadSetting(settings::PDFColorDepth, 1);
    const int resolution = std::clamp(ReadSetting(settings::PDFResolution, 200), 1, 300);
    int device;
    switch (depth)
    {
    case 1:
        device = gsDeviceTiffG4;
        break;
    case 4:
        device = gsDeviceBmp16;
        break;
    case 8:
        device = gsDeviceBmp256;
        break;
    default:
        device = gsDeviceBmp16m;
        break;
    }
    std::vector<std::uint8_t> image;
    {
        CTempFiles temp;
        const std::string& strImage = temp.Add(GetTempFileName());
        if (strImage.empty())
            return nullptr;
        CGhostscriptArgs args = MakeArgs(4, resolution, device, m_bShowProgress);
        const std::string page = std::to_string(iPage + 1);
        args.AddArg("-q");
        args.AddArg("-dFirstPage=" + page);
        args.AddArg("-dLastPage=" + page);
        args.AddArg("-f");
        AddInputFile(args, strPath);
        if (RunToFile(args, strImage, "LoadPage", strPath))
        {
            std::ifstream in(strImage, std::ios::binary);
            image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (image.empty())
    {
        // A depth the interpreter cannot render is tried at the next one up;
        // a run that was stopped would only be stopped again.
        if (GsRunStopped())
            return nullptr;
        int next = 0;
        if (depth == 1)
            next = 4;
        else if (depth == 4)
            next = 8;
        else if (depth == 8)
            next = 24;
        if (next == 0)
            return nullptr;
        WriteSetting(settings::PDFColorDepth, next);
        auto retry = LoadPdfPage(strPath, iPage);
        WriteSetting(settings::PDFColorDepth, depth);
        return retry;
    }
    auto bitmap = CMultiPageBitmap::FromStream(image);
    if (bitmap && m_bReadDocumentInfo)
        GetPdfProperties(strPath, bitmap.get());
    return bitmap;
}

bool CImageIO::WritePdfDocument(const std::string& strPath, const std::string& strBytes, int iPages,
                                const char* pszOperation)
{
    CPdfFile check;
    const char* why = nullptr;
    if (strBytes.empty() || !check.OpenBytes(strBytes, strPath))
        why = "the new document cannot be read";
    else if (check.IsDamaged())
        why = "the new document is damaged";
    else if (check.GetPageCount() != iPages)
        why = "the new document has other pages";
    else if (!files::WriteFileAtomically(strPath, strBytes))
        why = std::strerror(errno);
    if (!why)
        return true;
    GetDebugLog().Write("CImageIO::%s %s failed: %s", pszOperation, strPath.c_str(), why);
    return false;
}

bool CImageIO::AppendPdfFile(const std::string& strPath, const std::string& strSource)
{
    if (!PdfAllowed(strPath, "AppendFile"))
        return false;
    // A TIFF source is converted in memory; a PDF one must be whole.
    CPdfFile source;
    std::string converted;
    const bool bTiffSource = GetDocumentType(strSource) == typeTIFF;
    if (bTiffSource)
    {
        std::string error;
        if (!MakePdfFromTiff(strSource, GetPdfProducerPrefix(), converted, error))
        {
            GetDebugLog().Write("CImageIO::AppendFile %s cannot be converted: %s",
                                strSource.c_str(), error.c_str());
            return false;
        }
        source.OpenBytes(converted, strSource);
    }
    else
        source.Open(strSource);
    if (source.GetPageCount() <= 0 || source.IsDamaged())
    {
        GetDebugLog().Write("CImageIO::AppendFile %s cannot be read: %s", strSource.c_str(),
                            source.GetPageCount() < 0 ? source.Error().c_str() : "damaged");
        return false;
    }
    // A missing document is made of the source's pages.
    CPdfFile document;
    if (!IsMissingOrEmpty(strPath))
    {
        if (!OpenForChange(document, strPath, "AppendFile"))
            return false;
    }
    else if (bTiffSource)
        return WritePdfDocument(strPath, converted, source.GetPageCount(), "AppendFile");
    else
        document.OpenEmpty();
    const int pages = document.GetPageCount() + source.GetPageCount();
    std::string bytes;
    {
        CWriteProgress progress(RunProgress(), pages);
        if (!document.AppendPages(source) || !document.Write(bytes, progress.Reporter()))
        {
            GetDebugLog().Write("CImageIO::AppendFile %s failed: %s", strPath.c_str(),
                                document.Error().c_str());
            bytes.clear();
        }
        else
            progress.Done();
    }
    m_pOwnProgress.reset();
    return !bytes.empty() && WritePdfDocument(strPath, bytes, pages, "AppendFile");
}

// The document with only the pages of order, in that order.
bool CImageIO::KeepPdfPages(const std::string& strPath, const std::vector<int>& order,
                            const char* pszOperation)
{
    CPdfFile document;
    if (!OpenForChange(document, strPath, pszOperation))
        return false;
    for (int index : order)
        if (index < 0 || index >= document.GetPageCount())
        {
            GetDebugLog().Write("CImageIO::%s::no page %d", pszOperation, index);
            return false;
        }
    const int pages = int(order.size());
    std::string bytes;
    {
        CWriteProgress progress(RunProgress(), pages);
        if (!document.KeepPages(order) || !document.Write(bytes, progress.Reporter()))
        {
            GetDebugLog().Write("CImageIO::%s %s failed: %s", pszOperation, strPath.c_str(),
                                document.Error().c_str());
            bytes.clear();
        }
        else
            progress.Done();
    }
    m_pOwnProgress.reset();
    return !bytes.empty() && WritePdfDocument(strPath, bytes, pages, pszOperation);
}

bool CImageIO::DeletePdfPage(const std::string& strPath, int iPage)
{
    if (!PdfAllowed(strPath, "DeletePage"))
        return false;
    const std::vector<int> order = PagesKeptByDelete(GetPdfPageCount(strPath), iPage);
    return !order.empty() && KeepPdfPages(strPath, order, "DeletePage");
}

bool CImageIO::SortPdfPages(const std::string& strPath, int cPages, const std::vector<int>& order)
{
    if (!PdfAllowed(strPath, "SortPages"))
        return false;
    if (cPages <= 0 || std::size_t(cPages) != order.size())
        return false;
    return KeepPdfPages(strPath, order, "SortPages");
}

bool CImageIO::ConvertPdfToTiff(const std::string& strSource, const std::string& strTarget,
                                bool bDeleteSource)
{
    const std::string strFinal = strTarget.empty() ? WithExtension(strSource, ".tif") : strTarget;
    // A damaged source is not handed to the interpreter, which could lose
    // pages in its repair or never finish.
    CPdfFile source;
    if (!PdfAllowed(strSource, "ConvertPdfToTiff") || !source.Open(strSource) ||
        source.IsDamaged() || source.GetPageCount() <= 0)
    {
        GetDebugLog().Write("CImageIO::ConvertPdfToTiff %s cannot be read: %s", strSource.c_str(),
                            source.GetPageCount() < 0 ? source.Error().c_str() : "damaged");
        return false;
    }
    CTempFiles temp;
    const std::string& strOutput = temp.Add(GetSiblingTempFileName(strFinal));
    if (strOutput.empty())
        return false;
    CGhostscriptArgs args = MakeArgs(4, 72, gsDeviceTiff24nc, true);
    args.AddArg("-q");
    args.AddArg("-f");
    AddInputFile(args, strSource);
    if (!RunToFile(args, strOutput, "ConvertPdfToTiff", strSource))
        return false;
    if (GetTiffPageCount(strOutput) != source.GetPageCount())
    {
        GetDebugLog().Write("CImageIO::ConvertPdfToTiff %s: the pages did not all come out",
                            strSource.c_str());
        return false;
    }
    if (!ReplaceDocument(strOutput, strFinal))
        return false;
    if (bDeleteSource && !files::SameFile(strSource, strFinal))
        DeleteFile(strSource);
    return true;
}

bool CImageIO::Print(const wxPrintDialogData& data, const std::string& strPath)
{
    const CPrintJob job = BuildPrintJob(data, 0);
    int last = job.m_iLastPage;
    if (last <= 0)
        last = GetPdfPageCount(strPath);
    if (job.m_iFirstPage < 1 || last < job.m_iFirstPage)
        return false;
    // The page range as a PDF of its own, private to this user, which the
    // print system reads when the job is submitted.
    CTempFiles temp;
    const std::string& strRange = temp.Add(GetTempFileName());
    if (strRange.empty())
        return false;
    // A vector device takes no anti-aliasing: alpha bits 1.
    CGhostscriptArgs args = MakeArgs(1, 72, gsDevicePdfWrite, m_bShowProgress);
    args.AddArg("-dPrinted");
    args.AddArg("-q");
    if (!job.m_strPageList.empty())
        args.AddArg("-sPageList=" + job.m_strPageList);
    else
    {
        args.AddArg("-dFirstPage=" + std::to_string(job.m_iFirstPage));
        args.AddArg("-dLastPage=" + std::to_string(last));
    }
    args.AddArg("-f");
    AddInputFile(args, strPath);
    if (!RunToFile(args, strRange, "Print", strPath))
        return false;
    // Printing to a file: the pages go there as they are.
    if (!job.m_strOutputFile.empty())
        return files::ReplaceFile(strRange, job.m_strOutputFile);
    const int id =
        SubmitPrintFile(job.m_strPrinter, strRange, files::BaseName(strPath), job.m_options);
    if (id <= 0)
        GetDebugLog().Write("CImageIO::Print %s: the print system refused the job",
                            strPath.c_str());
    return id > 0;
}
