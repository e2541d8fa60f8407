#pragma once
// A PDF document read through libqpdf: its pages and document information,
// and the page operations that make a new document out of it. Page objects
// and their streams go into the new document as they are (no stream is
// decoded, recompressed or dropped), and the document information stays the
// document's own. None of the library's exceptions leaves this class: a
// failure is a result, with its reason in Error().

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPDF;

class CPdfFile
{
  public:
    CPdfFile();
    ~CPdfFile();
    CPdfFile(const CPdfFile&) = delete;
    CPdfFile& operator=(const CPdfFile&) = delete;

    // FALSE when it is no PDF the library can read, or one that needs a
    // password. A file the library had to repair opens, but IsDamaged.
    bool Open(const std::string& strPath);
    // The library reads strBytes in place: they must stay as they are while
    // the document is open.
    bool OpenBytes(const std::string& strBytes, const std::string& strName);
    // A new document without pages or document information.
    bool OpenEmpty();

    // -1 until a document is open.
    int GetPageCount() const { return m_iPages; }
    // Read only by repairing it (anything the library warned about): what
    // it found may not be all there is, so it is never changed.
    bool IsDamaged() const;
    bool IsEncrypted() const;
    // A text entry of the document information ("/Title" ...) as UTF-8;
    // empty when there is none.
    std::string GetInfo(const char* pszKey) const;

    // Adds every page of source at the end. The source must stay open until
    // the document is written.
    bool AppendPages(CPdfFile& source);
    // Keeps the pages order[0], order[1] ... in that order (0-based; a page
    // may come more than once, and pages not named go).
    bool KeepPages(const std::vector<int>& order);

    // The document as the bytes of a new file. FALSE when the document or a
    // source turned out damaged while it was read. progress, when given, is
    // called with the part written so far, 0 to 100.
    bool Write(std::string& strBytes, const std::function<void(int iPercent)>& progress = {});

    const std::string& Error() const { return m_strError; }

  private:
    bool Load(const char* pszWhat, const std::function<void(QPDF&)>& process);
    bool Fail(const char* pszWhat, const char* pszWhy);
    void CountPages();

    std::unique_ptr<QPDF> m_pPdf;
    std::vector<CPdfFile*> m_Sources;
    int m_iPages = -1;
    std::string m_strError;
};

// A PDF date ("D:YYYYMMDDHHmmSS" and a zone, fields from the right may be
// missing) as a TIFF DateTime "YYYY:MM:DD HH:MM:SS" in local time; empty when
// it gives no time from 1970 on.
std::string ConvertPdfDate(const std::string& strDate);

// A TIFF DateTime "YYYY:MM:DD HH:MM:SS" as a PDF date "D:YYYYMMDDHHmmSS";
// empty when the text is not of that form.
std::string TiffDateToPdf(const std::string& strDateTime);
