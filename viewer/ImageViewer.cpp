/*
 * Drives the viewer window: it loads a document or a scanned picture into the image control and
 * lets the user turn pages, choose a fit, print, or hand the document to an external viewer. Page
 * changes go to the image control first; the page number is then read back from it, and the
 * controls are set from that. An empty document path marks a scan or a cleared window, which turns
 * off printing, fit choice and the external viewer. While a page loads or a job prints the window
 * counts as busy, and document openings and closings wait in a queue that runs when both are over.
 */
#include "viewer/ImageViewer.h"

#include "controls/PaintNow.h"
#include "controls/ThemedButton.h"
#include "controls/WindowPlacement.h"
#include "core/AppServices.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "documents/PdfPrint.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "viewer/FitGeometry.h"
#include "viewer/ImagePrintout.h"
#include "viewer/ImageWnd.h"
#include "viewer/PageNumEdit.h"
#include "viewer/PrintDialog.h"
#include "viewer/PrintStatusDlg.h"

#include <ctime>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace
{

// One handler shared by all viewer windows. It is empty until set, so callers test it before the
// call.
CImageViewer::ExternalViewerFunction& ExternalViewerHandler()
{
    static CImageViewer::ExternalViewerFunction function;
    return function;
}

// The printer and its settings chosen last, offered again by the next job.
wxPrintData& PrinterDefaults()
{
    // Built at first use and kept until the program ends. OnPrint works on a copy and writes it
    // back once the print dialog is confirmed, so a cancelled dialog changes nothing.
    static wxPrintData data;
    return data;
}

// The fit mode list in the order its entries are added; the list sorts them.
struct CFitEntry
{
    // The string resource of the entry's text.
    unsigned m_uString;
    // The fit mode the entry carries into the list as its client data.
    int m_iMode;
};
// Since the list sorts by text, a position in this table says nothing about the position in the
// list. An entry is recognised by its mode, not by its index.
const CFitEntry kFitEntries[] = {
    {110, fit::kBestFit},    {113, fit::kActualSize},  {131, fit::kPixelToPixel},
    {111, fit::kFitToWidth}, {112, fit::kFitToHeight},
};

// The list's client data is the mode itself stored in a pointer, not an address: it must not be
// dereferenced or freed.
int EntryMode(const wxChoice* list, unsigned index)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(list->GetClientData(index)));
}

} // namespace

// The controls come first because the later steps use their pointers. The handlers are bound last,
// so size and move events from the building don't reach them. Without kForUse the stored placement
// is left for TakeUp to restore.
CImageViewer::CImageViewer(wxWindow* parent, Making making)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxMINIMIZE_BOX |
                   wxMAXIMIZE_BOX)
{
    BuildControls();
    wxIcon icon = res::Icon(128);
    if (icon.IsOk())
        SetIcon(icon);
    if (making == kForUse)
        RestorePlacement();
    UpdateControls();
    FillScaleList();
    ShowPageNumber();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnNextPage(); }, IDC_NEXT_PAGE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevPage(); }, IDC_PREV_PAGE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnExternalViewer(); }, IDC_EXTERNAL_VIEWER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrint(); }, IDC_PRINT);
    // The dialog's own Enter and Esc buttons would only hide the window.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { CloseViewer(); }, wxID_CANCEL);
    // Enter ends here: the empty handler does not skip the event, so the dialog's own handling of
    // OK doesn't run.
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_OK);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeScale(); }, IDC_SCALE);
    Bind(RegisteredMessage("WM_PAGENUMCHANGED"), &CImageViewer::OnPageNumMessage, this);
    Bind(wxEVT_CLOSE_WINDOW, &CImageViewer::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CImageViewer::OnCharHook, this);
    Bind(wxEVT_CONTEXT_MENU, &CImageViewer::OnContextMenu, this);
    Bind(wxEVT_MENU, &CImageViewer::OnMenu, this);
    Bind(wxEVT_PAINT, &CImageViewer::OnPaint, this);
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             // Skipped so that the dialog still lays out its sizer.
             event.Skip();
             OnSizeOrMove();
             // The focus frame around the page follows it.
             Refresh();
         });
    Bind(wxEVT_MOVE,
         [this](wxMoveEvent& event)
         {
             event.Skip();
             OnSizeOrMove();
         });
}

