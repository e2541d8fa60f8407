/*
 * Checks which values the scanner settings page shows and stores, and how its source name follows
 * the choice between TWAIN and WIA. The TWAIN session comes from the base fixture, while a factory
 * supplies a fake WIA source. Each test builds the page after writing its settings, then sets
 * controls and calls the matching handler itself, because changing a control from code sends no
 * event for these controls.
 */
#include "settings/ScannerSettingsPPG.h"
#include "devices/TwainMsgWnd.h"
#include "devices/TwainSession.h"
#include "settings/ChoiceValues.h"
#include "tests/settings/SettingsTestSupport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace
{

std::string Text(const wxString& s)
{
    return std::string(s.utf8_str());
}

// The count lives outside the fake because the factory gives the object away and the tests hold no
// pointer to it. SetUp resets it for each test.
int g_iSelections = 0;

// The name changes once a device has been selected, so a test can see whether the page read it
// again afterwards.
class CFakeWia : public CWiaDeviceSource
{
  public:
    wxString GetDeviceName() override { return g_iSelections ? "Second WIA" : "First WIA"; }
    void SelectDevice(wxWindow*) override { ++g_iSelections; }
};

class ScannerSettingsPageTest : public TwainSettingsFixture
{
  protected:
    void SetUp() override
    {
        TwainSettingsFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it is tested again before
        // the dialog is built on the frame.
        if (IsSkipped())
            return;
        g_iSelections = 0;
        SetWiaDeviceSourceFactory([] { return std::make_unique<CFakeWia>(); });
        // The page relabels the Cancel button of the dialog it sits in.
        m_pDialog = new wxDialog(m_pFrame, wxID_ANY, "sheet");
        new wxButton(m_pDialog, wxID_CANCEL, "Cancel");
    }
    void TearDown() override
    {
        // The factory is set for the whole process, so the fake is taken out again before the next
        // test.
        SetWiaDeviceSourceFactory(nullptr);
        TwainSettingsFixture::TearDown();
    }
    CSettingsPPG* MakePage()
    {
        // The page gets the address of the fixture's pointer and not the session itself, so both
        // sides see the same session.
        auto* page = new CSettingsPPG(m_pDialog, &m_pTwain);
        page->EnsureInitialized();
        return page;
    }

    wxDialog* m_pDialog = nullptr;
};

} // namespace

TEST_F(ScannerSettingsPageTest, FreshProfileShowsTheDefaultsAndTheTwainSource)
{
    CSettingsPPG* page = MakePage();
    EXPECT_EQ(Text(page->GetPixelTypeList()->GetStringSelection()), "Black and White");
    EXPECT_EQ(Text(page->GetXResolutionList()->GetStringSelection()), "300");
    EXPECT_EQ(Text(page->GetYResolutionList()->GetStringSelection()), "300");
    // The scan applies the filter when nothing is stored, and so the box shows.
    EXPECT_TRUE(page->GetCheck(CSettingsPPG::IDC_MEDIAN_FILTER)->GetValue());
    EXPECT_TRUE(page->GetCheck(CSettingsPPG::IDC_COLLATE_REVERSE)->GetValue());
    EXPECT_TRUE(page->GetCheck(CSettingsPPG::IDC_DISABLE_TWAIN_UI)->GetValue());
    EXPECT_FALSE(page->GetCheck(CSettingsPPG::IDC_TWAIN_PROGRESS)->GetValue());
    EXPECT_TRUE(page->GetCheck(CSettingsPPG::IDC_SHOW_WHILE_SCANNING)->GetValue());
    EXPECT_FALSE(page->GetCheck(CSettingsPPG::IDC_USE_WIA)->GetValue());
    EXPECT_FALSE(page->GetSourceNameEdit()->GetValue().empty());
    EXPECT_EQ(page->GetSourceNameEdit()->GetValue(), m_pTwain->GetSourceName());
    EXPECT_EQ(Text(m_pDialog->FindWindow(wxID_CANCEL)->GetLabel()), "  Cancel  ");

    page->OnOK();
    // The median filter is on by default, so OnOK turns a missing setting into a stored 1.
    EXPECT_EQ(ReadSetting(settings::ApplyMedianFilter, -1), 1);
    EXPECT_EQ(ReadSetting(settings::PixelType, -1), 0);
    EXPECT_EQ(ReadSetting(settings::XResolution, -1), 300);
    EXPECT_EQ(ReadSetting(settings::UseWIADrivers, -1), 0);
    EXPECT_EQ(ReadSetting(settings::DisableTWAINUserInterface, -1), 1);
}

