/*
 * Shows a progress window that a long job drives from its own code: the job sets text and
 * position, and calls PumpMessages or PumpIfDue between steps to let the user act. The Cancel
 * button, a close request, and Esc when asked for all end in Cancel, which sets m_bCancelled for
 * the pump calls to report. RunModal does not wait; it disables the other windows until EndModal
 * or DestroyWindow drops the disabler. The popup object and its window can outlive each other, so
 * CloseWindow cuts the link on both sides before the window is destroyed.
 */
#include "controls/ProgressPopup.h"

#include "core/AppServices.h"
#include "core/Profile.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// The popup's window. It only forwards the user's actions to its popup object,
// which may be gone already (then the window only waits to be destroyed).
class CProgressPopupWnd : public wxDialog
{
  public:
    CProgressPopupWnd(CProgressPopup* pPopup, wxWindow* pOwner, const wxString& strTitle,
                      bool bSmooth, bool bHideCancel)
        : m_pPopup(pPopup)
    {
        // Caption only: no system menu, so no close box.
        long style = wxCAPTION;
        // Without this style wxWidgets may pick a parent for the dialog by itself.
        if (!pOwner)
            style |= wxDIALOG_NO_PARENT;
        // On failure the child pointers stay null, which CreateWindow checks through m_pBar.
        if (!wxDialog::Create(pOwner, wxID_ANY, strTitle, wxPoint(0, 0), wxSize(390, 130), style))
            return;
        // Esc cancels only through PumpMessages, when its caller asks for it.
        SetEscapeId(wxID_NONE);
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        m_pText = new wxStaticText(this, CProgressPopup::ID_TEXT, wxString(), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_LEFT | wxST_NO_AUTORESIZE);
        m_pText->SetFont(font);
        m_pBar = new wxGauge(this, CProgressPopup::ID_BAR, 100, wxDefaultPosition, wxDefaultSize,
                             wxGA_HORIZONTAL | (bSmooth ? wxGA_SMOOTH : 0));
        m_pCancel = new wxButton(this, CProgressPopup::ID_CANCEL, res::String(163));
        m_pCancel->SetFont(font);
        m_pCancel->SetDefault();
        if (bHideCancel)
            m_pCancel->Hide();
        Arrange(font, !bHideCancel);

        // The application-starting cursor, but the ordinary arrow over Cancel.
        SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
        m_pText->SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
        m_pBar->SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
        m_pCancel->SetCursor(*wxSTANDARD_CURSOR);

        m_pCancel->Bind(wxEVT_BUTTON,
                        [this](wxCommandEvent&)
                        {
                            if (m_pPopup)
                                m_pPopup->Cancel();
                        });
        // A close request from the window manager counts as Cancel.
        Bind(wxEVT_CLOSE_WINDOW,
             [this](wxCloseEvent& e)
             {
                 // Vetoed because the popup decides what happens to its window: Cancel hides it,
                 // and destroys it only when modal.
                 if (e.CanVeto())
                     e.Veto();
                 if (m_pPopup)
                     m_pPopup->Cancel();
             });
    }

    wxStaticText* m_pText = nullptr;
    wxGauge* m_pBar = nullptr;
    wxButton* m_pCancel = nullptr;
    CProgressPopup* m_pPopup;