CImageViewer::~CImageViewer()
{
    // Covers a window destroyed without passing OnClose. After OnClose this does nothing, as the
    // first write clears the flag.
    WritePlacement();
}

void CImageViewer::SetExternalViewerFunction(ExternalViewerFunction function)
{
    ExternalViewerHandler() = std::move(function);
}

void CImageViewer::BuildControls()
{
    // Dialog units follow the font, so the margins and sizes grow with the text.
    const int margin = ConvertDialogToPixels(wxSize(7, 7)).x;
    const int gap = ConvertDialogToPixels(wxSize(2, 2)).x;
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pImageWnd = new CImageWnd(this, IDC_IMAGE);
    top->Add(m_pImageWnd, 1, wxEXPAND | wxALL, margin);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto makeButton = [this](int id, unsigned bitmap, int cx, int cy, const wxColour& mask)
    {
        auto* button = new CThemedButton(this, id);
        button->SetBitmap(bitmap, cx, cy, mask);
        return button;
    };
    const wxColour grey(192, 192, 192);
    m_pPrev = makeButton(IDC_PREV_PAGE, 154, 13, 13, grey);
    m_pPageNumber =
        new CPageNumEdit(this, IDC_PAGE_NUMBER, wxSize(ConvertDialogToPixels(wxSize(24, 0)).x, -1));
    m_pNext = makeButton(IDC_NEXT_PAGE, 155, 13, 13, grey);
    m_pScale =
        new wxChoice(this, IDC_SCALE, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
    m_pPrint = makeButton(IDC_PRINT, 158, 16, 14, grey);
    m_pExternalViewer = makeButton(IDC_EXTERNAL_VIEWER, 156, 16, 14, wxColour(0, 255, 0));
    // The one stretching item of the row: it takes the width the other controls leave.
    m_pNotes = new wxTextCtrl(this, IDC_NOTES, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE);
    m_pNotes->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    row->Add(m_pPrev, 0, wxALIGN_CENTRE_VERTICAL);
    row->Add(m_pPageNumber, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, gap);
    row->Add(m_pNext, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, gap);
    row->Add(m_pScale, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2 * gap);
    row->Add(m_pPrint, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2 * gap);
    row->Add(m_pExternalViewer, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2 * gap);
    row->Add(m_pNotes, 1, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2 * gap);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    SetSizer(top);

    m_pNotes->SetToolTip(res::String(1055));
    m_pPrev->SetToolTip(res::String(151));
    m_pPageNumber->SetToolTip(res::String(152));
    m_pNext->SetToolTip(res::String(153));
    m_pPrint->SetToolTip(res::String(154));
    m_pScale->SetToolTip(res::String(155));
    m_pExternalViewer->SetToolTip(res::String(156));

    SetClientSize(ConvertDialogToPixels(wxSize(277, 239)));
    // RestorePlacement later reads this minimum to widen a stored size that is too small.
    SetMinClientSize(top->GetMinSize());
}

// To be called once for each window: a second call would append every entry again.
void CImageViewer::FillScaleList()
{
    for (const CFitEntry& entry : kFitEntries)
        m_pScale->Append(res::String(entry.m_uString),
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(entry.m_iMode)));
    SelectStoredFitMode();
}

void CImageViewer::SelectStoredFitMode()
{
    // A stored mode that no entry carries selects the first entry of the
    // sorted list.
    const int mode = ReadSetting(settings::FitTo, fit::kBestFit);
    // The fallback is selected first; the loop replaces it when it finds the stored mode.
    m_pScale->SetSelection(0);
    for (unsigned i = 0; i < m_pScale->GetCount(); ++i)
    {
        if (EntryMode(m_pScale, i) == mode)
        {
            m_pScale->SetSelection(static_cast<int>(i));
            break;
        }
    }
    // The page gets the mode of the selected entry, not the stored number, so list and page agree
    // even after the fallback.
    m_pImageWnd->SetFitMode(GetSelectedFitMode());
}

