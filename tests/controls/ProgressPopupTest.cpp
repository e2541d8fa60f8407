// The progress popup and the progress thread's popup on the main thread.

#include "controls/ProgressPopup.h"
#include "controls/ProgressThread.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gauge.h>

namespace
{

// Checks a progress popup used directly, and then the same popup driven by messages posted to a
// progress thread object. The fixture saves the application services, shows an owner frame, and
// afterwards restores the services and waits until no top-level window is left. The direct tests
// cover layout, range, text, message pumping, cancelling, the disabling of other windows in modal
// use and the remembered position. In the thread tests, posted messages take effect only while the
// main thread pumps events, and a cancel reaches the client through an atomic flag.
class ProgressPopupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        m_SavedServices = AppServices();
        m_pOwner = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(200, 150), wxSize(500, 400));
        m_pOwner->Show();
        PumpPending();
    }
    void TearDown() override
    {
        // After a skip m_SavedServices was never filled, so restoring it would replace the real
        // services with default ones.
        if (!HaveDisplay())
            return;
        AppServices() = m_SavedServices;
        if (m_pOwner)
            m_pOwner->Destroy();
        PumpUntil([] { return wxTopLevelWindows.GetCount() == 0; }, 2000);
    }

    // The queue takes ownership of the event and deletes it after use. Queuing leaves the key for
    // the next PumpMessages call to find.
    static void QueueKey(wxWindow* target, int keyCode)
    {
        auto* key = new wxKeyEvent(wxEVT_CHAR_HOOK);
        key->m_keyCode = keyCode;
        key->SetEventObject(target);
        wxQueueEvent(target, key);
    }

    // The click is handled at once, so its effects can be checked on return. A modal popup has
    // lost its window by then.
    static void ClickCancel(CProgressPopup& popup)
    {
        auto* button =
            wxDynamicCast(popup.GetWindow()->FindWindow(CProgressPopup::ID_CANCEL), wxButton);
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, CProgressPopup::ID_CANCEL);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    CScopedProfile m_Profile;
    CAppServices m_SavedServices;
    wxFrame* m_pOwner = nullptr;
};

TEST_F(ProgressPopupTest, LayoutTextsAndRangeFollowTheDesign)
{
    CProgressPopup popup(m_pOwner, wxString());
    ASSERT_TRUE(popup.HasWindow());
    wxWindow* wnd = popup.GetWindow();
    EXPECT_EQ(wnd->GetLabel(), "Progress");
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_EQ(wnd->GetParent(), m_pOwner);
    // The 310 pixels are the text's 290 plus a margin of 10 on either side.
    EXPECT_EQ(wnd->GetClientSize().x, 310);

    auto* button = wxDynamicCast(wnd->FindWindow(CProgressPopup::ID_CANCEL), wxButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "  Cancel  ");
    EXPECT_TRUE(button->IsShown());
    wxWindow* text = wnd->FindWindow(CProgressPopup::ID_TEXT);
    auto* bar = wxDynamicCast(wnd->FindWindow(CProgressPopup::ID_BAR), wxGauge);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bar, nullptr);
    // Text at 10,10, 290 wide; the button right-aligned with it, 10 below it;
    // the bar left of the button with a 10-pixel gap.
    EXPECT_EQ(text->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(text->GetSize().x, 290);
    EXPECT_EQ(button->GetRect().GetRight(), text->GetRect().GetRight());
    // GetBottom and GetRight name the last pixel inside a rectangle, so 1 is added to get outside
    // before the gap of 10.
    EXPECT_EQ(button->GetPosition().y, text->GetRect().GetBottom() + 1 + 10);
    EXPECT_EQ(bar->GetPosition().x, 10);
    EXPECT_EQ(bar->GetRect().GetRight() + 1 + 10, button->GetPosition().x);
    // The 30 is three gaps of 10: above the text, between text and button, and below the button.
    EXPECT_EQ(wnd->GetClientSize().y, text->GetSize().y + button->GetSize().y + 30);

    popup.SetRange(0, 40, 4);
    // SetPos and StepIt return the position before the change: first 0, then 10, while the step of
    // 4 leads to 14.
    EXPECT_EQ(popup.SetPos(10), 0);
    EXPECT_EQ(bar->GetValue(), 10);
    EXPECT_EQ(popup.StepIt(), 10);
    EXPECT_EQ(popup.GetPos(), 14);
    EXPECT_EQ(bar->GetRange(), 40);

    popup.SetText("Page %d of %d & more\nsecond line", 3, 7);
    EXPECT_EQ(popup.GetText(), "Page 3 of 7 & more\nsecond line");
    // The 600 characters must be cut to kMaxText, the longest text the popup keeps.
    popup.SetText(std::string(600, 'x').c_str());
    EXPECT_EQ(popup.GetText().length(), CProgressPopup::kMaxText);
}

