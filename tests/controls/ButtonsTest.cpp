// The themed bitmap button and the drop-down menu button: their geometry,
// clicks, keys, hover, disabled picture and accessible names.

#include "controls/Accessibility.h"
#include "controls/ButtonGeometry.h"
#include "controls/MenuButton.h"
#include "controls/ThemedButton.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace
{

// Only a coordinate of -1 is worked out; another value passes through, so (6, -1) keeps x at 6.
// The rounding matters when the object is larger than the client: (10 - 15) >> 1 is -3, where -5 /
// 2 in C++ would give -2.
TEST(ButtonGeometry, CenterInClientReplacesOnlyMinusOneRoundingDown)
{
    // Across, (40 - 16) >> 1 is 12; down, (24 - 15) >> 1 is 9 >> 1, which is 4.
    EXPECT_EQ(buttons::CenterInClient(wxPoint(-1, -1), wxSize(16, 15), wxSize(40, 24)),
              wxPoint(12, 4));
    EXPECT_EQ(buttons::CenterInClient(wxPoint(6, -1), wxSize(16, 15), wxSize(40, 24)),
              wxPoint(6, 4));
    // An object larger than the client: the arithmetic shift rounds towards minus infinity.
    EXPECT_EQ(buttons::CenterInClient(wxPoint(-1, -1), wxSize(15, 20), wxSize(10, 15)),
              wxPoint(-3, -3));
}

TEST(ButtonGeometry, FocusRectangleInsetIsAQuarterOfTheSmallerSideAtMostThree)
{
    // Expected insets are the smaller side divided by 4, rounded down and capped at 3: 12 gives 3,
    // 10 gives 2, 24 gives 6 and is cut to 3, 7 gives 1, and 3 gives 0, so the focus rectangle
    // then covers the whole button.
    struct Case
    {
        wxSize size;
        int inset;
    } cases[] = {{{80, 12}, 3}, {{80, 10}, 2}, {{80, 24}, 3}, {{7, 30}, 1}, {{3, 3}, 0}};
    for (const Case& c : cases)
    {
        wxRect focus = buttons::FocusRect(wxRect(c.size));
        // The inset comes off both ends of each side, so 80x10 with inset 2 leaves a 76x6
        // rectangle at (2, 2). The size is streamed out because the loop would otherwise not tell
        // which case failed.
        EXPECT_EQ(focus, wxRect(c.inset, c.inset, c.size.x - 2 * c.inset, c.size.y - 2 * c.inset))
            << c.size.x << "x" << c.size.y;
    }
}

// The two flags, not the sizes, say whether a picture and a caption are present; the last argument
// is the pressed offset, which is 0 at rest.
TEST(ButtonGeometry, ThemedLayoutCentresWhatIsAlone)
{
    wxSize client(60, 24);
    wxRect draw(client);
    // A bitmap without a caption is centred both ways.
    auto image =
        buttons::LayoutThemedButton(draw, client, true, wxSize(16, 15), false, wxSize(), 0);
    // (60 - 16) >> 1 is 22 and (24 - 15) >> 1 is 4.
    EXPECT_EQ(image.m_ptImage, wxPoint(22, 4));
    // A caption without a bitmap: centred across, one pixel above the vertical centre.
    auto text = buttons::LayoutThemedButton(draw, client, false, wxSize(), true, wxSize(30, 14), 0);
    // (60 - 30) >> 1 is 15; (24 - 14) >> 1 is 5, less the one pixel gives 4.
    EXPECT_EQ(text.m_ptCaption, wxPoint(15, 4));
    // Both: the picture 6 from the left, the caption 4 after it; the classic
    // pressed offset moves both one pixel right and down.
    auto both =
        buttons::LayoutThemedButton(draw, client, true, wxSize(16, 15), true, wxSize(30, 14), 1);
    EXPECT_EQ(both.m_ptImage, wxPoint(7, 5));
    // Across: picture width 16, gap 4, left margin 6 and pressed offset 1 make 27. Down: the
    // centred 5 plus the offset 1 less the usual 1 gives 5, so the upward pixel still counts while
    // pressed.
    EXPECT_EQ(both.m_ptCaption, wxPoint(16 + 4 + 6 + 1, 5 + 1 - 1));
}

// In a client 100 wide the zone covers x from 84 to 99, since 100 - 16 is 84; the points on both
// sides of that edge are tested.
TEST(ButtonGeometry, DropDownZoneIsTheRightmostSixteenPixels)
{
    wxSize client(100, 24);
    EXPECT_TRUE(buttons::HitDropDown(wxPoint(99, 10), client, true));
    EXPECT_TRUE(buttons::HitDropDown(wxPoint(84, 10), client, true));
    EXPECT_FALSE(buttons::HitDropDown(wxPoint(83, 10), client, true));
    // No items, no zone.
    EXPECT_FALSE(buttons::HitDropDown(wxPoint(95, 10), client, false));
}

TEST(ButtonGeometry, ArrowIsFourRowsNarrowingToTheTip)
{
    // The arguments are the tip of the arrow. Rows run from top to bottom, so the tip is the last
    // one, at y 20, and the first lies three pixels higher.
    auto rows = buttons::ArrowRows(50, 20);
    EXPECT_EQ(rows[0].m_iY, 17);
    // Both ends of a row belong to it, hence the + 1. The widths go 7, 5, 3, 1, losing one pixel
    // on each side per row.
    EXPECT_EQ(rows[0].m_iRight - rows[0].m_iLeft + 1, 7);
    EXPECT_EQ(rows[1].m_iRight - rows[1].m_iLeft + 1, 5);
    EXPECT_EQ(rows[2].m_iRight - rows[2].m_iLeft + 1, 3);
    EXPECT_EQ(rows[3].m_iY, 20);
    EXPECT_EQ(rows[3].m_iLeft, 50);
    EXPECT_EQ(rows[3].m_iRight, 50);
}

TEST(ButtonGeometry, MenuLayoutKeepsCaptionAndFocusOutOfTheDropDownZone)
{
    auto layout = buttons::LayoutMenuButton(wxRect(0, 0, 120, 26), false, 16);
    // GetRight is the last column inside the rectangle, so it must stay strictly below the first
    // column of the zone.
    EXPECT_LT(layout.m_rcContent.GetRight(), 120 - buttons::kDropDownWidth);
    // The two pixels are the gap between the drop-down zone and the button's right edge.
    EXPECT_EQ(layout.m_iSeparatorX, 120 - 2 - buttons::kDropDownWidth);
    EXPECT_EQ(layout.m_rcArrowBox.width, buttons::kDropDownWidth);
    EXPECT_EQ(layout.m_ptPicture, wxPoint(5, 5));
    // The caption starts after the picture, whose width 16 was passed in, and a gap of 8.
    EXPECT_EQ(layout.m_iCaptionLeft, layout.m_rcContent.x + 16 + 8);
    // While the menu shows, the content is not moved.
    auto dropped = buttons::LayoutMenuButton(wxRect(0, 0, 120, 26), true, 16);
    EXPECT_EQ(dropped.m_rcContent.x, layout.m_rcContent.x + 1);
}

// The 4x4 source is all mask colour except a black pixel at (1, 1) and a white one at (3, 3). The
// black pixel's highlight falls on (2, 2), which is mask colour and has no ink of its own, so
// shadow and highlight can be checked apart.
TEST(ButtonGeometry, DisabledPictureTurnsTheMaskWhiteBeforeTheEffect)
{
    const wxColour mask(192, 192, 192);
    wxImage source(4, 4);
    source.SetRGB(wxRect(0, 0, 4, 4), 192, 192, 192);
    source.SetRGB(1, 1, 0, 0, 0);
    source.SetRGB(3, 3, 255, 255, 255);
    const wxColour shadow(128, 128, 128), highlight(255, 255, 255);
    wxImage out = buttons::MakeDisabledImage(source, mask, wxSize(4, 4), shadow, highlight);
    ASSERT_TRUE(out.IsOk());
    ASSERT_TRUE(out.HasAlpha());
    // The mask colour and white leave no ink.
    EXPECT_EQ(out.GetAlpha(0, 0), 0);
    EXPECT_EQ(out.GetAlpha(3, 3), 0);
    // A dark pixel is drawn in the shadow colour with its highlight below right.
    EXPECT_EQ(out.GetAlpha(1, 1), 255);
    // The shadow is 128 and the highlight 255 in each channel, so red alone tells which of the two
    // was drawn.
    EXPECT_EQ(out.GetRed(1, 1), 128);
    EXPECT_EQ(out.GetAlpha(2, 2), 255);
    EXPECT_EQ(out.GetRed(2, 2), 255);

    // The first image is the top-left cell of the strip. At 2x2 it still contains the black pixel
    // at (1, 1), which shows that the pixels were copied and not only the size set.
    wxImage first = buttons::FirstImage(source, wxSize(2, 2), mask);
    EXPECT_EQ(first.GetSize(), wxSize(2, 2));
    EXPECT_TRUE(first.HasMask());
    EXPECT_EQ(first.GetRed(1, 1), 0);
}

// Both handlers sit on the panel because command events travel up from a child to its parent.
// Buttons are created with new and belong to the panel, so they go with the frame and a test must
// not delete them.
class ButtonsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping returns from SetUp before a window is made. The test body then does not run but
        // TearDown does, with m_pFrame still null.
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Buttons", wxPoint(100, 100), wxSize(400, 200));
        m_pPanel = new wxPanel(m_pFrame);
        m_pPanel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_Clicks.push_back(e.GetId()); });
        m_pPanel->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_Commands.push_back(e.GetId()); });
    }
    void TearDown() override
    {
        if (m_pFrame)
            m_pFrame->Destroy();
        // Destroy only queues a top-level window for deletion, so the event loop has to run until
        // it is gone. The handlers hold this fixture's address, and the fixture dies right after
        // TearDown.
        PumpUntil([] { return wxTopLevelWindows.GetCount() == 0; }, 2000);
    }
    // Needed before a test relies on real focus, the real pointer or typed keys. Tests that only
    // hand events over through Mouse and Key can do without it.
    void ShowFrame()
    {
        m_pFrame->Show();
        PumpUntil([this] { return m_pFrame->IsShownOnScreen(); }, 2000);
        PumpPending();
    }

    // Hands the event straight to the target, so its handlers have run by the time this returns
    // and the result can be checked at once. The point is in the target's client coordinates; the
    // real pointer does not move.
    static void Mouse(wxWindow* target, wxEventType type, wxPoint pt)
    {
        wxMouseEvent e(type);
        e.SetPosition(pt);
        e.m_x = pt.x;
        e.m_y = pt.y;
        e.SetEventObject(target);
        target->ProcessWindowEvent(e);
    }
    // Sends only the key-down event, with no character or key-up after it. Of the modifiers only
    // Alt is passed on; others given here have no effect.
    static void Key(wxWindow* target, int code, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetAltDown((modifiers & wxMOD_ALT) != 0);
        e.SetEventObject(target);
        target->ProcessWindowEvent(e);
    }
    // A 192 grey ground with a blue 4x4 block at (2, 2), so the size has to be at least 6x6 to
    // hold the block.
    static wxBitmap Picture(wxSize size)
    {
        wxImage image(size.x, size.y);
        image.SetRGB(wxRect(size), 192, 192, 192);
        image.SetRGB(wxRect(2, 2, 4, 4), 0, 0, 200);
        return wxBitmap(image);
    }

    wxFrame* m_pFrame = nullptr;
    wxPanel* m_pPanel = nullptr;
    // Ids in order of arrival. Comparing the whole list therefore also catches a click that comes
    // twice or from the wrong button.
    std::vector<int> m_Clicks;
    std::vector<int> m_Commands;
};

