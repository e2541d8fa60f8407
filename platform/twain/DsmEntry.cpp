// The manager library's exported symbols, taken by name.

#include "platform/twain/DataSourceManager.h"

// Passes C-linkage calls on to the single CDataSourceManager instance, so a program can look the
// functions up by unmangled name in the loaded library; default visibility keeps them exported
// when other symbols are hidden.
extern "C" __attribute__((visibility("default"))) TW_UINT16
DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
          TW_MEMREF pData)
{
    return twain::CDataSourceManager::Instance().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}

extern "C" __attribute__((visibility("default"))) void TallyraDSM_StartListing()
{
    twain::CDataSourceManager::Instance().StartListing();
}

extern "C" __attribute__((visibility("default"))) void TallyraDSM_WaitForListing()
{
    twain::CDataSourceManager::Instance().WaitForListing();
}