TEST_F(ProgressPopupTest, HiddenCancelLetsTheBarReachTheRightEdge)
{
    CProgressPopup popup;
    ASSERT_TRUE(popup.Create(m_pOwner, "Busy", true, true));
    wxWindow* wnd = popup.GetWindow();
    EXPECT_EQ(wnd->GetLabel(), "Busy");
    // The button still exists and is only hidden; the bar takes over its width and the gap before
    // it.
    EXPECT_FALSE(wnd->FindWindow(CProgressPopup::ID_CANCEL)->IsShown());
    wxWindow* text = wnd->FindWindow(CProgressPopup::ID_TEXT);
    wxWindow* bar = wnd->FindWindow(CProgressPopup::ID_BAR);
    EXPECT_EQ(bar->GetRect().GetRight(), text->GetRect().GetRight());
}

TEST_F(ProgressPopupTest, WithoutWindowEveryOperationDoesNothing)
{
    CProgressPopup popup;
    popup.SetRange(5, 50, 5);
    EXPECT_EQ(popup.SetPos(20), 0);
    EXPECT_EQ(popup.StepIt(), 0);
    popup.SetText("ignored %d", 1);
    popup.Show();
    EXPECT_FALSE(popup.IsVisible());
    // SetRange stores nothing without a window, so the limits are still the initial 0 and 100 and
    // not 5 and 50.
    EXPECT_EQ(popup.GetLower(), 0);
    EXPECT_EQ(popup.GetUpper(), 100);
    // True means not cancelled, so a work loop that stops on false carries on without a window.
    EXPECT_TRUE(popup.PumpMessages(true));
}

TEST_F(ProgressPopupTest, EscCancelsOnlyWhenTheCallerAsks)
{
    CProgressPopup popup(m_pOwner, "Copying");
    QueueKey(popup.GetWindow(), WXK_ESCAPE);
    EXPECT_TRUE(popup.PumpMessages(false));
    EXPECT_FALSE(popup.m_bCancelled);

    // The first key was used up by the previous pump, so another one is needed. This time the pump
    // may act on it and reports the cancel by returning false.
    QueueKey(popup.GetWindow(), WXK_ESCAPE);
    EXPECT_FALSE(popup.PumpMessages(true));
    EXPECT_TRUE(popup.m_bCancelled);
    EXPECT_FALSE(popup.IsVisible());
    // A modeless popup keeps its window after a cancel.
    EXPECT_TRUE(popup.HasWindow());
}

