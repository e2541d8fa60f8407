#pragma once
// The "Filing::Bills Folder" page: the root of the document tree. It works on
// the application's bills folder, which the application stores at the end of
// the session; a folder that does not exist keeps the sheet on the page.

#include "settings/SettingsPage.h"

class wxTextCtrl;
class CThemedButton;

class CBillsFolderPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 226,
        IDC_FOLDER = 1043,
        IDC_BROWSE = 1047,
        kMaxFolder = 4096,
    };

    explicit CBillsFolderPPG(wxWindow* pParent);

    // FALSE, after message 1015, when the text names no folder.
    bool OnKillActive() override;
    void OnOK() override;
    void OnBrowse();

    wxTextCtrl* GetFolderEdit() const { return m_pFolder; }

    wxString m_strFolder;

  protected:
    void OnInitDialog() override;

  private:
    wxTextCtrl* m_pFolder = nullptr;
    CThemedButton* m_pBrowse = nullptr;
};

// Whether a typed bills folder can be used: an existing folder (a link to
// one counts).
bool IsUsableBillsFolder(const wxString& strFolder);
