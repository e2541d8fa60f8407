// The scanner settings page's WIA device over SANE's test backend, next to
// the TWAIN session the settings sheet holds.

#include "settings/WiaDeviceSource.h"
#include "core/Profile.h"
#include "devices/TwainMsgWnd.h"
#include "devices/TwainSession.h"
#include "tests/settings/SettingsTestSupport.h"

class WiaDeviceSourceTest : public TwainSettingsFixture
{
};

TEST_F(WiaDeviceSourceTest, NamesTheStoredOrFirstDeviceAndLeavesTheTwainSessionWorking)
{
    wxString twainName = m_pTwain->GetSourceName();
    ASSERT_FALSE(twainName.empty());
    {
        std::unique_ptr<CWiaDeviceSource> wia = MakeWiaDeviceSource();
        EXPECT_FALSE(wia->GetDeviceName().empty());
        // The first local device becomes the stored one.
        EXPECT_EQ(ReadSetting(settings::WIADeviceID, ""), "test:0");
    }
    EXPECT_EQ(m_pTwain->GetSourceName(), twainName);
    ASSERT_TRUE(m_pTwain->OpenSource());
    m_pTwain->CloseSource();
}

TEST_F(WiaDeviceSourceTest, TouchesNoDeviceUntilAsked)
{
    std::unique_ptr<CWiaDeviceSource> wia = MakeWiaDeviceSource();
    EXPECT_FALSE(HasSetting(settings::WIADeviceID));
}
