/*
 * Silences library logging and turns a fuzz input into a file, for targets whose reader takes a
 * path. Both functions keep static state that lasts as long as the process.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <tiffio.h>
#include <unistd.h>
#include <wx/log.h>

void QuietLibraries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    wxLog::EnableLogging(false);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

const std::string& InputFile(const std::uint8_t* data, std::size_t size, const char* pszExtension)
{
    // One path per extension: each call overwrites that file with the new input. Map entries do
    // not move, so returned references stay valid.
    static std::map<std::string, std::string> paths;
    std::string& path = paths[pszExtension];
    if (path.empty())
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tallyra-fuzz-" +
               std::to_string(::getpid()) + pszExtension;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f)
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
