// The batch job file: what is written byte for byte, what is read back, and
// which lines are refused.

#include "scanning/BatchJobFile.h"
#include "scanning/BatchJobList.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

// Binary mode matters because line ends and single code page bytes are compared exactly.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The unnamed stream is flushed and closed when the statement ends, so the file can be read right
// after the call.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Decodes as UTF-8 whatever the locale is. A plain char literal given to wxString would go through
// the current locale, which some tests change.
wxString W(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

// Dates are compared by day, as the file stores no time. Two invalid dates count as equal, while
// one valid and one invalid date fail.
void ExpectSameItem(const CBatchJobItem& a, const CBatchJobItem& b)
{
    EXPECT_EQ(a.m_strAccountName, b.m_strAccountName);
    EXPECT_EQ(a.m_strAccountNumber, b.m_strAccountNumber);
    EXPECT_EQ(a.m_strInvoiceNumber, b.m_strInvoiceNumber);
    EXPECT_EQ(a.m_strNotes, b.m_strNotes);
    EXPECT_EQ(a.m_iPages, b.m_iPages);
    EXPECT_EQ(a.m_dtDate.IsValid(), b.m_dtDate.IsValid());
    if (a.m_dtDate.IsValid() && b.m_dtDate.IsValid())
    {
        EXPECT_TRUE(a.m_dtDate.IsSameDate(b.m_dtDate))
            << a.m_dtDate.FormatISODate() << " " << b.m_dtDate.FormatISODate();
    }
}

} // namespace

TEST(BatchJobFile, ASavedJobLoadsBackFieldForField)
{
    CScopedTempDir dir;
    std::string path = dir / "job.csv";
    // Chosen for what could break a line: commas in several fields, a line break in the notes,
    // characters outside ASCII, empty fields, a date that is not set and a page count of 0.
    std::vector<CBatchJobItem> job = {
        {"Gas, Water & Co", W("Home\\Meter 7"), wxDateTime(15, wxDateTime::Mar, 2024), "INV,7",
         W("paid, by card\nsecond line"), 2},
        {W("Café Münster"), "", wxDateTime(1, wxDateTime::Dec, 1999), "", W("costs 5 €"), 3},
        {"Power", "42", wxDateTime(), "X-1", "", 0},
    };
    wxString error;
    ASSERT_TRUE(WriteBatchJobFile(path, job, error)) << error;

    CBatchFileContents contents;
    ASSERT_TRUE(ReadBatchJobFile(path, contents, error)) << error;
    EXPECT_TRUE(contents.m_BadLines.empty());
    ASSERT_EQ(contents.m_Items.size(), job.size());
    for (std::size_t i = 0; i < job.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameItem(contents.m_Items[i], job[i]);
    }
}

TEST(BatchJobFile, LinesAreCommaSeparatedWindows1252WithCommasAsNoBreakSpaces)
{
    CScopedTempDir dir;
    std::string path = dir / "job.csv";
    wxDateTime date(15, wxDateTime::Mar, 2024);
    std::vector<CBatchJobItem> job = {
        {"A,B", W("N\\1"), date, "I", W("x é\r\ny"), 12},
        {"C", "", date, "", "", 1},
    };
    wxString error;
    ASSERT_TRUE(WriteBatchJobFile(path, job, error));
    const std::string dateText = "2024-03-15";
    // Field order is name, number, invoice, date, notes, pages. The comma in "A,B" becomes the
    // byte A0, é becomes E9, and the line break in the notes becomes the single byte 0B, so one
    // entry stays on one line. The first literal is split after \xA0 because the B would otherwise
    // be read as another hex digit.
    EXPECT_EQ(ReadBytes(path), "A\xA0"
                               "B,N\\1,I," +
                                   dateText + ",x \xE9\x0By,12\r\n" + "C,,," + dateText +
                                   ",,1\r\n");
}

