/*
 * Drives CDebugLog through the settings that control it and reads the resulting file back as
 * lines. The Debug setting switches the log on and the DebugLog setting names its file; both live
 * in the profile that the fixture sets up for each test. The first entry opens the file and writes
 * a two-line session header, later entries append, and the destructor adds the end line. A file
 * that cannot be opened leads to one scripted error message and turns Debug off in the profile.
 */
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "core/Version.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// Returns the lines without their newlines. Text after the last newline is dropped, so "a\nb"
// gives just "a": an entry that was written without its newline would lower the line counts
// checked below.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos)
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class DebugLogTest : public ::testing::Test
{
  protected:
    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST_F(DebugLogTest, OffByDefaultTouchesNoFile)
{
    ::unlink(CDebugLog::DefaultPath().c_str());
    // The default path is the same for each run, so a file left there earlier had to be removed
    // first or the check below would fail.
    CDebugLog log;
    log.Write("CImageIO::LoadPage::strPath:  %s", "x");
    EXPECT_FALSE(files::FileExists(CDebugLog::DefaultPath()));
}

TEST_F(DebugLogTest, SessionHeaderEntriesAndEndLine)
{
    ::unlink(CDebugLog::DefaultPath().c_str());
    WriteSetting(settings::Debug, 1);
    {
        // The inner block ends the session, as the end line is written by the destructor. Inside
        // it the file has three lines, after it four.
        CDebugLog log;
        log.Write("CWIAAdapter::Scan::lPages=%d", 3);
        // Flushed at once: visible before the session ends.
        auto lines = Lines(ReadWholeFile(CDebugLog::DefaultPath()));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(std::regex_match(
            lines[0], std::regex("Session started at \\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d\\d")))
            << lines[0];
        EXPECT_EQ(lines[1], "Tallyra ver. " + std::string(GetFullVersionString().utf8_str()));
        EXPECT_EQ(lines[2], "CWIAAdapter::Scan::lPages=3");
    }
    auto lines = Lines(ReadWholeFile(CDebugLog::DefaultPath()));
    ASSERT_EQ(lines.size(), 4u);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test that
    // leaves the time open.
    EXPECT_EQ(lines[3].rfind("Session ended at ", 0), 0u);
    struct stat st;
    ASSERT_EQ(::stat(CDebugLog::DefaultPath().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. What remains must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebugLogTest, TimeStampIsTheCFormInAnyLocale)
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Years count from 1900 and months from 0, so 126 and 11 mean December 2026. With tm_isdst at
    // -1, mktime works out daylight saving itself and the local hour 14 comes back unchanged.
    struct tm t = {};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    EXPECT_EQ(CDebugLog::FormatTimeStamp(mktime(&t)), "14:05:09 12/17/26");
    std::setlocale(LC_ALL, "C");
}

TEST_F(DebugLogTest, LongEntryIsCutAt1023Characters)
{
    WriteSetting(settings::Debug, 1);
    std::string path = m_Dir / "long.log";
    WriteSetting(settings::DebugLog, wxString::FromUTF8(path));
    CDebugLog log;
    log.Write("%s", std::string(5000, 'x').c_str());
    auto lines = Lines(ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].size(), 1023u);
}

TEST_F(DebugLogTest, ChangedPathStartsANewSessionAndLeavesTheOldWithoutEnd)
{
    WriteSetting(settings::Debug, 1);
    std::string first = m_Dir / "first.log", second = m_Dir / "second.log";
    CDebugLog log;
    WriteSetting(settings::DebugLog, wxString::FromUTF8(first));
    log.Write("one");
    // Paths are case-sensitive: another spelling is another file.
    WriteSetting(settings::DebugLog, wxString::FromUTF8(second));
    log.Write("two");
    auto a = Lines(ReadWholeFile(first));
    auto b = Lines(ReadWholeFile(second));
    // Header and entry make three lines. A fourth would mean that the switch to the second file
    // had written an end line to the first.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2], "one");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].rfind("Session started at ", 0), 0u);
    EXPECT_EQ(b[2], "two");
}

TEST_F(DebugLogTest, UnopenableFileShowsOneErrorAndSwitchesTheLogOff)
{
    WriteSetting(settings::Debug, 1);
    std::string path = m_Dir / "ro.log";
    WriteWholeFile(path, "old\n");
    ::chmod(path.c_str(), 0400);
    // Permission bits do not stop root, so the 0400 file would open and no error would appear. A
    // path in a folder that does not exist fails for every user.
    if (::geteuid() == 0)
    {
        // root opens read-only files: use a missing folder instead.
        path = m_Dir / "missing/ro.log";
    }
    WriteSetting(settings::DebugLog, wxString::FromUTF8(path));
    CScriptedPrompts prompts;
    prompts.ExpectMessage("[0x", prompt::IDOK);
    CDebugLog log;
    log.Write("lost");
    // The first failed write has already set Debug to 0, so this one must return without a second
    // message. The history size below checks that.
    log.Write("also lost");
    EXPECT_EQ(ReadSetting(settings::Debug, 1), 0);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].m_uStyle & prompt::MB_ICONMASK, prompt::MB_ICONERROR);
}

