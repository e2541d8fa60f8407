/*
 * Drives the account dialog and its number dialog through their real controls, without a modal
 * loop, on account folders made in a temporary directory. A test makes folders, opens the dialog
 * on an account, selects a number, queues the texts to type and calls the dialog's handlers
 * directly. The overridden RunNumberDialog feeds the queued texts to the number dialog and records
 * what it showed. After Commit the outcome is read as pairs of current and former number, and the
 * last test also applies them to the disk. Without a display the tests are skipped.
 */
#include "platform/fs/Files.h"
#include "scanning/EditAccountDlg.h"
#include "scanning/EditAccountNumberDlg.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace
{

// Answers each number dialog by typing the next text, or cancels on an empty optional.
class CTestAccountDlg : public CEditAccountDlg
{
  public:
    using CEditAccountDlg::CEditAccountDlg;

    struct Answer
    {
        wxString m_strText;
        bool m_bOk = true;
    };
    // Taken from the front, one for each number dialog; a refused text is used up as well, so a
    // test can queue a refused and an accepted one together.
    std::deque<Answer> m_Answers;
    // What the number dialog was given, for the last call.
    wxString m_strShown;
    std::vector<wxString> m_astrOthersShown;
    bool m_bOkEnabled = false;

    int RunNumberDialog(CEditAccountNumberDlg& dlg) override
    {
        // Fills the controls from the dialog's members first, so that what is recorded next is the
        // state before typing.
        dlg.WriteControls();
        m_strShown = dlg.m_strNumber;
        m_astrOthersShown = dlg.m_astrOtherNumbers;
        if (m_Answers.empty())
        {
            // Fails the test and cancels, as front() on an empty deque would be undefined
            // behaviour.
            ADD_FAILURE() << "unexpected number dialog";
            return wxID_CANCEL;
        }
        Answer a = m_Answers.front();
        m_Answers.pop_front();
        // SetValue sends a text event, unlike ChangeValue, so the dialog's own check has run
        // before the OK button is read.
        dlg.GetNumberEdit()->SetValue(a.m_strText);
        m_bOkEnabled = dlg.GetOkButton()->IsEnabled();
        // A user cannot press a disabled OK, so a refused text ends as Cancel and is not read
        // back.
        if (!a.m_bOk || !m_bOkEnabled)
            return wxID_CANCEL;
        dlg.ReadControls();
        return wxID_OK;
    }
};

class AccountDialogsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "test");
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped the test, and then there is no frame.
        if (m_pFrame)
            m_pFrame->Destroy();
        // Destroy only schedules a top-level window for deletion, which needs the event loop to
        // run. The dialogs are locals of the test body, so they are gone before their parent.
        PumpPending();
    }

    std::string Bills() const { return m_Dir / "My Bills"; }
    void Folder(const std::string& rel)
    {
        std::filesystem::create_directories(Bills() + "/" + rel);
    }

    std::unique_ptr<CTestAccountDlg> Open(const wxString& name)
    {
        auto dlg = std::make_unique<CTestAccountDlg>(m_pFrame, "Edit Account", Bills());
        // The name must be in place before InitDialog, since the numbers listed are the folders
        // below that account.
        dlg->m_strName = name;
        dlg->InitDialog();
        return dlg;
    }

    // An ASSERT failure leaves only this function, not the test that called it.
    static void Select(CEditAccountDlg& dlg, const wxString& text)
    {
        int index = dlg.GetNumberList()->FindString(text, true);
        ASSERT_NE(index, wxNOT_FOUND) << text;
        dlg.GetNumberList()->SetSelection(index);
        // SetSelection sends no event, so the buttons have to be brought up to date by hand.
        dlg.UpdateButtons();
    }

    // First is the current number, second the folder it came from: an empty second means added, an
    // empty first means deleted. Commit must come before the reading, and is checked with EXPECT
    // because ASSERT needs a function returning void.
    static std::vector<std::pair<std::string, std::string>> Pairs(CEditAccountDlg& dlg)
    {
        EXPECT_TRUE(dlg.Commit());
        std::vector<std::pair<std::string, std::string>> out;
        for (const CNumberChange& c : dlg.m_vecNumberChanges)
            out.emplace_back(std::string(c.m_strCurrent.utf8_str()),
                             std::string(c.m_strFormer.utf8_str()));
        return out;
    }

    CScopedTempDir m_Dir;
    wxFrame* m_pFrame = nullptr;
};

