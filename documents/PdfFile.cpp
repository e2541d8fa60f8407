/*
 * Opens, rearranges and writes PDF documents through the qpdf library, and converts dates between
 * the PDF and TIFF forms. The three open methods share Load; AppendPages and KeepPages then change
 * the page list in memory, and Write produces the bytes. Exceptions caught while loading, changing
 * or writing end in Fail, which records the text and returns false. An appended source must stay
 * alive and loaded until the last Write, which goes back to it.
 */
#include "documents/PdfFile.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace
{

// The first warning, for the log: the library keeps them all.
std::string FirstWarning(QPDF& pdf)
{
    if (!pdf.anyWarnings())
        return std::string();
    std::vector<QPDFExc> warnings = pdf.getWarnings();
    return warnings.empty() ? std::string("damaged") : std::string(warnings.front().what());
}

} // namespace

CPdfFile::CPdfFile() = default;
CPdfFile::~CPdfFile() = default;

bool CPdfFile::Fail(const char* pszWhat, const char* pszWhy)
{
    m_strError = std::string(pszWhat) + ": " + pszWhy;
    return false;
}

void CPdfFile::CountPages()
{
    m_iPages = int(QPDFPageDocumentHelper(*m_pPdf).getAllPages().size());
}

// The previous document is dropped first, so a failed load leaves none open and a page count of
// -1. The new one becomes a member only once process has returned without an exception.
bool CPdfFile::Load(const char* pszWhat, const std::function<void(QPDF&)>& process)
{
    m_pPdf.reset();
    m_iPages = -1;
    try
    {
        auto pdf = std::make_unique<QPDF>();
        // Keeps warnings off the error output; they are still collected for IsDamaged and Write.
        pdf->setSuppressWarnings(true);
        process(*pdf);
        m_pPdf = std::move(pdf);
        CountPages();
    }
    catch (const std::exception& e)
    {
        m_pPdf.reset();
        m_iPages = -1;
        return Fail(pszWhat, e.what());
    }
    return true;
}

bool CPdfFile::Open(const std::string& strPath)
{
    return Load("open", [&](QPDF& pdf) { pdf.processFile(strPath.c_str()); });
}

bool CPdfFile::OpenBytes(const std::string& strBytes, const std::string& strName)
{
    // The library reads from the caller's buffer without copying it, so strBytes must stay
    // unchanged for as long as this document is open. strName only stands in for a file name in
    // messages.
    return Load("open", [&](QPDF& pdf)
                { pdf.processMemoryFile(strName.c_str(), strBytes.data(), strBytes.size()); });
}

bool CPdfFile::OpenEmpty()
{
    return Load("new", [](QPDF& pdf) { pdf.emptyPDF(); });
}

bool CPdfFile::IsDamaged() const
{
    // The library reads objects when they are needed, so this can turn true some time after a
    // successful open. Having no document also counts as damaged.
    return !m_pPdf || m_pPdf->anyWarnings();
}

bool CPdfFile::IsEncrypted() const
{
    return m_pPdf && m_pPdf->isEncrypted();
}

// The key is written with its slash, as in "/Title". A missing entry, a value that is not a string
// and a read error all give an empty string.
std::string CPdfFile::GetInfo(const char* pszKey) const
{
    if (!m_pPdf)
        return std::string();
    try
    {
        QPDFObjectHandle info = m_pPdf->getTrailer().getKey("/Info");
        if (!info.isDictionary())
            return std::string();
        QPDFObjectHandle value = info.getKey(pszKey);
        return value.isString() ? value.getUTF8Value() : std::string();
    }
    catch (const std::exception&)
    {
        return std::string();
    }
}

bool CPdfFile::AppendPages(CPdfFile& source)
{
    if (!m_pPdf || !source.m_pPdf)
        return Fail("append", "no document");
    try
    {
        // Attributes a page inherits from its page tree go with the page.
        source.m_pPdf->pushInheritedAttributesToPage();
        QPDFPageDocumentHelper pages(*m_pPdf);
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source.m_pPdf).getAllPages())
            pages.addPage(page, false);
        // Remembered for Write, which needs the source's PDF version and its warnings. The pointer
        // is not owned.
        m_Sources.push_back(&source);
        CountPages();
    }
    catch (const std::exception& e)
    {
        return Fail("append", e.what());
    }
    return true;
}