// Without a selection the first entry counts, and with an empty list best fit, so callers get a
// usable mode in each case.
int CImageViewer::GetSelectedFitMode() const
{
    int selection = m_pScale->GetSelection();
    if (selection == wxNOT_FOUND)
        return m_pScale->GetCount() > 0 ? EntryMode(m_pScale, 0) : fit::kBestFit;
    return EntryMode(m_pScale, static_cast<unsigned>(selection));
}

void CImageViewer::RestorePlacement()
{
    int x = ReadSetting(settings::ViewerX, settings::kNotSet);
    int y = ReadSetting(settings::ViewerY, settings::kNotSet);
    int width = ReadSetting(settings::ViewerWidth, settings::kNotSet);
    int height = ReadSetting(settings::ViewerHeight, settings::kNotSet);
    // The four values count only together: if one is missing or a size is not positive, the window
    // is centred on its parent instead.
    bool bAllSet = x != settings::kNotSet && y != settings::kNotSet && width != settings::kNotSet &&
                   height != settings::kNotSet;
    if (bAllSet && width > 0 && height > 0)
    {
        wxSize minimum = GetMinSize();
        // Each side is raised to the minimum by itself: a stored 300 x 500 with a minimum of 420 x
        // 350 becomes 420 x 500.
        SetSize(x, y, std::max(width, minimum.x), std::max(height, minimum.y));
        // A rectangle left on a screen that is gone must not hide the window.
        if (!IsTitleBarOnAScreen(GetRect()))
            CentreOnScreen();
    }
    else
        CentreOnParent();
    // Taken after the size and position were corrected, so a window closed without being moved
    // stores what was really used.
    m_rcNormal = GetRect();
    // From here on OnSizeOrMove tracks the rectangle and WritePlacement may store it.
    m_bPlacementKnown = true;
}

// Hidden and minimised states are left out too. A window of 800 x 600 that is maximized and then
// closed stores 800 x 600.
void CImageViewer::OnSizeOrMove()
{
    // GTK reports no restored rectangle: keep the last one that was not maximized.
    if (m_bPlacementKnown && IsShown() && !IsMaximized() && !IsIconized())
        m_rcNormal = GetRect();
}

void CImageViewer::WritePlacement()
{
    // Writes at most once per restored placement: the flag is cleared at the first write, and
    // RestorePlacement sets it again.
    if (!m_bPlacementKnown)
        return;
    m_bPlacementKnown = false;
    // Lives to the end of the method, so it spans all four writes.
    CSettingsBatch batch;
    WriteSetting(settings::ViewerX, m_rcNormal.x);
    WriteSetting(settings::ViewerY, m_rcNormal.y);
    WriteSetting(settings::ViewerWidth, m_rcNormal.width);
    WriteSetting(settings::ViewerHeight, m_rcNormal.height);
}

// Shows m_iPageNumber and m_strNotes, which callers must set before. ChangeValue, unlike SetValue,
// sends no text event, so this can't be taken for typing.
void CImageViewer::ShowPageNumber()
{
    // Unchanged texts are not set again: each setting repaints the control,
    // and a scan shows its image many times a second.
    const wxString number = wxString::Format("%d", m_iPageNumber);
    if (m_pPageNumber->GetValue() != number)
        m_pPageNumber->ChangeValue(number);
    // The notes box is read-only: what it holds is what was set last (reading
    // a multi-line box back copies its whole text).
    if (m_strNotesShown != m_strNotes)
    {
        // Set together with m_strNotesShown. Writing to the box elsewhere would make the
        // comparison miss a needed update.
        m_pNotes->ChangeValue(m_strNotes);
        m_strNotesShown = m_strNotes;
    }
}

bool CImageViewer::IsBusy() const
{
    return m_bPrinting || m_pImageWnd->IsBusy();
}

