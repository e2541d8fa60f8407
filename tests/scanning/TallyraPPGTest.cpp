/*
 * Drives the scan page without a user: folders made under a temporary bills folder stand for
 * accounts and numbers, and the tests check what the page then lists, enables, builds as paths and
 * changes on disk. The fixture redirects the application's bills folder and replaces the viewer by
 * one that only records its calls in g_Viewer, while the page subclass answers the account dialog
 * with a function. Tests lay out folders and settings first, then make the page; whatever changes
 * on disk later is seen after a reload, an update or a command. Setting a list's selection from
 * code raises no event, so the helpers call the page's handlers themselves.
 */
#include "scanning/TallyraPPG.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "core/Repository.h"
#include "platform/fs/Files.h"
#include "scanning/EditAccountDlg.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// What the fake viewer was told. It lives outside the viewer because the page gets that object
// from the factory and the tests have no pointer to it. SetUp resets it, so counts do not carry
// over from one test to the next.
struct CViewerLog
{
    int m_iCreated = 0;
    wxWindow* m_pParent = nullptr;
    wxString m_strCaption;
    std::string m_strPath;
    // Starts at -1 because 0 is a real page number here: a test that expects 0 then also proves
    // that a document was opened.
    int m_iPage = -1;
    bool m_bEnabled = false;
};
CViewerLog g_Viewer;

// Stands in for the document viewer with a real but empty dialog, since the tests also check the
// window's parent and its enabled state. Create must come before OpenDocument, which uses the
// window without a null check.
class CFakeViewer : public CDocumentViewer
{
  public:
    ~CFakeViewer() override
    {
        // No window exists if Create was never called. A dialog is a top-level window, whose
        // Destroy normally queues the deletion, so pending events have to be pumped before it is
        // really gone.
        if (m_pWindow)
            m_pWindow->Destroy();
    }
    wxWindow* GetWindow() const override { return m_pWindow; }
    void Create(wxWindow* parent) override
    {
        ++g_Viewer.m_iCreated;
        g_Viewer.m_pParent = parent;
        m_pWindow = new wxDialog(parent, wxID_ANY, "viewer");
    }
    void OpenDocument(const wxString& strCaption, const std::string& strPath, int iPage) override
    {
        g_Viewer.m_strCaption = strCaption;
        g_Viewer.m_strPath = strPath;
        g_Viewer.m_iPage = iPage;
        // IsThisEnabled gives the dialog's own flag, whatever the state of its parents. It is
        // taken at the moment of opening, so enabling the window afterwards would not satisfy the
        // test.
        g_Viewer.m_bEnabled = m_pWindow->IsThisEnabled();
    }
    void Clear() override {}

  private:
    wxWindow* m_pWindow = nullptr;
};

// Answers the account dialog with a function instead of showing it.
class CTestPage : public CTallyraPPG
{
  public:
    using CTallyraPPG::CTallyraPPG;
    // Plays the user: fills in the dialog's fields and returns the button's id. It stays in place
    // for later dialogs until a test replaces it.
    std::function<int(CEditAccountDlg&)> m_Answer;
    wxString m_strCaptionShown;

  protected:
    // Replaces the modal loop, which would wait forever for a user. The caption is noted before
    // the answer runs, so a test can check it whatever the outcome.
    int RunAccountDialog(CEditAccountDlg& dlg) override
    {
        m_strCaptionShown = dlg.m_strCaption;
        // A dialog no test asked for is recorded as a failure and cancelled, so the test runs on
        // to its end instead of calling an empty function, which would throw.
        if (!m_Answer)
        {
            ADD_FAILURE() << "unexpected account dialog";
            return wxID_CANCEL;
        }
        // Showing a dialog modally would trigger this initialisation. Here it has to be called by
        // hand, before the answer looks at the controls.
        dlg.InitDialog();
        return m_Answer(dlg);
    }
};

