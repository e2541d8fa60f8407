/*
 * Runs the page-planning functions on plain CScanState values and an in-memory feeder, so no
 * scanner is needed. Where a whole scan matters, PlayScan repeats the cycle of BeginAcquisition,
 * PlanFeeder and OnImageReceived, and carries one state from acquisition to acquisition until the
 * pages are filed or no further page is asked for. The other tests set the state's fields by hand
 * and call one or two planning functions directly. The fake feeder logs the calls made on it, so
 * both the decision and the order of the calls to the source can be compared with a table.
 */
#include "scanning/ScanPlan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A source with or without a feeder holding some sheets.
class CFakeFeeder : public IFeederSource
{
  public:
    CFakeFeeder(bool bHasFeeder, int iSheets, bool bAnswerYes = false)
        : m_bHasFeeder(bHasFeeder), m_iSheets(iSheets), m_bAnswerYes(bAnswerYes)
    {
    }

    // Without a feeder the call is still logged, but m_bEnabled stays false and the result is
    // false, so a scan on such a source ends up on the flatbed.
    bool SetFeederEnabled(bool bEnable) override
    {
        m_Calls.push_back(bEnable ? "enable" : "disable");
        m_bEnabled = bEnable && m_bHasFeeder;
        return m_bHasFeeder;
    }
    std::optional<bool> GetFeederEnabled() override
    {
        if (!m_bHasFeeder)
            return std::nullopt;
        return m_bEnabled;
    }
    std::optional<bool> GetFeederLoaded() override
    {
        // Logged before the sensor is looked at, so a query made on a feeder without a sensor
        // shows up too. The "no sensor" rows below expect no "loaded?" at all, which means
        // PlanFeeder may not ask for the load state there.
        m_Calls.push_back("loaded?");
        if (!m_bSensor)
            return false;
        return m_bEnabled && m_iSheets > 0;
    }
    // Not logged, like GetFeederEnabled, so the expected call strings leave open how often
    // PlanFeeder reads these two.
    std::optional<bool> GetPaperDetectable() override { return m_bSensor; }
    bool SetAutoFeed(bool) override
    {
        m_Calls.push_back("autofeed");
        return true;
    }
    bool SetAutoScan(bool) override
    {
        m_Calls.push_back("autoscan");
        return true;
    }
    bool AskToLoadFeeder() override
    {
        m_Calls.push_back("ask");
        // A yes does not add sheets: m_iSheets stays as it was, which is how the "Yes, still
        // empty" row comes about.
        return m_bAnswerYes;
    }

    bool FeederInUse() const { return m_bEnabled; }

    bool m_bHasFeeder;
    int m_iSheets;
    bool m_bAnswerYes;
    bool m_bSensor = true;
    bool m_bEnabled = false;
    std::vector<std::string> m_Calls;
};

// What a played scan leaves behind for comparison. m_iFiledPages keeps its -1 when the scan ends
// without reaching FileNow, so a scan that was never filed cannot pass for one with zero pages.
struct ScanOutcome
{
    std::vector<int> m_ImageCounts;        // per acquisition
    std::vector<std::string> m_Countdowns; // "page/total" before each further page
    int m_iFiledPages = -1;                // pages in the temporary TIFF when filed
};

// Plays a scan of iCount pages against the fake source the way the flow
// does: one acquisition after another, each image through OnImageReceived.
ScanOutcome PlayScan(int iCount, bool bHasFeeder, int iSheets, bool bSetNumber)
{
    CScanState state;
    if (bSetNumber)
        state.m_iSetNumberOfPages = iCount;
    ScanOutcome outcome;
    int iAcquisitionCount = iCount;
    bool bNewScan = true;
    // The bound turns an endless chain of acquisitions into a test failure instead of a hang; the
    // longest case in the table needs three rounds.
    for (int guard = 0; guard < 20; ++guard)
    {
        // A fresh feeder for each acquisition, given the sheets still left. Only iSheets and state
        // carry over between rounds.
        CFakeFeeder feeder(bHasFeeder, iSheets);
        BeginAcquisition(state, iAcquisitionCount, bNewScan);
        int iImageCount = PlanFeeder(state, feeder, true);
        outcome.m_ImageCounts.push_back(iImageCount);
        int iImages = 1;
        // A negative count means the whole feeder, so all sheets come in. Otherwise the smaller
        // number wins: 3 pages asked of 5 sheets gives 3 images and leaves 2 sheets. The flatbed
        // keeps the single image set above.
        if (feeder.FeederInUse())
            iImages = iImageCount < 0 ? iSheets : std::min(iImageCount, iSheets);
        iSheets -= feeder.FeederInUse() ? iImages : 0;
        bool bNext = false;
        for (int i = 0; i < iImages; ++i)
        {
            // Raised before OnImageReceived, so the count includes the current image, both for the
            // decision and for the number of filed pages read below.
            ++state.m_iPagesScanned;
            // The second argument is the number of images still to come in this acquisition: three
            // sheets pass 2, 1 and 0.
            AfterImage action = OnImageReceived(state, iImages - 1 - i);
            if (action == AfterImage::FileNow)
            {
                outcome.m_iFiledPages = state.m_iPagesScanned;
                return outcome;
            }
            // Only noted here, because the images left in this acquisition must be played before
            // the next one starts.
            if (action == AfterImage::ScanNextLater)
                bNext = true;
        }
        if (!bNext)
            return outcome;
        // The planner leaves the number of pages still to scan in this field. It feeds both the
        // countdown text and the count of the next acquisition.
        int iLeft = state.m_xferCountNoSheetFeeder;
        CountdownPages pages = CountdownPageNumbers(state, iLeft);
        outcome.m_Countdowns.push_back(std::to_string(pages.iPage) + "/" +
                                       std::to_string(pages.iTotal));
        iAcquisitionCount = iLeft;
        // Later rounds continue the same scan. Passing true again would put the choice between
        // feeder and flatbed back to Undecided.
        bNewScan = false;
    }
    ADD_FAILURE() << "the scan never ended";
    return outcome;
}

} // namespace