void CImageViewer::OpenDocument(const wxString& strCaption, const std::string& strPath, int iPage)
{
    if (IsBusy())
    {
        // The strings are captured by value, because the caller's references may be gone when the
        // action runs. The repeated call checks again and queues itself once more if the window is
        // still busy.
        Defer([this, strCaption, strPath, iPage] { OpenDocument(strCaption, strPath, iPage); });
        return;
    }
    // Set before Open, so the document is opened with the fit mode the list shows.
    m_pImageWnd->SetFitMode(GetSelectedFitMode());
    SetTitle(strCaption);
    m_pImageWnd->Open(strPath, iPage);
    m_strNotes = m_pImageWnd->GetNotes();
    // Kept even when no page was loaded: the external viewer can then still be offered, while
    // Print also needs a page.
    m_strDocumentPath = strPath;
    // The control counts pages from 0 and is negative without a page: page 4 shows as 5, and -1
    // shows as 1.
    m_iPageNumber = std::max(m_pImageWnd->GetCurrentPage(), 0) + 1;
    UpdateControls();
    ShowPageNumber();
    // A window the user hid or minimised comes back with every document,
    // unless it was closed while the document loaded.
    if (m_bClosePending)
        return;
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    // One paint for the page, its number and the buttons.
    PaintNow(*this);
}

void CImageViewer::ShowScanImage(const wxString& strDescription, const void* pBits,
                                 const imaging::BITMAPINFO* pHeader, unsigned captionId)
{
    // Compared before it is set, since this runs for many pictures of one scan under the same
    // caption.
    const wxString title = res::Format(captionId, {strDescription});
    if (GetTitle() != title)
        SetTitle(title);
    // The rows are copied now, also when the control takes them later.
    m_pImageWnd->SetDib(pHeader, pBits);
    // Without a path the picture is no document, so UpdateControls disables Print, the external
    // viewer and the fit list.
    m_strDocumentPath.clear();
    m_strNotes.clear();
    m_iPageNumber = 1;
    UpdateControls();
    ShowPageNumber();
    // Unlike OpenDocument, this neither raises nor restores the window, so a running scan doesn't
    // keep pulling it to the front.
    if (!IsShown())
        Show();
}

// Empties the window but leaves it on screen. OnExternalViewer uses it to let go of the document
// before passing it on.
void CImageViewer::Clear()
{
    m_pImageWnd->Close();
    m_strDocumentPath.clear();
    m_strNotes.clear();
    SetTitle(wxString());
    m_iPageNumber = 1;
    UpdateControls();
    ShowPageNumber();
}

// Readies an existing window for use: the fit goes back to the stored mode, while a placement
// already known stays as it is.
void CImageViewer::TakeUp()
{
    SelectStoredFitMode();
    if (!m_bPlacementKnown)
        RestorePlacement();
}

// Derives the state of the buttons from the path and the image control, so it must follow each
// change of either. With 3 pages and page 2 (0-based) shown, Previous is on and Next is off, as 2
// < 2 fails; with no page (-1) both are off.
void CImageViewer::UpdateControls()
{
    const bool bDocument = !m_strDocumentPath.empty() && !m_pImageWnd->IsPreview();
    // The count is unsigned; the limit keeps the conversion to int from turning a huge count
    // negative.
    const int count = static_cast<int>(std::min<unsigned>(m_pImageWnd->GetPageCount(), INT_MAX));
    const int current = m_pImageWnd->GetCurrentPage();
    // Nothing to print from a document that did not load.
    m_pPrint->Enable(bDocument && count >= 1);
    m_pExternalViewer->Enable(bDocument);
    m_pScale->Enable(bDocument);
    m_pPageNumber->Enable(count > 1);
    m_pPrev->Enable(current > 0);
    m_pNext->Enable(current >= 0 && current < count - 1);
}

// The control decides whether the page moves; the number is read back afterwards, so it stays
// right if the page did not change. The texts and buttons are set before the one paint at the end.
void CImageViewer::OnNextPage()
{
    m_pImageWnd->NextPage();
    // The number shown follows the page shown, whatever was typed in the box.
    m_iPageNumber = std::max(m_pImageWnd->GetCurrentPage(), 0) + 1;
    ShowPageNumber();
    UpdateControls();
    PaintNow(*this);
}

void CImageViewer::OnPrevPage()
{
    m_pImageWnd->PrevPage();
    m_iPageNumber = std::max(m_pImageWnd->GetCurrentPage(), 0) + 1;
    ShowPageNumber();
    UpdateControls();
    PaintNow(*this);
}

