// What the user is told, what is filed and what the scanner fed, for the
// situations a real scanner brings: one Scan New through the program's own
// flow, with TWAIN and with WIA, against SANE's test backend (a flatbed and a
// feeder of ten sheets, without a paper sensor). Each row runs in a process
// of its own (one test each, as ctest runs them): the device lists are taken
// once per process.

#include "tests/scanning/ScanFlowFixture.h"
#include "tests/support/SaneProbe.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <tuple>

namespace
{

const char kQuestion[] = "Load the document feeder?";

enum class Layer
{
    Twain,
    Wia,
};

enum class Fault
{
    None,
    EmptyFeeder, // the feeder holds no sheet from this start on
    ReadStatus,  // the backend's reads answer a status from this start
    Cancel,      // the user presses Cancel in the progress while this sheet arrives
    NoScanner,   // SANE has no backend at all
};

// What the scanner's driver says ("Noname frontend-tester" is the test
// backend's maker and model) and what the program says; "%doc%" is the document.
const char kEmpty[] = "The document feeder of Noname frontend-tester (test:0) is empty.\n\n"
                      "Load the pages, then scan again.";
const char kJammed[] = "The paper is jammed in Noname frontend-tester (test:0).\n\n"
                       "Clear the jam, then scan again.";
const char kCoverOpen[] = "The cover of Noname frontend-tester (test:0) is open.\n\n"
                          "Close it, then scan again.";
const char kNoAnswer[] = "Noname frontend-tester (test:0) does not answer (input/output "
                         "error).\n\nCheck its cable and power, then scan again.";
const char kNoScanner[] =
    "No scanner was found.\n\nConnect the scanner and switch it on, then scan again.";
const char kKeptOne[] = "The scan stopped early. The page scanned before was filed as %doc%.";
const char kKeptTwo[] = "The scan stopped early. The 2 pages scanned before were filed as %doc%.";

struct CSituation
{
    const char* m_pszName;
    int m_iAnswer; // to the feeder question; 0: it is not asked
    Fault m_Fault;
    int m_iStart;
    const char* m_pszStatus;
    // What the user is told after the question, in order (null: nothing).
    const char* m_pszTold;
    const char* m_pszThenTold;
    int m_iPages; // in the filed document; 0: no document
    int m_iFeederSheets;
    int m_iFlatbedScans;
};

const int Yes = prompt::IDYES;
const int No = prompt::IDNO;
const char* const kJam = "SANE_STATUS_JAMMED";

const CSituation kSituations[] = {
    {"FlatbedChosen", No, Fault::None, 0, nullptr, nullptr, nullptr, 1, 0, 1},
    {"FeederChosen", Yes, Fault::None, 0, nullptr, nullptr, nullptr, 10, 10, 0},
    {"FeederEmpty", Yes, Fault::EmptyFeeder, 1, nullptr, kEmpty, nullptr, 0, 0, 0},
    {"JamAtSheet1", Yes, Fault::ReadStatus, 1, kJam, kJammed, nullptr, 0, 1, 0},
    {"JamAtSheet3", Yes, Fault::ReadStatus, 3, kJam, kJammed, kKeptTwo, 2, 3, 0},
    {"CoverOpen", No, Fault::ReadStatus, 1, "SANE_STATUS_COVER_OPEN", kCoverOpen, nullptr, 0, 0, 1},
    {"IoErrorAtSheet2", Yes, Fault::ReadStatus, 2, "SANE_STATUS_IO_ERROR", kNoAnswer, kKeptOne, 1,
     2, 0},
    {"CancelMidSheet", Yes, Fault::Cancel, 1, nullptr, nullptr, nullptr, 0, 1, 0},
    {"NoScannerConfigured", 0, Fault::NoScanner, 0, nullptr, kNoScanner, nullptr, 0, 0, 0},
};

// Test names say which row failed.
void PrintTo(const CSituation& row, std::ostream* os)
{
    *os << row.m_pszName;
}
void PrintTo(Layer layer, std::ostream* os)
{
    *os << (layer == Layer::Twain ? "TWAIN" : "WIA");
}

// SANE's backend list for the life of the object.
class CScopedSaneBackends
{
  public:
    explicit CScopedSaneBackends(const std::string& strList)
        : m_strPath(std::string(std::getenv("SANE_CONFIG_DIR")) + "/dll.conf"),
          m_strOld(ReadWholeFile(m_strPath))
    {
        WriteWholeFile(m_strPath, strList);
    }
    ~CScopedSaneBackends() { WriteWholeFile(m_strPath, m_strOld); }

