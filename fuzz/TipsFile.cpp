// The tips file: tips read from positions the settings might hold.

#include "app/TipsFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    long position = 0;
    // Copied with memcpy because data need not be aligned for a long. Shorter inputs keep position
    // 0; the bytes used here also stay in the tips file written below.
    if (size >= sizeof position)
        std::memcpy(&position, data, sizeof position);
    const std::string& path = InputFile(data, size, ".txt");
    CTipsFile tips;
    if (!tips.Open(path))
        return 0;
    tips.Seek(position);
    bool bSeekFailed = false;
    for (int i = 0; i < 4; ++i)
        tips.NextTip(bSeekFailed);
    tips.Tell();
    CTipsFile::TimeStamp(path);
    return 0;
}
