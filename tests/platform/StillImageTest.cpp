#include "platform/stillimage/StillImage.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(StillImage, RegisterUnregisterKeepsOtherRecords)
{
    CScopedTempDir dir;
    CStillImage sti(dir / "QVX");
    EXPECT_TRUE(sti.RegisterLaunchApplication("Tallyra", "'/opt/my apps/tallyra'"));
    EXPECT_TRUE(sti.RegisterLaunchApplication("Other", "/usr/bin/other"));
    EXPECT_EQ(CStillImage(dir / "QVX").GetLaunchCommand("Tallyra"), "'/opt/my apps/tallyra'");
    EXPECT_TRUE(sti.UnregisterLaunchApplication("Tallyra"));
    EXPECT_EQ(sti.GetLaunchCommand("Tallyra"), "");
    EXPECT_EQ(sti.GetLaunchCommand("Other"), "/usr/bin/other");
    EXPECT_TRUE(sti.UnregisterLaunchApplication("Other"));
    EXPECT_FALSE(std::filesystem::exists(sti.RecordPath()));
    EXPECT_TRUE(sti.UnregisterLaunchApplication("never registered"));
}

TEST(StillImage, CommandArgumentsAreQuoted)
{
    EXPECT_EQ(QuoteCommandArgument("/usr/bin/tallyra"), "/usr/bin/tallyra");
    EXPECT_EQ(QuoteCommandArgument("/opt/my apps/tallyra"), "'/opt/my apps/tallyra'");
    EXPECT_EQ(QuoteCommandArgument("/opt/it's"), "'/opt/it'\\''s'");
    EXPECT_EQ(QuoteCommandArgument(""), "''");
}
