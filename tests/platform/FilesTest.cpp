/*
 * Checks what callers may rely on when they create, replace and move files through the files
 * helpers. Writes and replacements are looked at from both sides: the target holds the new content
 * after success and is left as it was after a failure. Temporary names come from a per-user folder
 * that has to be a real directory with mode 0700, and a refusal is reported as an empty string.
 * Moves are tried within one file system and between two, because a plain rename works only within
 * one.
 */
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Files, PrivateTempFolderIsOursAndClosed)
{
    std::string dir = files::PrivateTempFolder();
    ASSERT_FALSE(dir.empty());
    struct stat st;
    // lstat does not follow a link, so a link to a proper directory would fail the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(Files, PlantedLinkInsteadOfTheTempFolderIsRefused)
{
    // Both folders are made before TMPDIR changes, so they lie outside the redirected place.
    CScopedTempDir base, elsewhere;
    std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", base.Path().c_str(), 1);
    // This is the name the private folder would get under TMPDIR, for example tallyra-1000 for
    // user id 1000. The link leads to a real directory of the same user, so only the link itself
    // can give it away.
    std::string planted = base / ("tallyra-" + std::to_string(::getuid()));
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), planted.c_str()), 0);
    EXPECT_EQ(files::PrivateTempFolder(), "");
    // With an empty folder argument the file would go into the private folder, so the refusal
    // carries over to it.
    EXPECT_EQ(files::MakeTempFile("", "IMG", ".tif"), "");
    ::setenv("TMPDIR", old.c_str(), 1);
}

TEST(Files, TempFilesAreNewEmptyAndKeepTheExtension)
{
    std::string a = files::MakeTempFile("", "IMG", ".tif");
    std::string b = files::MakeTempFile("", "IMG", ".tif");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(files::BaseName(a).rfind("IMG", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".tif");
    EXPECT_EQ(files::DirName(a), files::PrivateTempFolder());
    EXPECT_EQ(ReadWholeFile(a), "");
    ::unlink(a.c_str());
    ::unlink(b.c_str());
}

TEST(Files, AtomicWriteKeepsTheModeAndLeavesNoTemporary)
{
    CScopedTempDir dir;
    std::string path = dir / "doc.txt";
    WriteWholeFile(path, "old");
    ::chmod(path.c_str(), 0640);
    // Mode 0640 has to be carried over to the new file: a temporary made by mkstemp would have
    // 0600, so a plain rename of it would change the mode.
    ASSERT_TRUE(files::WriteFileAtomically(path, std::string("new content")));
    EXPECT_EQ(ReadWholeFile(path), "new content");
    struct stat st;
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Counts the folder's entries: doc.txt alone gives 1, a temporary left behind would give 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Files, FailedWriteLeavesTheOldFile)
{
    CScopedTempDir dir;
    EXPECT_FALSE(files::WriteFileAtomically(dir / "missing/doc.txt", std::string("x")));
    std::string path = dir / "doc.txt";
    WriteWholeFile(path, "old");
    // The target is a folder's name: rename fails, nothing is lost.
    ASSERT_TRUE(files::MakeDirectories(dir / "sub"));
    EXPECT_FALSE(files::WriteFileAtomically(dir / "sub", std::string("x")));
    EXPECT_TRUE(files::IsDirectory(dir / "sub"));
    EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST(Files, ReplaceAndMoveNoReplace)
{
    CScopedTempDir dir;
    std::string src = dir / "src", dst = dir / "dst";
    WriteWholeFile(src, "new");
    WriteWholeFile(dst, "old");
    // The refused move must leave both files untouched, since the replacement after it uses the
    // same pair. That one consumes src, which is why src is written again for the last move.
    EXPECT_FALSE(files::MoveNoReplace(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "old");
    EXPECT_TRUE(files::FileExists(src));
    EXPECT_TRUE(files::ReplaceFile(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "new");
    EXPECT_FALSE(files::FileExists(src));
    WriteWholeFile(src, "moved");
    EXPECT_TRUE(files::MoveNoReplace(src, dir / "fresh"));
    EXPECT_EQ(ReadWholeFile(dir / "fresh"), "moved");
}

TEST(Files, AcrossFileSystemsCopiesThenRenames)
{
    // /dev/shm is a tmpfs: a different file system from the test's temporary folder.
    if (!files::IsDirectory("/dev/shm"))
        GTEST_SKIP();
    CScopedTempDir dir;
    std::string src = files::MakeTempFile("/dev/shm", "IMG", ".tmp");
    ASSERT_FALSE(src.empty());
    WriteWholeFile(src, "payload");
    std::string dst = dir / "doc.tif";
    WriteWholeFile(dst, "old");
    std::string moved = files::MakeTempFile("/dev/shm", "IMG", ".tmp");
    WriteWholeFile(moved, "second");
    // This refusal comes first on purpose: dst still exists, and moved must survive it with its
    // content to be moved to a free name further down.
    EXPECT_FALSE(files::MoveNoReplace(moved, dst));
    EXPECT_TRUE(files::ReplaceFile(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "payload");
    // Between file systems the content is copied, so the source has to be removed as a separate
    // step for this to count as a move.
    EXPECT_FALSE(files::FileExists(src));
    EXPECT_TRUE(files::MoveNoReplace(moved, dir / "other.tif"));
    EXPECT_EQ(ReadWholeFile(dir / "other.tif"), "second");
    EXPECT_FALSE(files::FileExists(moved));
}

TEST(Files, SameFileByDeviceAndInode)
{
    CScopedTempDir dir;
    std::string a = dir / "a";
    WriteWholeFile(a, "x");
    // A hard link gives one inode two names, so comparing paths would miss it. The opposite case
    // is c, which has the same content as a but its own inode.
    ASSERT_EQ(::link(a.c_str(), (dir / "b").c_str()), 0);
    EXPECT_TRUE(files::SameFile(a, dir / "b"));
    EXPECT_TRUE(files::SameFile(a, dir.Path() + "/./a"));
    WriteWholeFile(dir / "c", "x");
    EXPECT_FALSE(files::SameFile(a, dir / "c"));
}

TEST(Files, PathPieces)
{
    EXPECT_EQ(files::DirName("/a/b/c.tif"), "/a/b");
    // A bare name yields the current folder and a name under the root yields "/", so the result is
    // never empty here and can be joined again.
    EXPECT_EQ(files::DirName("c.tif"), ".");
    EXPECT_EQ(files::DirName("/c"), "/");
    EXPECT_EQ(files::BaseName("/a/b/c.tif"), "c.tif");
    EXPECT_EQ(files::JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(files::JoinPath("/a", "b"), "/a/b");
}
