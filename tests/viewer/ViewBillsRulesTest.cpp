// How files show in the bills tree, what a typed name becomes on disk, and
// the status line's byte sizes.

#include "tests/support/TestSupport.h"
#include "viewer/BillsBrowserRules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// A document loses its extension first, then the dashes of its one date part become the separator;
// other types, such as notes-list.txt, come back whole. In "12-2005-03-17" both "12-2005" (7
// characters) and "2005-03-17" (10) have a date's shape, and the longer one is converted, so the
// first dash stays.
TEST(ViewBillsRules, DocumentsShowWithoutExtensionAndWithTheDateSeparator)
{
    struct Case
    {
        const char* m_pszName;
        const char* m_pszSeparator;
        const char* m_pszLabel;
        int m_iImage;
    } cases[] = {
        {"2005-03-17 Invoice 1234.pdf", "/", "2005/03/17 Invoice 1234", bills::IMAGE_PDF},
        {"2005-03-17 Invoice 1234.PDF", ".", "2005.03.17 Invoice 1234", bills::IMAGE_PDF},
        {"2005-03-17 Gas.tif", "/", "2005/03/17 Gas", bills::IMAGE_FILE},
        {"2005-03-17 Gas.tiff", "-", "2005-03-17 Gas", bills::IMAGE_FILE},
        {"notes-list.txt", "/", "notes-list.txt", bills::IMAGE_FILE},
        // Only the date part takes the separator, wherever it stands.
        {"2005-03-17 Invoice-7.tif", ".", "2005.03.17 Invoice-7", bills::IMAGE_FILE},
        {"INV-7 Mar-17-2005 Gas-Co.pdf", ". ", "INV-7 Mar. 17. 2005 Gas-Co", bills::IMAGE_PDF},
        {"Gas 2005-Mar.pdf", "/", "Gas 2005/Mar", bills::IMAGE_PDF},
        {"12-2005-03-17.pdf", "/", "12-2005/03/17", bills::IMAGE_PDF},
        {"No-Date 12345-67.pdf", "/", "No-Date 12345-67", bills::IMAGE_PDF},
        {"scan-1.png", "/", "scan-1.png", bills::IMAGE_FILE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(bills::DocumentLabel(c.m_pszName, c.m_pszSeparator), c.m_pszLabel) << c.m_pszName;
        EXPECT_EQ(bills::DocumentImage(c.m_pszName), c.m_iImage) << c.m_pszName;
    }
}

// The characters are checked after slashes have become dashes, which is why "/etc/passwd" passes
// as "-etc-passwd". A forbidden character comes back in bad; an empty name or a leading dot is
// refused with bad at 0.
TEST(ViewBillsRules, NewNamesTurnSlashesIntoDashesAndRefuseWhatIsNoFileName)
{
    struct Case
    {
        const char* m_pszLabel;
        const char* m_pszName; // empty: refused
        char m_cBad;
    } cases[] = {
        {"2005/03/18 Invoice", "2005-03-18 Invoice", 0},
        {"Invoice 2.1", "Invoice 2.1", 0},
        {"Gas: March", "", ':'},
        {"a*b", "", '*'},
        {"a?b", "", '?'},
        {"back\\slash", "", '\\'},
        {"quote\"d", "", '"'},
        {"pipe|d", "", '|'},
        {"less<more>", "", '<'},
        {"tab\there", "", '\t'},
        {"", "", 0},
        {".hidden", "", 0},
        {"..", "", 0},
        {"/etc/passwd", "-etc-passwd", 0},
    };
    for (const Case& c : cases)
    {
        // Starting from 'x' shows that AcceptNewName resets bad to 0 itself, also when it accepts
        // the name.
        wxUniChar bad = 'x';
        EXPECT_EQ(bills::AcceptNewName(wxString::FromUTF8(c.m_pszLabel), "/", bad), c.m_pszName)
            << c.m_pszLabel;
        EXPECT_EQ(bad, wxUniChar(c.m_cBad)) << c.m_pszLabel;
    }
    wxUniChar bad;
    // The limit is 255 bytes of UTF-8, not characters; with 'a' the two are the same.
    EXPECT_EQ(bills::AcceptNewName(wxString(256, 'a'), "/", bad), "");
    EXPECT_EQ(bills::AcceptNewName(wxString(255, 'a'), "/", bad), std::string(255, 'a'));
    // With the separator ".", the date part alone goes back to dashes.
    EXPECT_EQ(bills::AcceptNewName("2005.03.18 Invoice-7", ".", bad), "2005-03-18 Invoice-7");
    // Dots outside the date survive: "v1.5" and "a.b" have no date's shape, so replacing
    // throughout the name would fail here.
    EXPECT_EQ(bills::AcceptNewName("v1.5 2005.03.18 a.b", ".", bad), "v1.5 2005-03-18 a.b");
    EXPECT_EQ(bills::AcceptNewName("INV-7 Mar. 17. 2005", ". ", bad), "INV-7 Mar-17-2005");
}

// For a .tif the ".1" of "Invoice 2.1" belongs to the name and .tif is added, while for a .txt the
// ".md" of "b.md" counts as an extension and replaces the old one. Case is ignored when looking
// for a document's extension, so a.PDF renamed to b.pdf gets no second one. README has no
// extension to pass on.
TEST(ViewBillsRules, RenamedDocumentsKeepTheirExtensionOtherFilesUnlessTheNameHasOne)
{
    struct Case
    {
        const char* m_pszOld;
        const char* m_pszName;
        const char* m_pszNew;
    } cases[] = {
        {"/b/Gas/1/2005-03-17 Invoice.tif", "2005-03-18 Invoice",
         "/b/Gas/1/2005-03-18 Invoice.tif"},
        {"/b/Gas/1/2005-03-17 Invoice.tif", "Invoice 2.1", "/b/Gas/1/Invoice 2.1.tif"},
        {"/b/Gas/1/2005-03-17 Invoice-7.tif", "2005-03-18 Invoice-7",
         "/b/Gas/1/2005-03-18 Invoice-7.tif"},
        {"/b/Gas/1/a.PDF", "b.pdf", "/b/Gas/1/b.pdf"},
        {"/b/Gas/1/a.txt", "b.md", "/b/Gas/1/b.md"},
        {"/b/Gas/1/a.txt", "b", "/b/Gas/1/b.txt"},
        {"/b/Gas/1/a.pdf", "b.pdf", "/b/Gas/1/b.pdf"},
        {"/b/Gas/1/a.pdf", "v1.5 final", "/b/Gas/1/v1.5 final.pdf"},
        {"/b/Gas/1/README", "notes", "/b/Gas/1/notes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bills::RenamedPath(c.m_pszOld, c.m_pszName), c.m_pszNew) << c.m_pszName;
}

// 1500 bytes give 1500 * 100 / 1024 = 146 hundredths, hence 1.46 KB. 11263 bytes give 1099, cut to
// 10.9 and not rounded to 11.0. The unit changes only at 1048576, so one byte less still shows as
// 1023 KB.
TEST(ViewBillsRules, ByteSizesShowThreeTruncatedDigits)
{
    struct Case
    {
        std::uint64_t m_uBytes;
        const char* m_pszText;
    } cases[] = {
        {0, "0 bytes"},
        {532, "532 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1500, "1.46 KB"},
        {10 * 1024 + 1023, "10.9 KB"},
        {1048575, "1023 KB"},
        {1048576, "1.00 MB"},
        {5ull * 1024 * 1024 * 1024, "5.00 GB"},
        {6ull * 1024 * 1024 * 1024 * 1024, "6.00 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bills::FormatByteSize(c.m_uBytes), c.m_pszText) << c.m_uBytes;
    EXPECT_EQ(bills::FormatByteSize(1500, ','), "1,46 KB");
}

TEST(ViewBillsRules, CreationTimeComesFromTheFileAndMissingFilesHaveNone)
{
    CScopedTempDir dir;
    std::string path = dir / "a.pdf";
    WriteWholeFile(path, "x");
    std::time_t before = std::time(nullptr);
    std::time_t created = 0;
    ASSERT_TRUE(bills::FileCreationTime(path, created));
    // The file is made before the clock is read, so its time may be slightly earlier; five seconds
    // either way are allowed.
    EXPECT_LE(std::llabs(static_cast<long long>(created - before)), 5);
    EXPECT_FALSE(bills::FileCreationTime(dir / "missing.pdf", created));
    // "%x %X" in the C locale: month/day/two-digit year and 24-hour time.
    std::time_t t = 0;
    std::tm local{};
    ::localtime_r(&t, &local);
    char expected[64];
    // The expected text is computed because second 0 is 01/01/70 in UTC but still 12/31/69 in
    // zones west of it.
    std::strftime(expected, sizeof expected, "%m/%d/%y %H:%M:%S", &local);
    EXPECT_EQ(bills::FormatCTime(0), expected);
}

} // namespace