using PairList = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST_F(AccountDialogsTest, NewAccountRefusesExistingAndHiddenNamesWithoutRegardToCase)
{
    Folder("Gas Co");
    Folder(".hidden");
    auto dlg = Open("");
    EXPECT_EQ(dlg->GetNumberList()->GetCount(), 0u);
    EXPECT_FALSE(dlg->GetNewNumberButton()->IsEnabled());
    // ".x" has no folder, yet is refused like ".hidden": the leading dot decides, not what exists.
    // An empty name is accepted, and commits as no name and no changes.
    const struct
    {
        const char* name;
        bool ok;
    } cases[] = {
        {"Water", true},      {"gas co", false},  {"GAS CO", false}, {".", false},
        {"..", false},        {".hidden", false}, {".x", false},     {"Trailing ", false},
        {"Trailing.", false}, {"", true},
    };
    for (const auto& c : cases)
    {
        dlg->GetNameEdit()->SetValue(c.name);
        EXPECT_EQ(dlg->GetOkButton()->IsEnabled(), c.ok) << c.name;
    }
    dlg->GetNameEdit()->SetValue("");
    EXPECT_EQ(Pairs(*dlg), PairList{});
    EXPECT_TRUE(dlg->m_strName.empty());
}

TEST_F(AccountDialogsTest, OwnNameIsAcceptedAgainAfterAChange)
{
    // Both names are taken on disk; "Gas Co" is acceptable only because the dialog was opened on
    // it.
    Folder("Gas Co");
    Folder("Water");
    auto dlg = Open("Gas Co");
    dlg->GetNameEdit()->SetValue("Water");
    EXPECT_FALSE(dlg->GetOkButton()->IsEnabled());
    dlg->GetNameEdit()->SetValue("Gas Co");
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    // Another spelling of its own name is a rename, not a duplicate.
    dlg->GetNameEdit()->SetValue("GAS CO");
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
}

TEST_F(AccountDialogsTest, TypedOrPastedForbiddenCharactersAreRemoved)
{
    auto dlg = Open("");
    wxTextCtrl* edit = dlg->GetNameEdit();
    edit->SetValue("GasCo");
    edit->SetInsertionPoint(3);
    edit->WriteText(":"); // typed at the caret
    EXPECT_EQ(edit->GetValue(), "GasCo");
    // The text is corrected at once, but the caret is checked only after the pending events have
    // run.
    PumpPending();
    EXPECT_EQ(edit->GetInsertionPoint(), 3);
    edit->WriteText("a?b"); // pasted: the caret goes after what was kept
    EXPECT_EQ(edit->GetValue(), "GasabCo");
    PumpPending();
    // The paste at 3 kept two of its three characters, so the caret is at 3 + 2 = 5.
    EXPECT_EQ(edit->GetInsertionPoint(), 5);
    edit->SetValue("a/b\\c*d?e\"f<g>h|i");
    EXPECT_EQ(edit->GetValue(), "abcdefghi");
}

