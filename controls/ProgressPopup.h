#pragma once
// The program's progress window: a captioned popup with four lines of text, a
// bar and Cancel, in the dialog colours. Long operations on the UI thread make
// one (RunModal disables the rest of the program), update its text and bar,
// call PumpMessages between steps and poll m_bCancelled. The popup remembers
// the top-left corner of its window in "Settings"`ProgressX`/`ProgressY`.
//
// The object owns its window. The window may go away first (a cancelled modal
// popup closes itself); every operation that needs it then does nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/weakref.h>

class wxWindow;
class wxWindowDisabler;
class CProgressPopupWnd;

class CProgressPopup
{
  public:
    // Control ids of the window.
    enum
    {
        ID_CANCEL = 10,
        ID_TEXT = 11,
        ID_BAR = 12,
    };
    // The text area is sized for this many lines of 290 pixels.
    static constexpr int kTextLines = 4;
    static constexpr int kTextWidth = 290;
    // SetText keeps at most this many characters.
    static constexpr std::size_t kMaxText = 511;

    CProgressPopup();
    // Creates the window at once, with Cancel shown.
    CProgressPopup(wxWindow* pOwner, const wxString& strTitle, bool bSmooth = false);
    ~CProgressPopup();
    CProgressPopup(const CProgressPopup&) = delete;
    CProgressPopup& operator=(const CProgressPopup&) = delete;

    // Creates and shows the window, owned by pOwner or, when that is null, by
    // the application's main window. An empty title gives string 5.
    bool Create(wxWindow* pOwner, const wxString& strTitle = wxString(), bool bSmooth = false,
                bool bHideCancel = false);
    // Creates the window when it does not exist yet (owned by the main window),
    // then disables every other window of the program, the viewer included,
    // until DestroyWindow. FALSE when the window cannot be made.
    bool RunModal(const wxString& strTitle = wxString(), bool bSmooth = false,
                  bool bHideCancel = false);
    // Create for a window of no owner at all (the progress thread's popup
    // when there is no viewer).
    bool CreateUnowned(const wxString& strTitle, bool bSmooth = false, bool bHideCancel = false);

    void SetRange(int iLower, int iUpper, int iStep = 1);
    // Shows the popup and moves the bar; returns the previous position.
    int SetPos(int iPos);
    int StepIt();
    // printf-style; the result is cut to kMaxText characters. Line breaks
    // start new lines; "&" is shown as it is.
    void SetText(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // The text as it stands (not a format).
    void SetText(const wxString& strText);

    // Makes the window visible without activating it and repaints it at once.
    void Show();
    void Hide();
    // Repaints the window at once when it is visible.
    void Repaint();

    // Handles the events already queued and returns; it never waits. Esc
    // cancels when bEscCancels. Returns FALSE once the popup is cancelled.
    bool PumpMessages(bool bEscCancels = false);
    // PumpMessages when kPumpInterval has passed since the last pump, for
    // work that reports every small step (a row): the window stays as
    // responsive, without the cost of a pump per step.
    bool PumpIfDue(bool bEscCancels = false);
    static constexpr std::chrono::milliseconds kPumpInterval{50};
    // Work that is usually quick (a page's transfer or filter) shows its
    // popup only once it has taken this long.
    static constexpr std::chrono::milliseconds kShowAfter{300};

    // What the Cancel button does: save the position, set m_bCancelled, hide;
    // a modal popup also closes its window.
    void Cancel();
    // Saves the position; ends the modal state (the windows it disabled are
    // enabled again, the main window is raised); destroys the window.
    void DestroyWindow();
    // Hides the window and ends the modal state, keeping the window for the
    // next RunModal (one popup for the pages of a scan).
    void EndModal();

    bool HasWindow() const { return m_pWnd != nullptr; }
    wxWindow* GetWindow() const;
    bool IsModal() const { return m_bModal; }
    bool IsVisible() const;
    int GetPos() const { return m_iPos; }
    int GetLower() const { return m_iLower; }
    int GetUpper() const { return m_iUpper; }
    int GetStep() const { return m_iStep; }
    wxString GetText() const;

    // Called after a cancel (the progress thread raises its client's flag).
    void SetCancelHandler(std::function<void()> handler) { m_OnCancel = std::move(handler); }

    // Set by Cancel (the button, Esc, a click); cleared only at construction.
    bool m_bCancelled = false;

  private:
    friend class CProgressPopupWnd;

    bool CreateWindow(wxWindow* pOwner, bool bDefaultOwner, const wxString& strTitle, bool bSmooth,
                      bool bHideCancel);
    void RestorePosition();
    void SavePosition();
    void CloseWindow();

    wxWeakRef<CProgressPopupWnd> m_pWnd;
    std::unique_ptr<wxWindowDisabler> m_pDisabler;
    std::function<void()> m_OnCancel;
    bool m_bModal = false;
    // Always on: the position is kept in the profile.
    bool m_bRememberPosition = true;
    // Where the window was put or last saved: the position is saved only
    // when the user has moved it from there.
    wxPoint m_ptPlaced{-1, -1};
    std::chrono::steady_clock::time_point m_LastPump{};
    int m_iPos = 0;
    int m_iStep = 1;
    int m_iUpper = 100;
    int m_iLower = 0;
};