// Gives each test a temporary bills folder, its own profile and a frame to hold the page. The old
// bills folder is kept because the application's services are global and outlive the test.
class ScanPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Without a display no window can be made. The skip returns from here at once, so the
        // frame pointer stays null.
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_strOldBills = AppServices().m_strBillsFolder;
        AppServices().m_strBillsFolder = Bills();
        std::filesystem::create_directories(Bills());
        g_Viewer = CViewerLog();
        // Installed before any page exists, so a page made by a test cannot reach the real viewer.
        SetDocumentViewerFactory([] { return std::make_unique<CFakeViewer>(); });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "test");
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skipped SetUp, and then there is no frame.
        if (m_pFrame)
            m_pFrame->Destroy();
        // Destroying a frame only queues it, so this is where the page really goes. It must happen
        // before the bills folder is put back, and while the profile and the temporary folder
        // still exist, because the page writes its last account as it is destroyed.
        PumpPending();
        SetDocumentViewerFactory(nullptr);
        AppServices().m_strBillsFolder = m_strOldBills;
    }

    std::string Bills() const { return m_Dir / "My Bills"; }
    // Makes the missing parents too: "Gas Co/North/123" gives the account, the number North and
    // the nested number 123 in one call.
    void Folder(const std::string& rel)
    {
        std::filesystem::create_directories(Bills() + "/" + rel);
    }
    void File(const std::string& rel) { WriteWholeFile(Bills() + "/" + rel, "x"); }
    // Used for folders as well as for files, so it relies on FileExists answering true for both.
    bool Exists(const std::string& rel) const { return files::FileExists(Bills() + "/" + rel); }

    // The frame owns the page, so tests never delete it. A test that needs a second page calls
    // DestroyPage first, so that the frame holds one page at a time.
    CTestPage* MakePage()
    {
        auto* page = new CTestPage(m_pFrame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        m_pFrame->SetSizerAndFit(sizer);
        return page;
    }
    // For tests that need the effects of destruction or a fresh start. The sizer is dropped first
    // so that the frame no longer lays out the page, and the pump completes deletions that were
    // only queued.
    void DestroyPage(CTallyraPPG* page)
    {
        m_pFrame->SetSizer(nullptr);
        page->Destroy();
        PumpPending();
    }

    static bool Enabled(CTallyraPPG* page, int id) { return page->GetControl(id)->IsEnabled(); }
    // Takes the button as well as the item, because the same item id can stand in more than one
    // button's menu: ID_SCAN_BATCH_JOB is in those of Scan New and Add to Batch.
    static bool MenuEnabled(CTallyraPPG* page, int button, int item)
    {
        return page->GetButtonMenu(button)->IsEnabled(item);
    }
    // Selects as a click would: SetSelection sends no event, so the handler is called directly.
    // The search respects case. The ASSERT leaves only this helper, so after a failure the test
    // itself still goes on.
    static void SelectAccount(CTallyraPPG* page, const wxString& name)
    {
        int index = page->GetAccountList()->FindString(name, true);
        ASSERT_NE(index, wxNOT_FOUND) << name;
        page->GetAccountList()->SetSelection(index);
        page->OnSelchangeAccountName();
    }
    // The combo holds the numbers of the selected account only, so the account must be selected
    // first. Nested numbers are written with a backslash, as in "North\\123".
    static void SelectNumber(CTallyraPPG* page, const wxString& number)
    {
        int index = page->GetAccountNumberCombo()->FindString(number, true);
        ASSERT_NE(index, wxNOT_FOUND) << number;
        page->GetAccountNumberCombo()->SetSelection(index);
        page->OnSelchangeAccountNumber();
    }
    static std::vector<std::string> Entries(const wxItemContainerImmutable* list)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < list->GetCount(); ++i)
            out.push_back(std::string(list->GetString(i).utf8_str()));
        return out;
    }
    static std::string Selected(const wxItemContainerImmutable* list)
    {
        int sel = list->GetSelection();
        return sel == wxNOT_FOUND ? std::string("<none>")
                                  : std::string(list->GetString(sel).utf8_str());
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    std::string m_strOldBills;
    wxFrame* m_pFrame = nullptr;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(ScanPageTest, WithoutAccountsEverythingButNewAndSettingsIsDisabled)
{
    CTallyraPPG* page = MakePage();
    EXPECT_EQ(page->GetAccountList()->GetCount(), 0u);
    EXPECT_EQ(page->GetAccountNumberCombo()->GetCount(), 0u);
    for (int id :
         {CTallyraPPG::ID_SCAN_NEW, CTallyraPPG::ID_ADD_TO_BATCH, CTallyraPPG::ID_APPEND,
          CTallyraPPG::ID_VIEW, CTallyraPPG::ID_EDIT_ACCOUNT, CTallyraPPG::ID_DELETE_ACCOUNT})
        EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_NEW_ACCOUNT));
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_SETTINGS));
    EXPECT_FALSE(MenuEnabled(page, CTallyraPPG::ID_SCAN_NEW, CTallyraPPG::ID_RESCAN_LAST_PAGE));
    EXPECT_FALSE(MenuEnabled(page, CTallyraPPG::ID_SCAN_NEW, CTallyraPPG::ID_SCAN_BATCH_JOB));
    EXPECT_FALSE(MenuEnabled(page, CTallyraPPG::ID_ADD_TO_BATCH, CTallyraPPG::ID_EDIT_BATCH_JOB));
}

