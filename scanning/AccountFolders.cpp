/*
 * Maps account names and backslash-joined numbers to folders on disk, reads the accounts back from
 * the directory tree, and makes, renames or removes those folders. Reading goes from a raw
 * directory listing through a visibility filter into a recursive walk; the emptiness checks and
 * the removal walk use the raw listing, so hidden entries count there. Changes start by turning
 * names into a path, where an empty string means the name was refused and the operation or that
 * one number is skipped. Nothing is cached between calls, and a folder operation that fails is not
 * reported to the caller.
 */
#include "scanning/AccountFolders.h"

#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "scanning/FileNameRules.h"
#include "scanning/FileOperations.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// unique_ptr calls this only for a non-null handle, so a failed opendir never reaches closedir.
struct CDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, CDirCloser>;

enum class EKind
{
    Folder,
    Other,
};

// Every entry of folder but "." and "..", with its kind (links not followed).
bool ListEntries(const std::string& folder, std::vector<std::pair<std::string, EKind>>& entries)
{
    // The listing is gathered in full and the handle closed on return, so the recursive callers
    // hold no directory open while they descend. Entries are appended to what the vector already
    // holds.
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    while (dirent* e = ::readdir(dir.get()))
    {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        EKind kind = EKind::Other;
        // A symbolic link comes as DT_LNK and stays Other, which keeps the walks from leaving the
        // tree through it.
        if (e->d_type == DT_DIR)
            kind = EKind::Folder;
        else if (e->d_type == DT_UNKNOWN)
        {
            // Some file systems do not report a type. lstat looks at the entry itself, not at a
            // link's target; if it fails, the entry stays Other and is neither walked nor removed.
            struct stat st;
            if (::lstat(files::JoinPath(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                kind = EKind::Folder;
        }
        entries.emplace_back(name, kind);
    }
    return true;
}

// Number of nested folders in a number: 2 for "Home\Meter 7". Used only to order parents and
// children.
int Depth(const wxString& number)
{
    return static_cast<int>(SplitAccountNumber(number).size());
}

} // namespace

bool ListVisibleFolders(const std::string& strFolder, std::vector<wxString>& names)
{
    std::vector<std::pair<std::string, EKind>> entries;
    if (!ListEntries(strFolder, entries))
        return false;
    for (const auto& [name, kind] : entries)
    {
        if (kind != EKind::Folder || name[0] == '.' || name.find('\\') != std::string::npos)
            continue;
        // FromUTF8 gives an empty string for bytes that are not valid UTF-8, which is how such
        // names drop out.
        wxString text = wxString::FromUTF8(name);
        if (text.empty())
            continue;
        names.push_back(text);
    }
    return true;
}

CAccountMap LoadAccounts(const std::string& strBillsFolder)
{
    CAccountMap accounts;
    std::vector<wxString> names;
    if (strBillsFolder.empty() || !ListVisibleFolders(strBillsFolder, names))
        return accounts;
    for (const wxString& name : names)
    {
        CAccountRecord record;
        record.m_strName = name;
        // The empty prefix makes the numbers relative to the account folder. An account whose
        // folder cannot be listed still appears, with no numbers.
        CollectSubFolders(record.m_astrNumbers, wxString(),
                          files::JoinPath(strBillsFolder, ToPath(name)));
        accounts[name] = std::move(record);
    }
    return accounts;
}

void CollectSubFolders(std::vector<wxString>& numbers, const wxString& strPrefix,
                       const std::string& strFolder)
{
    std::vector<wxString> names;
    if (!ListVisibleFolders(strFolder, names))
        return;
    for (const wxString& name : names)
    {
        // Adding the name before descending puts "Home" ahead of "Home\Meter 7". The prefix handed
        // down already ends in the backslash.
        numbers.push_back(strPrefix + name);
        CollectSubFolders(numbers, strPrefix + name + "\\",
                          files::JoinPath(strFolder, ToPath(name)));
    }
}

std::string AccountNumberToPath(const wxString& strNumber)
{
    std::string path;
    for (const wxString& segment : SplitAccountNumber(strNumber))
    {
        if (!IsSafePathComponent(segment))
            return std::string();
        path = files::JoinPath(path, ToPath(segment));
    }
    return path;
}

std::string AccountFolderPath(const std::string& strBillsFolder, const wxString& strAccountName,
                              const wxString& strAccountNumber)
{
    if (strBillsFolder.empty() || !IsSafePathComponent(strAccountName))
        return std::string();
    std::string folder = files::JoinPath(strBillsFolder, ToPath(strAccountName));
    if (strAccountNumber.empty())
        return folder;
    std::string number = AccountNumberToPath(strAccountNumber);
    // A refused number must not fall back to the account folder, or the caller would act on the
    // whole account instead of one number.
    return number.empty() ? std::string() : files::JoinPath(folder, number);
}

bool IsFolderTreeEmpty(const std::string& strFolder)
{
    std::vector<std::pair<std::string, EKind>> entries;
    if (!ListEntries(strFolder, entries))
        return true;
    for (const auto& [name, kind] : entries)
    {
        // The first entry that is not a folder settles the answer; sub-folders are searched only
        // until one holds such an entry.
        if (kind != EKind::Folder || !IsFolderTreeEmpty(files::JoinPath(strFolder, name)))
            return false;
    }
    return true;
}

bool IsFolderEmpty(const std::string& strFolder)
{
    std::vector<std::pair<std::string, EKind>> entries;
    return !ListEntries(strFolder, entries) || entries.empty();
}

void RemoveEmptyFolderTree(const std::string& strFolder)
{
    std::vector<std::pair<std::string, EKind>> entries;
    if (!ListEntries(strFolder, entries))
        return;
    for (const auto& [name, kind] : entries)
    {
        if (kind != EKind::Folder)
            continue;
        std::string path = files::JoinPath(strFolder, name);
        // The tree below goes first, since rmdir takes only an empty directory. A folder that
        // still holds a file makes rmdir fail, and so do the folders above it.
        RemoveEmptyFolderTree(path);
        ::rmdir(path.c_str());
    }
}

void CreateAccountFolders(const std::string& strBillsFolder, const wxString& strName,
                          const std::vector<CNumberChange>& changes)
{
    std::string account = AccountFolderPath(strBillsFolder, strName);
    if (account.empty())
        return;
    // The repository is set up only when the bills folder was missing and has just been made; an
    // existing folder is left as it is.
    if (!files::FileExists(strBillsFolder) && files::MakeDirectories(strBillsFolder))
        EnsureRepository(strBillsFolder);
    if (!files::FileExists(account))
        ::mkdir(account.c_str(), 0777);
    // Stops both when mkdir failed and when a plain file already has the account's name.
    if (!files::IsDirectory(account))
        return;
    for (const CNumberChange& change : changes)
    {
        if (change.m_strCurrent.empty())
            continue;
        // Only the current text matters for a new account; the former one is not looked at.
        std::string number = AccountNumberToPath(change.m_strCurrent);
        if (!number.empty() && !files::FileExists(files::JoinPath(account, number)))
            files::MakeDirectories(files::JoinPath(account, number));
    }
}

void ApplyAccountEdit(const std::string& strBillsFolder, const wxString& strOldName,
                      const wxString& strNewName, const std::vector<CNumberChange>& changes)
{
    std::string target = AccountFolderPath(strBillsFolder, strNewName);
    if (target.empty())
        return;
    // The numbers belong inside the account's own folder: never inside another
    // account that already had the new name.
    if (strOldName != strNewName)
    {
        std::string source = AccountFolderPath(strBillsFolder, strOldName);
        if (source.empty() || files::FileExists(target) || !MoveFileWithFallback(source, target))
            return;
    }
    if (!files::IsDirectory(target))
        return;

    // Number folders moved so far, as (former, current): a folder below one of
    // them moved along with it and is found under the current name now.
    std::vector<std::pair<wxString, wxString>> moved;
    // Translates a former number to its present place, using the longest moved prefix. After
    // "Home" became "House", "Home\Meter 7" gives "House\Meter 7". If "Home\Meter 7" then moved to
    // "House\M7", "Home\Meter 7\Old" gives "House\M7\Old", because the longer match reflects the
    // later, deeper move. The added backslash keeps "Home" from matching "Homestead".
    auto whereNow = [&moved](const wxString& former)
    {
        const std::pair<wxString, wxString>* best = nullptr;
        for (const auto& move : moved)
            if ((former == move.first || former.StartsWith(move.first + "\\")) &&
                (!best || move.first.length() > best->first.length()))
                best = &move;
        return best ? best->second + former.Mid(best->first.length()) : former;
    };

    // Parents before children, so that a child is renamed or made inside its
    // parent's new folder.
    std::vector<const CNumberChange*> kept;
    std::vector<const CNumberChange*> deleted;
    for (const CNumberChange& change : changes)
        (change.m_strCurrent.empty() ? deleted : kept).push_back(&change);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const CNumberChange* a, const CNumberChange* b)
                     { return Depth(a->m_strCurrent) < Depth(b->m_strCurrent); });
    for (const CNumberChange* change : kept)
    {
        std::string current = AccountNumberToPath(change->m_strCurrent);
        if (current.empty())
            continue;
        std::string currentPath = files::JoinPath(target, current);
        // A new entry has no former folder; the empty text skips the move below and leads straight
        // to creation.
        const wxString now =
            change->m_strFormer.empty() ? wxString() : whereNow(change->m_strFormer);
        std::string former = AccountNumberToPath(now);
        // Equal texts mean the folder is already in place, unchanged or carried along by its
        // parent. The parent's record in moved then covers it, so it needs none of its own.
        if (!former.empty() && now != change->m_strCurrent)
        {
            std::string formerPath = files::JoinPath(target, former);
            if (files::FileExists(formerPath))
            {
                if (MoveFileWithFallback(formerPath, currentPath))
                    moved.emplace_back(change->m_strFormer, change->m_strCurrent);
                // Also taken when the move failed: the folder keeps its old place and no empty one
                // is made under the new name.
                continue;
            }
        }
        // Reached by new entries, by numbers already in place, and by those whose former folder no
        // longer exists.
        if (!files::FileExists(currentPath))
            files::MakeDirectories(currentPath);
    }

    // Children before parents, so that a parent emptied by them can go too.
    std::stable_sort(deleted.begin(), deleted.end(),
                     [](const CNumberChange* a, const CNumberChange* b)
                     { return Depth(a->m_strFormer) > Depth(b->m_strFormer); });
    for (const CNumberChange* change : deleted)
    {
        // A deleted number may have moved with a renamed parent, so its folder is looked up at its
        // present place.
        const wxString now = whereNow(change->m_strFormer);
        // Deleted and added again with the same text: the folder stays.
        bool current =
            std::any_of(kept.begin(), kept.end(),
                        [&now](const CNumberChange* k) { return k->m_strCurrent == now; });
        std::string former = AccountNumberToPath(now);
        if (current || former.empty())
            continue;
        ::rmdir(files::JoinPath(target, former).c_str());
    }
}

void DeleteAccountFolders(const std::string& strBillsFolder, const wxString& strName,
                          const wxString& strNumber)
{
    std::string account = AccountFolderPath(strBillsFolder, strName);
    std::string folder = AccountFolderPath(strBillsFolder, strName, strNumber);
    if (account.empty() || folder.empty())
        return;
    // Clears only what lies below the folder; the rmdir calls after it then remove the folder and
    // the account, each only if nothing is left inside.
    RemoveEmptyFolderTree(folder);
    if (folder != account)
        ::rmdir(folder.c_str());
    ::rmdir(account.c_str());
}
