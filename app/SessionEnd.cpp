#include "app/SessionEnd.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

CSessionEnd::CSessionEnd()
{
    Register();
}

CSessionEnd::~CSessionEnd()
{
    Unregister();
}

int CSessionEnd::Enter(wxDialog* dialog)
{
    // A dialog asked for while the session ends is answered Cancel unseen.
    if (m_bEnding)
        return wxID_CANCEL;
    m_OpenDialogs.push_back(dialog);
    return wxID_NONE;
}

void CSessionEnd::Exit(wxDialog* dialog)
{
    auto at = std::find(m_OpenDialogs.rbegin(), m_OpenDialogs.rend(), dialog);
    if (at != m_OpenDialogs.rend())
        m_OpenDialogs.erase(std::next(at).base());
    if (m_bEnding && !m_bStepQueued)
    {
        // The dialog's own code runs on first, out of its modal loop.
        m_bStepQueued = true;
        wxTheApp->CallAfter(
            [this]
            {
                m_bStepQueued = false;
                Step();
            });
    }
}

void CSessionEnd::Begin(std::function<void()> endAction)
{
    if (m_bEnding)
        return;
    m_bEnding = true;
    m_EndAction = std::move(endAction);
    Step();
}

void CSessionEnd::Step()
{
    if (m_OpenDialogs.empty())
    {
        if (m_EndAction)
        {
            auto action = std::move(m_EndAction);
            m_EndAction = nullptr;
            action();
        }
        return;
    }
    wxDialog* dialog = m_OpenDialogs.back();
    // A message box runs GTK's own dialog loop, which only a response ends.
    // dynamic_cast, not wxDynamicCast, which casts down before it checks.
    if (dynamic_cast<wxMessageDialogBase*>(dialog) && dialog->GetHandle() &&
        GTK_IS_DIALOG(dialog->GetHandle()))
        gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), GTK_RESPONSE_CANCEL);
    else if (dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
    else
    {
        // Not (or no longer) in its loop: nothing to wait for.
        m_OpenDialogs.pop_back();
        Step();
    }
}