  private:
    void Arrange(const wxFont& font, bool bCancelShown)
    {
        wxClientDC dc(this);
        dc.SetFont(font);
        wxCoord w = 0, h = 0;
        // Four lines of text set the height, so the window keeps its size whatever text is shown
        // later.
        dc.GetMultiLineTextExtent("M\nM\nM\nM", &w, &h);
        int textHeight = h;

        int edgeX = wxSystemSettings::GetMetric(wxSYS_EDGE_X, this);
        int edgeY = wxSystemSettings::GetMetric(wxSYS_EDGE_Y, this);
        if (edgeX <= 0)
            edgeX = 2;
        if (edgeY <= 0)
            edgeY = 2;
        wxCoord cw = 0, ch = 0;
        dc.GetTextExtent(m_pCancel->GetLabel() + "  ", &cw, &ch);
        // With edges of 2 and a label of 40 by 15, padding included, the button is 8 + 40 + 17 =
        // 65 wide and 6 + 15 + 4 = 25 high.
        wxSize button(4 * edgeX + cw + 17, 3 * edgeY + ch + 4);
        // The theme's own padding may need more room than the classic formula gives.
        button.IncTo(m_pCancel->GetBestSize());
        m_pCancel->SetMinSize(button);
        m_pText->SetMinSize(wxSize(CProgressPopup::kTextWidth, textHeight));
        // The width of -1 leaves the bar to the sizer, which stretches it over the room beside the
        // button. A button 25 high with an edge of 2 gives a bar 21 high.
        m_pBar->SetMinSize(wxSize(-1, std::max(button.y - 2 * edgeY, 4)));

        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(m_pBar, 1, wxALIGN_CENTER_VERTICAL);
        if (bCancelShown)
        {
            row->AddSpacer(10);
            row->Add(m_pCancel, 0, wxALIGN_CENTER_VERTICAL);
        }
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(m_pText, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        column->AddSpacer(10);
        column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        SetSizer(column);
        // 310 wide: 10 + the text + 10; 30 higher than the text and the button.
        SetClientSize(CProgressPopup::kTextWidth + 20, textHeight + button.y + 30);
        Layout();
        if (bCancelShown)
            m_pCancel->SetFocus();
    }
};

namespace
{

wxWindow* MainWindow()
{
    return GetMainWindow();
}

// Sees every event while PumpMessages dispatches: Esc and clicks on the
// popup's own window become Cancel, as the popup's caller asked.
class CPumpFilter : public wxEventFilter
{
  public:
    CPumpFilter(CProgressPopup& popup, bool bEscCancels)
        : m_Popup(popup), m_bEscCancels(bEscCancels)
    {
        // The filter is registered for just the lifetime of this object, so it goes away however
        // PumpMessages is left.
        wxEvtHandler::AddFilter(this);
    }
    ~CPumpFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        wxEventType type = event.GetEventType();
        if (m_bEscCancels &&
            (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN || type == wxEVT_CHAR))
        {
            // One key press can arrive as several of these event types. The first one cancels;
            // with m_bCancelled set, later ones pass through as ordinary keys.
            if (static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE && !m_Popup.m_bCancelled)
            {
                m_Popup.Cancel();
                return Event_Processed;
            }
        }
        else if (type == wxEVT_LEFT_UP && event.GetEventObject() &&
                 event.GetEventObject() == m_Popup.GetWindow())
        {
            // Only events of the popup window itself come here, so the position is in its client
            // coordinates, the same as the rectangle of Cancel. Clicks delivered to the button
            // itself arrive as wxEVT_BUTTON instead.
            auto& mouse = static_cast<wxMouseEvent&>(event);
            wxWindow* wnd = m_Popup.GetWindow();
            wxWindow* cancel = wnd->FindWindow(CProgressPopup::ID_CANCEL);
            if (cancel && cancel->IsShown() && cancel->GetRect().Contains(mouse.GetPosition()))
                m_Popup.Cancel();
            return Event_Processed;
        }
        return Event_Skip;
    }

  private:
    CProgressPopup& m_Popup;
    bool m_bEscCancels;
};

} // namespace

CProgressPopup::CProgressPopup() = default;

CProgressPopup::CProgressPopup(wxWindow* pOwner, const wxString& strTitle, bool bSmooth)
{
    Create(pOwner, strTitle, bSmooth, false);
}

CProgressPopup::~CProgressPopup()
{
    DestroyWindow();
}

wxWindow* CProgressPopup::GetWindow() const
{
    return m_pWnd.get();
}

bool CProgressPopup::Create(wxWindow* pOwner, const wxString& strTitle, bool bSmooth,
                            bool bHideCancel)
{
    return CreateWindow(pOwner, true, strTitle, bSmooth, bHideCancel);
}

bool CProgressPopup::CreateUnowned(const wxString& strTitle, bool bSmooth, bool bHideCancel)
{
    return CreateWindow(nullptr, false, strTitle, bSmooth, bHideCancel);
}

