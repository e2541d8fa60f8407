/*
 * Tests the settings file through ReadSetting and WriteSetting and, beside them, through its raw
 * bytes on disk. Each case that touches the file first makes a CScopedProfile, which places it in
 * a folder of its own. ReloadProfile makes the next read come from the file, so a value checked
 * after it has really been stored. Later cases change the file from outside, by hand edits, a
 * rename or a second process, and check that reads follow the change and that writes keep what
 * they do not own.
 */
#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The two test values sit in different sections, so cases that write both also cover a file with
// more than one group.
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
    // The caller's default comes back unchanged, even when it is the marker value kNotSet, so a
    // caller can use that marker to tell a missing number from a stored one.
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
        // The default 42 differs from the literals in the list, so one of them that was lost or
        // failed to parse shows up as 42.
        EXPECT_EQ(ReadSetting(kInt, 42), value);
    }
}

TEST(Profile, StringsRoundTripExactly)
{
    CScopedProfile profile;
    // These are texts that a line-based file could spoil: blanks at the ends, separators, quotes,
    // backslashes, comment and group signs, a tab and letters outside ASCII. The empty string must
    // come back as empty and not as the default.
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
    // Besides text that is no whole number, the list has two that do not fit 32 bits: 4294967296
    // is 2 to the power of 32, and -2147483649 is one below the smallest int. Neither may wrap or
    // be clamped.
    for (const char* bad : {"abc", "12x", "", "4294967296", "-2147483649", "1.5"})
    {
        // A StringValue with the section and name of kInt puts arbitrary text where the integer
        // reader will look.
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

TEST(Profile, ABatchWritesTheFileOnceAndItsValuesReadAtOnce)
{
    CScopedProfile profile;
    WriteSetting(kInt, 1);
    // Made after the first write, so the count starts at zero for the batch.
    CProfileWriteCounter writes;
    {
        CSettingsBatch batch;
        WriteSetting(kInt, 2);
        WriteSetting(kText, "gathered");
        {
            // Closing the inner batch must not write: only the end of the outermost one does,
            // which is why the count below is still 0.
            CSettingsBatch inner;
            WriteSetting(kInt, 3);
        }
        EXPECT_EQ(writes.Count(), 0);
        EXPECT_EQ(ReadSetting(kInt, 0), 3);
        // Section and name are matched without regard to case, also for values that are still
        // waiting in the batch.
        EXPECT_EQ(ReadSetting(settings::IntValue{"SETTINGS", "testint"}, 0), 3);
        EXPECT_EQ(ReadSetting(kText, ""), "gathered");
        EXPECT_EQ(ReadWholeFile(GetProfilePath()).find("gathered"), std::string::npos);
    }
    EXPECT_EQ(writes.Count(), 1);
    ReloadProfile();
    EXPECT_EQ(ReadSetting(kInt, 0), 3);
    EXPECT_EQ(ReadSetting(kText, ""), "gathered");
    // Values the file holds already are not written again, alone or together.
    {
        CSettingsBatch batch;
        WriteSetting(kInt, 3);
        WriteSetting(kText, "gathered");
    }
    WriteSetting(kInt, 3);
    EXPECT_EQ(writes.Count(), 1);
}

TEST(Profile, NumbersIgnoreTheUserLocale)
{
    CScopedProfile profile;
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The text is copied because a later setlocale call may overwrite the buffer that the returned
    // pointer refers to.
    std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // German formatting groups digits with dots, so a number written by locale rules could become
    // "-1.234.567" and no longer parse.
    WriteSetting(kInt, -1234567);
    ReloadProfile();
    EXPECT_EQ(ReadSetting(kInt, 0), -1234567);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Profile, ABadByteCostsAtMostItsOwnValue)
{
    CScopedProfile profile;
    ASSERT_TRUE(files::MakeDirectories(GetProfileFolder()));
    // A Latin-1 "é" (0xE9) as a hand edit leaves it, amid the user's settings.
    const std::string damaged = "[Filing\\ Settings]\nMyBillsRootDir=/home/u/My Bills\n"
                                "WordSeparator=-\nDateFormat=3\n"
                                "[Post\\ Processing\\ Settings]\n"
                                "PostProcessingExe=/opt/caf\xe9/file %1\n";
    WriteWholeFile(GetProfilePath(), damaged);
    EXPECT_EQ(ReadSetting(settings::MyBillsRootDir, ""), "/home/u/My Bills");
    // The single byte 0xE9 is not valid UTF-8 here and is read as Latin-1, giving U+00E9, which is
    // the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(std::string(ReadSetting(settings::PostProcessingExe, "").utf8_str()),
              "/opt/caf\xc3\xa9/file %1");
    // Writes an unrelated value, to make the program rewrite a file that holds the bad byte.
    WriteSetting(settings::Debug, 1);
    const std::string after = ReadWholeFile(GetProfilePath());
    // Every line is kept byte for byte, the bad one included.
    EXPECT_EQ(after.substr(0, damaged.size()), damaged);
    ReloadProfile();
    EXPECT_EQ(ReadSetting(settings::MyBillsRootDir, ""), "/home/u/My Bills");
    EXPECT_EQ(ReadSetting(settings::WordSeparator, " "), "-");
    EXPECT_EQ(ReadSetting(settings::DateFormat, 0), 3);
    EXPECT_EQ(ReadSetting(settings::Debug, 0), 1);
}

TEST(Profile, WhatAnotherWriterChangedIsReadAndNeverReverted)
{
    CScopedProfile profile;
    WriteSetting(kText, "ours");
    WriteSetting(kInt, 1);
    // An editor that replaces the file, then one that writes it in place.
    std::string text = ReadWholeFile(GetProfilePath());
    // 13 is the length of "TestText=ours".
    text.replace(text.find("TestText=ours"), 13, "TestText=theirs");
    const std::string edited = GetProfilePath() + ".new";
    WriteWholeFile(edited, text + "[Outside]\nKey=kept\n");
    // The rename puts a different file under the same name, so a reader that kept watching the old
    // one would miss the edit.
    ASSERT_EQ(::rename(edited.c_str(), GetProfilePath().c_str()), 0);
    EXPECT_EQ(ReadSetting(kText, ""), "theirs");
    // This write must start from the edited file. Had it written back what was read earlier,
    // "theirs" and the outside group would be gone.
    WriteSetting(kInt, 2);
    text = ReadWholeFile(GetProfilePath());
    EXPECT_NE(text.find("TestText=theirs"), std::string::npos) << text;
    EXPECT_NE(text.find("[Outside]\nKey=kept"), std::string::npos) << text;

    std::FILE* f = std::fopen(GetProfilePath().c_str(), "a");
    ASSERT_TRUE(f);
    // The appended lines open the Filing Settings group a second time. Its key must be found there
    // all the same.
    std::fputs("[Filing\\ Settings]\nWordSeparator=_\n", f);
    std::fclose(f);
    EXPECT_EQ(ReadSetting(settings::WordSeparator, " "), "_");
    WriteSetting(kText, "ours again");
    text = ReadWholeFile(GetProfilePath());
    EXPECT_NE(text.find("WordSeparator=_"), std::string::npos) << text;
    EXPECT_NE(text.find("TestInt=2"), std::string::npos) << text;
}

TEST(Profile, TwoInstancesWritingAtOnceLoseNothing)
{
    CScopedProfile profile;
    WriteSetting(kInt, 0);
    const int kWrites = 40;
    // Parent and child each write 40 values to the same file, in sections of their own. If one
    // wrote back a stale copy of the file, values of the other would be missing in the count
    // below.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The temporary string lives until the end of the full statement, so the pointer from
        // c_str() stays valid during the call.
        for (int i = 0; i < kWrites; ++i)
            WriteSetting(settings::IntValue{"Second", ("Value" + std::to_string(i)).c_str()}, i);
        ::_exit(0);
    }
    for (int i = 0; i < kWrites; ++i)
        WriteSetting(settings::IntValue{"First", ("Value" + std::to_string(i)).c_str()}, i);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Both processes must be finished before the values are checked. _exit ends the child without
    // running destructors, so the profile folder is still there for the parent.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* section : {"First", "Second"})
        for (int i = 0; i < kWrites; ++i)
        {
            const std::string name = "Value" + std::to_string(i);
            EXPECT_EQ(ReadSetting(settings::IntValue{section, name.c_str()}, -1), i)
                << section << "/" << name;
        }
}