TEST_F(ScanPageTest, AccountsAndNumbersFillTheListsSortedWithoutRegardToCase)
{
    Folder("water");
    // One nested folder gives two numbers, because each level counts: North and North\123. The
    // mixed case in the names shows that south sorts after North and water after Gas Co, and the
    // folder with a leading dot must not appear.
    Folder("Gas Co/North/123");
    Folder("Gas Co/south");
    Folder(".hidden");
    Folder("Apple");
    CTallyraPPG* page = MakePage();
    EXPECT_EQ(Entries(page->GetAccountList()), (Strings{"Apple", "Gas Co", "water"}));
    // No remembered account: the first one is selected.
    EXPECT_EQ(Selected(page->GetAccountList()), "Apple");
    SelectAccount(page, "Gas Co");
    EXPECT_EQ(Entries(page->GetAccountNumberCombo()), (Strings{"North", "North\\123", "south"}));
    EXPECT_EQ(Selected(page->GetAccountNumberCombo()), "North");
    EXPECT_EQ(page->m_strAccountNumber, "North");
}

TEST_F(ScanPageTest, DocumentPathFollowsTheFieldsAndEnablesAppendAndView)
{
    // These settings shape the file name and are written before the page is made. Together they
    // give account, invoice, date and number, joined by "-".
    WriteSetting(settings::WordSeparator, "-");
    WriteSetting(settings::DateFormat, 3);
    WriteSetting(settings::InvoiceSetting, 1);
    WriteSetting(settings::AccountNameSetting, 2);
    WriteSetting(settings::AccountNumberSetting, 1);
    Folder("Gas Co/North/123");
    CTallyraPPG* page = MakePage();
    SelectNumber(page, "North\\123");
    page->GetInvoiceEdit()->SetValue("INV7");
    page->GetDatePicker()->SetValue(wxDateTime(9, wxDateTime::Mar, 2006));
    std::string path = page->BuildDocumentPath(false);
    // The folder follows the whole number, North/123, but the file name takes only its last part,
    // 123. The date is shortened to Mar-2006, so the 9th is lost and another day in March would
    // give the same path.
    EXPECT_EQ(path, Bills() + "/Gas Co/North/123/Gas Co-INV7-Mar-2006-123.tif");
    EXPECT_EQ(page->GetDocumentDescription(), "Gas Co North\\123 INV7 Mar-2006");
    EXPECT_FALSE(Enabled(page, CTallyraPPG::ID_APPEND));

    // The file appears behind the page's back, so the buttons have to be updated by hand. That it
    // exists is enough here; its content is not a real TIFF.
    WriteWholeFile(path, "tiff");
    page->UpdateButtons();
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_APPEND));
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_VIEW));
    EXPECT_TRUE(MenuEnabled(page, CTallyraPPG::ID_SCAN_NEW, CTallyraPPG::ID_RESCAN_LAST_PAGE));
    // The document holds a file, so the account cannot be deleted.
    EXPECT_FALSE(Enabled(page, CTallyraPPG::ID_DELETE_ACCOUNT));
}

TEST_F(ScanPageTest, AccountWithoutNumbersFilesInTheAccountFolder)
{
    Folder("Water");
    CTallyraPPG* page = MakePage();
    EXPECT_EQ(page->GetAccountNumberCombo()->GetCount(), 0u);
    page->GetDatePicker()->SetValue(wxDateTime(15, wxDateTime::Mar, 2024));
    // With the settings left at their defaults and no invoice or number, the name is the date
    // alone, without stray separators. The folder is empty, so the account may be deleted.
    EXPECT_EQ(page->BuildDocumentPath(false), Bills() + "/Water/2024-03-15.tif");
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_DELETE_ACCOUNT));
}