TEST(ScanPlan, PageCountsPlayOutAsTheCommandAndTheFeederSay)
{
    struct Case
    {
        const char* m_pszName;
        int m_iCount;
        bool m_bFeeder;
        int m_iSheets;
        bool m_bSetNumber;
        // The expected PlanFeeder result for each acquisition, so the length of the list is also
        // the number of acquisitions. Three flatbed pages give {1, 1, 1}, while a loaded feeder
        // takes them at once as {3}.
        std::vector<int> m_ImageCounts;
        std::vector<std::string> m_Countdowns;
        int m_iFiled;
    } cases[] = {
        {"scan new, flatbed", kAllPages, false, 0, false, {1}, {}, 1},
        {"scan new, feeder of 3", kAllPages, true, 3, false, {-1}, {}, 3},
        {"scan new, empty feeder", kAllPages, true, 0, false, {1}, {}, 1},
        {"set number 3, flatbed", 3, false, 0, true, {1, 1, 1}, {"2/3", "3/3"}, 3},
        {"set number 3, loaded feeder", 3, true, 5, true, {3}, {}, 3},
        {"rescan, flatbed", 1, false, 0, false, {1}, {}, 1},
        {"rescan, loaded feeder", 1, true, 4, false, {1}, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        ScanOutcome outcome = PlayScan(c.m_iCount, c.m_bFeeder, c.m_iSheets, c.m_bSetNumber);
        EXPECT_EQ(outcome.m_ImageCounts, c.m_ImageCounts);
        EXPECT_EQ(outcome.m_Countdowns, c.m_Countdowns);
        EXPECT_EQ(outcome.m_iFiledPages, c.m_iFiled);
    }
}

// Each row sets the state an acquisition starts from and the answer the user would give, then
// checks the count, the exact calls on the source and the choice that is kept. The flatbed is
// taken by switching the feeder off again, hence the closing "disable" in those rows.
TEST(ScanPlan, TheQuestionOrTheSensorChoosesBetweenFeederAndFlatbed)
{
    const auto U = SourceChoice::Undecided;
    const auto F = SourceChoice::Feeder;
    const auto B = SourceChoice::Flatbed;
    struct Case
    {
        const char* m_pszName;
        bool m_bSensor;
        bool m_bSetting;
        bool m_bPromptMember;
        SourceChoice m_Before; // chosen by an earlier acquisition of the scan
        bool m_bYes;
        const char* m_pszCalls;
        int m_iCount;
        bool m_bFeederUsed;
        SourceChoice m_After;
    } cases[] = {
        // An empty feeder that senses paper.
        {"sensor, No", true, true, true, U, false, "enable loaded? ask disable", 1, false, B},
        {"sensor, Yes, still empty", true, true, true, U, true, "enable loaded? ask loaded?", 1,
         true, F},
        {"sensor, setting off", true, false, true, U, true, "enable loaded? disable", 1, false, B},
        {"sensor, later, not asked", true, true, false, U, false, "enable loaded? disable", 1,
         false, B},
        {"sensor, after No", true, true, true, B, true, "enable disable", 1, false, B},
        // A feeder without a paper sensor: the answer decides.
        {"no sensor, Yes", false, true, true, U, true, "enable ask autofeed autoscan", -1, true, F},
        {"no sensor, No", false, true, true, U, false, "enable ask disable", 1, false, B},
        {"no sensor, setting off", false, false, true, U, true, "enable disable", 1, false, B},
        {"no sensor, after Yes", false, true, false, F, false, "enable autofeed autoscan", -1, true,
         F},
        {"no sensor, after No", false, true, true, B, true, "enable disable", 1, false, B},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        CScanState state;
        BeginAcquisition(state, kAllPages, true);
        state.m_bPromptToLoadFeeder = c.m_bPromptMember;
        // Has to come after BeginAcquisition, which resets the choice for a new scan and would
        // wipe the value of the row.
        state.m_SourceChoice = c.m_Before;
        // The feeder is empty in every row, so the load query never says yes and the outcome rests
        // on the sensor, the settings and the answer.
        CFakeFeeder feeder(true, 0, c.m_bYes);
        feeder.m_bSensor = c.m_bSensor;
        EXPECT_EQ(PlanFeeder(state, feeder, c.m_bSetting), c.m_iCount);
        std::string calls;
        // Joined with single spaces, so that one string in the table fixes both which calls are
        // made and their order.
        for (const std::string& call : feeder.m_Calls)
            calls += (calls.empty() ? "" : " ") + call;
        EXPECT_EQ(calls, c.m_pszCalls);
        EXPECT_EQ(feeder.FeederInUse(), c.m_bFeederUsed);
        EXPECT_EQ(state.m_bHasSheetFeeder, c.m_bFeederUsed);
        EXPECT_EQ(state.m_SourceChoice, c.m_After);
    }
    // A new scan asks again.
    CScanState state;
    // Stands for a flatbed choice left over from an earlier scan; a new scan must not inherit it.
    state.m_SourceChoice = B;
    BeginAcquisition(state, kAllPages, true);
    EXPECT_EQ(state.m_SourceChoice, U);
}

TEST(ScanPlan, ALoadedFeederTakesASetNumberInOneAcquisitionAndAllowsTheQuestionAgain)
{
    CScanState state;
    state.m_iSetNumberOfPages = 4;
    state.m_bPromptToLoadFeeder = false;
    BeginAcquisition(state, 4, true);
    CFakeFeeder feeder(true, 10);
    // Four of the ten sheets are taken in one go. With both page counters back at 0 no further
    // acquisition follows, and the prompt flag cleared above is set again.
    EXPECT_EQ(PlanFeeder(state, feeder, true), 4);
    EXPECT_EQ(feeder.m_Calls,
              (std::vector<std::string>{"enable", "loaded?", "autofeed", "autoscan"}));
    EXPECT_EQ(state.m_xferCountNoSheetFeeder, 0);
    EXPECT_EQ(state.m_iSetNumberOfPages, 0);
    EXPECT_TRUE(state.m_bPromptToLoadFeeder);

    // A batch takes one image per acquisition from a full feeder.
    CScanState batch;
    batch.m_iBatchTotalPages = 3;
    BeginAcquisition(batch, kAllPages, true);
    CFakeFeeder full(true, 10);
    // The batch total overrides kAllPages: the ten loaded sheets would otherwise all be taken in
    // one acquisition.
    EXPECT_EQ(PlanFeeder(batch, full, true), 1);
}

TEST(ScanPlan, AFailedImageEndsAMultiPageScanAndFilesOnceTheTransferLoopReturns)
{
    // A feeder run: image 1 arrives, image 2 fails, image 3 still arrives.
    CScanState state;
    BeginAcquisition(state, kAllPages, true);
    state.m_iPagesScanned = 1;
    // Two images are still to come, so nothing can be filed yet.
    EXPECT_EQ(OnImageReceived(state, 2), AfterImage::WaitForNext);
    EXPECT_EQ(OnImageFailed(state), AfterFailure::FileWhenTransferEnds);
    EXPECT_TRUE(state.m_bPromptToLoadFeeder);
    // The last image is collected, not filed on its own.
    EXPECT_EQ(OnImageReceived(state, 0), AfterImage::WaitForNext);

    // A flatbed chain that fails on page 2 of 3 ends the set-number scan.
    CScanState chain;
    chain.m_iSetNumberOfPages = 3;
    // Page 2 of 3: two pages are left, and false marks the acquisition as a continuation of a
    // running scan.
    BeginAcquisition(chain, 2, false);
    EXPECT_EQ(OnImageFailed(chain), AfterFailure::FileWhenTransferEnds);
    EXPECT_EQ(chain.m_iSetNumberOfPages, 0);
    EXPECT_EQ(chain.m_xferCountNoSheetFeeder, 0);

    // The only image of a feeder rescan fails: nothing to file.
    CScanState single;
    BeginAcquisition(single, 0, true);
    EXPECT_EQ(OnImageFailed(single), AfterFailure::Nothing);

    // A Scan New on the flatbed ends with whatever it has (nothing).
    CScanState flatbed;
    BeginAcquisition(flatbed, kAllPages, true);
    EXPECT_EQ(OnImageFailed(flatbed), AfterFailure::FileWhenTransferEnds);

    // A new acquisition forgets the failure.
    BeginAcquisition(state, kAllPages, true);
    // Uses the state of the failed feeder run above. If the flag survived, images of the next scan
    // would still be treated as part of the failed one.
    EXPECT_FALSE(state.m_bFileWhenTransferEnds);
}

TEST(ScanPlan, CountdownCancelEndsTheSetNumberScan)
{
    CScanState state;
    state.m_iSetNumberOfPages = 3;
    state.m_xferCountNoSheetFeeder = 1;
    state.m_bPromptToLoadFeeder = false;
    // With one page left of three, the page about to be scanned is number 3, so the countdown
    // reads 3 of 3.
    CountdownPages pages = CountdownPageNumbers(state, 1);
    EXPECT_EQ(pages.iPage, 3);
    EXPECT_EQ(pages.iTotal, 3);
    // Clears the set number and the pages left, so nothing continues the chain, and allows the
    // load question again.
    OnCountdownCancelled(state);
    EXPECT_EQ(state.m_iSetNumberOfPages, 0);
    EXPECT_EQ(state.m_xferCountNoSheetFeeder, 0);
    EXPECT_TRUE(state.m_bPromptToLoadFeeder);
}

TEST(ScanPlan, CollationInterleavesFrontsAndBacks)
{
    struct Case
    {
        int m_iBefore;
        int m_iAppended;
        bool m_bReverse;
        // Each entry is the old index of the page that goes to that place; appended pages are
        // numbered on from m_iBefore. For 3+3 in reverse the backs 3, 4, 5 were scanned last sheet
        // first, so 5 belongs behind front 0, then 4 behind 1 and 3 behind 2. Surplus pages of the
        // longer part go to the end, and with no fronts at all the appended pages keep their
        // order.
        std::vector<int> m_Order;
    } cases[] = {
        {3, 3, true, {0, 5, 1, 4, 2, 3}},
        {4, 4, true, {0, 7, 1, 6, 2, 5, 3, 4}},
        {3, 3, false, {0, 3, 1, 4, 2, 5}},
        {4, 4, false, {0, 4, 1, 5, 2, 6, 3, 7}},
        {3, 2, false, {0, 3, 1, 4, 2}},
        {2, 3, false, {0, 2, 1, 3, 4}},
        {3, 2, true, {0, 4, 1, 3, 2}},
        {1, 1, true, {0, 1}},
        {0, 2, true, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.m_iBefore << "+" << c.m_iAppended << " reverse " << c.m_bReverse);
        std::vector<int> order = CollationOrder(c.m_iBefore, c.m_iAppended, c.m_bReverse);
        EXPECT_EQ(order, c.m_Order);
        // Sorted, the order must read 0, 1, 2 and so on. This would also catch a table row that
        // itself drops or repeats a page.
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < int(sorted.size()); ++i)
            EXPECT_EQ(sorted[i], i) << "every page exactly once";
    }
}

