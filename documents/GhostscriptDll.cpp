/*
 * Opens the Ghostscript library at run time and keeps one program-wide handle to it. Load tries
 * the sonames in turn and keeps the first module that IsUsable accepts; GetProc then looks up
 * functions in it. The free functions load and query the shared holder under g_LoadLock, and an
 * atomic flag lets IsGhostscriptAvailable skip that lock once the library is open.
 */
#include "documents/GhostscriptDll.h"

#include <atomic>
#include <dlfcn.h>
#include <ghostscript/iapi.h>
#include <mutex>

namespace
{

std::mutex g_Lock;     // the soname list
std::mutex g_LoadLock; // the program-wide holder
std::vector<std::string> g_TestSonames;
std::atomic<bool> g_bGsAvailable{false};

// A library counts only when it reports a revision we can drive.
bool IsUsable(void* module)
{
    auto revision = reinterpret_cast<PFN_gsapi_revision>(dlsym(module, "gsapi_revision"));
    if (!revision)
        return false;
    gsapi_revision_t info{};
    // The record's real size: the library refuses a smaller one with an error.
    if (revision(&info, int(sizeof info)) != 0)
        return false;
    return info.revision >= CGhostscriptDll::kMinimumRevision;
}

} // namespace

CGhostscriptDll::~CGhostscriptDll()
{
    Unload();
}

std::vector<std::string> CGhostscriptDll::Sonames()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (!g_TestSonames.empty())
        return g_TestSonames;
    return {"libgs.so.10", "libgs.so.9", "libgs.so"};
}

void CGhostscriptDll::SetSonamesForTesting(std::vector<std::string> names)
{
    {
        // Released before g_LoadLock is taken: IsGhostscriptAvailable holds g_LoadLock while
        // Sonames takes g_Lock, so holding both here in the opposite order could deadlock.
        std::lock_guard<std::mutex> lock(g_Lock);
        g_TestSonames = std::move(names);
    }
    std::lock_guard<std::mutex> lock(g_LoadLock);
    g_bGsAvailable = false;
    GhostscriptLibrary().Unload();
}

bool CGhostscriptDll::Load()
{
    if (m_hModule)
        return true;
    for (const std::string& name : Sonames())
    {
        // A bare soname: the loader searches only the system's library folders.
        void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            continue;
        if (IsUsable(module))
        {
            m_hModule = module;
            return true;
        }
        // Too old or silent about its revision: closed, and the next soname gets its turn.
        dlclose(module);
    }
    return false;
}

void* CGhostscriptDll::GetModule()
{
    Load();
    return m_hModule;
}

void* CGhostscriptDll::GetProc(const char* pszName)
{
    // Does not load the library; the result is null until Load has succeeded.
    return m_hModule ? dlsym(m_hModule, pszName) : nullptr;
}

void CGhostscriptDll::Unload()
{
    if (m_hModule)
    {
        // Pointers obtained from GetProc must not be used after this.
        dlclose(m_hModule);
        m_hModule = nullptr;
    }
}

CGhostscriptDll& GhostscriptLibrary()
{
    static CGhostscriptDll library;
    return library;
}

bool IsGhostscriptAvailable()
{
    if (g_bGsAvailable)
        return true;
    // A failure is not cached, so each later call tries again and can find a library installed
    // meanwhile.
    std::lock_guard<std::mutex> lock(g_LoadLock);
    const bool loaded = GhostscriptLibrary().Load();
    g_bGsAvailable = loaded;
    return loaded;
}

bool GetGhostscriptProduct(std::string& strProduct, std::string& strCopyright)
{
    // Must finish before the lock below, as it may take the same non-recursive mutex.
    if (!IsGhostscriptAvailable())
        return false;
    std::lock_guard<std::mutex> lock(g_LoadLock);
    auto revision =
        reinterpret_cast<PFN_gsapi_revision>(GhostscriptLibrary().GetProc("gsapi_revision"));
    gsapi_revision_t info{};
    if (!revision || revision(&info, int(sizeof info)) != 0)
        return false;
    // The strings belong to the library and are copied while the lock is held.
    strProduct = info.product ? info.product : "";
    strCopyright = info.copyright ? info.copyright : "";
    return true;
}
