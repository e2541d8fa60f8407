// The bills browser page on real folders: the lazily built tree, clicks and
// the viewer, the context menu, renaming, moving, deleting to the trash,
// following changes through the watcher, and the status line.

#include "viewer/ViewBillsPPG.h"
#include "core/AppServices.h"
#include "platform/fs/Files.h"
#include "scanning/DocumentViewer.h"
#include "scanning/TallyraPPG.h"
#include "tests/support/TestSupport.h"
#include "viewer/BillsBrowserRules.h"
#include "viewer/BillsFolderWatcher.h"
#include "viewer/FolderTreeCtrl.h"

#include <chrono>
#include <filesystem>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace
{

// The items of every menu on screen now, mnemonics removed.
std::vector<std::string> ShownMenuItems()
{
    // GTK gives an open popup menu a top-level window of its own with the menu as its only child,
    // so a walk over the top-level windows finds menus without knowing who opened them. Items of
    // several open menus end up in one flat list.
    std::vector<std::string> items;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
    {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        // A closed menu can live on in an unmapped window, and ordinary windows such as the frame
        // hold something other than a menu. Both are passed over, so an empty result means that no
        // menu with visible labelled items is up.
        if (!gtk_widget_get_mapped(GTK_WIDGET(w->data)) || !child || !GTK_IS_MENU(child))
            continue;
        GList* entries = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* e = entries; e; e = e->next)
        {
            const gchar* label = GTK_IS_MENU_ITEM(e->data)
                                     ? gtk_menu_item_get_label(GTK_MENU_ITEM(e->data))
                                     : nullptr;
            if (!label || !gtk_widget_get_visible(GTK_WIDGET(e->data)))
                continue;
            // The toolkit marks mnemonics with "_".
            wxString text = wxString::FromUTF8(label).Lower();
            // With the lower case from the line above, a label such as "_View..." becomes
            // "view...", so callers compare plain text whatever letter carries the mnemonic.
            text.Replace("_", "");
            items.push_back(std::string(text.utf8_str()));
        }
        // The list from gtk_container_get_children is a new one that the caller frees. Only its
        // cells go; the widgets still belong to the menu.
        g_list_free(entries);
    }
    // The list of top-level windows is likewise the caller's to free, and the windows in it are
    // not.
    g_list_free(windows);
    return items;
}

// The user's date format for the life of the object (a locale whose dates
// read 17.03.2005).
class CScopedDateLocale
{
  public:
    // Only the environment variable changes, not the locale of the running process, so this
    // reaches code that looks LC_TIME up in the environment. An object has to exist before the
    // tree makes its labels.
    explicit CScopedDateLocale(const char* locale)
    {
        // The value is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = getenv("LC_TIME"))
            m_strOld = old;
        // An unset variable and one set to an empty text both leave m_strOld empty; this flag
        // tells them apart for the destructor.
        m_bHad = getenv("LC_TIME") != nullptr;
        setenv("LC_TIME", locale, 1);
    }
    ~CScopedDateLocale()
    {
        if (m_bHad)
            setenv("LC_TIME", m_strOld.c_str(), 1);
        else
            unsetenv("LC_TIME");
    }

  private:
    std::string m_strOld;
    bool m_bHad = false;
};

// What the fake viewers were told. It lives outside them because the page's side owns a viewer and
// can replace or delete it, while the tests still need to read the record. SetUp clears it for
// each test.
struct CViewerLog
{
    int m_iCreated = 0;
    wxString m_strCaption;
    std::string m_strPath;
};
CViewerLog g_Viewer;

// Stands in for the real viewer: it makes a real window, so that lifetime and ownership behave as
// in the program, but it only logs the document instead of loading it.
class CFakeViewer : public CDocumentViewer
{
  public:
    ~CFakeViewer() override
    {
        // The parent may have destroyed the dialog already. The weak reference is null by then, so
        // the window is not destroyed twice.
        if (m_pWindow)
            m_pWindow->Destroy();
    }
    wxWindow* GetWindow() const override
    {
        // Destroy on a dialog only queues it, and the object stays alive until the event loop gets
        // to it. A window in that state counts as gone here, so a test can check for a closed
        // viewer without pumping events first.
        wxWindow* window = m_pWindow.get();
        bool bGone =
            !window || window->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(window);
        return bGone ? nullptr : window;
    }
    void Create(wxWindow* parent) override
    {
        ++g_Viewer.m_iCreated;
        // The dialog is never shown. Its parent owns it, which is why the member is a weak
        // reference and not an owning pointer.
        m_pWindow = new wxDialog(parent, wxID_ANY, "viewer");
    }
    void OpenDocument(const wxString& strCaption, const std::string& strPath, int) override
    {
        g_Viewer.m_strCaption = strCaption;
        g_Viewer.m_strPath = strPath;
    }
    void Clear() override {}

  private:
    wxWeakRef<wxWindow> m_pWindow;
};

