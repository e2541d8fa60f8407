/*
 * Runs the main window: a notebook whose pages can refuse to be left or entered, with the window's
 * commands, keys, context menu and stored placement. A page change comes from the notebook's
 * events or from SetActivePage, and both ask the page being left before the one being entered.
 * InitSheet belongs after the last AddPage and before the first Show, since it takes the fixed
 * width and least height from the pages. Moves and resizes keep m_rcNormal current, and the first
 * closing path to run stores it, with m_bPlacementWritten holding back the others.
 */
#include "app/TallyraPS.h"

#include "app/TallyraApp.h"
#include "controls/PropertyPage.h"
#include "controls/WindowPlacement.h"
#include "core/Profile.h"
#include "resources/Resources.h"

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

CTallyraPS::CTallyraPS()
    : wxFrame(nullptr, wxID_ANY, res::String(105), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE)
{
    m_pNotebook = new wxNotebook(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pNotebook, 1, wxEXPAND);
    SetSizer(sizer);

    wxIcon icon = res::Icon(128);
    if (icon.IsOk())
        SetIcon(icon);

    m_pNotebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CTallyraPS::OnPageChanging, this);
    m_pNotebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CTallyraPS::OnPageChanged, this);
    Bind(wxEVT_MENU, &CTallyraPS::OnCommand, this);
    // Skip lets the frame's own handler run too; it lays out the sizer, and without it the
    // notebook would not follow the window's size.
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& e)
         {
             e.Skip();
             OnSizeOrMove();
         });
    Bind(wxEVT_MOVE,
         [this](wxMoveEvent& e)
         {
             e.Skip();
             OnSizeOrMove();
         });
    Bind(wxEVT_CONTEXT_MENU, &CTallyraPS::OnContextMenu, this);
    Bind(wxEVT_DESTROY, &CTallyraPS::OnDestroy, this);
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent& e)
         {
             // Written while the window still knows whether it is maximized.
             if (!m_bPlacementWritten)
             {
                 m_bPlacementWritten = true;
                 WritePlacement(IsMaximized());
             }
             e.Skip();
         });
    Bind(wxEVT_SHOW, &CTallyraPS::OnShow, this);
    // This event arrives before the focused control sees the key, so F1 works wherever the focus
    // is. Other keys, Shift+F1 among them, must be skipped or they would never reach the controls.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& e)
         {
             if (e.GetKeyCode() == WXK_F1 && e.GetModifiers() == wxMOD_NONE)
                 wxGetApp().ShowHelp();
             else
                 e.Skip();
         });
}

// The page must not be null. Only the first one added is selected; later pages leave the selection
// alone.
void CTallyraPS::AddPage(CPropertyPage* page)
{
    m_pNotebook->AddPage(page, page->GetCaption(), m_pNotebook->GetPageCount() == 0);
}

// Null when nothing is selected, and also when the selected window is not a CPropertyPage.
CPropertyPage* CTallyraPS::GetActivePage() const
{
    int index = m_pNotebook->GetSelection();
    if (index == wxNOT_FOUND)
        return nullptr;
    return dynamic_cast<CPropertyPage*>(m_pNotebook->GetPage(static_cast<size_t>(index)));
}

int CTallyraPS::GetActiveIndex() const
{
    return m_pNotebook->GetSelection();
}

// True means that the requested page is showing, also when it already was; no page is asked then.
// If either page refuses, the selection stays as it is.
bool CTallyraPS::SetActivePage(int index)
{
    int count = static_cast<int>(m_pNotebook->GetPageCount());
    if (index < 0 || index >= count)
        return false;
    if (index == m_pNotebook->GetSelection())
        return true;
    CPropertyPage* current = GetActivePage();
    if (current && !current->OnKillActive())
        return false;
    auto* next = dynamic_cast<CPropertyPage*>(m_pNotebook->GetPage(static_cast<size_t>(index)));
    if (next && !next->OnSetActive())
        return false;
    // ChangeSelection sends no page-changing events: the pages were told above.
    m_pNotebook->ChangeSelection(static_cast<size_t>(index));
    return true;
}