TEST_F(ButtonsTest, ThemedButtonIsNamedByItsCaptionOrTooltip)
{
    auto* scan = new CThemedButton(m_pPanel, 1001, "&Scan New");
    EXPECT_TRUE(accessibility::HasPushButtonRole(scan));
    // The ampersand marks the mnemonic and is not part of the name.
    EXPECT_EQ(accessibility::AccessibleName(scan), "Scan New");
    auto* icon = new CThemedButton(m_pPanel, 1002);
    icon->SetToolTip("Previous page");
    EXPECT_EQ(accessibility::AccessibleName(icon), "Previous page");
    // A caption takes precedence over the tooltip, even when it is set later.
    icon->SetLabel("Back");
    EXPECT_EQ(accessibility::AccessibleName(icon), "Back");
    EXPECT_TRUE(icon->AcceptsFocus());
}

TEST_F(ButtonsTest, ThemedButtonClicksOnReleaseInsideAndOnSpace)
{
    auto* button = new CThemedButton(m_pPanel, 1003, "View", wxPoint(10, 10), wxSize(80, 26));
    ShowFrame();
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    EXPECT_TRUE(button->IsPressed());
    // The release need not be at the point of the press; being inside the button is enough.
    Mouse(button, wxEVT_LEFT_UP, wxPoint(6, 6));
    EXPECT_EQ(m_Clicks, std::vector<int>{1003});
    EXPECT_FALSE(button->IsPressed());

    // Pressed, dragged off and released outside: no click.
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    // x 200 is far outside the button's width of 80, and the pressed look ends already on this
    // move, before the release.
    Mouse(button, wxEVT_MOTION, wxPoint(200, 5));
    EXPECT_FALSE(button->IsPressed());
    Mouse(button, wxEVT_LEFT_UP, wxPoint(200, 5));
    EXPECT_EQ(m_Clicks.size(), 1u);

    // Space and Return each click on key-down, which takes the count from 1 to 3. After Disable,
    // neither the key nor a full press and release may add to it.
    Key(button, WXK_SPACE);
    Key(button, WXK_RETURN);
    EXPECT_EQ(m_Clicks.size(), 3u);
    button->Disable();
    Key(button, WXK_SPACE);
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    Mouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
    EXPECT_EQ(m_Clicks.size(), 3u);
}