  private:
    std::string m_strPath;
    std::string m_strOld;
};

class ScannerSituations : public SaneScanFlowFixture,
                          public ::testing::WithParamInterface<std::tuple<Layer, CSituation>>
{
  protected:
    void SetUp() override
    {
        SaneScanFlowFixture::SetUp();
        if (IsSkipped())
            return;
        if (std::get<Layer>(GetParam()) == Layer::Wia)
            WriteSetting(settings::UseWIADrivers, 1);
    }
};

TEST_P(ScannerSituations, TheUserIsToldWhatHappenedAndNoReceivedPageIsLost)
{
    const CSituation& row = std::get<CSituation>(GetParam());
    CSaneProbe probe;
    std::unique_ptr<CScopedSaneBackends> backends;
    std::atomic<bool> bSheetArriving{false};
    std::unique_ptr<CCancelWhen> cancel;
    switch (row.m_Fault)
    {
    case Fault::EmptyFeeder:
        probe.EmptyFrom(row.m_iStart);
        break;
    case Fault::ReadStatus:
        probe.FailAt(row.m_iStart, row.m_pszStatus);
        break;
    case Fault::Cancel:
        probe.OnSheetRead(
            [&](int iSheet)
            {
                if (iSheet == row.m_iStart)
                    bSheetArriving = true;
            });
        // A scanner slow enough for the TWAIN transfer's progress popup, and
        // for it to pump between strips: the backend gives a sheet in some
        // hundreds of reads.
        if (std::get<Layer>(GetParam()) == Layer::Twain)
            probe.SlowReadsOf(row.m_iStart, std::chrono::milliseconds(2));
        cancel = std::make_unique<CCancelWhen>([&] { return bSheetArriving.load(); });
        break;
    case Fault::NoScanner:
        backends = std::make_unique<CScopedSaneBackends>("");
        break;
    case Fault::None:
        break;
    }
    m_Prompts.AllowAll(
        [&row](const prompt::MessageRequest& request)
        { return request.m_strText == kQuestion ? row.m_iAnswer : int(prompt::IDOK); });

    m_pPage->HandleCommand(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(WaitIdle(60000));

    std::vector<std::string> expected;
    if (row.m_iAnswer != 0)
        expected.push_back(kQuestion);
    for (const char* pszTold : {row.m_pszTold, row.m_pszThenTold})
    {
        if (!pszTold)
            continue;
        std::string text = pszTold;
        if (std::size_t at = text.find("%doc%"); at != std::string::npos)
            text.replace(at, 5, Document());
        expected.push_back(text);
    }
    std::vector<std::string> told;
    for (const CScriptedPrompts::Seen& seen : m_Prompts.History())
        told.push_back(seen.m_strText);
    EXPECT_EQ(told, expected);
    const bool bFiled = files::IsRegularFile(Document());
    EXPECT_EQ(bFiled ? ReadTiffFacts(Document()).m_iPages : 0, row.m_iPages);
    EXPECT_EQ(probe.Get().m_iFeederSheets, row.m_iFeederSheets);
    EXPECT_EQ(probe.Get().m_iFlatbedScans, row.m_iFlatbedScans);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_FALSE(m_pFlow->m_State.m_bScanning);
    if (cancel)
    {
        EXPECT_TRUE(cancel->m_bPressed);
    }
}

std::string SituationName(const ::testing::TestParamInfo<std::tuple<Layer, CSituation>>& info)
{
    return std::string(std::get<Layer>(info.param) == Layer::Twain ? "Twain_" : "Wia_") +
           std::get<CSituation>(info.param).m_pszName;
}

INSTANTIATE_TEST_SUITE_P(Scan, ScannerSituations,
                         ::testing::Combine(::testing::Values(Layer::Twain, Layer::Wia),
                                            ::testing::ValuesIn(kSituations)),
                         SituationName);

} // namespace