// Takes the typed page number. On a refusal the page and the typed text stay, the focus returns to
// the box and the answer is false.
bool CImageViewer::OnPageNumChanged()
{
    // At least 1, so the range in the message stays valid without a document.
    const long maximum = std::max<long>(1, m_pImageWnd->GetPageCount());
    long number = 0;
    wxString text = m_pPageNumber->GetValue();
    // Fails for an empty text and for a number followed by other characters, such as "3a".
    if (!text.ToLong(&number))
    {
        prompt::MessageBox(res::String(1093), prompt::MB_OK | prompt::MB_ICONWARNING, this);
        m_pPageNumber->SetFocus();
        return false;
    }
    if (number < 1 || number > maximum)
    {
        prompt::MessageBox(res::Format(1094, {"1", wxString::Format("%ld", maximum)}),
                           prompt::MB_OK | prompt::MB_ICONWARNING, this);
        m_pPageNumber->SetFocus();
        return false;
    }
    // The box counts from 1, the control from 0: a typed 5 asks for page 4. The number shown
    // afterwards comes from the control again.
    m_pImageWnd->SetPage(static_cast<int>(number - 1));
    m_iPageNumber = std::max(m_pImageWnd->GetCurrentPage(), 0) + 1;
    ShowPageNumber();
    UpdateControls();
    // The page and the controls, painted at once.
    PaintNow(*this);
    return true;
}

void CImageViewer::OnPageNumMessage(CRegisteredMessageEvent& event)
{
    // The result is dropped: a refused number has already been reported to the user, and the
    // sender gets 0 either way.
    OnPageNumChanged();
    event.m_lResult = 0;
}

void CImageViewer::OnSelchangeScale()
{
    // Repaints what the closed drop-down list covered before the page is fitted anew.
    Refresh();
    Update();
    if (m_pScale->GetSelection() != wxNOT_FOUND)
        m_pImageWnd->SetFitMode(GetSelectedFitMode());
}

void CImageViewer::OnExternalViewer()
{
    if (m_strDocumentPath.empty() || IsBusy())
        return;
    // A copy, because Clear empties the member before the handler gets the path.
    std::string path = m_strDocumentPath;
    Clear();
    if (ExternalViewerHandler())
        ExternalViewerHandler()(path);
    // The window closes whether or not a handler is set.
    CloseViewer();
}

void CImageViewer::CloseViewer()
{
    // Sends the close event, so the Cancel button, Esc and the external viewer button all pass
    // through the busy check in OnClose.
    Close();
}

// Meant for a busy window. A loading page calls RunDeferred through the image control, and a print
// job calls it at the end of OnPrint; an action queued while neither runs would stay in the queue.
void CImageViewer::Defer(std::function<void()> action)
{
    m_Deferred.push_back(std::move(action));
    if (m_pImageWnd->IsBusy())
        m_pImageWnd->CallWhenIdle([this] { RunDeferred(); });
}

void CImageViewer::RunDeferred()
{
    // One cause may end before the other. If a page finishes loading during a print job, the queue
    // stays whole until OnPrint runs it.
    if (IsBusy())
        return;
    std::vector<std::function<void()>> actions;
    // Emptied before the actions run, as an action may call Defer again. Of two queued openings
    // the second may find the first still loading and queue itself anew, which would otherwise
    // change the list during the loop.
    actions.swap(m_Deferred);
    for (auto& action : actions)
        action();
}

void CImageViewer::OnClose(wxCloseEvent& event)
{
    // A close that can't be vetoed skips the waiting and destroys the window at once.
    if (IsBusy() && event.CanVeto())
    {
        // A page is loading or a job prints with this window's objects on the
        // stack: the window goes once that is over.
        event.Veto();
        // Further close requests during the wait are vetoed too but queue nothing, so Destroy is
        // queued once.
        if (!m_bClosePending)
        {
            // Also tells OpenDocument not to show the window again when its load ends.
            m_bClosePending = true;
            Hide();
            Defer(
                [this]
                {
                    // The window is hidden by now, and OnSizeOrMove ignores hidden windows, so the
                    // last visible rectangle is stored.
                    WritePlacement();
                    Destroy();
                });
        }
        return;
    }
    WritePlacement();
    Destroy();
}

