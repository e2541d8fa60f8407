// The manager library's one exported symbol, taken by name.

#include "platform/twain/DataSourceManager.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16
DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
          TW_MEMREF pData)
{
    return twain::CDataSourceManager::Instance().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}
