/*
 * Maps message names to event types and delivers messages either at once, with a result, or
 * through the target's queue.
 */
#include "platform/messages/RegisteredMessages.h"

#include <map>
#include <mutex>
#include <string>

wxEventType RegisterWindowMessage(const char* name)
{
    static std::mutex lock;
    static std::map<std::string, wxEventType> registry;
    // Held over both lookup and insertion, so two threads cannot give one name two types.
    std::lock_guard<std::mutex> guard(lock);
    auto it = registry.find(name);
    if (it != registry.end())
        return it->second;
    wxEventType type = wxNewEventType();
    registry.emplace(name, type);
    return type;
}

CRegisteredMessageTag RegisteredMessage(const char* name)
{
    return CRegisteredMessageTag(RegisterWindowMessage(name));
}

LRESULT SendRegisteredMessage(wxEvtHandler* target, wxEventType type, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return 0;
    CRegisteredMessageEvent event(type, wParam, lParam);
    target->ProcessEvent(event);
    return event.m_lResult;
}

void PostRegisteredMessage(wxEvtHandler* target, wxEventType type, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return;
    // QueueEvent takes ownership, so the event must be on the heap and is not deleted here.
    target->QueueEvent(new CRegisteredMessageEvent(type, wParam, lParam));
}