bool CProgressPopup::CreateWindow(wxWindow* pOwner, bool bDefaultOwner, const wxString& strTitle,
                                  bool bSmooth, bool bHideCancel)
{
    // A second call succeeds without change: the existing window keeps its title, owner and style.
    if (m_pWnd)
        return true;
    // CreateUnowned passes false for bDefaultOwner, so that its null owner stays null.
    if (!pOwner && bDefaultOwner)
        pOwner = MainWindow();
    wxString title = strTitle.empty() ? res::String(5) : strTitle;
    auto* wnd = new CProgressPopupWnd(this, pOwner, title, bSmooth, bHideCancel);
    if (!wnd->GetHandle() || !wnd->m_pBar)
    {
        // The link is cut first, so the failed window cannot call back into this popup while it
        // waits to be destroyed.
        wnd->m_pPopup = nullptr;
        wnd->Destroy();
        return false;
    }
    // Set before the calls below, as RestorePosition and Show do nothing without a window.
    m_pWnd = wnd;
    // The range is at least 1, even when both limits are equal or reversed.
    wnd->m_pBar->SetRange(std::max(m_iUpper - m_iLower, 1));
    RestorePosition();
    Show();
    return true;
}

bool CProgressPopup::RunModal(const wxString& strTitle, bool bSmooth, bool bHideCancel)
{
    if (!m_pWnd && !Create(nullptr, strTitle, bSmooth, bHideCancel))
        return false;
    // A second call while modal must not make another disabler. Control returns to the caller at
    // once, which goes on with its work and pumps messages itself.
    if (!m_bModal)
    {
        // Every other top-level window, the viewer included; each one that was
        // enabled is enabled again at the end, the others stay as they were.
        m_pDisabler = std::make_unique<wxWindowDisabler>(m_pWnd.get());
        m_pWnd->Enable();
        m_bModal = true;
    }
    return true;
}

void CProgressPopup::RestorePosition()
{
    if (!m_pWnd)
        return;
    // The default of -1 stands for no saved position and leads to centring below.
    int x = ReadSetting(settings::ProgressX, -1);
    int y = ReadSetting(settings::ProgressY, -1);
    // A point off every screen (a smaller screen, a removed monitor) is not used.
    if (x < 0 || y < 0 || wxDisplay::GetFromPoint(wxPoint(x, y)) == wxNOT_FOUND)
    {
        if (m_pWnd->GetParent())
            m_pWnd->CentreOnParent();
        else
            m_pWnd->CentreOnScreen();
        // Read back from the window rather than taken from the request, since SavePosition
        // compares with it to tell whether the user moved the popup.
        m_ptPlaced = m_pWnd->GetPosition();
        return;
    }
    m_pWnd->Move(x, y);
    m_ptPlaced = m_pWnd->GetPosition();
}

void CProgressPopup::SavePosition()
{
    if (!m_pWnd || !m_bRememberPosition)
        return;
    const wxPoint pt = m_pWnd->GetPosition();
    if (pt == m_ptPlaced)
        return;
    // Both corners in one write of the profile.
    CSettingsBatch batch;
    WriteSetting(settings::ProgressX, pt.x);
    WriteSetting(settings::ProgressY, pt.y);
    m_ptPlaced = pt;
}

void CProgressPopup::SetRange(int iLower, int iUpper, int iStep)
{
    if (!m_pWnd)
        return;
    m_iLower = iLower;
    m_iUpper = iUpper;
    m_iStep = iStep;
    m_pWnd->m_pBar->SetRange(std::max(iUpper - iLower, 1));
    // The bar counts from 0, so the lower limit is subtracted: limits 10 and 60 with position 35
    // give a range of 50 and a value of 25. A position outside the limits is shown at the nearer
    // end.
    m_pWnd->m_pBar->SetValue(std::clamp(m_iPos - iLower, 0, std::max(iUpper - iLower, 1)));
}

int CProgressPopup::SetPos(int iPos)
{
    int previous = m_iPos;
    if (!m_pWnd)
        return previous;
    // A hidden popup comes back with each new position.
    Show();
    m_iPos = iPos;
    // Only the bar is clamped; m_iPos keeps the value as given, so StepIt can count on past the
    // upper limit.
    m_pWnd->m_pBar->SetValue(std::clamp(iPos - m_iLower, 0, std::max(m_iUpper - m_iLower, 1)));
    return previous;
}

int CProgressPopup::StepIt()
{
    if (!m_pWnd)
        return m_iPos;
    return SetPos(m_iPos + m_iStep);
}

void CProgressPopup::SetText(const char* pszFormat, ...)
{
    if (!m_pWnd || !pszFormat)
        return;
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    // The first vsnprintf only measures the text and uses up its argument list, so it works on a
    // copy and leaves args for the second.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    std::string text;
    if (n > 0)
    {
        // One byte more than the length, for the terminating zero that vsnprintf writes and the
        // text leaves out.
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), pszFormat, args);
        text.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    wxString value = wxString::FromUTF8(text);
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8. Those are then taken one
    // character per byte, so that the message still shows something.
    if (value.empty() && !text.empty())
        value = wxString::From8BitData(text.data(), text.size());
    SetText(value);
}

