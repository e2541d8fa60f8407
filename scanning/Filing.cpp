/*
 * Turns a temporary scan into a filed document or adds pages to an existing one, and reports
 * whether the document was written and which page to show. FileScannedPages counts the document's
 * pages first, then either appends through CImageIO or leaves a new or replaced document to
 * PlaceNewDocument. AppendPagesFromFile joins files of one type directly and otherwise converts
 * page by page into a temporary TIFF, which is appended in one step. The post-processing runner is
 * one slot for the whole process; the filing functions do not call it, so their callers go through
 * RunPostProcessingFor.
 */
#include "scanning/Filing.h"

#include "controls/ProgressPopup.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "scanning/FileOperations.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <wx/utils.h>

namespace
{

wxString FromPath(const std::string& path)
{
    return wxString::FromUTF8(path);
}

void Tell(const wxString& text, wxWindow* pParent)
{
    prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONERROR, pParent);
}

// The scanned pages could not be filed: they stay where they are.
void TellKept(unsigned id, const CFilingJob& job, wxWindow* pParent)
{
    GetDebugLog().Write("ProcessScannedPages::kept %s", job.m_strScanned.c_str());
    Tell(res::Format(id, {FromPath(job.m_strDocument), FromPath(job.m_strScanned)}), pParent);
}

// Puts a complete new document in place of whatever is at the path. An old
// document goes to the trash unless the user asked to have it replaced.
bool PlaceNewDocument(const CFilingJob& job, int type, wxWindow* pParent)
{
    GetDebugLog().Write("ProcessScannedPages::dt=%d", type);
    const std::string& doc = job.m_strDocument;
    std::string staged = job.m_strScanned;
    if (type == CImageIO::typePDF)
    {
        // The PDF is converted into a temporary sibling, so a failed conversion costs neither the
        // old document nor the scan. For other types the scan file itself is what gets moved.
        staged = CImageIO::GetSiblingTempFileName(doc);
        CImageIO io(CImageIO::typeTIFF, true);
        if (staged.empty() ||
            !io.ConvertFile(CImageIO::typeTIFF, CImageIO::typePDF, job.m_strScanned, staged, false))
        {
            if (!staged.empty())
                CImageIO::DeleteFile(staged);
            TellKept(9101, job, pParent);
            return false;
        }
    }
    // A filed document gets the mode of a new file of the user's; one that
    // replaces a document keeps that document's mode.
    struct stat old;
    // Read before the old document can go to the trash, after which stat would no longer find its
    // mode.
    const mode_t mode = ::stat(doc.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : mode_t(files::NewFileMode());
    // This comes after the conversion, so the old document leaves its place only when staged is
    // complete. An existing file is recycled for ReplaceMode::None too; with Delete it stays at
    // the path and the placing step overwrites it.
    if (files::FileExists(doc) && job.m_replace != ReplaceMode::Delete && !RecycleFile(doc))
    {
        // Never destroyed without a copy to go back to: both stay.
        if (staged != job.m_strScanned)
            CImageIO::DeleteFile(staged);
        TellKept(9131, job, pParent);
        return false;
    }
    // The scan's pages were written without syncs: they are on disk before
    // the rename makes them the document.
    bool bPlaced = type == CImageIO::typePDF ? CImageIO::ReplaceDocument(staged, doc)
                                             : files::SyncFile(staged) &&
                                                   MoveFileWithFallback(staged, doc);
    if (!bPlaced)
    {
        if (staged != job.m_strScanned)
            CImageIO::DeleteFile(staged);
        TellKept(9101, job, pParent);
        return false;
    }
    // The document is already in place here, so a mode that cannot be set is logged and does not
    // undo the filing.
    if (::chmod(doc.c_str(), mode) != 0)
        GetDebugLog().Write("ProcessScannedPages::mode of %s stays, 0x%08x", doc.c_str(),
                            unsigned(errno));
    // Only a PDF leaves the scanned TIFF behind; for other types the move has already dealt with
    // it.
    if (staged != job.m_strScanned)
        DeleteFileWithMessage(job.m_strScanned);
    return true;
}

} // namespace

