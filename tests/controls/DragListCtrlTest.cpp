// Reordering rows by drag and drop, auto-scroll, row tooltips and keys of the
// drag-and-drop list.

#include "controls/DragListCtrl.h"
#include "controls/DragListRules.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

namespace
{

using draglist::CPointerPlace;

// Checks a list whose rows are reordered by dragging, first as plain arithmetic and then on a real
// control. The DragListRules tests pass pointer places and row numbers to free functions and need
// no window. DragListCtrlTest builds a frame, a panel that answers the list's registered messages,
// and a list with rows A to D. A drag runs through BeginDrag, DragTo and Drop or a cancel, after
// which the tests read back row order, data and delete events. Auto-scroll ticks, tooltips and
// simulated keyboard and mouse input follow.
TEST(DragListRules, DropIndexFollowsThePointer)
{
    CPointerPlace header;
    header.m_bOverHeader = true;
    EXPECT_EQ(draglist::DropIndexWhileDragging(header, 4), 0);
    EXPECT_EQ(draglist::DropIndexAtRelease(header, 4), 0);

    CPointerPlace row;
    row.m_bOverList = true;
    row.m_iRowUnder = 2;
    EXPECT_EQ(draglist::DropIndexWhileDragging(row, 4), 2);
    EXPECT_EQ(draglist::DropIndexAtRelease(row, 4), 2);

    // The last row and the empty part below it: highlighted as the last row,
    // dropped at the end.
    CPointerPlace last = row;
    last.m_iRowUnder = 3;
    last.m_bAtOrBelowLastRow = true;
    EXPECT_EQ(draglist::DropIndexWhileDragging(last, 4), 3);
    EXPECT_EQ(draglist::DropIndexAtRelease(last, 4), 4);
    // No row is set here, so the flag alone must lead to the last row: with 4 rows, 3 for the
    // highlight and 4 for the release.
    CPointerPlace below;
    below.m_bOverList = true;
    below.m_bAtOrBelowLastRow = true;
    EXPECT_EQ(draglist::DropIndexWhileDragging(below, 4), 3);
    EXPECT_EQ(draglist::DropIndexAtRelease(below, 4), 4);

    // An empty list gives 0. Taking count - 1 as the last row would give -1, which means no
    // target.
    CPointerPlace empty;
    empty.m_bOverList = true;
    EXPECT_EQ(draglist::DropIndexWhileDragging(empty, 0), 0);
    EXPECT_EQ(draglist::DropIndexWhileDragging(CPointerPlace(), 4), -1);
    EXPECT_EQ(draglist::DropIndexAtRelease(CPointerPlace(), 4), -1);
}

TEST(DragListRules, MovedRowLandsAfterATargetBelowAndOnATargetAbove)
{
    // drop is counted before the dragged row is taken out, expected after it: moving row 1 of 4 to
    // the end uses drop 4 and ends at 3. A negative drop also gives the end, so a drop outside the
    // list has to be ruled out before this function is asked. A drag index of 5 in 4 rows gives
    // -1.
    struct Case
    {
        int drag, drop, count, expected;
    } cases[] = {
        {0, 2, 4, 2}, // A onto C in A B C D: B C A D
        {3, 1, 4, 1}, // D onto B: A D B C
        {1, 4, 4, 3}, // to the end
        {1, -1, 4, 3}, {2, 0, 4, 0}, {2, 2, 4, 2}, {5, 0, 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draglist::PositionAfterMove(c.drag, c.drop, c.count), c.expected)
            << c.drag << "->" << c.drop;
}

TEST(DragListRules, AutoScrollSpeedGrowsBeyondTheEdges)
{
    // The list spans 100 to 300 and its header is 20 high, so 105 is over the header and 90 is
    // above the list.
    const int top = 100, bottom = 300, header = 20;
    struct Case
    {
        int y;
        int step1, step2; // at ticks 1 and 2
    } cases[] = {
        {200, 0, 0},                           // in the middle
        {bottom - 5, 0, 1},                    // within the last pixels: every second tick
        {bottom + 9, 0, 1},                    // up to 9 below: still every second tick
        {bottom + 10, 1, 1},                   // 10 or more below: every tick
        {bottom + 60, 1, 1}, {top + 5, 0, -1}, // over the header: up, every second tick
        {top - 10, -1, -1},
    };
    for (const Case& c : cases)
    {
        // One tick alone can't tell the speeds apart: the slow one gives 0 at tick 1 and a step at
        // tick 2, the fast one a step at both.
        EXPECT_EQ(draglist::AutoScrollStep(c.y, top, bottom, header, 1), c.step1) << c.y;
        EXPECT_EQ(draglist::AutoScrollStep(c.y, top, bottom, header, 2), c.step2) << c.y;
    }
}

// A dialog-like parent that answers the list's registered messages.
class CListParent : public wxPanel
{
  public:
    explicit CListParent(wxWindow* parent) : wxPanel(parent)
    {
        // WPARAM carries the row and LPARAM the address of a wxString to fill. Result 1 reports
        // that a text was written; for row 1 it is left unset, though the request has already been
        // counted.
        Bind(RegisteredMessage("WM_GETITEMDESC"),
             [this](CRegisteredMessageEvent& e)
             {
                 ++m_iTipRequests;
                 if (static_cast<int>(e.m_wParam) == 1)
                     return; // no text for the second row
                 *reinterpret_cast<wxString*>(e.m_lParam) =
                     wxString::Format("Row %d", int(e.m_wParam));
                 e.m_lResult = 1;
             });
        Bind(RegisteredMessage("WM_KEYPRESS"),
             [this](CRegisteredMessageEvent& e)
             {
                 m_Keys.push_back(e.m_wParam);
                 m_KeyParams.push_back(e.m_lParam);
             });
    }
    int m_iTipRequests = 0;
    std::vector<WPARAM> m_Keys;
    std::vector<LPARAM> m_KeyParams;
};

class DragListCtrlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown still runs and finds the frame
        // pointer null.
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "List", wxPoint(100, 100), wxSize(420, 320));
        m_pParent = new CListParent(m_pFrame);
        m_pList = new CDragListCtrl(m_pParent, 1078, wxPoint(10, 10), wxSize(360, 200));
        m_pList->InsertColumn(0, "Account", wxLIST_FORMAT_LEFT, 160);
        m_pList->InsertColumn(1, "Number", wxLIST_FORMAT_LEFT, 120);
        // Reads the data at the moment the delete event arrives, so the tests see what a parent
        // would release at that point.
        m_pList->Bind(wxEVT_LIST_DELETE_ITEM,
                      [this](wxListEvent& e)
                      {
                          m_Released.push_back(m_pList->GetItemData(e.GetIndex()));
                          e.Skip();
                      });
        Fill({"A", "B", "C", "D"});
        m_pFrame->Show();
        PumpUntil([this] { return m_pList->IsShownOnScreen(); }, 2000);
        PumpPending();
    }
    void TearDown() override
    {
        if (m_pFrame)
        {
            m_pList->CancelDrag();
            m_pFrame->Destroy();
        }
        // Destroy only schedules the deletion of a top-level window, so events must run before the
        // frame and its children are gone.
        PumpUntil([] { return wxTopLevelWindows.GetCount() == 0; }, 2000);
    }
    void Fill(const std::vector<std::string>& rows)
    {
        m_pList->DeleteAllItems();
        m_Released.clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            long row = m_pList->InsertItem(static_cast<long>(i), rows[i]);
            m_pList->SetItem(row, 1, "N" + rows[i]);
            // 100 plus the starting index tells where a moved row came from, and differs from the
            // 0 expected in a released row.
            m_pList->SetItemPtrData(row, 100 + i);
        }
    }
    std::string Order() const
    {
        std::string order;
        for (int i = 0; i < m_pList->GetItemCount(); ++i)
            order += m_pList->GetItemText(i).ToStdString();
        return order;
    }
    // Takes the middle of the row's height but a point 20 pixels from its left edge. The result is
    // in screen coordinates, as DragTo and Drop take them.
    wxPoint RowCentre(int row) const
    {
        wxRect rc;
        m_pList->GetItemRect(row, rc);
        return m_pList->ClientToScreen(wxPoint(rc.x + 20, rc.y + rc.height / 2));
    }
    // The same point in the list's client coordinates, which BeginDrag and UpdateRowTip take.
    wxPoint RowStart(int row) const { return m_pList->ScreenToClient(RowCentre(row)); }
    // A point of the row where no text is drawn, on the screen.
    wxPoint RowRight(int row) const
    {
        wxRect rc;
        m_pList->GetItemRect(row, rc);
        // 240 lies in the second column, which runs from 160 to 280, to the right of a short text
        // such as NA.
        return m_pList->ClientToScreen(wxPoint(rc.x + 240, rc.y + rc.height / 2));
    }
    // The colour the screen shows at a point.
    static wxColour ScreenPixel(const wxPoint& pt)
    {
        // Reads the root window, so the colour is what was really painted, whatever state the
        // control reports.
        GdkPixbuf* pixel =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), pt.x, pt.y, 1, 1);
        if (!pixel)
            return wxColour();
        const guchar* p = gdk_pixbuf_get_pixels(pixel);
        wxColour colour(p[0], p[1], p[2]);
        g_object_unref(pixel);
        return colour;
    }

    wxFrame* m_pFrame = nullptr;
    CListParent* m_pParent = nullptr;
    CDragListCtrl* m_pList = nullptr;
    std::vector<wxUIntPtr> m_Released;
};

