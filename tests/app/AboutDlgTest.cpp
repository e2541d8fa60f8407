// The About box: its credits from the libraries' own version texts, the
// version line, the links from the settings and Check for Update.

#include "app/AboutDlg.h"
#include "app/AboutCredits.h"
#include "app/TallyraApp.h"
#include "core/Profile.h"
#include "core/Version.h"
#include "core/WebLinks.h"
#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <zlib.h>

namespace
{

const std::string kC = "\xC2\xA9";

// Fixed library texts, so that the tests can spell out the expected credits whatever libraries the
// build links. The Ghostscript fields are left untouched; a test that wants them sets them on its
// copy.
CLibraryCredits ClassicLibraries()
{
    CLibraryCredits c;
    c.m_strTiffVersion = "LIBTIFF, Version 3.7.1\nCopyright (c) 1988-1996 Sam Leffler\n"
                         "Copyright (c) 1991-1996 Silicon Graphics, Inc.";
    // The two blanks after "6b" are deliberate: the expected credits have a single one there.
    c.m_strJpegVersion = "6b  27-Mar-1998";
    c.m_strJpegCopyright = "Copyright (C) 1998, Thomas G. Lane";
    c.m_strZlibVersion = "1.2.3";
    return c;
}

TEST(AboutCredits, WithoutGhostscriptTheTextEndsWithAFullStop)
{
    EXPECT_EQ(std::string(BuildCreditsText(ClassicLibraries()).utf8_str()),
              "This product uses LIBTIFF, ver. 3.7.1 Copyright " + kC +
                  " 1988-1996 Sam Leffler Copyright " + kC +
                  " 1991-1996 Silicon Graphics, Inc., IJG JPEG Library, ver. 6b 27-Mar-1998, "
                  "Copyright " +
                  kC + " 1998, Thomas G. Lane, ZLIB 1.2.3, Copyright " + kC +
                  " Jean-loup Gailly and Mark Adler.");
}

TEST(AboutCredits, GhostscriptProductAndCopyrightCloseTheText)
{
    CLibraryCredits c = ClassicLibraries();
    c.m_bHaveGhostscript = true;
    c.m_strGhostscriptProduct = "GPL Ghostscript";
    c.m_strGhostscriptCopyright = "Copyright (C) 2022 Artifex Software, Inc.";
    std::string text(BuildCreditsText(c).utf8_str());
    std::string tail = ", and PDF capability is provided by GPL Ghostscript Copyright " + kC +
                       " 2022 Artifex Software, Inc.";
    // Must stop the test on failure: with a shorter text the unsigned subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(AboutCredits, NameWhatTheLinkedLibrariesReport)
{
    // The hook is shared by the whole process, so it is cleared first to get the case without
    // Ghostscript whatever ran before.
    AppHooks().m_GetGhostscriptProduct = nullptr;
    CLibraryCredits linked = LinkedLibraryCredits();
    // Compared with what the library itself returns, not with a literal, so a library upgrade does
    // not break the test.
    EXPECT_EQ(linked.m_strTiffVersion, wxString::FromUTF8(TIFFGetVersion()));
    EXPECT_EQ(linked.m_strZlibVersion, zlibVersion());
    EXPECT_FALSE(linked.m_strJpegVersion.empty());
    EXPECT_FALSE(linked.m_bHaveGhostscript);
    wxString text = BuildCreditsText(linked);
    EXPECT_TRUE(text.Contains(wxString("ZLIB ") + zlibVersion())) << text;
    EXPECT_TRUE(text.Contains("LIBTIFF, ver. ")) << text;
    EXPECT_FALSE(text.Contains("  ")) << text;
    // libjpeg-turbo names itself in its copyright line; the credits follow it.
    if (linked.m_strJpegCopyright.Contains("libjpeg-turbo"))
    {
        EXPECT_TRUE(text.Contains("libjpeg-turbo JPEG Library, ver. ")) << text;
    }

    // Having Ghostscript depends on the hook's return value: true sets m_bHaveGhostscript, while a
    // hook that returns false counts the same as no hook at all.
    AppHooks().m_GetGhostscriptProduct = [](std::string& product, std::string& copyright)
    {
        product = "GPL Ghostscript";
        copyright = "Copyright (C) 2022 Artifex Software, Inc.";
        return true;
    };
    EXPECT_TRUE(LinkedLibraryCredits().m_bHaveGhostscript);
    AppHooks().m_GetGhostscriptProduct = [](std::string&, std::string&) { return false; };
    EXPECT_FALSE(LinkedLibraryCredits().m_bHaveGhostscript);
    // Later tests in this process would otherwise still see the hook.
    AppHooks().m_GetGhostscriptProduct = nullptr;
}

// Replaces the process-wide link opener with one that records each address, so the tests see what
// a click would open without starting a browser or mail program. The opener captures this, so it
// must be taken out again before the fixture dies.
class AboutDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        m_Previous = links::SetLinkOpener(
            [this](const wxString& url)
            {
                m_Opened.push_back(std::string(url.utf8_str()));
                return true;
            });
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped the test. In that case m_Previous was never filled
        // and must not be installed.
        if (HaveDisplay())
            links::SetLinkOpener(m_Previous);
    }
    // Sends the link's own event straight to its handler, so m_Opened is up to date on return. A
    // failed assertion here leaves only this function; the calling test goes on.
    static void Click(wxWindow* dlg, int id)
    {
        auto* link = wxDynamicCast(dlg->FindWindow(id), wxHyperlinkCtrl);
        ASSERT_NE(link, nullptr);
        wxHyperlinkEvent e(link, id, link->GetURL());
        link->GetEventHandler()->ProcessEvent(e);
    }

