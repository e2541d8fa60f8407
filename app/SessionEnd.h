#pragma once
// CSessionEnd: the end of the user's session (logout, shutdown: SIGTERM) with
// any number of modal dialogs open. Every modal dialog is tracked as it opens;
// at the end they are cancelled one after the other, innermost first, each
// returning through the code that opened it, and none opens any more. Only
// then does the end action run (closing the main sheet), so that no window
// is deleted while a dialog on a page's stack still uses it.

#include <functional>
#include <vector>
#include <wx/modalhook.h>

class wxDialog;

class CSessionEnd : public wxModalDialogHook
{
  public:
    CSessionEnd();
    ~CSessionEnd() override;

    // Starts the end: cancels the open dialogs, then runs endAction once.
    void Begin(std::function<void()> endAction);
    bool Ending() const { return m_bEnding; }
    // The modal dialogs open now, innermost last.
    const std::vector<wxDialog*>& OpenDialogs() const { return m_OpenDialogs; }

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    // Cancels the innermost dialog, or runs the end action when none is open.
    void Step();

    std::vector<wxDialog*> m_OpenDialogs;
    bool m_bEnding = false;
    bool m_bStepQueued = false;
    std::function<void()> m_EndAction;
};
