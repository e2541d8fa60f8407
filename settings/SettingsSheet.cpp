#include "settings/SettingsSheet.h"

#include "core/Profile.h"
#include "devices/TwainMsgWnd.h"
#include "devices/TwainSession.h"
#include "resources/Resources.h"
#include "scanning/ScanFlow.h"
#include "scanning/TallyraPPG.h"
#include "settings/BillsFolderPPG.h"
#include "settings/DocumentNamePPG.h"
#include "settings/FileFormatPPG.h"
#include "settings/ImageOptionsPPG.h"
#include "settings/PageSizePPG.h"
#include "settings/PdfOptionsPPG.h"
#include "settings/PostProcessingPPG.h"
#include "settings/PreferencesPPG.h"
#include "settings/ScannerSettingsPPG.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>

namespace
{

constexpr int kTreeWidth = 155;
constexpr int kSheetMinWidth = 630;
constexpr int kSheetMinHeight = 340;
constexpr int kImageSize = 16;
// Images 0 and 1 of the tree: a page without an icon, a node without a page.
constexpr int kDefaultPageImage = 0;
constexpr int kGroupNodeImage = 1;
// The page icons follow the two default images.
constexpr unsigned kPageIcons[] = {224, 225, 226, 227, 228, 229, 230};

std::function<int(CSettingsPS&)>& TestRunner()
{
    static std::function<int(CSettingsPS&)> runner;
    return runner;
}

int IconImage(unsigned uIconId)
{
    for (std::size_t i = 0; i < std::size(kPageIcons); ++i)
        if (kPageIcons[i] == uIconId)
            return static_cast<int>(i) + 2;
    // Icons the resources do not hold leave the default page image.
    return kDefaultPageImage;
}

wxImageList* MakeTreeImages()
{
    auto* images = new wxImageList(kImageSize, kImageSize, true);
    wxBitmap strip = res::Bitmap(221);
    for (int i = 0; i < 2; ++i)
    {
        if (strip.IsOk() && strip.GetWidth() >= (i + 1) * kImageSize &&
            strip.GetHeight() >= kImageSize)
        {
            wxBitmap image = strip.GetSubBitmap(wxRect(i * kImageSize, 0, kImageSize, kImageSize));
            images->Add(image, wxColour(0, 128, 128));
        }
        else
            images->Add(wxBitmap(kImageSize, kImageSize));
    }
    for (unsigned id : kPageIcons)
    {
        wxIcon icon = res::Icon(id);
        wxBitmap bitmap;
        if (icon.IsOk())
            bitmap.CopyFromIcon(icon);
        if (bitmap.IsOk() && bitmap.GetWidth() != kImageSize)
            bitmap = wxBitmap(bitmap.ConvertToImage().Rescale(kImageSize, kImageSize));
        images->Add(bitmap.IsOk() ? bitmap : images->GetBitmap(kDefaultPageImage));
    }
    return images;
}

} // namespace

int ClampSettingsPage(int iPage)
{
    return std::clamp(iPage, 0, CSettingsPS::kPageCount - 1);
}

wxPoint CentredPosition(const wxRect& reference, const wxSize& size, const wxSize& screen)
{
    int left = reference.x + reference.width / 2 - size.x / 2;
    int top = reference.y + reference.height / 2 - size.y / 2;
    if (left + size.x > screen.x)
        left = screen.x - size.x;
    if (left < 0)
        left = 0;
    if (top + size.y > screen.y)
        top = screen.y - size.y;
    if (top < 0)
        top = 0;
    return wxPoint(left, top);
}

void CSettingsPS::SetRunnerForTesting(std::function<int(CSettingsPS&)> runner)
{
    TestRunner() = std::move(runner);
}