CFilingResult FileScannedPages(const CFilingJob& job, wxWindow* pParent)
{
    CFilingResult result;
    const std::string& doc = job.m_strDocument;
    GetDebugLog().Write("ProcessScannedPages::strPath=%s", doc.c_str());
    GetDebugLog().Write("ProcessScannedPages::m_iLastButton=%d", job.m_iCommand);
    // Without pages or a path the result is "not filed", with no message and the scan untouched.
    if (job.m_iPages <= 0 || doc.empty())
        return result;

    const int type = CImageIO::GetDocumentType(doc);
    CImageIO io(type, true);
    const bool bRescan = job.m_iCommand == kCmdRescanLastPage;
    const bool bAppend = job.m_iCommand == kCmdAppend || bRescan;
    // A new scan does not look at what is at the path: cnt stays 0, which leads past the append
    // branch to PlaceNewDocument.
    const int cnt = bAppend ? io.GetPageCount(doc) : 0;
    if (cnt == CImageIO::kUnreadable)
    {
        // A document is never replaced because it could not be read.
        TellKept(9130, job, pParent);
        return result;
    }

    if (bAppend && cnt > 0 && !(bRescan && cnt == 1))
    {
        // The new pages go in first: nothing of the document is removed
        // before its replacement is there.
        if (!io.AppendFile(doc, job.m_strScanned))
        {
            TellKept(9102, job, pParent);
            return result;
        }
        DeleteFileWithMessage(job.m_strScanned);
        result.m_bFiled = true;
        // Pages count from 0, so the old page count is the index of the first new page: after
        // appending to 3 pages the view goes to page 3.
        result.m_iViewPage = cnt;
        if (bRescan)
        {
            // Rescanning a 3-page document puts the new pages at 3 and up; deleting old page 2
            // moves them down, so the view page becomes 2. If the deletion fails, the document is
            // still filed, with the old page kept and the view at 3.
            if (io.DeletePage(doc, cnt - 1))
                result.m_iViewPage = cnt - 1;
            else
                Tell(res::Format(9103, {FromPath(doc)}), pParent);
            return result;
        }
        GetDebugLog().Write("ProcessScannedPages::iViewPage=%d", result.m_iViewPage);
        bool bPrompt = ReadSetting(settings::PromptToCollatePages, 1) != 0;
        bool bReverse = ReadSetting(settings::CollatePagesInReverseOrder, 1) != 0;
        if (bPrompt && job.m_iPages > 1 &&
            prompt::MessageBox(res::String(1007), prompt::MB_YESNO | prompt::MB_ICONQUESTION,
                               pParent) == prompt::IDYES)
        {
            // The new pages are already in the document, so a failed sort is reported but the
            // result stays filed, with the pages in appended order.
            std::vector<int> order = CollationOrder(cnt, job.m_iPages, bReverse);
            if (!io.SortPages(doc, int(order.size()), order))
                Tell(res::Format(9105, {FromPath(doc)}), pParent);
        }
        return result;
    }

    // A new document, also for an append or rescan that finds no page; the
    // rescan of a one-page document replaces it through the trash (a damaged
    // document may hold more than the page its repair found).
    CFilingJob placed = job;
    if (bRescan && cnt == 1)
        placed.m_replace = ReplaceMode::Recycle;
    if (!PlaceNewDocument(placed, type, pParent))
        return result;
    result.m_bFiled = true;
    result.m_iViewPage = 0;
    return result;
}

