// The folder tree on its own: which items may be renamed, what a typed name
// becomes before the parent sees it, the drag's cursors, highlight and
// cancel, the scrolling rule of a drag, and tooltips asked of the parent.

#include "viewer/FolderTreeCtrl.h"
#include "platform/messages/RegisteredMessages.h"
#include "tests/support/TestSupport.h"
#include "viewer/BillsBrowserRules.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// Builds a small tree in a real frame: account Gas holds folders 123 and 456, 123 holds a PDF and
// a text file, and 456 holds one file. The frame plays the parent, answering the tree's registered
// messages and recording them for the tests to check.
class FolderTreeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping here leaves SetUp early. The test body does not run but TearDown still does,
        // with m_pFrame null.
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(300, 400));
        m_pTree = new CFolderTreeCtrl(m_pFrame, 1019);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pTree, 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        // The new name arrives as a character pointer in m_lParam. It is copied into a std::string
        // at once, so nothing depends on the pointer after the handler returns.
        m_pFrame->Bind(RegisteredMessage("WM_RENAMEELEMENT"), [this](CRegisteredMessageEvent& e)
                       { m_vecRenamed.push_back(reinterpret_cast<const char*>(e.m_lParam)); });
        m_pFrame->Bind(RegisteredMessage("WM_MOVEELEMENT"),
                       [this](CRegisteredMessageEvent& e)
                       {
                           // m_wParam carries the moved item and m_lParam the second item of the
                           // message, both as raw tree item ids.
                           m_vecMoved.emplace_back(
                               wxTreeItemId(reinterpret_cast<void*>(e.m_wParam)),
                               wxTreeItemId(reinterpret_cast<void*>(e.m_lParam)));
                           // Label and data are read while the message is being handled, which
                           // proves that the new item is already complete when the parent hears of
                           // it.
                           m_strMovedLabel = m_pTree->GetItemText(m_vecMoved.back().first);
                           m_iMovedData = m_pTree->GetItemValue(m_vecMoved.back().first);
                           // Answers that the move was taken; the drop test then expects the
                           // original to be gone.
                           e.m_lResult = 1;
                       });
        // The tree passes the address of its own string and the handler appends to it. Comparing
        // the result with exactly "described" therefore also shows that the string came in empty.
        m_pFrame->Bind(RegisteredMessage("WM_GETITEMDESC"),
                       [](CRegisteredMessageEvent& e)
                       {
                           *reinterpret_cast<wxString*>(e.m_lParam) += "described";
                           e.m_lResult = 1;
                       });
        wxTreeItemId root = m_pTree->AddRoot(wxString());
        m_Account =
            m_pTree->AppendItem(root, "Gas", bills::IMAGE_ACCOUNT, bills::IMAGE_ACCOUNT_OPEN);
        m_Number = m_pTree->AppendItem(m_Account, "123", bills::IMAGE_FOLDER, bills::IMAGE_FOLDER);
        m_Other = m_pTree->AppendItem(m_Account, "456", bills::IMAGE_FOLDER, bills::IMAGE_FOLDER);
        // "z" sorts after a name that starts with a digit, so a dropped document must come before
        // it. The value 9 differs from the PDF's 1, so the data of the two cannot be confused.
        m_pTree->AppendItem(m_Other, "z", bills::IMAGE_FILE, bills::IMAGE_FILE,
                            new CFolderItemData(9));
        m_Pdf = m_pTree->AppendItem(m_Number, "2005/03/17 Invoice", bills::IMAGE_PDF,
                                    bills::IMAGE_PDF, new CFolderItemData(1));
        m_Text = m_pTree->AppendItem(m_Number, "notes.txt", bills::IMAGE_FILE, bills::IMAGE_FILE,
                                     new CFolderItemData(2));
        // CentreOf needs the items laid out, and an item inside a collapsed folder has no bounding
        // rectangle.
        m_pTree->ExpandAll();
        m_pFrame->Show();
        m_pFrame->Layout();
        // The first window of a process gets its real size a little later.
        PumpUntil([&] { return m_pTree->GetClientSize().y > 20; }, 3000);
        PumpPending();
    }
    void TearDown() override
    {
        // Destroying the frame takes the tree with it. The deletion of a top level window is
        // delayed, so events are pumped afterwards; the handlers hold this and must not outlive
        // the fixture.
        if (m_pFrame)
            m_pFrame->Destroy();
        PumpPending();
    }
    // Gives the middle of the item's text, not of the whole row, in the tree's client coordinates,
    // as the drag methods and mouse events expect. An item that is out of sight fails the test
    // here.
    wxPoint CentreOf(const wxTreeItemId& item) const
    {
        wxRect rect;
        EXPECT_TRUE(m_pTree->GetBoundingRect(item, rect, true));
        return rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2);
    }

    wxFrame* m_pFrame = nullptr;
    CFolderTreeCtrl* m_pTree = nullptr;
    wxTreeItemId m_Account, m_Number, m_Other, m_Pdf, m_Text;
    std::vector<std::string> m_vecRenamed;
    // Each pair holds the copy made in the new folder, then the second item of the message. The
    // ids are good for comparing as long as those items exist.
    std::vector<std::pair<wxTreeItemId, wxTreeItemId>> m_vecMoved;
    wxString m_strMovedLabel;
    int m_iMovedData = 0;
};

