#pragma once
// Registered window messages. The same name gives the same event type in every
// module; parameters travel as the two message words, the result back to the sender.

#include <cstdint>
#include <wx/event.h>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class CRegisteredMessageEvent : public wxEvent
{
  public:
    CRegisteredMessageEvent(wxEventType type = wxEVT_NULL, WPARAM wParam = 0, LPARAM lParam = 0)
        : wxEvent(0, type), m_wParam(wParam), m_lParam(lParam)
    {
    }
    wxEvent* Clone() const override { return new CRegisteredMessageEvent(*this); }

    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_lResult = 0;
};

using CRegisteredMessageTag = wxEventTypeTag<CRegisteredMessageEvent>;

// Returns the event type for a message name, registering it on first use. Thread-safe.
wxEventType RegisterWindowMessage(const char* name);
// Typed form for Bind: handler.Bind(RegisteredMessage("WM_KEYPRESS"), &C::OnKey, this).
CRegisteredMessageTag RegisteredMessage(const char* name);

// Delivers the message at once on the calling (UI) thread and returns the
// handler's result; 0 when nobody handled it.
LRESULT SendRegisteredMessage(wxEvtHandler* target, wxEventType type, WPARAM wParam = 0,
                              LPARAM lParam = 0);
// Queues the message for the target's next event loop pass; safe from any thread.
void PostRegisteredMessage(wxEvtHandler* target, wxEventType type, WPARAM wParam = 0,
                           LPARAM lParam = 0);
