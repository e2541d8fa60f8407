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

struct OptionsFree
{
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using OptionsPtr = std::unique_ptr<TIFFOpenOptions, OptionsFree>;

OptionsPtr MakeOptions()
{
    OptionsPtr options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    static char error[] = "error";
    static char warning[] = "warning";
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), LogTiffMessage, error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), LogTiffMessage, warning);
    // A damaged header must not make libtiff try to take gigabytes at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(1) << 30);
    return options;
}

} // namespace

TiffPtr OpenTiff(const std::string& path, const char* mode)
{
    OptionsPtr options = MakeOptions();
    if (!options)
        return nullptr;
    // Read through the file, never a mapping: with a mapping libtiff keeps the
    // buffer of the previous page's strip, and a later page whose bits must
    // be reversed (FillOrder 2) does not fit in it.
    const std::string how = std::string(mode) == "r" ? "rm" : mode;
    return TiffPtr(TIFFOpenExt(path.c_str(), how.c_str(), options.get()));
}

TiffPtr OpenTiffClient(const std::string& name, const char* mode, thandle_t handle,
                       TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
                       TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                       TIFFUnmapFileProc unmap)
{
    OptionsPtr options = MakeOptions();
    if (!options)
        return nullptr;
    return TiffPtr(TIFFClientOpenExt(name.c_str(), mode, handle, read, write, seek, close, size,
                                     map, unmap, options.get()));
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