TEST_F(DragListCtrlTest, RowDraggedDownLandsAfterTheTargetWithItsTextsAndData)
{
    m_pList->BeginDrag(0, RowStart(0));
    EXPECT_TRUE(m_pList->IsDragging());
    EXPECT_FALSE(m_pList->GetItemState(0, wxLIST_STATE_SELECTED));
    m_pList->DragTo(RowCentre(2));
    EXPECT_EQ(m_pList->GetDropIndex(), 2);
    EXPECT_EQ(m_pList->GetDropHighlight(), 2);
    m_pList->Drop(RowCentre(2));
    EXPECT_FALSE(m_pList->IsDragging());
    EXPECT_EQ(m_pList->GetDropHighlight(), -1);
    EXPECT_EQ(Order(), "BCAD");
    EXPECT_EQ(m_pList->GetItemText(2, 1), "NA");
    // The data 100 now belongs to the new row. The old row has to give it up before its deletion,
    // or a parent that frees data on the delete event would free what the new row still uses.
    EXPECT_EQ(m_pList->GetItemData(2), 100u);
    EXPECT_TRUE(m_pList->GetItemState(2, wxLIST_STATE_SELECTED));
    EXPECT_TRUE(m_pList->GetItemState(2, wxLIST_STATE_FOCUSED));
    // The parent's release of the deleted row's data sees 0.
    EXPECT_EQ(m_Released, std::vector<wxUIntPtr>{0});
}