CFilingResult AppendPagesFromFile(const std::string& strDocument, const std::string& strSource,
                                  wxWindow* pOwner)
{
    CFilingResult result;
    wxBusyCursor wait;
    const int docType = CImageIO::GetDocumentType(strDocument);
    CImageIO docIO(docType, true);
    const int before = docIO.GetPageCount(strDocument);
    const int srcType = CImageIO::GetDocumentType(strSource);
    // Result is captured by reference and still says "not filed" wherever this is called, so the
    // callers can return it directly.
    auto fail = [&]
    {
        Tell(res::Format(9104, {FromPath(strSource), FromPath(strDocument)}), pOwner);
        return result;
    };
    if (before == CImageIO::kUnreadable)
    {
        Tell(res::Format(9132, {FromPath(strDocument)}), pOwner);
        return result;
    }

    // Files of one type need no conversion, so this path has no progress window and no Cancel.
    if (srcType == docType)
    {
        if (!docIO.AppendFile(strDocument, strSource))
            return fail();
        result.m_bFiled = true;
        result.m_iViewPage = before;
        return result;
    }

    CImageIO srcIO(srcType, true);
    CImageIO tiffIO(CImageIO::typeTIFF, true);
    tiffIO.m_bScratchTarget = true;
    const int m = srcIO.GetPageCount(strSource);
    if (m <= 0)
        return fail();
    // The pages are collected here and the document is changed only by the single append after the
    // loop. A cancel or an unreadable page halfway therefore leaves it as it was.
    std::string temp = GetTempFileNameWithExt(".tif");
    if (temp.empty())
        return fail();
    CProgressPopup popup;
    popup.Create(pOwner, res::String(122));
    popup.RunModal(res::String(122));
    popup.SetRange(0, m, 1);
    bool bCancelled = false;
    bool bRead = true;
    for (int i = 0; i < m && bRead; ++i)
    {
        popup.SetText(res::Format(169, {wxString::Format("%d", i + 1), wxString::Format("%d", m)}));
        popup.StepIt();
        // Checked before the page is loaded, so Cancel takes effect between pages. A pump that
        // returns false is treated as Cancel too.
        if (!popup.PumpMessages(true) || popup.m_bCancelled)
        {
            bCancelled = true;
            break;
        }
        std::unique_ptr<CMultiPageBitmap> page = srcIO.LoadPage(strSource, i);
        if (!page)
        {
            bRead = false;
            break;
        }
        imaging::PixelFormat format = page->GetPixelFormat();
        std::unique_ptr<imaging::Bitmap> converted;
        imaging::Bitmap* pPixels = page.get();
        if (format != imaging::PixelFormat1bppIndexed &&
            format != imaging::PixelFormat8bppIndexed && format != imaging::PixelFormat24bppRGB)
        {
            // Other depths become 24-bit colour, which the page writer takes.
            imaging::Rect all{0, 0, int(page->GetWidth()), int(page->GetHeight())};
            converted = page->Clone(all, imaging::PixelFormat24bppRGB);
            if (!converted)
            {
                bRead = false;
                break;
            }
            pPixels = converted.get();
        }
        std::unique_ptr<CMultiPageBitmap> out;
        if (converted)
        {
            // The writer takes a page bitmap: copy the converted rows into one.
            out = std::make_unique<CMultiPageBitmap>(int(converted->GetWidth()),
                                                     int(converted->GetHeight()),
                                                     imaging::PixelFormat24bppRGB);
            if (out->GetLastStatus() != imaging::Ok)
            {
                bRead = false;
                break;
            }
            imaging::BitmapData from, to;
            converted->LockBits(nullptr, imaging::ImageLockModeRead, imaging::PixelFormat24bppRGB,
                                &from);
            out->LockBits(nullptr, imaging::ImageLockModeWrite, imaging::PixelFormat24bppRGB, &to);
            // The strides of the two bitmaps may differ, so rows are copied singly and without
            // padding: a row of 5 pixels copies 15 bytes.
            for (unsigned y = 0; y < to.Height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(to.Scan0) + std::ptrdiff_t(y) * to.Stride,
                            static_cast<const std::uint8_t*>(from.Scan0) +
                                std::ptrdiff_t(y) * from.Stride,
                            std::size_t(to.Width) * 3);
            out->UnlockBits(&to);
            converted->UnlockBits(&from);
            // Copying rows carries pixels only; the resolution has to be set separately or the
            // page would lose its physical size.
            out->SetResolution(page->GetHorizontalResolution(), page->GetVerticalResolution());
            pPixels = out.get();
        }
        // From here on the page to write is the copy when a conversion took place, else the page
        // as loaded; pPixels refers to the same one.
        CMultiPageBitmap* pPage = out ? out.get() : page.get();
        if (pPixels->GetPixelFormat() == imaging::PixelFormat24bppRGB)
        {
            // Pages read from files hold blue, green, red; the writer takes
            // red, green, blue.
            imaging::BitmapData data;
            if (pPage->LockBits(nullptr, imaging::ImageLockModeRead | imaging::ImageLockModeWrite,
                                imaging::PixelFormat24bppRGB, &data) == imaging::Ok)
            {
                for (unsigned y = 0; y < data.Height; ++y)
                {
                    auto* p =
                        static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride;
                    // The swap is made in the loaded page, not in the source file: bytes 10, 20,
                    // 30 become 30, 20, 10.
                    for (unsigned x = 0; x < data.Width; ++x, p += 3)
                        std::swap(p[0], p[2]);
                }
                pPage->UnlockBits(&data);
            }
        }
        // The flag is false for the first page and true for later ones, so page 0 starts the TIFF
        // and the others are added. A failure clears bRead, which ends the loop.
        if (!tiffIO.SavePage(temp, pPage, i > 0))
            bRead = false;
    }
    popup.DestroyWindow();
    // Tested before bRead, so that a cancel returns quietly instead of reaching the error message.
    if (bCancelled)
    {
        CImageIO::DeleteFile(temp);
        return result;
    }
    // A TIFF that misses pages is not appended, because bRead is tested first. The temporary file
    // goes either way.
    bool bAppended = bRead && docIO.AppendFile(strDocument, temp);
    CImageIO::DeleteFile(temp);
    if (!bAppended)
        return fail();
    result.m_bFiled = true;
    result.m_iViewPage = before;
    return result;
}

wxString AppendFromFileWildcard(bool bGhostscript)
{
    std::vector<unsigned> ids = {32811, 32809, 32807, 32806, 32808};
    if (bGhostscript)
        ids.push_back(11);
    wxString wildcard;
    for (unsigned id : ids)
    {
        wxString entry = res::String(id);
        // The first bar separates the description from the patterns, so "PNG|*.png" becomes
        // "PNG|*.png;*.PNG"; further bars join the entries into one file dialog filter.
        wxString description = entry.BeforeFirst('|');
        wxString patterns = entry.AfterFirst('|');
        // GTK matches patterns with their case.
        wxString both = patterns + ";" + patterns.Upper();
        if (!wildcard.empty())
            wildcard += "|";
        wildcard += description + "|" + both;
    }
    return wildcard;
}

namespace
{

PostProcessingRunner& Runner()
{
    // A local static is created on first use, so a runner can be installed even while other static
    // objects are still being initialized.
    static PostProcessingRunner runner;
    return runner;
}

} // namespace

void SetPostProcessingRunner(PostProcessingRunner runner)
{
    Runner() = std::move(runner);
}

void RunPostProcessingFor(const std::string& strDocument, const CBatchJobItem& fields)
{
    // With no runner installed, or an empty one set, this does nothing.
    if (Runner())
        Runner()(strDocument, fields);
}