TEST(ScanPlan, ProgressIsShownAgainAtTenPercentStepsAndAtTheEnd)
{
    long lShown = 0;
    std::vector<long> shown;
    // From 0, the values 3 and 7 are less than ten points away and stay hidden, 12 is shown, and
    // 100 is shown once: the second 100 brings no change.
    for (long lPercent : {3L, 7L, 12L, 100L, 100L})
        if (ShouldShowProgress(lShown, lPercent))
        {
            // The caller keeps the last value shown, not the last one received; otherwise many
            // small steps would never add up to ten.
            lShown = lPercent;
            shown.push_back(lPercent);
        }
    EXPECT_EQ(shown, (std::vector<long>{12, 100}));
    // Only five points from 95, so the ten-point rule alone would hide it.
    EXPECT_TRUE(ShouldShowProgress(95, 100)) << "the end always shows";
    // The distance counts in both directions: 50 to 40 is ten points, 50 to 41 only nine.
    EXPECT_TRUE(ShouldShowProgress(50, 40)) << "a step back counts too";
    EXPECT_FALSE(ShouldShowProgress(50, 41));
}

TEST(ScanPlan, AFailedImageEndsABatchRunSoThatItsPagesAreFiledAndTheNextScanIsNoBatchPage)
{
    CScanState state;
    state.m_iBatchIndex = 1;
    state.m_iBatchTotalPages = 3;
    BeginAcquisition(state, 1, false);
    EXPECT_EQ(OnImageFailed(state), AfterFailure::FileWhenTransferEnds);
    // -1 marks that no batch is running, so the next scan is not taken for a page of this one.
    EXPECT_EQ(state.m_iBatchIndex, -1);
    // Although no image is to come, filing is left to the end of the transfer, as the failure
    // asked for.
    EXPECT_EQ(OnImageReceived(state, 0), AfterImage::WaitForNext);
}
