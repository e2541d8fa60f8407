/*
 * Carries progress reports from any thread to a popup that lives on the main thread. A posted
 * message goes into a locked queue, one pending event drains that queue on the main thread, and
 * the handler creates, updates or destroys the popup. Cancelling travels the other way, through an
 * atomic flag owned by the client. The pending event shares ownership of the state, so messages
 * are still handled after the thread object is gone.
 */
#include "controls/ProgressThread.h"

#include "controls/ProgressPopup.h"
#include "core/AppServices.h"
#include "resources/Resources.h"

#include <deque>
#include <mutex>
#include <wx/app.h>
#include <wx/thread.h>

// Must be owned by a shared_ptr, because Post calls shared_from_this. m_Lock guards the queue and
// its two flags, m_FlagLock only the cancel pointer.
struct CProgressThread::CState : std::enable_shared_from_this<CProgressThread::CState>
{
    struct CMessage
    {
        unsigned m_uMessage;
        WPARAM m_wParam;
        LPARAM m_lParam;
    };

    explicit CState(std::atomic<bool>* pCancel) : m_pCancel(pCancel) {}
    ~CState()
    {
        // The popup is a window: it may only go away on the main thread. An
        // end without WM_QUIT handled (the program is shutting down) leaks it.
        if (m_pPopup && !wxIsMainThread())
            m_pPopup.release();
    }