TEST_F(FolderTreeTest, OnlyFileItemsCanBeRenamed)
{
    EXPECT_FALSE(m_pTree->IsFileItem(m_Account));
    EXPECT_FALSE(m_pTree->IsFileItem(m_Number));
    EXPECT_TRUE(m_pTree->IsFileItem(m_Pdf));
    EXPECT_TRUE(m_pTree->IsFileItem(m_Text));

    // A null editor means that editing was refused before it began.
    EXPECT_EQ(m_pTree->EditLabel(m_Number), nullptr);
    EXPECT_EQ(m_pTree->EditLabel(m_Account), nullptr);
    for (const wxTreeItemId& item : {m_Pdf, m_Text})
    {
        wxTextCtrl* edit = m_pTree->EditLabel(item);
        ASSERT_NE(edit, nullptr);
        // Cancelled: the label stays and the parent hears nothing.
        m_pTree->EndEditLabel(item, true);
        PumpPending();
    }
    EXPECT_EQ(m_pTree->GetItemText(m_Pdf), "2005/03/17 Invoice");
    EXPECT_TRUE(m_vecRenamed.empty());
}

TEST_F(FolderTreeTest, AcceptedEditKeepsTheLabelAndHandsTheNameToTheParent)
{
    wxTextCtrl* edit = m_pTree->EditLabel(m_Pdf);
    ASSERT_NE(edit, nullptr);
    edit->SetValue("2005/03/18 Invoice");
    m_pTree->EndEditLabel(m_Pdf, false);
    // The name may be handed over from a later event, so the test waits for it instead of checking
    // straight away.
    ASSERT_TRUE(PumpUntil([&] { return !m_vecRenamed.empty(); }, 3000));
    // Slashes become dashes on the way to the parent, while the label in the tree keeps its old
    // text.
    EXPECT_EQ(m_vecRenamed, (std::vector<std::string>{"2005-03-18 Invoice"}));
    EXPECT_EQ(m_pTree->GetItemText(m_Pdf), "2005/03/17 Invoice");

    // An unchanged label is no new name, whatever its separators.
    m_pTree->SetItemText(m_Text, "2005.03.17 Gas");
    // Calls the step after the editor directly. The text is compared with the label as it stands;
    // comparing after the separators were changed would make "2005-03-17 Gas" look like a new
    // name.
    m_pTree->AcceptLabel(m_Text, "2005.03.17 Gas");
    EXPECT_EQ(m_vecRenamed.size(), 1u);

    CScriptedPrompts prompts;
    // Each message is announced before the call that raises it, since the answer has to be ready
    // when the box would open.
    prompts.ExpectMessage("Invalid character:  |");
    m_pTree->AcceptLabel(m_Pdf, "a|b");
    prompts.ExpectMessage("Invalid name:  ..");
    m_pTree->AcceptLabel(m_Pdf, "..");
    EXPECT_TRUE(prompts.AllUsed());
    // Still the one name from the first edit: neither refused name reached the parent.
    EXPECT_EQ(m_vecRenamed.size(), 1u);
}