void CTallyraPS::OnPageChanging(wxBookCtrlEvent& event)
{
    // The event comes before the change, so the active page is still the one being left, while the
    // event's selection is the one being entered.
    CPropertyPage* current = GetActivePage();
    if (current && !current->OnKillActive())
    {
        event.Veto();
        return;
    }
    int index = event.GetSelection();
    if (index != wxNOT_FOUND)
    {
        auto* next = dynamic_cast<CPropertyPage*>(m_pNotebook->GetPage(static_cast<size_t>(index)));
        if (next && !next->OnSetActive())
        {
            event.Veto();
            return;
        }
    }
    event.Skip();
}

void CTallyraPS::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
}

void CTallyraPS::OnNextPage()
{
    int count = static_cast<int>(m_pNotebook->GetPageCount());
    // Wraps from the last page to the first: with two pages, index 1 gives (1 + 1) % 2 = 0. The
    // test for pages prevents a division by zero.
    if (count > 0)
        SetActivePage((GetActiveIndex() + 1) % count);
}

void CTallyraPS::OnPreviousPage()
{
    int count = static_cast<int>(m_pNotebook->GetPageCount());
    // Adding count keeps the value from going negative: from page 0 of 2, (0 + 2 - 1) % 2 = 1,
    // whereas -1 % 2 is -1 in C++.
    if (count > 0)
        SetActivePage((GetActiveIndex() + count - 1) % count);
}

void CTallyraPS::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId())
    {
    case ID_NEXT_PAGE:
        OnNextPage();
        return;
    case ID_PREVIOUS_PAGE:
        OnPreviousPage();
        return;
    case ID_SHEET_HELP:
        wxGetApp().ShowHelp();
        return;
    case ID_SHEET_ABOUT:
        if (m_About)
            m_About();
        return;
    default:
        break;
    }
    // Commands the sheet does not handle go to the active page, which must not
    // hand them back up to the sheet.
    CPropertyPage* page = GetActivePage();
    static bool s_bForwarding = false;
    // The flag stops a command from being forwarded again if the page's handler sends one to the
    // sheet meanwhile, and a command that came from the page itself is not returned to it.
    if (page && !s_bForwarding && event.GetEventObject() != page)
    {
        s_bForwarding = true;
        // The page works on a copy, so the original event keeps its sender and state for the
        // handlers that follow if the page declines.
        wxCommandEvent copy(event);
        copy.SetEventObject(this);
        bool handled = page->ProcessWindowEventLocally(copy);
        s_bForwarding = false;
        if (handled)
            return;
    }
    event.Skip();
}