// The hook sees keys before the focused control does, so Esc closes the window from the page box
// too. Keys that aren't handled must be skipped, or typing in the controls would stop working.
void CImageViewer::OnCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_ESCAPE:
        CloseViewer();
        break;
    case WXK_F1:
        if (event.GetModifiers() == wxMOD_NONE)
            ShowHelp();
        else
            event.Skip();
        break;
    default:
        event.Skip();
        break;
    }
}

// An entry appears only when its text exists, and About also needs CanShowAbout. With no entry the
// request is passed on instead of opening an empty menu.
void CImageViewer::OnContextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    wxString about = res::String(101);
    wxString help = res::String(127);
    if (!about.empty() && CanShowAbout())
        menu.Append(ID_ABOUT, about);
    if (!help.empty())
        menu.Append(ID_HELP, help);
    if (menu.GetMenuItemCount() == 0)
    {
        event.Skip();
        return;
    }
    PopupMenu(&menu);
}

void CImageViewer::OnMenu(wxCommandEvent& event)
{
    if (event.GetId() == ID_ABOUT)
    {
        ShowAbout(this);
    }
    else if (event.GetId() == ID_HELP)
        ShowHelp();
    else
        event.Skip();
}

wxVisualAttributes CImageViewer::GetDefaultAttributes() const
{
    // The base class is named explicitly: an unqualified call would come back to this override
    // without end.
    return m_Attributes.Get([this] { return wxDialog::GetDefaultAttributes(); });
}

void CImageViewer::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // The focus frame around the page: dotted while the page has the focus.
    wxRect frame = m_pImageWnd->GetRect().Inflate(2);
    // Without the focus the frame is drawn in the face colour, which covers the dots left by an
    // earlier paint. The frame lies 2 pixels outside the page, so a page at (10, 10) of 100 x 80
    // gets one at (8, 8) of 104 x 84.
    if (FindFocus() == m_pImageWnd)
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME), 1, wxPENSTYLE_DOT));
    else
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(frame);
}

void CImageViewer::OnPrint()
{
    CDebugLog& log = GetDebugLog();
    log.Write("CImageViewer::OnPrint() started at %s",
              CDebugLog::FormatTimeStamp(std::time(nullptr)).c_str());
    const unsigned count = m_pImageWnd->GetPageCount();
    // Checked here as well as in UpdateControls, because the button's state dates from the last
    // update.
    if (IsBusy() || m_strDocumentPath.empty() || m_pImageWnd->IsPreview() || count < 1)
        return;
    const bool bPdf = CImageIO::GetDocumentType(m_strDocumentPath) == CImageIO::typePDF;

    wxPrintDialogData data(PrinterDefaults());
    log.Write("pApp->GetPrinterDeviceDefaults succeeded.");
    data.EnablePageNumbers(true);
    data.EnableSelection(false);
    data.EnableHelp(false);
    data.EnablePrintToFile(!bPdf);
    data.SetMinPage(1);
    // The dialog opens with the whole document chosen, pages 1 to the count; a user's range from
    // an earlier job is not offered again.
    data.SetMaxPage(static_cast<int>(std::min<unsigned>(count, INT_MAX)));
    data.SetFromPage(1);
    data.SetToPage(data.GetMaxPage());
    data.SetAllPages(true);
    data.SetSelection(false);
    if (!ShowPrintDialog(this, data))
        return;
    // Kept before the page choice is checked, so a refused range doesn't lose the chosen printer.
    PrinterDefaults() = data.GetPrintData();
    if (ChosenPages(data, data.GetMaxPage()).empty())
    {
        prompt::MessageBox(res::Format(1095, {wxString::Format("%d", data.GetMaxPage())}),
                           prompt::MB_OK | prompt::MB_ICONWARNING, this);
        return;
    }

    // Makes IsBusy true, so an opening or closing that arrives while the job handles events is
    // queued and the image control stays in place.
    m_bPrinting = true;
    bool bPrinted = true;
    if (bPdf)
    {
        // The document store prints it (through the Ghostscript library; without
        // it the call fails quietly); the program stays modal meanwhile.
        wxWindowDisabler disabler;
        CImageIO io(CImageIO::typePDF, true);
        bPrinted = io.Print(data, m_strDocumentPath);
    }
    else
        PrintImagePages(data);
    // Must be cleared before RunDeferred, which returns at once while the window is busy.
    m_bPrinting = false;
    // Reports PDF jobs alone: PrintImagePages shows its own messages and leaves bPrinted true.
    if (!bPrinted)
        prompt::MessageBox(res::String(1092), prompt::MB_OK | prompt::MB_ICONERROR, this);
    UpdateControls();
    // Comes last, because a queued close destroys the window.
    RunDeferred();
}