TEST_F(DragListCtrlTest, RowDraggedUpTakesTheTargetsPlace)
{
    m_pList->BeginDrag(3, RowStart(3));
    m_pList->DragTo(RowCentre(1));
    m_pList->Drop(RowCentre(1));
    EXPECT_EQ(Order(), "ADBC");
    EXPECT_EQ(m_pList->GetItemData(1), 103u);
}

TEST_F(DragListCtrlTest, DropOnOrBelowTheLastRowGoesToTheEnd)
{
    m_pList->BeginDrag(1, RowStart(1));
    m_pList->DragTo(RowCentre(3));
    m_pList->Drop(RowCentre(3));
    EXPECT_EQ(Order(), "ACDB");

    wxRect last;
    m_pList->GetItemRect(3, last);
    wxPoint below = m_pList->ClientToScreen(wxPoint(30, last.GetBottom() + 30));
    m_pList->BeginDrag(0, RowStart(0));
    m_pList->DragTo(below);
    EXPECT_EQ(m_pList->GetDropIndex(), 3);
    EXPECT_EQ(m_pList->GetDropHighlight(), 3);
    m_pList->Drop(below);
    EXPECT_EQ(Order(), "CDBA");
}

TEST_F(DragListCtrlTest, DropOnTheHeaderMovesTheRowToTheTop)
{
    wxPoint header = m_pList->ClientToScreen(wxPoint(30, 3));
    m_pList->BeginDrag(2, RowStart(2));
    m_pList->DragTo(header);
    EXPECT_EQ(m_pList->GetDropIndex(), 0);
    m_pList->Drop(header);
    EXPECT_EQ(Order(), "CABD");
}

