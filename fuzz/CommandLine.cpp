// The command line: options and values split from any text, with and
// without regard to case.

#include "core/CmdLineOptions.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool bCaseSensitive : {false, true})
    {
        CCmdLineOptions options(text.c_str(), bCaseSensitive);
        options.HasOption("Unregister");
        for (const auto& [name, value] : options.Options())
            options.GetValue(name);
    }
    return 0;
}
