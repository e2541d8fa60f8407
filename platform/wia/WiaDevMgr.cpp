/*
 * Picks the process's device manager: an installed factory's answer is returned as it is, even
 * null; otherwise every call makes a new SANE manager.
 */
#include "platform/wia/SaneDevMgr.h"

namespace wia
{

namespace
{

DevMgrFactory g_Factory = nullptr;
void* g_pFactoryData = nullptr;

} // namespace

std::shared_ptr<IWiaDevMgr> CreateDevMgr()
{
    if (g_Factory)
        return g_Factory(g_pFactoryData);
    auto manager = std::make_shared<CSaneDevMgr>();
    if (!manager->IsInitialised())
        return nullptr;
    return manager;
}

void SetDevMgrFactoryForTesting(DevMgrFactory factory, void* pData)
{
    g_Factory = factory;
    g_pFactoryData = pData;
}

} // namespace wia
