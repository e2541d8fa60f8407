/*
 * Plays a WIA device manager without hardware: what a device holds, answers and sends comes from
 * its CScriptedDevice record. A CScopedScriptedDevMgr installs MakeScripted as the factory for its
 * lifetime; CreateDevice then hands out a root item, whose image child supplies the transfer.
 * Items, storages and transfers work by reference on the manager and the record, so both must
 * outlive them and the record must not move within m_Devices. Property writes, transfer requests
 * and the dialog and create calls are logged in the manager.
 */
#include "platform/wia/ScriptedDevMgr.h"

#include "platform/imaging/ImagingTypes.h"
#include "platform/wia/PropertyStore.h"

#include <algorithm>
#include <cstring>

namespace wia
{

namespace
{

// Property access for one item. The values live in the device record, not here, so they survive
// the item: a root created later for the same device sees what was written through an earlier one.
class CScriptedStorage : public IWiaPropertyStorage
{
  public:
    CScriptedStorage(CScriptedDevMgr& mgr, CScriptedDevice& dev, bool bRoot)
        : m_Mgr(mgr), m_Dev(dev), m_bRoot(bRoot)
    {
    }
    CScriptedItemProps& Props() { return m_bRoot ? m_Dev.m_Root : m_Dev.m_Image; }

    // Values come back in the order of the ids, with a default PROPVARIANT for an unknown id. One
    // hit is enough for S_OK; S_FALSE means that ids were asked for and none was found.
    HRESULT ReadMultiple(const std::vector<PROPID>& ids, std::vector<PROPVARIANT>& values) override
    {
        values.assign(ids.size(), PROPVARIANT());
        std::size_t found = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            auto it = Props().m_Values.find(ids[i]);
            if (it != Props().m_Values.end())
            {
                values[i] = it->second;
                ++found;
            }
        }
        return found == 0 && !ids.empty() ? S_FALSE : S_OK;
    }
    // All or nothing: the first loop settles one result for the whole call before the second
    // stores anything. If the second of two ids is refused, both writes are logged with that
    // failure and neither value changes. With several refusals the last one gives the result.
    HRESULT WriteMultiple(const std::vector<PROPID>& ids,
                          const std::vector<PROPVARIANT>& values) override
    {
        HRESULT hr = S_OK;
        for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i)
        {
            auto refused = Props().m_RefusedIds.find(ids[i]);
            LONG n = 0;
            // A refusal by id wins over one by value. The type test matters because ToLong may
            // succeed for other types, while only VT_I4 values are to be matched against
            // m_RefusedValues.
            if (refused != Props().m_RefusedIds.end())
                hr = refused->second;
            else if (SUCCEEDED(ToLong(values[i], n)) && values[i].vt() == VT_I4 &&
                     Props().m_RefusedValues.count({ids[i], n}))
                hr = E_INVALIDARG;
        }
        for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i)
        {
            // Logged even when refused, so the log shows what was attempted and how it ended.
            m_Mgr.m_Writes.push_back({m_Dev.m_strID, m_bRoot, ids[i], values[i], hr});
            if (SUCCEEDED(hr))
                Props().m_Values[ids[i]] = values[i];
        }
        return hr;
    }

  private:
    CScriptedDevMgr& m_Mgr;
    CScriptedDevice& m_Dev;
    bool m_bRoot;
};

class CScriptedItem;

class CScriptedTransfer : public IWiaDataTransfer
{
  public:
    CScriptedTransfer(CScriptedDevMgr& mgr, CScriptedDevice& dev) : m_Mgr(mgr), m_Dev(dev) {}

    HRESULT idtGetExtendedTransferInfo(WIA_EXTENDED_TRANSFER_INFO* pInfo) override
    {
        if (!pInfo)
            return E_POINTER;
        // A scripted failure leaves the caller's structure untouched.
        if (FAILED(m_Dev.m_hrExtendedInfo))
            return m_Dev.m_hrExtendedInfo;
        pInfo->ulMinBufferSize = 1024;
        pInfo->ulOptimalBufferSize = m_Dev.m_ulOptimalBufferSize;
        pInfo->ulMaxBufferSize = 1u << 22;
        pInfo->ulNumBuffers = 1;
        return S_OK;
    }

