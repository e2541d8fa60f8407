/*
 * Exercises deleting, moving, recycling and temporary files on a real disk, checking the file
 * contents together with the messages shown and the lines logged. The fixture turns the debug log
 * on and sends it into its own temporary folder, where Log reads it back. CScriptedPrompts takes
 * the place of the user and holds the messages a test expects. The move tests follow two steps: a
 * rename that refuses an existing target, then a copy that may replace a file but not a folder.
 */
#include "scanning/FileOperations.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class FileOperationsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The log settings are written before the code under test runs, so its failures land in
        // this test's file.
        WriteSetting(settings::Debug, 1);
        WriteSetting(settings::DebugLog, wxString::FromUTF8(m_Dir / "test.log"));
    }
    // TearDown runs before the members are destroyed, so the log is closed before the temporary
    // folder goes.
    void TearDown() override { GetDebugLog().Close(); }

    std::string Log() const { return ReadWholeFile(m_Dir / "test.log"); }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
};

} // namespace

TEST(FileErrorReason, AccessDeniedOrTheErrorInHex)
{
    // EACCES and EPERM share one text. Other errors show the Linux errno in hex without padding:
    // EISDIR is 21, so 0x15, and ENOTEMPTY is 39, so 0x27.
    EXPECT_EQ(FileErrorReason(EACCES), "Access denied.");
    EXPECT_EQ(FileErrorReason(EPERM), "Access denied.");
    EXPECT_EQ(FileErrorReason(ENOENT), "Error (0x2)");
    EXPECT_EQ(FileErrorReason(EISDIR), "Error (0x15)");
    EXPECT_EQ(FileErrorReason(ENOTEMPTY), "Error (0x27)");
}

TEST_F(FileOperationsTest, DeletingAMissingFileShowsTheReasonAndLogs)
{
    std::string path = m_Dir / "missing.tif";
    CScriptedPrompts prompts;
    prompts.ExpectMessage("Unable to delete " + path + "\nError (0x2)");
    EXPECT_FALSE(DeleteFileWithMessage(path));
    // The log pads the same error to eight digits, where the message shows 0x2.
    EXPECT_NE(Log().find("DeleteFile " + path + " failed, 0x00000002."), std::string::npos);
    EXPECT_EQ(prompts.History().at(0).m_uStyle, prompt::MB_OK | prompt::MB_ICONERROR);
}

TEST_F(FileOperationsTest, DeletingInAReadOnlyFolderIsAccessDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    std::string folder = m_Dir / "ro";
    ::mkdir(folder.c_str(), 0755);
    // The file has to be written before the folder loses its write permission. Deleting needs
    // write permission on the folder, not on the file, so that is what makes the delete fail.
    WriteWholeFile(folder + "/a.tif", "x");
    ::chmod(folder.c_str(), 0555);
    CScriptedPrompts prompts;
    prompts.ExpectMessage("Unable to delete " + folder + "/a.tif\nAccess denied.");
    EXPECT_FALSE(DeleteFileWithMessage(folder + "/a.tif"));
    EXPECT_TRUE(files::FileExists(folder + "/a.tif"));
}

TEST_F(FileOperationsTest, DeletingAFileSucceedsQuietly)
{
    std::string path = m_Dir / "a.tif";
    WriteWholeFile(path, "x");
    EXPECT_TRUE(DeleteFileWithMessage(path));
    EXPECT_FALSE(files::FileExists(path));
}

TEST_F(FileOperationsTest, MoveRenamesFoldersWithTheirContents)
{
    std::string from = m_Dir / "Gas";
    std::filesystem::create_directories(from + "/North/123");
    WriteWholeFile(from + "/North/123/bill.tif", "data");
    EXPECT_TRUE(MoveFileWithFallback(from, m_Dir / "Gas Co"));
    EXPECT_EQ(ReadWholeFile(m_Dir / "Gas Co/North/123/bill.tif"), "data");
    EXPECT_FALSE(files::FileExists(from));
    // No failed rename was logged, so the whole tree moved in the first step, without the copy.
    EXPECT_EQ(Log().find("MoveFile"), std::string::npos);
}

TEST_F(FileOperationsTest, MovingOntoAFileReplacesItThroughACopy)
{
    std::string from = m_Dir / "IMG1.tif", to = m_Dir / "bill.tif";
    WriteWholeFile(from, "new");
    WriteWholeFile(to, "old");
    EXPECT_TRUE(MoveFileWithFallback(from, to));
    EXPECT_EQ(ReadWholeFile(to), "new");
    EXPECT_FALSE(files::FileExists(from));
    std::string log = Log();
    // The first step refuses because the target exists: 0x11 is 17, EEXIST. The copy then replaces
    // the target and the source is removed.
    EXPECT_NE(log.find("MoveFile " + from + " to " + to + " failed, 0x00000011."),
              std::string::npos);
    EXPECT_EQ(log.find("CopyFile"), std::string::npos);
    // No temporary copy is left beside the target.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(m_Dir.Path()))
        count += e.path().filename() != "test.log";
    // Leaving the log out of the count, only bill.tif may remain.
    EXPECT_EQ(count, 1);
}

