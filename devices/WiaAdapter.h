#pragma once
// One scanner through the WIA device manager (platform/wia): the device whose
// id the settings keep (or the first local one), its image item, device and
// item properties, the feeder, the device selection dialog, and one banded
// acquisition with the progress popup and the client's data callback. An
// adapter serves one use and is deleted by its owner; everything runs on the
// main thread.

#include "platform/wia/Wia.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CProgressThread;
class wxWindow;

// The client's data callback: user pointer, message, offset, length,
// reserved length, buffer (valid during the call only).
using WIADATAPROC = wia::HRESULT (*)(void* pUser, wia::LONG lMessage, wia::LONG lOffset,
                                     wia::LONG lLength, wia::LONG lResLength, wia::BYTE* pBuffer);

struct CWIAProperty
{
    wia::PROPID m_id = 0;
    wia::PROPVARIANT m_Value;
};

class CWIAAdapter : public wia::IWiaDataCallback
{
  public:
    // Item selectors of GetCap and SetCap.
    enum
    {
        ITEM_ROOT = 0,
        ITEM_IMAGE = 1
    };

    CWIAAdapter();
    ~CWIAAdapter() override;
    CWIAAdapter(const CWIAAdapter&) = delete;
    CWIAAdapter& operator=(const CWIAAdapter&) = delete;

    // FALSE (after telling the user) when there is no device manager.
    bool IsWIAAvailable();
    bool HasDeviceManager() const { return m_ptrWiaDevMgr != nullptr; }
    void SelectSource(wxWindow* pParent);
    void InitDevice(const std::string& strDeviceID);
    void ReleaseDevice(bool bForget);

    void GetDeviceProperties(const std::vector<wia::PROPID>& ids, std::vector<std::string>& values);
    std::string GetDeviceProperty(wia::PROPID id);
    std::shared_ptr<wia::IWiaItem> FindItem(wia::LONG lTypeMask,
                                            std::shared_ptr<wia::IWiaItem> pStart = nullptr);

    wia::HRESULT GetCaps(wia::IWiaItem* pItem, std::vector<CWIAProperty>& props);
    wia::HRESULT SetCaps(wia::IWiaItem* pItem, const std::vector<CWIAProperty>& props);
    wia::HRESULT GetItemCaps(int iItem, std::vector<CWIAProperty>& props);
    wia::HRESULT SetItemCaps(int iItem, const std::vector<CWIAProperty>& props);

    wia::HRESULT SetCap(int iItem, wia::PROPID id, const wia::PROPVARIANT& value);
    wia::HRESULT SetCap(int iItem, wia::PROPID id, const wia::GUID* pGuid);
    wia::HRESULT SetCap(int iItem, wia::PROPID id, wia::LONG lValue);
    wia::HRESULT SetCap(int iItem, wia::PROPID id, const std::array<wia::BYTE, 4>& bytes);
    wia::HRESULT GetCap(int iItem, wia::PROPID id, wia::PROPVARIANT& value);
    wia::HRESULT GetCap(int iItem, wia::PROPID id, wia::LONG& lValue);

    // Logs a WIA result; TRUE when it is a failure.
    bool CheckError(wia::IWiaItem* pItem, wia::HRESULT hr, const char* pszOperation,
                    const char* pszCall);

    bool IsFeederPresent();
    bool IsPageLoaded();
    wia::HRESULT SelectFeeder();
    wia::HRESULT SelectPlaten();

    std::string GetDeviceName() const { return m_strDeviceName; }
    std::string GetModel() const { return m_strModel; }
    const std::string& GetDeviceID() const { return m_strDeviceID; }
    const std::map<std::string, wia::WIA_DEV_CAP>& GetCapabilities() const { return m_mapCaps; }
    wia::IWiaItem* GetImageItem() const { return m_ptrWiaImageItem.get(); }

    // One acquisition: with a parent the device's own dialog, without one the
    // image item directly. Answers the dialog's or the last transfer's result.
    wia::HRESULT Scan(wxWindow* pParent, wia::LONG lIntent, wia::LONG lPages);

    wia::HRESULT BandedDataCallback(wia::LONG lMessage, wia::LONG lStatus,
                                    wia::LONG lPercentComplete, wia::LONG lOffset,
                                    wia::LONG lLength, wia::LONG lReserved, wia::LONG lResLength,
                                    wia::BYTE* pbBuffer) override;

    // Set by the client.
    std::atomic<bool> m_bCancel{false};
    WIADATAPROC m_pfnDataCallback = nullptr;
    void* m_pDataCallbackData = nullptr;
    // The device could not be set up: the client refuses to scan.
    bool m_bError = false;

    // The progress thread of the running (or last) transfer.
    CProgressThread* GetProgressThread() const { return m_pProgressThread.get(); }

  private:
    wia::IWiaItem* SelectedItem(int iItem) const;
    wia::HRESULT Transfer(wia::IWiaItem& item, wia::WIA_DATA_TRANSFER_INFO& info, bool bParentless);

    std::shared_ptr<wia::IWiaDevMgr> m_ptrWiaDevMgr;
    std::shared_ptr<wia::IWiaItem> m_ptrWiaItemRoot;
    std::shared_ptr<wia::IWiaItem> m_ptrWiaImageItem;
    std::string m_strDeviceID;
    std::string m_strDeviceName;
    std::string m_strModel;
    std::map<std::string, wia::WIA_DEV_CAP> m_mapCaps;
    std::unique_ptr<CProgressThread> m_pProgressThread;
};
