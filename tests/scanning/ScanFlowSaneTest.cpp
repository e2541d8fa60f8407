// The scan flow end to end against SANE's test backend (a virtual scanner
// whose feeder holds 10 sheets) through our TWAIN manager library.

#include "app/Version.h"
#include "devices/TwainSession.h"
#include "tests/scanning/ScanFlowFixture.h"

namespace
{

class ScanFlowSaneTest : public ScanFlowFixture
{
  protected:
    void SetUp() override
    {
        ScanFlowFixture::SetUp();
        if (IsSkipped())
            return;
        CTwainManagerLocation location;
        location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
        CTwainSession::SetManagerLocationForTesting(location);
    }
    void TearDown() override
    {
        ScanFlowFixture::TearDown();
        CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
    }
};

} // namespace

TEST_F(ScanFlowSaneTest, ScanNewFilesEveryFeederSheetAsOneTiffDocument)
{
    Command(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_TRUE(m_bFiledOnTime);
    EXPECT_TRUE(files::IsRegularFile(Document()));
    CTiffFacts facts = ReadTiffFacts(Document());
    EXPECT_EQ(facts.m_iPages, 10);
    EXPECT_EQ(facts.m_Compression, std::vector<int>(10, COMPRESSION_CCITTFAX4));
    EXPECT_EQ(facts.m_Photometric, std::vector<int>(10, PHOTOMETRIC_MINISWHITE));
    EXPECT_EQ(facts.m_XResolution, std::vector<float>(10, 300.0f));
    EXPECT_EQ(facts.m_strDescription, "Gas Co 123 INV-7 2024-03-15");
    EXPECT_EQ(facts.m_strSoftware, "Tallyra " + std::string(GetVersionString().utf8_str()));
    EXPECT_EQ(facts.m_strDateTime.size(), 19u);
    EXPECT_EQ(g_FlowViewer.m_strPath, Document());
    EXPECT_EQ(g_FlowViewer.m_iPage, 0);
    EXPECT_EQ(m_PostProcessed, std::vector<std::string>{Document()});
    EXPECT_EQ(m_pPage->GetInvoiceEdit()->GetValue(), "");
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>());
    EXPECT_TRUE(m_Prompts.History().empty());
}
