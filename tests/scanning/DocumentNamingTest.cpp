/*
 * Pins down how a bill's date, invoice, account number and account name become a file name, a
 * folder path and a description. WriteNaming puts the naming settings into a scoped profile, from
 * which BuildDocumentPath and GetDocumentDescription take them, while ComposeDocumentFileName uses
 * the settings it is handed. The tables give the expected text for combinations of settings, and
 * the later tests cover empty parts, folder making and fields that must be refused. Tests that
 * write settings first create a CScopedProfile.
 */
#include "scanning/DocumentNaming.h"
#include "core/Profile.h"
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// wxDateTime counts months from 0, so March, given as 3, is passed as 2. The time of 14:30 is
// there to show that no time of day gets into the formatted text.
wxDateTime Date(int year, int month, int day)
{
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day),
                      static_cast<wxDateTime::Month>(month - 1), year, 14, 30);
}

// Compares as UTF-8 bytes, so the result does not depend on the current locale's conversion.
std::string Utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

// The number has two segments parted by a backslash. In a path each becomes a folder of its own,
// Home/Meter 7, and a file name takes just one of them.
CBatchJobItem CityWater()
{
    return CBatchJobItem("City Water", "Home\\Meter 7", Date(2024, 3, 15), "INV-42", "notes", 1);
}

void WriteNaming(const wxString& sep, int date, int invoice, int number, int name)
{
    WriteSetting(settings::WordSeparator, sep);
    WriteSetting(settings::DateFormat, date);
    WriteSetting(settings::InvoiceSetting, invoice);
    WriteSetting(settings::AccountNumberSetting, number);
    WriteSetting(settings::AccountNameSetting, name);
}

} // namespace