void CImageViewer::PrintImagePages(wxPrintDialogData& data)
{
    CDebugLog& log = GetDebugLog();
    log.Write("pApp->DoPrintDialog succeeded.");
    wxBusyCursor wait;
    const int count = static_cast<int>(std::min<unsigned>(m_pImageWnd->GetPageCount(), INT_MAX));
    const wxString title = GetTitle();
    const wxPrintData& printData = data.GetPrintData();
    // Stays empty for a real printer; the file name stands in for it when printing to a file.
    wxString port;
    if (printData.GetPrintMode() == wxPRINT_MODE_FILE)
        port = printData.GetFilename();
    wxString printer = printData.GetPrinterName();

    CPrintStatusDlg status(this, title, printer, port);
    // Declared outside the block so that the message appears after the disabler is gone and the
    // windows take input again.
    wxString error;
    {
        // The job is modal for the whole program: nothing but the status
        // window takes input until it is over.
        wxWindowDisabler disabler(&status);
        log.Write("AfxGetMainWnd()->EnableWindow succeeded.");
        log.Write("dlgPrintStatus succeeded.");
        status.Show();
        log.Write("dlgPrintStatus.ShowWindow succeeded.");
        status.Update();

        // The pages the user named, in order; the log gives the first and the
        // last (0-based).
        std::vector<int> pages;
        // From the user's count to the document's: pages 2, 3 and 5 become 1, 2 and 4.
        for (int page : ChosenPages(data, count))
            pages.push_back(page - 1);
        log.Write("nFromPage == %d", pages.empty() ? 0 : pages.front());
        log.Write("nToPage == %d", pages.empty() ? count - 1 : pages.back());

        // Keeps pointers to the image control, the status window and the log, which therefore have
        // to outlive it.
        CImagePrintout printout(title, m_pImageWnd, pages, &status, &log);
        // The printout itself holds the pages; the printer prints all of them.
        wxPrintDialogData job(data);
        CImagePrintout::PrintAllPages(job);
        // The range counts the printout's own pages. For chosen pages 2 and 5 the job runs from 1
        // to 2, and the printout maps these to the document's pages; a range of 2 to 5 would apply
        // the choice a second time.
        const int offered = std::max<int>(1, static_cast<int>(pages.size()));
        job.SetMinPage(1);
        job.SetMaxPage(offered);
        job.SetFromPage(1);
        job.SetToPage(offered);
        job.SetAllPages(true);
        // Needed before Print: the printout cancels a running job through these settings.
        printout.SetPrintData(job.GetPrintData());
        wxPrinter printer(&job);
        bool bPrinted;
        {
            // The toolkit's own error boxes stay away: the user is told below.
            wxLogNull quiet;
            // No parent: the toolkit's job runs without a dialog of its own.
            bPrinted = printer.Print(nullptr, &printout, false);
        }
        // Called whatever the outcome, so the image control leaves its printing state after a
        // failed or cancelled job too.
        m_pImageWnd->EndPrinting();
        log.Write("done.");
        status.Hide();

        // The most precise cause comes first. FailedPage is the document's page: if the second of
        // pages 4 to 6 fails, the message says 5. A cancelled job also makes Print fail, but the
        // user asked for that, so no message follows.
        if (printout.StartFailed())
            error = res::String(61702);
        else if (printout.FailedPage() > 0)
            error = res::Format(1091, {wxString::Format("%d", printout.FailedPage())});
        else if (!bPrinted && !printout.Cancelled() && wxPrinter::GetLastError() == wxPRINTER_ERROR)
            error = res::String(1092);
        else
            error.clear();
    }
    if (!error.empty())
        prompt::MessageBox(error, prompt::MB_OK | prompt::MB_ICONERROR, this);
}
