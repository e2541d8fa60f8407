// The batch job editor, the page-count dialogs and the scan page's batch
// commands, driven through their handlers.

#include "controls/DragListCtrl.h"
#include "core/Profile.h"
#include "scanning/BatchJobList.h"
#include "scanning/DocScanSettingsDlg.h"
#include "scanning/EditBatchJobDlg.h"
#include "scanning/ScanPagesDlg.h"
#include "scanning/SetNumberOfPagesDlg.h"
#include "tests/scanning/ScanFlowFixture.h"

#include <fstream>
#include <sstream>
#include <wx/datectrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>

namespace
{

// Binary mode keeps "\r\n" as written. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives the dialogs a parent frame that is not shown, and scripted answers in place of message and
// file prompts. Most tests call the handlers directly; the ones named "ByMouse" run the dialog
// modally and click its buttons.
class BatchDialogsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping leaves m_pFrame null, and TearDown still runs after a skip, which is why it
        // tests the pointer.
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "test");
    }
    void TearDown() override
    {
        if (m_pFrame)
            m_pFrame->Destroy();
        // Destroy() on a frame only queues the deletion, so the pending events have to run for it
        // to be gone before the next test.
        PumpPending();
    }
    // The page counts 2, 3 and 1 give the total of 6 the tests expect. The third entry has no
    // number and an invalid date, for the cases where a date could not be read.
    static std::vector<CBatchJobItem> Job()
    {
        return {
            {"Gas Co", "123", wxDateTime(15, wxDateTime::Mar, 2024), "INV-1", "n1", 2},
            {"Water", "9", wxDateTime(16, wxDateTime::Mar, 2024), "", "", 3},
            {"Power", "", wxDateTime(), "P", "", 1},
        };
    }
    static std::vector<wxString> Names(const std::vector<CBatchJobItem>& job)
    {
        std::vector<wxString> names;
        for (const CBatchJobItem& item : job)
            names.push_back(item.m_strAccountName);
        return names;
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    CScriptedPrompts m_Prompts;
    // Not owned through this pointer: wxWidgets deletes the frame after Destroy().
    wxFrame* m_pFrame = nullptr;
};

} // namespace

TEST_F(BatchDialogsTest, ScanSetNumberOfPagesWritesOnlyConfirmedValuesAndStartsFromThem)
{
    // 4 and 7 differ from the fallbacks 1 and 0 passed to ReadSetting below, so a setting that was
    // lost would show.
    WriteSetting(settings::DefaultNumberOfPages, 4);
    WriteSetting(settings::DefaultInterPageTimeout, 7);
    {
        CScanPagesDlg dlg(m_pFrame);
        auto* pages = static_cast<wxTextCtrl*>(dlg.FindWindow(CScanPagesDlg::IDC_PAGES));
        auto* timeout = static_cast<wxTextCtrl*>(dlg.FindWindow(CScanPagesDlg::IDC_TIMEOUT));
        EXPECT_EQ(pages->GetValue(), "4");
        EXPECT_EQ(timeout->GetValue(), "7");
        // A valid page count goes together with a timeout one above its limit. The refused OK must
        // not store the 9 either, so both fields are checked before anything is written.
        pages->ChangeValue("9");
        timeout->ChangeValue("61");
        m_Prompts.ExpectMessage("Please enter an integer between 0 and 60.");
        dlg.OnOK();
        EXPECT_EQ(dlg.GetReturnCode(), 0) << "the dialog stays open";
        EXPECT_EQ(ReadSetting(settings::DefaultNumberOfPages, 1), 4);
        EXPECT_EQ(ReadSetting(settings::DefaultInterPageTimeout, 0), 7);
        timeout->ChangeValue("abc");
        m_Prompts.ExpectMessage("Please enter an integer.");
        dlg.OnOK();
        EXPECT_EQ(dlg.GetReturnCode(), 0);
        timeout->ChangeValue("12");
        dlg.OnOK();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        EXPECT_EQ(dlg.m_iPages, 9);
    }
    EXPECT_TRUE(m_Prompts.AllUsed());
    EXPECT_EQ(ReadSetting(settings::DefaultNumberOfPages, 1), 9);
    EXPECT_EQ(ReadSetting(settings::DefaultInterPageTimeout, 0), 12);
    // A new dialog takes its starting values from what the last confirmed one stored.
    CScanPagesDlg next(m_pFrame);
    EXPECT_EQ(next.m_iPages, 9);
    EXPECT_EQ(next.m_iInterPageTimeout, 12);
}

