#pragma once
// Which names may stand in the bills folder tree. Names keep the Windows set of
// forbidden characters, so that a tree copied to another system stays valid;
// names beginning with "." are hidden and never accounts, numbers or documents.

#include <cstddef>
#include <string>
#include <vector>
#include <wx/string.h>

// One limit for an account name and an account number, in the dialogs and on
// the scan page alike.
inline constexpr std::size_t kMaxAccountNameLength = 260;
inline constexpr std::size_t kMaxInvoiceNumberLength = 50;
inline constexpr std::size_t kMaxNotesLength = 260;

// FALSE for the control characters and " < > | / * ? \ :
bool IsFileNameChar(wxUniChar c);

// Removes every character that may not stand in a file name. Returns how many
// were removed; *pRemovedBefore (optional) counts those before position pos.
std::size_t FilterFileNameText(wxString& text, long pos = 0, long* pRemovedBefore = nullptr);

// A name the user may give a new account or number: not empty, only file-name
// characters, not ".", "..", not beginning with "." and not ending in a blank
// or a full stop.
bool IsAcceptableNewFolderName(const wxString& name);

// A component that may be joined onto a path without leaving its folder or
// making a hidden entry: not empty, not beginning with ".", without "/", "\" or
// a control character.
bool IsSafePathComponent(const wxString& name);

// TRUE when names holds name without regard to case.
bool ContainsIgnoringCase(const std::vector<wxString>& names, const wxString& name);

// The segments of an account number ("Home\Meter 7": Home, Meter 7); empty
// segments are dropped.
std::vector<wxString> SplitAccountNumber(const wxString& strNumber);

// A path in UTF-8, as the file system functions take it.
inline std::string ToPath(const wxString& text)
{
    return std::string(text.utf8_str());
}
