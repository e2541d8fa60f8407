// The image decoders of appending from a file: TIFF, PNG, JPEG, GIF and BMP
// from memory, every frame of the first few.

#include "fuzz/FuzzSupport.h"
#include "platform/imaging/Bitmap.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    imaging::Bitmap bitmap(std::span<const std::uint8_t>(data, size));
    if (bitmap.GetLastStatus() != imaging::Ok)
        return 0;
    for (const imaging::GUID& dimension :
         {imaging::FrameDimensionPage, imaging::FrameDimensionTime})
    {
        const unsigned frames = bitmap.GetFrameCount(&dimension);
        for (unsigned i = 0; i < frames && i < 4; ++i)
            bitmap.SelectActiveFrame(&dimension, i);
    }
    return 0;
}