TEST_F(BatchDialogsTest, SetNumberOfPagesRefusesCountsOutside1To99ForBothEndings)
{
    // The two values just outside the range. Each is tried through both ways of closing the
    // dialog, hence the two expected messages.
    for (const char* value : {"0", "100"})
    {
        CSetNumberOfPagesDlg dlg(m_pFrame);
        EXPECT_EQ(dlg.GetPagesEdit()->GetValue(), "1") << "always starts at 1";
        dlg.GetPagesEdit()->ChangeValue(value);
        m_Prompts.ExpectMessage("Please enter an integer between 1 and 99.");
        m_Prompts.ExpectMessage("Please enter an integer between 1 and 99.");
        dlg.OnOK();
        dlg.OnEditBatchJob();
        EXPECT_EQ(dlg.GetReturnCode(), 0) << value;
    }
    CSetNumberOfPagesDlg dlg(m_pFrame);
    dlg.GetPagesEdit()->ChangeValue("6");
    dlg.OnEditBatchJob();
    // The return code is the button's own id, which tells the caller to open the editor after
    // taking the count.
    EXPECT_EQ(dlg.GetReturnCode(), CSetNumberOfPagesDlg::IDC_EDIT_BATCH_JOB);
    EXPECT_EQ(dlg.m_iPages, 6);
    EXPECT_TRUE(m_Prompts.AllUsed());
}

TEST_F(BatchDialogsTest, DocumentSettingsEditFourFieldsAndRefuseLongNotes)
{
    CBatchJobItem item = Job()[0];
    CDocScanSettingsDlg dlg(m_pFrame, item);
    // ShowModal() would do this. The dialog is not shown here, so the step that fills the controls
    // is run by hand.
    dlg.InitDialog();
    EXPECT_EQ(dlg.GetAccountNameBox()->GetValue(), "Gas Co");
    EXPECT_EQ(dlg.GetAccountNumberBox()->GetValue(), "123");
    EXPECT_FALSE(dlg.GetAccountNameBox()->IsEditable());
    EXPECT_EQ(dlg.GetPagesEdit()->GetValue(), "2");
    EXPECT_EQ(dlg.GetInvoiceEdit()->GetValue(), "INV-1");

    // One character over the limit. The refused OK leaves the dialog open, and the same dialog is
    // then used for the accepted values.
    dlg.GetNotesEdit()->ChangeValue(wxString('x', 261));
    m_Prompts.ExpectMessage("Please enter no more than 260 characters.");
    dlg.OnOK();
    EXPECT_EQ(dlg.GetReturnCode(), 0);
    dlg.GetNotesEdit()->ChangeValue("line 1\nline 2");
    dlg.GetPagesEdit()->ChangeValue("7");
    // SetValue sends a text event and ChangeValue does not, so this comes closer to typing. The
    // slash is gone from the invoice number at the end.
    dlg.GetInvoiceEdit()->SetValue("A/B");
    dlg.GetDatePicker()->SetValue(wxDateTime(1, wxDateTime::Jan, 2025));
    dlg.OnOK();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dlg.m_iPages, 7);
    EXPECT_EQ(dlg.m_strNotes, "line 1\nline 2");
    EXPECT_EQ(dlg.m_strInvoiceNumber, "AB") << "no character a file name cannot hold";
    EXPECT_TRUE(dlg.m_dtDate.IsSameDate(wxDateTime(1, wxDateTime::Jan, 2025)));
    // The document keeps its account, since this dialog only shows it.
    EXPECT_EQ(dlg.m_Document.m_strAccountName, "Gas Co");
    EXPECT_TRUE(m_Prompts.AllUsed());
}

