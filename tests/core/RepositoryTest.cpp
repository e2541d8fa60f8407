/*
 * Checks that the bills folder gets a database file with two tables, and when it must not.
 * EnsureRepository is called for a folder that exists, one that does not and one that already
 * holds the file; CreateRepository is called directly where its result matters. The schema is read
 * back through a separate SQLite connection.
 */
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace
{

// Returns the rows as text, with "|" between columns, a newline after each row and NULL spelled
// out. The read-only open cannot create a missing file, so a path without a database gives an
// empty string.
std::string Query(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* p, int n, char** values, char**)
            {
                auto* s = static_cast<std::string*>(p);
                for (int i = 0; i < n; ++i)
                    *s += std::string(values[i] ? values[i] : "NULL") + (i + 1 < n ? "|" : "\n");
                return 0;
            },
            &out, nullptr);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return out;
}

} // namespace

TEST(Repository, CreatedInAnExistingBillsFolderWithBothTables)
{
    CScopedTempDir bills;
    EnsureRepository(bills.Path());
    std::string path = bills / "Tallyra.mdb";
    ASSERT_TRUE(files::IsRegularFile(path));
    EXPECT_EQ(Query(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              "DocumentList\nRepository\n");
    // The pk column is 0 for a column outside the primary key, otherwise its position in the key
    // counted from 1.
    EXPECT_EQ(Query(path, "SELECT name, type, pk FROM pragma_table_info('Repository')"),
              "WordIndex|VARCHAR(30)|1\nDocumentListIndex|INTEGER|0\n");
    EXPECT_EQ(Query(path, "SELECT name, type, pk FROM pragma_table_info('DocumentList')"),
              "DocumentID|INTEGER|1\nDocumentPath|TEXT|0\n");
}

TEST(Repository, MissingBillsFolderCreatesNothing)
{
    CScopedTempDir dir;
    std::string bills = dir / "not-yet";
    EnsureRepository(bills);
    EXPECT_FALSE(files::FileExists(bills));
}

TEST(Repository, ExistingFileIsNeverTouched)
{
    CScopedTempDir bills;
    // The content is deliberately no database: opening it or adding tables would fail or change
    // the bytes.
    WriteWholeFile(bills / "Tallyra.mdb", "not a database");
    EnsureRepository(bills.Path());
    EXPECT_EQ(ReadWholeFile(bills / "Tallyra.mdb"), "not a database");
}

TEST(Repository, FailedCreationLeavesNoHalfFile)
{
    CScopedTempDir bills;
    // A folder whose name looks like a URI is still a plain path.
    std::string odd = bills / "file:odd?mode=memory";
    ASSERT_TRUE(files::MakeDirectories(odd));
    EXPECT_TRUE(CreateRepository(odd));
    EXPECT_TRUE(files::IsRegularFile(odd + "/Tallyra.mdb"));

    // The schema cannot be written when the rollback journal cannot be made
    // (a folder stands in its place): the new file goes away again.
    CScopedTempDir blocked;
    // SQLite names the rollback journal after the database with "-journal" added, so this folder
    // blocks exactly that file.
    ASSERT_TRUE(files::MakeDirectories(blocked / "Tallyra.mdb-journal"));
    EXPECT_FALSE(CreateRepository(blocked.Path()));
    EXPECT_FALSE(files::FileExists(blocked / "Tallyra.mdb"));
}