TEST_F(ButtonsTest, ThemedButtonHotWhileTheMouseRestsOnIt)
{
    auto* button = new CThemedButton(m_pPanel, 1004, "Edit", wxPoint(10, 10), wxSize(80, 26));
    Mouse(button, wxEVT_ENTER_WINDOW, wxPoint(3, 3));
    EXPECT_TRUE(button->IsHot());
    Mouse(button, wxEVT_LEAVE_WINDOW, wxPoint(-3, 3));
    EXPECT_FALSE(button->IsHot());
}

TEST_F(ButtonsTest, ThemedButtonDrawsPictureCaptionAndFocusWhereTheyBelongByKeyboard)
{
    auto* icon = new CThemedButton(m_pPanel, 1005, wxString(), wxPoint(10, 10), wxSize(40, 30));
    // The strip is 32 wide and one picture 16, so it holds two; the button keeps the first.
    ASSERT_TRUE(icon->SetBitmap(Picture(wxSize(32, 15)), 16, 15));
    EXPECT_EQ(icon->GetImage().GetSize(), wxSize(16, 15));
    auto* text = new CThemedButton(m_pPanel, 1006, "Batch", wxPoint(60, 10), wxSize(80, 24));
    ShowFrame();

    wxBitmap canvas(200, 50);
    // DrawItem paints on the canvas given to it and records where it put things. The checks read
    // those records, not pixels.
    wxMemoryDC dc(canvas);
    icon->DrawItem(dc);
    // (40 - 16) >> 1 is 12 and (30 - 15) >> 1 is 7.
    EXPECT_EQ(icon->m_ptLastImage, wxPoint(12, 7));
    EXPECT_TRUE(icon->m_rcLastFocus.IsEmpty());

    text->SetFocus();
    // Focus arrives through the event loop. Without it the focus rectangle would be empty and the
    // checks below would say nothing.
    ASSERT_TRUE(PumpUntil([text] { return text->HasFocus(); }, 1000));
    text->DrawItem(dc);
    // 24 / 4 is 6, capped at 3; both ends off leaves 80 - 6 = 74 by 24 - 6 = 18.
    EXPECT_EQ(text->m_rcLastFocus, wxRect(3, 3, 74, 18));
    // The text size depends on the font of the machine, so the expected place is computed from a
    // measurement in the button's own font.
    dc.SetFont(text->GetFont());
    wxSize extent = dc.GetTextExtent("Batch");
    EXPECT_EQ(text->m_ptLastCaption.x, (80 - extent.x) >> 1);
    EXPECT_EQ(text->m_ptLastCaption.y, ((24 - extent.y) >> 1) - 1);
    // A disabled button draws no focus rectangle.
    text->Disable();
    text->DrawItem(dc);
    EXPECT_TRUE(text->m_rcLastFocus.IsEmpty());
    // A missing resource leaves the caption alone.
    EXPECT_FALSE(text->SetBitmap(999999u, 16, 15));
    EXPECT_FALSE(text->HasBitmap());
}

