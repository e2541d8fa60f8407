#pragma once
// The tiff2pdf converter of libtiff-tools, started without a shell.

#include <string>
#include <vector>

// "tiff2pdf", the compression switch, "-o", the output, the TIFF: "-j" (JPEG)
// when the first page has more than one bit per sample, else "-z" (Zip), also
// when the TIFF cannot be opened. Paths that begin with '-' get "./" first so
// that they are never read as options.
std::vector<std::string> BuildTiff2PdfArgs(const std::string& strTiff, const std::string& strPdf);

// Runs the program of argv[0] from the search path with stdin from /dev/null;
// its standard error goes to strErrors. The exit status, or -1 when it could
// not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& argv, std::string& strErrors);
