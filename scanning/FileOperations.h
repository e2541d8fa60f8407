#pragma once
// How the scanning and filing code deletes, moves, recycles and makes
// temporary files: each failure is written to the diagnostic log and then shown
// to the user with the file and the reason.

#include <string>
#include <wx/string.h>

// "Access denied." for a permission error, else "Error (0x<errno in hex>)".
wxString FileErrorReason(int iError);

// Deletes the file; on failure logs and shows "Unable to delete <path>".
bool DeleteFileWithMessage(const std::string& strPath);

// Moves (renames) source to target without ever replacing what is at target,
// so folders move with everything in them. When that fails and source is a
// file, it is copied to a temporary sibling of target and renamed over target
// (an existing file there is replaced only once the copy is complete), then the
// source is deleted. TRUE when the data is at target. Shows "Unable to rename"
// with the copy's reason when neither worked.
bool MoveFileWithFallback(const std::string& strSource, const std::string& strTarget);

// Moves the file or folder to the desktop trash. TRUE when nothing is left at
// the path. Never falls back to deleting.
bool RecycleFile(const std::string& strPath);

// A new empty file "IMG<unique><ext>" in the private temporary folder, made
// with its final extension at once; ".tmp" when ext is empty. Empty on failure.
std::string GetTempFileNameWithExt(const std::string& strExtension);

// The room a scan needs in the private temporary folder before it starts.
inline constexpr long kScanTempRoom = 1L << 20;
// TRUE when a scan can keep its pages in the private temporary folder: a file
// can be made there with room for a page. Otherwise FALSE with the error;
// strFolder is the folder either way.
bool CheckScanTempFolder(std::string& strFolder, int& iError);
