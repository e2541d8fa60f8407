#pragma once
// The main window: a frame holding the notebook with the scan page and the
// bills browser page. It sizes only vertically, remembers its placement in
// "Settings", steps through its pages with F6 and Shift+F6, and forwards other
// commands (Ctrl+Alt+A: 1077) to the active page.

#include <functional>
#include <wx/frame.h>

class wxNotebook;
class wxBookCtrlEvent;
class CPropertyPage;

class CTallyraPS : public wxFrame
{
  public:
    enum
    {
        ID_NEXT_PAGE = 221,
        ID_PREVIOUS_PAGE = 222,
        ID_SHEET_HELP = 32,
        ID_SHEET_ABOUT = 16,
    };

    CTallyraPS();
    ~CTallyraPS() override;

    void AddPage(CPropertyPage* page);
    wxNotebook* GetNotebook() const { return m_pNotebook; }
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    bool SetActivePage(int index);

    // Creates the window's layout: size, stored placement, accelerators.
    // Call after the pages were added, before Show.
    void InitSheet();

    void OnNextPage();
    void OnPreviousPage();

    // Writes X, Y, Width, Height of the normal rectangle and IsMaximized.
    void WritePlacement(bool bMaximized) const;
    const wxRect& GetNormalRect() const { return m_rcNormal; }
    const wxRect& GetInitialRect() const { return m_rcInitial; }

    // Actions of the first paint, run once, deferred out of the paint itself.
    void SetFirstPaintAction(std::function<void()> action) { m_FirstPaint = std::move(action); }
    // The About box, from the context menu; set by the module that owns it.
    void SetAboutAction(std::function<void()> action) { m_About = std::move(action); }

  private:
    void OnCommand(wxCommandEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnSizeOrMove();
    void OnContextMenu(wxContextMenuEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);
    void OnShow(wxShowEvent& event);
    void BuildAccelerators();

    wxNotebook* m_pNotebook;
    wxRect m_rcInitial;
    wxRect m_rcNormal;
    bool m_bFirstPaint = true;
    bool m_bPlacementWritten = false;
    std::function<void()> m_FirstPaint;
    std::function<void()> m_About;
};
