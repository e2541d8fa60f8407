// A TIFF document as the document store reads it: its pages counted and
// loaded, and appended to a document of the program's own.

#include "documents/ImageIO.h"
#include "documents/MultiPageBitmap.h"
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    const std::string& path = InputFile(data, size, ".tif");
    CImageIO io(CImageIO::typeTIFF, false);
    const int pages = io.GetPageCount(path);
    for (int i = 0; i < pages && i < 4; ++i)
        io.LoadPage(path, i);
    if (pages > 0)
    {
        const std::string target = path + ".target.tif";
        ::unlink(target.c_str());
        io.AppendFile(target, path);
        ::unlink(target.c_str());
    }
    return 0;
}
