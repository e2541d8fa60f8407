// The scan flow with "Scanner Settings"`UseWIADrivers` on: against SANE's test
// backend through our WIA manager for real pages, and against the scripted
// WIA manager for what a device cannot be made to do.

#include "scanning/ScanFlowWia.h"
#include "devices/ScannerListing.h"
#include "platform/wia/ScriptedDevMgr.h"
#include "tests/scanning/ScanFlowFixture.h"
#include "tests/support/SaneProbe.h"

#include <cstdlib>

using namespace wia;

namespace
{

class ScanFlowWiaTest : public SaneScanFlowFixture
{
  protected:
    void SetUp() override
    {
        SaneScanFlowFixture::SetUp();
        if (IsSkipped())
            return;
        WriteSetting(settings::UseWIADrivers, 1);
        // Black and white at a low resolution keeps the pages small.
        WriteSetting(settings::PixelType, 0);
        WriteSetting(settings::XResolution, 50);
        WriteSetting(settings::YResolution, 50);
    }
    void AskPages(int n)
    {
        m_pFlow->m_AskPageCount = [n](int& iPages)
        {
            iPages = n;
            return true;
        };
    }
    // The scan is synchronous: the command returns once it is filed.
    void Run(int id)
    {
        m_pPage->HandleCommand(id);
        PumpPending();
    }
};

// A SANE configuration whose test backend answers every read with status.
class CFaultyWiaScanner
{
  public:
    explicit CFaultyWiaScanner(const std::string& status)
        : m_Config("read-status-code \"" + status + "\"\n")
    {
    }

  private:
    CScopedSaneTestConfig m_Config;
};

} // namespace

TEST(WiaScanRules, PixelTypesGiveIntentAndDataTypeAndPageSizesGiveExtents)
{
    EXPECT_EQ(WiaPictureTypeFor(0).m_lIntent, 0x20004);
    EXPECT_EQ(WiaPictureTypeFor(0).m_lDataType, 0);
    EXPECT_EQ(WiaPictureTypeFor(1).m_lIntent, 0x20002);
    EXPECT_EQ(WiaPictureTypeFor(1).m_lDataType, 2);
    EXPECT_EQ(WiaPictureTypeFor(2).m_lIntent, 0x20001);
    EXPECT_EQ(WiaPictureTypeFor(7).m_lDataType, 3);
    EXPECT_EQ(WiaExtentPixels(300, 8.5), 2550);
    EXPECT_EQ(WiaExtentPixels(300, 11.0), 3300);
    EXPECT_EQ(WiaExtentPixels(300, -1.0), 0);
}

TEST_F(ScanFlowWiaTest, AFeederRunOfThreeBlackAndWhitePagesIsFiledAsOneDocument)
{
    AskPages(3);
    ChooseFeeder();
    Run(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES);
    ASSERT_TRUE(files::IsRegularFile(Document()));
    CTiffFacts facts = ReadTiffFacts(Document());
    EXPECT_EQ(facts.m_iPages, 3);
    EXPECT_EQ(facts.m_Compression, std::vector<int>(3, COMPRESSION_CCITTFAX4));
    EXPECT_EQ(facts.m_Photometric, std::vector<int>(3, PHOTOMETRIC_MINISWHITE));
    EXPECT_EQ(facts.m_XResolution, std::vector<float>(3, 50.0f));
    EXPECT_EQ(facts.m_strDescription, "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(g_FlowViewer.m_strPath, Document());
    EXPECT_GT(g_FlowViewer.m_iScanImages, 0);
    EXPECT_EQ(m_PostProcessed, std::vector<std::string>{Document()});
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_EQ(m_Prompts.History().size(), 1u);
    EXPECT_FALSE(m_pFlow->m_State.m_bScanning);
}

TEST_F(ScanFlowWiaTest, ScanNewTakesEverySheetOfTheFeederAndSyncsItsScanFileOnceWhenFiling)
{
    ChooseFeeder();
    CFileSyncProbe probe;
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 10);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    // The pages went to the scratch file without syncs of their own.
    ExpectScanFileSyncedOnceInto(probe, Document());
}

TEST_F(ScanFlowWiaTest, DevicesAreListedOnceASessionAndOnlyLocally)
{
    CSaneProbe probe;
    ChooseFeeder();
    Run(CTallyraPPG::ID_SCAN_NEW);
    SetFields("Gas Co", "123", "INV-8", wxDateTime(15, wxDateTime::Mar, 2024));
    ChooseFeeder();
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_EQ(ReadTiffFacts(Bills() + "/Gas Co/123/2024-03-15 INV-8.tif").m_iPages, 10);
    EXPECT_LE(probe.Get().m_iLocalLists, 1);
    EXPECT_EQ(probe.Get().m_iNetworkLists, 0);
}