TEST_F(ScanPageTest, InvoiceNumberLosesCharactersThatMayNotStandInAFileName)
{
    Folder("Water");
    CTallyraPPG* page = MakePage();
    wxTextCtrl* edit = page->GetInvoiceEdit();
    edit->SetValue("INV42");
    // Puts the cursor inside the text: after typing "/" the field would hold INV/42, and removing
    // the character must bring the cursor back to 3 rather than to an end.
    edit->SetInsertionPoint(3);
    edit->WriteText("/");
    EXPECT_EQ(edit->GetValue(), "INV42");
    // The cursor is checked only after pending events have run, whereas the text is already right
    // straight after the write.
    PumpPending();
    EXPECT_EQ(edit->GetInsertionPoint(), 3);
    // Setting the text from code is filtered too: the colon, the star and the question mark go,
    // leaving A123, and the page's own member follows without a separate read.
    edit->SetValue("A:1*2?3");
    EXPECT_EQ(edit->GetValue(), "A123");
    EXPECT_EQ(page->m_strInvoiceNumber, "A123");
}

TEST_F(ScanPageTest, NotesAreLimitedTo260Characters)
{
    Folder("Water");
    CTallyraPPG* page = MakePage();
    // The 300 characters are cut to the first 260, not refused as a whole.
    page->GetNotesEdit()->SetValue(wxString('n', 300));
    EXPECT_EQ(page->GetNotesEdit()->GetValue().length(), 260u);
}

TEST_F(ScanPageTest, LastAccountIsWrittenOnDestructionAndSelectedAtTheNextStart)
{
    Folder("Apple");
    Folder("Gas Co");
    CTallyraPPG* page = MakePage();
    SelectAccount(page, "Gas Co");
    DestroyPage(page);
    EXPECT_EQ(ReadSetting(settings::LastAccount, "?"), "Gas Co");

    // Must come after the first page is destroyed, since destruction writes this setting. The
    // lower case shows that the remembered name is matched without regard to case.
    WriteSetting(settings::LastAccount, "gas co");
    page = MakePage();
    EXPECT_EQ(Selected(page->GetAccountList()), "Gas Co");
    DestroyPage(page);

    // No such folder exists, so the page falls back to the first account instead of starting
    // without a selection.
    WriteSetting(settings::LastAccount, "Gone");
    page = MakePage();
    EXPECT_EQ(Selected(page->GetAccountList()), "Apple");
}

TEST_F(ScanPageTest, ReturningToThePageKeepsTheSelectionWhileTheFoldersExist)
{
    Folder("Gas Co/North");
    Folder("Gas Co/South");
    Folder("Water");
    CTallyraPPG* page = MakePage();
    SelectAccount(page, "Gas Co");
    SelectNumber(page, "South");
    Folder("New One");
    // Coming back to the page reads the folders again: New One joins Gas Co and Water, which makes
    // three, and both selections survive the reload.
    page->OnSetActive();
    EXPECT_EQ(Selected(page->GetAccountList()), "Gas Co");
    EXPECT_EQ(Selected(page->GetAccountNumberCombo()), "South");
    EXPECT_EQ(page->GetAccountList()->GetCount(), 3u);

    // The selected account is gone under its old name. Unlike at the start, the page does not fall
    // back to the first entry, so a later command cannot act on an account the user did not
    // choose.
    std::filesystem::rename(Bills() + "/Gas Co", Bills() + "/Gas Company");
    page->OnSetActive();
    EXPECT_EQ(Selected(page->GetAccountList()), "<none>");
    EXPECT_FALSE(Enabled(page, CTallyraPPG::ID_EDIT_ACCOUNT));
    EXPECT_FALSE(Enabled(page, CTallyraPPG::ID_DELETE_ACCOUNT));
}