TEST_F(DragListCtrlTest, DropOutsideEscAndRightButtonLeaveTheOrder)
{
    wxPoint outside = m_pFrame->ClientToScreen(wxPoint(400, 290));
    m_pList->BeginDrag(0, RowStart(0));
    m_pList->DragTo(RowCentre(2));
    // Leaving the list after a target was set must take back both index and highlight, or the
    // release would still move the row.
    m_pList->DragTo(outside);
    EXPECT_EQ(m_pList->GetDropIndex(), -1);
    EXPECT_EQ(m_pList->GetDropHighlight(), -1);
    m_pList->Drop(outside);
    EXPECT_EQ(Order(), "ABCD");

    m_pList->BeginDrag(0, RowStart(0));
    m_pList->DragTo(RowCentre(2));
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    // Among the list's child windows the tallest is taken as the one showing the rows, because a
    // header is only one line high.
    wxWindow* rows = m_pList->GetChildren().GetFirst()->GetData();
    for (wxWindow* child : m_pList->GetChildren())
        if (child->GetSize().y > rows->GetSize().y)
            rows = child;
    esc.SetEventObject(rows);
    rows->ProcessWindowEvent(esc);
    EXPECT_FALSE(m_pList->IsDragging());
    EXPECT_EQ(m_pList->GetDropHighlight(), -1);
    EXPECT_EQ(Order(), "ABCD");

    m_pList->BeginDrag(1, RowStart(1));
    m_pList->DragTo(RowCentre(3));
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetEventObject(m_pList);
    m_pList->ProcessWindowEvent(right);
    EXPECT_FALSE(m_pList->IsDragging());
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_TRUE(m_Released.empty());
}

TEST_F(DragListCtrlTest, ReleaseWithoutAnyMoveDropsOnTheRowUnderThePointer)
{
    m_pList->BeginDrag(0, RowStart(0));
    // Drop works out the target from its own point and doesn't rely on an earlier DragTo.
    m_pList->Drop(RowCentre(1));
    EXPECT_EQ(Order(), "BACD");
}

TEST_F(DragListCtrlTest, AutoScrollMovesOneLinePerTickBeyondTheBottom)
{
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(std::to_string(100 + i));
    Fill(many);
    PumpPending();
    ASSERT_EQ(m_pList->GetTopItem(), 0);
    m_pList->BeginDrag(0, RowStart(0));
    // The ticks come from here alone, at the points given.
    m_pList->StopAutoScrollTimer();
    wxPoint origin = m_pList->ClientToScreen(wxPoint(0, 0));
    int bottom = origin.y + m_pList->GetClientSize().y;
    // Far below: every tick.
    int before = m_pList->GetTimerTicks();
    // 40 pixels below the edge is past the limit of 10, so 4 ticks scroll 4 rows.
    for (int i = 0; i < 4; ++i)
        m_pList->AutoScrollTick(wxPoint(origin.x + 30, bottom + 40));
    EXPECT_EQ(m_pList->GetTimerTicks(), before + 4);
    PumpPending();
    EXPECT_EQ(m_pList->GetTopItem(), 4);
    // Just above the bottom edge: every second tick.
    for (int i = 0; i < 4; ++i)
        m_pList->AutoScrollTick(wxPoint(origin.x + 30, bottom - 3));
    PumpPending();
    // Four ticks in a row hold two even ones whatever the counter started at, so the top row goes
    // from 4 to 6.
    EXPECT_EQ(m_pList->GetTopItem(), 6);
    // Over the header: back up.
    for (int i = 0; i < 2; ++i)
        m_pList->AutoScrollTick(wxPoint(origin.x + 30, origin.y - 20));
    PumpPending();
    // 20 pixels above the top is the fast zone: two ticks lead from 6 back to 4.
    EXPECT_EQ(m_pList->GetTopItem(), 4);
    m_pList->CancelDrag();
}

