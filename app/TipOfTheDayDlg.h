#pragma once
// The tip of the day: one tip of the tips file in a painted panel, Next Tip,
// "Show tips on startup" and Close. Each start shows the tip after the one
// shown last time ("TipOfTheDay"`FilePos`); a replaced tips file (a new
// creation time, `TimeStamp`) starts again at its first tip.

#include "app/TipsFile.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxButton;
class CTipPanel;

class CTipOfTheDayDlg : public wxDialog
{
  public:
    // Control ids of the design.
    enum
    {
        ID_FRAME = 158,
        ID_ICON = 1076,
        ID_TIP_TEXT = 1075,
        ID_STARTUP = 171,
        ID_NEXT_TIP = 170,
    };

    // Reads the settings, opens the tips file and reads the first tip. The
    // dialog is no window's child: ShowAtStartUp runs it over pParent, which
    // also parents its message boxes.
    explicit CTipOfTheDayDlg(wxWindow* pParent);
    // Writes the position after the last tip read when the file is open.
    ~CTipOfTheDayDlg() override;

    const wxString& GetTip() const { return m_strTip; }
    bool IsFileOpen() const { return m_File.IsOpen(); }
    wxCheckBox* GetStartUpBox() const { return m_pStartUp; }
    wxButton* GetNextButton() const { return m_pNext; }

    void OnNextTip();
    // Close: StartUp = 0 when the box is checked, 1 when it is not.
    void OnClose();

    // The dialog at the main sheet's first paint, unless StartUp says not to.
    static void ShowAtStartUp(wxWindow* pParent);
    // Default path of the tips file: next to the program.
    static std::string DefaultTipsPath();

  private:
    void GetNextTip();

    bool m_bShowAtStartUp = true;
    wxString m_strTip;
    CTipsFile m_File;
    CTipPanel* m_pPanel = nullptr;
    wxCheckBox* m_pStartUp = nullptr;
    wxButton* m_pNext = nullptr;
};
