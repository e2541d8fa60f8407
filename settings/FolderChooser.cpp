/*
 * Passes one folder request to the prompt service and treats an accepted but empty path as a
 * cancel, so true means a usable path.
 */
#include "settings/FolderChooser.h"

#include "platform/prompt/PromptService.h"

bool BrowseForFolder(wxWindow* pOwner, const wxString& strTitle, wxString& strFolder,
                     const wxString& strInitialFolder)
{
    prompt::FolderRequest request;
    request.m_strTitle = strTitle;
    request.m_strInitialDir = strInitialFolder;
    request.m_pParent = pOwner;
    wxString chosen;
    if (!prompt::Prompts().ChooseFolder(request, chosen) || chosen.empty())
        return false;
    strFolder = chosen;
    return true;
}