    // Sends the scripted pages as memory bitmaps, calling back on the caller's thread before it
    // returns. The request is logged but does not shape the data. Any callback result other than
    // S_OK, S_FALSE included, ends the transfer at once and is returned unchanged; no termination
    // message follows then.
    HRESULT idtGetBandedData(const WIA_DATA_TRANSFER_INFO* pInfo,
                             IWiaDataCallback* pCallback) override
    {
        if (!pInfo || !pCallback)
            return E_POINTER;
        m_Mgr.m_Transfers.push_back(*pInfo);
        int band = 0;
        for (std::size_t p = 0; p < m_Dev.m_Pages.size(); ++p)
        {
            const CScriptedPage& page = m_Dev.m_Pages[p];
            // Palette size: 2 entries for 1 bit, 256 for 8 bits, none for other depths.
            std::uint32_t colors = page.m_iBitCount == 1 ? 2 : (page.m_iBitCount == 8 ? 256 : 0);
            // Rows are padded to 4 bytes. An 8-bit page of 100 by 50 has (800 + 31) / 32 * 4 = 100
            // bytes a row; with 40 header and 1024 palette bytes the total is 6064. A 1-bit row of
            // 100 pixels takes 16 bytes.
            std::size_t stride =
                (std::size_t(page.m_iBitCount) * std::size_t(page.m_iWidth) + 31) / 32 * 4;
            std::size_t headerBytes = 40 + 4 * colors;
            std::size_t total = headerBytes + stride * std::size_t(page.m_iHeight);
            // The fill byte covers the whole buffer first; header and palette then overwrite the
            // start, leaving it in the pixel rows only.
            std::vector<BYTE> dib(total, page.m_Fill);
            imaging::BITMAPINFOHEADER bih;
            bih.biWidth = page.m_iWidth;
            // A negative height marks the rows as running from top to bottom.
            bih.biHeight = -page.m_iHeight;
            bih.biBitCount = std::uint16_t(page.m_iBitCount);
            bih.biClrUsed = colors;
            bih.biXPelsPerMeter = bih.biYPelsPerMeter = 300 * 254;
            std::memcpy(dib.data(), &bih, 40);
            auto* quads = reinterpret_cast<imaging::RGBQUAD*>(dib.data() + 40);
            for (std::uint32_t i = 0; i < colors; ++i)
            {
                // Grey palette: black and white for two entries, otherwise the index itself as the
                // level.
                BYTE v = colors == 2 ? BYTE(i * 255) : BYTE(i);
                quads[i] = {v, v, v, 0};
            }
            // The new page message only separates pages, so a single page is sent without one.
            if (p > 0)
            {
                HRESULT hr =
                    pCallback->BandedDataCallback(IT_MSG_NEW_PAGE, 0, 0, 0, 0, 0, 0, nullptr);
                if (hr != S_OK)
                    return hr;
            }
            HRESULT hr = pCallback->BandedDataCallback(
                IT_MSG_STATUS, IT_STATUS_TRANSFER_FROM_DEVICE, 0, 0, 0, 0, 0, nullptr);
            if (hr != S_OK)
                return hr;
            WIA_DATA_CALLBACK_HEADER header;
            header.lSize = LONG(sizeof header);
            header.guidFormatID = WiaImgFmt_MEMORYBMP;
            // Announces the full size even if m_lDeliver cuts the page short, so the receiver can
            // be shown a page that ends early.
            header.lBufferSize = LONG(total);
            hr = pCallback->BandedDataCallback(IT_MSG_DATA_HEADER, IT_STATUS_TRANSFER_TO_CLIENT, 0,
                                               0, LONG(sizeof header), 0, 0,
                                               reinterpret_cast<BYTE*>(&header));
            if (hr != S_OK)
                return hr;
            // A negative m_lDeliver sends the whole page, 0 sends no data band, and a value above
            // the total is capped.
            std::size_t deliver =
                page.m_lDeliver < 0 ? total : std::min(total, std::size_t(page.m_lDeliver));
            // The band size must be above zero or the loop would not advance. With 1000 bytes in
            // total, 500 to deliver and bands of 400, the bands are 400 bytes at 0 percent and 100
            // bytes at 40 percent: progress is measured against the total.
            for (std::size_t at = 0; at < deliver;)
            {
                // Runs before the band is delivered, so it can change the script or state in
                // mid-transfer. The number starts at 0 and keeps counting across pages.
                if (m_Mgr.m_OnBand)
                    m_Mgr.m_OnBand(band);
                ++band;
                std::size_t n = std::min<std::size_t>(m_Dev.m_ulBand, deliver - at);
                hr = pCallback->BandedDataCallback(IT_MSG_DATA, IT_STATUS_TRANSFER_TO_CLIENT,
                                                   LONG(at * 100 / total), LONG(at), LONG(n), 0, 0,
                                                   dib.data() + at);
                if (hr != S_OK)
                    return hr;
                at += n;
            }
        }
        if (m_Dev.m_bTerminate)
        {
            HRESULT hr =
                pCallback->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
            if (hr != S_OK)
                return hr;
        }
        // Reached only after the callbacks accepted everything, so a scripted failure here arrives
        // after the data.
        return m_Dev.m_hrTransfer;
    }

