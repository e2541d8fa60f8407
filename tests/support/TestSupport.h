#pragma once
// Test fixtures: scoped temporary folders, the per-process profile and
// temporary folder, and the scripted prompt service.

#include "platform/prompt/PromptService.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A folder removed with its contents at the end of the scope.
class CScopedTempDir
{
  public:
    CScopedTempDir();
    ~CScopedTempDir();
    CScopedTempDir(const CScopedTempDir&) = delete;
    CScopedTempDir& operator=(const CScopedTempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& name) const { return m_strPath + "/" + name; }

  private:
    std::string m_strPath;
};

// Gives the test a profile of its own: XDG_CONFIG_HOME points at a fresh
// folder for the life of the object, and the profile is re-read.
class CScopedProfile
{
  public:
    CScopedProfile();
    ~CScopedProfile();
    const std::string& Folder() const { return m_Dir.Path(); }

  private:
    CScopedTempDir m_Dir;
    std::string m_strOld;
    bool m_bHadOld;
};

// Counts the writes of the settings file (each one replaces the file) from
// construction on; also the benchmarks count with it.
class CProfileWriteCounter
{
  public:
    CProfileWriteCounter();
    ~CProfileWriteCounter();
    CProfileWriteCounter(const CProfileWriteCounter&) = delete;
    CProfileWriteCounter& operator=(const CProfileWriteCounter&) = delete;
    int Count();

  private:
    int m_fd = -1;
    int m_iCount = 0;
};

// A prompt service that answers from a script and fails the test on any prompt
// it did not expect, or on an expectation left unused at its end.
class CScriptedPrompts : public prompt::CPromptService
{
  public:
    struct Seen
    {
        std::string m_strKind; // "message", "file", "folder"
        std::string m_strText;
        unsigned m_uStyle = 0;
        std::string m_strInitialDir; // file and folder dialogs
    };

    // Installs itself; the previous service comes back at destruction.
    CScriptedPrompts();
    ~CScriptedPrompts() override;

    // The next message box must contain text; it is answered with answer.
    CScriptedPrompts& ExpectMessage(const std::string& text, int answer = prompt::IDOK);
    // The next file dialog gets these paths (none: cancelled).
    CScriptedPrompts& ExpectFile(std::vector<std::string> paths);
    CScriptedPrompts& ExpectFolder(const std::string& path); // empty: cancelled
    // Any prompt is answered by this function instead (tests that only count).
    void AllowAll(std::function<int(const prompt::MessageRequest&)> answer);

    const std::vector<Seen>& History() const { return m_History; }
    bool AllUsed() const { return m_Script.empty(); }

    int MessageBox(const prompt::MessageRequest& request) override;
    bool ChooseFile(const prompt::FileRequest& request, std::vector<wxString>& paths) override;
    bool ChooseFolder(const prompt::FolderRequest& request, wxString& path) override;

  private:
    struct Step
    {
        std::string m_strKind;
        std::string m_strText;
        int m_iAnswer = 0;
        std::vector<std::string> m_Paths;
    };
    std::deque<Step> m_Script;
    std::vector<Seen> m_History;
    std::function<int(const prompt::MessageRequest&)> m_AllowAll;
    prompt::CPromptService* m_pSelf = nullptr;
    std::unique_ptr<prompt::CPromptService> m_pPrevious;
};

// Gives SANE's test backend a test.conf (e.g. "read-status-code \"SANE_STATUS_JAMMED\"")
// for the life of the object. SANE reads the name of its configuration folder
// once per process, so the folder stays the same: every test process has a
// private copy of it (made by the test main), and the file is removed at the end.
class CScopedSaneTestConfig
{
  public:
    explicit CScopedSaneTestConfig(const std::string& testConf);
    ~CScopedSaneTestConfig();

  private:
    std::string m_strPath;
};

// Runs the event loop until done() is true or timeoutMs passed; TRUE when done.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs pending events once.
void PumpPending();
class wxWindow;
// Moves the mouse to the middle of window once it is on screen, then clicks
// the left button there; FALSE when the window did not appear on screen.
bool ClickByMouse(wxWindow* window);
// TRUE when the toolkit could open a display (tests that need windows skip otherwise).
bool HaveDisplay();

// Runs show, which runs a modal dialog, and gives the dialog's rectangle on the
// screen once it has been shown a moment (then it is cancelled); an empty
// rectangle when no dialog showed.
class wxRect;
wxRect ModalDialogRectWhenShown(const std::function<void()>& show);
// The rectangle of the modal dialog that show(owner) runs over an owner window
// in the display's bottom right corner, and the display's work area.
std::pair<wxRect, wxRect> ModalDialogOverACornerWindow(const std::function<void(wxWindow*)>& show);

class wxApp;
// The application object of the test process; a test folder may define its own.
wxApp* CreateTestApplication();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);