TEST(BatchJobFile, DatesReadBackTheSameInEveryLocaleAndOldFilesStillLoad)
{
    CScopedTempDir dir;
    const std::string path = dir / "job.csv";
    // A two-digit year would lose the century: 2069 would be written as 69, which is usually read
    // as 1969. The third entry checks that a missing date survives as well.
    const std::vector<CBatchJobItem> job = {
        {"Gas", "", wxDateTime(15, wxDateTime::Mar, 2069), "", "", 1},
        {"Gas", "", wxDateTime(31, wxDateTime::Dec, 1999), "", "", 1},
        {"Gas", "", wxDateTime(), "", "", 1},
    };
    // Copied, because later setlocale calls may overwrite the text the returned pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    wxString error;
    // Runs the four pairs of writing and reading locale, so a date written under one language's
    // conventions must be read under the other's.
    for (const char* writer : {"de_DE.UTF-8", "C"})
        for (const char* reader : {"C", "de_DE.UTF-8"})
        {
            SCOPED_TRACE(std::string(writer) + " to " + reader);
            std::setlocale(LC_ALL, writer);
            ASSERT_TRUE(WriteBatchJobFile(path, job, error));
            std::setlocale(LC_ALL, reader);
            CBatchFileContents contents;
            ASSERT_TRUE(ReadBatchJobFile(path, contents, error));
            ASSERT_EQ(contents.m_Items.size(), job.size());
            for (std::size_t i = 0; i < job.size(); ++i)
                ExpectSameItem(contents.m_Items[i], job[i]);
        }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    // The form earlier versions wrote: month/day/two-digit year.
    CBatchJobItem item;
    // The year 24 has to become 2024. A line whose date is the text for an invalid date still
    // loads, without a date.
    ASSERT_TRUE(ParseBatchJobLine("Gas,1,,03/15/24,,2", item));
    EXPECT_TRUE(item.m_dtDate.IsSameDate(wxDateTime(15, wxDateTime::Mar, 2024)));
    ASSERT_TRUE(ParseBatchJobLine("Gas,1,,Invalid DateTime,,2", item));
    EXPECT_FALSE(item.m_dtDate.IsValid());
}

