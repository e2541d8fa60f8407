/*
 * Checks how CCmdLineOptions splits a command line into named options and their values. Each case
 * parses a literal string and asks HasOption, GetValue and Options what came out, so no state
 * passes between cases. A name starts after "-" or "/" and its value, if it has one, follows a
 * colon.
 */
#include "core/CmdLineOptions.h"

#include <gtest/gtest.h>

TEST(CmdLineOptions, NamesValuesAndQuotes)
{
    CCmdLineOptions options("prog -a /b:1 -c:\"two words\" -d:", false);
    ASSERT_TRUE(options.HasOption("a"));
    EXPECT_EQ(options.GetValue("a"), "");
    EXPECT_EQ(options.GetValue("b"), "1");
    EXPECT_EQ(options.GetValue("c"), "two words");
    // GetValue gives "" both for a bare name and for a colon with nothing after it, so presence
    // has to be asked with HasOption.
    ASSERT_TRUE(options.HasOption("d"));
    EXPECT_EQ(options.GetValue("d"), "");
}

TEST(CmdLineOptions, FirstOccurrenceWins)
{
    CCmdLineOptions options("-x:1 -x:2");
    EXPECT_EQ(options.GetValue("x"), "1");
}

TEST(CmdLineOptions, ColonThenBlankGivesAnEmptyValue)
{
    CCmdLineOptions options("-n: word");
    EXPECT_EQ(options.GetValue("n"), "");
    // The blank ends the value of n, and "word" has no dash or slash before it, so it becomes
    // neither a value nor a name.
    EXPECT_FALSE(options.HasOption("word"));
    EXPECT_EQ(options.Options().size(), 1u);
}

TEST(CmdLineOptions, UnclosedQuoteRunsToTheEnd)
{
    CCmdLineOptions options("-q:\"open value here");
    EXPECT_EQ(options.GetValue("q"), "open value here");
}

TEST(CmdLineOptions, CaseOfNames)
{
    for (const char* text : {"/Unregister", "-unregister", "/UNREGISTER", "prog -uNrEgIsTeR"})
    {
        EXPECT_TRUE(CCmdLineOptions(text, false).HasOption("Unregister")) << text;
    }
    CCmdLineOptions sensitive("-unregister", true);
    EXPECT_FALSE(sensitive.HasOption("Unregister"));
    EXPECT_TRUE(sensitive.HasOption("unregister"));
}

TEST(CmdLineOptions, LoneDashAddsNothing)
{
    EXPECT_TRUE(CCmdLineOptions("prog -").Options().empty());
    EXPECT_TRUE(CCmdLineOptions("prog /").Options().empty());
    EXPECT_TRUE(CCmdLineOptions("").Options().empty());
    EXPECT_TRUE(CCmdLineOptions(nullptr).Options().empty());
}

TEST(CmdLineOptions, ProgramPathIsScannedToo)
{
    // A "/" inside the program's own path starts names that nobody asks for.
    CCmdLineOptions options("/usr/bin/tallyra");
    EXPECT_FALSE(options.HasOption("Unregister"));
    EXPECT_TRUE(options.HasOption("usr/bin/tallyra"));
}