// Gives each test a bills folder of its own in a temporary directory and swaps the calls that
// would start other programs for recorders. The usual order in a test is to fill the folder, call
// Make, set the scan page's account if it matters, and then call OnSetActive.
class ViewBillsPPGTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        g_Viewer = CViewerLog();
        m_strOldBills = AppServices().m_strBillsFolder;
        // The setting is changed before any test makes the page, so the page works on the
        // temporary folder and not on the user's own.
        AppServices().m_strBillsFolder = Bills();
        std::filesystem::create_directories(Bills());
        SetDocumentViewerFactory([] { return std::make_unique<CFakeViewer>(); });
        // This and the two functions below capture the fixture, so they must not outlive it;
        // TearDown takes them out again. They return true as a successful launch would.
        CViewBillsPPG::SetOpenFunction(
            [this](const std::string& p)
            {
                m_vecOpened.push_back(p);
                return true;
            });
        CViewBillsPPG::SetExploreFunction(
            [this](const std::string& p)
            {
                m_vecExplored.push_back(p);
                return true;
            });
        CViewBillsPPG::SetExternalViewerFunction(
            [this](const std::string& p)
            {
                m_vecExternal.push_back(p);
                return true;
            });
    }
    void TearDown() override
    {
        // Destroy only queues the frame. The pumping after it carries the deletion out while the
        // fakes are still installed, so nothing done by the closing windows reaches the real
        // functions.
        if (m_pFrame)
            m_pFrame->Destroy();
        PumpPending();
        // The null values remove the fakes, whose captured fixture is about to go away.
        SetDocumentViewerFactory(nullptr);
        CViewBillsPPG::SetOpenFunction(nullptr);
        CViewBillsPPG::SetExploreFunction(nullptr);
        CViewBillsPPG::SetExternalViewerFunction(nullptr);
        AppServices().m_strBillsFolder = m_strOldBills;
    }

    std::string Bills() const { return m_Dir / "My Bills"; }
    std::string At(const std::string& rel) const { return Bills() + "/" + rel; }
    void Folder(const std::string& rel) { std::filesystem::create_directories(At(rel)); }
    // The default content is a single byte, which the size totals rely on: eight default files add
    // up to 8 bytes. Tests create the folder with Folder before they put a file into it.
    void File(const std::string& rel, const std::string& data = "x")
    {
        WriteWholeFile(At(rel), data);
    }
    bool Exists(const std::string& rel) const { return files::FileExists(At(rel)); }

    // The sheet: the scan page first, the bills page second.
    void Make()
    {
        // The frame owns the notebook, the pages and the tree, so the fixture keeps plain pointers
        // that are good until TearDown destroys the frame.
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "sheet", wxDefaultPosition, wxSize(500, 600));
        auto* book = new wxNotebook(m_pFrame, wxID_ANY);
        m_pScan = new CTallyraPPG(book);
        book->AddPage(m_pScan, "Scan");
        m_pPage = new CViewBillsPPG(book);
        book->AddPage(m_pPage, "View");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(book, 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        m_pFrame->Show();
        // The page is brought to the front here, but its activation is left to the test, which
        // calls OnSetActive itself. That leaves room to set the scan page's account name in
        // between.
        book->SetSelection(1);
        m_pFrame->Layout();
        PumpPending();
        m_pTree = m_pPage->GetTree();
        // The first window of a process gets its real size a little later.
        PumpUntil([&] { return m_pTree->GetClientSize().y > 20; }, 3000);
    }

    // Looks only at items that exist now and does not open the parent. Below a folder not opened
    // yet it meets just the placeholder, so the folder has to be expanded first. The match is
    // exact, letter case included, and the result is an invalid item if nothing fits.
    wxTreeItemId Child(const wxTreeItemId& parent, const wxString& label) const
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId it = m_pTree->GetFirstChild(parent, cookie); it.IsOk();
             it = m_pTree->GetNextChild(parent, cookie))
            if (m_pTree->GetItemText(it) == label)
                return it;
        return wxTreeItemId();
    }
    wxTreeItemId Top(const wxString& label) const { return Child(m_pTree->GetRootItem(), label); }
    std::vector<wxString> Labels(const wxTreeItemId& parent) const
    {
        std::vector<wxString> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId it = m_pTree->GetFirstChild(parent, cookie); it.IsOk();
             it = m_pTree->GetNextChild(parent, cookie))
            labels.push_back(m_pTree->GetItemText(it));
        return labels;
    }
    // The date in a label follows the user's locale, so expected labels are computed rather than
    // written out. With "." as separator, "2005-03-17 Invoice-7.tif" becomes "2005.03.17
    // Invoice-7".
    wxString Label(const std::string& fileName) const
    {
        return bills::DocumentLabel(fileName, bills::UserDateSeparator());
    }
    // The last argument asks for the rectangle of the text alone, so the point lies on the label
    // and not somewhere in the empty part of the row. The result is in client coordinates, and an
    // item that is scrolled out of view or below a closed folder fails the check.
    wxPoint CentreOf(const wxTreeItemId& item) const
    {
        wxRect rect;
        EXPECT_TRUE(m_pTree->GetBoundingRect(item, rect, true));
        return rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2);
    }
    // Opens Gas/123 and returns the item of the document with that file name.
    wxTreeItemId Document(const std::string& account, const std::string& number,
                          const std::string& fileName)
    {
        // Both levels are opened on the way because the tree is filled lazily. Items are looked up
        // by label on each call, so this also works after a rebuild has made earlier item ids
        // stale. A missing document gives an invalid item.
        wxTreeItemId acc = Top(account);
        m_pPage->ExpandItem(acc, false);
        wxTreeItemId num = Child(acc, number);
        m_pPage->ExpandItem(num, false);
        return Child(num, Label(fileName));
    }

    CScopedTempDir m_Dir;
    std::string m_strOldBills;
    wxFrame* m_pFrame = nullptr;
    CTallyraPPG* m_pScan = nullptr;
    CViewBillsPPG* m_pPage = nullptr;
    CFolderTreeCtrl* m_pTree = nullptr;
    // Filled by the functions installed in SetUp, in the order of the calls.
    std::vector<std::string> m_vecOpened, m_vecExplored, m_vecExternal;
};