TEST_F(FolderTreeTest, DragShowsWhereADropIsPossibleAndEscLeavesNothingBehind)
{
    // Folders cannot be dragged, and the refusal leaves the tree free to start the next drag.
    EXPECT_FALSE(m_pTree->BeginDragItem(m_Number));
    ASSERT_TRUE(m_pTree->BeginDragItem(m_Pdf));
    EXPECT_TRUE(m_pTree->IsDragging());
    // Another file is no target, so nothing is highlighted until the pointer has been over a
    // folder.
    m_pTree->DragMoveTo(CentreOf(m_Text));
    EXPECT_EQ(m_pTree->GetDragCursorId(), CFolderTreeCtrl::CURSOR_NO_DROP);
    EXPECT_FALSE(m_pTree->GetDropHighlight().IsOk());
    m_pTree->DragMoveTo(CentreOf(m_Other));
    EXPECT_EQ(m_pTree->GetDragCursorId(), CFolderTreeCtrl::CURSOR_DROP);
    EXPECT_EQ(m_pTree->GetDropHighlight(), m_Other);
    // Off the folders the last target stays highlighted.
    m_pTree->DragMoveTo(CentreOf(m_Text));
    EXPECT_EQ(m_pTree->GetDragCursorId(), CFolderTreeCtrl::CURSOR_NO_DROP);
    EXPECT_EQ(m_pTree->GetDropHighlight(), m_Other);

    wxKeyEvent esc(wxEVT_KEY_DOWN);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(m_pTree);
    // The key event goes straight to the handler, so the test does not depend on which window has
    // the keyboard focus.
    m_pTree->GetEventHandler()->ProcessEvent(esc);
    EXPECT_FALSE(m_pTree->IsDragging());
    EXPECT_FALSE(m_pTree->GetDropHighlight().IsOk());
    // A capture left behind would keep sending mouse input to the tree after the drag is over.
    EXPECT_FALSE(m_pTree->HasCapture());
    // A release afterwards moves nothing.
    m_pTree->DropAt(CentreOf(m_Other));
    EXPECT_TRUE(m_vecMoved.empty());
    EXPECT_EQ(m_pTree->GetItemParent(m_Pdf), m_Number);
}

TEST_F(FolderTreeTest, DropOnAFolderHandsTheParentACopyAndDeletesTheOriginal)
{
    ASSERT_TRUE(m_pTree->BeginDragItem(m_Pdf));
    m_pTree->DragMoveTo(CentreOf(m_Other));
    m_pTree->DropAt(CentreOf(m_Other));
    ASSERT_EQ(m_vecMoved.size(), 1u);
    EXPECT_EQ(m_strMovedLabel, "2005/03/17 Invoice");
    EXPECT_EQ(m_iMovedData, 1);
    // The original item has been deleted and m_Pdf no longer names a living item, so the checks go
    // on with the id from the message.
    wxTreeItemId copy = m_vecMoved[0].first;
    EXPECT_EQ(m_pTree->GetItemParent(copy), m_Other);
    EXPECT_EQ(m_pTree->GetItemImage(copy), bills::IMAGE_PDF);
    EXPECT_EQ(m_pTree->GetSelection(), copy);
    // Folder 123 began with two files; false counts direct children and not those below them.
    EXPECT_EQ(m_pTree->GetChildrenCount(m_Number, false), 1u);
    // Sorted among the folder's documents.
    wxTreeItemIdValue cookie;
    // An item merely appended would come second, after "z".
    EXPECT_EQ(m_pTree->GetFirstChild(m_Other, cookie), copy);
    EXPECT_FALSE(m_pTree->GetDropHighlight().IsOk());
    EXPECT_FALSE(m_pTree->IsDragging());
}

