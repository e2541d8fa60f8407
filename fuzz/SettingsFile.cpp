// The settings profile's text: read, changed and read back. A value written
// is the value read, in the changed text and in a fresh parse of it.

#include "core/ProfileFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    // The last bytes, up to a NUL, are the value to write.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.rfind('\0');
    const std::string text = nul == std::string::npos ? input : input.substr(0, nul);
    const std::string value =
        CProfileFile::ToUtf8(nul == std::string::npos ? std::string() : input.substr(nul + 1));

    CProfileFile file(text);
    std::string found;
    for (const char* group : {"Settings", "Filing Settings", "Image Viewer"})
        for (const char* key : {"Debug", "MyBillsRootDir", "FitTo", "X"})
            file.Find(group, key, found);
    file.Set("Filing Settings", "MyBillsRootDir", value);
    if (!file.Find("Filing Settings", "MyBillsRootDir", found) || found != value)
        std::abort();
    const CProfileFile again(file.Text());
    if (!again.Find("Filing Settings", "MyBillsRootDir", found) || found != value)
        std::abort();
    return 0;
}