TEST(DocumentNaming, DateFormatsByIndex)
{
    // Index 7, -1 and 1000 lie outside the known formats 0 to 6 and fall back to the form of index
    // 0.
    const struct
    {
        int index;
        const char* text;
    } cases[] = {
        {0, "2024-03-15"},  {1, "Mar-15-2024"},   {2, "2024-Mar-15"}, {3, "Mar-2024"},
        {4, "03-2024"},     {5, "2024-03"},       {6, "2024-Mar"},    {7, "2024-03-15"},
        {-1, "2024-03-15"}, {1000, "2024-03-15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(FormatDateByIndex(Date(2024, 3, 15), c.index)), c.text) << c.index;
    // Days of one digit are padded with a zero, in the formats with month names too.
    EXPECT_EQ(Utf8(FormatDateByIndex(Date(2006, 12, 1), 2)), "2006-Dec-01");
    EXPECT_EQ(Utf8(FormatDateByIndex(Date(1999, 1, 9), 1)), "Jan-09-1999");
}

TEST(DocumentNaming, InvalidDateFormatsAsInvalidDateTime)
{
    CScopedProfile profile;
    EXPECT_EQ(Utf8(FormatDateByIndex(wxDefaultDateTime, 0)), "Invalid DateTime");
    CBatchJobItem item = CityWater();
    // No naming settings are written here, so the expected name also shows the defaults: the date,
    // a blank, then the invoice.
    item.m_dtDate = wxDefaultDateTime;
    std::string path = BuildDocumentPath("/b", item, ".tif", false);
    EXPECT_EQ(files::BaseName(path), "Invalid DateTime INV-42.tif");
}

TEST(DocumentNaming, MonthNamesAreEnglishInAnyLocale)
{
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"};
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a string before another locale is tried.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* l : locales)
        if (std::setlocale(LC_ALL, l))
        {
            chosen = l;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no other locale installed";
    std::string text = Utf8(FormatDateByIndex(Date(2024, 5, 15), 6));
    // The old locale is put back before the check, so neither the comparison nor later tests run
    // in the foreign one.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "2024-May");
}

TEST(DocumentNaming, WorkedExamplesOfTheFileName)
{
    CScopedProfile profile;
    // Invoice: 0 puts it after the date, 1 before it, 2 leaves it out. Number: 0 leaves it out, 1
    // and 2 put the last segment after or before, 3 and 4 the first segment after or before. Name:
    // 0 leaves it out, 1 puts it after, 2 before. Parts are added outwards from the date in the
    // order invoice, number, name, so settings 1, 4, 2 grow from "INV-42 2024-03-15" over "Home
    // INV-42 2024-03-15" to "City Water Home INV-42 2024-03-15".
    const struct
    {
        const char* sep;
        int date, invoice, number, name;
        const char* file;
    } cases[] = {
        {" ", 0, 0, 0, 0, "2024-03-15 INV-42.tif"},
        {" ", 0, 1, 0, 0, "INV-42 2024-03-15.tif"},
        {" ", 0, 2, 0, 0, "2024-03-15.tif"},
        {" ", 0, 0, 1, 0, "2024-03-15 INV-42 Meter 7.tif"},
        {" ", 0, 0, 2, 0, "Meter 7 2024-03-15 INV-42.tif"},
        {" ", 0, 0, 3, 1, "2024-03-15 INV-42 Home City Water.tif"},
        {" ", 0, 1, 4, 2, "City Water Home INV-42 2024-03-15.tif"},
        {"-", 1, 0, 1, 1, "Mar-15-2024-INV-42-Meter 7-City Water.tif"},
        // Unknown values: invoice appended, number and name left out.
        {" ", 0, 9, 9, 9, "2024-03-15 INV-42.tif"},
        {"", 5, 1, 1, 1, "INV-422024-03Meter 7City Water.tif"},
    };
    for (const auto& c : cases)
    {
        // The settings change the file name alone. The folder part stays City Water/Home/Meter 7
        // in every row, with the whole number even when the name leaves it out.
        WriteNaming(c.sep, c.date, c.invoice, c.number, c.name);
        EXPECT_EQ(BuildDocumentPath("/bills/B", CityWater(), ".tif", false),
                  std::string("/bills/B/City Water/Home/Meter 7/") + c.file)
            << c.file;
    }
}

TEST(DocumentNaming, EmptyPartsAddNoSeparator)
{
    CScopedProfile profile;
    WriteNaming(" ", 0, 0, 1, 0);
    CBatchJobItem item = CityWater();
    // The invoice would stand between date and number. With it empty, one blank is left between
    // the two and not two.
    item.m_strInvoiceNumber.clear();
    EXPECT_EQ(files::BaseName(BuildDocumentPath("/b", item, ".tif", false)),
              "2024-03-15 Meter 7.tif");

    // No number: the document lies in the account folder, the number settings do nothing.
    WriteNaming("_", 0, 1, 2, 2);
    // Number setting 2 would put a segment in front, but there is none. Only the name is added
    // before the date, giving "City Water_2024-03-15".
    item.m_strAccountNumber.clear();
    EXPECT_EQ(BuildDocumentPath("/b", item, ".pdf", false),
              "/b/City Water/City Water_2024-03-15.pdf");

    // All parts out: the date alone.
    EXPECT_EQ(Utf8(ComposeDocumentFileName("2024-03-15", "", "", "", CNamingSettings())),
              "2024-03-15");
}

TEST(DocumentNaming, ComposeTakesTheCallersSettings)
{
    CScopedProfile profile;
    WriteNaming("#", 0, 2, 0, 0); // the profile must not matter
    CNamingSettings naming;
    naming.m_strWordSeparator = ".";
    naming.m_iInvoiceSetting = 1;
    naming.m_iAccountNumberSetting = 4;
    naming.m_iAccountNameSetting = 1;
    // Traced from the date: the invoice goes in front, "7.Mar-2024"; number setting 4 puts the
    // first segment in front of that, "A.7.Mar-2024"; name setting 1 adds the name at the end.
    // With the profile's settings the invoice would be missing and the separator would be "#".
    EXPECT_EQ(Utf8(ComposeDocumentFileName("Mar-2024", "7", "A\\B\\C", "Gas", naming)),
              "A.7.Mar-2024.Gas");
}

TEST(DocumentNaming, BriefExampleWithNestedNumber)
{
    CScopedProfile profile;
    // Date format 3 gives Mar-2006. The invoice goes before it, the last segment 123 after it, and
    // the name in front of all, while the folders carry both segments, North/123.
    WriteNaming("-", 3, 1, 1, 2);
    CBatchJobItem item("Gas Co", "North\\123", Date(2006, 3, 9), "INV7", "", 1);
    EXPECT_EQ(BuildDocumentPath("/home/u/My Bills", item, ".tif", false),
              "/home/u/My Bills/Gas Co/North/123/Gas Co-INV7-Mar-2006-123.tif");
}

TEST(DocumentNaming, ExtensionIsAddedEvenWhenTheNameEndsLikeOne)
{
    CScopedProfile profile;
    WriteNaming(" ", 0, 0, 0, 0);
    CBatchJobItem item = CityWater();
    // The dot belongs to the invoice. Code that replaced an extension instead of adding one would
    // turn "A.1" into "A.tif".
    item.m_strInvoiceNumber = "A.1";
    EXPECT_EQ(files::BaseName(BuildDocumentPath("/b", item, ".tif", false)), "2024-03-15 A.1.tif");
    item.m_strInvoiceNumber = "A.";
    EXPECT_EQ(files::BaseName(BuildDocumentPath("/b", item, ".pdf", false)), "2024-03-15 A..pdf");
}

TEST(DocumentNaming, FoldersAreMadeOnlyWhenAsked)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    std::string bills = dir / "My Bills";
    std::string path = BuildDocumentPath(bills, CityWater(), ".tif", false);
    // Asking for a path must leave the disk alone. The same call with true returns the same path,
    // so a caller can show the path first and make the folders later.
    EXPECT_FALSE(files::FileExists(bills));
    // Every folder of a nested number is made, not only the last one.
    EXPECT_EQ(BuildDocumentPath(bills, CityWater(), ".tif", true), path);
    EXPECT_TRUE(files::IsDirectory(bills + "/City Water/Home/Meter 7"));
    // Only the folders are made; the document itself is left to whoever files it.
    EXPECT_FALSE(files::FileExists(path));
    EXPECT_TRUE(RepositoryExists(bills)) << "a new bills folder gets its repository at once";
}

TEST(DocumentNaming, FieldsThatWouldLeaveTheAccountFolderGiveNoPath)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    // Setting 1 puts the invoice first, so the row with ".x" would otherwise give a file name that
    // begins with a dot.
    WriteNaming(" ", 0, 1, 0, 0);
    // Each row has one bad field: a parent reference, a slash, a leading dot, a backslash in the
    // invoice or a control character. A backslash is allowed in the number because it parts
    // segments, but no segment may be "..".
    const struct
    {
        const char* name;
        const char* number;
        const char* invoice;
    } cases[] = {
        {"..", "", "1"},       {"a/b", "", "1"},     {".hidden", "", "1"}, {"Gas", "..\\x", "1"},
        {"Gas", "x\\..", "1"}, {"Gas", "a/b", "1"},  {"Gas", "", "../x"},  {"Gas", "", ".x"},
        {"Gas", "", "a\\b"},   {"Gas\tCo", "", "1"},
    };
    for (const auto& c : cases)
    {
        CBatchJobItem item(wxString::FromUTF8(c.name), wxString::FromUTF8(c.number),
                           Date(2024, 3, 15), wxString::FromUTF8(c.invoice), "", 1);
        // Folder making is asked for on purpose. The empty folder checked at the end then shows
        // that the fields are tested before anything is made.
        EXPECT_EQ(BuildDocumentPath(dir.Path(), item, ".tif", true), "")
            << c.name << c.number << c.invoice;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())); // nothing was made
}

TEST(DocumentNaming, DescriptionUsesSingleBlanksAndTheWholeNumber)
{
    CScopedProfile profile;
    // The separator "-" and the order settings have no effect on a description, which is name,
    // number, invoice and date with blanks between them. Only the date format is taken from the
    // profile.
    WriteNaming("-", 1, 1, 1, 1);
    EXPECT_EQ(Utf8(GetDocumentDescription(CityWater())),
              "City Water Home\\Meter 7 INV-42 Mar-15-2024");
    CBatchJobItem item = CityWater();
    item.m_strAccountNumber.clear();
    item.m_strInvoiceNumber.clear();
    WriteSetting(settings::DateFormat, 0);
    EXPECT_EQ(Utf8(GetDocumentDescription(item)), "City Water 2024-03-15");
}
