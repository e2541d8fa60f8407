/*
 * Runs a one-second timer that redraws a number and, when the count is used up, posts the same
 * button event that a click on Scan sends. The constructor shows the first number and already
 * takes it off the count; ShowModal starts the timer, OnTimerTick counts on, and OnPause stops or
 * restarts the timer without touching the count. Both a click and the posted press end in OnOK,
 * which closes the dialog and stores its position.
 */
#include "scanning/CountdownDlg.h"

#include "controls/LabelSizes.h"
#include "controls/ThemedButton.h"
#include "core/Profile.h"
#include "resources/Resources.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

CWaitDlg::CWaitDlg(wxWindow* pParent, const wxString& strPrompt, int iTimeout)
    : wxDialog(pParent, IDD, _("Waiting for timeout")), m_strPrompt(strPrompt),
      m_nSecondsLeft(iTimeout), m_Timer(this, kTimerId)
{
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    wxIcon icon = res::Icon(IDI_WAIT);
    if (icon.IsOk())
        top->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxRIGHT,
                 ConvertDialogToPixels(wxSize(11, 0)).x);

    auto* texts = new wxBoxSizer(wxVERTICAL);
    m_pPrompt = new wxStaticText(this, IDC_PROMPT, m_strPrompt);
    texts->Add(m_pPrompt, 0, wxEXPAND | wxBOTTOM, ConvertDialogToPixels(wxSize(0, 11)).y);
    auto* seconds = new wxBoxSizer(wxHORIZONTAL);
    // The fixed width, the right alignment and wxST_NO_AUTORESIZE keep the line still when the
    // count drops from two digits to one.
    m_wndSeconds =
        new wxStaticText(this, IDC_SECONDS, "00", wxDefaultPosition,
                         ConvertDialogToPixels(wxSize(13, 8)), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    seconds->Add(m_wndSeconds, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                 ConvertDialogToPixels(wxSize(4, 0)).x);
    seconds->Add(new wxStaticText(this, wxID_ANY, _("seconds remaining...")), 0,
                 wxALIGN_CENTER_VERTICAL);
    texts->Add(seconds, 0, wxBOTTOM, ConvertDialogToPixels(wxSize(0, 12)).y);
    top->Add(texts, 1, wxEXPAND);

    auto* instructions = new wxStaticText(this, wxID_ANY,
                                          _("Press Scan to immediately scan the next page, Pause "
                                            "to wait, or Cancel to stop scanning."));
    instructions->Wrap(ConvertDialogToPixels(wxSize(166, 0)).x);

    wxSize button = ConvertDialogToPixels(wxSize(50, 14));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* scan = new wxButton(this, wxID_OK, _("&Scan"), wxDefaultPosition, button);
    scan->SetDefault();
    m_btnPause = new CThemedButton(this, IDC_PAUSE, res::String(1038), wxDefaultPosition, button);
    m_btnPause->SetBitmap(IDB_PAUSE, 13, 13);
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"), wxDefaultPosition, button);
    // Pause turns into Continue: the buttons hold the longer of the two labels.
    m_btnPause->SetLabel(res::String(1037));
    FitLabels({scan, m_btnPause, cancel}, button);
    m_btnPause->SetLabel(res::String(1038));
    int gap = ConvertDialogToPixels(wxSize(8, 0)).x;
    buttons->Add(scan, 0, wxRIGHT, gap);
    buttons->Add(m_btnPause, 0, wxRIGHT, gap);
    buttons->Add(cancel);

    int margin = ConvertDialogToPixels(wxSize(7, 7)).x;
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
    all->Add(instructions, 0, wxEXPAND | wxLEFT | wxRIGHT, margin);
    all->Add(buttons, 0, wxALL, margin);
    SetSizerAndFit(all);

    Bind(wxEVT_BUTTON, &CWaitDlg::OnOK, this, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPause(); }, IDC_PAUSE);
    Bind(wxEVT_TIMER, &CWaitDlg::OnTimer, this, kTimerId);

    // The first number shows at once; the timer shows the next one a second later.
    m_strSeconds = wxString::Format("%d", m_nSecondsLeft);
    ShowSeconds();
    // With iTimeout 3 the label shows 3 and the count holds 2: the ticks show 2 and 1, and the
    // third tick finds 0 and presses Scan, three seconds after the start.
    --m_nSecondsLeft;

    m_fontBold = m_wndSeconds->GetFont();
    m_fontBold.SetWeight(wxFONTWEIGHT_BOLD);
    m_wndSeconds->SetFont(m_fontBold);

    int x = ReadSetting(settings::WaitDlgX, settings::kNotSet);
    int y = ReadSetting(settings::WaitDlgY, settings::kNotSet);
    // A position counts only when both halves are stored. Both branches come after SetSizerAndFit,
    // since centring needs the final size.
    if (x != settings::kNotSet && y != settings::kNotSet)
        Move(x, y);
    else
        CentreOnParent();
}

int CWaitDlg::ShowModal()
{
    // wxDialog::ShowModal returns only when the dialog closes, so the timer has to start first. A
    // dialog paused before it is shown stays still until Continue is pressed.
    if (!m_bPaused)
        m_Timer.Start(1000);
    return wxDialog::ShowModal();
}

void CWaitDlg::OnTimerTick()
{
    if (m_nSecondsLeft > 0)
    {
        m_strSeconds = wxString::Format("%d", m_nSecondsLeft);
        ShowSeconds();
    }
    else
    {
        // Stopped first, so that one countdown posts one press. The event is queued rather than
        // handled here, so OnOK runs after this tick has finished.
        m_Timer.Stop();
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(this);
        wxPostEvent(this, press);
    }
    --m_nSecondsLeft;
}

void CWaitDlg::OnTimer(wxTimerEvent&)
{
    OnTimerTick();
}

void CWaitDlg::OnPause()
{
    // The count is kept while paused, but Start begins a whole new second, so the part of a second
    // that had passed before the pause is waited for again.
    m_bPaused = !m_bPaused;
    if (m_bPaused)
    {
        m_Timer.Stop();
        m_btnPause->SetLabel(res::String(1037));
        m_btnPause->SetBitmap(IDB_CONTINUE, 13, 13);
    }
    else
    {
        m_Timer.Start(1000);
        m_btnPause->SetLabel(res::String(1038));
        m_btnPause->SetBitmap(IDB_PAUSE, 13, 13);
    }
}

void CWaitDlg::OnOK(wxCommandEvent&)
{
    // A press posted by the last tick may arrive after the user already
    // closed the dialog.
    if (!IsModal())
        return;
    m_Timer.Stop();
    EndModal(wxID_OK);
    // EndModal leaves the window object in place, so its position can still be read.
    wxPoint pos = GetPosition();
    CSettingsBatch batch;
    WriteSetting(settings::WaitDlgX, pos.x);
    WriteSetting(settings::WaitDlgY, pos.y);
}

void CWaitDlg::ShowSeconds()
{
    m_wndSeconds->SetLabel(m_strSeconds);
}

wxString CWaitDlg::GetPromptText() const
{
    return m_pPrompt->GetLabel();
}

wxString CWaitDlg::GetSecondsText() const
{
    return m_wndSeconds->GetLabel();
}

wxString CWaitDlg::GetPauseLabel() const
{
    return m_btnPause->GetLabel();
}