// Covers names, order, icons and the point at which a folder's content is read. The entries are
// chosen so that a plain byte-wise sort or an unfiltered listing would give other results.
TEST_F(ViewBillsPPGTest, TreeIsReadLazilySortedAndWithoutHiddenEntries)
{
    Folder("Gas/123");
    Folder("Gas/Empty");
    Folder("Water/.only-hidden");
    Folder("apple");
    // Folders whose names hold a backslash cannot be accounts or numbers.
    Folder("Old\\Gas");
    // A backslash is an ordinary character in a Linux file name, so these folders really exist on
    // disk. Neither shows up in the expected labels below.
    Folder("Gas/12\\3");
    File("Gas/123/2005-03-17 Invoice 1234.pdf");
    File("Gas/123/notes-list.txt");
    File("Gas/123/.hidden.pdf");
    File("Gas/123/2004-01-02 Old.tif");
    File("top.pdf");
    File(".secret");
    Make();
    m_pPage->OnSetActive();

    // The order ignores letter case and mixes files with folders: byte order would put "apple"
    // last, and folders first would put "top" after "Water". The hidden file and the folder with
    // the backslash are missing.
    EXPECT_EQ(Labels(m_pTree->GetRootItem()),
              (std::vector<wxString>{"apple", "Gas", "top", "Water"}));
    wxTreeItemId gas = Top("Gas");
    EXPECT_EQ(m_pTree->GetItemImage(gas), bills::IMAGE_ACCOUNT);
    EXPECT_EQ(m_pTree->GetItemImage(gas, wxTreeItemIcon_Selected), bills::IMAGE_ACCOUNT_OPEN);
    // Unopened folders hold only their placeholder; an empty one has none.
    EXPECT_EQ(Labels(gas), (std::vector<wxString>{"."}));
    EXPECT_FALSE(m_pTree->ItemHasChildren(Top("apple")));
    // The folder looks as if it had children although its one entry is hidden. That is settled
    // only when it is opened, at the end of this test.
    EXPECT_TRUE(m_pTree->ItemHasChildren(Top("Water")));

    m_pPage->ExpandItem(gas, false);
    EXPECT_EQ(Labels(gas), (std::vector<wxString>{"123", "Empty"}));
    wxTreeItemId num = Child(gas, "123");
    EXPECT_EQ(m_pTree->GetItemImage(num), bills::IMAGE_FOLDER);
    EXPECT_FALSE(m_pTree->ItemHasChildren(Child(gas, "Empty")));
    m_pPage->ExpandItem(num, false);
    // The two documents lose their extension and get the user's date format, while the text file
    // keeps its name whole. The hidden PDF is left out.
    EXPECT_EQ(Labels(num),
              (std::vector<wxString>{Label("2004-01-02 Old.tif"),
                                     Label("2005-03-17 Invoice 1234.pdf"), "notes-list.txt"}));
    wxTreeItemId pdf = Child(num, Label("2005-03-17 Invoice 1234.pdf"));
    EXPECT_EQ(m_pTree->GetItemImage(pdf), bills::IMAGE_PDF);
    EXPECT_EQ(m_pTree->GetItemImage(Child(num, "notes-list.txt")), bills::IMAGE_FILE);
    // The path comes with the real file name, so the extension and the dashes of the date are
    // there although the label shows neither as they are on disk.
    EXPECT_EQ(m_pPage->GetItemPath(pdf), At("Gas/123/2005-03-17 Invoice 1234.pdf"));
    EXPECT_EQ(m_pPage->GetItemPath(Top("top")), At("top.pdf"));

    // A folder of hidden entries only opens empty.
    m_pPage->ExpandItem(Top("Water"), false);
    EXPECT_TRUE(Labels(Top("Water")).empty());
}

TEST_F(ViewBillsPPGTest, ClicksOpenFoldersAndShowDocumentsInTheScanPagesViewer)
{
    Folder("Gas/123");
    File("Gas/123/2005-03-17 Invoice 1234.pdf");
    File("Gas/123/notes-list.txt");
    Make();
    // With no account on the scan page the activation has none to open, so the folders that are
    // open below were opened by the click.
    m_pScan->m_strAccountName.clear();
    m_pPage->OnSetActive();

    // An account with a single number opens both.
    wxTreeItemId gas = Top("Gas");
    m_pPage->ClickItem(gas);
    ASSERT_TRUE(m_pTree->IsExpanded(gas));
    wxTreeItemId num = Child(gas, "123");
    EXPECT_TRUE(m_pTree->IsExpanded(num));
    // The number folder was opened along with the account, but the selection stays on the item
    // that was clicked.
    EXPECT_EQ(m_pTree->GetSelection(), gas);

    wxTreeItemId pdf = Child(num, Label("2005-03-17 Invoice 1234.pdf"));
    m_pPage->ClickItem(pdf);
    EXPECT_EQ(g_Viewer.m_iCreated, 1);
    EXPECT_EQ(g_Viewer.m_strPath, At("Gas/123/2005-03-17 Invoice 1234.pdf"));
    // The title is the account, the number and the document's label as the tree shows it, joined
    // by spaces.
    wxString caption = "Gas 123 " + Label("2005-03-17 Invoice 1234.pdf");
    EXPECT_EQ(g_Viewer.m_strCaption, caption);
    ASSERT_NE(m_pScan->GetViewerWindow(), nullptr);

    // The View command gives the same title in the same window.
    g_Viewer.m_strCaption.clear();
    // The command carries no item, so the document is selected first. The caption was emptied just
    // before, so an old value cannot satisfy the next check.
    m_pTree->SelectItem(pdf);
    EXPECT_TRUE(m_pPage->OnCommand(CViewBillsPPG::ID_VIEW));
    EXPECT_EQ(g_Viewer.m_strCaption, caption);
    // Still one: the second showing reused the open window instead of creating another viewer.
    EXPECT_EQ(g_Viewer.m_iCreated, 1);

    // Any other file goes to the desktop's program.
    m_pPage->ClickItem(Child(num, "notes-list.txt"));
    // The full list is compared, so this also shows that neither click on the PDF went to the
    // desktop.
    EXPECT_EQ(m_vecOpened, (std::vector<std::string>{At("Gas/123/notes-list.txt")}));

    // A click collapses an open account again.
    m_pPage->ClickItem(gas);
    EXPECT_FALSE(m_pTree->IsExpanded(gas));
}

// Two accounts differ only in letter case, which Linux allows. The one on the scan page must be
// matched exactly, and it is opened at every depth, not just the first.
TEST_F(ViewBillsPPGTest, ActivationOpensTheScanPagesAccountAndEverythingBelowIt)
{
    Folder("Gas/123/2005");
    Folder("Gas/456");
    Folder("gas");
    File("Gas/123/2005/a.pdf");
    File("Gas/456/b.pdf");
    Make();
    m_pScan->m_strAccountName = "Gas";
    m_pPage->OnSetActive();
    wxTreeItemId gas = Top("Gas");
    EXPECT_EQ(m_pTree->GetSelection(), gas);
    EXPECT_TRUE(m_pTree->IsExpanded(gas));
    EXPECT_TRUE(m_pTree->IsExpanded(Child(gas, "123")));
    EXPECT_TRUE(m_pTree->IsExpanded(Child(Child(gas, "123"), "2005")));
    EXPECT_TRUE(m_pTree->IsExpanded(Child(gas, "456")));
    // "gas" stays closed; a match that ignored case might have picked it.
    EXPECT_FALSE(m_pTree->IsExpanded(Top("gas")));
}

