/*
 * Simulated key strokes go into a page number box to check that Enter reaches its parent as a
 * registered message and that only digits stay in the box. Both tests build the same dialog, wait
 * for the focus before typing, then read its counters or the box's text once events have been
 * pumped.
 */
#include "viewer/PageNumEdit.h"
#include "platform/messages/RegisteredMessages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace
{

// A dialog with a default button and the page box, counting what reaches it.
class CPageBoxDialog : public wxDialog
{
  public:
    CPageBoxDialog() : wxDialog(nullptr, wxID_ANY, "page box")
    {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        m_pEdit = new CPageNumEdit(this, 1037, wxSize(60, -1));
        auto* ok = new wxButton(this, wxID_OK, "OK");
        ok->SetDefault();
        sizer->Add(m_pEdit);
        sizer->Add(ok);
        SetSizerAndFit(sizer);
        Bind(RegisteredMessage("WM_PAGENUMCHANGED"),
             [this](CRegisteredMessageEvent& event)
             {
                 ++m_iMessages;
                 // Copied while the message is being handled, so the test sees the text a parent
                 // would read at that moment.
                 m_strValueAtMessage = m_pEdit->GetValue();
                 EXPECT_EQ(event.m_wParam, 0u);
                 EXPECT_EQ(event.m_lParam, 0);
                 event.m_lResult = 0;
             });
        // The handler doesn't call Skip(), so a press is counted here and wxDialog's own OK
        // handling doesn't run.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { ++m_iDefaultPressed; }, wxID_OK);
    }

    CPageNumEdit* m_pEdit;
    int m_iMessages = 0;
    int m_iDefaultPressed = 0;
    wxString m_strValueAtMessage;
};

} // namespace

TEST(PageNumEdit, EnterReportsToTheParentInsteadOfTheDefaultButtonByKeyboard)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no display";
    auto* dlg = new CPageBoxDialog;
    dlg->Show();
    dlg->Raise();
    dlg->m_pEdit->SetFocus();
    // Simulated keys go to whichever window has the focus, and the focus may arrive only through
    // events.
    PumpUntil([&] { return dlg->m_pEdit->HasFocus(); }, 3000);
    ASSERT_TRUE(dlg->m_pEdit->HasFocus());

    wxUIActionSimulator sim;
    sim.Text("2");
    sim.Char(WXK_RETURN);
    PumpUntil([&] { return dlg->m_iMessages > 0; }, 3000);
    EXPECT_EQ(dlg->m_iMessages, 1);
    EXPECT_EQ(dlg->m_strValueAtMessage, "2");
    EXPECT_EQ(dlg->m_iDefaultPressed, 0);
    EXPECT_TRUE(dlg->IsShown());
    // Destroy() defers deleting a top-level window, so events are pumped afterwards to let it
    // happen within this test.
    dlg->Destroy();
    PumpPending();
}

TEST(PageNumEdit, KeepsOnlyDigitsByKeyboard)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no display";
    auto* dlg = new CPageBoxDialog;
    dlg->Show();
    dlg->m_pEdit->SetFocus();
    PumpUntil([&] { return dlg->m_pEdit->HasFocus(); }, 3000);
    wxUIActionSimulator sim;
    sim.Text("1a-2");
    PumpPending();
    EXPECT_EQ(dlg->m_pEdit->GetValue(), "12");
    // Text set as a whole (a paste) is filtered too.
    dlg->m_pEdit->SetValue("x3 4y");
    // No events are pumped after SetValue(), so filtering must be done when it returns: "x", the
    // space and "y" go, leaving "34".
    EXPECT_EQ(dlg->m_pEdit->GetValue(), "34");
    dlg->Destroy();
    PumpPending();
}
