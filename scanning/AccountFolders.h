#pragma once
// Accounts are the folders directly below the bills folder; an account's
// numbers are the folders below it, at any depth, shown joined by "\". The
// program keeps no list of its own. Hidden folders (a name beginning with "."),
// everything below them, symbolic links and files are not accounts or numbers,
// and walks never follow symbolic links.

#include <map>
#include <string>
#include <vector>
#include <wx/string.h>

class CAccountRecord
{
  public:
    wxString m_strName;
    // Relative to the account folder, each folder before the folders below it.
    std::vector<wxString> m_astrNumbers;
};

// Ordered by exact comparison of the names.
using CAccountMap = std::map<wxString, CAccountRecord>;

// A change of the number list of the account dialog: current is the entry's
// text (empty: the number was deleted), former the folder it was read from
// (empty: a new entry).
struct CNumberChange
{
    wxString m_strCurrent;
    wxString m_strFormer;
};

// The visible sub-folders of folder, in listing order. Names holding "\" (they
// could not be told from nested numbers) or that are not UTF-8 are skipped.
// FALSE when the folder cannot be listed.
bool ListVisibleFolders(const std::string& strFolder, std::vector<wxString>& names);

// The accounts below the bills folder; empty when it cannot be listed.
CAccountMap LoadAccounts(const std::string& strBillsFolder);
// Appends prefix + name for every visible folder below folder, recursively.
void CollectSubFolders(std::vector<wxString>& numbers, const wxString& strPrefix,
                       const std::string& strFolder);

// "Home\Meter 7" as a path below the account folder ("Home/Meter 7"); empty when
// a segment is not a safe path component.
std::string AccountNumberToPath(const wxString& strNumber);
// The folder of an account, or of one of its numbers; empty when a name is not
// a safe path component.
std::string AccountFolderPath(const std::string& strBillsFolder, const wxString& strAccountName,
                              const wxString& strAccountNumber = wxString());

// TRUE when no file (hidden or not) lies anywhere in the tree, or it cannot be
// listed. Empty folders do not count; a symbolic link counts as a file.
bool IsFolderTreeEmpty(const std::string& strFolder);
// TRUE when the folder holds no entry at all (an empty sub-folder or a hidden
// file counts), or cannot be listed.
bool IsFolderEmpty(const std::string& strFolder);
// Removes every empty folder below folder (rmdir only; files are never
// deleted). The folder itself is left to the caller.
void RemoveEmptyFolderTree(const std::string& strFolder);

// New account: the bills folder, the account folder and every number folder
// that does not exist yet.
void CreateAccountFolders(const std::string& strBillsFolder, const wxString& strName,
                          const std::vector<CNumberChange>& changes);
// Edit account: renames the account folder from former to new name (never
// onto something that exists; then nothing more is done), and applies the
// number changes inside it:
// renames (parents before children; a number already moved with its parent is
// left alone), creates, and removes deleted numbers' folders when they are
// empty (children before parents; a former name that is current again stays).
void ApplyAccountEdit(const std::string& strBillsFolder, const wxString& strOldName,
                      const wxString& strNewName, const std::vector<CNumberChange>& changes);
// Delete account: removes the empty folder tree of the number (of the account
// when number is empty), then the number's and the account's folder when they
// are empty by then.
void DeleteAccountFolders(const std::string& strBillsFolder, const wxString& strName,
                          const wxString& strNumber);