TEST_F(ViewBillsPPGTest, ContextMenuOffersWhatTheItemAllows)
{
    Folder("Gas/123");
    File("Gas/123/a.pdf");
    File("Gas/123/b.txt");
    Make();
    m_pPage->OnSetActive();
    // Turns a menu into one digit per command, in the order view, external viewer, explore,
    // rename, delete, with 1 for enabled. "00100" for an account thus means that only Explore can
    // be chosen.
    auto states = [&](const wxTreeItemId& item)
    {
        std::unique_ptr<wxMenu> menu = m_pPage->BuildContextMenu(item);
        std::string s;
        for (int id :
             {CViewBillsPPG::ID_VIEW, CViewBillsPPG::ID_OPEN_EXTERNAL, CViewBillsPPG::ID_EXPLORE,
              CViewBillsPPG::ID_RENAME, CViewBillsPPG::ID_DELETE})
            s += menu->IsEnabled(CViewBillsPPG::MenuItemId(id)) ? '1' : '0';
        return s;
    };
    wxTreeItemId pdf = Document("Gas", "123", "a.pdf");
    EXPECT_EQ(states(Top("Gas")), "00100");
    EXPECT_EQ(states(pdf), "11111");
    // A text file can do everything a document can except be shown in our own viewer.
    EXPECT_EQ(states(Child(Child(Top("Gas"), "123"), "b.txt")), "01111");

    // Explore shows the folder of a file; the external viewer closes ours first.
    m_pPage->ClickItem(pdf);
    ASSERT_NE(m_pScan->GetViewerWindow(), nullptr);
    EXPECT_TRUE(m_pPage->OnCommand(CViewBillsPPG::ID_EXPLORE));
    EXPECT_TRUE(m_pPage->OnCommand(CViewBillsPPG::ID_OPEN_EXTERNAL));
    // The click left the PDF as the current item, yet Explore was given its folder, not the file.
    EXPECT_EQ(m_vecExplored, (std::vector<std::string>{At("Gas/123")}));
    EXPECT_EQ(m_vecExternal, (std::vector<std::string>{At("Gas/123/a.pdf")}));
    EXPECT_EQ(m_pScan->GetViewerWindow(), nullptr);
    // An id the page does not know is reported as not handled.
    EXPECT_FALSE(m_pPage->OnCommand(4242));
}

// AcceptLabel takes the new text as if it had been typed into the edit field. The two files hold
// different contents, so a replaced file would be noticed even where the names still look right.
TEST_F(ViewBillsPPGTest, RenamingKeepsOrAddsTheExtensionAndNeverReplacesAFile)
{
    Folder("Gas/123");
    File("Gas/123/2005-03-17 Invoice.tif", "first");
    File("Gas/123/Other.tif", "other");
    Make();
    m_pPage->OnSetActive();
    wxTreeItemId doc = Document("Gas", "123", "2005-03-17 Invoice.tif");
    ASSERT_TRUE(doc.IsOk());

    // The label as shown, unchanged: nothing happens on disk.
    m_pTree->AcceptLabel(doc, Label("2005-03-17 Invoice.tif"));
    EXPECT_TRUE(Exists("Gas/123/2005-03-17 Invoice.tif"));

    {
        // Each block scripts its own prompts, so a message expected in one step cannot be used up
        // by another. AllUsed proves that the message really came.
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Unable to rename the file.");
        m_pTree->AcceptLabel(doc, "Other");
        EXPECT_TRUE(prompts.AllUsed());
    }
    // "Other" gets the old extension and so meets the existing Other.tif. The rename is refused
    // and both files keep their content.
    EXPECT_EQ(ReadWholeFile(At("Gas/123/Other.tif")), "other");
    EXPECT_EQ(ReadWholeFile(At("Gas/123/2005-03-17 Invoice.tif")), "first");

    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Invalid character:  :");
        m_pTree->AcceptLabel(doc, "Gas: March");
        EXPECT_TRUE(prompts.AllUsed());
    }
    EXPECT_TRUE(Exists("Gas/123/2005-03-17 Invoice.tif"));

    // Slashes become dashes and the old extension is added.
    m_pTree->AcceptLabel(doc, "2005/03/18 Invoice");
    EXPECT_FALSE(Exists("Gas/123/2005-03-17 Invoice.tif"));
    // The typed "2005/03/18 Invoice" becomes "2005-03-18 Invoice" and then gets ".tif". The
    // unchanged content shows that it is the same file under a new name.
    EXPECT_EQ(ReadWholeFile(At("Gas/123/2005-03-18 Invoice.tif")), "first");

    // A dot and digits are part of the name: the document stays a document.
    m_pPage->Rebuild(Bills());
    // Rebuild makes the items anew, so the document is looked up again under its new name before
    // the next rename.
    doc = Document("Gas", "123", "2005-03-18 Invoice.tif");
    m_pTree->AcceptLabel(doc, "Invoice 2.1");
    // Taking ".1" for an extension would have left a file named "Invoice 2.1" that is no longer a
    // TIFF by its name. Instead ".tif" is added after it.
    EXPECT_EQ(ReadWholeFile(At("Gas/123/Invoice 2.1.tif")), "first");

    // Another letter case is another name here.
    m_pPage->Rebuild(Bills());
    doc = Document("Gas", "123", "Invoice 2.1.tif");
    m_pTree->AcceptLabel(doc, "INVOICE 2.1");
    EXPECT_TRUE(Exists("Gas/123/INVOICE 2.1.tif"));
    // With case-sensitive names the capital spelling is a free name, so the check against
    // replacing a file must not mistake the document for its own rival. The old spelling is gone
    // afterwards.
    EXPECT_FALSE(Exists("Gas/123/Invoice 2.1.tif"));

    // Folders are not renamed here.
    EXPECT_EQ(m_pPage->OnRenameElement(Top("Gas"), "Electric"), 0);
    EXPECT_TRUE(Exists("Gas"));
}

