// The Ghostscript requirement dialog: its text with the four links, which
// address each click opens, Download Now, and the reminder flag.

#include "documents/GhostscriptDlg.h"
#include "core/Profile.h"
#include "core/WebLinks.h"
#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{

// Replaces the program's link opener with one that records addresses in m_opened, so a test can
// check what a click opens without starting a browser. Without a display the tests are skipped.
class GhostscriptDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        // The new opener captures this fixture, so it must be taken out again before the fixture
        // is destroyed; the opener it replaces is kept for that.
        m_Previous = links::SetLinkOpener(
            [this](const wxString& url)
            {
                m_opened.push_back(std::string(url.utf8_str()));
                return true;
            });
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no opener was replaced and m_Previous
        // holds nothing to restore.
        if (HaveDisplay())
            links::SetLinkOpener(m_Previous);
    }
    // Sends the event straight to the button, so the mouse and the focus play no part. The
    // handlers have finished when this returns. The dialog must contain a window with this id.
    void Click(wxDialog& dlg, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        wxWindow* button = dlg.FindWindow(id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    CScopedProfile m_Profile;
    links::CLinkOpener m_Previous;
    std::vector<std::string> m_opened;
};

} // namespace

TEST(GhostscriptLinks, PositionsInsideARangeFindItsAddress)
{
    // The two ranges touch at 10 to pin down that the start belongs to a link and the end does
    // not: 9 finds the first address, 10 the second alone, and 12 nothing.
    const std::vector<CLinkRange> ranges = {{5, 10, "https://a.example.org/"},
                                            {10, 12, "https://b.example.org/"}};
    EXPECT_TRUE(LinksAt(ranges, 4).empty());
    EXPECT_EQ(LinksAt(ranges, 5), (std::vector<std::string>{"https://a.example.org/"}));
    EXPECT_EQ(LinksAt(ranges, 9), (std::vector<std::string>{"https://a.example.org/"}));
    EXPECT_EQ(LinksAt(ranges, 10), (std::vector<std::string>{"https://b.example.org/"}));
    EXPECT_TRUE(LinksAt(ranges, 12).empty());
}

TEST_F(GhostscriptDlgTest, TextHoldsFourLinksEachOpeningOnlyItsAddress)
{
    // The dialog is never shown here; text, link ranges and OpenLinksAt are used directly.
    CGhostscriptDlg dlg(nullptr);
    const wxString text = dlg.GetTextControl()->GetValue();
    EXPECT_TRUE(text.StartsWith("Tallyra requires GPL Ghostscript to render PDF files."));
    EXPECT_NE(text.Find("When you have installed GPL Ghostscript, Tallyra will automatically "
                        "detect it and use it to render PDF files."),
              wxNOT_FOUND);
    EXPECT_TRUE(text.EndsWith("."));
    // How to get it here; no installer link where no program handles it.
    EXPECT_NE(text.Find("download site.  On this system GPL Ghostscript comes with the "
                        "distribution, in the package \"libgs10\": install it with the command "
                        "\"sudo apt install libgs10\".\n\nWhen you have installed"),
              wxNOT_FOUND)
        << text;
    EXPECT_EQ(text.Find("software installer"), wxNOT_FOUND);
    // The count is asserted because the loop below indexes expected with it, and links[2] is used
    // afterwards.
    const auto& links = dlg.GetLinks();
    ASSERT_EQ(links.size(), 4u);
    // Pairs the string resource of each label with its default address, in the order in which the
    // links stand in the text.
    const struct
    {
        unsigned m_uLabel;
        const char* m_pszUrl;
    } expected[] = {
        {2275, CGhostscriptDlg::kDefaultDownloadURL},
        {2277, CGhostscriptDlg::kDefaultAlternateURL},
        {2280, CGhostscriptDlg::kDefaultLicenseURL},
        {2282, CGhostscriptDlg::kDefaultSourceURL},
    };
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        // Reads the label back through the control's own positions, so a range that is off by one
        // character fails here.
        EXPECT_EQ(dlg.GetTextControl()->GetRange(links[i].m_lStart, links[i].m_lEnd),
                  res::String(expected[i].m_uLabel));
        EXPECT_EQ(links[i].m_strUrl, expected[i].m_pszUrl);
        // The defaults lead to real sites, never to a placeholder.
        links::CUrlParts parts;
        ASSERT_TRUE(links::SplitUrl(wxString::FromUTF8(links[i].m_strUrl), parts));
        EXPECT_EQ(parts.m_strScheme, "https");
        EXPECT_FALSE(parts.m_strHost.EndsWith("example.org") ||
                     parts.m_strHost.EndsWith("example.com"))
            << links[i].m_strUrl;
    }
    // Any character of "GNU General Public License" opens the licence, and only it.
    const CLinkRange& licence = links[2];
    // The label has 26 characters, so exactly 26 openings of the licence address are expected. A
    // position that opened a second address, or none, would change the list.
    for (long pos = licence.m_lStart; pos < licence.m_lEnd; ++pos)
        dlg.OpenLinksAt(pos);
    EXPECT_EQ(m_opened, std::vector<std::string>(std::size_t(licence.m_lEnd - licence.m_lStart),
                                                 CGhostscriptDlg::kDefaultLicenseURL));
    // Starts from an empty list, so the characters just before and just after the link are judged
    // by themselves.
    m_opened.clear();
    dlg.OpenLinksAt(licence.m_lStart - 1);
    dlg.OpenLinksAt(licence.m_lEnd);
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(GhostscriptDlgTest, AddressesComeFromTheSettingsAndOnlyWebAddressesOpen)
{
    // Both settings are written before the dialog is built, so the test holds whether the dialog
    // reads them then or at the click.
    WriteSetting(settings::GPLGhostscriptURL, "https://downloads.example.org/gs");
    WriteSetting(settings::GPLLicenseURL, "file:///etc/passwd");
    CGhostscriptDlg dlg(nullptr);
    dlg.OnDownloadNow();
    // Link 2 is the licence, whose setting is now a file: address. The click must add nothing,
    // which leaves the download address as the single entry.
    dlg.OpenLinksAt(dlg.GetLinks()[2].m_lStart);
    EXPECT_EQ(m_opened, (std::vector<std::string>{"https://downloads.example.org/gs"}));
}