TEST_F(FolderTreeTest, DragScrollsFasterFurtherPastTheEdges)
{
    // Client area 100..300: the bands are above 110 and from 290 on.
    struct Case
    {
        // The height is in the same coordinates as the edges 100 and 300. A result of -1 scrolls
        // up, 1 scrolls down and 0 leaves the tree where it is.
        int m_iY;
        int m_iTick1, m_iTick2;
    } cases[] = {
        {70, -1, -1},              // 30 above the top edge: every tick
        {105, 0, -1},              // 5 below the top edge: every second tick
        {91, 0, -1},               // 19 past the line
        {90, -1, -1},              // 20 past the line
        {200, 0, 0},               // the middle
        {110, 0, 0},               // on the line
        {289, 0, 0},  {295, 0, 1}, // near the bottom: every second tick
        {330, 1, 1},               // below the bottom edge
    };
    for (const Case& c : cases)
    {
        // Tick 1 is odd and tick 2 even, so the slow speed shows as 0 and then a step. At 91 the
        // pointer is 110 - 91 = 19 past the line and slow; at 90 it is 20 past and scrolls on both
        // ticks.
        EXPECT_EQ(CFolderTreeCtrl::AutoScrollDirection(c.m_iY, 100, 300, 1), c.m_iTick1) << c.m_iY;
        EXPECT_EQ(CFolderTreeCtrl::AutoScrollDirection(c.m_iY, 100, 300, 2), c.m_iTick2) << c.m_iY;
    }
}

TEST_F(FolderTreeTest, LongTreeScrollsOneLineEachWay)
{
    wxTreeItemId root = m_pTree->GetRootItem();
    // Sixty more items do not fit into a window 400 high, which gives the tree something to
    // scroll.
    for (int i = 0; i < 60; ++i)
        m_pTree->AppendItem(root, wxString::Format("Account %02d", i), bills::IMAGE_ACCOUNT);
    PumpPending();
    wxTreeItemId first = m_pTree->GetFirstShownItem();
    m_pTree->ScrollOneLine(1);
    PumpPending();
    wxTreeItemId second = m_pTree->GetFirstShownItem();
    EXPECT_NE(second, first);
    m_pTree->ScrollOneLine(-1);
    PumpPending();
    // Coming back to the same first item shows that a step up is as long as a step down.
    EXPECT_EQ(m_pTree->GetFirstShownItem(), first);
}

TEST_F(FolderTreeTest, TooltipsComeFromTheParentForFilesOnly)
{
    EXPECT_EQ(m_pTree->GetItemDescription(m_Pdf), "described");
    EXPECT_EQ(m_pTree->GetItemDescription(m_Text), "described");
    EXPECT_EQ(m_pTree->GetItemDescription(m_Number), "");
    EXPECT_EQ(m_pTree->GetItemDescription(m_Account), "");

    // Moving the pointer onto an item sets the tree's tip to its description.
    auto moveTo = [&](const wxTreeItemId& item)
    {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(CentreOf(item));
        move.SetEventObject(m_pTree);
        m_pTree->GetEventHandler()->ProcessEvent(move);
    };
    moveTo(m_Pdf);
    EXPECT_EQ(m_pTree->GetToolTipText(), "described");
    moveTo(m_Number);
    // Asked after the PDF on purpose: the tip of the file has to be cleared when the pointer moves
    // on to a folder.
    EXPECT_EQ(m_pTree->GetToolTipText(), "");
}

TEST_F(FolderTreeTest, LabelsSortWithoutRegardToCase)
{
    wxTreeItemId root = m_pTree->GetRootItem();
    m_pTree->AppendItem(root, "apple", bills::IMAGE_ACCOUNT);
    m_pTree->AppendItem(root, "Banana", bills::IMAGE_ACCOUNT);
    m_pTree->AppendItem(root, "banana", bills::IMAGE_ACCOUNT);
    // By character codes the capitals would come first, as Banana, Gas, apple, banana. Ignoring
    // case puts apple first and Gas last.
    m_pTree->SortChildren(root);
    std::vector<wxString> labels;
    wxTreeItemIdValue cookie;
    // The cookie holds the place in the list of children, so the same one must be passed on until
    // an invalid item ends the loop.
    for (wxTreeItemId it = m_pTree->GetFirstChild(root, cookie); it.IsOk();
         it = m_pTree->GetNextChild(root, cookie))
        labels.push_back(m_pTree->GetItemText(it));
    EXPECT_EQ(labels, (std::vector<wxString>{"apple", "Banana", "banana", "Gas"}));
}

} // namespace
