/*
 * Chooses which layer lists its scanners; without a UseWIADrivers entry it is TWAIN.
 */
#include "devices/ScannerListing.h"

#include "core/Profile.h"
#include "devices/TwainSession.h"
#include "platform/wia/SaneDevMgr.h"

void StartScannerListing()
{
    if (ReadSetting(settings::UseWIADrivers, 0) != 0)
        wia::StartDeviceListing();
    else
        CTwainSession::StartSourceListing();
}