TEST_F(ScanFlowWiaTest, ADeviceKnownFromAnEarlierSessionOpensWithoutAnyDeviceList)
{
    // What an earlier session's list found, and the device it used.
    std::filesystem::create_directories(m_Profile.Folder() + "/tallyra-wia");
    WriteWholeFile(m_Profile.Folder() + "/tallyra-wia/devices",
                   "test:0\tNoname\tfrontend-tester\n");
    WriteSetting(settings::WIADeviceID, "test:0");
    CSaneProbe probe;
    // Nor does the program's start-up list anything.
    StartScannerListing();
    ChooseFeeder();
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 10);
    EXPECT_EQ(probe.Get().m_iLocalLists + probe.Get().m_iNetworkLists, 0);
}

TEST_F(ScanFlowWiaTest, ANewProfilesFirstScanTakesTheStartUpListAndWaitsForItsEnd)
{
    // No device known; the list is slow, as with many backends.
    CSaneProbe probe;
    ASSERT_TRUE(StartSlowScannerListing(probe));
    // Scan New while the list is still being taken.
    ChooseFeeder(false);
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
    EXPECT_EQ(probe.Get().m_iFlatbedScans, 1);
    EXPECT_EQ(probe.Get().m_iLocalLists, 1);
    EXPECT_EQ(probe.Get().m_iNetworkLists, 0);
    EXPECT_EQ(probe.Get().m_iCallsDuringList, 0);
    EXPECT_TRUE(m_Prompts.AllUsed());
    // The list found is known to the next session.
    EXPECT_EQ(ReadWholeFile(m_Profile.Folder() + "/tallyra-wia/devices").rfind("test:0\t", 0), 0u);
}

TEST_F(ScanFlowWiaTest, AScanWithWiaChosenDuringTheStartUpListOfTwainWaitsForIt)
{
    // The list started with TWAIN in use; the user then chose WIA. SANE is
    // shared: the scan waits for the list.
    WriteSetting(settings::UseWIADrivers, 0);
    CSaneProbe probe;
    ASSERT_TRUE(StartSlowScannerListing(probe));
    WriteSetting(settings::UseWIADrivers, 1);
    ChooseFeeder(false);
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
    EXPECT_EQ(probe.Get().m_iCallsDuringList, 0);
}

TEST_F(ScanFlowWiaTest, CancelInTheProgressPopupFilesThePagesReceivedBefore)
{
    AskPages(3);
    ChooseFeeder();
    m_Prompts.ExpectMessage("The scan stopped early. The page scanned before was filed as " +
                            Document() + ".");
    // The first page is complete (and the viewer let go of it) before Cancel.
    CCancelWhen cancel([] { return g_FlowViewer.m_iCleared > 0; });
    Run(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES);
    ASSERT_TRUE(cancel.m_bPressed);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowWiaTest, AnEmptyFeederFilesNothingAndAFlatbedWithoutPaperEndsTheScan)
{
    CFaultyWiaScanner scanner("SANE_STATUS_NO_DOCS");
    ChooseFeeder();
    m_Prompts.ExpectMessage("The document feeder of Noname frontend-tester (test:0) is empty.");
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_FALSE(files::IsRegularFile(Document()));
    EXPECT_TRUE(m_Prompts.AllUsed());
    // With pages still wanted the feeder question comes again; the flatbed
    // that has no paper either ends the scan.
    ChooseFeeder();
    m_Prompts.ExpectMessage("The document feeder of Noname frontend-tester (test:0) is empty.");
    ChooseFeeder(false);
    m_Prompts.ExpectMessage("Noname frontend-tester (test:0) found no document to scan.");
    AskPages(2);
    Run(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_FALSE(files::IsRegularFile(Document()));
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_FALSE(m_pFlow->m_State.m_bScanning);
}

namespace
{

class ScanFlowWiaScriptedTest : public ScanFlowWiaTest
{
  protected:
    void SetUp() override
    {
        ScanFlowWiaTest::SetUp();
        if (IsSkipped())
            return;
        CScriptedDevice device;
        device.m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES] = LONG(FLAT);
        device.m_Pages = {CScriptedPage{64, 32, 1, 0xff, -1}};
        m_Mgr->m_Devices = {device};
    }
    CScriptedDevice& Device() { return m_Mgr->m_Devices[0]; }

    CScopedScriptedDevMgr m_Mgr;
};

} // namespace

