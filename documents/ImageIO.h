#pragma once
// CImageIO: the one entry point for document files. A caller makes one on the
// stack for one operation, naming the document type it works on (every member
// operation dispatches on that type, not on the file name) and whether the
// operation may show progress and pump events.
//
// A document is never left half-written: new content is built in a temporary
// file next to the document and put in its place with one rename, only once
// it is complete. Operations report failure by their result and the log;
// none shows a message.

#include "platform/imaging/ImagingTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMultiPageBitmap;
class CPageProgress;
class wxPrintDialogData;
typedef struct tiff TIFF;

class CImageIO
{
  public:
    enum DocumentType
    {
        typeOther = 0, // any other image file, read only
        typePDF = 1,   // offered only with the Ghostscript library, which renders its pages
        typeTIFF = 2,  // multi-page TIFF
    };

    CImageIO(int documentType, bool bShowProgress);
    virtual ~CImageIO();

    // By the extension of the last path element, without regard to case.
    static int GetDocumentType(const std::string& strPath);
    static std::string GetDocumentTypeDescription(int type);
    static std::string GetDocumentTypeExtension(int type);
    // The types a document can be filed as: TIFF, then PDF.
    static void GetSupportedDocumentTypes(std::vector<int>& types);
    // "Settings"`DefaultDocumentType`; PDF only while Ghostscript is available.
    static int GetDefaultDocumentType();
    static void SetDefaultDocumentType(int type);

    // A new empty file "IMG*.tmp" in the private temporary folder; empty on failure.
    static std::string GetTempFileName();
    // A new empty hidden file next to strPath, for content that replaces it.
    static std::string GetSiblingTempFileName(const std::string& strPath);
    static bool DeleteFile(const std::string& strPath);
    // Moves strSource to strTarget without replacing; when that fails, copies
    // it over strTarget (through a temporary sibling and a rename) and deletes
    // the source. FALSE when the file is not at strTarget afterwards.
    static bool MoveFile(const std::string& strSource, const std::string& strTarget);
    // The replace rule: strNew (complete, in strPath's folder or anywhere)
    // takes strPath's place in one rename, with the old document's mode. The
    // old document stays when it fails.
    static bool ReplaceDocument(const std::string& strNew, const std::string& strPath);

    // What a PDF's producer entry begins with: the product name and the short version.
    static std::string GetPdfProducerPrefix();