    bool Post(const CMessage& message)
    {
        bool schedule = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The queue closes when WM_QUIT is posted, not when it is handled, so no message can
            // stand behind it.
            if (m_bQuitPosted)
                return false;
            if (message.m_uMessage == WM_QUIT)
                m_bQuitPosted = true;
            m_Queue.push_back(message);
            // Three posts made before the drain runs queue three messages but schedule one event.
            schedule = !m_bDrainScheduled;
            m_bDrainScheduled = true;
        }
        if (schedule && wxTheApp)
        {
            // CallAfter queues an event: safe from any thread.
            std::shared_ptr<CState> self = shared_from_this();
            wxTheApp->CallAfter([self] { self->Drain(); });
        }
        return true;
    }

    void RaiseFlag()
    {
        // The store happens under the lock, so once DetachFlag has returned no late cancel can
        // write to the client's flag.
        std::lock_guard<std::mutex> lock(m_FlagLock);
        if (m_pCancel)
            m_pCancel->store(true);
    }

    // The client's flag is not touched once its owner let go of the thread.
    void DetachFlag()
    {
        std::lock_guard<std::mutex> lock(m_FlagLock);
        m_pCancel = nullptr;
    }

    void RaiseFlagWhenCancelled()
    {
        if (m_pPopup && m_pPopup->m_bCancelled)
            RaiseFlag();
    }

    // Main thread: the thread's message pump.
    void Drain()
    {
        for (;;)
        {
            CMessage message;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                if (m_Queue.empty())
                {
                    // Cleared under the same lock as the empty check. Otherwise a message posted
                    // in between would find a drain pending and stay unhandled.
                    m_bDrainScheduled = false;
                    return;
                }
                message = m_Queue.front();
                m_Queue.pop_front();
            }
            RaiseFlagWhenCancelled();
            if (!m_bRunning)
                continue;
            Handle(message);
        }
    }

    void CreatePopup()
    {
        if (m_pPopup)
            return;
        wxWindow* owner = nullptr;
        owner = GetViewerWindow();
        // Kept local until the window exists: after a failure m_pPopup stays null and the next
        // update tries again.
        auto popup = std::make_unique<CProgressPopup>();
        // Without the viewer the popup has no owner at all.
        bool created = owner ? popup->Create(owner, res::String(122), false, false)
                             : popup->CreateUnowned(res::String(122), false, false);
        if (!created)
            return;
        popup->SetRange(0, 100, 1);
        // The popup lives in this state and dies before it.
        popup->SetCancelHandler([this] { RaiseFlag(); });
        popup->Repaint();
        m_pPopup = std::move(popup);
    }

    // The popup, made when needed, unless the user cancelled it (which the
    // client's flag then learns).
    bool PopupToUpdate()
    {
        CreatePopup();
        if (!m_pPopup)
            return false;
        if (m_pPopup->m_bCancelled)
        {
            RaiseFlagWhenCancelled();
            return false;
        }
        return true;
    }

    void Handle(const CMessage& message)
    {
        switch (message.m_uMessage)
        {
        case MSG_TEXT:
        {
            unsigned percent = static_cast<unsigned>(message.m_wParam);
            // Percent 0 updates a live popup but does not create one; 5 creates it when needed.
            if (!((m_pPopup && !m_pPopup->m_bCancelled) || percent > 0))
                return;
            if (!PopupToUpdate())
                return;
            wxString text;
            // Ids and pointers share m_lParam: 0 to 65535 is read as a string id, any other value
            // as a pointer to UTF-8 text.
            if (message.m_lParam >= 0 && message.m_lParam < 65536)
                text = res::String(static_cast<unsigned>(message.m_lParam));
            else
                text = wxString::FromUTF8(reinterpret_cast<const char*>(message.m_lParam));
            m_pPopup->Show();
            m_pPopup->SetText(FormatProgressText(text, percent));
            m_pPopup->Repaint();
            return;
        }
        case MSG_POSITION:
        {
            int pos = static_cast<int>(message.m_lParam);
            if (pos <= 0)
                return;
            if (!PopupToUpdate())
                return;
            if (pos == 100)
            {
                m_pPopup->Hide();
                return;
            }
            m_pPopup->SetPos(pos);
            m_pPopup->Repaint();
            return;
        }
        case MSG_REPAINT:
            if (m_pPopup && m_pPopup->IsVisible() && !m_pPopup->m_bCancelled)
                m_pPopup->Repaint();
            return;
        case WM_QUIT:
            // The exit code is stored before m_bRunning turns false, so a thread that sees
            // IsRunning return false reads the final code.
            m_iExitCode = static_cast<int>(message.m_wParam);
            // Destroying the window saves its position.
            m_pPopup.reset();
            m_bRunning = false;
            return;
        default:
            return;
        }
    }

    std::mutex m_Lock;
    std::deque<CMessage> m_Queue;
    bool m_bDrainScheduled = false;
    bool m_bQuitPosted = false;
    std::mutex m_FlagLock;
    std::atomic<bool>* m_pCancel;
    // Main thread only from here on.
    std::unique_ptr<CProgressPopup> m_pPopup;
    std::atomic<bool> m_bRunning{true};
    std::atomic<int> m_iExitCode{0};
};

CProgressThread::CProgressThread(std::atomic<bool>* pCancelFlag)
    : m_pState(std::make_shared<CState>(pCancelFlag))
{
}

CProgressThread::~CProgressThread()
{
    // The flag is detached first because the popup may outlive this object until WM_QUIT is
    // drained. If the client has already posted WM_QUIT, the post below is refused and the
    // client's exit code stands.
    m_pState->DetachFlag();
    m_pState->Post({WM_QUIT, 0, 0});
}

bool CProgressThread::PostThreadMessage(unsigned uMessage, WPARAM wParam, LPARAM lParam)
{
    return m_pState->Post({uMessage, wParam, lParam});
}

bool CProgressThread::IsRunning() const
{
    return m_pState->m_bRunning;
}

int CProgressThread::GetExitCode() const
{
    return m_pState->m_iExitCode;
}

CProgressPopup* CProgressThread::GetPopup() const
{
    return m_pState->m_pPopup.get();
}

wxString CProgressThread::FormatProgressText(const wxString& strText, unsigned uPercent)
{
    // "Scanning" and 40 give "Scanning 40%...". The result holds a percent sign, so it must be
    // shown as plain text, not passed on as a format.
    return wxString::Format("%s %u%%...", strText, uPercent);
}
