#pragma once
// What the fuzz targets share: quiet libraries, and a file that holds the
// input for readers that take a path.

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: the toolkit's log and libtiff's messages off, so that a
// target spends its time reading inputs.
void QuietLibraries();

// Writes the input to the process's own scratch file (in $TMPDIR, with the
// extension given) and returns its path.
const std::string& InputFile(const std::uint8_t* data, std::size_t size, const char* pszExtension);
