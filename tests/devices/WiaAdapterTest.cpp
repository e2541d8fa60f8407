// The WIA adapter against the scripted device manager: choosing and opening
// the device, properties, feeder and flatbed, and one acquisition with its
// buffer size, its progress and the client's data callback.

#include "devices/WiaAdapter.h"
#include "controls/ProgressThread.h"
#include "core/Profile.h"
#include "platform/wia/ScriptedDevMgr.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

using namespace wia;

namespace
{

// Collects what the adapter hands to its client, and holds the answer the client gives to each
// message.
struct CClientLog
{
    std::vector<LONG> m_Messages;
    long m_lBytes = 0;
    HRESULT m_hrAnswer = S_OK;
};

// Stands in for the scanning client. Bytes are counted for data messages alone, so the length
// given with a header or a termination does not distort the total.
HRESULT RecordData(void* pUser, LONG lMessage, LONG, LONG lLength, LONG, BYTE*)
{
    auto* log = static_cast<CClientLog*>(pUser);
    log->m_Messages.push_back(lMessage);
    if (lMessage == IT_MSG_DATA)
        log->m_lBytes += lLength;
    return log->m_hrAnswer;
}

// Fixture with two scripted devices, a flatbed and one with a feeder and paper in it, plus a
// scoped profile for the stored device and scripted prompts. Tests change the scripted devices,
// create an adapter and look at the manager's recorded calls, writes and transfers.
class WiaAdapterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CScriptedDevice first;
        first.m_strID = "scripted:0";
        first.m_strVendor = "Acme";
        first.m_strModel = "Flat 1";
        first.m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES] = LONG(FLAT);
        // Starts at the opposite of what a scan needs, so that a scan has to write the property
        // and the test can see it.
        first.m_Image.m_Values[WIA_IPS_PHOTOMETRIC_INTERP] = LONG(WIA_PHOTO_WHITE_0);
        first.m_Pages = {CScriptedPage()};
        // Copied before the feeder is added, so the second device differs from the first only in
        // id, model and document handling.
        CScriptedDevice second = first;
        second.m_strID = "scripted:1";
        second.m_strModel = "Feeder 2";
        second.m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES] = LONG(FEED | FLAT);
        second.m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_STATUS] = LONG(FEED_READY);
        m_Mgr->m_Devices = {first, second};
        m_pParent = new wxFrame(nullptr, wxID_ANY, "parent");
    }
    void TearDown() override
    {
        m_pParent->Destroy();
        // A wxFrame is not deleted at once by Destroy but when events are next handled, so this
        // pump keeps it from lasting into the next test.
        PumpPending();
    }
    std::string StoredId()
    {
        // The default of a question mark tells a setting that was never written from one that is
        // stored empty.
        return std::string(ReadSetting(settings::WIADeviceID, "?").utf8_str());
    }
    // The device is opened by the constructor, so settings and scripted devices must be prepared
    // before this is called. A log passed in has to outlive the adapter, which keeps a pointer to
    // it.
    std::unique_ptr<CWIAAdapter> Adapter(CClientLog* log = nullptr)
    {
        auto adapter = std::make_unique<CWIAAdapter>();
        if (log)
        {
            adapter->m_pfnDataCallback = &RecordData;
            adapter->m_pDataCallbackData = log;
        }
        return adapter;
    }
    // Gives access to the scripted device itself, so a change made here also reaches an adapter
    // that has already opened it.
    CScriptedDevice& Device(int i) { return m_Mgr->m_Devices[std::size_t(i)]; }

    CScopedProfile m_Profile;
    CScriptedPrompts m_Prompts;
    CScopedScriptedDevMgr m_Mgr;
    // The device's dialog is shown over a parent window (the scripted one shows none).
    wxFrame* m_pParent = nullptr;
};

} // namespace

TEST_F(WiaAdapterTest, AnEmptyStoredIdOpensTheFirstDeviceAndALaterAdapterOpensTheStoredOne)
{
    {
        auto adapter = Adapter();
        EXPECT_EQ(adapter->GetDeviceID(), "scripted:0");
        // The names do not match the scripted fields one to one: GetDeviceName answers the
        // device's model, and GetModel its vendor.
        EXPECT_EQ(adapter->GetDeviceName(), "Flat 1");
        EXPECT_EQ(adapter->GetModel(), "Acme");
        EXPECT_NE(adapter->GetImageItem(), nullptr);
        EXPECT_FALSE(adapter->m_bError);
        // Capabilities by name; the first of two with one name counts.
        EXPECT_EQ(adapter->GetCapabilities().size(), 2u);
    }
    // Opening the first device by default also stores its id, so the next adapter would get the
    // same one.
    EXPECT_EQ(StoredId(), "scripted:0");
    WriteSetting(settings::WIADeviceID, "scripted:1");
    auto adapter = Adapter();
    EXPECT_EQ(adapter->GetDeviceName(), "Feeder 2");
    EXPECT_EQ(m_Mgr->m_Calls.back(), "CreateDevice scripted:1");
}