TEST_F(ScannerSettingsPageTest, ValuesOutsideTheListsShowAndStoreTheDefaults)
{
    // Each value is judged by itself: 150 is not in the list and becomes 300, 100 is in it and
    // stays, and pixel type 5 becomes 0. OnOK then overwrites the stored values that did not fit.
    WriteSetting(settings::XResolution, 150);
    WriteSetting(settings::YResolution, 100);
    WriteSetting(settings::PixelType, 5);
    CSettingsPPG* page = MakePage();
    EXPECT_EQ(Text(page->GetXResolutionList()->GetStringSelection()), "300");
    EXPECT_EQ(Text(page->GetYResolutionList()->GetStringSelection()), "100");
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::XResolution, -1), 300);
    EXPECT_EQ(ReadSetting(settings::YResolution, -1), 100);
    EXPECT_EQ(ReadSetting(settings::PixelType, -1), 0);
}

TEST_F(ScannerSettingsPageTest, GreyDisablesTheMedianFilterWithoutChangingItsTick)
{
    WriteSetting(settings::ApplyMedianFilter, 0);
    CSettingsPPG* page = MakePage();
    wxCheckBox* median = page->GetCheck(CSettingsPPG::IDC_MEDIAN_FILTER);
    EXPECT_FALSE(median->GetValue());
    EXPECT_TRUE(median->IsEnabled());
    median->SetValue(true);
    // Entry 1 is grey. The handler must follow, since SetSelection alone leaves the filter box
    // enabled.
    page->GetPixelTypeList()->SetSelection(1);
    page->OnSelchangePixelType();
    EXPECT_FALSE(median->IsEnabled());
    EXPECT_TRUE(median->GetValue());
    // The first entry of the list is 100, as the stored value below shows.
    page->GetXResolutionList()->SetSelection(0);
    page->OnOK();
    // The tick is stored even though the box is disabled, so the choice is still there when black
    // and white is picked again.
    EXPECT_EQ(ReadSetting(settings::ApplyMedianFilter, -1), 1);
    EXPECT_EQ(ReadSetting(settings::PixelType, -1), 1);
    EXPECT_EQ(ReadSetting(settings::XResolution, -1), 100);
}

TEST_F(ScannerSettingsPageTest, UsingWiaDisablesTheTwainBoxesAndNamesTheDeviceAtOnce)
{
    CSettingsPPG* page = MakePage();
    // Kept for the end of the test, where turning WIA off must bring back the same name.
    wxString twainName = page->GetSourceNameEdit()->GetValue();
    page->GetCheck(CSettingsPPG::IDC_USE_WIA)->SetValue(true);
    page->OnUseWia();
    EXPECT_FALSE(page->GetCheck(CSettingsPPG::IDC_TWAIN_PROGRESS)->IsEnabled());
    EXPECT_FALSE(page->GetCheck(CSettingsPPG::IDC_DISABLE_TWAIN_UI)->IsEnabled());
    EXPECT_EQ(Text(page->GetSourceNameEdit()->GetValue()), "First WIA");
    // The new name follows the box on the page. Nothing has been stored yet.
    EXPECT_FALSE(HasSetting(settings::UseWIADrivers));

    // With the WIA box ticked the selection goes to the WIA source, and the page reads the name
    // again afterwards.
    page->OnSelectSource();
    EXPECT_EQ(g_iSelections, 1);
    EXPECT_EQ(Text(page->GetSourceNameEdit()->GetValue()), "Second WIA");

    page->GetCheck(CSettingsPPG::IDC_USE_WIA)->SetValue(false);
    page->OnUseWia();
    EXPECT_TRUE(page->GetCheck(CSettingsPPG::IDC_TWAIN_PROGRESS)->IsEnabled());
    EXPECT_EQ(page->GetSourceNameEdit()->GetValue(), twainName);
}

TEST_F(ScannerSettingsPageTest, StoredWiaChoiceNamesTheDeviceFromTheStart)
{
    // A stored choice takes effect during initialization, so no handler call is needed here.
    WriteSetting(settings::UseWIADrivers, 1);
    CSettingsPPG* page = MakePage();
    EXPECT_TRUE(page->GetCheck(CSettingsPPG::IDC_USE_WIA)->GetValue());
    EXPECT_EQ(Text(page->GetSourceNameEdit()->GetValue()), "First WIA");
    EXPECT_FALSE(page->GetCheck(CSettingsPPG::IDC_DISABLE_TWAIN_UI)->IsEnabled());
}