TEST_F(DragListCtrlTest, RowTooltipComesFromTheParent)
{
    m_pList->UpdateRowTip(RowStart(2));
    EXPECT_EQ(m_pList->GetRowTip(), "Row 2");
    int asked = m_pParent->m_iTipRequests;
    // The same row is not asked again.
    m_pList->UpdateRowTip(RowStart(2));
    EXPECT_EQ(m_pParent->m_iTipRequests, asked);
    // The parent gives no text for row 1, so the tip of row 2 must be cleared and not left
    // standing.
    m_pList->UpdateRowTip(RowStart(1));
    EXPECT_EQ(m_pList->GetRowTip(), "");
    wxRect last;
    m_pList->GetItemRect(3, last);
    int before = m_pParent->m_iTipRequests;
    m_pList->UpdateRowTip(wxPoint(30, last.GetBottom() + 40));
    EXPECT_EQ(m_pParent->m_iTipRequests, before);
    EXPECT_EQ(m_pList->GetRowTip(), "");
}

TEST_F(DragListCtrlTest, TypedKeysReachTheParentAndDeleteHasItsOwnCodeByKeyboard)
{
    // Simulated keys go to the window that has the focus, so the frame is raised and the focus
    // awaited. A child of the list receives it, not the list itself.
    m_pFrame->Raise();
    m_pList->SetFocus();
    PumpUntil([this]
              { return wxWindow::FindFocus() && wxWindow::FindFocus()->GetParent() == m_pList; },
              1000);
    wxUIActionSimulator sim;
    sim.Char('.');
    sim.Char(WXK_DELETE);
    sim.Char(WXK_BACK);
    sim.Char('=', wxMOD_SHIFT); // "+" on a US layout
    sim.Char('-');
    PumpUntil([this] { return m_pParent->m_Keys.size() >= 5; }, 2000);
    // 46 is the character code of the point, and Windows has the same number as its key code for
    // Delete; KEYPRESS_DELETE keeps the two apart. 8 is backspace, 43 plus and 45 minus.
    EXPECT_EQ(m_pParent->m_Keys,
              (std::vector<WPARAM>{46, CDragListCtrl::KEYPRESS_DELETE, 8, 43, 45}));
    ASSERT_FALSE(m_pParent->m_KeyParams.empty());
    // In Windows key messages the low word of LPARAM is the repeat count, 1 for a single press.
    EXPECT_EQ(m_pParent->m_KeyParams[0] & 0xFFFF, 1);
}

TEST_F(DragListCtrlTest, RowsAreReorderedAndOnlyTheMovedOneLooksSelectedByMouse)
{
    m_pFrame->Raise();
    PumpPending();
    wxUIActionSimulator sim;
    wxPoint from = RowCentre(0);
    wxPoint to = RowCentre(2);
    sim.MouseMove(from);
    PumpPending();
    sim.MouseDown();
    PumpPending();
    for (int i = 1; i <= 10; ++i)
    {
        // Moves in tenths of the way, so that the control sees a gradual movement; at i = 10 the
        // point is exactly the target. The predicate that stays false makes PumpUntil run events
        // for the full 20 milliseconds.
        sim.MouseMove(from + (to - from) * i / 10);
        PumpUntil([] { return false; }, 20);
    }
    PumpUntil([this] { return m_pList->IsDragging(); }, 1000);
    EXPECT_TRUE(m_pList->IsDragging());
    sim.MouseUp();
    PumpUntil([this] { return !m_pList->IsDragging(); }, 2000);
    EXPECT_EQ(Order(), "BCAD");

    // As painted on the screen: only the moved row looks selected; the rows
    // the drag passed over are back to the list's own background.
    m_pList->Refresh();
    m_pList->Update();
    PumpUntil([] { return false; }, 200);
    // Row 0 now holds B, which the drag passed over. Its colour is the reference that unselected
    // rows must match and row 2 must not.
    const wxColour background = ScreenPixel(RowRight(0));
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
    {
        const bool bSelected = m_pList->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
        EXPECT_EQ(bSelected, row == 2) << row;
        if (row != 2)
            EXPECT_EQ(ScreenPixel(RowRight(row)), background) << "row " << row;
        else
            EXPECT_NE(ScreenPixel(RowRight(row)), background) << "row " << row;
    }
}

} // namespace