TEST_F(GhostscriptDlgTest, DownloadNowKeepsTheDialogAndCloseReturnsTheReminder)
{
    {
        CGhostscriptDlg dlg(nullptr);
        EXPECT_TRUE(dlg.GetRemindBox()->GetValue());
        bool stillModal = false;
        // Queued before ShowModal, which does not return until the dialog ends; the clicks then
        // run inside its event loop.
        dlg.CallAfter(
            [&]
            {
                Click(dlg, CGhostscriptDlg::ID_DOWNLOAD_NOW);
                // Taken between the two clicks, as this is the moment that shows whether Download
                // Now left the dialog open.
                stillModal = dlg.IsModal();
                Click(dlg, CGhostscriptDlg::ID_CLOSE);
            });
        dlg.ShowModal();
        EXPECT_TRUE(stillModal);
        EXPECT_TRUE(dlg.GetRemind());
        EXPECT_EQ(m_opened, (std::vector<std::string>{CGhostscriptDlg::kDefaultDownloadURL}));
    }
    // Cleared box, then Esc: the reminder is off.
    CGhostscriptDlg dlg(nullptr);
    dlg.CallAfter(
        [&]
        {
            dlg.GetRemindBox()->SetValue(false);
            // Esc is delivered as the key hook event that a dialog sees first, directly to the
            // dialog, so the test does not depend on keyboard focus.
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(&dlg);
            dlg.ProcessWindowEvent(esc);
        });
    dlg.ShowModal();
    EXPECT_FALSE(dlg.GetRemind());
    // The one entry is left from the first dialog; Esc added none.
    EXPECT_EQ(m_opened.size(), 1u);
}

