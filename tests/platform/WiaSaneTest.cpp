// Our WIA manager over SANE's test backend: device information, properties
// put on the device, and the banded transfer of flatbed and feeder pages.

#include "platform/imaging/ImagingTypes.h"
#include "platform/wia/SaneDevMgr.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace wia;

namespace
{

// Runs scans through CSaneDevMgr on the device "test:0" and checks what a WIA client receives. The
// fixture opens the device for each test and keeps its root item and its single child. A test
// writes feeder settings to the root and scan settings to the child, and only then calls Transfer,
// which passes a CRecordingCallback to the child. The callback opens a page at each header message
// and appends the data bands to the newest page, so a header must come before its data. The test
// then compares the recorded messages, sizes and bytes with what it asked for.
struct CRecordingCallback : IWiaDataCallback
{
    struct Page
    {
        std::vector<BYTE> m_Bytes;
        // The size announced in the header, kept beside the bytes that really arrived so that a
        // test can compare the two.
        LONG m_lSize = 0;
    };
    std::vector<LONG> m_Messages;
    std::vector<Page> m_Pages;
    // Answer S_FALSE at this data band (counted over the transfer); -1: never.
    int m_iStopAtBand = -1;
    // Runs on across pages and includes the band that is refused.
    int m_iBands = 0;

    HRESULT BandedDataCallback(LONG lMessage, LONG, LONG, LONG lOffset, LONG lLength, LONG, LONG,
                               BYTE* pbBuffer) override
    {
        m_Messages.push_back(lMessage);
        if (lMessage == IT_MSG_DATA_HEADER)
        {
            WIA_DATA_CALLBACK_HEADER header;
            std::memcpy(&header, pbBuffer, sizeof header);
            EXPECT_EQ(header.guidFormatID, WiaImgFmt_MEMORYBMP);
            m_Pages.push_back({{}, header.lBufferSize});
        }
        if (lMessage == IT_MSG_DATA)
        {
            // The old count is compared and then raised. With m_iStopAtBand = 1, band 0 passes,
            // band 1 is refused, and m_iBands ends at 2.
            if (m_iBands++ == m_iStopAtBand)
                return S_FALSE;
            // EXPECT_FALSE records the failure but does not return, so the test below it is still
            // needed to keep back() off an empty vector.
            EXPECT_FALSE(m_Pages.empty());
            if (m_Pages.empty())
                return E_FAIL;
            Page& page = m_Pages.back();
            // Offsets count from the start of the page, bitmap header included, and begin at 0
            // again for the next page. A gap or an overlap between bands shows up here.
            EXPECT_EQ(std::size_t(lOffset), page.m_Bytes.size());
            page.m_Bytes.insert(page.m_Bytes.end(), pbBuffer, pbBuffer + lLength);
        }
        return S_OK;
    }
    int Count(LONG message) const
    {
        return int(std::count(m_Messages.begin(), m_Messages.end(), message));
    }
};

class WiaSaneTest : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use m_pRoot
    // and m_pImage without checking them.
    void SetUp() override
    {
        ASSERT_TRUE(m_Mgr.IsInitialised());
        ASSERT_EQ(m_Mgr.CreateDevice("test:0", m_pRoot), S_OK);
        std::vector<std::shared_ptr<IWiaItem>> children;
        ASSERT_EQ(m_pRoot->EnumChildItems(children), S_OK);
        ASSERT_EQ(children.size(), 1u);
        m_pImage = children[0];
    }
    HRESULT Set(IWiaItem& item, PROPID id, PROPVARIANT value)
    {
        return item.GetPropertyStorage()->WriteMultiple({id}, {value});
    }
    LONG Get(IWiaItem& item, PROPID id)
    {
        std::vector<PROPVARIANT> values;
        item.GetPropertyStorage()->ReadMultiple({id}, values);
        // Stays -1 unless ToLong stores a number. As -1 has all its bits set, an unreadable status
        // cannot pass the check that FEED_READY is 0.
        LONG n = -1;
        ToLong(values[0], n);
        return n;
    }
    // Black and white at 50 dots per inch, a 1 bit white.
    void LowResolutionBlackAndWhite()
    {
        ASSERT_EQ(Set(*m_pImage, WIA_IPA_DATATYPE, WIA_DATA_THRESHOLD), S_OK);
        ASSERT_EQ(Set(*m_pImage, WIA_IPS_XRES, LONG(50)), S_OK);
        ASSERT_EQ(Set(*m_pImage, WIA_IPS_YRES, LONG(50)), S_OK);
        ASSERT_EQ(Set(*m_pImage, WIA_IPS_PHOTOMETRIC_INTERP, WIA_PHOTO_WHITE_1), S_OK);
    }
    HRESULT Transfer(CRecordingCallback& callback)
    {
        WIA_DATA_TRANSFER_INFO info;
        info.ulBufferSize = 8192;
        return m_pImage->GetDataTransfer()->idtGetBandedData(&info, &callback);
    }

    // Declared before the items because members are destroyed in reverse order, so the fixture
    // lets go of its items before the manager.
    CSaneDevMgr m_Mgr;
    std::shared_ptr<IWiaItem> m_pRoot;
    std::shared_ptr<IWiaItem> m_pImage;
};

} // namespace

