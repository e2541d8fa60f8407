#pragma once
// The "Preferences" page: the scan page's fields and prompts, the tip of the
// day at start-up, and the diagnostic log with the folder of its file. The
// values are read when the page is made and written only by OnOK.

#include "settings/SettingsPage.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class CThemedButton;

class CPreferencesPPG : public CSettingsPage
{
  public:
    enum
    {
        IDD = 163,
        IDC_BROWSE = 1047,
        IDC_HIDE_INVOICE = 1068,
        IDC_HIDE_NOTES = 1069,
        IDC_SHOW_TIPS = 1070,
        IDC_ASK_FOR_PAGES = 1071,
        IDC_CLEAR_INVOICE = 1072,
        IDC_CLEAR_NOTES = 1073,
        IDC_PROMPT_FEEDER = 1074,
        IDC_PROMPT_COLLATE = 1076,
        IDC_ENABLE_LOGGING = 1093,
        IDC_LOG_FOLDER_LABEL = 1095,
        IDC_LOG_FOLDER = 1096,
    };

    explicit CPreferencesPPG(wxWindow* pParent);

    void OnOK() override;
    void OnEnableLogging();
    void OnBrowseLogFolder();

    wxCheckBox* GetCheck(int id) const;
    wxTextCtrl* GetLogFolderEdit() const { return m_pLogFolder; }
    wxStaticText* GetLogFolderLabel() const { return m_pLogFolderLabel; }

    int m_bHideInvoiceNumber = 0;
    int m_bHideNotes = 0;
    int m_bShowTips = 1;
    int m_bAskForPages = 1;
    int m_bClearInvoiceNumber = 1;
    int m_bClearNotes = 1;
    wxString m_strLogFolder;
    int m_bLogging = 0;
    int m_bPromptToCollate = 1;
    int m_bPromptToLoadFeeder = 1;

  protected:
    void OnInitDialog() override;

  private:
    void ReadControls();
    void EnableLogFolder();

    wxStaticText* m_pLogFolderLabel = nullptr;
    wxTextCtrl* m_pLogFolder = nullptr;
    CThemedButton* m_pBrowse = nullptr;
};
