/*
 * Checks the text rules for names the user types: which characters are filtered out, which folder
 * names are accepted, how an account number splits into segments and how duplicates are found
 * without regard to case. The functions under test work on strings alone, so no profile, display
 * or temporary folder is needed.
 */
#include "scanning/FileNameRules.h"

#include <gtest/gtest.h>

TEST(FileNameRules, FilterRemovesWhatMayNotStandInAFileName)
{
    const struct
    {
        const char* in;
        const char* out;
        // The second row holds the nine forbidden printable characters, one between each pair of
        // letters. Tab and newline go as control characters, while accented letters and other
        // punctuation stay.
        std::size_t removed;
    } cases[] = {
        {"INV-42", "INV-42", 0},
        {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij", 9},
        {"tab\there\nnl", "tabherenl", 2},
        {"Ünïcödé € #&()[]{}.,;'!@$%^+=~`", "Ünïcödé € #&()[]{}.,;'!@$%^+=~`", 0},
        {"", "", 0},
    };
    for (const auto& c : cases)
    {
        wxString text = wxString::FromUTF8(c.in);
        // The filter changes the text in place and returns how many characters it took out, so
        // this call must come before the text is compared.
        EXPECT_EQ(FilterFileNameText(text), c.removed) << c.in;
        EXPECT_EQ(std::string(text.utf8_str()), c.out) << c.in;
    }
}

TEST(FileNameRules, FilterCountsRemovalsBeforeTheCaret)
{
    wxString text = "ab:c/d";
    long before = -1;
    // Caret 3 stands just after the colon. The colon lies before it and the slash behind it, so
    // two are removed in all but one counts for the caret, which an edit field would move from 3
    // to 2.
    EXPECT_EQ(FilterFileNameText(text, 3, &before), 2u);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(text, "abcd");
}

TEST(FileNameRules, NewFolderNames)
{
    for (const char* good : {"Gas Co", "a", "North 7", "x.y", "Ünï"})
        EXPECT_TRUE(IsAcceptableNewFolderName(wxString::FromUTF8(good))) << good;
    // These rules are stricter than the filter, which keeps dots and blanks: a name may not begin
    // with a dot, nor end with a dot or a blank.
    for (const char* bad :
         {"", ".", "..", ".hidden", "trailing ", "trailing.", "a/b", "a\\b", "a:b", "a\tb"})
        EXPECT_FALSE(IsAcceptableNewFolderName(wxString::FromUTF8(bad))) << bad;
}

TEST(FileNameRules, AccountNumberSegments)
{
    EXPECT_EQ(SplitAccountNumber("Home\\Meter 7"), (std::vector<wxString>{"Home", "Meter 7"}));
    EXPECT_EQ(SplitAccountNumber("123"), (std::vector<wxString>{"123"}));
    EXPECT_TRUE(SplitAccountNumber("").empty());
    // Leading, doubled and trailing backslashes give no empty segments.
    EXPECT_EQ(SplitAccountNumber("\\a\\\\b\\"), (std::vector<wxString>{"a", "b"}));
}

TEST(FileNameRules, CaseInsensitiveDuplicates)
{
    std::vector<wxString> names{"Gas Co", "Water"};
    EXPECT_TRUE(ContainsIgnoringCase(names, "GAS CO"));
    EXPECT_TRUE(ContainsIgnoringCase(names, "water"));
    // Whole names are compared; the beginning of a name is no duplicate.
    EXPECT_FALSE(ContainsIgnoringCase(names, "Gas"));
}
