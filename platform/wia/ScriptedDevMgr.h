#pragma once
// A scripted WIA device manager for tests: devices with the properties,
// refusals, dialog answers and transfers a test gives them, and a record of
// every property written and every transfer asked for. The transfer calls the
// data callback directly, on the calling thread.

#include "platform/wia/Wia.h"

#include <functional>
#include <map>
#include <set>

namespace wia
{

struct CScriptedPage
{
    int m_iWidth = 16;
    int m_iHeight = 8;
    int m_iBitCount = 1;
    BYTE m_Fill = 0xff;
    // Bytes delivered of the page; -1: all of it.
    long m_lDeliver = -1;
};

struct CScriptedItemProps
{
    std::map<PROPID, PROPVARIANT> m_Values;
    // Writes answered with a failure, by id (any value) ...
    std::map<PROPID, HRESULT> m_RefusedIds;
    // ... or only for some values, by id and value.
    std::set<std::pair<PROPID, LONG>> m_RefusedValues;
};

struct CScriptedDevice
{
    std::string m_strID = "scripted:0";
    std::string m_strVendor = "Scripted";
    std::string m_strModel = "Scanner";
    HRESULT m_hrCreate = S_OK;
    HRESULT m_hrCaps = S_OK;
    bool m_bHasImageItem = true;
    bool m_bImageHasTransfer = true;
    std::string m_strExtendedError;
    CScriptedItemProps m_Root;
    CScriptedItemProps m_Image;

    // Transfer.
    HRESULT m_hrExtendedInfo = S_OK;
    ULONG m_ulOptimalBufferSize = 65536;
    std::vector<CScriptedPage> m_Pages;
    HRESULT m_hrTransfer = S_OK; // answered after the pages (unless the client stopped)
    bool m_bTerminate = true;    // IT_MSG_TERMINATION after the pages
    ULONG m_ulBand = 4096;

    // The device's own dialog: S_OK gives the image item.
    HRESULT m_hrDeviceDlg = S_FALSE;
    int m_iDeviceDlgItems = 1;
    // The paper source the user picks there (WIA_DPS_DOCUMENT_HANDLING_SELECT
    // of the root item); 0 leaves it as it is.
    LONG m_lDeviceDlgSelect = 0;
};

class CScriptedDevMgr : public IWiaDevMgr
{
  public:
    std::vector<CScriptedDevice> m_Devices;
    HRESULT m_hrEnum = S_OK;
    // The selection dialog's answer and id.
    HRESULT m_hrSelect = S_FALSE;
    std::string m_strSelectID;

    // What the program did.
    struct Write
    {
        std::string m_strDevice;
        bool m_bRoot;
        PROPID m_id;
        PROPVARIANT m_Value;
        HRESULT m_hr;
    };
    std::vector<Write> m_Writes;
    std::vector<WIA_DATA_TRANSFER_INFO> m_Transfers;
    std::vector<std::string> m_Calls; // "CreateDevice <id>", "DeviceDlg", "SelectDeviceDlgID"
    // Called before every data band of a transfer (tests press Cancel here).
    std::function<void(int iBand)> m_OnBand;

    // The last written value of a property; empty when never written.
    PROPVARIANT LastWrite(PROPID id, bool bRoot) const;
    int CountWrites(PROPID id, bool bRoot) const;

    HRESULT EnumDeviceInfo(LONG lFlags,
                           std::vector<std::shared_ptr<IWiaPropertyStorage>>& devices) override;
    HRESULT CreateDevice(const std::string& strDeviceID, std::shared_ptr<IWiaItem>& root) override;
    HRESULT SelectDeviceDlgID(wxWindow* pParent, LONG lDeviceType, LONG lFlags,
                              std::string& strDeviceID) override;

    CScriptedDevice* Find(const std::string& id);
};

// Installs the manager as the process's device manager for its lifetime.
class CScopedScriptedDevMgr
{
  public:
    CScopedScriptedDevMgr();
    ~CScopedScriptedDevMgr();
    CScriptedDevMgr& operator*() { return *m_pManager; }
    CScriptedDevMgr* operator->() { return m_pManager.get(); }
    // With it the process has no device manager at all.
    bool m_bUnavailable = false;

  private:
    std::shared_ptr<CScriptedDevMgr> m_pManager;
};

} // namespace wia
