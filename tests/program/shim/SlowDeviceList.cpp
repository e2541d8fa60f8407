// Preloaded into the program by its tests: every SANE device list takes
// $TALLYRA_TEST_LIST_DELAY_MS longer (a machine with many or slow backends)
// and is told in the file $TALLYRA_TEST_LIST_LOG, a line "listing" as it
// starts and "listed" as it ends.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sane/sane.h>
#include <thread>

namespace
{

void Log(const char* pszLine)
{
    if (const char* path = std::getenv("TALLYRA_TEST_LIST_LOG"))
    {
        if (std::FILE* f = std::fopen(path, "a"))
        {
            std::fprintf(f, "%s\n", pszLine);
            std::fclose(f);
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) SANE_Status
sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly)
{
    using Fn = SANE_Status (*)(const SANE_Device***, SANE_Bool);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "sane_get_devices"));
    Log("listing");
    const char* delay = std::getenv("TALLYRA_TEST_LIST_DELAY_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay ? std::atoi(delay) : 0));
    SANE_Status status = real ? real(list, localOnly) : SANE_STATUS_INVAL;
    Log("listed");
    return status;
}
