/*
 * Drives the paper size page, where a size is either picked from a named list or typed as width
 * and height, and checks what ends up in the settings. A test writes its settings first, then
 * makes the page, moves the controls and calls the page's handler by hand. Confirming runs the
 * check of OnKillActive() before OnOK() stores anything. Width and height are stored as text and
 * the kind of size as a number, and a page made later reads them back.
 */
#include "settings/PageSizePPG.h"
#include "resources/Resources.h"
#include "tests/settings/SettingsTestSupport.h"

#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace
{

class PageSizePageTest : public SettingsPageFixture
{
  protected:
    CPageSizePPG* MakePage()
    {
        auto* page = new CPageSizePPG(m_pFrame);
        page->EnsureInitialized();
        return page;
    }
    // Looks the label up by its resource id, so the tests name sizes by the id that is also
    // stored.
    static void Choose(CPageSizePPG* page, unsigned id)
    {
        int index = page->GetList()->FindString(res::String(id), true);
        ASSERT_NE(index, wxNOT_FOUND);
        page->GetList()->SetSelection(index);
    }
    static std::string Selected(CPageSizePPG* page)
    {
        int sel = page->GetList()->GetSelection();
        return sel == wxNOT_FOUND ? "<none>"
                                  : std::string(page->GetList()->GetString(sel).utf8_str());
    }
    // Keeps the order of a real OK: the check first, then storing. If the check refuses, the
    // assertion returns and OnOK() is not reached.
    static void Confirm(CPageSizePPG* page)
    {
        ASSERT_TRUE(page->OnKillActive());
        page->OnOK();
    }
    // The fallback "<unset>" tells a setting that was never written from one stored as empty text.
    static std::string Stored(const settings::StringValue& value)
    {
        return std::string(ReadSetting(value, "<unset>").utf8_str());
    }
};

} // namespace

// Default has no measurements of its own. The disabled edits show 8.5 and 11, yet -1.000000 is
// stored for both, with 9 as the size.
TEST_F(PageSizePageTest, FreshProfileShowsDefaultAndStoresTheScannersChoice)
{
    CPageSizePPG* page = MakePage();
    EXPECT_TRUE(page->GetNamedRadio()->GetValue());
    EXPECT_EQ(Selected(page), "Default");
    EXPECT_EQ(page->GetWidthEdit()->GetValue(), "8.5");
    EXPECT_EQ(page->GetHeightEdit()->GetValue(), "11");
    EXPECT_FALSE(page->GetWidthEdit()->IsEnabled());
    EXPECT_TRUE(page->GetList()->IsEnabled());
    // The list reads sorted by label.
    EXPECT_EQ(std::string(page->GetList()->GetString(0).utf8_str()), "A3 (297mm x 420mm)");
    Confirm(page);
    EXPECT_EQ(Stored(settings::PageWidth), "-1.000000");
    EXPECT_EQ(Stored(settings::PageHeight), "-1.000000");
    EXPECT_EQ(ReadSetting(settings::PageSize, 0), 9);
}

// Types a width of 3, which passes the range check, and then picks a named size. The table wins:
// 32821 stores 17 by 11 and not 3. That size and 32829 have the same sides swapped, so a mix-up of
// width and height would show.
TEST_F(PageSizePageTest, NamedSizesStoreTheTableNotTheEdits)
{
    struct Row
    {
        unsigned id;
        const char* width;
        const char* height;
    };
    for (Row row : {Row{32821, "17.000000", "11.000000"}, Row{32829, "11.000000", "17.000000"},
                    Row{32832, "7.165354", "10.118111"}, Row{32814, "8.267716", "11.692913"}})
    {
        // From the second round on, the page opens with the size the round before has stored.
        CPageSizePPG* page = MakePage();
        page->GetWidthEdit()->ChangeValue("3");
        Choose(page, row.id);
        Confirm(page);
        EXPECT_EQ(Stored(settings::PageWidth), row.width) << row.id;
        EXPECT_EQ(Stored(settings::PageHeight), row.height) << row.id;
        EXPECT_EQ(ReadSetting(settings::PageSize, 0), int(row.id));
        page->Destroy();
    }
}

TEST_F(PageSizePageTest, CustomSizeIsStoredAsTypedAndReopensInCustomMode)
{
    CPageSizePPG* page = MakePage();
    page->GetCustomRadio()->SetValue(true);
    // Setting a radio button by code sends no event, so the switch to custom mode has to be
    // announced to the page.
    page->OnPageSizeKind();
    EXPECT_EQ(Selected(page), "<none>");
    EXPECT_TRUE(page->GetWidthEdit()->IsEnabled());
    EXPECT_FALSE(page->GetList()->IsEnabled());
    page->GetWidthEdit()->ChangeValue("8.25");
    page->GetHeightEdit()->ChangeValue(" 12.0");
    Confirm(page);
    EXPECT_EQ(Stored(settings::PageWidth), "8.25");
    // The text is stored untouched, leading blank included. The page opened below shows "12" for "
    // 12.0", so the number is parsed and formatted anew on loading.
    EXPECT_EQ(Stored(settings::PageHeight), " 12.0");
    EXPECT_EQ(ReadSetting(settings::PageSize, 0), 167);

    CPageSizePPG* again = MakePage();
    EXPECT_TRUE(again->GetCustomRadio()->GetValue());
    EXPECT_EQ(again->GetWidthEdit()->GetValue(), "8.25");
    EXPECT_EQ(again->GetHeightEdit()->GetValue(), "12");
    EXPECT_FALSE(again->GetList()->IsEnabled());
}

// Going to custom mode clears the list's selection, and the page does not bring the earlier choice
// back: 32817 was selected, Default comes out.
TEST_F(PageSizePageTest, BackToTheListSelectsDefaultWhateverWasChosen)
{
    CPageSizePPG* page = MakePage();
    Choose(page, 32817);
    page->GetCustomRadio()->SetValue(true);
    page->OnPageSizeKind();
    page->GetNamedRadio()->SetValue(true);
    page->OnPageSizeKind();
    EXPECT_EQ(Selected(page), "Default");
}

// An unknown size number opens in custom mode but leaves Default selected in the list, whereas
// switching by hand clears the selection.
TEST_F(PageSizePageTest, AnUnknownStoredSizeOpensInCustomMode)
{
    WriteSetting(settings::PageSize, 4242);
    CPageSizePPG* page = MakePage();
    EXPECT_TRUE(page->GetCustomRadio()->GetValue());
    EXPECT_EQ(Selected(page), "Default");
}

// No size number is stored, so the page is in list mode with its edits disabled. The width is
// checked all the same, and 40 exceeds the limit of 30.
TEST_F(PageSizePageTest, AnOutOfRangeWidthKeepsThePageEvenInListMode)
{
    WriteSetting(settings::PageWidth, "40");
    CPageSizePPG* page = MakePage();
    EXPECT_EQ(page->GetWidthEdit()->GetValue(), "40");
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Please enter a number between 0.01 and 30.");
        EXPECT_FALSE(page->OnKillActive());
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_EQ(prompts.History()[0].m_uStyle & prompt::MB_ICONMASK, prompt::MB_ICONWARNING);
    }
    {
        CScriptedPrompts prompts;
        page->GetWidthEdit()->ChangeValue("wide");
        prompts.ExpectMessage("Please enter a number.");
        EXPECT_FALSE(page->OnKillActive());
    }
    // The upper limit itself is accepted.
    page->GetWidthEdit()->ChangeValue("30");
    EXPECT_TRUE(page->OnKillActive());
}