TEST_F(ScanPageTest, RememberedNumberPastTheEndSelectsNone)
{
    Folder("Gas/A");
    Folder("Gas/B");
    Folder("Gas/C");
    Folder("Water");
    CTallyraPPG* page = MakePage();
    SelectAccount(page, "Gas");
    SelectNumber(page, "C");
    // Moves away from Gas while C, the third number, is selected, so that the page has a choice to
    // bring back later.
    SelectAccount(page, "Water");
    std::filesystem::remove(Bills() + "/Gas/C");
    std::filesystem::remove(Bills() + "/Gas/B");
    // Reloads the accounts after the folders were removed. Gas now has only A, and returning to it
    // must select nothing instead of quietly filing under A.
    page->LoadAccounts();
    SelectAccount(page, "Gas");
    EXPECT_EQ(Selected(page->GetAccountNumberCombo()), "<none>");
    EXPECT_EQ(page->m_strAccountNumber, "");
}

TEST_F(ScanPageTest, HiddenRowsGiveTheirRoomToTheAccountList)
{
    Folder("Water");
    CTallyraPPG* normal = MakePage();
    wxSize size = normal->GetSize();
    wxRect list = normal->GetAccountList()->GetRect();
    wxRect date = normal->GetDatePicker()->GetRect();
    // The space between the number and the date label, which shrinks when rows in it are hidden.
    // GetBottom is the last pixel inside the rectangle, so the value is one too large, but only
    // differences between such gaps are used and there the extra pixel cancels out.
    int rows = normal->GetControl(CTallyraPPG::ID_DATE_LABEL)->GetRect().GetTop() -
               normal->GetAccountNumberCombo()->GetRect().GetBottom();
    int numberToDate = rows;
    DestroyPage(normal);

    WriteSetting(settings::HideInvoiceNumber, 1);
    WriteSetting(settings::HideNotes, 1);
    CTallyraPPG* page = MakePage();
    // Gives the new page the size of the first one; fitted to fewer rows it could come out
    // smaller, and the heights could not be compared.
    page->SetSize(size);
    page->Layout();
    EXPECT_FALSE(page->GetInvoiceEdit()->IsShown());
    EXPECT_FALSE(page->GetInvoiceEdit()->IsEnabled());
    EXPECT_FALSE(page->GetControl(CTallyraPPG::ID_NOTES_LABEL)->IsShown());
    EXPECT_EQ(page->GetDatePicker()->GetRect(), date);
    int hiddenGap = page->GetControl(CTallyraPPG::ID_DATE_LABEL)->GetRect().GetTop() -
                    page->GetAccountNumberCombo()->GetRect().GetBottom();
    // The date stays where it was, so what the gap loses the list gains. If the gap went from 120
    // to 40 pixels, the list would be 80 higher. The next check asks for more than two edit
    // heights, the room of both hidden rows.
    EXPECT_EQ(page->GetAccountList()->GetRect().height, list.height + numberToDate - hiddenGap);
    EXPECT_GT(numberToDate - hiddenGap, 2 * page->GetInvoiceEdit()->GetSize().y);

    // Showing the invoice row again from the settings shrinks the list by that row.
    page->GetInvoiceEdit()->Enable();
    page->UpdateRowLayout();
    EXPECT_TRUE(page->GetInvoiceEdit()->IsShown());
    EXPECT_EQ(page->GetDatePicker()->GetRect(), date);
    int invoiceRow = page->GetControl(CTallyraPPG::ID_DATE_LABEL)->GetRect().GetTop() -
                     page->GetAccountNumberCombo()->GetRect().GetBottom() - hiddenGap;
    // With the gaps of the example above, a return to 80 pixels makes the invoice row 40, and the
    // list keeps only 40 of the 80 it had gained.
    EXPECT_EQ(page->GetAccountList()->GetRect().height,
              list.height + numberToDate - hiddenGap - invoiceRow);
}

TEST_F(ScanPageTest, ClearingAfterFilingFollowsThePreferences)
{
    Folder("Water");
    CTallyraPPG* page = MakePage();
    page->GetInvoiceEdit()->SetValue("INV1");
    page->GetNotesEdit()->SetValue("paid");
    // Written after the page was made, so this also shows that the preference is read when the
    // fields are cleared and not once at the start.
    WriteSetting(settings::ClearNotes, 0);
    page->ClearFieldsAfterFiling();
    EXPECT_EQ(page->GetInvoiceEdit()->GetValue(), "");
    EXPECT_EQ(page->GetNotesEdit()->GetValue(), "paid");
    EXPECT_EQ(Selected(page->GetAccountList()), "Water");
}

