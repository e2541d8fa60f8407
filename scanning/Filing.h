#pragma once
// Filing scanned pages: the temporary multi-page TIFF of a scan becomes a new
// document, is added to the current document (collated when the user asks),
// or replaces the current document's last page; and the pages of another
// image file are appended to the current document.
//
// Every step is checked. A document is changed only once its new content is
// complete; when a step fails the user is told, the scanned pages stay in
// their temporary file, and the caller treats nothing as filed.

#include "scanning/BatchJobItem.h"
#include "scanning/ScanPlan.h"

#include <functional>
#include <string>
#include <wx/string.h>

class wxWindow;

// What becomes of a document the user agreed to overwrite.
enum class ReplaceMode
{
    None,
    Recycle, // moved to the trash once the new document is complete
    Delete,  // replaced by the new document
};

struct CFilingJob
{
    std::string m_strDocument;    // where the document is, or goes
    std::string m_strScanned;     // the temporary TIFF with the scanned pages
    int m_iPages = 0;             // pages in it
    int m_iCommand = kCmdScanNew; // kCmdAppend and kCmdRescanLastPage add to the document
    ReplaceMode m_replace = ReplaceMode::None;
};

struct CFilingResult
{
    bool m_bFiled = false; // the document was written
    int m_iViewPage = 0;   // the first new page (0-based)
};

// Files the scanned pages. The temporary TIFF is gone when they were filed
// and kept (the user was told where) when they were not.
CFilingResult FileScannedPages(const CFilingJob& job, wxWindow* pParent);

// Appends every page of strSource (TIFF, BMP, PNG, JPEG, GIF, or PDF with
// Ghostscript) to the document; pages of another type go through a
// temporary TIFF in a depth the page writer takes. Cancel in the progress
// leaves the document as it was and tells nothing.
CFilingResult AppendPagesFromFile(const std::string& strDocument, const std::string& strSource,
                                  wxWindow* pOwner);

// The file dialog's filter for "Append pages from a file...", each pattern
// in both cases; PDF only with Ghostscript.
wxString AppendFromFileWildcard(bool bGhostscript);

// The post-processing runner lives in a folder above this one; the program
// installs it, tests install their own. It is given every filed document.
using PostProcessingRunner =
    std::function<void(const std::string& strDocument, const CBatchJobItem& fields)>;
void SetPostProcessingRunner(PostProcessingRunner runner);
void RunPostProcessingFor(const std::string& strDocument, const CBatchJobItem& fields);
