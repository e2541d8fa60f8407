#pragma once
// The Ghostscript interpreter library, opened at run time by its soname
// (libgs.so.10, then .9, then libgs.so) and never from a path taken from
// settings or the environment. A library whose revision is below 550, or that
// will not report its revision, is not used.

#include <string>
#include <vector>

class CGhostscriptDll
{
  public:
    CGhostscriptDll() = default;
    virtual ~CGhostscriptDll();
    CGhostscriptDll(const CGhostscriptDll&) = delete;
    CGhostscriptDll& operator=(const CGhostscriptDll&) = delete;

    // Opens the library when it is not open yet; TRUE when it is open.
    bool Load();
    // The module handle, loading it first; null when there is no usable library.
    void* GetModule();
    bool IsLoaded() const { return m_hModule != nullptr; }
    void* GetProc(const char* pszName);
    void Unload();

    // The sonames tried, in order.
    static std::vector<std::string> Sonames();
    // Test seam: the sonames to try instead (empty: the program's own list).
    // Forgets the cached availability and closes the program-wide instance.
    static void SetSonamesForTesting(std::vector<std::string> names);

    static constexpr long kMinimumRevision = 550;

  private:
    void* m_hModule = nullptr;
};

// The program-wide holder that keeps the library open once it was found.
CGhostscriptDll& GhostscriptLibrary();

// TRUE when the library is open, opening it first; cached once TRUE.
bool IsGhostscriptAvailable();

// The interpreter's product name and copyright, as the library reports them;
// FALSE when there is no usable library.
bool GetGhostscriptProduct(std::string& strProduct, std::string& strCopyright);
