// CImageIO: PDF documents through the Ghostscript interpreter: page count and
// document information, pages rendered for display, merge, page removal,
// reorder, conversion to TIFF and printing. A run counts only when the
// interpreter returned 0 and its output file exists and is not empty; a
// document is replaced only by complete new content.

#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/Ghostscript.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "documents/PageProgress.h"
#include "documents/PdfPrint.h"
#include "documents/PdfPrograms.h"
#include "platform/fs/Files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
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

// The interpreter's "Page n" lines of a merge or reorder as page progress.
// A reorder has two passes over the pages (extract, then merge), so the text
// counts each page twice.
class CGsPageLines
{
  public:
    CGsPageLines(CPageProgress* pProgress, int iTotal, int iPasses)
        : m_pProgress(pProgress), m_iTotal(iTotal), m_iPasses(iPasses)
    {
    }
    ~CGsPageLines()
    {
        if (m_bBegun)
            m_pProgress->End();
    }
    void Listen(CGhostscriptArgs&)
    {
        if (m_pProgress)
            SetGsStdoutListener([this](const std::string& chunk) { Feed(chunk); });
    }
    void Feed(const std::string& chunk)
    {
        m_strLine += chunk;
        std::string::size_type end;
        while ((end = m_strLine.find('\n')) != std::string::npos)
        {
            OnLine(m_strLine.substr(0, end));
            m_strLine.erase(0, end + 1);
        }
    }

  private:
    void OnLine(const std::string& strLine)
    {
        if (ParseGsPageLine(strLine) <= 0)
            return;
        ++m_iSeen;
        if (!m_bBegun)
        {
            m_bBegun = true;
            m_pProgress->Begin(m_iTotal);
        }
        const int page = (m_iSeen + m_iPasses - 1) / m_iPasses;
        const int pages = (m_iTotal + m_iPasses - 1) / m_iPasses;
        m_pProgress->Step(std::min(page, pages) - 1, pages); // no Cancel: a run cannot stop
    }

