// The scan flow end to end against SANE's test backend (a virtual scanner
// whose feeder holds 10 sheets) through our TWAIN manager library.

#include "core/Version.h"
#include "devices/ScannerListing.h"
#include "documents/GhostscriptDll.h"
#include "documents/ImageIO.h"
#include "platform/twain/SourceTable.h"
#include "tests/scanning/ScanFlowFixture.h"
#include "tests/support/SaneProbe.h"

namespace
{

using ScanFlowSaneTest = SaneScanFlowFixture;

} // namespace

// One run through the whole chain: the pages, their format, the tags written into the file, the
// viewer, the post-processing and the cleaning up afterwards.
TEST_F(ScanFlowSaneTest, ScanNewFilesEveryFeederSheetAsOneTiffDocument)
{
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_TRUE(files::IsRegularFile(Document()));
    CTiffFacts facts = ReadTiffFacts(Document());
    EXPECT_EQ(facts.m_iPages, 10);
    // The facts hold one entry per page, so comparing with a vector of ten checks every page and
    // not just the first.
    EXPECT_EQ(facts.m_Compression, std::vector<int>(10, COMPRESSION_CCITTFAX4));
    EXPECT_EQ(facts.m_Photometric, std::vector<int>(10, PHOTOMETRIC_MINISWHITE));
    EXPECT_EQ(facts.m_XResolution, std::vector<float>(10, 300.0f));
    EXPECT_EQ(facts.m_strDescription, "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(facts.m_strSoftware, "Tallyra " + std::string(GetVersionString().utf8_str()));
    // A TIFF date has the fixed form "YYYY:MM:DD HH:MM:SS", which is 19 characters. Only the
    // length is checked, as the time differs from run to run.
    EXPECT_EQ(facts.m_strDateTime.size(), 19u);
    EXPECT_EQ(g_FlowViewer.m_strPath, Document());
    // The viewer counts pages from 0, so a new document opens at its first page.
    EXPECT_EQ(g_FlowViewer.m_iPage, 0);
    EXPECT_EQ(m_PostProcessed, std::vector<std::string>{Document()});
    // Filing empties the invoice field. That is why tests which scan a second time call SetFields
    // again first.
    EXPECT_EQ(m_pPage->GetInvoiceEdit()->GetValue(), "");
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_EQ(m_Prompts.History().size(), 1u);
}

// The temporary scan file is this process's own scratch: its pages are not
// synced one by one, and the file is synced once, before the rename that
// makes it the document.
TEST_F(ScanFlowSaneTest, TheScanFileIsSyncedOnceBeforeItBecomesTheDocument)
{
    ChooseFeeder();
    // Created before the command, so that it is in place for everything the scan writes.
    CFileSyncProbe probe;
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 10);
    ExpectScanFileSyncedOnceInto(probe, Document());
}

namespace
{

// Counts page objects by searching the raw text, which works as long as the objects are not
// compressed and the key and its value are one space apart.
int CountPdfPages(const std::string& pdf)
{
    int count = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++count;
    return count;
}

} // namespace

TEST_F(ScanFlowSaneTest, WithPdfAsTheDefaultTypeTheScanIsFiledAsAPdfWithTheProgramAsProducer)
{
    if (!IsGhostscriptAvailable())
        GTEST_SKIP() << "no Ghostscript library";
    WriteSetting(settings::DefaultDocumentType, ".pdf");
    ASSERT_EQ(CImageIO::GetDefaultDocumentType(), CImageIO::typePDF);
    // Same folder and name as for a TIFF document; only the ending follows the default type.
    std::string pdf = Bills() + "/Gas Co/123/2024-03-15 INV-7.pdf";
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    std::string content = ReadWholeFile(pdf);
    ASSERT_FALSE(content.empty());
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the file begins with the PDF signature.
    EXPECT_EQ(content.rfind("%PDF", 0), 0u);
    EXPECT_EQ(CountPdfPages(content), 10);
    EXPECT_NE(content.find("/Producer (Tallyra "), std::string::npos);
    EXPECT_EQ(g_FlowViewer.m_strPath, pdf);
    EXPECT_EQ(m_PostProcessed, std::vector<std::string>{pdf});
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

TEST_F(ScanFlowSaneTest, ASetNumberFromTheFeederIsOneAcquisitionWithoutCountdown)
{
    WriteSetting(settings::DefaultInterPageTimeout, 5);
    // Takes the place of the page count question: the number goes out through the reference, and
    // true accepts it.
    m_pFlow->m_AskPageCount = [](int& iPages)
    {
        iPages = 3;
        return true;
    };
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_SET_NUMBER_OF_PAGES);
    ASSERT_TRUE(m_bFiledOnTime);
    // Three of the ten sheets in the feeder, so the count reached the source as a limit.
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 3);
}