CSettingsPS::CSettingsPS(unsigned uCaptionId, wxWindow* pParent, int iStartPage,
                         std::unique_ptr<CTwainSession>* ppTwain)
    : wxDialog(pParent, wxID_ANY, res::String(uCaptionId), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    auto* all = new wxBoxSizer(wxVERTICAL);
    m_pTreebook = new wxTreebook(this, wxID_ANY);
    m_pTreebook->AssignImageList(MakeTreeImages());
    m_pTreebook->GetTreeCtrl()->SetMinSize(wxSize(kTreeWidth, -1));
    // Room for most pages, so that the sheet seldom grows as pages are shown.
    m_pTreebook->SetMinSize(wxSize(kSheetMinWidth, kSheetMinHeight));
    all->Add(m_pTreebook, 1, wxEXPAND | wxALL, 8);
    // No Apply and no Help: OK and Cancel only.
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("OK")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    buttons->Realize();
    all->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto mine = [](CSettingsPage* page)
    {
        return std::pair<std::function<void()>, std::function<void()>>(
            [page] { page->EnsureInitialized(); }, [page] { page->OnOK(); });
    };
    auto add = [&](CSettingsPage* page, unsigned icon)
    {
        auto [init, ok] = mine(page);
        AddPage(page, IconImage(icon), init, ok);
    };
    add(new CSettingsPPG(m_pTreebook, ppTwain), 225);
    add(new CPreferencesPPG(m_pTreebook), 224);
    add(new CPageSizePPG(m_pTreebook), 227);
    add(new CImagingPPG(m_pTreebook), 226);
    add(new CPDFDisplayPPG(m_pTreebook), 230);
    auto* post = new CPostProcessingPPG(m_pTreebook);
    AddPage(
        post, IconImage(228), [] {}, [post] { post->OnOK(); });
    add(new CFilingPPG(m_pTreebook), 231);
    add(new CFileFormatPPG(m_pTreebook), 232);
    add(new CBillsFolderPPG(m_pTreebook), 229);

    for (std::size_t i = 0; i < m_pTreebook->GetPageCount(); ++i)
        m_pTreebook->ExpandNode(i);

    m_pTreebook->Bind(wxEVT_TREEBOOK_PAGE_CHANGING, &CSettingsPS::OnPageChanging, this);
    // The book selected its first page by itself; the start page takes over
    // before the sheet is laid out, so that it decides the sheet's size.
    m_iActive = ClampSettingsPage(iStartPage);
    Activate(m_iActive);
    m_pTreebook->SetSelection(static_cast<std::size_t>(m_Entries[m_iActive].m_iBookIndex));

    SetSizerAndFit(all);
    PlaceOverMainWindow();
    Bind(wxEVT_BUTTON, &CSettingsPS::OnOK, this, wxID_OK);
}

CSettingsPS::~CSettingsPS() = default;

void CSettingsPS::AddPage(CPropertyPage* pPage, int iIcon, std::function<void()> init,
                          std::function<void()> ok)
{
    // A caption "Group::Page" places the page under the node "Group".
    wxString caption = pPage->GetCaption();
    wxString group, text = caption;
    int split = caption.Find("::");
    if (split != wxNOT_FOUND)
    {
        group = caption.Left(static_cast<std::size_t>(split));
        text = caption.Mid(static_cast<std::size_t>(split) + 2);
    }
    CEntry entry;
    entry.m_pPage = pPage;
    entry.m_Init = std::move(init);
    entry.m_OK = std::move(ok);
    if (group.empty())
    {
        m_pTreebook->AddPage(pPage, text, false, iIcon);
    }
    else
    {
        // The group node is a page of its own in the book: an empty one that
        // passes the selection on to its first page.
        // Pages of one group follow each other.
        bool bHaveGroup = false;
        if (!m_Entries.empty())
        {
            wxString previous = m_Entries.back().m_pPage->GetCaption();
            bHaveGroup = previous.StartsWith(group + "::");
        }
        if (!bHaveGroup)
        {
            m_GroupNodes.push_back(static_cast<int>(m_pTreebook->GetPageCount()));
            m_pTreebook->AddPage(new wxPanel(m_pTreebook), group, false, kGroupNodeImage);
        }
        m_pTreebook->AddSubPage(pPage, text, false, iIcon);
    }
    entry.m_iBookIndex = static_cast<int>(m_pTreebook->GetPageCount()) - 1;
    m_Entries.push_back(std::move(entry));
}

int CSettingsPS::PageOfBookIndex(int iBookIndex) const
{
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].m_iBookIndex == iBookIndex)
            return static_cast<int>(i);
    return -1;
}

void CSettingsPS::Activate(int iPage)
{
    CEntry& entry = m_Entries[static_cast<std::size_t>(iPage)];
    bool bFirstTime = !entry.m_bShown;
    entry.m_Init();
    entry.m_bShown = true;
    if (bFirstTime)
    {
        // The book's minimum is a floor, not a limit: it takes the needs of
        // each page as the page is built.
        m_pTreebook->InvalidateBestSize();
        wxSize book = m_pTreebook->GetMinSize();
        book.IncTo(m_pTreebook->GetBestSize());
        m_pTreebook->SetMinSize(book);
    }
    if (bFirstTime && GetSizer())
    {
        // A page builds its controls when first shown: the sheet grows to
        // hold it (it never shrinks, and the user cannot resize it).
        wxSize old = GetSize();
        GetSizer()->SetSizeHints(this);
        SetSize(wxSize(std::max(old.x, GetSize().x), std::max(old.y, GetSize().y)));
    }
    m_iActive = iPage;
    m_iLastActivePage = iPage;
    entry.m_pPage->OnSetActive();
}

bool CSettingsPS::SelectPage(int iPage)
{
    if (iPage < 0 || iPage >= static_cast<int>(m_Entries.size()))
        return false;
    if (iPage == m_iActive)
        return true;
    if (!m_Entries[static_cast<std::size_t>(m_iActive)].m_pPage->OnKillActive())
        return false;
    Activate(iPage);
    m_pTreebook->ChangeSelection(static_cast<std::size_t>(m_Entries[iPage].m_iBookIndex));
    return true;
}

