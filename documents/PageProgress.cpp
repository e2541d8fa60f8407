/*
 * Shows page progress in a modal popup: Begin opens it, Step moves it on and looks for a cancel,
 * and End closes it.
 */
#include "documents/PageProgress.h"

#include "controls/ProgressPopup.h"
#include "resources/Resources.h"

namespace
{

class CPopupPageProgress : public CPageProgress
{
  public:
    explicit CPopupPageProgress(bool bCanCancel) : m_bCanCancel(bCanCancel) {}
    void Begin(int iPages) override
    {
        m_Popup.RunModal(res::String(122), false, !m_bCanCancel);
        m_Popup.SetRange(0, iPages, 1);
        SetText(1, iPages);
    }
    bool Step(int iPage, int iPages) override
    {
        m_Popup.StepIt();
        // The flag is read after the messages are handled, so that a click waiting in the queue
        // counts at this step.
        m_Popup.PumpMessages(m_bCanCancel);
        if (m_bCanCancel && m_Popup.m_bCancelled)
            return false;
        // The text counts from 1: Step(0, 5) shows page 1 of 5.
        SetText(iPage + 1, iPages);
        return true;
    }
    void End() override { m_Popup.DestroyWindow(); }

  private:
    void SetText(int iPage, int iPages)
    {
        m_Popup.SetText(
            res::Format(130, {wxString::Format("%d", iPage), wxString::Format("%d", iPages)}));
    }
    bool m_bCanCancel;
    CProgressPopup m_Popup;
};

} // namespace

std::unique_ptr<CPageProgress> MakePopupPageProgress(bool bCanCancel)
{
    return std::make_unique<CPopupPageProgress>(bCanCancel);
}
