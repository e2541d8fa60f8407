/*
 * Checks, against a real temporary directory, the functions that treat a folder tree as accounts
 * and numbers: the top folders are accounts and the folders below them are numbers. A test builds
 * a tree through the fixture, runs a load, create, edit, delete or clean-up call and then looks at
 * what is left on disk. Numbers are joined with a backslash ("North\\123") while the paths on disk
 * use a slash, so both spellings of one folder appear side by side.
 */
#include "scanning/AccountFolders.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

class AccountFoldersTest : public ::testing::Test
{
  protected:
    // Only builds the path. The folder comes into being with the first Folder() call or the code
    // under test, which lets a test start without it.
    std::string Bills() const { return m_Dir / "My Bills"; }
    void Folder(const std::string& rel)
    {
        // Makes the missing parents too, so one call for "Gas Co/North/123" yields an account, a
        // number and a child number.
        std::filesystem::create_directories(Bills() + "/" + rel);
    }
    void File(const std::string& rel) { WriteWholeFile(Bills() + "/" + rel, "x"); }
    // Asked about folders as well as files, so FileExists has to answer for both.
    bool Exists(const std::string& rel) const { return files::FileExists(Bills() + "/" + rel); }

    // Sorted, so the load order does not matter here. An unknown account gives the same empty
    // result as one without numbers, so check Names() first.
    std::vector<std::string> Numbers(const CAccountMap& map, const char* account)
    {
        std::vector<std::string> out;
        auto it = map.find(account);
        if (it == map.end())
            return out;
        for (const wxString& n : it->second.m_astrNumbers)
            out.push_back(std::string(n.utf8_str()));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Keeps the map's own order and checks on the way that each key equals the name in its record.
    std::vector<std::string> Names(const CAccountMap& map)
    {
        std::vector<std::string> out;
        for (const auto& [key, record] : map)
        {
            EXPECT_EQ(key, record.m_strName);
            out.push_back(std::string(key.utf8_str()));
        }
        return out;
    }

    CScopedTempDir m_Dir;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(AccountFoldersTest, AccountsAndNumbersAreTheVisibleFolders)
{
    Folder("Gas Co/North/123");
    Folder("Gas Co/South");
    Folder("Gas Co/.cache/inner");
    Folder("Gas Co/North/.old");
    Folder(".hidden/Number");
    Folder("Water");
    // On Linux this is one folder whose name holds a backslash. As a number it would read like two
    // levels, and the expected lists leave it out.
    Folder("back\\slash");
    File("stray.tif");
    File("Water/2024-01-01.tif");
    // A link to a folder is not walked.
    std::filesystem::create_directory_symlink(Bills() + "/Gas Co", Bills() + "/Link");
    // The same rule one level down: "Linked" must not turn up among the numbers of Gas Co.
    std::filesystem::create_directory_symlink(Bills() + "/Water", Bills() + "/Gas Co/Linked");

    CAccountMap map = LoadAccounts(Bills());
    EXPECT_EQ(Names(map), (Strings{"Gas Co", "Water"}));
    EXPECT_EQ(Numbers(map, "Gas Co"), (Strings{"North", "North\\123", "South"}));
    EXPECT_TRUE(Numbers(map, "Water").empty());
    // Each folder comes before the folders below it.
    const auto& gas = map["Gas Co"].m_astrNumbers;
    EXPECT_LT(std::find(gas.begin(), gas.end(), "North"),
              std::find(gas.begin(), gas.end(), "North\\123"));
}

TEST_F(AccountFoldersTest, MissingBillsFolderHasNoAccounts)
{
    EXPECT_TRUE(LoadAccounts(Bills()).empty());
    EXPECT_TRUE(LoadAccounts("").empty());
}

TEST_F(AccountFoldersTest, FolderTreeEmptinessCountsOnlyFiles)
{
    Folder("A/x/y");
    Folder("A/.hidden");
    EXPECT_TRUE(IsFolderTreeEmpty(Bills() + "/A"));
    // A missing folder counts as empty, so callers need no check of their own.
    EXPECT_TRUE(IsFolderTreeEmpty(Bills() + "/missing"));
    File("A/.hidden/.dot");
    EXPECT_FALSE(IsFolderTreeEmpty(Bills() + "/A"));
    Folder("B/x");
    // The link's target does not exist, so a check that followed it would find nothing. The link
    // itself has to count as content.
    std::filesystem::create_symlink("/nonexistent", Bills() + "/B/x/link");
    EXPECT_FALSE(IsFolderTreeEmpty(Bills() + "/B"));
}

TEST_F(AccountFoldersTest, RemovingAnEmptyTreeKeepsFilesAndDoesNotFollowLinks)
{
    Folder("A/x/y");
    Folder("A/z");
    File("A/z/keep.tif");
    Folder("Other/inner");
    // Other holds nothing but an empty folder, so a removal that went through the link would
    // delete Other/inner.
    std::filesystem::create_directory_symlink(Bills() + "/Other", Bills() + "/A/link");
    RemoveEmptyFolderTree(Bills() + "/A");
    EXPECT_FALSE(Exists("A/x"));
    EXPECT_TRUE(Exists("A/z/keep.tif"));
    EXPECT_TRUE(Exists("A/link"));
    EXPECT_TRUE(Exists("Other/inner"));
    // A stays because z, with its file, and the link are still in it.
    EXPECT_TRUE(Exists("A"));
}

TEST_F(AccountFoldersTest, NewAccountMakesTheBillsFolderAccountAndNumbers)
{
    // Each pair is the wanted number, then the number it had on disk, which is empty for a new
    // one.
    CreateAccountFolders(Bills(), "Gas Co", {{"North", ""}, {"", ""}, {"South", ""}});
    EXPECT_TRUE(Exists("Gas Co/North"));
    EXPECT_TRUE(Exists("Gas Co/South"));
    // Followed literally, ".." would put x beside the bills folder, and the next number would
    // climb two levels to the same place. Hence the checks look in m_Dir.
    CreateAccountFolders(Bills(), "..", {{"x", ""}});
    CreateAccountFolders(Bills(), "Gas Co", {{"..\\..\\escape", ""}});
    EXPECT_FALSE(files::FileExists(m_Dir / "x"));
    EXPECT_FALSE(files::FileExists(m_Dir / "escape"));
}

TEST_F(AccountFoldersTest, EditRenamesTheAccountAndItsNumbers)
{
    Folder("Gas/North/123");
    Folder("Gas/South");
    Folder("Gas/Old");
    File("Gas/South/bill.tif");
    CScriptedPrompts prompts;
    // The pairs cover an unchanged number, a renamed child, an unchanged number with a file, a new
    // one and, with an empty first name, a deleted one.
    ApplyAccountEdit(Bills(), "Gas", "Gas Co",
                     {{"North", "North"},
                      {"North\\124", "North\\123"},
                      {"South", "South"},
                      {"East", ""},
                      {"", "Old"}});
    EXPECT_FALSE(Exists("Gas"));
    EXPECT_TRUE(Exists("Gas Co/North/124"));
    EXPECT_FALSE(Exists("Gas Co/North/123"));
    EXPECT_FALSE(Exists("124"));
    EXPECT_TRUE(Exists("Gas Co/South/bill.tif"));
    EXPECT_TRUE(Exists("Gas Co/East"));
    EXPECT_FALSE(Exists("Gas Co/Old"));
}

TEST_F(AccountFoldersTest, EditWithANameThatExistsRenamesNothing)
{
    Folder("Gas/North");
    Folder("Water");
    ApplyAccountEdit(Bills(), "Gas", "Water", {{"North", "North"}, {"East", ""}});
    EXPECT_TRUE(Exists("Gas/North"));
    // The other account gets none of this one's numbers.
    EXPECT_TRUE(std::filesystem::is_empty(Bills() + "/Water"));
    EXPECT_FALSE(Exists("Gas/East"));
}

TEST_F(AccountFoldersTest, NumberDeletedAndAddedAgainStays)
{
    Folder("Gas/North");
    // North is both deleted and added. Were the deletion to have the last word, the folder would
    // be gone.
    ApplyAccountEdit(Bills(), "Gas", "Gas", {{"North", ""}, {"", "North"}});
    EXPECT_TRUE(Exists("Gas/North"));
}

TEST_F(AccountFoldersTest, DeletedNumbersGoOnlyWhenEmptyChildrenFirst)
{
    Folder("Gas/Home/Meter 7");
    Folder("Gas/Full");
    File("Gas/Full/bill.tif");
    // The parent is listed before its child, so the result must not depend on the order of the
    // list.
    ApplyAccountEdit(Bills(), "Gas", "Gas", {{"", "Home"}, {"", "Home\\Meter 7"}, {"", "Full"}});
    EXPECT_FALSE(Exists("Gas/Home"));
    EXPECT_TRUE(Exists("Gas/Full/bill.tif"));
}

TEST_F(AccountFoldersTest, RenamedParentTakesItsChildrenAlong)
{
    Folder("Gas/Home/Meter 7");
    File("Gas/Home/Meter 7/bill.tif");
    CScriptedPrompts prompts; // a failed rename would show a message
    // The child is listed first. Moving it first would create House, and renaming Home to House
    // would then fail because the name is taken.
    ApplyAccountEdit(Bills(), "Gas", "Gas",
                     {{"House\\Meter 7", "Home\\Meter 7"}, {"House", "Home"}});
    EXPECT_TRUE(Exists("Gas/House/Meter 7/bill.tif"));
    EXPECT_FALSE(Exists("Gas/Home"));
}

TEST_F(AccountFoldersTest, NumbersBelowARenamedParentAreRenamedAndDeletedWhereTheyAreNow)
{
    Folder("Gas/Home/Meter 7");
    Folder("Gas/Home/Empty");
    File("Gas/Home/Meter 7/bill.tif");
    CScriptedPrompts prompts;
    // The account, a number and its child renamed, another child deleted, in one session.
    ApplyAccountEdit(Bills(), "Gas", "Gas Co",
                     {{"House", "Home"}, {"House\\Meter 8", "Home\\Meter 7"}, {"", "Home\\Empty"}});
    // Home\\Meter 7 was first carried to Gas Co/House/Meter 7 by the two renames above it, and
    // only from there could it become Meter 8.
    EXPECT_TRUE(Exists("Gas Co/House/Meter 8/bill.tif"));
    EXPECT_FALSE(Exists("Gas Co/House/Meter 7"));
    EXPECT_FALSE(Exists("Gas Co/House/Empty"));
    EXPECT_FALSE(Exists("Gas"));
}

TEST_F(AccountFoldersTest, FailedNumberRenameShowsItsMessageAndGoesOn)
{
    Folder("Gas/A");
    File("Gas/A/a.tif");
    Folder("Gas/B");
    CScriptedPrompts prompts;
    prompts.ExpectMessage("Unable to rename " + Bills() + "/Gas/A\nto " + Bills() + "/Gas/B");
    // B exists, so A keeps its name and its file, and the new number C is still made afterwards.
    ApplyAccountEdit(Bills(), "Gas", "Gas", {{"B", "A"}, {"C", ""}});
    EXPECT_TRUE(Exists("Gas/A/a.tif"));
    EXPECT_TRUE(Exists("Gas/C"));
}

TEST_F(AccountFoldersTest, DeleteAccountRemovesTheSelectedNumberThenTheEmptyAccount)
{
    Folder("Gas/North");
    Folder("Gas/South/x");
    // South holds no file either, yet it stays: only the selected number is removed, and the
    // account goes once nothing is left in it.
    DeleteAccountFolders(Bills(), "Gas", "North");
    EXPECT_FALSE(Exists("Gas/North"));
    EXPECT_TRUE(Exists("Gas/South/x"));

    DeleteAccountFolders(Bills(), "Gas", "South");
    EXPECT_FALSE(Exists("Gas"));

    Folder("Water/a/b");
    // An empty number means the whole account, which goes only if its tree holds no file.
    DeleteAccountFolders(Bills(), "Water", "");
    EXPECT_FALSE(Exists("Water"));

    Folder("Power/a");
    File("Power/a/bill.tif");
    DeleteAccountFolders(Bills(), "Power", "");
    EXPECT_TRUE(Exists("Power/a/bill.tif"));
}