void CSettingsPS::OnPageChanging(wxBookCtrlEvent& event)
{
    int target = PageOfBookIndex(event.GetSelection());
    if (target < 0)
    {
        // A node without a page: its first page is shown instead.
        event.Veto();
        int next = PageOfBookIndex(event.GetSelection() + 1);
        CallAfter([this, next] { SelectPage(next); });
        return;
    }
    if (target == m_iActive)
        return;
    if (!m_Entries[static_cast<std::size_t>(m_iActive)].m_pPage->OnKillActive())
    {
        event.Veto();
        return;
    }
    Activate(target);
}

bool CSettingsPS::ApplyOK()
{
    if (!m_Entries[static_cast<std::size_t>(m_iActive)].m_pPage->OnKillActive())
        return false;
    // What the pages store, and the page to open next time, in one write.
    CSettingsBatch batch;
    for (CEntry& entry : m_Entries)
        if (entry.m_bShown)
            entry.m_OK();
    WriteSetting(settings::LastSettingsPage, m_iLastActivePage);
    return true;
}

void CSettingsPS::OnOK(wxCommandEvent&)
{
    if (ApplyOK())
        EndModal(wxID_OK);
}

int CSettingsPS::Run()
{
    if (TestRunner())
        return TestRunner()(*this);
    return ShowModal();
}

int CSettingsPS::GetLastActivePage() const
{
    return m_iLastActivePage;
}

CPropertyPage* CSettingsPS::GetPage(int iPage) const
{
    if (iPage < 0 || iPage >= static_cast<int>(m_Entries.size()))
        return nullptr;
    return m_Entries[static_cast<std::size_t>(iPage)].m_pPage;
}

bool CSettingsPS::WasShown(int iPage) const
{
    return iPage >= 0 && iPage < static_cast<int>(m_Entries.size()) &&
           m_Entries[static_cast<std::size_t>(iPage)].m_bShown;
}

void CSettingsPS::PlaceOverMainWindow()
{
    wxWindow* main = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    wxSize screen = wxGetDisplaySize();
    wxRect reference = main ? main->GetScreenRect() : wxRect(wxPoint(0, 0), screen);
    SetPosition(CentredPosition(reference, GetSize(), screen));
}

void RunSettingsSheet(CTallyraPPG& page)
{
    // The scanner page names and chooses the TWAIN source through the scan
    // page's session; without one a session is made for the sheet's run.
    std::shared_ptr<CScanFlow> flow = FindScanFlow(page);
    std::unique_ptr<CTwainSession> localTwain;
    CTwainMsgWnd* localWnd = nullptr;
    std::unique_ptr<CTwainSession>* ppTwain = flow ? &flow->m_pTwain : &localTwain;
    CTwainMsgWnd*& pMsgWnd = flow ? flow->m_pTwainMsgWnd : localWnd;
    if (!*ppTwain)
    {
        if (pMsgWnd)
        {
            pMsgWnd->Destroy();
            pMsgWnd = nullptr;
        }
        *ppTwain = std::make_unique<CTwainSession>();
        pMsgWnd = new CTwainMsgWnd(ppTwain);
        pMsgWnd->Create(&page);
        (*ppTwain)->InitTwain(pMsgWnd);
    }

    bool bHideInvoice = ReadSetting(settings::HideInvoiceNumber, 0) != 0;
    bool bHideNotes = ReadSetting(settings::HideNotes, 0) != 0;
    int start = ClampSettingsPage(ReadSetting(settings::LastSettingsPage, 0));

    int last = start;
    {
        CSettingsPS sheet(109, &page, start, ppTwain);
        // What follows happens after OK and after Cancel alike.
        sheet.Run();
        last = sheet.GetLastActivePage();
    }
    WriteSetting(settings::LastSettingsPage, last);

    if (wxMenu* menu = page.GetButtonMenu(CTallyraPPG::ID_SCAN_NEW))
        menu->SetLabel(CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE,
                       ReadSetting(settings::UseWIADrivers, 0) != 0
                           ? wxString(_("Scan using &WIA user interface..."))
                           : res::String(4359));

    bool bRowsChanged = false;
    bool bHideInvoiceNow = ReadSetting(settings::HideInvoiceNumber, 0) != 0;
    if (bHideInvoiceNow != bHideInvoice)
    {
        page.GetInvoiceEdit()->Enable(!bHideInvoiceNow);
        // A row that comes back starts empty; a hidden row keeps its value.
        if (bHideInvoice)
        {
            page.m_strInvoiceNumber.clear();
            page.GetInvoiceEdit()->ChangeValue(wxString());
        }
        bRowsChanged = true;
    }
    bool bHideNotesNow = ReadSetting(settings::HideNotes, 0) != 0;
    if (bHideNotesNow != bHideNotes)
    {
        page.GetNotesEdit()->Enable(!bHideNotesNow);
        if (bHideNotes)
        {
            page.m_strNotes.clear();
            page.GetNotesEdit()->ChangeValue(wxString());
        }
        bRowsChanged = true;
    }
    if (bRowsChanged)
        page.UpdateRowLayout();

    // The session never outlives the command: the next scan makes a fresh pair.
    if (flow)
        flow->DestroyTwain();
    else
    {
        if (localWnd)
            localWnd->Destroy();
        localTwain.reset();
    }
    page.UpdateButtons();
}
