#pragma once
// The settings sheet: a modal dialog whose nine pages are chosen in a tree,
// and the scan page's Settings command that runs it and afterwards brings the
// scan page in line with what changed. Pages read their values when they are
// made or first shown and write them only when the sheet is closed with OK;
// a page never shown writes nothing.

#include <functional>
#include <memory>
#include <vector>
#include <wx/dialog.h>

class CPropertyPage;
class CTallyraPPG;
class CTwainSession;
class wxTreebook;
class wxBookCtrlEvent;

// The stored first page of the sheet, clamped to the nine pages.
int ClampSettingsPage(int iPage);

// Where a dialog of size goes when centred over reference, kept on screen.
wxPoint CentredPosition(const wxRect& reference, const wxSize& size, const wxSize& screen);

class CSettingsPS : public wxDialog
{
  public:
    // The sheet's pages, by their index (stored as "LastSettingsPage").
    enum Page
    {
        kScannerSettings = 0,
        kPreferences,
        kPageSize,
        kImageOptions,
        kPdfOptions,
        kPostProcessing,
        kDocumentName,
        kFileFormat,
        kBillsFolder,
        kPageCount,
    };

    // ppTwain: the scan page's session holder, holding a session while the
    // sheet lives.
    CSettingsPS(unsigned uCaptionId, wxWindow* pParent, int iStartPage,
                std::unique_ptr<CTwainSession>* ppTwain);
    ~CSettingsPS() override;

    // Runs the sheet modally; wxID_OK or wxID_CANCEL.
    int Run();
    // OK: the active page checks its values (FALSE keeps the sheet open on
    // it), then every page that was shown writes its values.
    bool ApplyOK();
    // Shows a page as a click in the tree would; FALSE when the active page
    // refused to be left.
    bool SelectPage(int iPage);
    // The active page while the sheet is shown, then the one it closed on.
    int GetLastActivePage() const;

    CPropertyPage* GetPage(int iPage) const;
    bool WasShown(int iPage) const;
    wxTreebook* GetTreebook() const { return m_pTreebook; }

    // Tests run the sheet through this instead of the modal loop.
    static void SetRunnerForTesting(std::function<int(CSettingsPS&)> runner);

  private:
    struct CEntry
    {
        CPropertyPage* m_pPage = nullptr;
        int m_iBookIndex = -1;
        std::function<void()> m_Init;
        std::function<void()> m_OK;
        bool m_bShown = false;
    };

    void AddPage(CPropertyPage* pPage, int iIcon, std::function<void()> init,
                 std::function<void()> ok);
    void Activate(int iPage);
    int PageOfBookIndex(int iBookIndex) const;
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnOK(wxCommandEvent& event);
    void PlaceOverMainWindow();

    wxTreebook* m_pTreebook = nullptr;
    std::vector<CEntry> m_Entries;
    // Tree nodes that only group pages ("Image Viewer", "Filing"), by book index.
    std::vector<int> m_GroupNodes;
    int m_iActive = 0;
    int m_iLastActivePage = 0;
};

// The scan page's Settings command.
void RunSettingsSheet(CTallyraPPG& page);
