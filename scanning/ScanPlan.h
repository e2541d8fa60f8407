#pragma once
// The decisions of a TWAIN scan, apart from any window or device: the scan
// state the scan page keeps, the feeder plan of one acquisition, what follows
// each received or failed image, the countdown's numbers and the page order of
// a collated two-sided stack. The flow (ScanFlow) carries them out.

#include <optional>
#include <string>
#include <vector>

// The commands that start a scan; their ids are those of the page's buttons
// and menu items.
enum ScanCommand
{
    kCmdScanNew = 1000,
    kCmdAppend = 1077,
    kCmdScanSetNumberOfPages = 4354,
    kCmdRescanLastPage = 4355,
    kCmdAppendFromFile = 4358,
    kCmdScanOwnInterface = 4359,
    kCmdAppendSetNumberOfPages = 4360,
};

// Page count argument of a scan: as many as the source delivers in one acquisition.
inline constexpr int kAllPages = -1;

// Where the sheets of a scan come from, as the user chose it for this scan.
enum class SourceChoice
{
    Undecided,
    Feeder,
    Flatbed,
};

struct CScanState
{
    // The command that started the scan; filing tells new, append and rescan by it.
    int m_iLastButton = 0;
    bool m_bScanning = false;
    int m_iPagesScanned = 0;
    // Pages still to be scanned one acquisition at a time; -1: as many as the source delivers.
    int m_xferCountNoSheetFeeder = 0;
    // Total of a set-number scan (the countdown's second number); 0 when none runs.
    int m_iSetNumberOfPages = 0;
    int m_iXferCount = 0;
    bool m_bMultiXfer = false;
    bool m_bHasSheetFeeder = false;
    bool m_bPromptToLoadFeeder = true;
    bool m_bViewerShown = false;
    long m_lTwainPercentComplete = 0;
    int m_iBatchIndex = -1;
    int m_iBatchTotalPages = -1;
    int m_iPendingXfers = 0;
    // An image of this scan failed: the pages still arriving are collected
    // and everything is filed once the transfer loop has returned.
    bool m_bFileWhenTransferEnds = false;
    // The user's answer to "Load the document feeder?" in this scan; later
    // acquisitions of the scan (a flatbed chain, a batch) keep it.
    SourceChoice m_SourceChoice = SourceChoice::Undecided;
    // The scan ended before its end (a scanner failure, a cancel, a feeder
    // that ran out before a set count): filing tells what was kept.
    bool m_bStoppedEarly = false;

    // Back to idle after filing.
    void ResetAfterFiling();
};

// The state at the start of one acquisition of a scan of iCount pages
// (kAllPages, 1 for a rescan, n for a set number); bNewScan starts a new
// temporary TIFF.
void BeginAcquisition(CScanState& state, int iCount, bool bNewScan);

// What the feeder plan asks of the source; each read answers nothing when
// the request failed.
class IFeederSource
{
  public:
    virtual ~IFeederSource() = default;
    virtual bool SetFeederEnabled(bool bEnable) = 0;
    virtual std::optional<bool> GetFeederEnabled() = 0;
    virtual std::optional<bool> GetFeederLoaded() = 0;
    // Whether the source can sense paper in its feeder (CAP_PAPERDETECTABLE);
    // a source that cannot is asked only by the user's choice.
    virtual std::optional<bool> GetPaperDetectable() = 0;
    virtual bool SetAutoFeed(bool bOn) = 0;
    virtual bool SetAutoScan(bool bOn) = 0;
    // "Load the document feeder?"; TRUE for Yes.
    virtual bool AskToLoadFeeder() = 0;
};

// Decides between the feeder and the flatbed for one acquisition and returns
// the transfer count to set (-1: as many as the feeder holds). bPromptSetting
// is "Preference Settings"`PromptToLoadFeeder`; with it off the question is
// answered No without being asked.
//
// A feeder whose source senses paper is used when it holds some; an empty one
// brings the question. A feeder without a sensor cannot tell: the question is
// asked at the scan's first acquisition, Yes takes the feeder and No the
// flatbed (with the setting off: the flatbed). Once the user chose the
// flatbed, the scan's later acquisitions keep it.
int PlanFeeder(CScanState& state, IFeederSource& source, bool bPromptSetting);

enum class AfterImage
{
    Batch,         // the batch flow takes the image
    FileNow,       // the scan is complete: file it from inside the callback
    ScanNextLater, // queue the next flatbed acquisition (after the countdown)
    WaitForNext,   // the next image of this acquisition follows
};

// After an image was appended to the temporary TIFF; pending is the number
// of transfers the source still has.
AfterImage OnImageReceived(CScanState& state, int iPending);

enum class AfterFailure
{
    Nothing,             // a single-image scan: nothing to file
    FileWhenTransferEnds // file what was collected once the transfer loop returned
};

// After an image that failed, was cancelled or whose preparation was cancelled.
AfterFailure OnImageFailed(CScanState& state);

// Whether a transfer's progress is shown again: at 100 when less was shown,
// or when it moved 10 or more from what was shown last.
bool ShouldShowProgress(long lShown, long lPercent);

// The countdown's page numbers: page iPage of iTotal comes next.
struct CountdownPages
{
    int iPage;
    int iTotal;
};
CountdownPages CountdownPageNumbers(const CScanState& state, int iPagesLeft);

// Cancel in the countdown: the set-number scan ends and is filed as it stands.
void OnCountdownCancelled(CScanState& state);

// The page order of a document of iBefore pages (the fronts, in order) after
// iAppended pages (the backs, in scan order) were added: entry k is the index,
// in the unsorted document, of the page that goes to position k. bReverse:
// the backs were scanned last page first.
std::vector<int> CollationOrder(int iBefore, int iAppended, bool bReverse);