TEST_F(BatchDialogsTest, TheEditorShowsTheJobAndItsTotalAndEnablesItsButtons)
{
    CEditBatchJobDlg dlg(m_pFrame, Job());
    EXPECT_TRUE(dlg.m_vecBatchJob.empty()) << "the rows hold the records";
    CDragListCtrl* list = dlg.GetList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, 0), "Water");
    EXPECT_EQ(list->GetItemText(1, 1), "9");
    EXPECT_EQ(list->GetItemText(1, 3), "3");
    // Columns are account, number, date and pages. An invalid date is shown as this text and not
    // as an empty cell.
    EXPECT_EQ(list->GetItemText(2, 2), "Invalid DateTime");
    EXPECT_EQ(dlg.GetTotalText(), "Total pages:  6");
    EXPECT_EQ(dlg.GetSelectedRow(), 0);
    // Row 0 has nothing above it, so only the downward move is offered. The context menu has to
    // follow the same rule as the buttons.
    EXPECT_FALSE(dlg.FindWindow(CEditBatchJobDlg::IDC_MOVE_UP)->IsEnabled());
    EXPECT_TRUE(dlg.FindWindow(CEditBatchJobDlg::IDC_MOVE_DOWN_ITEM)->IsEnabled());
    auto menu = dlg.BuildContextMenu();
    EXPECT_FALSE(menu->IsEnabled(CEditBatchJobDlg::IDC_MOVE_UP));
    EXPECT_TRUE(menu->IsEnabled(CEditBatchJobDlg::IDC_REMOVE_ITEM));

    wxString tip;
    EXPECT_TRUE(dlg.GetItemDesc(0, tip));
    EXPECT_EQ(tip, BatchItemTip(Job()[0]));
    // Three rows have the indexes 0 to 2, so 3 is the first one without a tip.
    EXPECT_FALSE(dlg.GetItemDesc(3, tip));

    // Without rows there is nothing to scan or save, but opening a file must still be possible, as
    // it is a way to get rows.
    CEditBatchJobDlg empty(m_pFrame, {});
    EXPECT_EQ(empty.GetTotalText(), "Total pages:  0");
    EXPECT_FALSE(empty.FindWindow(CEditBatchJobDlg::IDC_SCAN_BATCH)->IsEnabled());
    EXPECT_FALSE(empty.FindWindow(CEditBatchJobDlg::IDC_SAVE)->IsEnabled());
    EXPECT_TRUE(empty.FindWindow(CEditBatchJobDlg::IDC_OPEN)->IsEnabled());
}

TEST_F(BatchDialogsTest, MovesKeysAndEditsChangeTheRowsAndOkReturnsThemInOrder)
{
    CEditBatchJobDlg dlg(m_pFrame, Job());
    // The selection travels with the moved row, so the next move acts on the same entry and undoes
    // this one.
    dlg.OnMoveDown();
    EXPECT_EQ(dlg.GetSelectedRow(), 1);
    EXPECT_EQ(Names(dlg.GetRows()), (std::vector<wxString>{"Water", "Gas Co", "Power"}));
    dlg.OnMoveUp();
    EXPECT_EQ(Names(dlg.GetRows()), (std::vector<wxString>{"Gas Co", "Water", "Power"}));

    // "+" and "-" wrap; a typed full stop is not the Delete key.
    dlg.SelectRow(1);
    // Water goes from 3 to 4 pages, and the total follows from 6 to 7 at once.
    dlg.OnKeyPress('+');
    EXPECT_EQ(dlg.GetList()->GetItemText(1, 3), "4");
    EXPECT_EQ(dlg.GetTotalText(), "Total pages:  7");
    dlg.OnKeyPress('.');
    EXPECT_EQ(dlg.GetList()->GetItemCount(), 3);
    // Removes Water at row 1. The selection stays at index 1, where Power now is, so a second key
    // press removes that one.
    dlg.OnKeyPress(CDragListCtrl::KEYPRESS_DELETE);
    EXPECT_EQ(Names(dlg.GetRows()), (std::vector<wxString>{"Gas Co", "Power"}));
    EXPECT_EQ(dlg.GetSelectedRow(), 1);
    dlg.OnKeyPress(8);
    EXPECT_EQ(Names(dlg.GetRows()), (std::vector<wxString>{"Gas Co"}));

    // Edit takes page count, date, invoice and notes, never the account.
    dlg.SelectRow(0);
    // Takes the place of the modal document dialog: it sets the values a user would have entered
    // and answers with OK. Without it OnEdit() would wait for input.
    dlg.m_RunDocumentDialog = [](CDocScanSettingsDlg& doc)
    {
        doc.m_iPages = 9;
        doc.m_strInvoiceNumber = "NEW";
        doc.m_strNotes = "changed";
        doc.m_dtDate = wxDateTime(2, wxDateTime::Feb, 2022);
        return int(wxID_OK);
    };
    dlg.OnEdit();
    dlg.OnOK();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    // Tells a plain OK from Scan Batch, which hands back the rows in the same way but sets this
    // flag.
    EXPECT_FALSE(dlg.m_bScanNow);
    ASSERT_EQ(dlg.m_vecBatchJob.size(), 1u);
    const CBatchJobItem& item = dlg.m_vecBatchJob[0];
    EXPECT_EQ(item.m_strAccountName, "Gas Co");
    EXPECT_EQ(item.m_strAccountNumber, "123");
    EXPECT_EQ(item.m_iPages, 9);
    EXPECT_EQ(item.m_strInvoiceNumber, "NEW");
    EXPECT_EQ(item.m_strNotes, "changed");
    EXPECT_TRUE(item.m_dtDate.IsSameDate(wxDateTime(2, wxDateTime::Feb, 2022)));
}