// An accelerator arrives as a menu command with the entry's id, so F6 and Shift+F6 end up in
// OnCommand like the entries from the resources.
void CTallyraPS::BuildAccelerators()
{
    std::vector<wxAcceleratorEntry> entries;
    for (const res::Accelerator& a : res::Accelerators(171))
        entries.emplace_back(a.m_iFlags, a.m_iKeyCode, a.m_iCommand);
    entries.emplace_back(wxACCEL_NORMAL, WXK_F6, ID_NEXT_PAGE);
    entries.emplace_back(wxACCEL_SHIFT, WXK_F6, ID_PREVIOUS_PAGE);
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void CTallyraPS::InitSheet()
{
    BuildAccelerators();
    Fit();
    // The fitted size is the floor for what follows: with a natural height of 420, a stored 300
    // gives 420 and a stored 600 gives 600.
    m_rcInitial = GetRect();

    int x = ReadSetting(settings::SheetX, settings::kNotSet);
    int y = ReadSetting(settings::SheetY, settings::kNotSet);
    int height = ReadSetting(settings::SheetHeight, settings::kNotSet);
    // The width is stored but never applied: the sheet keeps its natural width.
    if (x != settings::kNotSet && y != settings::kNotSet)
        Move(x, y);
    if (height != settings::kNotSet)
        SetSize(wxSize(m_rcInitial.width, std::max(height, m_rcInitial.height)));
    // Only vertical sizing: width fixed at the natural width, never below the natural height.
    SetSizeHints(m_rcInitial.GetSize(), wxSize(m_rcInitial.width, -1));

    // A position stored on another screen must not hide the window.
    wxRect rc = GetRect();
    // Checked after the stored position and height are applied, on the rectangle the window will
    // really have. The lower limit of 0 keeps the top left corner in the area: a window 500 high
    // in an area of 400 starts at the top, not 50 above it.
    if (!IsTitleBarOnAScreen(rc))
    {
        wxRect area = wxDisplay(0u).GetClientArea();
        Move(area.x + std::max(0, (area.width - rc.width) / 2),
             area.y + std::max(0, (area.height - rc.height) / 2));
    }
    // Set by hand because OnSizeOrMove ignores a window that is not shown yet, and before Maximize
    // so that it holds the normal rectangle.
    m_rcNormal = GetRect();

    if (ReadSetting(settings::IsMaximized, 0) != 0)
        Maximize(true);
}

void CTallyraPS::OnSizeOrMove()
{
    // GTK reports no restored rectangle: keep the last one that was not maximized.
    if (IsShown() && !IsMaximized() && !IsIconized() && !IsFullScreen())
        m_rcNormal = GetRect();
}

// A maximized window also stores its last normal rectangle. The flag maximizes it again at the
// next start, and the rectangle is what it can be restored to.
void CTallyraPS::WritePlacement(bool bMaximized) const
{
    CSettingsBatch batch;
    WriteSetting(settings::SheetX, m_rcNormal.x);
    WriteSetting(settings::SheetY, m_rcNormal.y);
    WriteSetting(settings::SheetWidth, m_rcNormal.width);
    WriteSetting(settings::SheetHeight, m_rcNormal.height);
    WriteSetting(settings::IsMaximized, bMaximized ? 1 : 0);
}

// An entry appears only if its text exists, and About also needs its action; with neither entry
// the event is passed on. The choice comes back as a menu command to OnCommand.
void CTallyraPS::OnContextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    wxString help = res::String(127);
    wxString about = res::String(101);
    if (!help.empty())
        menu.Append(ID_SHEET_HELP, help);
    if (!about.empty() && m_About)
        menu.Append(ID_SHEET_ABOUT, about);
    if (menu.GetMenuItemCount() == 0)
    {
        event.Skip();
        return;
    }
    PopupMenu(&menu);
}

void CTallyraPS::OnShow(wxShowEvent& event)
{
    event.Skip();
    // CallAfter runs the action from the event loop once showing is done, as it may open modal
    // dialogs. Only the first showing counts: an action set later would never run, so it has to be
    // set before Show.
    if (event.IsShown() && m_bFirstPaint)
    {
        // Cleared first, so that a paint during the dialogs does not repeat them.
        m_bFirstPaint = false;
        if (m_FirstPaint)
            CallAfter(
                [this]
                {
                    if (m_FirstPaint)
                        m_FirstPaint();
                });
    }
}

CTallyraPS::~CTallyraPS()
{
    // A frame deleted without Destroy sends its destroy event from the base
    // class's destructor, when this object is gone: the placement is written
    // here instead, and the handler is not called on what is left.
    Unbind(wxEVT_DESTROY, &CTallyraPS::OnDestroy, this);
    // After a normal close the flag is already set, and the placement written then, with the
    // window still intact, is kept.
    if (!m_bPlacementWritten)
    {
        m_bPlacementWritten = true;
        WritePlacement(IsMaximized());
    }
}

// Covers a sheet destroyed without a close event, as ExitInstance does it. Child windows' destroy
// events arrive here too, hence the test for the sheet itself.
void CTallyraPS::OnDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() != this || m_bPlacementWritten)
        return;
    m_bPlacementWritten = true;
    WritePlacement(IsMaximized());
}
