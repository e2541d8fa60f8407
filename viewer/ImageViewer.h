#pragma once
// CImageViewer: the program's one image viewer window, a modeless dialog. It
// shows a document page by page with a caption, or a scan while it arrives;
// pages through the document with the previous and next buttons and the
// page-number box; changes the fit mode; prints; hands the document to the
// external viewer; shows the document's notes. About and Help come from its
// context menu and F1. Its normal rectangle is kept in "Image Viewer".

#include "controls/KeptAttributes.h"
#include "platform/imaging/ImagingTypes.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class CImageWnd;
class CPageNumEdit;
class CRegisteredMessageEvent;
class CThemedButton;
class wxChoice;
class wxPrintDialogData;
class wxTextCtrl;

class CImageViewer : public wxDialog
{
  public:
    // Control ids of the window.
    enum
    {
        IDC_NOTES = 1023,
        IDC_IMAGE = 1032,
        IDC_PREV_PAGE = 1035,
        IDC_NEXT_PAGE = 1036,
        IDC_PAGE_NUMBER = 1037,
        IDC_EXTERNAL_VIEWER = 1038,
        IDC_SCALE = 1039,
        IDC_PRINT = 1040,
        ID_ABOUT = 0x10,
        ID_HELP = 0x20,
    };

    // kPrepared: made ahead of need; hidden, unplaced and writing no placement
    // until TakeUp.
    enum Making
    {
        kForUse,
        kPrepared,
    };
    explicit CImageViewer(wxWindow* parent, Making making = kForUse);
    ~CImageViewer() override;

    // Shows the document at page (0-based) with caption as the title, and
    // shows and raises the window.
    void OpenDocument(const wxString& strCaption, const std::string& strPath, int iPage);
    // Shows a scan as it arrives: the rows are copied; the title is string
    // captionId ("Transferring:  %1" or "Aborted transfer:  %1") with the
    // description. Shows the window when it is hidden.
    void ShowScanImage(const wxString& strDescription, const void* pBits,
                       const imaging::BITMAPINFO* pHeader, unsigned captionId);
    // Forgets the document and shows nothing.
    void Clear();
    // A prepared window becomes the one in use: placed, and its fit mode
    // selected, from the settings as they are now.
    void TakeUp();
    // Sets the enabled state of the controls from what is shown.
    void UpdateControls();

    // Closes the window; while a page loads or a job prints, once that is over.
    void CloseViewer();
    // A page is loading or a print job runs.
    bool IsBusy() const;

    const std::string& GetDocumentPath() const { return m_strDocumentPath; }
    int GetPageNumber() const { return m_iPageNumber; }
    CImageWnd* GetImageWnd() const { return m_pImageWnd; }
    wxChoice* GetScaleList() const { return m_pScale; }
    CPageNumEdit* GetPageNumberBox() const { return m_pPageNumber; }
    // The fit mode of the selected list entry (best fit when none is).
    int GetSelectedFitMode() const;

    // Handlers of the buttons and the page-number box (also called by tests).
    void OnNextPage();
    void OnPrevPage();
    void OnPrint();
    void OnExternalViewer();
    void OnSelchangeScale();
    // Enter in the page-number box; FALSE when the number was refused.
    bool OnPageNumChanged();

    // Starts the external viewer on a document; the executable puts the
    // settings' lookup here (it lives above this library).
    using ExternalViewerFunction = std::function<bool(const std::string& strPath)>;
    static void SetExternalViewerFunction(ExternalViewerFunction function);

    // The theme's font and colours of the window, asked of the toolkit once:
    // every paint's device context takes them, and each question is a style
    // lookup in the toolkit.
    wxVisualAttributes GetDefaultAttributes() const override;

  private:
    void BuildControls();
    void FillScaleList();
    void SelectStoredFitMode();
    void RestorePlacement();
    void WritePlacement();
    void ShowPageNumber();
    void PrintImagePages(wxPrintDialogData& data);
    // Runs action once no page loads and no job prints.
    void Defer(std::function<void()> action);
    void RunDeferred();

    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnPageNumMessage(CRegisteredMessageEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSizeOrMove();

    wxTextCtrl* m_pNotes = nullptr;
    CThemedButton* m_pPrint = nullptr;
    wxChoice* m_pScale = nullptr;
    CThemedButton* m_pExternalViewer = nullptr;
    CPageNumEdit* m_pPageNumber = nullptr;
    CThemedButton* m_pNext = nullptr;
    CThemedButton* m_pPrev = nullptr;
    int m_iPageNumber = 1;
    wxString m_strNotes;
    wxString m_strNotesShown; // in m_pNotes
    CImageWnd* m_pImageWnd = nullptr;
    std::string m_strDocumentPath;
    wxRect m_rcNormal;
    bool m_bPlacementKnown = false;
    bool m_bPrinting = false;
    bool m_bClosePending = false;
    std::vector<std::function<void()>> m_Deferred;
    CKeptAttributes m_Attributes{*this};
};
