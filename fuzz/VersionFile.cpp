// The update check's version file: its five values, the version compared
// with the running one and the offer made of them.

#include "app/UpdateChecker.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietLibraries();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CUpdateInfo info;
    if (!CUpdateChecker::ParseVersionText(text, info))
        return 0;
    CUpdateChecker::IsNewerVersion(info.m_strVersion, "2.1.2.72");
    CUpdateChecker::FormatOffer(info);
    return 0;
}
