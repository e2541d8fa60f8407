#pragma once
// One replaceable service for user prompts. The program installs the wx
// implementation at start-up; tests install a scripted one.

#include <memory>
#include <vector>
#include <wx/string.h>

class wxWindow;

namespace prompt
{

// Message box styles: buttons | icon | default button, as the design's callers use them.
enum : unsigned
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_BUTTONMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
};

// Answers.
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

struct MessageRequest
{
    wxString m_strText;
    wxString m_strCaption; // empty: the product name
    unsigned m_uStyle = MB_OK;
    wxWindow* m_pParent = nullptr;
};

struct FileRequest
{
    bool m_bSave = false;
    bool m_bMultiple = false;
    bool m_bOverwritePrompt = true; // save dialogs only
    wxString m_strTitle;
    wxString m_strInitialDir;
    wxString m_strInitialFile;
    // Pairs of "description|pattern;pattern" in wx form; patterns are matched
    // case-sensitively by GTK, so callers list both cases.
    wxString m_strWildcard;
    wxString m_strDefaultExt; // added to a saved name that has none, e.g. "csv"
    wxWindow* m_pParent = nullptr;
};

struct FolderRequest
{
    wxString m_strTitle;
    wxString m_strInitialDir;
    wxWindow* m_pParent = nullptr;
};

class CPromptService
{
  public:
    virtual ~CPromptService() = default;
    // Returns one of the ID answers.
    virtual int MessageBox(const MessageRequest& request) = 0;
    // FALSE when cancelled; otherwise the chosen paths (one unless multiple).
    virtual bool ChooseFile(const FileRequest& request, std::vector<wxString>& paths) = 0;
    virtual bool ChooseFolder(const FolderRequest& request, wxString& path) = 0;
};

// The service in use; the wx one until another is installed.
CPromptService& Prompts();
// Installs a service and returns the previous one (null for the built-in one).
std::unique_ptr<CPromptService> SetPromptService(std::unique_ptr<CPromptService> service);

// Default caption for message boxes (the product name), set at start-up.
void SetDefaultCaption(const wxString& caption);
const wxString& DefaultCaption();

// Shorthands.
int MessageBox(const wxString& text, unsigned style = MB_OK, wxWindow* parent = nullptr,
               const wxString& caption = wxString());
bool ChooseFile(const FileRequest& request, wxString& path);

// The real service: wx dialogs.
std::unique_ptr<CPromptService> MakeWxPromptService();

} // namespace prompt
