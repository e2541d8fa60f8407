#include "settings/ExternalViewer.h"
#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// A desktop application of the test's own that claims TIFF and PDF files and
// writes the arguments it was started with, NUL-separated, next to itself.
class CFakeDesktopViewer : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        std::string data = g_get_user_data_dir();
        std::string apps = data + "/applications";
        std::filesystem::create_directories(apps);
        std::string bin = data + "/tallyra-test-bin";
        std::filesystem::create_directories(bin);
        s_strProgram = bin + "/tallyra-test-viewer";
        WriteWholeFile(s_strProgram, "#!/bin/sh\n"
                                     "printf '%s\\0' \"$@\" > \"$0.args.tmp\"\n"
                                     "mv \"$0.args.tmp\" \"$0.args\"\n");
        ::chmod(s_strProgram.c_str(), 0755);
        WriteWholeFile(apps + "/tallyra-test-viewer.desktop",
                       "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=" + s_strProgram +
                           " --fullscreen %f\nMimeType=image/tiff;application/pdf;\n");
        std::string config = g_get_user_config_dir();
        std::filesystem::create_directories(config);
        WriteWholeFile(config + "/mimeapps.list",
                       "[Default Applications]\nimage/tiff=tallyra-test-viewer.desktop\n"
                       "application/pdf=tallyra-test-viewer.desktop\n");
    }

    static std::string s_strProgram;
};
std::string CFakeDesktopViewer::s_strProgram;

const auto* g_pFakeViewer = ::testing::AddGlobalTestEnvironment(new CFakeDesktopViewer);

// The arguments a started test program recorded, once it has written them.
std::vector<std::string> WaitForArguments(const std::string& program)
{
    std::string file = program + ".args";
    PumpUntil([&] { return files::FileExists(file); }, 10000);
    std::string data = ReadWholeFile(file);
    std::filesystem::remove(file);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        if (data[i] == '\0')
        {
            args.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

} // namespace

TEST(ExternalViewer, CommandsSplitIntoArgumentsWithTheDocumentAsOne)
{
    CScopedTempDir dir;
    std::string spaced = dir / "My Viewer";
    std::filesystem::create_directories(spaced);
    std::string program = spaced + "/view";
    WriteWholeFile(program, "");
    const std::string doc = "/bills/Gas Co/12 3/2024-03-15 \"INV\" $(rm -rf x); `y`.tif";

    struct Case
    {
        wxString m_strCommand;
        std::vector<std::string> m_Expected;
    } cases[] = {
        {"/usr/bin/viewer", {"/usr/bin/viewer", doc}},
        {"  /usr/bin/viewer -f  ", {"/usr/bin/viewer", "-f", doc}},
        {"\"/opt/Some Viewer/view\" --full 'a b'", {"/opt/Some Viewer/view", "--full", "a b", doc}},
        // A chosen program's path with blanks, stored unquoted.
        {wxString::FromUTF8(program), {program, doc}},
        {"", {}},
        {"   ", {}},
        {"\"/unbalanced", {}},
        {"\"\" -x", {}},
        // A desktop entry's command line: the document where its file code is.
        {"/usr/bin/viewer --fullscreen %f", {"/usr/bin/viewer", "--fullscreen", doc}},
        {"flatpak run --file-forwarding org.example.View @@ %F @@",
         {"flatpak", "run", "--file-forwarding", "org.example.View", "@@", doc, "@@"}},
        {"view --open=%u %i %c --pct=100%%", {"view", "--open=" + doc, "--pct=100%"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildExternalViewerArgv(c.m_strCommand, doc), c.m_Expected) << c.m_strCommand;
}

TEST(ExternalViewer, TiffUsesTheStoredCommandAndPdfAlwaysTheAssociation)
{
    CScopedProfile profile;
    // The association's whole command line, its arguments with it.
    const std::string associated = GetAssociatedCommand(".tif");
    EXPECT_EQ(associated, CFakeDesktopViewer::s_strProgram + " --fullscreen %f");
    EXPECT_EQ(GetAssociatedCommand(".pdf"), associated);
    EXPECT_EQ(GetAssociatedCommand(""), "");

    // Nothing stored: the association decides.
    EXPECT_EQ(GetExternalViewerCommand(CImageIO::typeTIFF), wxString::FromUTF8(associated));

    WriteSetting(settings::ExternalViewer, "/opt/viewer --single");
    EXPECT_EQ(GetExternalViewerCommand(CImageIO::typeTIFF), "/opt/viewer --single");
    EXPECT_EQ(GetExternalViewerCommand(CImageIO::typePDF), wxString::FromUTF8(associated));

    // An empty stored command (after Reset) follows the association again.
    WriteSetting(settings::ExternalViewer, "");
    EXPECT_EQ(GetExternalViewerCommand(CImageIO::typeTIFF), wxString::FromUTF8(associated));
}

TEST(ExternalViewer, StartsTheViewerWithThePathAsOneArgumentAndNoShell)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    // Characters a shell would act on must reach the viewer untouched.
    std::string doc = dir / "Gas Co; touch pwned $(touch pwned2) 'x'.tif";
    WriteWholeFile(doc, "");
    WriteSetting(settings::ExternalViewer,
                 wxString::FromUTF8("\"" + CFakeDesktopViewer::s_strProgram + "\" --flag"));

    ASSERT_TRUE(OpenInExternalViewer(doc));
    EXPECT_EQ(WaitForArguments(CFakeDesktopViewer::s_strProgram),
              (std::vector<std::string>{"--flag", doc}));
    EXPECT_FALSE(files::FileExists(dir / "pwned"));
    EXPECT_FALSE(files::FileExists("pwned2"));

    // A PDF goes to the associated application whatever is stored, through
    // its desktop entry with the entry's own arguments.
    std::string pdf = dir / "bill.PDF";
    WriteWholeFile(pdf, "");
    ASSERT_TRUE(OpenInExternalViewer(pdf));
    EXPECT_EQ(WaitForArguments(CFakeDesktopViewer::s_strProgram),
              (std::vector<std::string>{"--fullscreen", pdf}));
}

TEST(ExternalViewer, TheAssociationKeepsItsArgumentsStoredOrNot)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    std::string doc = dir / "2005-03-17 Gas.tif";
    WriteWholeFile(doc, "");
    // Nothing stored, then the association's command as the settings page
    // stores it on OK.
    for (const wxString& stored :
         {wxString(), wxString::FromUTF8(CFakeDesktopViewer::s_strProgram + " --fullscreen %f")})
    {
        WriteSetting(settings::ExternalViewer, stored);
        ASSERT_TRUE(OpenInExternalViewer(doc)) << stored;
        EXPECT_EQ(WaitForArguments(CFakeDesktopViewer::s_strProgram),
                  (std::vector<std::string>{"--fullscreen", doc}))
            << stored;
    }
}

TEST(ExternalViewer, WithoutAnyCommandNothingIsStarted)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    // Other documents have no association, and nothing is stored.
    std::string doc = dir / "bill.xyz";
    WriteWholeFile(doc, "");
    EXPECT_EQ(GetExternalViewerCommand(CImageIO::typeOther), "");
    EXPECT_FALSE(OpenInExternalViewer(doc));
    // A stored program that does not exist starts nothing either.
    WriteSetting(settings::ExternalViewer, wxString::FromUTF8(dir / "no-such-program"));
    EXPECT_FALSE(OpenInExternalViewer(dir / "bill.tif"));
}