// BeginDragItem and DropAt run the drag without a mouse. DropAt takes a point in the tree, so the
// target folder has to be in view when its centre is asked for.
TEST_F(ViewBillsPPGTest, DroppingMovesADocumentOnlyWhereNothingIsReplaced)
{
    Folder("Gas/123");
    Folder("Gas/456");
    File("Gas/123/a.pdf", "a");
    File("Gas/123/b.pdf", "b from 123");
    File("Gas/456/b.pdf", "b from 456");
    Make();
    m_pPage->OnSetActive();
    m_pPage->ExpandItem(Top("Gas"), false);
    m_pPage->ExpandItem(Child(Top("Gas"), "123"), false);
    wxTreeItemId gas = Top("Gas");

    // Onto its own folder: nothing changes.
    wxTreeItemId a = Child(Child(gas, "123"), "a");
    ASSERT_TRUE(m_pTree->BeginDragItem(a));
    m_pTree->DropAt(CentreOf(Child(gas, "123")));
    EXPECT_EQ(ReadWholeFile(At("Gas/123/a.pdf")), "a");

    // Onto a folder that holds a file of that name: both stay.
    wxTreeItemId b = Child(Child(gas, "123"), "b");
    ASSERT_TRUE(b.IsOk());
    {
        // Both folders hold a b.pdf with different content, so the checks after this block would
        // show a replaced file as well as a lost one.
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Unable to move the file.");
        ASSERT_TRUE(m_pTree->BeginDragItem(b));
        m_pTree->DropAt(CentreOf(Child(gas, "456")));
        EXPECT_TRUE(prompts.AllUsed());
    }
    EXPECT_EQ(ReadWholeFile(At("Gas/123/b.pdf")), "b from 123");
    EXPECT_EQ(ReadWholeFile(At("Gas/456/b.pdf")), "b from 456");

    // Elsewhere it moves, and the tree shows it under the target at once.
    m_pPage->Rebuild(Bills());
    // The rebuild invalidated the earlier ids, so the account and the document are fetched again.
    gas = Top("Gas");
    m_pPage->ExpandItem(gas, false);
    m_pPage->ExpandItem(Child(gas, "123"), false);
    a = Child(Child(gas, "123"), "a");
    ASSERT_TRUE(m_pTree->BeginDragItem(a));
    m_pTree->DropAt(CentreOf(Child(gas, "456")));
    EXPECT_FALSE(Exists("Gas/123/a.pdf"));
    EXPECT_EQ(ReadWholeFile(At("Gas/456/a.pdf")), "a");
    // The test never opens 456 itself, so the item found here came from the drop. It is also
    // selected, and the one under the old folder is gone.
    wxTreeItemId moved = Child(Child(gas, "456"), "a");
    ASSERT_TRUE(moved.IsOk());
    EXPECT_EQ(m_pTree->GetSelection(), moved);
    EXPECT_FALSE(Child(Child(gas, "123"), "a").IsOk());
}

TEST_F(ViewBillsPPGTest, DeleteMovesTheDocumentToTheTrashAfterAsking)
{
    CScopedTempDir data;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    Folder("Gas/123");
    File("Gas/123/a.pdf", "a");
    Make();
    m_pPage->OnSetActive();
    wxTreeItemId doc = Document("Gas", "123", "a.pdf");
    m_pTree->SelectItem(doc);
    {
        // Answering No first shows that the question comes before the file is touched.
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Move a.pdf to the trash?", prompt::IDNO);
        m_pPage->OnCommand(CViewBillsPPG::ID_DELETE);
        EXPECT_TRUE(prompts.AllUsed());
    }
    EXPECT_TRUE(Exists("Gas/123/a.pdf"));
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessage("Move a.pdf to the trash?", prompt::IDYES);
        m_pPage->OnCommand(CViewBillsPPG::ID_DELETE);
        EXPECT_TRUE(prompts.AllUsed());
    }
    EXPECT_FALSE(Exists("Gas/123/a.pdf"));
    // GIO's trash of this process (its data folder is read once per process).
    std::string trash = std::string(g_get_user_data_dir()) + "/Trash/files/a.pdf";
    // The trash keeps the file under its own name as long as it holds no other a.pdf. Reading the
    // content back shows that the document was moved and not simply deleted.
    EXPECT_EQ(ReadWholeFile(trash), "a");
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(ViewBillsPPGTest, ChangesOutsideRebuildTheTreeAndKeepWhatWasOpen)
{
    Folder("Gas/123");
    Folder("Water/9");
    File("Gas/123/a.pdf");
    File("Water/9/w.pdf");
    Make();
    m_pPage->OnSetActive();
    // The file added below would go unnoticed if the watch were not running yet.
    ASSERT_TRUE(m_pPage->GetWatcher()->IsRunning());
    wxTreeItemId gas = Top("Gas");
    m_pPage->ExpandItem(gas, false);
    m_pPage->ExpandItem(Child(gas, "123"), false);
    m_pTree->SelectItem(Child(gas, "123"));

    File("Gas/123/new.pdf");
    // The rebuild may happen at any point while events are pumped, so the condition looks the
    // items up afresh each time instead of holding ids that it would invalidate.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            wxTreeItemId g = Top("Gas");
            return g.IsOk() && Child(Child(g, "123"), "new").IsOk();
        }));
    gas = Top("Gas");
    EXPECT_TRUE(m_pTree->IsExpanded(gas));
    EXPECT_TRUE(m_pTree->IsExpanded(Child(gas, "123")));
    // The selected item is a new one with the same label in the same place, since the rebuild
    // replaced the old item.
    EXPECT_EQ(m_pTree->GetSelection(), Child(gas, "123"));
    // A folder that was closed stays closed; the rebuild restores what was open rather than
    // opening everything.
    EXPECT_FALSE(m_pTree->IsExpanded(Top("Water")));

    // Leaving the page stops the watch; coming back starts one again.
    m_pPage->OnKillActive();
    EXPECT_FALSE(m_pPage->GetWatcher()->IsRunning());
    m_pPage->OnSetActive();
    EXPECT_TRUE(m_pPage->GetWatcher()->IsRunning());
}

