#pragma once
// An owned libtiff handle. Files are opened with handlers of their own that
// write libtiff's errors and warnings to the diagnostic log, so that they never
// reach the process-wide handlers (wxWidgets installs one that shows errors to
// the user) and a damaged file is a failure the caller reports.

#include <memory>
#include <string>
#include <tiffio.h>

struct TiffCloser
{
    void operator()(TIFF* tif) const
    {
        if (tif)
            TIFFClose(tif);
    }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// TIFFOpen with the program's handlers; null when the file cannot be opened.
TiffPtr OpenTiff(const std::string& path, const char* mode);

// TIFFClientOpen with the program's handlers, over the caller's I/O procedures.
TiffPtr OpenTiffClient(const std::string& name, const char* mode, thandle_t handle,
                       TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
                       TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                       TIFFUnmapFileProc unmap);

// Closes the handle and reports whether libtiff could write everything it
// still held (the last directory of a file opened for writing).
bool CloseTiff(TiffPtr& tif);