TEST_F(ScanPageTest, NewAccountMakesItsFoldersAndSelectsIt)
{
    Folder("Apple");
    CTestPage* page = MakePage();
    page->m_Answer = [](CEditAccountDlg& dlg)
    {
        dlg.GetNameEdit()->SetValue("Gas Co");
        EXPECT_TRUE(dlg.Commit());
        // As the number dialog would have added them.
        dlg.m_vecNumberChanges = {{"North", ""}, {"South", ""}};
        // The number to select afterwards. South is not the first in the list, so the check below
        // cannot pass by a default selection.
        dlg.m_strNumber = "South";
        return wxID_OK;
    };
    page->OnNewAccount();
    EXPECT_EQ(page->m_strCaptionShown, "New Account");
    EXPECT_TRUE(Exists("Gas Co/North"));
    EXPECT_TRUE(Exists("Gas Co/South"));
    EXPECT_EQ(Selected(page->GetAccountList()), "Gas Co");
    EXPECT_EQ(Selected(page->GetAccountNumberCombo()), "South");

    // Cancel, or OK with an empty name, makes nothing.
    page->m_Answer = [](CEditAccountDlg&) { return wxID_CANCEL; };
    page->OnNewAccount();
    // The answer is OK although the name is empty, so the page has to refuse it without relying on
    // the dialog's result. The count stays at two: Apple and Gas Co.
    page->m_Answer = [](CEditAccountDlg& dlg)
    {
        dlg.Commit();
        return wxID_OK;
    };
    page->OnNewAccount();
    EXPECT_EQ(page->GetAccountList()->GetCount(), 2u);
}

TEST_F(ScanPageTest, NewAccountCreatesAMissingBillsFolder)
{
    // Removes the still empty folder that SetUp made. The page must then start without a bills
    // folder, and the folder comes back with the first account.
    std::filesystem::remove(Bills());
    CTestPage* page = MakePage();
    page->m_Answer = [](CEditAccountDlg& dlg)
    {
        dlg.GetNameEdit()->SetValue("Water");
        dlg.Commit();
        return wxID_OK;
    };
    page->OnNewAccount();
    EXPECT_TRUE(Exists("Water"));
    EXPECT_TRUE(RepositoryExists(Bills()));
    EXPECT_EQ(Selected(page->GetAccountList()), "Water");
}

TEST_F(ScanPageTest, EditAccountRenamesItsFoldersAndReselects)
{
    Folder("Gas/North");
    Folder("Gas/South");
    File("Gas/South/bill.tif");
    CTestPage* page = MakePage();
    SelectAccount(page, "Gas");
    page->m_Answer = [](CEditAccountDlg& dlg)
    {
        EXPECT_EQ(dlg.GetNameEdit()->GetValue(), "Gas");
        EXPECT_EQ(dlg.GetNumberList()->GetCount(), 2u);
        dlg.GetNameEdit()->SetValue("Gas Co");
        // Selecting a number in the dialog decides which one the page selects after the rename;
        // otherwise South could not be told from a default.
        dlg.GetNumberList()->SetSelection(dlg.GetNumberList()->FindString("South"));
        EXPECT_TRUE(dlg.Commit());
        return wxID_OK;
    };
    page->OnEditAccount();
    EXPECT_EQ(page->m_strCaptionShown, "Edit Account");
    // The bill has to arrive with its folder: an edit that made new folders and dropped the old
    // ones would lose the user's documents.
    EXPECT_TRUE(Exists("Gas Co/South/bill.tif"));
    EXPECT_FALSE(Exists("Gas"));
    EXPECT_EQ(Selected(page->GetAccountList()), "Gas Co");
    EXPECT_EQ(Selected(page->GetAccountNumberCombo()), "South");
}