TEST_F(BatchDialogsTest, SaveWritesOneLinePerRowAndOpenReplacesTheRowsOnlyWithUsableLines)
{
    std::string path = m_Dir / "jobs/job.csv";
    std::filesystem::create_directories(m_Dir / "jobs");
    {
        CEditBatchJobDlg dlg(m_pFrame, Job());
        // Swaps the first two rows, so the file shows whether the rows as they stand are saved or
        // the job as it was passed in.
        dlg.OnMoveDown();
        m_Prompts.ExpectFile({path});
        dlg.OnSave();
        // The folder of the chosen file is stored as the start folder for the next file prompt.
        EXPECT_EQ(ReadSetting(settings::BatchInitialDir, wxString()), wxString(m_Dir / "jobs"));
    }
    std::string bytes = ReadBytes(path);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
    // rfind with position 0 can only match at the start, so this reads "begins with". The third
    // field is empty because Water has no invoice number.
    EXPECT_EQ(bytes.rfind("Water,9,,", 0), 0u) << bytes;

    CEditBatchJobDlg dlg(m_pFrame, {Job()[2]});
    std::string junk = m_Dir / "junk.csv";
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the file is loaded.
    std::ofstream(junk, std::ios::binary) << "not a job\r\nnor this\r\n";
    m_Prompts.ExpectMessage("Line(s) 1, 2 of " + junk + " are not batch job entries");
    EXPECT_FALSE(dlg.LoadFromFile(junk));
    EXPECT_EQ(Names(dlg.GetRows()), (std::vector<wxString>{"Power"})) << "nothing is lost";

    m_Prompts.ExpectMessage(m_Dir / "none.csv" + " could not be opened.");
    EXPECT_FALSE(dlg.LoadFromFile(m_Dir / "none.csv"));

    m_Prompts.ExpectFile({path});
    // The three saved rows take the place of the single Power row and are not added to it, and the
    // selection returns to the first.
    dlg.OnOpen();
    EXPECT_EQ(Names(dlg.GetRows()), (std::vector<wxString>{"Water", "Gas Co", "Power"}));
    EXPECT_EQ(dlg.GetSelectedRow(), 0);
    EXPECT_EQ(dlg.GetTotalText(), "Total pages:  6");
    dlg.OnScanBatch();
    EXPECT_TRUE(dlg.m_bScanNow);
    EXPECT_EQ(dlg.m_vecBatchJob.size(), 3u);
    EXPECT_TRUE(m_Prompts.AllUsed());
}

TEST_F(BatchDialogsTest, TheEditorsPositionIsKeptAndAnOffScreenOneIsCentred)
{
    WriteSetting(settings::BatchX, 100000);
    WriteSetting(settings::BatchY, 10);
    // Started after the two settings above are stored, so the count covers only what the dialog
    // writes.
    CProfileWriteCounter writes;
    {
        CEditBatchJobDlg dlg(m_pFrame, {});
        // Position 100000 lies beyond the screen. Taken over as it is, it would leave the editor
        // where nobody could reach it.
        EXPECT_LT(dlg.GetPosition().x, 100000);
    }
    EXPECT_NE(ReadSetting(settings::BatchX, -1), 100000) << "written when it is destroyed";
    EXPECT_EQ(writes.Count(), 1) << "X and Y in one write";
}

