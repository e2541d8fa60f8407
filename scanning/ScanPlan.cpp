/*
 * Decides how a TWAIN scan proceeds, as functions that work on a CScanState and leave the device
 * calls to IFeederSource. BeginAcquisition prepares the counters, PlanFeeder picks feeder or
 * flatbed and the number of images to request, and OnImageReceived or OnImageFailed then tells the
 * caller what to do next. ResetAfterFiling clears what must not carry over to the next scan.
 * Progress, countdown and page collation have their own small calculations here.
 */
#include "scanning/ScanPlan.h"

#include "core/DebugLog.h"

// An index of -1 means no batch run, which OnImageReceived and OnImageFailed test with >= 0.
void CScanState::ResetAfterFiling()
{
    m_iBatchIndex = -1;
    m_iBatchTotalPages = -1;
    m_iPendingXfers = 0;
    m_iSetNumberOfPages = 0;
    m_bPromptToLoadFeeder = true;
    m_bFileWhenTransferEnds = false;
    m_SourceChoice = SourceChoice::Undecided;
    m_bStoppedEarly = false;
}

// A follow-up acquisition of the same scan passes bNewScan false and so keeps the page count, the
// source choice and the early-stop mark.
void BeginAcquisition(CScanState& state, int iCount, bool bNewScan)
{
    if (bNewScan)
    {
        state.m_iPagesScanned = 0;
        state.m_SourceChoice = SourceChoice::Undecided;
        state.m_bStoppedEarly = false;
    }
    state.m_iXferCount = 0;
    state.m_lTwainPercentComplete = 0;
    state.m_bMultiXfer = false;
    state.m_bFileWhenTransferEnds = false;
    state.m_xferCountNoSheetFeeder = iCount;
}

// Returns the image count to request: 1 for the flatbed, a set number for a counted feeder run, or
// -1 for as many as the feeder delivers.
int PlanFeeder(CScanState& state, IFeederSource& source, bool bPromptSetting)
{
    auto choose = [](int iCount)
    {
        GetDebugLog().Write("Scan::iImageCount = %d", iCount);
        return iCount;
    };

    state.m_bHasSheetFeeder = false;
    if (!source.SetFeederEnabled(true))
        GetDebugLog().Write("SetCapability(CAP_FEEDERENABLED, %d) failed", 1);
    // The setting is read back, as only the driver's answer shows whether the feeder is on. No
    // answer counts as no feeder.
    std::optional<bool> enabled = source.GetFeederEnabled();
    state.m_bHasSheetFeeder = enabled.value_or(false);
    if (!state.m_bHasSheetFeeder)
        return choose(1);

    auto flatbed = [&]()
    {
        state.m_SourceChoice = SourceChoice::Flatbed;
        state.m_bHasSheetFeeder = false;
        if (!source.SetFeederEnabled(false))
            GetDebugLog().Write("SetCapability(CAP_FEEDERENABLED, %d) failed", 0);
        return choose(1);
    };
    if (state.m_SourceChoice == SourceChoice::Flatbed)
        return flatbed();

    // No answer counts as able to detect paper, so the loaded state decides.
    if (!source.GetPaperDetectable().value_or(true))
    {
        if (state.m_SourceChoice == SourceChoice::Undecided)
        {
            bool bFeeder =
                state.m_bPromptToLoadFeeder && bPromptSetting && source.AskToLoadFeeder();
            if (!bFeeder)
                return flatbed();
            state.m_SourceChoice = SourceChoice::Feeder;
        }
    }
    else
    {
        if (state.m_bPromptToLoadFeeder)
        {
            // Only a definite "not loaded" brings the question; without an answer the check below
            // decides.
            std::optional<bool> loaded = source.GetFeederLoaded();
            if (loaded.has_value() && !*loaded)
            {
                if (!(bPromptSetting && source.AskToLoadFeeder()))
                    return flatbed();
                state.m_SourceChoice = SourceChoice::Feeder;
            }
        }
        // Asked again, since the user may have loaded paper while the question was open.
        if (!source.GetFeederLoaded().value_or(false))
        {
            // After Yes the feeder is still tried: its driver tells that it is
            // empty. Without the user's word an empty feeder is no source.
            if (state.m_SourceChoice == SourceChoice::Feeder)
                return choose(1);
            return flatbed();
        }
    }

    if (!source.SetAutoFeed(true))
        GetDebugLog().Write("SetCapability(CAP_AUTOFEED, %d) failed", 1);
    if (!source.SetAutoScan(true))
        GetDebugLog().Write("SetCapability(CAP_AUTOSCAN, %d) failed", 1);
    if (state.m_xferCountNoSheetFeeder > 0)
    {
        // The feeder delivers a set number of pages in this one acquisition.
        int iCount = state.m_xferCountNoSheetFeeder;
        // Cleared because the feeder delivers the whole number itself; left standing, it would
        // make OnImageReceived schedule further scans for the same pages.
        state.m_xferCountNoSheetFeeder = 0;
        state.m_iSetNumberOfPages = 0;
        state.m_bPromptToLoadFeeder = true;
        return choose(iCount);
    }
    // A batch with a known page total takes one page per acquisition.
    return choose(state.m_iBatchTotalPages > 0 ? 1 : -1);
}