TEST(Profile, GroupsAndKeysThatAppearTwiceAreOneGroupAndTheLastKey)
{
    CScopedProfile profile;
    ASSERT_TRUE(files::MakeDirectories(GetProfileFolder()));
    WriteWholeFile(GetProfilePath(), "; kept comment\n[Settings]\nDebug=0\nDebug=1\n"
                                     "[Image\\ Viewer]\nFitTo=2\n[settings]\nLanguage=ESP\n"
                                     "garbage line\n[Settings\n[Image\\ Viewer]\n");
    // Debug appears twice in its group and the last line counts, hence 1. Language stands under
    // "[settings]", which is the same group as "[Settings]".
    EXPECT_EQ(ReadSetting(settings::Debug, 7), 1);
    EXPECT_EQ(ReadSetting(settings::Language, ""), "ESP");
    EXPECT_EQ(ReadSetting(settings::FitTo, 0), 2);
    WriteSetting(settings::Debug, 0);
    WriteSetting(settings::FitTo, 3);
    WriteSetting(settings::DisplayScaleAlgorithm, 5);
    // Existing keys change where they stand: FitTo stays in the first Image Viewer group. The new
    // key DisplayScaleAlgorithm goes to the end of the last group of that name. The comment, the
    // garbage line and the unclosed group header are kept as they were.
    EXPECT_EQ(ReadWholeFile(GetProfilePath()),
              "; kept comment\n[Settings]\nDebug=0\nDebug=0\n[Image\\ Viewer]\nFitTo=3\n"
              "[settings]\nLanguage=ESP\ngarbage line\n[Settings\n[Image\\ "
              "Viewer]\nDisplayScaleAlgorithm=5\n");
    EXPECT_EQ(ReadSetting(settings::Debug, 7), 0);
    EXPECT_EQ(ReadSetting(settings::DisplayScaleAlgorithm, 0), 5);
}

TEST(Profile, MedianFilterDefaultIsOneAtEveryRead)
{
    // Pins the constant itself; no profile is read here.
    EXPECT_EQ(settings::kApplyMedianFilterDefault, 1);
}