TEST(BatchJobFile, LoadedFieldsPassTheRulesOfTypedOnesAndRefusedLinesAreNamed)
{
    CScopedTempDir dir;
    const std::string path = dir / "job.csv";
    // Each is one character over its limit: 50 for an invoice number, 260 for notes and for an
    // account name.
    const std::string invoice51(51, '7'), notes261(261, 'n'), name261(261, 'a');
    WriteBytes(path,
               "Gas,Home\\Meter 7,A:B*C?<D>|\"E,2024-03-15,note,1\r\n" // 1: kept, filtered
               "Gas,1," +
                   invoice51 +
                   ",2024-03-15,,1\r\n" // 2
                   "Gas,1,ok,2024-03-15," +
                   notes261 +
                   ",1\r\n"                              // 3
                   "G/as,1,,2024-03-15,,1\r\n"           // 4
                   ".hidden,1,,2024-03-15,,1\r\n"        // 5
                   "Gas,Home\\Me:ter,,2024-03-15,,1\r\n" // 6
                   "Gas,Home\\..\\x,,2024-03-15,,1\r\n"  // 7
                   + name261 +
                   ",,,2024-03-15,,1\r\n" // 8
                   "Water,,12345678901234567890123456789012345678901234567890,2024-03-16,,2\r\n");
    CBatchFileContents contents;
    wxString error;
    ASSERT_TRUE(ReadBatchJobFile(path, contents, error));
    // Line numbers count from 1, and refused lines do not stop the ones after them from loading.
    EXPECT_EQ(contents.m_BadLines, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(contents.m_Items.size(), 2u);
    EXPECT_EQ(contents.m_Items[0].m_strInvoiceNumber, "ABCDE");
    EXPECT_EQ(contents.m_Items[0].m_strAccountNumber, "Home\\Meter 7");
    EXPECT_EQ(contents.m_Items[1].m_strAccountName, "Water");
}

TEST(BatchJobFile, ANoBreakSpaceTypedIntoAFieldComesBackAsAComma)
{
    CScopedTempDir dir;
    std::string path = dir / "job.csv";
    // The file uses this character to stand for a comma, so a typed one cannot be told apart when
    // it is read. The name changes from what was entered.
    std::vector<CBatchJobItem> job = {{W("A\u00a0B"), "", wxDateTime::Today(), "", "", 1}};
    wxString error;
    ASSERT_TRUE(WriteBatchJobFile(path, job, error));
    CBatchFileContents contents;
    ASSERT_TRUE(ReadBatchJobFile(path, contents, error));
    ASSERT_EQ(contents.m_Items.size(), 1u);
    EXPECT_EQ(contents.m_Items[0].m_strAccountName, "A,B");
}

TEST(BatchJobFile, LinesAreReadByTheirFirstFiveCommas)
{
    // The first five commas separate the fields and the rest is the page count, so "7,8,9" gives
    // 7. Leading blanks and trailing text are ignored, text without a number gives 0, and a number
    // too large becomes INT_MAX. Values such as -3 and 150 come back as they are. With only four
    // commas the line is no entry.
    const struct
    {
        const char* m_pszLine;
        bool m_bEntry;
        const char* m_pszInvoice;
        const char* m_pszNotes;
        int m_iPages;
    } cases[] = {
        {"Gas,1,,2024-03-15,,4", true, "", "", 4},
        {"Gas,1,INV,2024-03-15,note", false, "", "", 0},
        {"Gas,1,INV,2024-03-15,note,7,8,9", true, "INV", "note", 7},
        {"Gas,1,INV,2024-03-15,note,0", true, "INV", "note", 0},
        {"Gas,1,INV,2024-03-15,note,-3", true, "INV", "note", -3},
        {"Gas,1,INV,2024-03-15,note,150", true, "INV", "note", 150},
        {"Gas,1,INV,2024-03-15,note,x5", true, "INV", "note", 0},
        {"Gas,1,INV,2024-03-15,note,  12 pages", true, "INV", "note", 12},
        {"Gas,1,INV,2024-03-15,note,", true, "INV", "note", 0},
        {"Gas,1,INV,2024-03-15,note,99999999999", true, "INV", "note", INT_MAX},
        {" Gas ,1,INV,2024-03-15, note ,2", true, "INV", " note ", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszLine);
        CBatchJobItem item;
        ASSERT_EQ(ParseBatchJobLine(c.m_pszLine, item), c.m_bEntry);
        // For a refused line the other expected values are only placeholders, so they are not
        // compared.
        if (!c.m_bEntry)
            continue;
        EXPECT_EQ(item.m_strInvoiceNumber, c.m_pszInvoice);
        EXPECT_EQ(item.m_strNotes, c.m_pszNotes);
        EXPECT_EQ(item.m_iPages, c.m_iPages);
        EXPECT_TRUE(item.m_dtDate.IsValid());
    }
    CBatchJobItem item;
    ASSERT_TRUE(ParseBatchJobLine(" Gas ,1,INV,2024-03-15,,2", item));
    EXPECT_EQ(item.m_strAccountName, " Gas ") << "fields are not trimmed";
    // An unreadable date does not refuse the line; the entry loads with an invalid date.
    ASSERT_TRUE(ParseBatchJobLine("Gas,1,INV,next Tuesday,,2", item));
    EXPECT_FALSE(item.m_dtDate.IsValid());
    EXPECT_EQ(BatchDateText(item.m_dtDate), "Invalid DateTime");
}

TEST(BatchJobFile, MalformedLinesAreReportedByNumberAndTheOthersLoad)
{
    CScopedTempDir dir;
    std::string path = dir / "job.csv";
    WriteBytes(path, "Gas,1,INV,2024-03-15,,2\r\n"
                     "\r\n"
                     "just some text\r\n"
                     "Water,,,2024-03-16,,1\n"
                     "a,b,c,d\r\n"
                     "Power,9,,2024-03-17,n,3");
    CBatchFileContents contents;
    wxString error;
    ASSERT_TRUE(ReadBatchJobFile(path, contents, error));
    EXPECT_EQ(contents.m_BadLines, (std::vector<int>{3, 5}));
    ASSERT_EQ(contents.m_Items.size(), 3u);
    EXPECT_EQ(contents.m_Items[0].m_strAccountName, "Gas");
    EXPECT_EQ(contents.m_Items[1].m_strAccountName, "Water");
    EXPECT_EQ(contents.m_Items[2].m_strAccountName, "Power");
    EXPECT_EQ(contents.m_Items[2].m_iPages, 3) << "the last line needs no line end";
    EXPECT_EQ(contents.m_Items[2].m_strNotes, "n");

    CBatchFileContents missing;
    EXPECT_FALSE(ReadBatchJobFile(dir / "none.csv", missing, error));
    EXPECT_FALSE(error.empty());
}

TEST(BatchJobFile, AJobThatTheCodePageCannotHoldIsNotWrittenAndTheOldFileStays)
{
    CScopedTempDir dir;
    std::string path = dir / "job.csv";
    WriteBytes(path, "old,,,2024-03-15,,1\r\n");
    // Windows-1252 has no Cyrillic letters. The write has to fail before the existing file is
    // touched, as the byte comparison below shows.
    std::vector<CBatchJobItem> job = {{W("Газпром"), "", wxDateTime::Today(), "", "", 1}};
    wxString error;
    EXPECT_FALSE(WriteBatchJobFile(path, job, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), "old,,,2024-03-15,,1\r\n");
}

// The result lists the job's pages in document order, each as its position in the scan. Fronts are
// scanned first, then backs, with the flag telling that the backs come in reverse. For {2, 2}
// reversed, the fronts are 0 and 1, the second document's back is 2 and the first one's is 3,
// which gives 0, 3, 1, 2.
TEST(BatchJobList, CollatedPageOrderTakesFrontsThenBacks)
{
    auto job = [](std::vector<int> pages)
    {
        std::vector<CBatchJobItem> items;
        for (int p : pages)
            items.push_back({"A", "", wxDateTime::Today(), "", "", p});
        return items;
    };
    EXPECT_EQ(BatchPageOrder(job({2, 2}), true), (std::vector<int>{0, 3, 1, 2}));
    // The three-page document takes two sheets, so the fronts are 0, 1 and 2 and the backs, in
    // forward order, 3 and 4. The first document is then 0, 3, 1 and the second 2, 4.
    EXPECT_EQ(BatchPageOrder(job({3, 2}), false), (std::vector<int>{0, 3, 1, 2, 4}));
    // The single page has no back, and no scan position is set aside for one.
    EXPECT_EQ(BatchPageOrder(job({2, 1}), true), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(BatchPageOrder(job({}), true), std::vector<int>{});
    // An entry below one page takes one page, as the scan asked for it.
    EXPECT_EQ(BatchScanPages(job({0, -3, 2})), 4);
    // The plain sum takes the counts as they stand, 0 - 3 + 2, while the scan counts 1 + 1 + 2.
    // The two may differ, so one cannot replace the other.
    EXPECT_EQ(SumOfPageCounts(job({0, -3, 2})), -1);
    EXPECT_EQ(BatchPageOrder(job({0, 2}), false), (std::vector<int>{0, 1, 2}));
}

TEST(BatchJobList, PlusAndMinusWrapThePageCountWithin1To99)
{
    // Counts from a file may lie outside the range. "+" goes to 1 from 99 or more, and "-" goes to
    // 99 from 1 or less; otherwise they move by one, so 150 steps down to 149 and -3 up to -2.
    const int cases[][3] = {
        // count, after "+", after "-"
        {1, 2, 99}, {99, 1, 98}, {150, 1, 149}, {0, 1, 99}, {-3, -2, 99}, {50, 51, 49},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IncrementPageCount(c[0]), c[1]) << c[0];
        EXPECT_EQ(DecrementPageCount(c[0]), c[2]) << c[0];
    }
}

TEST(BatchJobList, TheTooltipListsTheFieldsThatAreSet)
{
    CBatchJobItem full("Gas", "1", wxDateTime(15, wxDateTime::Mar, 2024), "INV", "note", 3);
    // Taken from the function that formats dates, so this test does not fix the date format
    // itself.
    wxString date = BatchDateText(full.m_dtDate);
    EXPECT_EQ(BatchItemTip(full), "Account name:  Gas\r\nAccount number:  1\r\nInvoice number:  "
                                  "INV\r\nDate:  " +
                                      date + "\r\nNotes:  note\r\nNumber of pages:  3");
    // Empty number, invoice and notes lose their whole line. The date line stays even when the
    // date is invalid, so the user can see that it is missing.
    CBatchJobItem bare("Gas", "", wxDateTime(), "", "", 1);
    EXPECT_EQ(BatchItemTip(bare),
              "Account name:  Gas\r\nDate:  Invalid DateTime\r\nNumber of pages:  1");
}