TEST_F(WiaAdapterTest, AStoredDeviceThatIsGoneLeavesNoItemsAndScansNothing)
{
    WriteSetting(settings::WIADeviceID, "scripted:9");
    CClientLog log;
    auto adapter = Adapter(&log);
    EXPECT_EQ(adapter->GetDeviceName(), "");
    EXPECT_EQ(adapter->GetModel(), "");
    EXPECT_EQ(adapter->GetImageItem(), nullptr);
    EXPECT_EQ(StoredId(), "scripted:9");
    // With no items there is nothing to transfer from, and Scan answers with an error before it
    // reaches the device or the client.
    EXPECT_EQ(adapter->Scan(nullptr, 0, 1), E_POINTER);
    EXPECT_TRUE(m_Mgr->m_Transfers.empty());
    EXPECT_TRUE(log.m_Messages.empty());
    // Its progress thread was told to quit all the same.
    ASSERT_NE(adapter->GetProgressThread(), nullptr);
    // Posting fails once the thread no longer takes messages, which is how the test sees that it
    // has quit.
    EXPECT_FALSE(adapter->GetProgressThread()->PostThreadMessage(CProgressThread::WM_USER + 2));
}

TEST_F(WiaAdapterTest, FailingCapabilityEnumerationIsADeviceError)
{
    Device(0).m_hrCaps = WIA_ERROR_OFFLINE;
    EXPECT_TRUE(Adapter()->m_bError);
}

TEST_F(WiaAdapterTest, WithoutAManagerTheUserIsToldAndTheStoredDeviceIsKept)
{
    WriteSetting(settings::WIADeviceID, "scripted:1");
    m_Mgr.m_bUnavailable = true;
    auto adapter = Adapter();
    EXPECT_FALSE(adapter->HasDeviceManager());
    m_Prompts.ExpectMessage(
        "Microsoft Windows Image Acquisition is not available on this computer.");
    LONG caps = 0;
    // Nothing could be read: a failure, not a success with nothing in it.
    EXPECT_TRUE(FAILED(adapter->GetCap(CWIAAdapter::ITEM_ROOT, WIA_DPS_PAGES, caps)));
    EXPECT_TRUE(m_Prompts.AllUsed());
    // The failure must not overwrite the stored id, so the user's choice still holds when the
    // manager is available again.
    EXPECT_EQ(StoredId(), "scripted:1");
}

TEST_F(WiaAdapterTest, TheSelectionDialogStoresTheChosenDeviceAndCancelChangesNothing)
{
    auto adapter = Adapter();
    // S_FALSE is the dialog's answer when the user cancels; neither the open device nor the stored
    // id may change.
    m_Mgr->m_hrSelect = S_FALSE;
    adapter->SelectSource(nullptr);
    EXPECT_EQ(adapter->GetDeviceID(), "scripted:0");
    EXPECT_EQ(StoredId(), "scripted:0");
    m_Mgr->m_hrSelect = S_OK;
    m_Mgr->m_strSelectID = "scripted:1";
    adapter->SelectSource(nullptr);
    EXPECT_EQ(adapter->GetDeviceName(), "Feeder 2");
    EXPECT_EQ(StoredId(), "scripted:1");
    m_Mgr->m_hrSelect = WIA_S_NO_DEVICE_AVAILABLE;
    m_Prompts.ExpectMessage("There are no WIA hardware devices attached to this computer.");
    adapter->SelectSource(nullptr);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(StoredId(), "scripted:1");
}