    CPageProgress* m_pProgress;
    int m_iTotal;
    int m_iPasses;
    int m_iSeen = 0;
    bool m_bBegun = false;
    std::string m_strLine;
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
    CGhostscriptArgs args = MakeArgs(1, 72, gsDeviceBit, m_bShowProgress);
    args.AddArg("-q");
    args.AddArg("-dNODISPLAY");
    args.AddArg("-sPDFname=" + strPath);
    args.AddReadablePath(strPath);
    CGhostscript gs(args);
    if (gs.Failed() || gs.RunString(PdfPageCountProgram().c_str(), -1) != 0)
    {
        LogFailure("GetPageCount", strPath);
        return 0;
    }
    const std::string value = ExtractTaggedValue(GsStdout(), "<PageNumber>", "</PageNumber>");
    if (value.empty() || value.size() > 9 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(value);
}

bool CImageIO::GetPdfProperties(const std::string& strPath, CMultiPageBitmap* pImage)
{
    if (!pImage)
        return false;
    std::string output;
    {
        CGhostscriptArgs args = MakeArgs(1, 72, gsDeviceBit, m_bShowProgress);
        args.AddArg("-q");
        args.AddArg("-dNODISPLAY");
        args.AddArg("-sPDFname=" + strPath);
        args.AddReadablePath(strPath);
        CGhostscript gs(args);
        if (gs.Failed() || gs.RunString(PdfInfoProgram().c_str(), -1) != 0)
        {
            LogFailure("GetPdfProperties", strPath);
            return false;
        }
        output = GsStdout();
    }
    const struct
    {
        const char* m_pszKey;
        imaging::PROPID m_id;
    } items[] = {
        {"Title", 269}, {"Creator", 305}, {"CreationDate", 306}, {"Author", 315}, {"Subject", 270},
    };
    for (const auto& item : items)
    {
        const std::string key = item.m_pszKey;
        std::string value = ExtractTaggedValue(output, "<" + key + ">", "</" + key + ">");
        if (value.empty())
            continue;
        if (item.m_id == 306)
            value = ConvertPdfDate(value); // an unusable date stays, as an empty text
        else
            value = PdfTextToUtf8(value);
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
        // A depth the interpreter cannot render is tried at the next one up.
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

bool CImageIO::AppendPdfFile(const std::string& strPath, const std::string& strSource)
{
    CTempFiles temp;
    std::string strFrom = strSource;
    if (GetDocumentType(strSource) == typeTIFF)
    {
        const std::string& strConverted = temp.Add(GetTempFileName());
        if (strConverted.empty() || !ConvertTiffToPdf(strSource, strConverted, false))
            return false;
        strFrom = strConverted;
    }
    if (!files::IsRegularFile(strFrom))
        return false;
    // A missing document is created from the source alone.
    const bool bExisting = files::IsRegularFile(strPath);
    const std::string& strOutput = temp.Add(GetSiblingTempFileName(strPath));
    if (strOutput.empty())
        return false;

    // A source the interpreter finds no page in (it repairs what it can and
    // reports success) adds nothing: the merge would only rewrite the document.
    const int sourcePages = GetPdfPageCount(strFrom);
    const int documentPages = bExisting ? GetPdfPageCount(strPath) : 0;
    if (sourcePages <= 0 || (bExisting && documentPages <= 0))
        return false;
    CPageProgress* progress = RunProgress();
    bool ok;
    {
        CGhostscriptArgs args = MakeArgs(1, 72, gsDevicePdfWrite, m_bShowProgress);
        args.AddArg("-f");
        if (bExisting)
        {
            AddInputFile(args, strPath);
        }
        AddInputFile(args, strFrom);
        CGsPageLines lines(progress, documentPages + sourcePages, 1);
        lines.Listen(args);
        ok = RunToFile(args, strOutput, "AppendFile", strPath);
    }
    // Every page of both must be in the result.
    ok = ok && GetPdfPageCount(strOutput) == documentPages + sourcePages;
    m_pOwnProgress.reset();
    if (!ok)
        return false;
    return ReplaceDocument(strOutput, strPath);
}

bool CImageIO::DeletePdfPage(const std::string& strPath, int iPage)
{
    const int n = GetPdfPageCount(strPath);
    // A PDF without pages is no PDF: the last page is never removed.
    if (iPage < 0 || iPage >= n || n < 2)
        return false;
    CTempFiles temp;
    auto range = [&](const std::string& strOutput, int iFirst, int iLast)
    {
        CGhostscriptArgs args = MakeArgs(1, 72, gsDevicePdfWrite, m_bShowProgress);
        args.AddArg("-q");
        args.AddArg("-dFirstPage=" + std::to_string(iFirst));
        args.AddArg("-dLastPage=" + std::to_string(iLast));
        args.AddArg("-f");
        AddInputFile(args, strPath);
        return RunToFile(args, strOutput, "DeletePage", strPath);
    };
    const std::string& strFirst = temp.Add(GetSiblingTempFileName(strPath));
    if (strFirst.empty())
        return false;
    bool ok;
    if (iPage == 0)
        ok = range(strFirst, 2, n);
    else if (iPage == n - 1)
        ok = range(strFirst, 1, n - 1);
    else
    {
        const std::string& strSecond = temp.Add(GetTempFileName());
        ok = !strSecond.empty() && range(strFirst, 1, iPage) && range(strSecond, iPage + 2, n) &&
             AppendPdfFile(strFirst, strSecond);
    }
    return ok && ReplaceDocument(strFirst, strPath);
}

bool CImageIO::SortPdfPages(const std::string& strPath, int cPages, const std::vector<int>& order)
{
    const int n = GetPdfPageCount(strPath);
    if (cPages <= 0 || std::size_t(cPages) != order.size() || n <= 0)
        return false;
    for (int index : order)
        if (index < 0 || index >= n)
        {
            GetDebugLog().Write("CImageIO::SortPages::no page %d", index);
            return false;
        }
    CTempFiles temp;
    const std::string& strOutput = temp.Add(GetSiblingTempFileName(strPath));
    if (strOutput.empty())
        return false;
    CPageProgress* progress = RunProgress();
    bool ok = true;
    {
        CGsPageLines lines(progress, n + cPages, 2);
        // Each page on its own, then the pages merged in the new order.
        std::vector<std::string> pages;
        for (int i = 1; ok && i <= n; ++i)
        {
            pages.push_back(temp.Add(GetTempFileName()));
            CGhostscriptArgs args = MakeArgs(1, 72, gsDevicePdfWrite, m_bShowProgress);
            args.AddArg("-dFirstPage=" + std::to_string(i));
            args.AddArg("-dLastPage=" + std::to_string(i));
            args.AddArg("-f");
            AddInputFile(args, strPath);
            lines.Listen(args);
            ok = !pages.back().empty() && RunToFile(args, pages.back(), "SortPages", strPath);
        }
        if (ok)
        {
            CGhostscriptArgs args = MakeArgs(1, 72, gsDevicePdfWrite, m_bShowProgress);
            args.AddArg("-f");
            for (int index : order)
            {
                AddInputFile(args, pages[std::size_t(index)]);
            }
            lines.Listen(args);
            ok = RunToFile(args, strOutput, "SortPages", strPath);
        }
    }
    m_pOwnProgress.reset();
    return ok && ReplaceDocument(strOutput, strPath);
}

bool CImageIO::ConvertPdfToTiff(const std::string& strSource, const std::string& strTarget,
                                bool bDeleteSource)
{
    const std::string strFinal = strTarget.empty() ? WithExtension(strSource, ".tif") : strTarget;
    CTempFiles temp;
    const std::string& strOutput = temp.Add(GetSiblingTempFileName(strFinal));
    if (strOutput.empty())
        return false;
    CGhostscriptArgs args = MakeArgs(4, 72, gsDeviceTiff24nc, true);
    args.AddArg("-q");
    args.AddArg("-f");
    AddInputFile(args, strSource);
    if (!RunToFile(args, strOutput, "ConvertPdfToTiff", strSource) ||
        !ReplaceDocument(strOutput, strFinal))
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
