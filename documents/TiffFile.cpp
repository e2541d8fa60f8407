#include "documents/TiffFile.h"

#include "core/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>

namespace
{

int LogTiffMessage(TIFF*, void* kind, const char* module, const char* format, va_list args)
{
    char text[768];
    std::vsnprintf(text, sizeof text, format, args);
    GetDebugLog().Write("libtiff %s: %s: %s", static_cast<const char*>(kind), module ? module : "",
                        text);
    return 1; // handled: the process-wide handler is not called
}

} // namespace

TiffPtr OpenTiff(const std::string& path, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    static char error[] = "error";
    static char warning[] = "warning";
    TIFFOpenOptionsSetErrorHandlerExtR(options, LogTiffMessage, error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, LogTiffMessage, warning);
    // A damaged header must not make libtiff try to take gigabytes at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 30);
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

bool CloseTiff(TiffPtr& tif)
{
    if (!tif)
        return false;
    bool ok = true;
    if (TIFFGetMode(tif.get()) != O_RDONLY)
        ok = TIFFFlush(tif.get()) == 1;
    tif.reset();
    return ok;
}