// Each refusal drops one more bit from the request: 0x381 without 0x80 is 0x301, without 0x100 it
// is 0x201, and without 0x200 only 0x001 is left. If that is refused too, the device's error is
// returned.
TEST_F(WiaAdapterTest, TheFeederIsSelectedWithTheFirstFlagsTheDeviceAccepts)
{
    struct Case
    {
        std::vector<LONG> m_Refused;
        LONG m_lSelected;
        HRESULT m_hr;
    };
    const Case cases[] = {
        {{}, 0x381, S_OK},
        {{0x381}, 0x301, S_OK},
        {{0x381, 0x301}, 0x201, S_OK},
        {{0x381, 0x301, 0x201}, 0x001, S_OK},
        {{0x381, 0x301, 0x201, 0x001}, -1, E_INVALIDARG},
    };
    WriteSetting(settings::WIADeviceID, "scripted:1");
    for (const Case& c : cases)
    {
        Device(1).m_Root.m_RefusedValues.clear();
        // Removes what the previous case selected, so that a stale value cannot pass for a
        // success.
        Device(1).m_Root.m_Values.erase(WIA_DPS_DOCUMENT_HANDLING_SELECT);
        for (LONG flags : c.m_Refused)
            Device(1).m_Root.m_RefusedValues.insert({WIA_DPS_DOCUMENT_HANDLING_SELECT, flags});
        auto adapter = Adapter();
        m_Mgr->m_Writes.clear();
        EXPECT_EQ(adapter->SelectFeeder(), c.m_hr);
        LONG selected = -1;
        adapter->GetCap(CWIAAdapter::ITEM_ROOT, WIA_DPS_DOCUMENT_HANDLING_SELECT, selected);
        // When every set of flags is refused there is no selection to read back, so that case
        // compares -1 with itself and rests on the result code and the number of writes.
        EXPECT_EQ(c.m_lSelected < 0 ? -1 : selected, c.m_lSelected);
        // Refused writes are recorded as well. Two refusals and one success make three writes;
        // four refusals make four, with no further attempt.
        EXPECT_EQ(m_Mgr->m_Writes.size(), c.m_Refused.size() + (c.m_hr == S_OK ? 1 : 0));
    }
}

TEST_F(WiaAdapterTest, FeederAndPaperAreToldByTheDocumentHandlingProperties)
{
    // A flatbed-only device has no paper in a feeder, whatever its status says.
    Device(0).m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_STATUS] = LONG(FEED_READY);
    {
        auto flatbed = Adapter();
        EXPECT_FALSE(flatbed->IsFeederPresent());
        EXPECT_FALSE(flatbed->IsPageLoaded());
        EXPECT_EQ(flatbed->SelectPlaten(), S_OK);
        EXPECT_EQ(m_Mgr->LastWrite(WIA_DPS_DOCUMENT_HANDLING_SELECT, true), PROPVARIANT(FLATBED));
    }
    WriteSetting(settings::WIADeviceID, "scripted:1");
    auto feeder = Adapter();
    EXPECT_TRUE(feeder->IsFeederPresent());
    EXPECT_TRUE(feeder->IsPageLoaded());
    // The adapter is still open while the properties change underneath it, so these checks also
    // show that the answers are read anew on each call and not kept from the start.
    Device(1).m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_STATUS] = LONG(FLAT_READY);
    EXPECT_FALSE(feeder->IsPageLoaded());
    // Being able to detect a feeder counts as having one, even without the FEED flag.
    Device(1).m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES] = LONG(DETECT_FEED_AVAIL);
    EXPECT_TRUE(feeder->IsFeederPresent());
}

TEST_F(WiaAdapterTest, PropertiesOfAnUnknownItemOrIdAnswerTheirFailure)
{
    auto adapter = Adapter();
    LONG value = 7;
    EXPECT_EQ(adapter->GetCap(2, WIA_IPS_XRES, value), E_POINTER);
    // A failed read sets the value to 0, so the 7 from before cannot be taken for the property.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(adapter->SetCap(-1, WIA_IPS_XRES, LONG(300)), E_POINTER);
    // An item that exists but lacks the property gives S_FALSE, which the SUCCEEDED macro accepts.
    // A caller that needs the value has to compare with S_OK.
    EXPECT_EQ(adapter->GetCap(CWIAAdapter::ITEM_IMAGE, WIA_IPS_XEXTENT, value), S_FALSE);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(adapter->SetCap(CWIAAdapter::ITEM_IMAGE, WIA_IPS_XRES, LONG(150)), S_OK);
    EXPECT_EQ(adapter->GetCap(CWIAAdapter::ITEM_IMAGE, WIA_IPS_XRES, value), S_OK);
    EXPECT_EQ(value, 150);
}