// Records where the menu would show and answers with a chosen command.
class CScriptedMenuButton : public CMenuButton
{
  public:
    using CMenuButton::CMenuButton;
    // Stands in for the menu's own loop and returns at once, so OpenMenu runs to its end inside
    // the test. The returned id becomes the command, and wxID_NONE means the menu was dismissed.
    // m_OnTrack is called while the button still counts as dropped.
    int TrackMenu(wxMenu& menu, const wxPoint& ptParent) override
    {
        m_Shown.push_back(ptParent);
        m_bDroppedWhileShown = IsDropped();
        m_iItems = static_cast<int>(menu.GetMenuItemCount());
        if (m_OnTrack)
            m_OnTrack();
        return m_iAnswer;
    }
    std::function<void()> m_OnTrack;
    std::vector<wxPoint> m_Shown;
    bool m_bDroppedWhileShown = false;
    int m_iItems = 0;
    int m_iAnswer = wxID_NONE;
};

TEST_F(ButtonsTest, MenuButtonOpensItsMenuOnlyFromTheRightSixteenPixels)
{
    auto* button =
        new CScriptedMenuButton(m_pPanel, 1010, "&Scan", wxPoint(20, 30), wxSize(120, 26));
    ASSERT_TRUE(button->AddMenuItem(2001, "Scan &New"));
    ASSERT_TRUE(button->AddMenuSeparator());
    // The grayed item and the separator both count, which makes the three items checked below.
    ASSERT_TRUE(button->AddMenuItem(2002, "&Append", CMenuButton::MF_GRAYED));
    EXPECT_FALSE(button->GetMenu().IsEnabled(2002));
    ShowFrame();

    button->m_iAnswer = 2001;
    // x 114 lies in the zone, which starts at 120 - 16 = 104. The menu opens on the press, without
    // waiting for the release.
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(119 - 5, 10));
    ASSERT_EQ(button->m_Shown.size(), 1u);
    // Top-left corner of the menu at the button's bottom-left corner.
    EXPECT_EQ(button->m_Shown[0], wxPoint(20, 30 + 26));
    EXPECT_TRUE(button->m_bDroppedWhileShown);
    EXPECT_EQ(button->m_iItems, 3);
    EXPECT_FALSE(button->IsDropped());
    EXPECT_EQ(m_Commands, std::vector<int>{2001});
    // The press opened the menu and did not press the button part, so its release must not become
    // a click.
    Mouse(button, wxEVT_LEFT_UP, wxPoint(119 - 5, 10));
    EXPECT_TRUE(m_Clicks.empty());

    // 17 pixels from the right edge: an ordinary click.
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(120 - 17, 10));
    // x 103 is the last column before the zone.
    EXPECT_TRUE(button->IsPressed());
    Mouse(button, wxEVT_LEFT_UP, wxPoint(120 - 17, 10));
    EXPECT_EQ(m_Clicks, std::vector<int>{1010});
    EXPECT_EQ(button->m_Shown.size(), 1u);

    // Holding the button part and leaving cancels the click.
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(10, 10));
    Mouse(button, wxEVT_MOTION, wxPoint(10, 60));
    EXPECT_FALSE(button->IsPressed());
    // The release is back inside, yet nothing is clicked: leaving the button ended the press for
    // good.
    Mouse(button, wxEVT_LEFT_UP, wxPoint(10, 10));
    EXPECT_EQ(m_Clicks.size(), 1u);

    // Dismissed menu: no command.
    button->m_iAnswer = wxID_NONE;
    button->OpenMenu();
    EXPECT_EQ(m_Commands.size(), 1u);
}