TEST_F(AccountDialogsTest, ReadsNumbersWithFormerNamesAndKeepsThemThroughRenames)
{
    Folder("Gas/North/123");
    Folder("Gas/South");
    Folder("Gas/.hidden");
    auto dlg = Open("Gas");
    // North, North\\123 and South; the hidden folder is left out.
    EXPECT_EQ(dlg->GetNumberList()->GetCount(), 3u);
    EXPECT_TRUE(dlg->GetNewNumberButton()->IsEnabled());

    // Renamed twice: one pair with the last text and the folder it came from.
    Select(*dlg, "South");
    EXPECT_TRUE(dlg->GetEditNumberButton()->IsEnabled());
    dlg->m_Answers = {{"West"}};
    dlg->OnEditAccountNumber();
    dlg->m_Answers = {{"East"}};
    dlg->OnEditAccountNumber();
    // The renamed entry stays selected, so the second edit starts from "West" without another
    // Select.
    EXPECT_EQ(dlg->m_strShown, "West");

    PairList pairs = Pairs(*dlg);
    // Sorted, so that the order of the list does not matter to the comparison.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs,
              (PairList{{"East", "South"}, {"North", "North"}, {"North\\123", "North\\123"}}));
}

TEST_F(AccountDialogsTest, NestedNumberIsEditedBelowItsParent)
{
    Folder("Gas/Home/Meter 7");
    Folder("Gas/Home/Meter 9");
    auto dlg = Open("Gas");
    Select(*dlg, "Home\\Meter 7");
    EXPECT_FALSE(dlg->GetEditNumberButton()->IsEnabled());
    // The double click and the context menu edit it all the same.
    dlg->m_Answers = {{"meter 9"}, {"Meter 8"}};
    dlg->OnEditAccountNumber();
    EXPECT_FALSE(dlg->m_bOkEnabled); // a sibling's name, in another case
    // Only the last part of the number is offered, and only its siblings count as taken, not the
    // parent "Home". The refused "meter 9" left the entry unchanged for the second edit.
    EXPECT_EQ(dlg->m_strShown, "Meter 7");
    EXPECT_EQ(dlg->m_astrOthersShown, (std::vector<wxString>{"Meter 9"}));
    dlg->OnEditAccountNumber();
    PairList pairs = Pairs(*dlg);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (PairList{{"Home", "Home"},
                               {"Home\\Meter 8", "Home\\Meter 7"},
                               {"Home\\Meter 9", "Home\\Meter 9"}}));
}

TEST_F(AccountDialogsTest, RenamedParentTakesItsChildEntriesAlong)
{
    Folder("Gas/Home/Meter 7");
    auto dlg = Open("Gas");
    Select(*dlg, "Home");
    dlg->m_Answers = {{"House"}};
    dlg->OnEditAccountNumber();
    PairList pairs = Pairs(*dlg);
    std::sort(pairs.begin(), pairs.end());
    // The child's current number follows the new parent, while its former one still names the
    // folder on disk.
    EXPECT_EQ(pairs, (PairList{{"House", "Home"}, {"House\\Meter 7", "Home\\Meter 7"}}));
}

TEST_F(AccountDialogsTest, DeletedAndAddedAgainGivesTwoPairsInOrder)
{
    Folder("Gas/North");
    auto dlg = Open("Gas");
    Select(*dlg, "North");
    EXPECT_TRUE(dlg->GetDeleteNumberButton()->IsEnabled());
    dlg->OnDeleteAccountNumber();
    EXPECT_EQ(dlg->GetNumberList()->GetCount(), 0u);
    dlg->m_Answers = {{"North"}};
    dlg->OnNewAccountNumber();
    // Not sorted, because the order is tested: the number added again counts as new, without a
    // former folder, and the deletion of the old one follows it.
    EXPECT_EQ(Pairs(*dlg), (PairList{{"North", ""}, {"", "North"}}));
}

