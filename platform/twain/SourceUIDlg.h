#pragma once
// The source's own user interface, shown when the application enables the
// source with ShowUI: Scan asks for a transfer, Cancel (or closing the window)
// asks the application to close the source. Modeless; the manager destroys it
// when the source is disabled.

#include <functional>
#include <wx/dialog.h>

class wxButton;
class wxStaticText;

namespace twain
{

class CSourceUIDlg : public wxDialog
{
  public:
    static constexpr const char* kWindowName = "TwainSourceUI";

    // onScan and onCancel only post the notices; the dialog stays until disabled.
    CSourceUIDlg(wxWindow* parent, const wxString& sourceName, std::function<void()> onScan,
                 std::function<void()> onCancel);

    // While a transfer runs the buttons are off.
    void SetBusy(bool bBusy);
    void ShowStatus(const wxString& text);
    // Drops the callbacks before the window goes, so that a click still queued
    // reaches nothing.
    void Detach();

  private:
    std::function<void()> m_OnScan;
    std::function<void()> m_OnCancel;
    wxButton* m_pScan = nullptr;
    wxButton* m_pCancel = nullptr;
    wxStaticText* m_pStatus = nullptr;
};

} // namespace twain
