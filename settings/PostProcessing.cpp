/*
 * Runs the user's command on a document after filling in its details. RunPostProcessing reads the
 * stored template, BuildPostProcessingArgv splits it into words and expands each one, and
 * StartPostProcessingProcess starts the result without a shell. Splitting comes before expansion,
 * so a value with blanks or quotes stays inside its argument. CommandForChosenProgram and
 * ReplaceSelection help to write the template, and the quoting of the first must match what the
 * splitter reads.
 */
#include "settings/PostProcessing.h"

#include "core/DebugLog.h"
#include "core/Profile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/translation.h>

extern char** environ;

namespace
{

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string LastComponent(const std::string& strPath)
{
    std::size_t slash = strPath.find_last_of('/');
    return slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}

// The characters that end a word of the template, for the splitter and for
// the quoting of a chosen program alike.
const char kBlanks[] = " \t\n\r";

bool IsBlank(char c)
{
    // strchr also finds the terminating zero of kBlanks, so a zero character is ruled out first.
    return c != '\0' && std::strchr(kBlanks, c) != nullptr;
}

// Characters that make a word need quotes to stay one word.
bool NeedsQuotes(const std::string& text)
{
    // Without quotes an empty text would vanish when the template is split.
    if (text.empty())
        return true;
    return text.find_first_of(std::string(kBlanks) + "'\"\\") != std::string::npos;
}

} // namespace

// The names between the percent signs must match those in ExpandCommandWord. The descriptions are
// marked for translation here but stay untranslated in the table.
const std::vector<CPlaceholder>& PostProcessingPlaceholders()
{
    static const std::vector<CPlaceholder> placeholders = {
        {1, "%document%", wxTRANSLATE("Full path to the document")},
        {2, "%path%", wxTRANSLATE("Folder of the document")},
        {3, "%basename%", wxTRANSLATE("File name of the document (no file extension)")},
        {9, "%fileextension%", wxTRANSLATE("File extension of the document")},
        {4, "%accountname%", wxTRANSLATE("Account name")},
        {5, "%accountnumber%", wxTRANSLATE("Account number")},
        {6, "%invoicenumber%", wxTRANSLATE("Invoice number")},
        {7, "%invoicedate%", wxTRANSLATE("Date")},
        {8, "%notes%", wxTRANSLATE("Notes")},
    };
    return placeholders;
}

const char* PlaceholderForMenuId(int iMenuId)
{
    for (const CPlaceholder& placeholder : PostProcessingPlaceholders())
        if (placeholder.iMenuId == iMenuId)
            return placeholder.pszPlaceholder;
    return nullptr;
}

wxString GetPostProcessingCommand()
{
    return ReadSetting(settings::PostProcessingExe, wxString());
}