// The order of the tests matters. A flatbed scan with a count of 3 gives ScanNextLater and lowers
// it to 2; at count 1 with nothing pending it gives FileNow. A feeder run of 3 images reports 2, 1
// and 0 pending and gives WaitForNext twice, then FileNow.
AfterImage OnImageReceived(CScanState& state, int iPending)
{
    // Decided on the first image only, while m_iXferCount is still 0.
    if (state.m_iXferCount == 0 && (iPending > 0 || state.m_xferCountNoSheetFeeder > 0))
        state.m_bMultiXfer = true;

    AfterImage action;
    if (state.m_bFileWhenTransferEnds)
        action = AfterImage::WaitForNext;
    else if (state.m_iBatchIndex >= 0)
    {
        state.m_iPendingXfers = iPending;
        action = AfterImage::Batch;
    }
    else if (!state.m_bMultiXfer && state.m_iSetNumberOfPages == 0)
        action = AfterImage::FileNow;
    else if (state.m_xferCountNoSheetFeeder > 1)
    {
        --state.m_xferCountNoSheetFeeder;
        action = AfterImage::ScanNextLater;
    }
    else if (iPending == 0)
        action = AfterImage::FileNow;
    else
        action = AfterImage::WaitForNext;

    ++state.m_iXferCount;
    return action;
}

// A single-page scan has nothing further to file. In a longer one the remaining count is cleared
// so that no more pages are scheduled, and filing waits for the end of the transfer.
AfterFailure OnImageFailed(CScanState& state)
{
    state.m_bStoppedEarly = true;
    if (state.m_iBatchIndex >= 0)
    {
        // A batch run that cannot go on files what it has; the next scan is
        // no batch page.
        state.m_iBatchIndex = -1;
        state.m_xferCountNoSheetFeeder = 0;
        state.m_bPromptToLoadFeeder = true;
        state.m_iSetNumberOfPages = 0;
        state.m_bFileWhenTransferEnds = true;
        return AfterFailure::FileWhenTransferEnds;
    }
    if (state.m_xferCountNoSheetFeeder == 0 && !state.m_bMultiXfer)
        return AfterFailure::Nothing;
    state.m_xferCountNoSheetFeeder = 0;
    state.m_bPromptToLoadFeeder = true;
    state.m_iSetNumberOfPages = 0;
    state.m_bFileWhenTransferEnds = true;
    return AfterFailure::FileWhenTransferEnds;
}

// From 40 shown, 45 is skipped and 50 is drawn. 100 is drawn even from 95, but not a second time.
bool ShouldShowProgress(long lShown, long lPercent)
{
    long lMoved = lShown > lPercent ? lShown - lPercent : lPercent - lShown;
    return (lPercent == 100 && lShown < 100) || lMoved >= 10;
}

// iPagesLeft includes the page about to be scanned: with 5 set and 3 left, this is page 3 of 5.
CountdownPages CountdownPageNumbers(const CScanState& state, int iPagesLeft)
{
    return {state.m_iSetNumberOfPages - iPagesLeft + 1, state.m_iSetNumberOfPages};
}

// The set number is cleared along with the count, because OnImageReceived takes a nonzero one as a
// scan of several pages.
void OnCountdownCancelled(CScanState& state)
{
    state.m_xferCountNoSheetFeeder = 0;
    state.m_iSetNumberOfPages = 0;
    state.m_bPromptToLoadFeeder = true;
}

// Lists the page indices in their new order, each once: earlier pages are 0 to iBefore - 1,
// appended ones follow. A negative count is taken as 0, and if either part is empty the order
// stays as it is.
std::vector<int> CollationOrder(int iBefore, int iAppended, bool bReverse)
{
    int iTotal = (iBefore > 0 ? iBefore : 0) + (iAppended > 0 ? iAppended : 0);
    std::vector<int> order;
    order.reserve(iTotal);
    if (iBefore <= 0 || iAppended <= 0)
    {
        for (int i = 0; i < iTotal; ++i)
            order.push_back(i);
        return order;
    }

    order.push_back(0);
    if (bReverse)
    {
        // The stack was turned over: the backs arrive last page first.
        int iFront = 1;
        int iBack = iTotal - 1;
        // With 3 fronts and 3 backs this gives 0, 5, 1, 4, 2, 3. The two indices move towards each
        // other and use up the pages exactly when the loop ends.
        for (int k = 1; k < iTotal; ++k)
            order.push_back(k % 2 ? iBack-- : iFront++);
        return order;
    }

    int iEarlier = 1;
    int iNew = iBefore;
    for (int k = 1; k < iTotal; ++k)
    {
        // When one part runs out the other fills the remaining places: 2 earlier and 4 new pages
        // give 0, 2, 1, 3, 4, 5.
        bool bNewLeft = iNew < iTotal;
        bool bEarlierLeft = iEarlier < iBefore;
        if (k % 2)
            order.push_back(bNewLeft ? iNew++ : iEarlier++);
        else
            order.push_back(bEarlierLeft ? iEarlier++ : iNew++);
    }
    return order;
}
