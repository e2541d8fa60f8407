#pragma once
// Our WIA device manager over SANE: every local SANE device is a scanner with
// a root item (device and feeder properties) and one image item (scan
// properties, banded transfer). Properties are kept by the items and put on
// the SANE options when a transfer starts; the transfer reads the device on a
// worker thread and calls the data callback on the calling (main) thread,
// which keeps handling its events meanwhile.

#include "platform/wia/Wia.h"

namespace wia
{

class CSaneDevMgr : public IWiaDevMgr
{
  public:
    CSaneDevMgr();
    ~CSaneDevMgr() override;
    CSaneDevMgr(const CSaneDevMgr&) = delete;
    CSaneDevMgr& operator=(const CSaneDevMgr&) = delete;

    bool IsInitialised() const { return m_bInitialised; }

    HRESULT EnumDeviceInfo(LONG lFlags,
                           std::vector<std::shared_ptr<IWiaPropertyStorage>>& devices) override;
    HRESULT CreateDevice(const std::string& strDeviceID, std::shared_ptr<IWiaItem>& root) override;
    HRESULT SelectDeviceDlgID(wxWindow* pParent, LONG lDeviceType, LONG lFlags,
                              std::string& strDeviceID) override;

  private:
    bool m_bInitialised = false;
};

// Takes the list of local devices on a thread of its own, so that the first
// manager finds it taken: only when no device is known from an earlier list
// and no manager is alive. Returns at once.
void StartDeviceListing();
// Waits for that list; at once when none is being taken. Every manager waits
// for it first, so that SANE is never called from two threads at once.
void WaitForDeviceListing();

// The WIA result that reports a failed SANE call.
HRESULT ResultForSaneStatus(int iStatus);

} // namespace wia