TEST_F(ViewBillsPPGTest, RebuildAfterAChangeKeepsTheFirstVisibleItem)
{
    // Two-digit numbers make the text order equal the numeric order, which the comparisons below
    // depend on. Sixty rows are more than the window can show, so the tree has to scroll.
    for (int i = 0; i < 60; ++i)
        Folder(wxString::Format("Account %02d", i).ToStdString());
    Make();
    m_pScan->m_strAccountName.clear();
    m_pPage->OnSetActive();
    PumpPending();
    // Scroll down until about "Account 20" is the top line.
    for (int i = 0; i < 200 && m_pTree->GetItemText(m_pTree->GetFirstShownItem()) < "Account 20";
         ++i)
        m_pTree->ScrollOneLine(1);
    // The exact line reached depends on row height and scroll step, so the test notes the label it
    // got and only requires it to lie between 20 and 29.
    wxString top = m_pTree->GetItemText(m_pTree->GetFirstShownItem());
    ASSERT_GE(top, "Account 20");
    ASSERT_LT(top, "Account 30");

    File("Account 59/new.pdf");
    // Account 59 was empty and had no children, so this turning true means that the rebuild has
    // taken place.
    ASSERT_TRUE(PumpUntil([&] { return m_pTree->ItemHasChildren(Top("Account 59")); }));
    // Lets the scrolling and layout left over from the rebuild finish before the top line is read.
    PumpPending();
    EXPECT_EQ(m_pTree->GetItemText(m_pTree->GetFirstShownItem()), top);
}

TEST_F(ViewBillsPPGTest, StatusLineFollowsChangesWithoutCountingTheWholeFolderAgain)
{
    Folder("Water/9");
    File("Water/9/w.pdf", std::string(1024, 'w'));
    Make();
    m_pPage->OnSetActive();
    // The first count runs after activation, so its result is awaited before the number of full
    // counts is noted below.
    ASSERT_TRUE(PumpUntil([&] { return !m_pPage->IsRecountDue(); }));
    EXPECT_EQ(m_pPage->GetStatusLine()->GetLabel(), "1 files totaling 1.00 KB.");
    EXPECT_TRUE(m_pPage->IsRecountTimerRunning());
    // The reference for the end of the test, where the same number means that no full count ran
    // for the changes.
    const int counts = m_pPage->GetFullCounts();

    // A new folder with a document, then the folder gone again: the status
    // line follows each change from the folders it touched.
    Folder("Gas/123");
    File("Gas/123/a.pdf", std::string(2048, 'a'));
    // 1024 and 2048 bytes make 3072, which is 3.00 KB.
    ASSERT_TRUE(PumpUntil(
        [&] { return m_pPage->GetStatusLine()->GetLabel() == "2 files totaling 3.00 KB."; }));
    // The folder goes together with its document, so the total has to drop by the 2048 bytes of a
    // file that can no longer be measured.
    std::filesystem::remove_all(At("Gas"));
    ASSERT_TRUE(PumpUntil(
        [&] { return m_pPage->GetStatusLine()->GetLabel() == "1 files totaling 1.00 KB."; }));
    EXPECT_EQ(m_pPage->GetFullCounts(), counts);
    EXPECT_FALSE(m_pPage->IsRecountDue());
}

TEST_F(ViewBillsPPGTest, DocumentsArrivingOneByOneAreGatheredIntoFewRebuilds)
{
    Folder("Gas/123");
    Make();
    m_pPage->OnSetActive();
    ASSERT_TRUE(PumpUntil([&] { return !m_pPage->IsRecountDue(); }));
    // Activation may have led to rebuilds already, so only the difference from here on is judged.
    const int before = m_pPage->GetChangeRebuilds();
    // Eight documents 200 ms apart, as a scanner files them.
    for (int i = 0; i < 8; ++i)
    {
        File("Gas/123/doc" + std::to_string(i) + ".pdf");
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        // A wait that keeps events running. A plain sleep would hold up the watcher and the
        // rebuild timer, and the changes would not arrive one by one.
        PumpUntil([&] { return std::chrono::steady_clock::now() >= next; });
    }
    ASSERT_TRUE(PumpUntil([&] { return Document("Gas", "123", "doc7.pdf").IsOk(); }));
    // The condition is never true, so this pumps for the full longest delay and a rebuild still on
    // its way is counted too.
    PumpUntil([&] { return false; }, CViewBillsPPG::kRebuildMaxMs);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Document("Gas", "123", "doc" + std::to_string(i) + ".pdf").IsOk()) << i;
    EXPECT_GE(m_pPage->GetChangeRebuilds() - before, 1);
    // Eight arrivals spread over about 1.6 seconds would give eight rebuilds if each caused its
    // own. The lower bound above makes sure that a rebuild happened at all.
    EXPECT_LE(m_pPage->GetChangeRebuilds() - before, 4);
    EXPECT_EQ(m_pPage->GetStatusLine()->GetLabel(), "8 files totaling 8 bytes.");
}