TEST_F(ScanFlowSaneTest, AppendAndRescanTheLastPageChangeTheDocumentAsAsked)
{
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    ASSERT_EQ(ReadTiffFacts(Document()).m_iPages, 10);

    // The rescan takes one sheet and puts it in place of the last page.
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    ChooseFeeder(false);
    Command(CTallyraPPG::ID_RESCAN_LAST_PAGE);
    ASSERT_TRUE(m_bFiledOnTime);
    // Still ten pages: the new page replaced the last one and was not added. The viewer shows
    // index 9, the tenth page.
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 10);
    EXPECT_EQ(g_FlowViewer.m_iPage, 9);

    // Append takes the whole feeder; the pages are not collated on No.
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    ChooseFeeder();
    // Must be queued before the command, because the question comes up while the command runs.
    m_Prompts.ExpectMessage("Collate pages?", prompt::IDNO);
    Command(CTallyraPPG::ID_APPEND);
    ASSERT_TRUE(m_bFiledOnTime);
    // The feeder delivers ten sheets again, which makes 20 pages. The viewer goes to index 10, the
    // first of the appended ones.
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 20);
    EXPECT_EQ(g_FlowViewer.m_iPage, 10);
    // The list is not cleared in between, so it holds one entry each for the scan, the rescan and
    // the append.
    EXPECT_EQ(m_PostProcessed.size(), 3u);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
}

// First files a good document, then lets a new scan and an append fail with each status in turn.
// Afterwards the bytes of the document, the viewer and the list of post-processed files must be
// unchanged.
TEST_F(ScanFlowSaneTest, ScannerFaultsLeaveTheDocumentAsItWasAndNoTemporaryFile)
{
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    // The whole content is kept, since a page count alone would miss a file that was rewritten.
    std::string before = ReadWholeFile(Document());
    ASSERT_FALSE(before.empty());
    const struct
    {
        const char* m_pszStatus;
        const char* m_pszTold;
    } faults[] = {
        {"SANE_STATUS_JAMMED", "The paper is jammed in"},
        {"SANE_STATUS_COVER_OPEN", "is open"},
        {"SANE_STATUS_IO_ERROR", "does not answer"},
        {"SANE_STATUS_NO_DOCS", "is empty"},
    };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE(fault.m_pszStatus);
        CSaneProbe probe;
        probe.FailAt(1, fault.m_pszStatus);
        m_PostProcessed.clear();
        // The viewer has already opened the good document, so the check below compares with this
        // number and not with zero.
        int opened = g_FlowViewer.m_iOpened;
        // "Yes" no longer removes the old document before the scan.
        SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
        // The prompts are queued in the order they are expected: first the question about the
        // existing document, last the message about the fault.
        m_Prompts.ExpectMessage("already exists", prompt::IDYES);
        ChooseFeeder();
        m_Prompts.ExpectMessage(fault.m_pszTold);
        // Followed by WaitIdle instead of a check of m_bFiledOnTime, because no document is filed
        // in this run.
        m_pPage->HandleCommand(CTallyraPPG::ID_SCAN_NEW);
        EXPECT_TRUE(WaitIdle());
        EXPECT_TRUE(m_Prompts.AllUsed());
        probe.FailAt(2, fault.m_pszStatus);
        SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
        ChooseFeeder();
        m_Prompts.ExpectMessage(fault.m_pszTold);
        m_pPage->HandleCommand(CTallyraPPG::ID_APPEND);
        EXPECT_TRUE(WaitIdle());
        EXPECT_TRUE(m_Prompts.AllUsed());
        // Checked after both failures, so neither the confirmed replacement nor the append has
        // touched the document.
        EXPECT_EQ(ReadWholeFile(Document()), before);
        EXPECT_EQ(g_FlowViewer.m_iOpened, opened);
        EXPECT_TRUE(m_PostProcessed.empty());
        EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    }
}

TEST_F(ScanFlowSaneTest, ABatchJobTakesItsPagesFromTheFeederAndFilesOneDocumentPerEntry)
{
    std::filesystem::create_directories(Bills() + "/Water/9");
    SetFields("Gas Co", "123", "INV-7", wxDateTime(15, wxDateTime::Mar, 2024));
    // The last number of each entry is its page count. The job takes 2 + 3 sheets from the ten in
    // the feeder and splits them into two documents.
    m_pPage->m_vecBatchJob = {
        {"Gas Co", "123", wxDateTime(1, wxDateTime::Feb, 2024), "G", "", 2},
        {"Water", "9", wxDateTime(2, wxDateTime::Feb, 2024), "W", "", 3},
    };
    WriteSetting(settings::PromptToCollatePages, 0);
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_BATCH_JOB);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(ReadTiffFacts(Bills() + "/Gas Co/123/2024-02-01 G.tif").m_iPages, 2);
    CTiffFacts water = ReadTiffFacts(Bills() + "/Water/9/2024-02-02 W.tif");
    EXPECT_EQ(water.m_iPages, 3);
    // Built from the fields of the batch entry, not from the ones set on the page above, which
    // name Gas Co and INV-7.
    EXPECT_EQ(water.m_strDescription, "Water 9 W 2024-02-02");
    EXPECT_EQ(m_PostProcessed.size(), 2u);
    // A finished job is emptied, so the same entries are not scanned a second time.
    EXPECT_TRUE(m_pPage->m_vecBatchJob.empty());
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_TRUE(m_Prompts.AllUsed());
}

