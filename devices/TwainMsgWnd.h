#pragma once
// The hidden window the manager and the source post their notices to. Every
// event it is given passes through the session first (its pre-translation);
// the source's own never reach ordinary dispatch. Destroying the window
// deletes the session held by its owner: a session never outlives its window.

#include "platform/twain/Twain.h"

#include <memory>
#include <wx/frame.h>

class CTwainSession;

class CTwainMsgWnd : public wxFrame
{
  public:
    explicit CTwainMsgWnd(std::unique_ptr<CTwainSession>* ppTwain);
    ~CTwainMsgWnd() override;

    // Makes the window (never shown); pOwner is the window that owns the pair.
    bool Create(wxWindow* pOwner);
    // TRUE when the session took the message.
    virtual bool PreTranslateMessage(TW_WINMSG* pMsg);
    // Deletes the session at once; the window itself goes at the next idle time.
    bool Destroy() override;

    wxWindow* m_pOwner = nullptr;
    std::unique_ptr<CTwainSession>* m_ppTwain = nullptr;

  protected:
    bool TryBefore(wxEvent& event) override;
};
