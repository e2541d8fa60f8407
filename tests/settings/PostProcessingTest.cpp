/*
 * Checks how a command template becomes an argument vector and how that vector is run. The
 * expansion and quoting tests hand a template, fixed document values and a map in place of the
 * environment to BuildPostProcessingArgv, so the real environment plays no part. The last three
 * tests store the template in a scoped profile and call RunPostProcessing. It returns without
 * waiting for the command, so they pump events until the command's output file appears.
 */
#include "settings/PostProcessing.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The document path holds a blank and the account number a backslash, two characters that would
// change the words if values were split like the template.
CPostProcessingValues Values()
{
    CPostProcessingValues values;
    values.m_strDocument = "/docs/Acme/1001/2024-03-05 77.tif";
    values.m_strAccountName = "Acme";
    values.m_strAccountNumber = "North\\1001";
    values.m_strInvoiceNumber = "77";
    values.m_strDate = "2024-03-05";
    values.m_strNotes = "paid";
    return values;
}

// The lookup owns the map, and the pointers it returns point into that map, so they are valid only
// while the lookup lives. In Argv that covers the whole call. An absent name gives null, as with
// getenv.
EnvironmentLookup Environment(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const std::string& name) -> const char*
    {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

std::vector<std::string> Argv(const wxString& command, const CPostProcessingValues& values,
                              std::map<std::string, std::string> vars = {})
{
    return BuildPostProcessingArgv(command, values, Environment(std::move(vars)));
}

// Reads a file the started command writes, once it is complete.
std::string WaitForFile(const std::string& path)
{
    // A file that exists counts as complete only because the commands write to a .tmp name and
    // rename it; one writing straight to the path could be read half done. After ten seconds the
    // failure is recorded and the read is still tried.
    EXPECT_TRUE(PumpUntil([&] { return ::access(path.c_str(), F_OK) == 0; }, 10000)) << path;
    return ReadWholeFile(path);
}

// A script that writes its arguments, one per line, then its working folder
// and its standard input's target to <folder>/out.
std::string WriteRecorder(const std::string& folder)
{
    // The blank in the name makes the command chosen for this script need quotes.
    std::string script = folder + "/record args.sh";
    // OUT comes from the environment the command inherits. The brackets keep blanks and empty
    // arguments visible, and $$ is the shell's own process, so the link shows the input it was
    // started with.
    WriteWholeFile(script, "#!/bin/sh\n"
                           "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; pwd;"
                           " readlink /proc/$$/fd/0; } > \"$OUT.tmp\"\n"
                           "mv \"$OUT.tmp\" \"$OUT\"\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

} // namespace

TEST(PostProcessing, DocumentPathPartsForTheLastThreePlaceholders)
{
    std::string doc = "/docs/Acme/1001/2024-03-05 77.tif";
    EXPECT_EQ(DocumentExtension(doc), ".tif");
    EXPECT_EQ(DocumentFolder(doc), "/docs/Acme/1001");
    EXPECT_EQ(DocumentBaseName(doc), "2024-03-05 77");
    EXPECT_EQ(DocumentExtension("/docs/Acme/noext"), "");
    EXPECT_EQ(DocumentBaseName("/docs/Acme/noext"), "noext");
    EXPECT_EQ(DocumentExtension("/docs/a.b/file"), "") << "a dot in a folder is no extension";
    // A document directly under the root gives "/", while other folders come without a trailing
    // slash.
    EXPECT_EQ(DocumentFolder("/x.pdf"), "/");
}

TEST(PostProcessing, EveryPlaceholderIsReplacedAndEachWordStaysOneArgument)
{
    // Eleven words give eleven arguments although some values hold blanks, so the inserted values
    // play no part in the splitting. The last word shows a placeholder replaced in the middle of a
    // word.
    std::vector<std::string> argv =
        Argv("/usr/bin/stamp %document% %accountname% %accountnumber% %invoicenumber% "
             "%invoicedate% %notes% %fileextension% %path% %basename% --to=%path%/x",
             Values());
    std::vector<std::string> expected = {"/usr/bin/stamp",
                                         "/docs/Acme/1001/2024-03-05 77.tif",
                                         "Acme",
                                         "North\\1001",
                                         "77",
                                         "2024-03-05",
                                         "paid",
                                         ".tif",
                                         "/docs/Acme/1001",
                                         "2024-03-05 77",
                                         "--to=/docs/Acme/1001/x"};
    EXPECT_EQ(argv, expected);
}

TEST(PostProcessing, InsertedValuesAreNeverExpandedAgain)
{
    // Replacing one placeholder after another over the whole text would fail here: an account name
    // of "%notes%" would turn into "paid" if the notes came later. The first three cases cover
    // both directions.
    struct Case
    {
        const char* m_pszName;
        // A pointer to member lets the table name the field to fill. The same pointer later tells
        // which argument to look at: the account name is argument 1 and the notes are argument 2.
        wxString CPostProcessingValues::*m_pField;
        const char* m_pszValue;
    } cases[] = {
        {"notes naming another placeholder", &CPostProcessingValues::m_strNotes, "%path%"},
        {"account name naming a later one", &CPostProcessingValues::m_strAccountName, "%notes%"},
        {"notes naming an earlier one", &CPostProcessingValues::m_strNotes, "%document%"},
        {"an environment reference", &CPostProcessingValues::m_strNotes, "%HOME%"},
        {"shell syntax", &CPostProcessingValues::m_strNotes, "x; rm -rf / `id` $(id) \"'"},
        {"blanks", &CPostProcessingValues::m_strAccountName, "a b  c"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        CPostProcessingValues values = Values();
        values.*c.m_pField = wxString::FromUTF8(c.m_pszValue);
        std::vector<std::string> argv =
            Argv("prog %accountname% %notes%", values, {{"HOME", "/home/u"}});
        // Must stop the test on failure, since argv[2] is read below.
        ASSERT_EQ(argv.size(), 3u);
        EXPECT_EQ(argv[0], "prog");
        std::string inserted = c.m_pField == &CPostProcessingValues::m_strNotes ? argv[2] : argv[1];
        EXPECT_EQ(inserted, c.m_pszValue);
    }
}

TEST(PostProcessing, EnvironmentReferencesInTheTemplateAreExpanded)
{
    // "Document" differs from the %document% placeholder only in its capital letter. %DOCUMENT%
    // matches neither of them and so stays as typed.
    std::map<std::string, std::string> env = {{"TEMP", "/tmp/t"}, {"Document", "nope"}};
    // A percent sign that opens no known name stays as text, and the search goes on with the next
    // one. In "50%%document%" the first sign is kept and the second opens the placeholder.
    struct Case
    {
        const char* m_pszTemplate;
        std::vector<std::string> m_Argv;
    } cases[] = {
        {"prog %TEMP%/out", {"prog", "/tmp/t/out"}},
        {"prog %NOSUCHVAR%", {"prog", "%NOSUCHVAR%"}},
        {"prog %DOCUMENT%", {"prog", "%DOCUMENT%"}},
        {"prog 50%%document%", {"prog", "50%/docs/Acme/1001/2024-03-05 77.tif"}},
        {"prog %", {"prog", "%"}},
        {"%TEMP%/tool %basename%", {"/tmp/t/tool", "2024-03-05 77"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszTemplate);
        EXPECT_EQ(Argv(c.m_pszTemplate, Values(), env), c.m_Argv);
    }
    // Names are compared with their case: "%Document%" is left to the
    // environment, which here happens to hold such a variable.
    EXPECT_EQ(Argv("prog %Document%", Values(), env), (std::vector<std::string>{"prog", "nope"}));
}

TEST(PostProcessing, TemplateWordsFollowTheShellsQuotingAndNothingElse)
{
    // Quotes and backslashes group words as in a shell, but $HOME, *, ; and | are ordinary text; a
    // user who wants a shell names /bin/sh in the template. An empty vector means there is nothing
    // to run, as for blanks, an unclosed quote or an empty program name. An empty word after the
    // program is kept as an argument.
    struct Case
    {
        const char* m_pszTemplate;
        std::vector<std::string> m_Argv;
    } cases[] = {
        {"'/opt/my tools/stamp' %basename%", {"/opt/my tools/stamp", "2024-03-05 77"}},
        {"\"/opt/my tools/stamp\" \"a \\\"b\\\"\"", {"/opt/my tools/stamp", "a \"b\""}},
        {"/bin/sh -c 'cp \"$1\" /backup' sh %document%",
         {"/bin/sh", "-c", "cp \"$1\" /backup", "sh", "/docs/Acme/1001/2024-03-05 77.tif"}},
        {"prog a\\ b $HOME *.tif ; |", {"prog", "a b", "$HOME", "*.tif", ";", "|"}},
        {"prog ''", {"prog", ""}},
        {"   ", {}},
        {"", {}},
        {"prog 'unclosed", {}},
        {"'' x", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszTemplate);
        EXPECT_EQ(Argv(wxString::FromUTF8(c.m_pszTemplate), Values(), {{"HOME", "/h"}}), c.m_Argv);
    }
}

TEST(PostProcessing, WorkingFolderIsTheProgramsFolderWhenItIsNamedWithAPath)
{
    EXPECT_EQ(PostProcessingWorkingFolder("/opt/tools/stamp"), "/opt/tools");
    // A bare name gives no folder, and such a command then runs in the current one. A relative
    // path keeps its relative folder.
    EXPECT_EQ(PostProcessingWorkingFolder("stamp"), "");
    EXPECT_EQ(PostProcessingWorkingFolder("bin/stamp"), "bin");
}

TEST(PostProcessing, BrowseWritesTheProgramAndTheDocumentAsTwoWords)
{
    EXPECT_EQ(CommandForChosenProgram("/opt/tools/stamp"), "/opt/tools/stamp %document%");
    // A single quote cannot stand inside single quotes, so it is written as '\'': close the
    // quotes, add an escaped quote, open them again.
    wxString quoted = CommandForChosenProgram("/opt/my tools/it's");
    EXPECT_EQ(quoted, "'/opt/my tools/it'\\''s' %document%");
    // Quoting and splitting must undo each other: the written command has to split back into the
    // exact path that was chosen.
    EXPECT_EQ(
        Argv(quoted, Values()),
        (std::vector<std::string>{"/opt/my tools/it's", "/docs/Acme/1001/2024-03-05 77.tif"}));
    // Every character the splitter breaks words at, and the quoting characters.
    for (const char* program :
         {"/opt/a b", "/opt/a\tb", "/opt/a\nb", "/opt/a\rb", "/opt/a\\b", "/opt/a\"b", "/opt/'a'"})
        EXPECT_EQ(Argv(CommandForChosenProgram(program), Values()),
                  (std::vector<std::string>{program, "/docs/Acme/1001/2024-03-05 77.tif"}))
            << program;
}

TEST(PostProcessing, InsertingAPlaceholderReplacesTheSelection)
{
    long iCaret = 0;
    // Positions 5 to 7 are "OLD". The 13 characters of %invoicedate% start at 5, so the caret ends
    // at 5 + 13 = 18, just behind them.
    EXPECT_EQ(ReplaceSelection("prog OLD x", 5, 8, PlaceholderForMenuId(7), &iCaret),
              "prog %invoicedate% x");
    EXPECT_EQ(iCaret, 18);
    EXPECT_EQ(ReplaceSelection("prog ", 5, 5, PlaceholderForMenuId(1), &iCaret), "prog %document%");
    // The function returns a C string, so one side is made a std::string to compare the text and
    // not the addresses. An unknown id returns null.
    EXPECT_EQ(PlaceholderForMenuId(9), std::string("%fileextension%"));
    EXPECT_EQ(PlaceholderForMenuId(10), nullptr);
    std::vector<int> ids;
    for (const CPlaceholder& placeholder : PostProcessingPlaceholders())
        ids.push_back(placeholder.iMenuId);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 9, 4, 5, 6, 7, 8}));
}

TEST(PostProcessing, RunStartsTheCommandInItsFolderWithNoInputAndReapsIt)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    std::string script = WriteRecorder(dir.Path());
    std::string out = dir / "out";
    ::setenv("OUT", out.c_str(), 1);
    // The chosen command already ends in %document%, so the script receives three arguments.
    WriteSetting(settings::PostProcessingExe,
                 CommandForChosenProgram(script) + " %notes% %accountnumber%");
    CPostProcessingValues values = Values();
    // A shell would run the part after the semicolon and create the file. That it is missing later
    // shows the notes went through as one plain argument.
    values.m_strNotes = "a b; touch " + wxString::FromUTF8(dir / "pwned");
    int pid = RunPostProcessing(values);
    // A pid of 0 or below would make kill address a group of processes. Signal 0 below only asks
    // whether the pid exists, and a zombie still does, so kill fails only once the child has been
    // reaped.
    ASSERT_GT(pid, 0);
    std::string recorded = WaitForFile(out);
    // The last two lines are the working folder, which is the script's own, and the target of
    // standard input.
    EXPECT_EQ(recorded, "[/docs/Acme/1001/2024-03-05 77.tif]\n[a b; touch " + dir / "pwned" +
                            "]\n[North\\1001]\n" + dir.Path() + "\n/dev/null\n");
    EXPECT_FALSE(files::FileExists(dir / "pwned"));
    // Reaped: no zombie stays behind.
    EXPECT_TRUE(PumpUntil([&] { return ::kill(pid, 0) != 0; }, 10000));
    ::unsetenv("OUT");
}

