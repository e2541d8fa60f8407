/*
 * Lets the user type or browse to a folder and hands it to the application as its bills folder.
 * OnInitDialog fills the edit from GetBillsFolder, OnBrowse can replace its text, OnKillActive
 * refuses to leave the page while the text names no existing directory, and OnOK passes the text
 * to SetBillsFolder. The edit holds the current value; m_strFolder is a copy that the last three
 * refresh from it before use.
 */
#include "settings/BillsFolderPPG.h"

#include "controls/ThemedButton.h"
#include "core/AppServices.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "settings/FolderChooser.h"

#include <sys/stat.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

bool IsUsableBillsFolder(const wxString& strFolder)
{
    if (strFolder.empty())
        return false;
    struct stat st
    {
    };
    // stat follows links, so a link to a folder passes, while a plain file, a dangling link or a
    // path that cannot be examined fails.
    return ::stat(strFolder.utf8_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CBillsFolderPPG::CBillsFolderPPG(wxWindow* pParent)
    : CSettingsPage(pParent, _("Filing::Bills Folder"), IDD)
{
}

void CBillsFolderPPG::OnInitDialog()
{
    m_strFolder = wxString::FromUTF8(GetBillsFolder());

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(new wxStaticText(this, wxID_ANY, _("&Bills folder:")), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pFolder = new wxTextCtrl(this, IDC_FOLDER, m_strFolder);
    m_pFolder->SetMaxLength(kMaxFolder);
    row->Add(m_pFolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pBrowse = new CThemedButton(this, IDC_BROWSE, _("&Browse..."));
    m_pBrowse->SetBitmap(159, 16, 15);
    row->Add(m_pBrowse, 0, wxALIGN_CENTER_VERTICAL);
    all->Add(row, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(all);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
}

bool CBillsFolderPPG::OnKillActive()
{
    // OnInitDialog creates the edit, so before it has run there is no text to check and m_pFolder
    // is still null.
    if (!IsInitialized())
        return true;
    m_strFolder = m_pFolder->GetValue();
    if (IsUsableBillsFolder(m_strFolder))
        return true;
    prompt::MessageBox(res::Format(1015, {m_strFolder}), prompt::MB_OK | prompt::MB_ICONWARNING,
                       this);
    m_pFolder->SetFocus();
    m_pFolder->SelectAll();
    return false;
}

void CBillsFolderPPG::OnBrowse()
{
    m_strFolder = m_pFolder->GetValue();
    wxString folder;
    // A cancelled choice leaves the edit as it was. An accepted one changes only the text; the
    // application's folder stays the same until OnOK.
    if (BrowseForFolder(this, res::String(1014), folder, m_strFolder))
    {
        m_strFolder = folder;
        m_pFolder->ChangeValue(m_strFolder);
    }
    m_pFolder->SetFocus();
}

void CBillsFolderPPG::OnOK()
{
    m_strFolder = m_pFolder->GetValue();
    SetBillsFolder(std::string(m_strFolder.utf8_str()));
}
