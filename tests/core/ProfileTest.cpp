#include "core/Profile.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
const settings::IntValue kInt{settings::kSettings, "TestInt"};
const settings::StringValue kText{settings::kFilingSettings, "TestText"};
} // namespace

TEST(Profile, LivesInXdgConfigHomeUnderTheCompanyKey)
{
    CScopedProfile profile;
    EXPECT_EQ(GetProfilePath(), profile.Folder() + "/QVX/Tallyra.conf");
    WriteSetting(settings::Debug, 1);
    struct stat st;
    EXPECT_EQ(::stat(GetProfilePath().c_str(), &st), 0);
}

TEST(Profile, MissingValuesGiveTheReadersDefault)
{
    CScopedProfile profile;
    EXPECT_EQ(ReadSetting(settings::SheetX, settings::kNotSet), settings::kNotSet);
    EXPECT_EQ(ReadSetting(settings::Language, "ENU"), "ENU");
    EXPECT_FALSE(HasSetting(settings::Language));
}

TEST(Profile, IntegersAreSigned32Bit)
{
    CScopedProfile profile;
    for (int value : {0, 1, -1, settings::kNotSet, 0x7fffffff, 123456})
    {
        WriteSetting(kInt, value);
        ReloadProfile();
        EXPECT_EQ(ReadSetting(kInt, 42), value);
    }
}

TEST(Profile, StringsRoundTripExactly)
{
    CScopedProfile profile;
    for (const char* text :
         {" ", "#", "!", "", "  two  blanks  ", "a=b", "\"quoted\"", "back\\slash", "$HOME",
          "%1 and %2", ";semi", "[group]", "Ünïcödé €", "tab\there"})
    {
        WriteSetting(kText, wxString::FromUTF8(text));
        ReloadProfile();
        EXPECT_EQ(std::string(ReadSetting(kText, "default").utf8_str()), text) << text;
    }
}

TEST(Profile, UnreadableIntegerGivesTheDefault)
{
    CScopedProfile profile;
    for (const char* bad : {"abc", "12x", "", "4294967296", "-2147483649", "1.5"})
    {
        WriteSetting(settings::StringValue{kInt.m_pszSection, kInt.m_pszName}, bad);
        EXPECT_EQ(ReadSetting(kInt, 77), 77) << bad;
    }
}

TEST(Profile, EveryWriteIsOnDiskAtOnce)
{
    CScopedProfile profile;
    WriteSetting(kText, "first");
    WriteSetting(kInt, 5);
    std::string disk = ReadWholeFile(GetProfilePath());
    EXPECT_NE(disk.find("TestText=first"), std::string::npos) << disk;
    EXPECT_NE(disk.find("TestInt=5"), std::string::npos) << disk;
    // A second reader (another process) sees both values.
    ReloadProfile();
    EXPECT_EQ(ReadSetting(kText, ""), "first");
    EXPECT_EQ(ReadSetting(kInt, 0), 5);
}

TEST(Profile, NumbersIgnoreTheUserLocale)
{
    CScopedProfile profile;
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    WriteSetting(kInt, -1234567);
    ReloadProfile();
    EXPECT_EQ(ReadSetting(kInt, 0), -1234567);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Profile, MedianFilterDefaultIsOneAtEveryRead)
{
    EXPECT_EQ(settings::kApplyMedianFilterDefault, 1);
}