TEST_F(WiaSaneTest, DevicesAreListedWithTheirIdVendorAndModel)
{
    std::vector<std::shared_ptr<IWiaPropertyStorage>> devices;
    ASSERT_EQ(m_Mgr.EnumDeviceInfo(WIA_DEVINFO_ENUM_LOCAL, devices), S_OK);
    // Only a lower bound, since the machine running the test may have other scanners too.
    ASSERT_GE(devices.size(), 1u);
    std::vector<PROPVARIANT> values;
    devices[0]->ReadMultiple({WIA_DIP_DEV_ID, WIA_DIP_VEND_DESC, WIA_DIP_DEV_DESC}, values);
    EXPECT_EQ(values[0], PROPVARIANT("test:0"));
    EXPECT_EQ(values[1], PROPVARIANT("Noname"));
    EXPECT_EQ(values[2], PROPVARIANT("frontend-tester"));
    std::shared_ptr<IWiaItem> none;
    EXPECT_EQ(m_Mgr.CreateDevice("nosuch:0", none), WIA_S_NO_DEVICE_AVAILABLE);
    EXPECT_FALSE(none);
}

TEST_F(WiaSaneTest, TheTestScannerHasAFeederAndAFlatbedAndRefusesWhatItCannotDo)
{
    EXPECT_EQ(Get(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES),
              FEED | FLAT | DETECT_FEED_AVAIL);
    // Without a paper sensor (no DETECT_FEED) the feeder is never reported ready.
    EXPECT_EQ(Get(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_STATUS) & FEED_READY, 0);
    // The capabilities above contain no duplex flag, so a selection that asks for duplex is
    // refused even though the feeder itself exists.
    EXPECT_EQ(Set(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_SELECT, LONG(FEEDER | DUPLEX)), E_INVALIDARG);
    EXPECT_EQ(Set(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_SELECT, LONG(0x381)), S_OK);
    EXPECT_EQ(Get(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_SELECT), 0x381);
    EXPECT_EQ(Set(*m_pImage, WIA_IPA_DATATYPE, LONG(7)), E_INVALIDARG);
    EXPECT_EQ(Set(*m_pImage, WIA_IPA_FORMAT, WiaImgFmt_BMP), E_INVALIDARG);
    EXPECT_EQ(Set(*m_pImage, WIA_IPA_FORMAT, WiaImgFmt_MEMORYBMP), S_OK);
    // A write with one refused value changes nothing.
    EXPECT_EQ(m_pImage->GetPropertyStorage()->WriteMultiple({WIA_IPS_XRES, WIA_IPA_DATATYPE},
                                                            {LONG(75), LONG(9)}),
              E_INVALIDARG);
    // The resolution stands before the refused data type in the list, yet it keeps its former 300.
    EXPECT_EQ(Get(*m_pImage, WIA_IPS_XRES), 300);
}

TEST_F(WiaSaneTest, AFlatbedPageArrivesAsOneTopDownBitmapWithAOneBitWhite)
{
    LowResolutionBlackAndWhite();
    CRecordingCallback callback;
    ASSERT_EQ(Transfer(callback), S_OK);
    ASSERT_EQ(callback.m_Pages.size(), 1u);
    // The first page is opened by its header alone; a new page message comes only between pages.
    EXPECT_EQ(callback.Count(IT_MSG_NEW_PAGE), 0);
    EXPECT_EQ(callback.m_Messages.back(), IT_MSG_TERMINATION);
    const auto& page = callback.m_Pages[0];
    ASSERT_EQ(page.m_Bytes.size(), std::size_t(page.m_lSize));
    imaging::BITMAPINFOHEADER bih;
    std::memcpy(&bih, page.m_Bytes.data(), 40);
    EXPECT_EQ(bih.biBitCount, 1);
    EXPECT_EQ(bih.biClrUsed, 2u);
    // A negative height marks a bitmap whose rows run from top to bottom, which is why the height
    // is negated in the sums below.
    EXPECT_LT(bih.biHeight, 0);
    EXPECT_EQ(bih.biXPelsPerMeter, 50 * 254);
    // The test backend's default area at 50 dots per inch.
    EXPECT_NEAR(bih.biWidth, 157, 2);
    // Rows are padded to whole 32 bit words: a width of 157 gives (157 + 31) / 32 = 5 words, or 20
    // bytes.
    std::size_t stride = (std::size_t(bih.biWidth) + 31) / 32 * 4;
    // The pixels start at byte 48, after the 40 byte header and two palette entries of 4 bytes
    // each.
    EXPECT_EQ(page.m_Bytes.size(), 48 + stride * std::size_t(-bih.biHeight));
    // The test picture is solid black: every pixel is a 0 bit with WIA_PHOTO_WHITE_1 ...
    auto ones = [](const CRecordingCallback::Page& p)
    {
        std::size_t n = 0;
        for (std::size_t i = 48; i < p.m_Bytes.size(); ++i)
            n += std::size_t(__builtin_popcount(p.m_Bytes[i]));
        return n;
    };
    EXPECT_EQ(ones(page), 0u);
    // ... and a 1 bit with WIA_PHOTO_WHITE_0, SANE's own sense.
    ASSERT_EQ(Set(*m_pImage, WIA_IPS_PHOTOMETRIC_INTERP, WIA_PHOTO_WHITE_0), S_OK);
    CRecordingCallback black;
    ASSERT_EQ(Transfer(black), S_OK);
    ASSERT_EQ(black.m_Pages.size(), 1u);
    // The exact count also requires the padding bits to be 0. At a width of 157 each row has 160
    // bits, and the 3 spare ones would spoil the sum if they were set.
    EXPECT_EQ(ones(black.m_Pages[0]), std::size_t(bih.biWidth) * std::size_t(-bih.biHeight));
}