TEST_F(WiaAdapterTest, AScanSetsTheTransferPropertiesAndHandsOnlyDataMessagesToTheClient)
{
    CClientLog log;
    auto adapter = Adapter(&log);
    ASSERT_EQ(adapter->Scan(nullptr, 0x20004, 1), S_OK);
    EXPECT_EQ(m_Mgr->LastWrite(WIA_DPS_PAGES, true), PROPVARIANT(LONG(1)));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_IPA_TYMED, false), PROPVARIANT(TYMED_CALLBACK));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_IPA_FORMAT, false), PROPVARIANT(WiaImgFmt_MEMORYBMP));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_IPA_SUPPRESS_PROPERTY_PAGE, true), PROPVARIANT(LONG(1)));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_DPS_PAD_COLOR, true),
              PROPVARIANT(std::vector<BYTE>{255, 255, 255, 0}));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_IPS_PHOTOMETRIC_INTERP, false), PROPVARIANT(WIA_PHOTO_WHITE_1));
    EXPECT_EQ(log.m_Messages.front(), IT_MSG_DATA_HEADER);
    EXPECT_EQ(log.m_Messages.back(), IT_MSG_TERMINATION);
    // Status messages serve the adapter's own progress display and are not passed on.
    EXPECT_EQ(std::count(log.m_Messages.begin(), log.m_Messages.end(), IT_MSG_STATUS), 0);
    EXPECT_EQ(log.m_lBytes, 48 + 4 * 8);
    // A device already at WIA_PHOTO_WHITE_1 is not written again.
    int before = m_Mgr->CountWrites(WIA_IPS_PHOTOMETRIC_INTERP, false);
    // The first scan left the scripted device at WIA_PHOTO_WHITE_1, so a second adapter finds the
    // right value and has no reason to write it.
    auto next = Adapter(&log);
    next->Scan(nullptr, 0x20004, 1);
    EXPECT_EQ(m_Mgr->CountWrites(WIA_IPS_PHOTOMETRIC_INTERP, false), before);
}

TEST_F(WiaAdapterTest, TheBufferSizeComesFromTheDeviceOrIs256KiB)
{
    struct Case
    {
        HRESULT m_hrExtended;
        bool m_bBufferSize;
        bool m_bDialog;
        ULONG m_ulExpected;
    };
    // Without the dialog the item's own buffer size property counts, 131072. After the dialog the
    // optimal size from the device's extended information is used, 65536. If neither can be had,
    // the size is 256 * 1024 = 262144.
    const Case cases[] = {
        {S_OK, true, false, 131072},
        {S_OK, true, true, 65536},
        {E_NOTIMPL, false, false, 262144},
        {E_NOTIMPL, false, true, 262144},
    };
    for (const Case& c : cases)
    {
        Device(0).m_hrExtendedInfo = c.m_hrExtended;
        Device(0).m_ulOptimalBufferSize = 65536;
        Device(0).m_hrDeviceDlg = S_OK;
        if (c.m_bBufferSize)
            Device(0).m_Image.m_Values[WIA_IPA_BUFFER_SIZE] = LONG(131072);
        else
            Device(0).m_Image.m_Values.erase(WIA_IPA_BUFFER_SIZE);
        m_Mgr->m_Transfers.clear();
        auto adapter = Adapter();
        EXPECT_EQ(adapter->Scan(c.m_bDialog ? m_pParent : nullptr, 0x20004, 1), S_OK);
        ASSERT_EQ(m_Mgr->m_Transfers.size(), 1u);
        EXPECT_EQ(m_Mgr->m_Transfers[0].ulBufferSize, c.m_ulExpected);
    }
}

TEST_F(WiaAdapterTest, CancelBeforeTheFirstBandStopsTheTransferWithoutCallingTheClient)
{
    CClientLog log;
    auto adapter = Adapter(&log);
    // Sets the flag as a band is about to be delivered, as a press on cancel would. The adapter
    // has to check it before it calls the client.
    m_Mgr->m_OnBand = [&](int) { adapter->m_bCancel = true; };
    EXPECT_EQ(adapter->Scan(nullptr, 0x20004, 1), S_FALSE);
    EXPECT_EQ(std::count(log.m_Messages.begin(), log.m_Messages.end(), IT_MSG_DATA), 0);
    EXPECT_EQ(std::count(log.m_Messages.begin(), log.m_Messages.end(), IT_MSG_TERMINATION), 0);
}

TEST_F(WiaAdapterTest, TheClientsAnswerEndsTheTransferAndACancelledDialogTransfersNothing)
{
    CClientLog log;
    log.m_hrAnswer = WIA_ERROR_GENERAL_ERROR;
    EXPECT_EQ(Adapter(&log)->Scan(nullptr, 0x20004, 1), WIA_ERROR_GENERAL_ERROR);
    // The client's first answer is already an error, so it gets no second message, and Scan
    // returns that same error.
    EXPECT_EQ(log.m_Messages.size(), 1u);
    m_Mgr->m_Transfers.clear();
    Device(0).m_hrDeviceDlg = S_FALSE;
    EXPECT_EQ(Adapter(&log)->Scan(m_pParent, 0x20004, 1), S_FALSE);
    EXPECT_TRUE(m_Mgr->m_Transfers.empty());
    EXPECT_EQ(m_Mgr->m_Calls.back(), "DeviceDlg");
}
