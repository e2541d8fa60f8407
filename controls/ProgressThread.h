#pragma once
// The progress display of a client that cannot pump events itself (the WIA
// transfer). The client posts the thread messages below from any thread; they
// are queued and handled in order on the main thread, which owns the popup
// (GTK allows windows on the main thread only). When the user cancels, the
// client's cancel flag is raised.
//
// The client owns the object and posts WM_QUIT when it is done; posting after
// that, or destroying the object early, is harmless.

#include "platform/messages/RegisteredMessages.h"

#include <atomic>
#include <memory>

class CProgressPopup;

class CProgressThread
{
  public:
    // The thread messages.
    static constexpr unsigned WM_QUIT = 0x0012;
    static constexpr unsigned WM_USER = 0x0400;
    enum : unsigned
    {
        // wParam percent, lParam the text: a string resource id below 65536 or
        // a const char* (UTF-8) that outlives the thread. Shows
        // "<text> <percent>%..." once the percent is above 0.
        MSG_TEXT = WM_USER,
        // lParam the bar position: 0 or below is ignored, 100 hides the popup.
        MSG_POSITION = WM_USER + 1,
        // Repaints a visible popup.
        MSG_REPAINT = WM_USER + 2,
        // wParam the exit code; ends the thread and its popup.
        MSG_QUIT = WM_QUIT,
    };

    // pCancelFlag belongs to the client and must outlive the thread; it only
    // ever goes from false to true.
    explicit CProgressThread(std::atomic<bool>* pCancelFlag);
    // Ends the thread with exit code 0 when the client has not posted WM_QUIT.
    ~CProgressThread();
    CProgressThread(const CProgressThread&) = delete;
    CProgressThread& operator=(const CProgressThread&) = delete;

    // Safe from any thread; never waits for the main thread. FALSE once
    // WM_QUIT was posted.
    bool PostThreadMessage(unsigned uMessage, WPARAM wParam = 0, LPARAM lParam = 0);

    // TRUE until WM_QUIT has been handled.
    bool IsRunning() const;
    int GetExitCode() const;

    // Main thread only: the popup while it exists, else null.
    CProgressPopup* GetPopup() const;

    // The text shown for a text message (tests and the message handler).
    static wxString FormatProgressText(const wxString& strText, unsigned uPercent);

  private:
    struct CState;
    std::shared_ptr<CState> m_pState;
};