TEST_F(ScanPageTest, DeletingAnAccountWithTwoEmptyNumbersRemovesOnlyTheSelectedOne)
{
    Folder("Gas/North");
    Folder("Gas/South");
    Folder("Water");
    CTallyraPPG* page = MakePage();
    SelectAccount(page, "Gas");
    SelectNumber(page, "North");
    // An ASSERT, because the command below deletes folders and means nothing if the button would
    // not have allowed it.
    ASSERT_TRUE(Enabled(page, CTallyraPPG::ID_DELETE_ACCOUNT));
    page->HandleCommand(CTallyraPPG::ID_DELETE_ACCOUNT);
    EXPECT_FALSE(Exists("Gas/North"));
    EXPECT_TRUE(Exists("Gas/South"));
    // The account stays because South is left, and South becomes the selected number. That is why
    // the second delete needs no new selection.
    EXPECT_EQ(Selected(page->GetAccountList()), "Gas");
    EXPECT_EQ(Entries(page->GetAccountNumberCombo()), (Strings{"South"}));

    // The last number goes with its account; the selection moves to the last entry.
    page->HandleCommand(CTallyraPPG::ID_DELETE_ACCOUNT);
    EXPECT_FALSE(Exists("Gas"));
    EXPECT_EQ(Entries(page->GetAccountList()), (Strings{"Water"}));
    EXPECT_EQ(Selected(page->GetAccountList()), "Water");
}

TEST_F(ScanPageTest, AccountMenuFollowsTheSelection)
{
    Folder("Gas/North");
    File("Gas/North/bill.tif");
    Folder("Water");
    CTallyraPPG* page = MakePage();
    SelectAccount(page, "Gas");
    // The menu is built from the state of the moment, so it is built again after each change of
    // selection. Gas holds a bill, which rules out deleting it.
    std::unique_ptr<wxMenu> menu = page->BuildAccountMenu();
    EXPECT_TRUE(menu->IsEnabled(CTallyraPPG::ID_NEW_ACCOUNT));
    EXPECT_TRUE(menu->IsEnabled(CTallyraPPG::ID_EDIT_ACCOUNT));
    EXPECT_FALSE(menu->IsEnabled(CTallyraPPG::ID_DELETE_ACCOUNT_ITEM));
    SelectAccount(page, "Water");
    EXPECT_TRUE(page->BuildAccountMenu()->IsEnabled(CTallyraPPG::ID_DELETE_ACCOUNT_ITEM));
    // The page's handler is deliberately not called here: the menu must look at the list itself,
    // not at what the page noted at the last change.
    page->GetAccountList()->SetSelection(wxNOT_FOUND);
    menu = page->BuildAccountMenu();
    EXPECT_TRUE(menu->IsEnabled(CTallyraPPG::ID_NEW_ACCOUNT));
    EXPECT_FALSE(menu->IsEnabled(CTallyraPPG::ID_EDIT_ACCOUNT));
    EXPECT_FALSE(menu->IsEnabled(CTallyraPPG::ID_DELETE_ACCOUNT_ITEM));
}

TEST_F(ScanPageTest, ViewOpensTheCurrentDocumentInTheViewer)
{
    Folder("Water");
    CTallyraPPG* page = MakePage();
    page->GetDatePicker()->SetValue(wxDateTime(15, wxDateTime::Mar, 2024));
    page->GetInvoiceEdit()->SetValue("7");
    std::string path = page->BuildDocumentPath(false);
    WriteWholeFile(path, "tiff");
    page->UpdateButtons();
    ASSERT_TRUE(Enabled(page, CTallyraPPG::ID_VIEW));
    page->HandleCommand(CTallyraPPG::ID_VIEW);
    EXPECT_EQ(g_Viewer.m_iCreated, 1);
    EXPECT_EQ(g_Viewer.m_pParent, page);
    EXPECT_EQ(g_Viewer.m_strPath, path);
    // The caption is the document's description: account, invoice and date, with the missing
    // number leaving no gap.
    EXPECT_EQ(g_Viewer.m_strCaption, "Water 7 2024-03-15");
    EXPECT_EQ(g_Viewer.m_iPage, 0);
    EXPECT_TRUE(g_Viewer.m_bEnabled);
    ASSERT_NE(page->GetViewerWindow(), nullptr);
    EXPECT_EQ(page->GetViewerWindow()->GetParent(), page);
    // The one window is reused.
    page->OnView();
    EXPECT_EQ(g_Viewer.m_iCreated, 1);
}

