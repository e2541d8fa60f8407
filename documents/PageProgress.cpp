#include "documents/PageProgress.h"

#include "app/ProgressPopup.h"
#include "resources/Resources.h"

namespace
{

class CPopupPageProgress : public CPageProgress
{
  public:
    void Begin(int iPages) override
    {
        m_Popup.RunModal(res::String(122), false, false);
        m_Popup.SetRange(0, iPages, 1);
        SetText(1, iPages);
    }
    bool Step(int iPage, int iPages) override
    {
        m_Popup.StepIt();
        m_Popup.PumpMessages(true);
        if (m_Popup.m_bCancelled)
            return false;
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
    CProgressPopup m_Popup;
};

} // namespace

std::unique_ptr<CPageProgress> MakePopupPageProgress()
{
    return std::make_unique<CPopupPageProgress>();
}