// The extension keeps its dot, and DocumentBaseName cuts at the same last dot: "/d/a.tar.gz" gives
// ".gz" and "a.tar", so the two joined give the file name again.
std::string DocumentExtension(const std::string& strPath)
{
    std::string name = LastComponent(strPath);
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string DocumentFolder(const std::string& strPath)
{
    std::size_t slash = strPath.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    std::string folder = strPath.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string DocumentBaseName(const std::string& strPath)
{
    std::string name = LastComponent(strPath);
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Splits much like a shell does, with quotes and backslashes but no expansion. Quoted and bare
// pieces that touch form one word: ab'c d' gives "abc d". An unclosed quote returns false, and
// words may then hold the part read so far.
bool SplitCommandTemplate(const wxString& strTemplate, std::vector<std::string>& words)
{
    words.clear();
    std::string text = Utf8(strTemplate);
    std::string word;
    bool bInWord = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (IsBlank(c))
        {
            if (bInWord)
                words.push_back(word);
            word.clear();
            bInWord = false;
            continue;
        }
        // Set even before a quote, so that an empty pair of quotes counts as an empty word.
        bInWord = true;
        if (c == '\'')
        {
            std::size_t end = text.find('\'', i + 1);
            if (end == std::string::npos)
                return false;
            word.append(text, i + 1, end - i - 1);
            i = end;
        }
        else if (c == '"')
        {
            std::size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j)
            {
                // Between double quotes a backslash escapes a double quote or another backslash;
                // before other characters it stays in the word.
                if (text[j] == '\\' && j + 1 < text.size() &&
                    (text[j + 1] == '"' || text[j + 1] == '\\'))
                    ++j;
                word += text[j];
            }
            if (j >= text.size())
                return false;
            i = j;
        }
        else if (c == '\\' && i + 1 < text.size())
            word += text[++i];
        else
            word += c;
    }
    if (bInWord)
        words.push_back(word);
    return true;
}

// Replaces %name% references in one pass from left to right; inserted text is not searched again,
// so a percent sign in the notes stays as it is.
std::string ExpandCommandWord(const std::string& strWord, const CPostProcessingValues& values,
                              const EnvironmentLookup& lookup)
{
    const std::string& doc = values.m_strDocument;
    const std::pair<const char*, std::string> replacements[] = {
        {"document", doc},
        {"accountname", Utf8(values.m_strAccountName)},
        {"accountnumber", Utf8(values.m_strAccountNumber)},
        {"invoicenumber", Utf8(values.m_strInvoiceNumber)},
        {"invoicedate", Utf8(values.m_strDate)},
        {"notes", Utf8(values.m_strNotes)},
        {"fileextension", DocumentExtension(doc)},
        {"path", DocumentFolder(doc)},
        {"basename", DocumentBaseName(doc)},
    };

    std::string out;
    std::size_t i = 0;
    while (i < strWord.size())
    {
        // A percent sign with no later partner is copied like an ordinary character.
        std::size_t end = strWord[i] == '%' ? strWord.find('%', i + 1) : std::string::npos;
        if (end == std::string::npos)
        {
            out += strWord[i++];
            continue;
        }
        std::string name = strWord.substr(i + 1, end - i - 1);
        const std::string* pValue = nullptr;
        for (const auto& [pszName, value] : replacements)
            if (name == pszName)
                pValue = &value;
        // The environment is asked when no placeholder has the name, so a variable called path
        // cannot hide the document's folder. An empty value still counts as found, since the test
        // is for null.
        const char* pszEnv = nullptr;
        if (!pValue && !name.empty() && lookup)
            pszEnv = lookup(name);
        if (pValue)
            out += *pValue;
        else if (pszEnv)
            out += pszEnv;
        else
        {
            // Not a reference: the percent sign stays, and the next one may
            // still open one.
            out += '%';
            // With the document /d/x.pdf, the first pair in "50%%path%" encloses nothing, so one
            // percent sign is copied and the second opens %path%, giving "50%/d".
            ++i;
            continue;
        }
        i = end + 1;
    }
    return out;
}

std::vector<std::string> BuildPostProcessingArgv(const wxString& strTemplate,
                                                 const CPostProcessingValues& values,
                                                 const EnvironmentLookup& lookup)
{
    std::vector<std::string> words;
    if (!SplitCommandTemplate(strTemplate, words))
        return {};
    std::vector<std::string> argv;
    argv.reserve(words.size());
    for (const std::string& word : words)
        argv.push_back(ExpandCommandWord(word, values, lookup));
    if (argv.empty() || argv.front().empty())
        return {};
    return argv;
}

std::string PostProcessingWorkingFolder(const std::string& strProgram)
{
    // A bare name is looked up in PATH and has no folder of its own; the empty result leaves the
    // child in our working folder.
    if (strProgram.find('/') == std::string::npos)
        return std::string();
    return DocumentFolder(strProgram);
}

int StartPostProcessingProcess(const std::vector<std::string>& argv, const std::string& strFolder)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    std::vector<std::string> args = argv;
    // A relative program path names a file below our folder, not below the
    // one the child changes to.
    if (args[0].find('/') != std::string::npos && args[0][0] != '/')
    {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            args[0] = std::string(cwd) + "/" + args[0];
    }
    std::string folder = strFolder;
    if (!folder.empty() && folder[0] != '/')
    {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            folder = std::string(cwd) + "/" + folder;
    }
    // Pointers into args, taken after its last change; altering args from here on could leave them
    // dangling. The array must end with null.
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The command reads end of file at once instead of sharing our standard input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits blocked and ignored signals, so it starts with nothing blocked and with
    // SIGPIPE back at its default action.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags the mask and defaults set above are disregarded. SETSID puts the command
    // in its own session, away from our terminal.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // Reports failure through its return value and not errno.
    int error = posix_spawnp(&pid, pointers[0], &actions, &attr, pointers.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
    {
        GetDebugLog().Write("RunPostProcessing::start of %s failed, %s", args[0].c_str(),
                            std::strerror(error));
        return -1;
    }
    // The program never waits for the command, but collects its exit so
    // that no zombie stays.
    std::thread(
        [pid]
        {
            int status = 0;
            // Retried when a signal interrupts the wait. pid is captured by value because this
            // thread can outlive the function.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return int(pid);
}

// Returns the process id, or -1 when no command is set, the template yields no program or the
// start fails.
int RunPostProcessing(const CPostProcessingValues& values)
{
    wxString strTemplate = GetPostProcessingCommand();
    if (strTemplate.empty())
        return -1;
    std::vector<std::string> argv =
        BuildPostProcessingArgv(strTemplate, values,
                                [](const std::string& name)
                                { return static_cast<const char*>(std::getenv(name.c_str())); });
    if (argv.empty())
    {
        GetDebugLog().Write("RunPostProcessing::no program in %s", Utf8(strTemplate).c_str());
        return -1;
    }
    GetDebugLog().Write("RunPostProcessing::strProgram=%s", argv[0].c_str());
    return StartPostProcessingProcess(argv, PostProcessingWorkingFolder(argv[0]));
}

wxString CommandForChosenProgram(const std::string& strProgram)
{
    std::string word = strProgram;
    if (NeedsQuotes(word))
    {
        std::string quoted = "'";
        // An apostrophe cannot stand between single quotes, so it's becomes 'it'\''s': close,
        // escaped apostrophe, reopen, which SplitCommandTemplate reads back as one word.
        for (char c : word)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        word = quoted + "'";
    }
    return wxString::FromUTF8(word) + " %document%";
}

wxString ReplaceSelection(const wxString& strText, long iFrom, long iTo, const wxString& strInsert,
                          long* piCaret)
{
    long iLength = long(strText.length());
    // A selection given backwards is put in order, then both ends are cut to the text: "abcd" from
    // 3 to 1 with "X" gives "aXd" and caret 2.
    if (iFrom > iTo)
        std::swap(iFrom, iTo);
    iFrom = std::clamp(iFrom, 0L, iLength);
    iTo = std::clamp(iTo, 0L, iLength);
    wxString result = strText.Left(size_t(iFrom)) + strInsert + strText.Mid(size_t(iTo));
    if (piCaret)
        *piCaret = iFrom + long(strInsert.length());
    return result;
}