TEST_F(ScanFlowSaneTest, WithoutItsPrivateTemporaryFolderTheScanIsRefusedAndNoSheetIsFed)
{
    // The folder's name taken by something that is not this user's folder.
    CScopedTempDir tmp;
    // Copied into a string at once, because the pointer from getenv may no longer hold the old
    // value after setenv.
    const std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ASSERT_TRUE(files::MakeDirectories(tmp / "elsewhere"));
    // The temporary folder is expected under TMPDIR with the user id in its name, so the test can
    // occupy that name beforehand.
    const std::string taken = tmp / ("tallyra-" + std::to_string(::getuid()));
    // The link leads to an existing folder that this user could write to. The refusal therefore
    // has to come from the name being a link, not from a failed write.
    ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), taken.c_str()), 0);
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    m_Prompts.ExpectMessage("The scan cannot start: no temporary file can be made in " + taken +
                            ".\n\nAccess denied.");
    m_pPage->HandleCommand(CTallyraPPG::ID_SCAN_NEW);
    PumpPending();
    ::setenv("TMPDIR", old.c_str(), 1);
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_FALSE(files::FileExists(Document()));
    // Nothing was written through the link either.
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "elsewhere"));
    EXPECT_EQ(g_FlowViewer.m_iOpened, 0);

    // The feeder still holds all of its sheets.
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    // All ten sheets arrive, so the refused attempt fed none, and scanning works again once TMPDIR
    // is restored.
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 10);
}

TEST_F(ScanFlowSaneTest, DevicesAreListedOnceASessionAndOnlyLocally)
{
    CSaneProbe probe;
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    // Another invoice number gives another file name, so the second scan does not run into the
    // document of the first.
    SetFields("Gas Co", "123", "INV-8", wxDateTime(15, wxDateTime::Mar, 2024));
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_EQ(ReadTiffFacts(Bills() + "/Gas Co/123/2024-03-15 INV-8.tif").m_iPages, 10);
    // At most one, not exactly one: the list is kept for the session, so it may have been taken
    // before the probe was set up.
    EXPECT_LE(probe.Get().m_iLocalLists, 1);
    EXPECT_EQ(probe.Get().m_iNetworkLists, 0);
    // The source in use is remembered for the next session.
    bool bComplete = false;
    EXPECT_EQ(twain::CSourceTable::ReadDefaultSource(&bComplete).m_strName, "test:0");
    EXPECT_TRUE(bComplete);
}

TEST_F(ScanFlowSaneTest, TheRememberedSourceOpensWithoutAnyDeviceList)
{
    // Another device than the "test:0" which the test above ends up with.
    ASSERT_TRUE(twain::CSourceTable::WriteDefaultSource(
        {0, "test:1", "Noname", "frontend-tester", "virtual device"}));
    CSaneProbe probe;
    // Nor does the program's start-up list anything.
    StartScannerListing();
    ChooseFeeder();
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 10);
    // Neither count can be negative, so a sum of 0 means that no list of either kind was taken, at
    // start-up or by the scan.
    EXPECT_EQ(probe.Get().m_iLocalLists + probe.Get().m_iNetworkLists, 0);
}

// Starts a scan while the start-up list is still running, and uses the counters of the probe to
// show that the scan waited and then used that list.
TEST_F(ScanFlowSaneTest, ANewProfilesFirstScanTakesTheStartUpListAndWaitsForItsEnd)
{
    // No source remembered; the list is slow, as with many backends.
    CSaneProbe probe;
    ASSERT_TRUE(StartSlowScannerListing(probe));
    // Scan New while the list is still being taken.
    ChooseFeeder(false);
    // With the feeder declined the page comes from the flatbed, hence one page and one flatbed
    // scan below.
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
    EXPECT_EQ(probe.Get().m_iFlatbedScans, 1);
    // Exactly one: the scan took its source from the running list and did not start a second one.
    EXPECT_EQ(probe.Get().m_iLocalLists, 1);
    EXPECT_EQ(probe.Get().m_iNetworkLists, 0);
    // The actual proof of the waiting: no other call reached SANE before the list was done.
    EXPECT_EQ(probe.Get().m_iCallsDuringList, 0);
    EXPECT_TRUE(m_Prompts.AllUsed());
}

TEST_F(ScanFlowSaneTest, AScanWithTwainChosenDuringTheStartUpListOfWiaWaitsForIt)
{
    // The list started with WIA in use; the user then chose TWAIN. SANE is
    // shared: the scan waits for the list.
    WriteSetting(settings::UseWIADrivers, 1);
    CSaneProbe probe;
    ASSERT_TRUE(StartSlowScannerListing(probe));
    // Switched only after the list has started, so the list belongs to the WIA setting and the
    // scan to TWAIN. A wait tied to one kind of driver would miss this case.
    WriteSetting(settings::UseWIADrivers, 0);
    ChooseFeeder(false);
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_EQ(ReadTiffFacts(Document()).m_iPages, 1);
    EXPECT_EQ(probe.Get().m_iCallsDuringList, 0);
}