TEST_F(DebugLogTest, NeverFollowsASymbolicLink)
{
    WriteSetting(settings::Debug, 1);
    std::string target = m_Dir / "victim";
    WriteWholeFile(target, "keep\n");
    std::string link = m_Dir / "link.log";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    WriteSetting(settings::DebugLog, wxString::FromUTF8(link));
    CScriptedPrompts prompts;
    // Refusing the link counts as a failed open, so the same error message has to be scripted
    // here.
    prompts.ExpectMessage("[0x", prompt::IDOK);
    CDebugLog log;
    log.Write("entry");
    EXPECT_EQ(ReadWholeFile(target), "keep\n");
}

TEST_F(DebugLogTest, RunWithoutEntriesWritesNothing)
{
    WriteSetting(settings::Debug, 1);
    std::string path = m_Dir / "quiet.log";
    WriteSetting(settings::DebugLog, wxString::FromUTF8(path));
    {
        // The header comes with the first entry and not with the constructor, so an object that
        // logs nothing must not even create the file.
        CDebugLog log;
    }
    EXPECT_FALSE(files::FileExists(path));
}

TEST_F(DebugLogTest, WithoutThePrivateFolderNoLogLandsInTheWorkingFolder)
{
    WriteSetting(settings::Debug, 1);
    const std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // A plain file now holds the name of the private folder under TMPDIR, so that folder cannot be
    // made.
    const std::string taken = m_Dir / ("tallyra-" + std::to_string(::getuid()));
    WriteWholeFile(taken, "not a folder");
    ::setenv("TMPDIR", m_Dir.Path().c_str(), 1);
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // The working folder becomes the empty test folder, so a log written under a bare relative
    // name would show up there and be caught by the check for Tallyra.log below.
    ASSERT_EQ(::chdir(m_Dir.Path().c_str()), 0);
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("[0x", prompt::IDOK);
        CDebugLog log;
        log.Write("entry");
        log.Write("another");
        EXPECT_EQ(prompts.History().size(), 1u);
    }
    EXPECT_EQ(::chdir(cwd), 0);
    ::setenv("TMPDIR", old.c_str(), 1);
    EXPECT_FALSE(files::FileExists(m_Dir / "Tallyra.log"));
    EXPECT_EQ(ReadWholeFile(taken), "not a folder");
    EXPECT_EQ(ReadSetting(settings::Debug, 1), 0);
}

TEST_F(DebugLogTest, ASwitchOfTheSettingIsSeenAtOnceInProcessAndSoonAfterAnEditByHand)
{
    std::string path = m_Dir / "switched.log";
    WriteSetting(settings::DebugLog, wxString::FromUTF8(path));
    CDebugLog log;
    log.Write("off");
    WriteSetting(settings::Debug, 1);
    log.Write("one");
    log.SetEnabled(false);
    log.Write("off");
    log.SetEnabled(true);
    log.Write("two");
    {
        // The change to 0 is still held in the batch and not yet in the file, but the log must
        // obey it already.
        CSettingsBatch batch;
        WriteSetting(settings::Debug, 0);
        log.Write("off");
    }
    log.Write("off");
    WriteSetting(settings::Debug, 1);
    log.Write("three");

    // An editor changes the file in place (another size: the same time stamp may
    // follow a write this quickly): seen once the recheck time has passed.
    const std::string profile = GetProfilePath();
    const std::string text = ReadWholeFile(profile);
    const auto at = text.find("Debug=1\n");
    ASSERT_NE(at, std::string::npos) << text;
    // Replaces the seven characters "Debug=1" by the eight of "Debug=00", which still reads as
    // zero but makes the file one byte longer.
    WriteWholeFile(profile, std::string(text).replace(at, 7, "Debug=00"));
    std::this_thread::sleep_for(CDebugLog::kRecheck + std::chrono::milliseconds(20));
    log.Write("off");
    WriteWholeFile(profile, text);
    std::this_thread::sleep_for(CDebugLog::kRecheck + std::chrono::milliseconds(20));
    log.Write("four");

    auto lines = Lines(ReadWholeFile(path));
    // Two header lines and four entries. Switching off and on again continues the same session, so
    // no second header may appear, and none of the "off" entries may.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"one", "two", "three", "four"}));
}
