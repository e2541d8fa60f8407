/*
 * Shows message boxes and file and folder choosers through one replaceable service. The free
 * functions pass a request to Prompts(), which builds the wxWidgets service on first use unless
 * SetPromptService has installed another. The lock covers finding and swapping the service, not
 * the dialog that follows. A reference from Prompts() is therefore good only while that service
 * object lives, and its owner after a swap is the caller of SetPromptService.
 */
#include "platform/prompt/PromptService.h"

#include <mutex>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace prompt
{
namespace
{

// Translates the request's MB_ style into wxWidgets flags and the dialog's answer back into an ID
// value.
class CWxPromptService : public CPromptService
{
  public:
    int MessageBox(const MessageRequest& request) override
    {
        long style = 0;
        switch (request.m_uStyle & MB_BUTTONMASK)
        {
        case MB_OKCANCEL:
        // Retry and Cancel borrow the OK and Cancel buttons; the labels and the result are
        // translated further down, and all three places must agree.
        case MB_RETRYCANCEL:
            style |= wxOK | wxCANCEL;
            break;
        case MB_YESNO:
            style |= wxYES_NO;
            break;
        case MB_YESNOCANCEL:
        // Abort, Retry and Ignore likewise sit on Yes, No and Cancel, in that order.
        case MB_ABORTRETRYIGNORE:
            style |= wxYES_NO | wxCANCEL;
            break;
        default:
            style |= wxOK;
            break;
        }
        switch (request.m_uStyle & MB_ICONMASK)
        {
        case MB_ICONERROR:
            style |= wxICON_ERROR;
            break;
        case MB_ICONQUESTION:
            style |= wxICON_QUESTION;
            break;
        case MB_ICONWARNING:
            style |= wxICON_WARNING;
            break;
        case MB_ICONINFORMATION:
            style |= wxICON_INFORMATION;
            break;
        default:
            break;
        }
        unsigned def = request.m_uStyle & MB_DEFMASK;
        // The second button is the No button, which for Abort, Retry, Ignore carries Retry.
        if ((style & wxYES_NO) && def == MB_DEFBUTTON2)
            style |= wxNO_DEFAULT;
        // Without Yes and No there are only two buttons, so any default but the first means
        // Cancel.
        if ((style & wxCANCEL) && def != MB_DEFBUTTON1 && !(style & wxYES_NO))
            style |= wxCANCEL_DEFAULT;

        wxString caption = request.m_strCaption.empty() ? DefaultCaption() : request.m_strCaption;
        wxMessageDialog dlg(request.m_pParent, request.m_strText, caption, style);
        // Every button is labelled from the program's catalog: the toolkit's
        // stock buttons speak the system's language, which need not be the
        // program's.
        unsigned buttons = request.m_uStyle & MB_BUTTONMASK;
        switch (buttons)
        {
        case MB_OKCANCEL:
            dlg.SetOKCancelLabels(_("OK"), _("Cancel"));
            break;
        case MB_RETRYCANCEL:
            dlg.SetOKCancelLabels(_("&Retry"), _("Cancel"));
            break;
        case MB_YESNO:
            dlg.SetYesNoLabels(_("&Yes"), _("&No"));
            break;
        case MB_YESNOCANCEL:
            dlg.SetYesNoCancelLabels(_("&Yes"), _("&No"), _("Cancel"));
            break;
        case MB_ABORTRETRYIGNORE:
            dlg.SetYesNoCancelLabels(_("&Abort"), _("&Retry"), _("&Ignore"));
            break;
        default:
            dlg.SetOKLabel(_("OK"));
            break;
        }
        int r = dlg.ShowModal();
        // The borrowed button sets are handled first; in the general switch below, Retry would
        // come back as IDOK and Abort as IDYES.
        switch (buttons)
        {
        case MB_RETRYCANCEL:
            return r == wxID_OK ? IDRETRY : IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            // Any answer other than Yes or No counts as Ignore.
            return r == wxID_YES ? IDABORT : r == wxID_NO ? IDRETRY : IDIGNORE;
        default:
            break;
        }
        switch (r)
        {
        case wxID_OK:
            return IDOK;
        case wxID_YES:
            return IDYES;
        case wxID_NO:
            return IDNO;
        default:
            return IDCANCEL;
        }
    }

    bool ChooseFile(const FileRequest& request, std::vector<wxString>& paths) override
    {
        long style = request.m_bSave ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (request.m_bSave && request.m_bOverwritePrompt)
            style |= wxFD_OVERWRITE_PROMPT;
        // Multiple selection applies only to opening; a save request that asks for it still gives
        // one path.
        if (!request.m_bSave && request.m_bMultiple)
            style |= wxFD_MULTIPLE;
        wxFileDialog dlg(request.m_pParent, request.m_strTitle, request.m_strInitialDir,
                         request.m_strInitialFile,
                         request.m_strWildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                                       : request.m_strWildcard,
                         style);
        // On cancel the caller's list keeps its old contents; it is cleared only after OK.
        if (dlg.ShowModal() != wxID_OK)
            return false;
        paths.clear();
        if (request.m_bMultiple && !request.m_bSave)
        {
            wxArrayString all;
            dlg.GetPaths(all);
            paths.assign(all.begin(), all.end());
        }
        else
        {
            // With the default extension "txt", "report" becomes "report.txt" while "report.doc"
            // stays. The default is given without its dot.
            wxString path = dlg.GetPath();
            // GTK does not add the default extension itself.
            if (request.m_bSave && !request.m_strDefaultExt.empty() &&
                wxFileName(path).GetExt().empty())
                path += "." + request.m_strDefaultExt;
            paths.push_back(path);
        }
        return !paths.empty();
    }

    bool ChooseFolder(const FolderRequest& request, wxString& path) override
    {
        wxDirDialog dlg(request.m_pParent, request.m_strTitle, request.m_strInitialDir,
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        path = dlg.GetPath();
        return true;
    }
};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

// Holds the installed service, null until one is set or first needed. Callers hold Lock() while
// they use it.
std::unique_ptr<CPromptService>& Current()
{
    static std::unique_ptr<CPromptService> service;
    return service;
}

// A static inside a function is built on first call, so the caption can be set during the
// program's static initialisation too.
wxString& Caption()
{
    static wxString caption;
    return caption;
}

} // namespace

CPromptService& Prompts()
{
    std::lock_guard<std::mutex> lock(Lock());
    auto& current = Current();
    // Tested under the lock, so two threads arriving first cannot each build a service.
    if (!current)
        current = MakeWxPromptService();
    return *current;
}

std::unique_ptr<CPromptService> SetPromptService(std::unique_ptr<CPromptService> service)
{
    std::lock_guard<std::mutex> lock(Lock());
    // The old service is moved out before the new one goes in, so it is handed to the caller
    // instead of being destroyed here. Installing null makes the next Prompts() call build the
    // wxWidgets service again.
    auto previous = std::move(Current());
    Current() = std::move(service);
    return previous;
}

void SetDefaultCaption(const wxString& caption)
{
    Caption() = caption;
}

const wxString& DefaultCaption()
{
    return Caption();
}

int MessageBox(const wxString& text, unsigned style, wxWindow* parent, const wxString& caption)
{
    MessageRequest request;
    request.m_strText = text;
    // May be empty; the wxWidgets service then puts in the default caption when it shows the box.
    request.m_strCaption = caption;
    request.m_uStyle = style;
    request.m_pParent = parent;
    return Prompts().MessageBox(request);
}

bool ChooseFile(const FileRequest& request, wxString& path)
{
    std::vector<wxString> paths;
    // The empty test guards front() against an installed service that reports success without a
    // path. On failure path is left unchanged.
    if (!Prompts().ChooseFile(request, paths) || paths.empty())
        return false;
    // Only the first path is returned, even if the request allowed several.
    path = paths.front();
    return true;
}

// The one way to get the wxWidgets service from outside, as its class is local to this file.
std::unique_ptr<CPromptService> MakeWxPromptService()
{
    return std::make_unique<CWxPromptService>();
}

} // namespace prompt