    // A page of the document (0-based); null when it cannot be read.
    std::unique_ptr<CMultiPageBitmap> LoadPage(const std::string& strPath, int iPage);
    // Off: LoadPage gives a PDF page without the document's information (the
    // caller already has it from an earlier page).
    void SetReadDocumentInfo(bool bRead) { m_bReadDocumentInfo = bRead; }
    // Writes the page as a new document (bAppend off) or as its last page.
    bool SavePage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend);
    // What GetPageCount answers for a file that is there but cannot be read
    // as a document of the object's type (damaged, encrypted, another kind
    // of file, or PDF without the Ghostscript library): such a document must
    // never be taken for an empty or missing one.
    static constexpr int kUnreadable = -1;
    // The number of pages; 0 when there is no file at the path, or an empty
    // one (or a PDF without pages), kUnreadable when it cannot be read.
    int GetPageCount(const std::string& strPath);

    // Adds every page of strSource (a TIFF, or a PDF through its conversion)
    // at the end of the document; a missing document is created. When it
    // fails or is cancelled the document is left byte for byte as it was.
    bool AppendFile(const std::string& strPath, const std::string& strSource);
    // Removes one page; the only page of a document is never removed.
    bool DeletePage(const std::string& strPath, int iPage);
    // Rewrites the document with the pages order[0], order[1] ... (0-based,
    // repeats allowed); cPages must be the order's length.
    bool SortPages(const std::string& strPath, int cPages, const std::vector<int>& order);
    // Appends a copy of page iPage of in to out as page iOutPage (its
    // PageNumber): the compressed strips or tiles as they are, tags kept;
    // only a page whose compression libtiff cannot write is decoded and
    // written again. bCheckData: the page's data must also decode (pages from
    // outside the document). FALSE on any failed selection, read, write or
    // directory write.
    static bool CopyPage(TIFF* in, TIFF* out, int iPage, int iOutPage, bool bCheckData = false);

    // Progress of the page operations instead of the progress popup (which
    // they show when the object may show progress); not owned.
    void SetPageProgress(CPageProgress* pProgress) { m_pProgress = pProgress; }

    // TIFF to PDF needs no interpreter; PDF to TIFF renders every page
    // through the Ghostscript library.
    bool ConvertFile(int sourceType, int targetType, const std::string& strSource,
                     const std::string& strTarget, bool bDeleteSource);
    // With strTarget empty the PDF goes next to the source with the extension ".pdf".
    bool ConvertTiffToPdf(const std::string& strSource, const std::string& strTarget,
                          bool bDeleteSource);
    bool ConvertPdfToTiff(const std::string& strSource, const std::string& strTarget,
                          bool bDeleteSource);
    // The document information of a PDF as the page's text items (title,
    // creator, creation date, author, subject).
    bool GetPdfProperties(const std::string& strPath, CMultiPageBitmap* pImage);
    // The ids of those items.
    static constexpr imaging::PROPID kPdfInformationItems[] = {269, 305, 306, 315, 270};

    // Prints the dialog's page range of the document on the dialog's printer
    // with its copies and settings (PDF documents: the range is written to a
    // private PDF that the print system takes).
    bool Print(const wxPrintDialogData& data, const std::string& strPath);

    // What follows the last strOpen in strText up to the next strClose;
    // empty when either is missing.
    static std::string ExtractTaggedValue(const std::string& strText, const std::string& strOpen,
                                          const std::string& strClose);

    int m_documentType;
    bool m_bShowProgress;
    bool m_bReadDocumentInfo = true;
    // The pages written go to a temporary scan file of this process, which
    // nothing reads after a restart: they are not synced one by one (filing
    // syncs the file once, before it becomes a document).
    bool m_bScratchTarget = false;

  private:
    std::unique_ptr<CMultiPageBitmap> LoadTiffPage(const std::string& strPath, int iPage);
    bool SaveTiffPage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend);
    // Writes the page as the current directory of t.
    static bool WriteTiffPage(TIFF* t, CMultiPageBitmap* pImage);
    static bool ConvertPage(TIFF* in, TIFF* out, int iPage, int iOutPage);
    // The pages of a document of cPages that stay when iPage is deleted; none
    // when it may not be (out of range, or the only page).
    static std::vector<int> PagesKeptByDelete(int cPages, int iPage);
    // The document written again with the pages order[0], order[1] ...;
    // replaces it only when every page is in the new content.
    bool RewriteTiff(const std::string& strPath, const std::vector<int>& order, bool bProgress);
    bool SavePdfPage(const std::string& strPath, CMultiPageBitmap* pImage, bool bAppend);
    int GetTiffPageCount(const std::string& strPath);
    // No file, or an empty one: a document without pages.
    static bool IsMissingOrEmpty(const std::string& strPath);
    std::unique_ptr<CMultiPageBitmap> LoadPdfPage(const std::string& strPath, int iPage);
    int GetPdfPageCount(const std::string& strPath);
    bool AppendPdfFile(const std::string& strPath, const std::string& strSource);
    bool DeletePdfPage(const std::string& strPath, int iPage);
    bool SortPdfPages(const std::string& strPath, int cPages, const std::vector<int>& order);
    bool KeepPdfPages(const std::string& strPath, const std::vector<int>& order,
                      const char* pszOperation);
    // Puts a new PDF's bytes at strPath (one atomic write) once they read back
    // undamaged with exactly iPages pages; FALSE, with the file as it was,
    // otherwise.
    static bool WritePdfDocument(const std::string& strPath, const std::string& strBytes,
                                 int iPages, const char* pszOperation);
    // The progress of a run that cannot be cancelled: the caller's, or a
    // popup without Cancel when the object may show progress; may be null.
    CPageProgress* RunProgress();
    CPageProgress* StartProgress(int iPages);
    void EndProgress();

    CPageProgress* m_pProgress = nullptr;
    CPageProgress* m_pActiveProgress = nullptr;
    std::unique_ptr<CPageProgress> m_pOwnProgress;
};