TEST_F(FileOperationsTest, RenamingAFolderOntoAnExistingOneNeverReplaces)
{
    std::string from = m_Dir / "A", to = m_Dir / "B";
    ::mkdir(from.c_str(), 0755);
    WriteWholeFile(from + "/x.tif", "x");
    // rename(2) would silently replace an empty folder.
    ::mkdir(to.c_str(), 0755);
    CScriptedPrompts prompts;
    // The message gives the reason of the second step, 0x15 or EISDIR, as a folder cannot be
    // copied like a file. The log has both steps, the first with 0x11 because the target exists.
    prompts.ExpectMessage("Unable to rename " + from + "\nto " + to + "\nError (0x15)");
    EXPECT_FALSE(MoveFileWithFallback(from, to));
    EXPECT_EQ(ReadWholeFile(from + "/x.tif"), "x");
    EXPECT_TRUE(std::filesystem::is_empty(to));
    std::string log = Log();
    EXPECT_NE(log.find("MoveFile " + from + " to " + to + " failed, 0x00000011."),
              std::string::npos);
    EXPECT_NE(log.find("CopyFile " + from + " to " + to + " failed, 0x00000015."),
              std::string::npos);
}

TEST_F(FileOperationsTest, TheSameFileUnderTwoNamesIsNeverDeleted)
{
    std::string a = m_Dir / "a.tif", b = m_Dir / "b.tif";
    WriteWholeFile(a, "only copy");
    // A hard link gives one file two names. A copy that emptied its target first would empty the
    // source as well, so the move must notice that both are the same file and refuse.
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(MoveFileWithFallback(a, b));
    EXPECT_EQ(ReadWholeFile(a), "only copy");
    EXPECT_EQ(ReadWholeFile(b), "only copy");
}

TEST_F(FileOperationsTest, MovingAMissingFileShowsTheCopysReason)
{
    std::string from = m_Dir / "none.tif", to = m_Dir / "to.tif";
    CScriptedPrompts prompts;
    // The rename and the copy both fail for want of a source, and the user sees one message with
    // ENOENT, 0x2.
    prompts.ExpectMessage("Unable to rename " + from + "\nto " + to + "\nError (0x2)");
    EXPECT_FALSE(MoveFileWithFallback(from, to));
    EXPECT_FALSE(files::FileExists(to));
}

TEST_F(FileOperationsTest, RecycleMovesToTheTrashAndNeverDeletes)
{
    // A file that is not there counts as recycled, so a caller need not check for it first.
    EXPECT_TRUE(RecycleFile(m_Dir / "nothing-here.tif"));

    std::string path = m_Dir / "bill.tif";
    WriteWholeFile(path, "keep me");
    ASSERT_TRUE(RecycleFile(path));
    EXPECT_FALSE(files::FileExists(path));
    // The desktop trash of the test's home holds it.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    bool found = false;
    std::error_code ec;
    // With the error code given, a missing trash folder yields an empty loop instead of an
    // exception, and the test then fails at the check below. Name prefix and content are both
    // compared because the trash may rename a file whose name is already taken there.
    for (auto& e : std::filesystem::recursive_directory_iterator(
             std::string(home) + "/.local/share/Trash/files", ec))
        if (e.path().filename().string().rfind("bill", 0) == 0 &&
            ReadWholeFile(e.path().string()) == "keep me")
            found = true;
    EXPECT_TRUE(found);
}

TEST(GetTempFileNameWithExt, MakesANewFileWithItsFinalExtension)
{
    std::string tif = GetTempFileNameWithExt(".tif");
    ASSERT_FALSE(tif.empty());
    EXPECT_EQ(files::DirName(tif), files::PrivateTempFolder());
    // rfind with position 0 matches only at the start, so this tests that the name begins with
    // IMG.
    EXPECT_EQ(files::BaseName(tif).rfind("IMG", 0), 0u);
    EXPECT_EQ(tif.substr(tif.size() - 4), ".tif");
    // Made at once with O_EXCL, so no one else can take the name meanwhile.
    EXPECT_TRUE(files::IsRegularFile(tif));
    std::string other = GetTempFileNameWithExt(".tif");
    EXPECT_NE(other, tif);
    std::string tmp = GetTempFileNameWithExt("");
    EXPECT_EQ(tmp.substr(tmp.size() - 4), ".tmp");
    // The function leaves real files behind, and these lie outside any scoped folder, so the test
    // removes them itself.
    for (const std::string& p : {tif, other, tmp})
        ::unlink(p.c_str());
}
