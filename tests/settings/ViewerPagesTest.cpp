// The image options and PDF options pages.
#include "documents/ImageIO.h"
#include "settings/ChoiceValues.h"
#include "settings/ExternalViewer.h"
#include "settings/ImageOptionsPPG.h"
#include "settings/PdfOptionsPPG.h"
#include "tests/settings/SettingsTestSupport.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

namespace
{

// Goes through UTF-8 so that expectations compare plain std::string values and a failure prints
// readable text.
std::string Text(const wxString& s)
{
    return std::string(s.utf8_str());
}

class ViewerPagesTest : public SettingsPageFixture
{
  protected:
    // Whatever a page should show must be written to the profile before this call, as the tests
    // do. The frame is the page's parent and destroys it in TearDown, so no test deletes its page.
    template <class Page> Page* Make()
    {
        auto* page = new Page(m_pFrame);
        page->EnsureInitialized();
        return page;
    }
    // Gives the value behind the selected row, which can differ from the row's index: in the scale
    // list row 0 stands for 5.
    static int Value(wxChoice* list) { return ValueAt(list, list->GetSelection(), -99); }
};

} // namespace

TEST_F(ViewerPagesTest, ImageOptionsShowsTheStoredValuesAndWritesThemOnOK)
{
    // The stored numbers are values to be looked up in the lists: 3 has to come up as "Actual
    // size" and 4 as "Bicubic".
    WriteSetting(settings::FitTo, 3);
    WriteSetting(settings::DisplayScaleAlgorithm, 4);
    WriteSetting(settings::ExternalViewer, "/usr/bin/viewer --full");
    CImagingPPG* page = Make<CImagingPPG>();
    EXPECT_EQ(Text(page->GetFitList()->GetStringSelection()), "Actual size");
    EXPECT_EQ(Text(page->GetScaleList()->GetStringSelection()), "Bicubic");
    EXPECT_EQ(Text(page->GetExternalViewerEdit()->GetValue()), "/usr/bin/viewer --full");
    EXPECT_EQ(Text(page->GetScaleList()->GetString(0)), "Nearest neighbor");

    // Row 4 of the fit list saves as 4, but row 0 of the scale list saves as 5, so a page that
    // stored bare row indexes would fail below.
    page->GetFitList()->SetSelection(4);
    page->GetScaleList()->SetSelection(0);
    page->GetExternalViewerEdit()->ChangeValue("/opt/view");
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::FitTo, -1), 4);
    EXPECT_EQ(ReadSetting(settings::DisplayScaleAlgorithm, -1), 5);
    EXPECT_EQ(Text(ReadSetting(settings::ExternalViewer, "")), "/opt/view");
}

TEST_F(ViewerPagesTest, ResetEmptiesTheStoredViewerAtOnceAndSelectsTheDefaults)
{
    WriteSetting(settings::FitTo, 2);
    WriteSetting(settings::ExternalViewer, "/usr/bin/viewer");
    CImagingPPG* page = Make<CImagingPPG>();
    page->OnResetDefaults();
    // Written at once, whatever becomes of the sheet.
    EXPECT_TRUE(HasSetting(settings::ExternalViewer));
    // The fallback "x" tells a stored empty string from a missing setting, which would read back
    // as "x".
    EXPECT_EQ(Text(ReadSetting(settings::ExternalViewer, "x")), "");
    EXPECT_EQ(Value(page->GetFitList()), 0);
    EXPECT_EQ(Value(page->GetScaleList()), 6);
    EXPECT_EQ(page->GetExternalViewerEdit()->GetValue(),
              GetExternalViewerCommand(CImageIO::typeTIFF));
    // The fit list already shows 0, yet the profile keeps 2: without OnOK the reset of the lists
    // stays on the page.
    EXPECT_EQ(ReadSetting(settings::FitTo, -1), 2);
}

// With 9 stored no row is selected, and wxNOT_FOUND is -1. OnOK must then leave the 9 alone, while
// the scale setting, never stored here, is written with its default of 6.
TEST_F(ViewerPagesTest, AFitModeOutsideTheListIsNotReplacedByMinusOne)
{
    WriteSetting(settings::FitTo, 9);
    CImagingPPG* page = Make<CImagingPPG>();
    EXPECT_EQ(page->GetFitList()->GetSelection(), wxNOT_FOUND);
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::FitTo, -1), 9);
    EXPECT_EQ(ReadSetting(settings::DisplayScaleAlgorithm, -1), 6);
}

TEST_F(ViewerPagesTest, BrowseStoresItsFolderAtOnceAndShowsThePath)
{
    CScopedTempDir dir;
    WriteWholeFile(dir / "viewer", "#!/bin/sh\n");
    CImagingPPG* page = Make<CImagingPPG>();
    CScriptedPrompts prompts;
    // The scripted answer has to be queued before OnBrowse, which asks for the file.
    prompts.ExpectFile({dir / "viewer"});
    page->OnBrowse();
    EXPECT_EQ(Text(page->GetExternalViewerEdit()->GetValue()), dir / "viewer");
    EXPECT_EQ(Text(ReadSetting(settings::ExternalExeInitialDir, "")), dir.Path());
    // Only the folder is stored by browsing; the chosen path stays in the edit field, since OnOK
    // has not run.
    EXPECT_FALSE(HasSetting(settings::ExternalViewer));
}

TEST_F(ViewerPagesTest, PdfOptionsShowTheFirstEntryForUnknownValuesAndResetWritesNothing)
{
    WriteSetting(settings::PDFColorDepth, 16);
    WriteSetting(settings::PDFResolution, 300);
    CPDFDisplayPPG* page = Make<CPDFDisplayPPG>();
    EXPECT_EQ(Value(page->GetColorDepthList()), 1);
    EXPECT_EQ(Value(page->GetResolutionList()), 300);
    // Moves the selection off the first row, so that the check after the reset proves it was moved
    // back.
    page->GetColorDepthList()->SetSelection(3);
    page->OnResetDefaults();
    EXPECT_EQ(Value(page->GetColorDepthList()), 1);
    EXPECT_EQ(Value(page->GetResolutionList()), 200);
    EXPECT_EQ(ReadSetting(settings::PDFResolution, -1), 300);
    // Row 2 stands for a depth of 8. The resolution is left as the reset set it, so OnOK replaces
    // the stored 300 with 200.
    page->GetColorDepthList()->SetSelection(2);
    page->OnOK();
    EXPECT_EQ(ReadSetting(settings::PDFColorDepth, -1), 8);
    EXPECT_EQ(ReadSetting(settings::PDFResolution, -1), 200);
}