TEST_F(ViewBillsPPGTest, StatusLineSizesUseTheUsersDecimalSeparator)
{
    // The user's environment as GTK's start-up takes it; numbers of the
    // settings keep the "C" locale.
    const char* pszOld = std::getenv("LC_ALL");
    // A copy, because the setenv below may invalidate the pointer. From then on pszOld only tells
    // whether the variable was set.
    const std::string strOld = pszOld ? pszOld : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The process itself keeps the point as decimal separator, so the comma expected below can
    // only come from the user's environment.
    std::setlocale(LC_NUMERIC, "C");
    File("a.pdf", std::string(1500, 'a'));
    Make();
    m_pPage->OnSetActive();
    ASSERT_TRUE(PumpUntil([&] { return !m_pPage->IsRecountDue(); }));
    // 1500 / 1024 is 1.4648, shown with two decimals and a comma as 1,46.
    EXPECT_EQ(m_pPage->GetStatusLine()->GetLabel(), "1 files totaling 1,46 KB.");
    if (pszOld)
        ::setenv("LC_ALL", strOld.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(ViewBillsPPGTest, TooltipsDescribeFilesOnly)
{
    Folder("Gas/123");
    File("Gas/123/2005-03-17 Invoice.pdf", std::string(3000, 'x'));
    Make();
    m_pPage->OnSetActive();
    wxTreeItemId doc = Document("Gas", "123", "2005-03-17 Invoice.pdf");
    wxString text = m_pTree->GetItemDescription(doc);
    // 3000 bytes are 2.93 KB, and the size is cut to whole kilobytes, hence 2. Only the beginning
    // is compared because the creation date differs on each run.
    EXPECT_TRUE(
        text.StartsWith("File name:  2005-03-17 Invoice.pdf\nSize:  2 Kbytes\nCreation date: "))
        << text;
    EXPECT_TRUE(m_pTree->GetItemDescription(Top("Gas")).empty());

    // A file that is gone has no size line.
    std::filesystem::remove(At("Gas/123/2005-03-17 Invoice.pdf"));
    // The item is still in the tree, but the text is made from the disk at the time of the call,
    // so the size line drops out.
    text = m_pTree->GetItemDescription(doc);
    EXPECT_TRUE(text.StartsWith("File name:  2005-03-17 Invoice.pdf\nCreation date: ")) << text;
}

TEST_F(ViewBillsPPGTest, AnotherFolderForNowAndBack)
{
    CScopedTempDir other;
    std::filesystem::create_directories(other / "Elsewhere");
    Folder("Gas");
    Make();
    m_pPage->OnSetActive();
    {
        // The scripted prompt stands in for the folder dialog and answers with the other
        // directory.
        CScriptedPrompts prompts;
        prompts.ExpectFolder(other.Path());
        m_pPage->OnChangeBillsFolder();
        EXPECT_TRUE(prompts.AllUsed());
    }
    EXPECT_EQ(m_pPage->GetCurrentBillsFolder(), other.Path());
    EXPECT_EQ(Labels(m_pTree->GetRootItem()), (std::vector<wxString>{"Elsewhere"}));
    // The choice belongs to this page only; the program's setting still names the original folder,
    // which is what OnReset goes back to.
    EXPECT_EQ(GetBillsFolder(), Bills());
    // The watch stays on the folder of the activation.
    EXPECT_EQ(m_pPage->GetWatcher()->GetFolder(), Bills());

    m_pPage->OnReset();
    EXPECT_EQ(m_pPage->GetCurrentBillsFolder(), Bills());
    EXPECT_EQ(Labels(m_pTree->GetRootItem()), (std::vector<wxString>{"Gas"}));
}

TEST_F(ViewBillsPPGTest, ClickOnADocumentShowsItByMouse)
{
    Folder("Gas/123");
    File("Gas/123/a.pdf");
    Make();
    // Activation opens this account and everything below it, so the document is on screen and has
    // a position to click.
    m_pScan->m_strAccountName = "Gas";
    m_pPage->OnSetActive();
    // Simulated input goes to whatever window lies under the pointer, so the frame has to be on
    // top.
    m_pFrame->Raise();
    PumpPending();
    wxTreeItemId doc = Child(Child(Top("Gas"), "123"), "a");
    ASSERT_TRUE(doc.IsOk());
    wxUIActionSimulator sim;
    sim.MouseMove(m_pTree->ClientToScreen(CentreOf(doc)));
    // Gives the pointer's move time to arrive before the button is pressed.
    PumpUntil([] { return false; }, 50);
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([] { return !g_Viewer.m_strPath.empty(); }, 3000));
    EXPECT_EQ(g_Viewer.m_strPath, At("Gas/123/a.pdf"));
    // The document opened by the click is also the one left selected.
    EXPECT_EQ(m_pTree->GetSelection(), doc);
}

TEST_F(ViewBillsPPGTest, DocumentMovesToAnotherFolderByMouse)
{
    Folder("Gas/123");
    Folder("Gas/456");
    File("Gas/123/a.pdf", "a");
    Make();
    m_pScan->m_strAccountName = "Gas";
    m_pPage->OnSetActive();
    m_pFrame->Raise();
    PumpPending();
    wxTreeItemId doc = Child(Child(Top("Gas"), "123"), "a");
    ASSERT_TRUE(doc.IsOk());
    // Both points are taken before the button goes down, while the tree is at rest, and in screen
    // coordinates as the simulator needs them.
    wxPoint from = m_pTree->ClientToScreen(CentreOf(doc));
    wxPoint to = m_pTree->ClientToScreen(CentreOf(Child(Top("Gas"), "456")));
    wxUIActionSimulator sim;
    sim.MouseMove(from);
    PumpUntil([] { return false; }, 50);
    sim.MouseDown();
    PumpPending();
    for (int i = 1; i <= 10; ++i)
    {
        // Small steps with pauses look like a hand moving the mouse, so the toolkit sees motion
        // with the button held and starts a drag. Multiplying before dividing makes the last step
        // land exactly on the target: 45 pixels give 45 * 10 / 10 = 45, while dividing first could
        // stop at 40.
        sim.MouseMove(from + (to - from) * i / 10);
        PumpUntil([] { return false; }, 20);
    }
    ASSERT_TRUE(PumpUntil([this] { return m_pTree->IsDragging(); }, 1000));
    // The cursor shows that the tree accepts the folder below the pointer as a target before the
    // button is let go.
    EXPECT_EQ(m_pTree->GetDragCursorId(), CFolderTreeCtrl::CURSOR_DROP);
    sim.MouseUp();
    ASSERT_TRUE(PumpUntil([this] { return !m_pTree->IsDragging(); }, 2000));
    // The end of the drag and the move on disk are awaited separately, as the file need not be
    // there the moment the drag flag clears.
    EXPECT_TRUE(PumpUntil([this] { return Exists("Gas/456/a.pdf"); }, 2000));
    EXPECT_FALSE(Exists("Gas/123/a.pdf"));
    // The release was a drop, not a click on a document.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(g_Viewer.m_strPath.empty());
}

TEST_F(ViewBillsPPGTest, TypedNewNameRenamesTheDocumentByKeyboard)
{
    Folder("Gas/123");
    File("Gas/123/2005-03-17 Invoice.tif", "first");
    Make();
    m_pScan->m_strAccountName = "Gas";
    m_pPage->OnSetActive();
    m_pFrame->Raise();
    PumpPending();
    wxTreeItemId doc = Child(Child(Top("Gas"), "123"), Label("2005-03-17 Invoice.tif"));
    ASSERT_TRUE(doc.IsOk());
    // Rename works on the selected document, so the selection comes before the command.
    m_pTree->SelectItem(doc);
    ASSERT_TRUE(m_pPage->OnCommand(CViewBillsPPG::ID_RENAME));
    wxTextCtrl* edit = m_pTree->GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    // Selecting all makes the typed text replace the old label instead of being inserted into it.
    edit->SelectAll();
    PumpPending();
    wxUIActionSimulator sim;
    sim.Text("Gas March");
    sim.Char(WXK_RETURN);
    // No extension was typed; the document keeps its ".tif".
    ASSERT_TRUE(PumpUntil([this] { return Exists("Gas/123/Gas March.tif"); }, 3000));
    EXPECT_EQ(ReadWholeFile(At("Gas/123/Gas March.tif")), "first");
    EXPECT_FALSE(Exists("Gas/123/2005-03-17 Invoice.tif"));
}

TEST_F(ViewBillsPPGTest, RightClickShowsTheItemMenuAloneAndRenameKeepsEveryCharacterByMouse)
{
    // Set before Make so that the labels are built with German dates. The old value comes back
    // when the test body ends, also when the test is skipped.
    CScopedDateLocale german("de_DE.UTF-8");
    // If the locale is not installed the separator is not the German one, and the labels expected
    // below could not appear.
    if (bills::UserDateSeparator() != ".")
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup.sh makes it)";
    Folder("Gas/123");
    File("Gas/123/2005-03-17 Invoice-7.tif", "first");
    Make();
    // The window behind the tree has a context menu of its own (the sheet's
    // Help and About).
    int sheetMenus = 0;
    // Context menu events travel up to parent windows unless they are handled. Counting them at
    // the frame shows whether the tree let one through.
    m_pFrame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent&) { ++sheetMenus; });
    m_pScan->m_strAccountName = "Gas";
    m_pPage->OnSetActive();
    m_pFrame->Raise();
    PumpPending();
    wxTreeItemId doc = Document("Gas", "123", "2005-03-17 Invoice-7.tif");
    ASSERT_TRUE(doc.IsOk());
    // Only the date part shows the user's separator.
    EXPECT_EQ(m_pTree->GetItemText(doc), "2005.03.17 Invoice-7");

    // The menus on screen while the right button's menu runs; R chooses Rename.
    std::vector<std::vector<std::string>> menus;
    wxUIActionSimulator sim;
    wxTimer timer;
    // The menu runs an event loop of its own while it is open, so the test cannot look at it in
    // line with the other steps. Timer events still arrive during that loop, and this handler
    // reads the menu and answers it.
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   std::vector<std::string> items = ShownMenuItems();
                   // Ticks with no menu, or with the same menu still up, add nothing. The list
                   // therefore gets one entry per change of what is on screen, and a second menu
                   // would appear as a second entry.
                   if (items.empty() || (!menus.empty() && menus.back() == items))
                       return;
                   menus.push_back(items);
                   // Only the first menu is answered. A second one would be recorded but would not
                   // get a key meant for the first.
                   if (menus.size() == 1)
                       sim.Char('r');
               });
    timer.Start(100);
    sim.MouseMove(m_pTree->ClientToScreen(CentreOf(doc)));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    // The edit field appears only after the menu has closed with Rename chosen, so it marks the
    // end of the menu's part.
    ASSERT_TRUE(PumpUntil([this] { return m_pTree->GetEditControl() != nullptr; }, 3000));
    // Time for another menu to come up, as one did after the item's.
    PumpUntil([] { return false; }, 500);
    timer.Stop();
    // Checked with an assert because the next line reads the first entry.
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0],
              (std::vector<std::string>{"view...", "open in external viewer...", "explore...",
                                        "rename document", "delete document"}));
    EXPECT_EQ(sheetMenus, 0);
    wxTextCtrl* edit = m_pTree->GetEditControl();
    ASSERT_NE(edit, nullptr);
    // The typed text below goes to the window with the focus, so the field has to have it without
    // help from the test.
    EXPECT_EQ(wxWindow::FindFocus(), edit);
    EXPECT_EQ(edit->GetValue(), "2005.03.17 Invoice-7");

    // The 18th: the hyphen after "Invoice" and the extension stay.
    edit->SelectAll();
    // Only the separators of the date turn back into dashes: "2005.03.18 Invoice-7" becomes
    // "2005-03-18 Invoice-7.tif".
    sim.Text("2005.03.18 Invoice-7");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([this] { return Exists("Gas/123/2005-03-18 Invoice-7.tif"); }, 3000));
    EXPECT_EQ(ReadWholeFile(At("Gas/123/2005-03-18 Invoice-7.tif")), "first");
    EXPECT_FALSE(Exists("Gas/123/2005-03-17 Invoice-7.tif"));
}