TEST_F(ButtonsTest, MenuButtonWithoutItemsIsAnOrdinaryButton)
{
    auto* button =
        new CScriptedMenuButton(m_pPanel, 1011, "Settings", wxPoint(20, 30), wxSize(120, 26));
    // x 115 would open the menu if there were an item; with none the whole width clicks.
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(115, 10));
    Mouse(button, wxEVT_LEFT_UP, wxPoint(115, 10));
    EXPECT_TRUE(button->m_Shown.empty());
    EXPECT_EQ(m_Clicks, std::vector<int>{1011});
}

TEST_F(ButtonsTest, MenuButtonKeysClickAndOpenTheMenu)
{
    auto* button =
        new CScriptedMenuButton(m_pPanel, 1012, wxString(), wxPoint(20, 30), wxSize(120, 26));
    button->SetToolTip("Insert variable");
    EXPECT_EQ(accessibility::AccessibleName(button), "Insert variable");
    EXPECT_TRUE(accessibility::HasPushButtonRole(button));
    button->AddMenuItem(3001, "%PATH%");
    button->m_iAnswer = 3001;
    Key(button, WXK_SPACE);
    EXPECT_EQ(m_Clicks, std::vector<int>{1012});
    // Alt+Down and F4 each open the menu once, and each time the scripted answer is sent as a
    // command. Space before them only clicked.
    Key(button, WXK_DOWN, wxMOD_ALT);
    Key(button, WXK_F4);
    EXPECT_EQ(button->m_Shown.size(), 2u);
    EXPECT_EQ(m_Commands, (std::vector<int>{3001, 3001}));
}

