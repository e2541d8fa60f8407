#pragma once
// Safe file primitives. Every file the program writes goes through
// WriteFileAtomically or ReplaceFile, so a file is replaced only after its new
// content is complete on disk.

#include <cstddef>
#include <string>

namespace files
{

// The private per-user temporary folder (mode 0700) under $TMPDIR or /tmp,
// created on first use. Empty when it cannot be made safely (errno says why:
// EACCES when the name is taken by another user or by something not a folder).
std::string PrivateTempFolder();
// The path of that folder, whether or not it exists or can be made.
std::string PrivateTempFolderPath();

// Creates a new empty file "<dir>/<prefix>XXXXXX<ext>" with O_EXCL (mkstemps)
// and returns its path; empty on failure (errno is kept). An empty dir means
// the private temporary folder.
std::string MakeTempFile(const std::string& dir, const std::string& prefix, const std::string& ext);

// Writes data to path: a sibling temporary file with the mode of the old file,
// fsync, close, rename over path, fsync of the folder.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
bool WriteFileAtomically(const std::string& path, const std::string& data);

// Puts the complete file source in the place of target (which may or may not
// exist) and removes source. Same file system: rename(2). Otherwise source is
// copied to a temporary sibling of target first. target is untouched on failure.
bool ReplaceFile(const std::string& source, const std::string& target);

// Moves source to target only when target does not exist; never replaces.
// Falls back to copy and delete across file systems.
bool MoveNoReplace(const std::string& source, const std::string& target);

// Copies source to a new temporary file in dir; returns its path, empty on failure.
std::string CopyToTempIn(const std::string& source, const std::string& dir);

// The mode a new file of the user gets: 0666 less the process's umask.
unsigned NewFileMode();

// Two paths name the same file when device and inode agree.
bool SameFile(const std::string& a, const std::string& b);

bool FileExists(const std::string& path);     // any kind of entry, links not followed
bool IsRegularFile(const std::string& path);  // links followed
bool IsDirectory(const std::string& path);    // links not followed
std::string DirName(const std::string& path); // "." for a bare name
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);

// Creates dir and its missing parents with mode 0777 & ~umask.
bool MakeDirectories(const std::string& dir);

// fsync of a folder, so that a rename in it is durable.
bool SyncDirectory(const std::string& dir);
// fsync of a file written without syncs, before a rename makes it something
// that must survive a crash.
bool SyncFile(const std::string& path);

} // namespace files
