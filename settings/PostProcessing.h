#pragma once
// The post-processing command: after every filed document the program starts
// the command template of "Post Processing Settings"`PostProcessingExe` with
// the document's values filled in, without waiting for it.
//
// The template is split into words by the shell's quoting rules (no shell
// runs, nothing else of the shell applies). Within each word, placeholders
// (%document%, %accountname%, ...) and environment references (%NAME%) are
// replaced in one left-to-right pass, so text that was inserted is never
// looked at again: what the user typed into a field can never change which
// program runs or how many arguments it gets. A user who wants a shell writes
// /bin/sh -c '...' sh %document%.

#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

struct CPostProcessingValues
{
    std::string m_strDocument;
    wxString m_strAccountName;
    wxString m_strAccountNumber; // nested numbers keep their backslashes
    wxString m_strInvoiceNumber;
    wxString m_strDate; // formatted with the document-name date format
    wxString m_strNotes;
};

// One placeholder of the Insert Variable menu.
struct CPlaceholder
{
    int iMenuId;
    const char* pszPlaceholder;
    const char* pszMenuText;
};
// In the order of the menu: ids 1, 2, 3, 9, then (after a separator) 4 to 8.
const std::vector<CPlaceholder>& PostProcessingPlaceholders();
// Null for an id that is not a placeholder's.
const char* PlaceholderForMenuId(int iMenuId);

// "Post Processing Settings"`PostProcessingExe`, default empty.
wxString GetPostProcessingCommand();

// Parts of a document path: the extension with its dot (empty when the name
// has none), the folder without a trailing slash, the name without folder and
// extension.
std::string DocumentExtension(const std::string& strPath);
std::string DocumentFolder(const std::string& strPath);
std::string DocumentBaseName(const std::string& strPath);

// The words of the template; FALSE when its quotes do not close.
bool SplitCommandTemplate(const wxString& strTemplate, std::vector<std::string>& words);

// Looks an environment variable up; null when it is not set.
using EnvironmentLookup = std::function<const char*(const std::string& strName)>;

// One word with its placeholders and environment references replaced in a
// single pass. Names are compared case-sensitively; a reference to a variable
// that is not set stays as written.
std::string ExpandCommandWord(const std::string& strWord, const CPostProcessingValues& values,
                              const EnvironmentLookup& lookup);

// The argument vector for the document; empty when the template is empty or
// names no program.
std::vector<std::string> BuildPostProcessingArgv(const wxString& strTemplate,
                                                 const CPostProcessingValues& values,
                                                 const EnvironmentLookup& lookup);

// The folder the command runs in: the program's own folder when it is named
// with a path, else empty (the program's current folder).
std::string PostProcessingWorkingFolder(const std::string& strProgram);

// Starts argv without a shell, standard input from /dev/null, in strFolder
// when it is not empty; the child is reaped when it ends. The process id, or
// -1 when it could not be started (logged).
int StartPostProcessingProcess(const std::vector<std::string>& argv, const std::string& strFolder);

// Starts the command for a document that was just filed; nothing when the
// template is empty. Reports nothing to the user. The process id or -1.
int RunPostProcessing(const CPostProcessingValues& values);

// The command text that Browse makes of a chosen program: the program (quoted
// when it needs to be to stay one word) and " %document%".
wxString CommandForChosenProgram(const std::string& strProgram);

// Replaces the selection [iFrom, iTo) of strText (the caret when they are
// equal) with strInsert; the caret goes after the inserted text.
wxString ReplaceSelection(const wxString& strText, long iFrom, long iTo, const wxString& strInsert,
                          long* piCaret);