  private:
    CScriptedDevMgr& m_Mgr;
    CScriptedDevice& m_Dev;
};

// Serves as root or image item depending on m_bRoot. The storage and transfer pointers it returns
// point to its own members and are valid only while the item lives.
class CScriptedItem : public IWiaItem
{
  public:
    CScriptedItem(CScriptedDevMgr& mgr, CScriptedDevice& dev, bool bRoot)
        : m_Mgr(mgr), m_Dev(dev), m_bRoot(bRoot), m_Storage(mgr, dev, bRoot), m_Transfer(mgr, dev)
    {
    }

    HRESULT GetItemType(LONG* pType) override
    {
        if (!pType)
            return E_POINTER;
        *pType = m_bRoot ? (WiaItemTypeRoot | WiaItemTypeFolder | WiaItemTypeDevice)
                         : (WiaItemTypeImage | WiaItemTypeFile);
        return S_OK;
    }
    HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& children) override
    {
        children.clear();
        if (m_bRoot && m_Dev.m_bHasImageItem)
        {
            // A folder without images comes first, so the search goes deep.
            children.push_back(std::make_shared<CScriptedEmptyFolder>());
            // Made once and kept, so repeated enumeration returns the same image item; the empty
            // folder is new each time.
            if (!m_pChild)
                m_pChild = std::make_shared<CScriptedItem>(m_Mgr, m_Dev, false);
            children.push_back(m_pChild);
        }
        return S_OK;
    }
    HRESULT EnumDeviceCapabilities(LONG lFlags, std::vector<WIA_DEV_CAP>& caps) override
    {
        caps.clear();
        if (FAILED(m_Dev.m_hrCaps))
            return m_Dev.m_hrCaps;
        WIA_DEV_CAP cap;
        cap.bstrName = (lFlags & WIA_DEVICE_COMMANDS) ? "Synchronize" : "Scan Button";
        caps.push_back(cap);
        caps.push_back(cap); // the same name twice: the first one counts
        return S_OK;
    }
    HRESULT DeviceDlg(wxWindow*, LONG, LONG, std::vector<std::shared_ptr<IWiaItem>>& items) override
    {
        m_Mgr.m_Calls.push_back("DeviceDlg");
        items.clear();
        if (m_Dev.m_hrDeviceDlg == S_OK)
        {
            // Stands for a choice made in the dialog: it goes straight into the root values, past
            // WriteMultiple, and so does not appear in the write log. Zero leaves the value as it
            // was.
            if (m_Dev.m_lDeviceDlgSelect != 0)
                m_Dev.m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_SELECT] = m_Dev.m_lDeviceDlgSelect;
            std::vector<std::shared_ptr<IWiaItem>> children;
            EnumChildItems(children);
            // The image item is last in the list, and the same one is added m_iDeviceDlgItems
            // times. Without an image item the list is empty, and the size test keeps back() from
            // being called on it.
            for (int i = 0; i < m_Dev.m_iDeviceDlgItems && children.size() > 1; ++i)
                items.push_back(children.back());
        }
        return m_Dev.m_hrDeviceDlg;
    }
    IWiaPropertyStorage* GetPropertyStorage() override { return &m_Storage; }
    IWiaDataTransfer* GetDataTransfer() override
    {
        return (!m_bRoot && m_Dev.m_bImageHasTransfer) ? &m_Transfer : nullptr;
    }
    HRESULT GetExtendedErrorInfo(std::string& text) override
    {
        text = m_Dev.m_strExtendedError;
        return S_OK;
    }

  private:
    // A dead end for callers that walk the item tree: no children, and null for both storage and
    // transfer.
    class CScriptedEmptyFolder : public IWiaItem
    {
      public:
        HRESULT GetItemType(LONG* pType) override
        {
            *pType = WiaItemTypeFolder;
            return S_OK;
        }
        HRESULT EnumChildItems(std::vector<std::shared_ptr<IWiaItem>>& children) override
        {
            children.clear();
            return S_OK;
        }
        HRESULT EnumDeviceCapabilities(LONG, std::vector<WIA_DEV_CAP>&) override
        {
            return E_NOTIMPL;
        }
        HRESULT DeviceDlg(wxWindow*, LONG, LONG, std::vector<std::shared_ptr<IWiaItem>>&) override
        {
            return E_NOTIMPL;
        }
        IWiaPropertyStorage* GetPropertyStorage() override { return nullptr; }
        IWiaDataTransfer* GetDataTransfer() override { return nullptr; }
        HRESULT GetExtendedErrorInfo(std::string&) override { return E_NOINTERFACE; }
    };

    CScriptedDevMgr& m_Mgr;
    CScriptedDevice& m_Dev;
    bool m_bRoot;
    CScriptedStorage m_Storage;
    CScriptedTransfer m_Transfer;
    std::shared_ptr<CScriptedItem> m_pChild;
};