    CScopedProfile m_Profile;
    links::CLinkOpener m_Previous;
    std::vector<std::string> m_Opened;
};

TEST_F(AboutDlgTest, ShowsVersionProductAndCreditsAndOpensTheLinks)
{
    CAboutDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetLabel(), "About Tallyra");
    EXPECT_EQ(dlg.GetVersionText(), "Version " + GetVersionString());
    auto* version = wxDynamicCast(dlg.FindWindow(CAboutDlg::ID_VERSION), wxStaticText);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetLabel(), dlg.GetVersionText());
    auto* product = wxDynamicCast(dlg.FindWindow(CAboutDlg::ID_PRODUCT), wxStaticText);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->GetLabel(), "Tallyra");
    EXPECT_EQ(product->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    auto* credits = wxDynamicCast(dlg.FindWindow(CAboutDlg::ID_CREDITS), wxStaticText);
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(dlg.GetCredits().StartsWith("This product uses "));
    EXPECT_EQ(credits->GetFont().GetPointSize(), 7);
    EXPECT_TRUE(dlg.FindWindow(CAboutDlg::ID_BANNER) != nullptr);
    EXPECT_TRUE(dlg.FindWindow(CAboutDlg::ID_CHECK_UPDATE) != nullptr);

    Click(&dlg, CAboutDlg::ID_WEB_LINK);
    Click(&dlg, CAboutDlg::ID_SUPPORT_LINK);
    // Nothing was written to the settings, so the built-in addresses are expected, in click order.
    EXPECT_EQ(m_Opened,
              (std::vector<std::string>{links::kDefaultWebSite,
                                        std::string("mailto:") + links::kDefaultSupportAddress}));
}

TEST_F(AboutDlgTest, LinksFromTheSettingsOpenOnlyWhenTheyAreWhatTheyClaim)
{
    // Neither value may reach the opener: the first is not a web address, the second adds a query
    // to a mail address.
    WriteSetting(settings::WebSiteURL, "file:///etc/passwd");
    WriteSetting(settings::SupportAddress, "help@tallyra.example.org?attach=/etc/passwd");
    CAboutDlg dlg(nullptr);
    Click(&dlg, CAboutDlg::ID_WEB_LINK);
    Click(&dlg, CAboutDlg::ID_SUPPORT_LINK);
    EXPECT_TRUE(m_Opened.empty());

    WriteSetting(settings::WebSiteURL, "http://www.tallyra.example.org");
    WriteSetting(settings::SupportAddress, "help@tallyra.example.org");
    CAboutDlg second(nullptr);
    Click(&second, CAboutDlg::ID_WEB_LINK);
    Click(&second, CAboutDlg::ID_SUPPORT_LINK);
    // m_Opened is not cleared in between, so the exact match also shows that the first dialog's
    // clicks added nothing.
    EXPECT_EQ(m_Opened, (std::vector<std::string>{"http://www.tallyra.example.org",
                                                  "mailto:help@tallyra.example.org"}));
}

TEST_F(AboutDlgTest, CheckForUpdateAsksTheUpdateSite)
{
    // Nothing listens on this loopback port: the site cannot be reached.
    WriteSetting(settings::UpdateURL, "http://127.0.0.1:9/");
    CScriptedPrompts prompts;
    // The expected message has to be scripted before the check runs, and AllUsed then proves that
    // it was really shown.
    prompts.ExpectMessage(std::string(res::String(165).utf8_str()));
    CAboutDlg dlg(nullptr);
    dlg.OnCheckForUpdate();
    EXPECT_TRUE(prompts.AllUsed());
    // The dialog must be usable again once the failed check has returned.
    EXPECT_TRUE(dlg.IsEnabled());
}

} // namespace

TEST_F(AboutDlgTest, OpensWhollyOnTheScreenOverAWindowInTheCorner)
{
    const auto [rect, screen] =
        ModalDialogOverACornerWindow([](wxWindow* owner) { ShowAboutBox(owner); });
    // An empty rectangle would say nothing about placement, so the test ends here instead of
    // judging it.
    ASSERT_FALSE(rect.IsEmpty());
    EXPECT_TRUE(screen.Contains(rect))
        << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}