TEST_F(ViewBillsPPGTest, F2RenamesTheSelectedDocumentButNoFolderByKeyboard)
{
    Folder("Gas/123");
    File("Gas/123/2005-03-17 Invoice.pdf", "first");
    Make();
    m_pScan->m_strAccountName = "Gas";
    m_pPage->OnSetActive();
    m_pFrame->Raise();
    PumpPending();
    wxTreeItemId doc = Document("Gas", "123", "2005-03-17 Invoice.pdf");
    ASSERT_TRUE(doc.IsOk());
    wxUIActionSimulator sim;
    // A folder is the scan page's to rename.
    m_pTree->SelectItem(Top("Gas"));
    // F2 goes to the focused window, so the tree needs the focus besides the selection.
    m_pTree->SetFocus();
    PumpPending();
    sim.Char(WXK_F2);
    // That no field appears cannot be waited for, so the test allows 300 ms in which one could
    // have come up.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_pTree->GetEditControl(), nullptr);

    m_pTree->SelectItem(doc);
    PumpPending();
    sim.Char(WXK_F2);
    ASSERT_TRUE(PumpUntil([this] { return m_pTree->GetEditControl() != nullptr; }, 2000));
    PumpPending();
    m_pTree->GetEditControl()->SelectAll();
    // As with a typed label elsewhere, ".1" is not taken for an extension, and the file ends up as
    // "Invoice 2.1.pdf".
    sim.Text("Invoice 2.1");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([this] { return Exists("Gas/123/Invoice 2.1.pdf"); }, 3000));
    EXPECT_EQ(ReadWholeFile(At("Gas/123/Invoice 2.1.pdf")), "first");
}

} // namespace