void CProgressPopup::SetText(const wxString& strText)
{
    if (!m_pWnd)
        return;
    // SetLabelText: no mnemonic prefix, "&" stays visible.
    m_pWnd->m_pText->SetLabelText(strText.Left(kMaxText));
}

wxString CProgressPopup::GetText() const
{
    return m_pWnd ? m_pWnd->m_pText->GetLabelText() : wxString();
}

bool CProgressPopup::IsVisible() const
{
    return m_pWnd && m_pWnd->IsShown();
}

void CProgressPopup::Show()
{
    if (!m_pWnd || m_pWnd->IsShown())
        return;
    // The keyboard focus stays where it was. The repaint follows at once because the busy caller
    // may not return to the event loop soon.
    m_pWnd->ShowWithoutActivating();
    Repaint();
}

void CProgressPopup::Hide()
{
    if (!m_pWnd || !m_pWnd->IsShown())
        return;
    m_pWnd->Hide();
}

void CProgressPopup::Repaint()
{
    if (!m_pWnd || !m_pWnd->IsShown())
        return;
    m_pWnd->Refresh();
    m_pWnd->Update();
}

bool CProgressPopup::PumpMessages(bool bEscCancels)
{
    // The result is true while the job may go on and false once it is cancelled. Without an
    // application object there is nothing to pump.
    if (m_bCancelled || !wxTheApp)
        return !m_bCancelled;
    CPumpFilter filter(*this, bEscCancels);
    while (!m_bCancelled)
    {
        // The active loop is asked for again at each turn, since a dispatched event may change it.
        // Dispatch is called only with an event waiting, so this does not block; when nothing is
        // left the loop ends.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && loop->Pending())
            loop->Dispatch();
        else if (wxTheApp->HasPendingEvents())
            wxTheApp->ProcessPendingEvents();
        else
            break;
    }
    return !m_bCancelled;
}

bool CProgressPopup::PumpIfDue(bool bEscCancels)
{
    const auto now = std::chrono::steady_clock::now();
    // Between pumps the call costs little more than reading the clock, so a job can make it at
    // every small step. A cancel that came in meanwhile is still reported.
    if (now - m_LastPump < kPumpInterval)
        return !m_bCancelled;
    m_LastPump = now;
    return PumpMessages(bEscCancels);
}

void CProgressPopup::Cancel()
{
    // The position must be saved first, while the window still exists: a modal popup loses it
    // below.
    SavePosition();
    m_bCancelled = true;
    Hide();
    // A modal popup closes its window; the windows it disabled come back when
    // the caller is done with the popup (DestroyWindow).
    if (m_bModal)
        CloseWindow();
    // Called last, so the callback finds the popup hidden and m_bCancelled set.
    if (m_OnCancel)
        m_OnCancel();
}

void CProgressPopup::CloseWindow()
{
    if (!m_pWnd)
        return;
    // A local copy is kept because m_pWnd is cleared first; from then on the popup's other methods
    // treat the window as gone. Clearing m_pPopup stops late events from reaching a popup that may
    // already be destroyed.
    CProgressPopupWnd* wnd = m_pWnd.get();
    m_pWnd = nullptr;
    wnd->m_pPopup = nullptr;
    wnd->Hide();
    // Deferred by the toolkit: this may run inside the window's own handler.
    wnd->Destroy();
}

void CProgressPopup::EndModal()
{
    // The window is hidden but kept, so its text and position stay available, and RunModal can use
    // it again.
    Hide();
    if (!m_bModal)
        return;
    m_bModal = false;
    m_pDisabler.reset();
}

void CProgressPopup::DestroyWindow()
{
    // Also runs from the destructor. Calling it again does no harm, as each step checks whether
    // there is still something to undo.
    SavePosition();
    if (m_bModal)
    {
        m_bModal = false;
        // The other windows are enabled before the main window is raised, so that it comes to the
        // front ready for input.
        m_pDisabler.reset();
        if (wxWindow* main = MainWindow())
        {
            if (main->IsShown())
                main->Raise();
        }
    }
    CloseWindow();
}