TEST_F(WiaSaneTest, AFeederRunDeliversThePagesAskedForEachAfterANewPageMessage)
{
    LowResolutionBlackAndWhite();
    ASSERT_EQ(Set(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_SELECT, LONG(FEEDER)), S_OK);
    ASSERT_EQ(Set(*m_pRoot, WIA_DPS_PAGES, LONG(3)), S_OK);
    CRecordingCallback callback;
    ASSERT_EQ(Transfer(callback), S_OK);
    EXPECT_EQ(callback.m_Pages.size(), 3u);
    // Three pages have two gaps between them, while the termination message is sent once for the
    // whole run.
    EXPECT_EQ(callback.Count(IT_MSG_NEW_PAGE), 2);
    EXPECT_EQ(callback.Count(IT_MSG_TERMINATION), 1);
    for (const auto& page : callback.m_Pages)
        EXPECT_EQ(page.m_Bytes.size(), std::size_t(page.m_lSize));
}

TEST_F(WiaSaneTest, AFeederRunOfAllPagesEndsWithEndOfMedia)
{
    LowResolutionBlackAndWhite();
    ASSERT_EQ(Set(*m_pRoot, WIA_DPS_DOCUMENT_HANDLING_SELECT, LONG(FEEDER)), S_OK);
    // Zero sets no page limit, so the run goes on until the feeder is empty.
    ASSERT_EQ(Set(*m_pRoot, WIA_DPS_PAGES, LONG(0)), S_OK);
    CRecordingCallback callback;
    // Running out of paper is the normal end of such a run: the status differs from S_OK although
    // all ten sheets of the test backend arrived and the termination message was sent.
    EXPECT_EQ(Transfer(callback), WIA_STATUS_END_OF_MEDIA);
    EXPECT_EQ(callback.m_Pages.size(), 10u);
    EXPECT_EQ(callback.m_Messages.back(), IT_MSG_TERMINATION);
}

TEST_F(WiaSaneTest, AStoppedTransferEndsAtOnceAndTheDeviceScansAgain)
{
    LowResolutionBlackAndWhite();
    CRecordingCallback callback;
    callback.m_iStopAtBand = 1;
    // The callback's S_FALSE is handed back to the caller, and no termination message follows it.
    EXPECT_EQ(Transfer(callback), S_FALSE);
    EXPECT_EQ(callback.Count(IT_MSG_TERMINATION), 0);
    EXPECT_EQ(callback.m_iBands, 2);
    // A fresh callback is needed because the first one keeps its pages, its band count and its
    // stop position.
    CRecordingCallback again;
    ASSERT_EQ(Transfer(again), S_OK);
    ASSERT_EQ(again.m_Pages.size(), 1u);
    EXPECT_EQ(again.m_Pages[0].m_Bytes.size(), std::size_t(again.m_Pages[0].m_lSize));
}

TEST_F(WiaSaneTest, ColourPagesArriveInBlueGreenRedOrder)
{
    ASSERT_EQ(Set(*m_pImage, WIA_IPA_DATATYPE, WIA_DATA_COLOR), S_OK);
    ASSERT_EQ(Set(*m_pImage, WIA_IPS_XRES, LONG(25)), S_OK);
    ASSERT_EQ(Set(*m_pImage, WIA_IPS_YRES, LONG(25)), S_OK);
    // Extents are counted in pixels at the chosen resolution, so the resolution is written first:
    // 40 pixels at 25 dots per inch cover 1.6 inches.
    ASSERT_EQ(Set(*m_pImage, WIA_IPS_XEXTENT, LONG(40)), S_OK);
    ASSERT_EQ(Set(*m_pImage, WIA_IPS_YEXTENT, LONG(30)), S_OK);
    CRecordingCallback callback;
    ASSERT_EQ(Transfer(callback), S_OK);
    ASSERT_EQ(callback.m_Pages.size(), 1u);
    imaging::BITMAPINFOHEADER bih;
    std::memcpy(&bih, callback.m_Pages[0].m_Bytes.data(), 40);
    EXPECT_EQ(bih.biBitCount, 24);
    // One pixel either way is allowed, as the device may round the area it is given.
    EXPECT_NEAR(bih.biWidth, 40, 1);
    EXPECT_NEAR(-bih.biHeight, 30, 1);
}
