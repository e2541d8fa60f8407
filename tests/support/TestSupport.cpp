/*
 * Gives tests scoped objects that change process-wide state, such as the environment, the profile
 * or the prompt service, and undo it in their destructors, plus functions that run the event loop
 * by hand. Scripted prompts are queued by the test and used front first as the code under test
 * asks; steps left over fail the test. PumpUntil repeats PumpPending until a condition holds, and
 * the mouse and corner window helpers wait through it. As the state is shared, scoped objects of
 * one kind must end in the reverse order of their creation.
 */
#include "tests/support/TestSupport.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "core/Profile.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{

// SetPromptService takes ownership of what it is given, but a CScriptedPrompts belongs to its
// test. This forwarder is handed over instead, so deleting it leaves the script alone.
class CProxy : public prompt::CPromptService
{
  public:
    explicit CProxy(prompt::CPromptService* target) : m_pTarget(target) {}
    int MessageBox(const prompt::MessageRequest& r) override { return m_pTarget->MessageBox(r); }
    bool ChooseFile(const prompt::FileRequest& r, std::vector<wxString>& p) override
    {
        return m_pTarget->ChooseFile(r, p);
    }
    bool ChooseFolder(const prompt::FolderRequest& r, wxString& p) override
    {
        return m_pTarget->ChooseFolder(r, p);
    }

  private:
    prompt::CPromptService* m_pTarget;
};

} // namespace

CScopedTempDir::CScopedTempDir()
{
    std::string templ = std::filesystem::temp_directory_path().string() + "/tallyra-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
    // own terminating zero.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()))
        m_strPath = name.data();
}

CScopedTempDir::~CScopedTempDir()
{
    if (m_strPath.empty())
        return;
    std::error_code ec;
    // Give back write access that a test took away, so that removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(m_strPath, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        // Removing an entry needs write access to its folder, so only folders are changed, each
        // before the iterator steps into it. Links are skipped because permissions would follow
        // them and alter the target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_strPath, ec);
}

CScopedProfile::CScopedProfile()
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Remembered apart from the value, so that a variable set to an empty string is not confused
    // with one that was unset.
    m_bHadOld = old != nullptr;
    if (old)
        m_strOld = old;
    ::setenv("XDG_CONFIG_HOME", m_Dir.Path().c_str(), 1);
    ReloadProfile();
}