TEST_F(ButtonsTest, MenuButtonFocusRectangleExcludesTheDropDownZoneByKeyboard)
{
    auto* button =
        new CScriptedMenuButton(m_pPanel, 1013, "&Batch", wxPoint(20, 30), wxSize(120, 26));
    button->AddMenuItem(4001, "Edit");
    ASSERT_TRUE(button->SetBitmap(Picture(wxSize(16, 15))));
    ShowFrame();
    button->SetFocus();
    ASSERT_TRUE(PumpUntil([button] { return button->HasFocus(); }, 1000));
    wxBitmap canvas(200, 50);
    wxMemoryDC dc(canvas);
    button->DrawItem(dc);
    // An empty rectangle would pass the next comparison too, so it is ruled out first.
    ASSERT_FALSE(button->m_rcLastFocus.IsEmpty());
    EXPECT_LT(button->m_rcLastFocus.GetRight(), 120 - buttons::kDropDownWidth);
    // While the menu shows there is no focus rectangle.
    button->m_iAnswer = wxID_NONE;
    // Starts as true so that the test fails if the hook below never runs.
    bool focusWhileDropped = true;
    // Runs inside TrackMenu, the only moment at which the button is dropped. It refers to locals
    // of this test, so the menu must not be opened after they are gone.
    button->m_OnTrack = [&]
    {
        button->DrawItem(dc);
        focusWhileDropped = !button->m_rcLastFocus.IsEmpty();
    };
    button->OpenMenu();
    EXPECT_FALSE(focusWhileDropped);
}

TEST_F(ButtonsTest, ThemedButtonClicksByMouse)
{
    auto* button = new CThemedButton(m_pPanel, 1020, "Click", wxPoint(30, 30), wxSize(90, 28));
    ShowFrame();
    m_pFrame->Raise();
    wxUIActionSimulator sim;
    wxPoint centre = button->ClientToScreen(wxPoint(45, 14));
    sim.MouseMove(centre);
    // The pointer's arrival has to be handled before the click is sent, so the loop runs until the
    // button is hot.
    PumpUntil([button] { return button->IsHot(); }, 1000);
    EXPECT_TRUE(button->IsHot());
    sim.MouseClick();
    PumpUntil([this] { return !m_Clicks.empty(); }, 2000);
    EXPECT_EQ(m_Clicks, std::vector<int>{1020});
}

TEST_F(ButtonsTest, MenuButtonRealMenuChoosesAnItemByKeyboard)
{
    auto* button = new CMenuButton(m_pPanel, 1021, "Scan", wxPoint(30, 30), wxSize(120, 28));
    button->AddMenuItem(5001, "First");
    button->AddMenuItem(5002, "Second");
    ShowFrame();
    m_pFrame->Raise();
    button->SetFocus();
    wxUIActionSimulator sim;
    // Keys typed once the menu runs its own loop.
    wxTimer timer;
    int step = 0;
    // OpenMenu does not return while the menu shows, so the keys must come from a timer that fires
    // inside the menu's loop. The first two ticks give the menu time to appear; then Down reaches
    // First, Down again reaches Second, and Return chooses it.
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   ++step;
                   if (step == 3)
                       sim.Char(WXK_DOWN);
                   else if (step == 4)
                       sim.Char(WXK_DOWN);
                   else if (step == 5)
                   {
                       sim.Char(WXK_RETURN);
                       timer.Stop();
                   }
               });
    timer.Start(100);
    button->OpenMenu();
    // Covers a menu that closed before step 5, when the timer would still be running and typing
    // into the window.
    timer.Stop();
    PumpPending();
    EXPECT_EQ(m_Commands, std::vector<int>{5002});
    EXPECT_TRUE(m_Clicks.empty());
}

