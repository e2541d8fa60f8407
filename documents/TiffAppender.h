#pragma once
// Pages added at the end of a TIFF document so that a crash at any moment
// leaves either the old document or the complete new one.
//
// libtiff links each new page by writing its offset into the directory
// before it. Here the one link that reaches into the old document is held
// back: no byte of the old document changes while the pages are written;
// Commit syncs their data and only then writes that link, one write that
// adds every new page at once, and syncs again. A kill before that write
// leaves the old pages (with the unlinked new data after them); Abandon cuts
// the new data off again. A document that does not exist yet is built in a
// hidden sibling and renamed into place when it is complete.

#include "documents/TiffFile.h"

#include <cstdint>
#include <memory>
#include <string>

class CTiffAppender
{
  public:
    CTiffAppender();
    // Abandons what was not committed.
    ~CTiffAppender();
    CTiffAppender(const CTiffAppender&) = delete;
    CTiffAppender& operator=(const CTiffAppender&) = delete;

    // FALSE when the document cannot be read (a damaged directory chain) or
    // written, or when the path is something other than a file.
    bool Open(const std::string& strPath);
    // The handle new pages are written to (each one a TIFFWriteDirectory).
    TIFF* Tiff() const { return m_tif.get(); }
    // Pages the document had when it was opened.
    int ExistingPages() const { return m_iExisting; }
    // Writes and syncs the new pages, then links them; iNewPages is how
    // many there must be. FALSE (the document left as it was) when any of
    // it fails.
    bool Commit(int iNewPages);
    // Leaves the document as it was.
    void Abandon();
    // For a scratch file that nothing reads after a restart: Commit writes
    // in the same order but syncs nothing.
    void SkipSyncs() { m_bSync = false; }

    // The document's file, as the handle reads and writes it.
    struct CFile;

  private:
    std::string m_strPath;
    std::string m_strTemp; // the new document's sibling, when there was none
    std::unique_ptr<CFile> m_pFile;
    TiffPtr m_tif;
    int m_iExisting = 0;
    bool m_bSync = true;
};