TEST_F(ScanPageTest, AFieldTooLongToReadStopsTheCommand)
{
    // A deeply nested number made outside the program is longer than any name may be.
    std::string deep = "Gas";
    // Each level adds 19 characters and its index, so the deepest number is 619 characters long,
    // far over 260, while each single folder name stays short enough for the file system.
    for (int i = 0; i < 30; ++i)
        deep += "/level-of-the-tree-" + std::to_string(i);
    Folder(deep);
    CTallyraPPG* page = MakePage();
    wxChoice* combo = page->GetAccountNumberCombo();
    int longest = 0;
    // Each level is listed as a number of its own, so the combo holds 30 entries. The longest is
    // searched for, which keeps the test free of the sort order.
    for (unsigned i = 1; i < combo->GetCount(); ++i)
        if (combo->GetString(i).length() > combo->GetString(longest).length())
            longest = static_cast<int>(i);
    ASSERT_GT(combo->GetString(longest).length(), 260u);
    // Only the selection changes, without the page's handler, so the text is first read when the
    // path is built.
    combo->SetSelection(longest);
    CScriptedPrompts prompts;
    prompts.ExpectMessage("Please enter no more than 260 characters.");
    // An empty path is the sign that the fields could not be read, and the user has been told by
    // then. Callers must stop there, as View does below without creating a viewer.
    EXPECT_EQ(page->BuildDocumentPath(false), "");
    // View reads first, and stops there.
    prompts.ExpectMessage("Please enter no more than 260 characters.");
    page->OnView();
    EXPECT_EQ(g_Viewer.m_iCreated, 0);
}

TEST_F(ScanPageTest, BatchMenuItemsNeedABatchJob)
{
    Folder("Water");
    CTallyraPPG* page = MakePage();
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_SCAN_NEW));
    EXPECT_TRUE(Enabled(page, CTallyraPPG::ID_ADD_TO_BATCH));
    EXPECT_FALSE(MenuEnabled(page, CTallyraPPG::ID_ADD_TO_BATCH, CTallyraPPG::ID_SCAN_BATCH_JOB));
    // Puts the current fields into the job directly, past the Add to Batch command, so the buttons
    // have to be updated by hand.
    page->m_vecBatchJob.push_back(page->GetDocumentFields());
    page->UpdateButtons();
    EXPECT_TRUE(MenuEnabled(page, CTallyraPPG::ID_SCAN_NEW, CTallyraPPG::ID_SCAN_BATCH_JOB));
    EXPECT_TRUE(MenuEnabled(page, CTallyraPPG::ID_ADD_TO_BATCH, CTallyraPPG::ID_SCAN_BATCH_JOB));
    EXPECT_TRUE(MenuEnabled(page, CTallyraPPG::ID_ADD_TO_BATCH, CTallyraPPG::ID_EDIT_BATCH_JOB));
}

TEST_F(ScanPageTest, MenusHoldTheirItemsAndTheWiaText)
{
    // Set before the page is made, so that the menu text names WIA from the start.
    WriteSetting(settings::UseWIADrivers, 1);
    CTallyraPPG* page = MakePage();
    wxMenu* scan = page->GetButtonMenu(CTallyraPPG::ID_SCAN_NEW);
    ASSERT_EQ(scan->GetMenuItemCount(), 5u);
    // The first item carries the same id as the button, so choosing it runs the same command as
    // pressing the button.
    EXPECT_EQ(scan->FindItemByPosition(0)->GetId(), CTallyraPPG::ID_SCAN_NEW);
    EXPECT_EQ(scan->GetLabel(CTallyraPPG::ID_SCAN_WITH_USER_INTERFACE),
              "Scan using &WIA user interface...");
    wxMenu* append = page->GetButtonMenu(CTallyraPPG::ID_APPEND);
    EXPECT_EQ(append->GetLabel(CTallyraPPG::ID_APPEND_SET_NUMBER_OF_PAGES),
              "Append set &number of pages...");
    EXPECT_EQ(page->GetButtonMenu(CTallyraPPG::ID_ADD_TO_BATCH)->GetMenuItemCount(), 3u);
    EXPECT_EQ(page->GetControl(CTallyraPPG::ID_VIEW)->GetToolTipText(),
              "View the current document in the image viewer window");
}
