#pragma once
// CWaitDlg: the countdown between two flatbed pages of a multi-page scan
// ("Waiting for timeout"). It shows which page comes next, counts the seconds
// down and presses Scan by itself when the count reaches zero; Pause stops
// and Continue resumes the count. ShowModal answers wxID_OK (scan the next
// page) or wxID_CANCEL (stop scanning). Scan stores the dialog's top-left
// corner in "Settings"`WaitDlgX`/`WaitDlgY`; Cancel does not.

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/timer.h>

class CThemedButton;
class wxStaticText;

class CWaitDlg : public wxDialog
{
  public:
    // Control ids of the design.
    enum
    {
        IDD = 162,
        IDC_PAUSE = 1058,
        IDC_PROMPT = 1059,
        IDC_SECONDS = 1060,
        IDB_PAUSE = 161,
        IDB_CONTINUE = 155,
        IDI_WAIT = 163,
        kTimerId = 100,
    };

    CWaitDlg(wxWindow* pParent, const wxString& strPrompt, int iTimeout);

    // Starts the countdown and runs the dialog.
    int ShowModal() override;

    // One second of the countdown (the timer's handler).
    void OnTimerTick();
    // The Pause / Continue button.
    void OnPause();

    wxString GetPromptText() const;
    wxString GetSecondsText() const;
    wxString GetPauseLabel() const;
    bool IsPaused() const { return m_bPaused; }
    bool IsCounting() const { return m_Timer.IsRunning(); }
    int GetSecondsLeft() const { return m_nSecondsLeft; }

  private:
    void OnOK(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void ShowSeconds();

    wxString m_strPrompt;
    wxString m_strSeconds;
    int m_nSecondsLeft;
    bool m_bPaused = false;
    wxStaticText* m_pPrompt = nullptr;
    wxStaticText* m_wndSeconds = nullptr;
    CThemedButton* m_btnPause = nullptr;
    wxFont m_fontBold;
    wxTimer m_Timer;
};