TEST(PostProcessing, ProgramWithoutAPathRunsInTheCurrentFolder)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    std::string out = dir / "pwd";
    // The word after the quoted script becomes $0 and the output path $1. The result is renamed
    // into place, as WaitForFile needs.
    WriteSetting(settings::PostProcessingExe,
                 wxString::FromUTF8("sh -c 'pwd > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"' sh " + out));
    ASSERT_GT(RunPostProcessing(Values()), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(WaitForFile(out), std::string(cwd) + "\n");
}

TEST(PostProcessing, NothingStartsForAnEmptyTemplateAndAMissingProgramIsLogged)
{
    CScopedProfile profile;
    CScopedTempDir dir;
    // A fresh profile holds no command. The result is -1, the same as for a program that cannot be
    // started.
    EXPECT_EQ(RunPostProcessing(Values()), -1);

    WriteSetting(settings::Debug, 1);
    WriteSetting(settings::DebugLog, wxString::FromUTF8(dir / "log"));
    WriteSetting(settings::PostProcessingExe, "/no/such/program %document%");
    EXPECT_EQ(RunPostProcessing(Values()), -1);
    EXPECT_NE(
        ReadWholeFile(dir / "log").find("RunPostProcessing::start of /no/such/program failed"),
        std::string::npos);
    // The log object outlives this test, so its file is closed before the temporary folder goes.
    GetDebugLog().Close();
}