TEST_F(ScanFlowWiaScriptedTest, ADeviceThatCannotBeSetUpIsReportedAndNothingIsScanned)
{
    Device().m_hrCaps = WIA_ERROR_OFFLINE;
    m_Prompts.ExpectMessage("Scanner error.  Unable to scan.");
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_TRUE(m_Mgr->m_Transfers.empty());
    EXPECT_FALSE(files::IsRegularFile(Document()));
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowWiaScriptedTest, CancelAtTheFeederQuestionScansNothing)
{
    Device().m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES] = LONG(FEED | FLAT);
    Device().m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_STATUS] = LONG(0);
    m_Prompts.ExpectMessage("Load the document feeder?", prompt::IDCANCEL);
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_TRUE(m_Mgr->m_Transfers.empty());
    EXPECT_FALSE(files::IsRegularFile(Document()));
}

TEST_F(ScanFlowWiaScriptedTest, AFlatbedSetNumberCountsDownAndCancelFilesThePagesScanned)
{
    WriteSetting(settings::DefaultInterPageTimeout, 5);
    WriteSetting(settings::PageWidth, "8.5");
    WriteSetting(settings::PageHeight, "11");
    WriteSetting(settings::XResolution, 300);
    WriteSetting(settings::YResolution, 300);
    std::vector<std::string> texts;
    m_pFlow->m_RunCountdown = [&](const wxString& text, int iTimeout)
    {
        EXPECT_EQ(iTimeout, 5);
        texts.push_back(std::string(text.utf8_str()));
        return int(texts.size() < 2 ? wxID_OK : wxID_CANCEL);
    };
    AskPages(3);
    Run(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES);
    EXPECT_EQ(texts, (std::vector<std::string>{"Waiting to scan page 2 of 3.",
                                               "Waiting to scan page 3 of 3."}));
    EXPECT_EQ(m_Mgr->m_Transfers.size(), 2u);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 2);
    EXPECT_EQ(m_Mgr->LastWrite(WIA_IPS_XEXTENT, false), PROPVARIANT(LONG(2550)));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_IPS_YEXTENT, false), PROPVARIANT(LONG(3300)));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_DPS_DOCUMENT_HANDLING_SELECT, true), PROPVARIANT(FLATBED));
    EXPECT_EQ(m_Mgr->LastWrite(WIA_DPS_PAGES, true), PROPVARIANT(LONG(1)));
}

TEST_F(ScanFlowWiaScriptedTest, APageThatEndedEarlyIsFiledWithWhiteRowsAndTheOwnDialogShowsOnce)
{
    // Half of the rows come; the rest are white.
    Device().m_Pages = {CScriptedPage{64, 32, 1, 0x00, 48 + 8 * 16}};
    Device().m_hrDeviceDlg = S_OK;
    Run(kCmdScanOwnInterface);
    ASSERT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
    EXPECT_EQ(std::count(m_Mgr->m_Calls.begin(), m_Mgr->m_Calls.end(), "DeviceDlg"), 1);
    TIFF* tif = TIFFOpen(Document().c_str(), "r");
    ASSERT_TRUE(tif);
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    ASSERT_EQ(height, 32u);
    std::vector<unsigned char> row(TIFFScanlineSize(tif));
    // MINISWHITE: 0 bits are white. The top rows came black, the rest are white.
    std::vector<int> first;
    for (uint32_t r = 0; r < height; ++r)
    {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), r), 1);
        first.push_back(row[0]);
    }
    EXPECT_EQ(first,
              []
              {
                  std::vector<int> rows(16, 0xff);
                  rows.resize(32, 0x00);
                  return rows;
              }());
    TIFFClose(tif);
}

TEST_F(ScanFlowWiaScriptedTest, FlatbedChosenInTheOwnDialogScansOnlyTheFlatbedPage)
{
    // A feeder with paper in it, and the user picks the flatbed in the dialog.
    Device().m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES] =
        LONG(FEED | FLAT | DETECT_FEED);
    Device().m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_STATUS] = LONG(FEED_READY | FLAT_READY);
    Device().m_hrDeviceDlg = S_OK;
    Device().m_lDeviceDlgSelect = FLATBED;
    // Runs a feeder that would never empty dry after a few passes.
    m_Mgr->m_OnBand = [this](int)
    {
        if (m_Mgr->m_Transfers.size() > 3)
            Device().m_Root.m_Values[WIA_DPS_DOCUMENT_HANDLING_STATUS] = LONG(FLAT_READY);
    };
    Run(kCmdScanOwnInterface);
    EXPECT_EQ(m_Mgr->m_Transfers.size(), 1u);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
}

TEST_F(ScanFlowWiaScriptedTest, WithoutWiaTheUserIsToldOnceAndNothingIsScanned)
{
    m_Mgr.m_bUnavailable = true;
    m_Prompts.ExpectMessage(
        "Microsoft Windows Image Acquisition is not available on this computer.");
    Run(CTallyraPPG::ID_SCAN_NEW);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_FALSE(files::IsRegularFile(Document()));
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_FALSE(m_pFlow->m_State.m_bScanning);
}