TEST_F(BatchDialogsTest, JobFilesStartInTheDocumentsFolderThenTheLastOneByMouse)
{
    const std::string home = std::getenv("HOME");
    // Names Papers as the user's documents folder. It has to be there before the first file
    // prompt, which starts in that folder while no other one is remembered.
    WriteWholeFile(m_Profile.Folder() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    std::filesystem::create_directories(home + "/Papers");
    std::filesystem::create_directories(m_Dir / "jobs");
    const std::string path = m_Dir / "jobs/job.csv";
    // One answer for Save and one for Open, used up in that order.
    m_Prompts.ExpectFile({path});
    m_Prompts.ExpectFile({path});
    CEditBatchJobDlg dlg(m_pFrame, Job());
    bool clicked = false;
    // Queued before ShowModal(), which does not return until the dialog ends. The clicks then run
    // inside its event loop.
    dlg.CallAfter(
        [&]
        {
            // Each step runs only if the one before it succeeded. The waits end when a prompt has
            // been recorded or after three seconds, so Open is not clicked before Save has
            // finished asking.
            clicked = ClickByMouse(dlg.FindWindow(CEditBatchJobDlg::IDC_SAVE)) &&
                      PumpUntil([&] { return m_Prompts.History().size() == 1; }, 3000) &&
                      ClickByMouse(dlg.FindWindow(CEditBatchJobDlg::IDC_OPEN)) &&
                      PumpUntil([&] { return m_Prompts.History().size() == 2; }, 3000);
            // Runs even if a click failed; otherwise ShowModal() would keep the test waiting.
            dlg.EndModal(wxID_CANCEL);
        });
    dlg.ShowModal();
    EXPECT_TRUE(clicked);
    ASSERT_EQ(m_Prompts.History().size(), 2u);
    EXPECT_EQ(m_Prompts.History()[0].m_strInitialDir, home + "/Papers");
    // The second prompt starts in the folder of the first answer and no longer in the documents
    // folder.
    EXPECT_EQ(m_Prompts.History()[1].m_strInitialDir, m_Dir / "jobs");
    EXPECT_TRUE(files::FileExists(path));
}

TEST_F(BatchDialogsTest, EditingAnUnreadableDateShowsItAndKeepsItUnreadByMouse)
{
    CEditBatchJobDlg dlg(m_pFrame, Job());
    dlg.SelectRow(2);
    ASSERT_EQ(dlg.GetList()->GetItemText(2, 2), "Invalid DateTime");
    // The flags are set inside two nested modal loops and checked after both have ended, so a
    // failed check cannot leave a dialog open.
    bool editorShown = false, noteShown = false, dateEmpty = false, okClicked = false;
    dlg.m_RunDocumentDialog = [&](CDocScanSettingsDlg& doc)
    {
        editorShown = true;
        // Queued on the inner dialog for the same reason as on the outer one: its ShowModal()
        // blocks until something closes it.
        doc.CallAfter(
            [&]
            {
                // The note exists only for a date that could not be read, so the pointer is tested
                // before it is used.
                noteShown = doc.GetUnreadDateNote() && doc.GetUnreadDateNote()->IsShownOnScreen();
                dateEmpty = !doc.GetDatePicker()->GetValue().IsValid();
                okClicked = ClickByMouse(doc.FindWindow(wxID_OK)) &&
                            PumpUntil([&] { return !doc.IsModal(); }, 3000);
                // Closes the inner dialog when the click did not, so that control gets back to the
                // editor.
                if (!okClicked)
                    doc.EndModal(wxID_CANCEL);
            });
        return doc.ShowModal();
    };
    dlg.CallAfter(
        [&]
        {
            if (ClickByMouse(dlg.FindWindow(CEditBatchJobDlg::IDC_EDIT)))
                PumpUntil([&] { return editorShown && okClicked; }, 5000);
            dlg.EndModal(wxID_CANCEL);
        });
    dlg.ShowModal();
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(noteShown);
    EXPECT_TRUE(dateEmpty);
    EXPECT_TRUE(okClicked);
    EXPECT_EQ(dlg.GetList()->GetItemText(2, 2), "Invalid DateTime");
    // OK without a new date must keep the entry invalid. Putting in today's date would hide that
    // the original was unreadable.
    EXPECT_FALSE(dlg.GetRows()[2].m_dtDate.IsValid());

    // A readable date shows no note.
    CDocScanSettingsDlg readable(m_pFrame, Job()[0]);
    EXPECT_EQ(readable.GetUnreadDateNote(), nullptr);
}

// Adds nothing to its base but a suite name of its own for the tests of the page.
class BatchPageTest : public ScanFlowFixture
{
};

TEST_F(BatchPageTest, AddToBatchAsksForThePagesOrAddsOnePageWhenTheSettingIsOff)
{
    // With the setting off no page count dialog is run, and the document goes in with one page.
    WriteSetting(settings::AskForPagesOnBatchAdd, 0);
    m_pPage->HandleCommand(CTallyraPPG::ID_ADD_TO_BATCH);
    ASSERT_EQ(m_pPage->m_vecBatchJob.size(), 1u);
    EXPECT_EQ(m_pPage->m_vecBatchJob[0].m_strAccountName, "Gas Co");
    EXPECT_EQ(m_pPage->m_vecBatchJob[0].m_strInvoiceNumber, "INV-7");
    EXPECT_EQ(m_pPage->m_vecBatchJob[0].m_iPages, 1);
    // Scanning the job is offered in the button's menu once the job has an entry.
    EXPECT_TRUE(m_pPage->GetButtonMenu(CTallyraPPG::ID_ADD_TO_BATCH)
                    ->IsEnabled(CTallyraPPG::ID_SCAN_BATCH_JOB));

    WriteSetting(settings::AskForPagesOnBatchAdd, 1);
    m_pPage->m_RunPageCountDialog = [](CSetNumberOfPagesDlg&) { return int(wxID_CANCEL); };
    m_pPage->HandleCommand(CTallyraPPG::ID_ADD_TO_BATCH);
    EXPECT_EQ(m_pPage->m_vecBatchJob.size(), 1u) << "Cancel adds nothing";

    // Edit Batch Job adds the document, then opens the editor, whose Scan
    // Batch takes the list and starts the batch scan.
    m_pPage->m_RunPageCountDialog = [](CSetNumberOfPagesDlg& dlg)
    {
        dlg.m_iPages = 4;
        return int(CSetNumberOfPagesDlg::IDC_EDIT_BATCH_JOB);
    };
    int iEditorRows = -1;
    // Plays the user in the editor. It starts with two rows, the one-page entry from before and
    // the new one with 4 pages; removing row 0 leaves the new one to be scanned.
    m_pPage->m_RunBatchJobDialog = [&](CEditBatchJobDlg& dlg)
    {
        iEditorRows = dlg.GetList()->GetItemCount();
        dlg.SelectRow(0);
        dlg.OnRemove();
        dlg.OnScanBatch();
        return dlg.GetReturnCode();
    };
    std::vector<std::size_t> scanned;
    // Records the size of the job at the moment the scan starts. The value 1 shows that the edited
    // list was taken over first; the old list would give 2.
    m_pPage->SetCommandHandler(CTallyraPPG::ID_SCAN_BATCH_JOB,
                               [&] { scanned.push_back(m_pPage->m_vecBatchJob.size()); });
    m_pPage->HandleCommand(CTallyraPPG::ID_ADD_TO_BATCH);
    EXPECT_EQ(iEditorRows, 2);
    ASSERT_EQ(m_pPage->m_vecBatchJob.size(), 1u);
    EXPECT_EQ(m_pPage->m_vecBatchJob[0].m_iPages, 4);
    EXPECT_EQ(scanned, std::vector<std::size_t>{1});

    // Cancel in the editor keeps the job as it was.
    m_pPage->m_RunBatchJobDialog = [](CEditBatchJobDlg& dlg)
    {
        dlg.SelectRow(0);
        dlg.OnRemove();
        return int(wxID_CANCEL);
    };
    m_pPage->HandleCommand(CTallyraPPG::ID_EDIT_BATCH_JOB);
    EXPECT_EQ(m_pPage->m_vecBatchJob.size(), 1u);
}