TEST_F(AccountDialogsTest, DeleteNumberOnlyWhileItsFolderIsEmpty)
{
    Folder("Gas/Full/sub");
    Folder("Gas/Empty");
    auto dlg = Open("Gas");
    Select(*dlg, "Full");
    EXPECT_FALSE(dlg->GetDeleteNumberButton()->IsEnabled());
    Select(*dlg, "Full\\sub");
    EXPECT_TRUE(dlg->GetDeleteNumberButton()->IsEnabled());
    Select(*dlg, "Empty");
    EXPECT_TRUE(dlg->GetDeleteNumberButton()->IsEnabled());
    // A hidden file is enough to make the folder count as not empty. UpdateButtons looks at the
    // disk again, as nothing tells the dialog of the new file.
    WriteWholeFile(Bills() + "/Gas/Empty/.dot", "x");
    dlg->UpdateButtons();
    EXPECT_FALSE(dlg->GetDeleteNumberButton()->IsEnabled());

    // A number added in the dialog has no folder and can always go.
    dlg->m_Answers = {{"New"}};
    dlg->OnNewAccountNumber();
    // No Select is needed: the number just added is the selected one.
    EXPECT_TRUE(dlg->GetDeleteNumberButton()->IsEnabled());
    dlg->GetNumberList()->SetSelection(wxNOT_FOUND);
    dlg->UpdateButtons();
    EXPECT_FALSE(dlg->GetDeleteNumberButton()->IsEnabled());
    EXPECT_FALSE(dlg->GetEditNumberButton()->IsEnabled());
}

TEST_F(AccountDialogsTest, NumberDialogRefusesDuplicatesAndUnfitNames)
{
    CEditAccountNumberDlg dlg(m_pFrame, "New Account Number");
    dlg.m_astrOtherNumbers = {"North", "South"};
    dlg.WriteControls();
    const struct
    {
        const char* text;
        bool ok;
    } cases[] = {
        {"East", true}, {"north", false}, {"SOUTH", false}, {"", true},    {".", false},
        {"..", false},  {".x", false},    {"x.", false},    {"x ", false},
    };
    for (const auto& c : cases)
    {
        dlg.GetNumberEdit()->SetValue(c.text);
        EXPECT_EQ(dlg.GetOkButton()->IsEnabled(), c.ok) << c.text;
    }
    // The backslash separates the levels of a number, so it is removed here and one edit cannot
    // create a nested number.
    dlg.GetNumberEdit()->SetValue("a\\b");
    EXPECT_EQ(dlg.GetNumberEdit()->GetValue(), "ab");
}

TEST_F(AccountDialogsTest, AccountNumberAndChildRenamedInOneSessionAllReachTheDisk)
{
    Folder("Gas/Home/Meter 7");
    Folder("Gas/Home/Empty");
    WriteWholeFile(Bills() + "/Gas/Home/Meter 7/bill.tif", "x");
    auto dlg = Open("Gas");
    dlg->GetNameEdit()->SetValue("Gas Co");
    Select(*dlg, "Home");
    dlg->m_Answers = {{"House"}};
    dlg->OnEditAccountNumber();
    // The child must be looked up under its new parent, since the list already shows the rename
    // although the disk does not.
    Select(*dlg, "House\\Meter 7");
    dlg->m_Answers = {{"Meter 8"}};
    dlg->OnEditAccountNumber();
    // The emptiness test looks at the folders as they are on disk.
    Select(*dlg, "House");
    EXPECT_FALSE(dlg->GetDeleteNumberButton()->IsEnabled());
    // On disk this is still Home/Empty, so the test for emptiness has to go by the former name.
    Select(*dlg, "House\\Empty");
    ASSERT_TRUE(dlg->GetDeleteNumberButton()->IsEnabled());
    dlg->OnDeleteAccountNumber();
    ASSERT_TRUE(dlg->Commit());
    // The changes now hold House from Home, House\\Meter 8 from Home\\Meter 7, and the deletion of
    // Home\\Empty. Former numbers are relative to the old account "Gas", which itself becomes "Gas
    // Co".
    ApplyAccountEdit(Bills(), "Gas", dlg->m_strName, dlg->m_vecNumberChanges);
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Bills()))
        tree.push_back(entry.path().string().substr(Bills().size()));
    // The directory iterator gives no fixed order. The expected tree proves that the bill moved
    // along and that neither old names nor the deleted folder remain.
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(tree, (std::vector<std::string>{"/Gas Co", "/Gas Co/House", "/Gas Co/House/Meter 8",
                                              "/Gas Co/House/Meter 8/bill.tif"}));
}
