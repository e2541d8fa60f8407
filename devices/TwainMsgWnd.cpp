#include "devices/TwainMsgWnd.h"

#include "devices/TwainSession.h"
#include "resources/Resources.h"

namespace
{

constexpr unsigned kProductName = 105;

} // namespace

CTwainMsgWnd::CTwainMsgWnd(std::unique_ptr<CTwainSession>* ppTwain) : m_ppTwain(ppTwain)
{
}

CTwainMsgWnd::~CTwainMsgWnd()
{
    if (m_ppTwain)
        m_ppTwain->reset();
}

bool CTwainMsgWnd::Create(wxWindow* pOwner)
{
    m_pOwner = pOwner;
    // No parent: the window belongs to no other, like a window of the desktop.
    // A size of its own: the default one asks the display for its work area,
    // round trips to it at every scan, for a window never shown.
    return wxFrame::Create(
        nullptr, wxID_ANY, res::String(kProductName), wxDefaultPosition, wxSize(100, 100),
        wxBORDER_SIMPLE | wxSYSTEM_MENU | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW);
}

bool CTwainMsgWnd::Destroy()
{
    if (m_ppTwain)
    {
        m_ppTwain->reset();
        // The holder may get a new session before this window is deleted.
        m_ppTwain = nullptr;
    }
    return wxFrame::Destroy();
}

bool CTwainMsgWnd::PreTranslateMessage(TW_WINMSG* pMsg)
{
    if (!m_ppTwain || !*m_ppTwain)
        return false;
    CTwainSession* session = m_ppTwain->get();
    TW_EVENT twEvent{};
    if (!session->ProcessEvent(*pMsg, &twEvent))
        return false;
    // Neither this window nor the session is touched after this call.
    session->ProcessTwainMessage(this, m_pOwner, &twEvent);
    return true;
}

bool CTwainMsgWnd::TryBefore(wxEvent& event)
{
    // Idle and update-UI passes are the toolkit's own, not messages.
    wxEventType type = event.GetEventType();
    if (type != wxEVT_IDLE && type != wxEVT_UPDATE_UI)
    {
        TW_WINMSG msg{this, &event};
        if (PreTranslateMessage(&msg))
            return true;
    }
    return wxFrame::TryBefore(event);
}