TEST_F(ButtonsTest, AltAndTheMnemonicClickEveryDrawnButtonLikeANativeOneByKeyboard)
{
    // The four captions have different mnemonics, b, v, w and c, so each key can concern one
    // button only.
    new CMenuButton(m_pPanel, 1040, "Add to &Batch", wxPoint(10, 10), wxSize(120, 28));
    auto* view = new CThemedButton(m_pPanel, 1041, "&View", wxPoint(140, 10), wxSize(80, 28));
    auto* off = new CThemedButton(m_pPanel, 1042, "Ne&w...", wxPoint(230, 10), wxSize(80, 28));
    new wxButton(m_pPanel, 1043, "&Close", wxPoint(10, 50));
    auto* text = new wxTextCtrl(m_pPanel, wxID_ANY, "", wxPoint(140, 50), wxSize(100, -1));
    off->Disable();
    ShowFrame();
    m_pFrame->Raise();
    text->SetFocus();
    PumpPending();
    wxUIActionSimulator sim;
    // The keys go to the window with the focus, here a text box.
    for (char key : {'b', 'v', 'w', 'c'})
    {
        sim.Char(key, wxMOD_ALT);
        // The condition is never true, so this simply runs the event loop for 150 ms and lets each
        // key take effect before the next is typed.
        PumpUntil([] { return false; }, 150);
    }
    // A native button clicks a moment after its mnemonic.
    PumpUntil([this] { return m_Clicks.size() >= 3; }, 2000);
    // The wait above ends at the third click. This one leaves time for a surplus click, such as
    // one from the disabled button, to show up.
    PumpUntil([] { return false; }, 300);
    // The disabled button takes no click; the native one still does.
    EXPECT_EQ(m_Clicks, (std::vector<int>{1040, 1041, 1043}));
    EXPECT_TRUE(text->GetValue().empty());
    // A caption that changes takes its mnemonic along.
    view->SetLabel("&Open");
    m_Clicks.clear();
    // The old v must now do nothing and o must click. If v still worked, the list would hold 1041
    // twice.
    for (char key : {'v', 'o'})
    {
        sim.Char(key, wxMOD_ALT);
        PumpUntil([] { return false; }, 150);
    }
    EXPECT_EQ(m_Clicks, std::vector<int>{1041});
}

TEST_F(ButtonsTest, DrawnButtonsOfferTheirClickOnTheAccessibilityBus)
{
    auto* batch =
        new CMenuButton(m_pPanel, 1040, "Add to &Batch", wxPoint(10, 10), wxSize(120, 28));
    auto* icon = new CThemedButton(m_pPanel, 1041, "", wxPoint(140, 10), wxSize(30, 28));
    icon->SetToolTip("Next page");
    ShowFrame();
    // The list type is spelled out because the two pointers have different classes.
    for (wxWindow* button : std::initializer_list<wxWindow*>{batch, icon})
    {
        // The accessible object belongs to its widget, so it is not released here.
        AtkObject* atk = gtk_widget_get_accessible(static_cast<GtkWidget*>(button->GetHandle()));
        ASSERT_TRUE(ATK_IS_ACTION(atk));
        ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(atk)), 1);
        EXPECT_STREQ(atk_action_get_name(ATK_ACTION(atk), 0), "click");
        EXPECT_EQ(atk_object_get_role(atk), ATK_ROLE_PUSH_BUTTON);
    }
    AtkObject* atk = gtk_widget_get_accessible(static_cast<GtkWidget*>(batch->GetHandle()));
    // The key comes from the ampersand in the caption, in lower case, while the name is the
    // caption without it.
    EXPECT_STREQ(atk_action_get_keybinding(ATK_ACTION(atk), 0), "<Alt>b");
    EXPECT_STREQ(atk_object_get_name(atk), "Add to Batch");
    // The action answers at once; the click follows from the event loop.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(atk), 0));
    PumpUntil([this] { return !m_Clicks.empty(); }, 1000);
    EXPECT_EQ(m_Clicks, std::vector<int>{1040});
    // A disabled button refuses it.
    batch->Disable();
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(atk), 0));
    // The panel, drawn by the program too, offers nothing to press.
    AtkObject* panel = gtk_widget_get_accessible(static_cast<GtkWidget*>(m_pPanel->GetHandle()));
    // Either answer will do: no action interface at all, or one with no actions. The cast is
    // reached only when the interface is there.
    EXPECT_TRUE(!ATK_IS_ACTION(panel) || atk_action_get_n_actions(ATK_ACTION(panel)) == 0);
}

} // namespace
