#pragma once
// Shown while an interpreter run on the main thread takes long, above the
// windows the run disabled: Stop (its button, Esc or the close box) asks the
// run to end. The run reads IsStopped as it waits.

#include <wx/dialog.h>

class CGhostscriptBusyDlg : public wxDialog
{
  public:
    explicit CGhostscriptBusyDlg(wxWindow* pParent);

    bool IsStopped() const { return m_bStopped; }

  private:
    bool m_bStopped = false;
};