// The deleter does nothing because the scoped object owns the manager through m_pManager; the
// returned pointer does not keep it alive. Null plays a system where no manager can be had.
std::shared_ptr<IWiaDevMgr> MakeScripted(void* pData)
{
    auto* scoped = static_cast<CScopedScriptedDevMgr*>(pData);
    if (scoped->m_bUnavailable)
        return nullptr;
    return std::shared_ptr<IWiaDevMgr>(&**scoped, [](IWiaDevMgr*) {});
}

} // namespace

CScriptedDevice* CScriptedDevMgr::Find(const std::string& id)
{
    for (CScriptedDevice& d : m_Devices)
        if (d.m_strID == id)
            return &d;
    return nullptr;
}

// Searches from the newest write back, over all devices and including refused writes. A default
// PROPVARIANT means there was none.
PROPVARIANT CScriptedDevMgr::LastWrite(PROPID id, bool bRoot) const
{
    for (auto it = m_Writes.rbegin(); it != m_Writes.rend(); ++it)
        if (it->m_id == id && it->m_bRoot == bRoot)
            return it->m_Value;
    return PROPVARIANT();
}

int CScriptedDevMgr::CountWrites(PROPID id, bool bRoot) const
{
    return int(std::count_if(m_Writes.begin(), m_Writes.end(),
                             [&](const Write& w) { return w.m_id == id && w.m_bRoot == bRoot; }));
}

// Builds new property stores from the records at each call; on a scripted failure the list is left
// empty.
HRESULT CScriptedDevMgr::EnumDeviceInfo(LONG,
                                        std::vector<std::shared_ptr<IWiaPropertyStorage>>& devices)
{
    devices.clear();
    if (FAILED(m_hrEnum))
        return m_hrEnum;
    for (const CScriptedDevice& d : m_Devices)
    {
        auto store = std::make_shared<CPropertyStore>();
        store->Define(WIA_DIP_DEV_ID, d.m_strID);
        store->Define(WIA_DIP_VEND_DESC, d.m_strVendor);
        store->Define(WIA_DIP_DEV_DESC, d.m_strModel);
        devices.push_back(store);
    }
    return S_OK;
}

HRESULT CScriptedDevMgr::CreateDevice(const std::string& strDeviceID,
                                      std::shared_ptr<IWiaItem>& root)
{
    // Logged before the lookup, so failed attempts count too. The root is cleared next and stays
    // null unless the device is found and may be created.
    m_Calls.push_back("CreateDevice " + strDeviceID);
    root.reset();
    CScriptedDevice* dev = Find(strDeviceID);
    if (!dev)
        return WIA_S_NO_DEVICE_AVAILABLE;
    if (FAILED(dev->m_hrCreate))
        return dev->m_hrCreate;
    root = std::make_shared<CScriptedItem>(*this, *dev, true);
    return S_OK;
}

HRESULT CScriptedDevMgr::SelectDeviceDlgID(wxWindow*, LONG, LONG, std::string& strDeviceID)
{
    m_Calls.push_back("SelectDeviceDlgID");
    // Only an exact S_OK yields an ID; with S_FALSE, for example, the caller's string is emptied.
    strDeviceID = m_hrSelect == S_OK ? m_strSelectID : std::string();
    return m_hrSelect;
}

CScopedScriptedDevMgr::CScopedScriptedDevMgr() : m_pManager(std::make_shared<CScriptedDevMgr>())
{
    // The factory gets this object's address, so the object must stay in place until its
    // destructor takes the factory out.
    SetDevMgrFactoryForTesting(&MakeScripted, this);
}

CScopedScriptedDevMgr::~CScopedScriptedDevMgr()
{
    // Clears the factory instead of putting back an earlier one, so the lifetimes of two such
    // objects should not overlap.
    SetDevMgrFactoryForTesting(nullptr, nullptr);
}

} // namespace wia
