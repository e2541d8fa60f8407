/*
 * Runs the countdown dialog in real modal loops and checks what it shows, what it answers and
 * where it stores its place. A test makes a CWaitDlg, and Run queues a lambda that starts once the
 * modal loop is turning. The first test lets the real timer run out; the others call OnTimerTick,
 * press buttons or end the dialog from inside the lambda, so they need not wait for the count. The
 * fixture's scoped profile holds the stored place, which lets one dialog's setting reach the next
 * dialog within a test.
 */
#include "scanning/CountdownDlg.h"
#include "core/Profile.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <wx/app.h>

namespace
{

class CountdownDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no dialog is made without a
        // display.
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
    }

    // Runs the dialog modally; action runs inside its modal loop.
    int Run(CWaitDlg& dlg, std::function<void(CWaitDlg&)> action)
    {
        // The call is queued before ShowModal blocks and runs when the modal loop handles pending
        // events. The dialog is captured by reference and the action by copy, so the dialog must
        // outlive the queued call.
        if (action)
            wxTheApp->CallAfter([&dlg, action] { action(dlg); });
        return dlg.ShowModal();
    }

    static void Press(CWaitDlg& dlg, int id)
    {
        // The event goes straight to the dialog's handler and is processed before Press returns,
        // so the caller can check the result on its next line.
        wxCommandEvent press(wxEVT_BUTTON, id);
        press.SetEventObject(&dlg);
        dlg.GetEventHandler()->ProcessEvent(press);
    }

    CScopedProfile m_Profile;
};

} // namespace

TEST_F(CountdownDlgTest, ATimeoutOfOneShowsOneAndPressesScanAfterASecond)
{
    CWaitDlg dlg(nullptr, "Waiting to scan page 2 of 3.", 1);
    wxString seconds;
    wxString prompt;
    // The clock starts before the dialog opens, so only a lower bound can be checked; 900 ms
    // leaves some slack below the one second.
    auto start = std::chrono::steady_clock::now();
    int answer = Run(dlg,
                     [&](CWaitDlg& d)
                     {
                         seconds = d.GetSecondsText();
                         prompt = d.GetPromptText();
                     });
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(seconds, "1");
    EXPECT_EQ(prompt, "Waiting to scan page 2 of 3.");
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_TRUE(HasSetting(settings::WaitDlgX)) << "Scan stores the place";
}

TEST_F(CountdownDlgTest, TheCountGoesDownOneSecondAtATimeAndEndsWithScan)
{
    CWaitDlg dlg(nullptr, "x", 3);
    std::vector<wxString> shown;
    int answer = Run(dlg,
                     [&](CWaitDlg& d)
                     {
                         // All three ticks happen in one queued call. The real timer's events wait
                         // for the loop meanwhile and cannot add a tick between the readings.
                         shown.push_back(d.GetSecondsText());
                         d.OnTimerTick();
                         shown.push_back(d.GetSecondsText());
                         d.OnTimerTick();
                         shown.push_back(d.GetSecondsText());
                         d.OnTimerTick(); // the count ran out: Scan is pressed
                     });
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(shown, (std::vector<wxString>{"3", "2", "1"}));
}

TEST_F(CountdownDlgTest, PauseKeepsTheCountAndContinueGoesOnFromThere)
{
    CWaitDlg dlg(nullptr, "x", 5);
    int answer = Run(dlg,
                     [&](CWaitDlg& d)
                     {
                         d.OnTimerTick();
                         d.OnTimerTick();
                         EXPECT_EQ(d.GetSecondsText(), "3");
                         Press(d, CWaitDlg::IDC_PAUSE);
                         EXPECT_TRUE(d.IsPaused());
                         EXPECT_FALSE(d.IsCounting());
                         EXPECT_EQ(d.GetPauseLabel(), "&Continue");
                         // Two ticks from 5 leave 3. The wait below has a condition that is never
                         // true, so it lasts its full 1300 ms, longer than one tick.
                         int left = d.GetSecondsLeft();
                         // Wait past the period: nothing counts while paused.
                         PumpUntil([] { return false; }, 1300);
                         EXPECT_EQ(d.GetSecondsLeft(), left);
                         EXPECT_EQ(d.GetSecondsText(), "3");
                         Press(d, CWaitDlg::IDC_PAUSE);
                         EXPECT_TRUE(d.IsCounting());
                         EXPECT_EQ(d.GetPauseLabel(), "&Pause");
                         d.OnTimerTick();
                         EXPECT_EQ(d.GetSecondsText(), "2");
                         // Two seconds are still left here. Without this the real timer would go
                         // on counting and the dialog would answer wxID_OK.
                         d.EndModal(wxID_CANCEL);
                     });
    EXPECT_EQ(answer, wxID_CANCEL);
}

TEST_F(CountdownDlgTest, ScanStoresThePlaceAndCancelDoesNot)
{
    {
        CWaitDlg dlg(nullptr, "x", 30);
        Run(dlg,
            [](CWaitDlg& d)
            {
                d.Move(123, 145);
                Press(d, wxID_OK);
            });
    }
    // The default 0 differs from both coordinates, so a setting that was not written fails the
    // check.
    EXPECT_EQ(ReadSetting(settings::WaitDlgX, 0), 123);
    EXPECT_EQ(ReadSetting(settings::WaitDlgY, 0), 145);
    {
        CWaitDlg dlg(nullptr, "x", 30);
        wxPoint opened;
        int answer = Run(dlg,
                         [&](CWaitDlg& d)
                         {
                             // The place is read before the move. The move goes to other
                             // coordinates, so a Cancel that stored them would show in the last
                             // two checks.
                             opened = d.GetPosition();
                             d.Move(300, 310);
                             d.EndModal(wxID_CANCEL);
                         });
        EXPECT_EQ(answer, wxID_CANCEL);
        EXPECT_EQ(opened, wxPoint(123, 145)) << "the next countdown opens at the stored place";
    }
    EXPECT_EQ(ReadSetting(settings::WaitDlgX, 0), 123);
    EXPECT_EQ(ReadSetting(settings::WaitDlgY, 0), 145);
}