CScopedProfile::~CScopedProfile()
{
    if (m_bHadOld)
        ::setenv("XDG_CONFIG_HOME", m_strOld.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // Runs before m_Dir is destroyed, so the profile has left the temporary folder by the time
    // that is deleted.
    ReloadProfile();
}

CScriptedPrompts::CScriptedPrompts()
{
    m_pPrevious = prompt::SetPromptService(std::make_unique<CProxy>(this));
}

CScriptedPrompts::~CScriptedPrompts()
{
    for (const Step& step : m_Script)
        ADD_FAILURE() << "expected " << step.m_strKind << " prompt never came: " << step.m_strText;
    // With nested scripts m_pPrevious is the proxy of the outer one, which must therefore still be
    // alive here.
    prompt::SetPromptService(std::move(m_pPrevious));
}

CScriptedPrompts& CScriptedPrompts::ExpectMessage(const std::string& text, int answer)
{
    // All kinds share one queue, so prompts must come in the order of the Expect calls, across
    // kinds too.
    m_Script.push_back({"message", text, answer, {}});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectFile(std::vector<std::string> paths)
{
    m_Script.push_back({"file", std::string(), 0, std::move(paths)});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectFolder(const std::string& path)
{
    Step step{"folder", std::string(), 0, {}};
    // No path at all is what ChooseFolder reads as a cancel; a stored empty string would count as
    // a choice.
    if (!path.empty())
        step.m_Paths.push_back(path);
    m_Script.push_back(step);
    return *this;
}

void CScriptedPrompts::AllowAll(std::function<int(const prompt::MessageRequest&)> answer)
{
    // Replaces the script for message boxes only: queued message steps are then not used up, and
    // file and folder dialogs still need their own steps.
    m_AllowAll = std::move(answer);
}

int CScriptedPrompts::MessageBox(const prompt::MessageRequest& request)
{
    std::string text(request.m_strText.utf8_str());
    m_History.push_back({"message", text, request.m_uStyle, std::string()});
    if (m_AllowAll)
        return m_AllowAll(request);
    // Only the front step is looked at. On a mismatch it stays queued, so the destructor reports
    // it as well unless a later prompt uses it.
    if (m_Script.empty() || m_Script.front().m_strKind != "message")
    {
        ADD_FAILURE() << "unexpected message box: " << text;
        return prompt::IDCANCEL;
    }
    Step step = m_Script.front();
    m_Script.pop_front();
    // A wrong text fails the test but still uses the step and returns its answer. An empty
    // expected text matches any message.
    EXPECT_NE(text.find(step.m_strText), std::string::npos)
        << "message box \"" << text << "\" does not contain \"" << step.m_strText << "\"";
    return step.m_iAnswer;
}

bool CScriptedPrompts::ChooseFile(const prompt::FileRequest& request, std::vector<wxString>& paths)
{
    m_History.push_back({"file", std::string(request.m_strTitle.utf8_str()), 0,
                         std::string(request.m_strInitialDir.utf8_str())});
    if (m_Script.empty() || m_Script.front().m_strKind != "file")
    {
        ADD_FAILURE() << "unexpected file dialog: " << request.m_strTitle;
        return false;
    }
    Step step = m_Script.front();
    m_Script.pop_front();
    // Drops whatever the caller passed in, so a step without paths returns false with an empty
    // list.
    paths.clear();
    for (const std::string& p : step.m_Paths)
        paths.push_back(wxString::FromUTF8(p));
    return !paths.empty();
}

bool CScriptedPrompts::ChooseFolder(const prompt::FolderRequest& request, wxString& path)
{
    m_History.push_back({"folder", std::string(request.m_strTitle.utf8_str()), 0,
                         std::string(request.m_strInitialDir.utf8_str())});
    if (m_Script.empty() || m_Script.front().m_strKind != "folder")
    {
        ADD_FAILURE() << "unexpected folder dialog: " << request.m_strTitle;
        return false;
    }
    Step step = m_Script.front();
    m_Script.pop_front();
    if (step.m_Paths.empty())
        return false;
    path = wxString::FromUTF8(step.m_Paths.front());
    return true;
}

CScopedSaneTestConfig::CScopedSaneTestConfig(const std::string& testConf)
{
    const char* dir = std::getenv("SANE_CONFIG_DIR");
    m_strPath = std::string(dir && *dir ? dir : ".") + "/test.conf";
    WriteWholeFile(m_strPath, testConf);
}

CScopedSaneTestConfig::~CScopedSaneTestConfig()
{
    std::error_code ec;
    std::filesystem::remove(m_strPath, ec);
}

void PumpPending()
{
    if (!wxTheApp)
        return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop)
    {
        while (loop->Pending())
            loop->Dispatch();
    }
    // Handlers run here may cause new toolkit events, hence the second pass below. Dispatch is
    // called only while something is pending, so this function does not wait for events.
    wxTheApp->ProcessPendingEvents();
    if (loop)
        while (loop->Pending())
            loop->Dispatch();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one met in the last round still counts, and
    // one already true returns without running any event.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpPending();
        if (wxTheApp)
            wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
    return true;
}

bool ClickByMouse(wxWindow* window)
{
    if (!PumpUntil([window] { return window->IsShownOnScreen(); }, 3000))
        return false;
    wxGetTopLevelParent(window)->Raise();
    const wxSize size = window->GetClientSize();
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
    // Let the pointer arrive before the button goes down.
    PumpUntil([] { return false; }, 50);
    sim.MouseClick();
    PumpPending();
    return true;
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

wxRect ModalDialogRectWhenShown(const std::function<void()>& show)
{
    wxRect rect;
    wxTimer timer;
    int shownTicks = 0;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   for (wxWindow* window : wxTopLevelWindows)
                   {
                       auto* dialog = dynamic_cast<wxDialog*>(window);
                       if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen())
                           continue;
                       // The toolkit settles the window's size and place first.
                       if (++shownTicks < 6)
                           return;
                       // Reached on the sixth 50 ms tick that finds a dialog shown, about 250 ms
                       // after the first such tick.
                       rect = dialog->GetScreenRect();
                       timer.Stop();
                       dialog->EndModal(wxID_CANCEL);
                       return;
                   }
               });
    // Started before show, which blocks in the dialog's own event loop; the ticks are delivered
    // there.
    timer.Start(50);
    show();
    timer.Stop();
    return rect;
}

CProfileWriteCounter::CProfileWriteCounter()
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0)
    {
        // The folder must exist to be watched. It is watched rather than the file, because a
        // rename puts a new file in place and a watch on the old one would miss later writes.
        std::filesystem::create_directories(GetProfileFolder());
        ::inotify_add_watch(m_fd, GetProfileFolder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
}

CProfileWriteCounter::~CProfileWriteCounter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int CProfileWriteCounter::Count()
{
    // The program replaces the file by a rename; another writer may write it in place.
    const std::string file = "Tallyra.conf";
    alignas(inotify_event) char buffer[16384];
    for (;;)
    {
        // The descriptor does not block, so read fails once the queue is empty and ends the loop.
        // The count adds up over calls: 2 writes give 2, one more gives 3.
        const ssize_t n = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : -1;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && file == event->name)
                ++m_iCount;
            // Records vary in length, as the name is padded with zeros: "Tallyra.conf" takes 13
            // bytes with its zero, padded to 16, so with the 16-byte header the step is 32.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return m_iCount;
}

std::pair<wxRect, wxRect> ModalDialogOverACornerWindow(const std::function<void(wxWindow*)>& show)
{
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // On a 1920x1080 work area at the origin, the frame starts at (1659, 919) and ends at (1908,
    // 1068), just inside the corner.
    auto* owner =
        new wxFrame(nullptr, wxID_ANY, "Tallyra",
                    wxPoint(screen.GetRight() - 260, screen.GetBottom() - 160), wxSize(250, 150));
    owner->Show();
    PumpUntil([owner] { return owner->IsShownOnScreen(); }, 2000);
    const wxRect rect = ModalDialogRectWhenShown([&] { show(owner); });
    // Destroy defers the deletion of a top-level window, so a round of events follows.
    owner->Destroy();
    PumpPending();
    return {rect, screen};
}