TEST_F(ProgressPopupTest, PumpMessagesRunsQueuedWorkWithoutWaiting)
{
    CProgressPopup popup(m_pOwner, "Copying");
    int ran = 0;
    m_pOwner->CallAfter([&ran] { ++ran; });
    m_pOwner->CallAfter([&ran] { ++ran; });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(popup.PumpMessages());
    // One call has emptied the queue. The next finds nothing to do and must return without waiting
    // for an event.
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(popup.PumpMessages());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(ProgressPopupTest, PumpIfDuePumpsOncePerIntervalAndEndModalKeepsTheWindow)
{
    CProgressPopup popup;
    ASSERT_TRUE(popup.RunModal("Filtering"));
    int ran = 0;
    m_pOwner->CallAfter([&ran] { ++ran; });
    // Taken before the pump: the popup's own clock starts no earlier.
    const auto pumped = std::chrono::steady_clock::now();
    // The first call after RunModal pumps at once, with no interval to wait for.
    EXPECT_TRUE(popup.PumpIfDue());
    EXPECT_EQ(ran, 1);
    m_pOwner->CallAfter([&ran] { ++ran; });
    EXPECT_TRUE(popup.PumpIfDue());
    // On a slow machine the interval may already have run out, and the second call is then right
    // to pump. The count is checked only when that can't have happened.
    if (std::chrono::steady_clock::now() - pumped < CProgressPopup::kPumpInterval)
    {
        EXPECT_EQ(ran, 1);
    }
    std::this_thread::sleep_for(CProgressPopup::kPumpInterval + std::chrono::milliseconds(10));
    EXPECT_TRUE(popup.PumpIfDue());
    EXPECT_EQ(ran, 2);

    // Between the pages of a scan the popup is hidden and the program usable;
    // the next page takes the same window again.
    wxWindow* window = popup.GetWindow();
    // EndModal hides the popup and enables the owner but keeps the window for the next RunModal;
    // DestroyWindow gives the window up as well.
    popup.EndModal();
    EXPECT_FALSE(popup.IsVisible());
    EXPECT_TRUE(m_pOwner->IsEnabled());
    ASSERT_TRUE(popup.RunModal("Filtering"));
    popup.SetPos(5);
    EXPECT_EQ(popup.GetWindow(), window);
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_FALSE(m_pOwner->IsEnabled());
    popup.DestroyWindow();
    EXPECT_TRUE(m_pOwner->IsEnabled());
}

TEST_F(ProgressPopupTest, CancelledModalPopupClosesAndDestroyEnablesTheProgramAgain)
{
    // The viewer and any other window are disabled while the popup runs modally;
    // a window that was disabled before stays disabled afterwards.
    auto* viewer = new wxFrame(nullptr, wxID_ANY, "Viewer", wxPoint(50, 50), wxSize(200, 200));
    viewer->Show();
    auto* disabled = new wxFrame(nullptr, wxID_ANY, "Off", wxPoint(60, 60), wxSize(100, 100));
    disabled->Show();
    disabled->Disable();
    AppServices().m_GetViewerWindow = [viewer] { return viewer; };
    {
        auto popup = std::make_unique<CProgressPopup>();
        ASSERT_TRUE(popup->Create(m_pOwner, "Merging"));
        ASSERT_TRUE(popup->RunModal());
        EXPECT_TRUE(popup->IsModal());
        EXPECT_FALSE(m_pOwner->IsEnabled());
        EXPECT_FALSE(viewer->IsEnabled());
        EXPECT_TRUE(popup->GetWindow()->IsEnabled());

        // In modal use a cancel destroys the window, while the object and its m_bCancelled stay
        // for the caller to read.
        ClickCancel(*popup);
        EXPECT_TRUE(popup->m_bCancelled);
        EXPECT_FALSE(popup->HasWindow());
        // Still disabled until the caller is done with the popup.
        EXPECT_FALSE(m_pOwner->IsEnabled());
        popup.reset();
    }
    EXPECT_TRUE(m_pOwner->IsEnabled());
    EXPECT_TRUE(viewer->IsEnabled());
    // The popup may enable only the windows it disabled itself; enabling all top-level windows
    // would wake this one too.
    EXPECT_FALSE(disabled->IsEnabled());
    viewer->Destroy();
    disabled->Destroy();
}

TEST_F(ProgressPopupTest, RunModalWithoutWindowCreatesOneForTheMainWindow)
{
    CProgressPopup popup;
    ASSERT_TRUE(popup.RunModal("Sorting"));
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_EQ(popup.GetWindow()->GetLabel(), "Sorting");
    EXPECT_FALSE(m_pOwner->IsEnabled());
    popup.DestroyWindow();
    EXPECT_FALSE(popup.HasWindow());
    EXPECT_TRUE(m_pOwner->IsEnabled());
}

TEST_F(ProgressPopupTest, PositionIsRememberedAndOffScreenPointsAreCentred)
{
    wxRect screen = wxDisplay(0u).GetGeometry();
    // Off the screen: centred on the owner.
    WriteSetting(settings::ProgressX, screen.GetRight() + 5000);
    // Y is an ordinary value here: one coordinate off the screen is enough to centre the popup in
    // both directions.
    WriteSetting(settings::ProgressY, 100);
    {
        CProgressPopup popup(m_pOwner, "Centred");
        wxRect rc = popup.GetWindow()->GetRect();
        wxRect owner = m_pOwner->GetRect();
        // Halving whole pixels loses up to one on either side, hence the tolerance of 2.
        EXPECT_NEAR(rc.x + rc.width / 2, owner.x + owner.width / 2, 2);
        EXPECT_NEAR(rc.y + rc.height / 2, owner.y + owner.height / 2, 2);
    }
    // A popup the user did not move stores nothing.
    EXPECT_EQ(ReadSetting(settings::ProgressX, -1), screen.GetRight() + 5000);

    WriteSetting(settings::ProgressX, 40);
    WriteSetting(settings::ProgressY, 60);
    // Created after the two settings above are written, so that only the popup's own write is
    // counted.
    CProfileWriteCounter writes;
    {
        CProgressPopup popup(m_pOwner, "Placed");
        EXPECT_EQ(popup.GetWindow()->GetPosition(), wxPoint(40, 60));
        popup.GetWindow()->Move(70, 90);
        // Cancel saves where it was moved, both corners in one write; the
        // destruction that follows has nothing new to save.
        ClickCancel(popup);
        EXPECT_EQ(ReadSetting(settings::ProgressX, -1), 70);
        EXPECT_EQ(ReadSetting(settings::ProgressY, -1), 90);
    }
    EXPECT_EQ(writes.Count(), 1);
}

// Gives the thread tests the same set-up under a suite name of their own.
class ProgressThreadTest : public ProgressPopupTest
{
};

TEST_F(ProgressThreadTest, PopupFollowsPercentPositionAndQuit)
{
    AppServices().m_GetViewerWindow = nullptr;
    // Declared before the thread object and so destroyed after it, because the thread object is
    // given its address.
    std::atomic<bool> cancel{false};
    CProgressThread thread(&cancel);
    ASSERT_TRUE(thread.IsRunning());

    // No popup for a text without a positive percentage.
    thread.PostThreadMessage(CProgressThread::MSG_TEXT, 0,
                             reinterpret_cast<LPARAM>("Receiving data"));
    thread.PostThreadMessage(CProgressThread::MSG_POSITION, 0, 0);
    PumpPending();
    EXPECT_EQ(thread.GetPopup(), nullptr);

    thread.PostThreadMessage(CProgressThread::MSG_TEXT, 45,
                             reinterpret_cast<LPARAM>("Receiving data"));
    ASSERT_TRUE(PumpUntil([&] { return thread.GetPopup() != nullptr; }));
    CProgressPopup* popup = thread.GetPopup();
    EXPECT_TRUE(popup->IsVisible());
    EXPECT_EQ(popup->GetText(), "Receiving data 45%...");
    EXPECT_EQ(popup->GetWindow()->GetLabel(), res::String(122));
    // No viewer: the popup has no owner at all.
    EXPECT_EQ(popup->GetWindow()->GetParent(), nullptr);

    // MSG_POSITION carries its value in LPARAM. MSG_TEXT has the percentage in WPARAM and the
    // text, or a resource id, in LPARAM.
    thread.PostThreadMessage(CProgressThread::MSG_POSITION, 0, 30);
    PumpUntil([&] { return popup->GetPos() == 30; });
    EXPECT_EQ(popup->GetPos(), 30);
    // Reaching 100 hides the popup but doesn't delete it, so the same object can be shown again by
    // the next text.
    thread.PostThreadMessage(CProgressThread::MSG_POSITION, 0, 100);
    PumpUntil([&] { return !popup->IsVisible(); });
    EXPECT_FALSE(popup->IsVisible());
    // A string resource id as the text, from another thread.
    std::thread client([&] { thread.PostThreadMessage(CProgressThread::MSG_TEXT, 50, 122); });
    // The main thread runs no events while it waits here, so a post that waited for its message to
    // be handled would never return.
    client.join();
    PumpUntil([&] { return popup->IsVisible(); });
    EXPECT_TRUE(popup->IsVisible());
    EXPECT_EQ(popup->GetText(), "Progress 50%...");

    popup->GetWindow()->Move(33, 44);
    // The WPARAM of the quit becomes the exit code, and later posts are refused. Once the thread
    // has ended its popup is gone, so the local pointer must not be used after that.
    EXPECT_TRUE(thread.PostThreadMessage(CProgressThread::MSG_QUIT, 7, 0));
    EXPECT_FALSE(thread.PostThreadMessage(CProgressThread::MSG_REPAINT, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(thread.GetExitCode(), 7);
    EXPECT_EQ(thread.GetPopup(), nullptr);
    EXPECT_EQ(ReadSetting(settings::ProgressX, -1), 33);
    EXPECT_EQ(ReadSetting(settings::ProgressY, -1), 44);
    EXPECT_FALSE(cancel.load());
}

TEST_F(ProgressThreadTest, CancelRaisesTheClientFlagAndKeepsThePopupDown)
{
    AppServices().m_GetViewerWindow = [this] { return m_pOwner; };
    std::atomic<bool> cancel{false};
    CProgressThread thread(&cancel);
    thread.PostThreadMessage(CProgressThread::MSG_TEXT, 10, reinterpret_cast<LPARAM>("Scanning"));
    ASSERT_TRUE(PumpUntil([&] { return thread.GetPopup() != nullptr; }));
    EXPECT_EQ(thread.GetPopup()->GetWindow()->GetParent(), m_pOwner);

    ClickCancel(*thread.GetPopup());
    EXPECT_TRUE(cancel.load());
    EXPECT_FALSE(thread.GetPopup()->IsVisible());

    // Later progress neither shows the cancelled popup again nor lowers the flag.
    thread.PostThreadMessage(CProgressThread::MSG_TEXT, 60, reinterpret_cast<LPARAM>("Scanning"));
    thread.PostThreadMessage(CProgressThread::MSG_POSITION, 0, 70);
    thread.PostThreadMessage(CProgressThread::MSG_REPAINT, 0, 0);
    PumpPending();
    // The second round runs what the first may have queued.
    PumpPending();
    ASSERT_NE(thread.GetPopup(), nullptr);
    EXPECT_FALSE(thread.GetPopup()->IsVisible());
    EXPECT_TRUE(cancel.load());
}

TEST_F(ProgressThreadTest, DestroyingTheObjectEndsThePopup)
{
    std::atomic<bool> cancel{false};
    {
        // Nothing pumps events inside this block, so the text is still queued when the destructor
        // runs.
        CProgressThread thread(&cancel);
        thread.PostThreadMessage(CProgressThread::MSG_TEXT, 5,
                                 reinterpret_cast<LPARAM>("Scanning"));
    }
    // The queued messages and the implied quit still run on the main thread,
    // and the flag of the client that is gone is not touched.
    auto popups = []
    {
        int n = 0;
        // Popups are recognised by their caption, since the object that could hand out a pointer
        // is gone.
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetLabel() == res::String(122))
                ++n;
        return n;
    };
    EXPECT_TRUE(PumpUntil([&] { return popups() == 0; }, 3000));
    EXPECT_FALSE(cancel.load());
}

TEST_F(ProgressThreadTest, ClientFlagIsLeftAloneOnceTheThreadObjectIsGone)
{
    auto cancel = std::make_unique<std::atomic<bool>>(false);
    auto thread = std::make_unique<CProgressThread>(cancel.get());
    thread->PostThreadMessage(CProgressThread::MSG_TEXT, 5, reinterpret_cast<LPARAM>("Scanning"));
    ASSERT_TRUE(PumpUntil([&] { return thread->GetPopup() != nullptr; }));
    CProgressPopup* popup = thread->GetPopup();
    // Marks the popup as cancelled directly, without a click. No events run between this and the
    // reset, so the object goes while the cancel is still fresh.
    popup->m_bCancelled = true;
    thread.reset();
    // Set to a value the thread never writes: a write after the reset shows.
    cancel->store(false);
    // Gives a late write the chance to happen. The flag still exists, so such a write would show
    // as true below.
    PumpPending();
    PumpPending();
    EXPECT_FALSE(cancel->load());
}

} // namespace