TEST_F(GhostscriptDlgTest, ClickOnTheLicenceLinkOpensItByMouse)
{
    CGhostscriptDlg dlg(nullptr);
    wxTextCtrl* text = dlg.GetTextControl();
    const CLinkRange licence = dlg.GetLinks()[2];
    dlg.CallAfter(
        [&]
        {
            PumpUntil([&] { return text->IsShownOnScreen(); }, 3000);
            // Scrolls the link into view and lets the control settle before its coordinates are
            // taken; coordinates from before the scroll would point elsewhere.
            text->ShowPosition(licence.m_lStart);
            PumpPending();
            // Three characters in and a few pixels further puts the pointer inside the link, away
            // from its edges. The point is relative to the control, and the simulator needs screen
            // coordinates.
            const wxPoint at = text->PositionToCoords(licence.m_lStart + 3);
            wxUIActionSimulator sim;
            sim.MouseMove(text->ClientToScreen(at + wxPoint(2, 4)));
            // The move is processed before the click, so the control already knows where the
            // pointer is.
            PumpPending();
            sim.MouseClick();
            PumpUntil([&] { return !m_opened.empty(); }, 3000);
            // Ends the dialog even when no link opened, since ShowModal would otherwise not
            // return; the check below then reports the failure.
            dlg.EndModal(wxID_OK);
        });
    dlg.ShowModal();
    EXPECT_EQ(m_opened, (std::vector<std::string>{CGhostscriptDlg::kDefaultLicenseURL}));
}

TEST_F(GhostscriptDlgTest, InstallerLinkOpensTheDesktopsSoftwareInstallerByMouse)
{
    // A software installer of the test's own that handles "apt:" addresses
    // and writes the address it was started with next to itself.
    const std::string data = g_get_user_data_dir();
    std::filesystem::create_directories(data + "/applications");
    const std::string program = data + "/tallyra-test-installer";
    // The script writes to a .tmp file and renames it, so the .uri file appears with its content
    // complete. The test polls for that name and must not read half an address.
    WriteWholeFile(program,
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.uri\"\n");
    ::chmod(program.c_str(), 0755);
    WriteWholeFile(data + "/applications/tallyra-test-installer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test Installer\nExec=" + program +
                       " %u\nMimeType=x-scheme-handler/apt;\n");
    const std::string config = g_get_user_config_dir();
    std::filesystem::create_directories(config);
    // Makes the test program the default for apt: addresses. This is done before the dialog is
    // built, as the installer link depends on a handler being there.
    WriteWholeFile(config + "/mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/apt=tallyra-test-installer.desktop\n");

    CGhostscriptDlg dlg(nullptr);
    wxTextCtrl* text = dlg.GetTextControl();
    // With a handler present there are five links, and index 2 is the installer instead of the
    // licence.
    ASSERT_EQ(dlg.GetLinks().size(), 5u);
    const CLinkRange installer = dlg.GetLinks()[2];
    EXPECT_EQ(text->GetRange(installer.m_lStart, installer.m_lEnd), "software installer");
    EXPECT_NE(text->GetValue().Find("\"sudo apt install libgs10\" or with the software "
                                    "installer.\n\nWhen you have installed"),
              wxNOT_FOUND);
    bool opened = false;
    dlg.CallAfter(
        [&]
        {
            PumpUntil([&] { return text->IsShownOnScreen(); }, 3000);
            text->ShowPosition(installer.m_lStart);
            PumpPending();
            const wxPoint at = text->PositionToCoords(installer.m_lStart + 3);
            wxUIActionSimulator sim;
            sim.MouseMove(text->ClientToScreen(at + wxPoint(2, 4)));
            PumpPending();
            sim.MouseClick();
            // The installer is a separate process that has to start and write its file, so the
            // limit is longer than for the recorded links.
            opened = PumpUntil([&] { return std::filesystem::exists(program + ".uri"); }, 10000);
            dlg.EndModal(wxID_OK);
        });
    dlg.ShowModal();
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReadWholeFile(program + ".uri"), CGhostscriptDlg::kInstallerURL);
    // The address went to the desktop's handler and not through the recording opener.
    EXPECT_TRUE(m_opened.empty()) << "no web link was opened";
}

TEST_F(GhostscriptDlgTest, OpensWhollyOnTheScreenOverAWindowInTheCorner)
{
    const auto [rect, screen] =
        ModalDialogOverACornerWindow([](wxWindow* owner) { CGhostscriptDlg::Show(owner); });
    // An empty rectangle would mean that no dialog was measured, and the check below would prove
    // nothing.
    ASSERT_FALSE(rect.IsEmpty());
    EXPECT_TRUE(screen.Contains(rect))
        << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}
