/*
 * Checks the plain functions behind the paper size page, without any window or stored profile.
 * They cover the table of named sizes in inches, the reading of stored sizes with a fallback, and
 * the strict check of typed numbers. Reading is lenient because stored text may hold anything,
 * while typed text must be a number as a whole and lie within the range.
 */
#include "settings/PageSizes.h"
#include "resources/Resources.h"
#include "settings/NumberEntry.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

std::string Text(const wxString& s)
{
    return std::string(s.utf8_str());
}

} // namespace

// Metric sizes are divided by 25.4. The last digits are those of single precision: 210 / 25.4 is
// 8.26771654, which would round to 8.267717, but the nearest float is about 8.2677164 and prints
// as 8.267716. Held in double precision, several rows would print differently.
TEST(PageSizes, EveryNamedSizeIsStoredInInchesWithSixDecimals)
{
    struct Row
    {
        unsigned id;
        const char* label;
        const char* width;
        const char* height;
    };
    const Row rows[] = {
        {9, "Default", "-1.000000", "-1.000000"},
        {32814, "A4 (210mm x 297mm)", "8.267716", "11.692913"},
        {32817, "Legal (8.5\" x 14\")", "8.500000", "14.000000"},
        {32818, "A5 (148mm x 210mm)", "5.826772", "8.267716"},
        {32819, "B4 ISO (250mm x 353mm)", "9.842520", "13.897637"},
        {32820, "B5 ISO (176mm x 250mm)", "6.929134", "9.842520"},
        {32821, "Ledger (17\" x 11\")", "17.000000", "11.000000"},
        {32822, "Executive (7.25\" x 10.5\")", "7.250000", "10.500000"},
        {32823, "A3 (297mm x 420mm)", "11.692913", "16.535433"},
        {32829, "Tabloid (11\" x 17\")", "11.000000", "17.000000"},
        {32830, "Statement (5.5\" x 8.5\")", "5.500000", "8.500000"},
        {32831, "B4 JIS (257mm x 364mm)", "10.118111", "14.330709"},
        {32832, "B5 JIS (182mm x 257mm)", "7.165354", "10.118111"},
        {32816, "Letter (8.5\" x 11\")", "8.500000", "11.000000"},
    };
    // Has to stop the test on a mismatch, since the loop indexes both tables with the same
    // counter. Rows are compared by position, so the order of the table is checked too.
    ASSERT_EQ(PageSizeTable().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        const CPageSize& size = PageSizeTable()[i];
        EXPECT_EQ(size.m_uId, rows[i].id);
        EXPECT_EQ(Text(res::String(size.m_uId)), rows[i].label);
        EXPECT_EQ(Text(FormatInches(size.m_fWidth)), rows[i].width) << rows[i].label;
        EXPECT_EQ(Text(FormatInches(size.m_fHeight)), rows[i].height) << rows[i].label;
    }
    // Custom has a label but no row in the table, so a lookup gives null and callers have to
    // handle that.
    EXPECT_EQ(FindPageSize(kCustomPageSize), nullptr);
    EXPECT_EQ(Text(res::String(kCustomPageSize)), "Custom");
}

// Takes the number at the start of the text, so " 4.5in" gives 4.5. The fallback is used when
// there is no number, for the -1.000000 stored with Default, and for a positive value as tiny as
// 0.0001.
TEST(PageSizes, StoredSizesWithoutANumberShowTheFallback)
{
    EXPECT_DOUBLE_EQ(StoredInches("8.25", 8.5), 8.25);
    EXPECT_DOUBLE_EQ(StoredInches(" 4.5in", 8.5), 4.5);
    EXPECT_DOUBLE_EQ(StoredInches("-1.000000", 8.5), 8.5);
    EXPECT_DOUBLE_EQ(StoredInches("0.0001", 11.0), 11.0);
    EXPECT_DOUBLE_EQ(StoredInches("wide", 11.0), 11.0);
    EXPECT_DOUBLE_EQ(StoredInches("", 11.0), 11.0);
}

// Blanks around the number are allowed and both limits count as inside, as 0.01 and " 30 " show.
// Any other trailing text is refused, so "8.5in" fails here. Text that is no finite number is
// reported as such and not as out of range: 1e999 overflows to infinity.
TEST(NumberEntry, TypedNumbersAreCheckedAsAWholeAndAgainstTheRange)
{
    struct Row
    {
        const char* text;
        NumberCheck check;
        double value;
    };
    const Row rows[] = {
        {"8.25", NumberCheck::Ok, 8.25},
        {" 30 ", NumberCheck::Ok, 30.0},
        {"0.01", NumberCheck::Ok, 0.01},
        {"+2", NumberCheck::Ok, 2.0},
        {"40", NumberCheck::OutOfRange, 0},
        {"0", NumberCheck::OutOfRange, 0},
        {"-3", NumberCheck::OutOfRange, 0},
        {"8,5", NumberCheck::NotANumber, 0},
        {"8.5in", NumberCheck::NotANumber, 0},
        {"", NumberCheck::NotANumber, 0},
        {"abc", NumberCheck::NotANumber, 0},
        // Parsed as numbers by the C library, but no sizes.
        {"nan", NumberCheck::NotANumber, 0},
        {"-NaN", NumberCheck::NotANumber, 0},
        {"inf", NumberCheck::NotANumber, 0},
        {"1e999", NumberCheck::NotANumber, 0},
    };
    for (const Row& row : rows)
    {
        double value = 0.0;
        EXPECT_EQ(CheckNumberText(row.text, 0.01, 30.0, value), row.check) << row.text;
        // The zeros in the refused rows are only fillers; what the function leaves in value after
        // a refusal is not checked.
        if (row.check == NumberCheck::Ok)
        {
            EXPECT_DOUBLE_EQ(value, row.value) << row.text;
        }
    }
    // The limits are printed without trailing zeros, 30.0 as "30".
    EXPECT_EQ(Text(NumberCheckMessage(NumberCheck::OutOfRange, 0.01, 30.0)),
              "Please enter a number between 0.01 and 30.");
    EXPECT_EQ(Text(NumberCheckMessage(NumberCheck::NotANumber, 0.01, 30.0)),
              "Please enter a number.");
}