bool CPdfFile::KeepPages(const std::vector<int>& order)
{
    if (!m_pPdf)
        return Fail("pages", "no document");
    try
    {
        // Must come before the removal: a page taken out of its tree would lose the attributes it
        // inherits there, such as its size.
        m_pPdf->pushInheritedAttributesToPage();
        QPDFPageDocumentHelper helper(*m_pPdf);
        std::vector<QPDFPageObjectHelper> pages = helper.getAllPages();
        // All indexes are checked before the first page is removed, so a bad one leaves the page
        // list as it was.
        for (int index : order)
            if (index < 0 || std::size_t(index) >= pages.size())
                return Fail("pages", "no such page");
        // Take out every page, then add the wanted ones in order: for three pages, an order of 2,
        // 0, 0 gives the third page, the first, and a copy of the first. The handles in pages keep
        // the removed pages usable.
        for (QPDFPageObjectHelper& page : pages)
            helper.removePage(page);
        std::vector<bool> used(pages.size(), false);
        for (int index : order)
        {
            QPDFPageObjectHelper& page = pages[std::size_t(index)];
            // A page tree holds a page object once; a repeat is a copy of it
            // that shares its contents and resources.
            helper.addPage(used[std::size_t(index)] ? page.shallowCopyPage() : page, false);
            used[std::size_t(index)] = true;
        }
        CountPages();
    }
    catch (const std::exception& e)
    {
        return Fail("pages", e.what());
    }
    return true;
}

bool CPdfFile::Write(std::string& strBytes, const std::function<void(int iPercent)>& progress)
{
    strBytes.clear();
    if (!m_pPdf)
        return Fail("write", "no document");
    try
    {
        QPDFWriter writer(*m_pPdf);
        writer.setOutputMemory();
        // Every stream as it is in the file: nothing decoded, nothing compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        // Raises the output's version to the highest among the sources, since their pages may use
        // features of it.
        for (CPdfFile* source : m_Sources)
            writer.setMinimumPDFVersion(source->m_pPdf->getPDFVersion(),
                                        source->m_pPdf->getExtensionLevel());
        if (progress)
            writer.registerProgressReporter(
                std::make_shared<QPDFWriter::FunctionProgressReporter>(progress));
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        strBytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    }
    catch (const std::exception& e)
    {
        strBytes.clear();
        return Fail("write", e.what());
    }
    // Objects are read as they are written: damage may show only now.
    std::vector<CPdfFile*> read = m_Sources;
    // This document and all its sources are checked. Warnings still held from opening count too,
    // and the finished bytes are then discarded.
    read.push_back(this);
    for (CPdfFile* file : read)
        if (file->m_pPdf->anyWarnings())
        {
            strBytes.clear();
            return Fail("write", FirstWarning(*file->m_pPdf).c_str());
        }
    return true;
}

// Turns "D:20240315093000" into "2024:03:15 09:30:00". Missing time fields count as 0, but a
// missing month or day gives an empty string. A zone after the seconds is not read; the time is
// taken as local.
std::string ConvertPdfDate(const std::string& strDate)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(strDate.c_str(), "D:%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute,
                &second);
    // The remainders limit each field: month 13 becomes 0 and is refused below, while hour 24
    // stays and mktime carries it to the next midnight.
    year %= 3001;
    month %= 13;
    day %= 32;
    hour %= 25;
    minute %= 60;
    second %= 60;
    if (year < 1970 || month < 1 || day < 1 || hour < 0 || minute < 0 || second < 0)
        return std::string();
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets the library work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == std::time_t(-1) || when < 0)
        return std::string();
    // Formatted from the normalized time, so 31 February 2023 comes out as 3 March.
    std::tm shown{};
    if (!localtime_r(&when, &shown))
        return std::string();
    char text[32];
    if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &shown) == 0)
        return std::string();
    return text;
}

// Turns "2024:03:15 09:30:00" into "D:20240315093000", without a zone. Ranges are checked field by
// field, not against the length of the month.
std::string TiffDateToPdf(const std::string& strDateTime)
{
    int year, month, day, hour, minute, second;
    char end;
    // Exactly six conversions are wanted: a seventh means that text follows the seconds, fewer
    // that a field is missing. The count is tested first, so the fields are not read unless they
    // were all set.
    if (std::sscanf(strDateTime.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                    &minute, &second, &end) != 6 ||
        year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                  second);
    return text;
}
