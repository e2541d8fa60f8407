/*
 * Holds the preferences in members between the stored settings and the controls. The constructor
 * loads them, OnInitDialog builds the controls from them, ReadControls copies the controls back,
 * and OnOK reads once more before writing. The check boxes are created and read through one table,
 * but the constructor and OnOK name each setting themselves, so a new switch needs an entry in all
 * three. The handlers and OnOK use the controls, so OnInitDialog must have run before them.
 */
#include "settings/PreferencesPPG.h"

#include "controls/ThemedButton.h"
#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "resources/Resources.h"
#include "settings/FolderChooser.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{

const char kLogFileName[] = "Tallyra.log";

// The rows in the order of the page's layout.
struct CCheckRow
{
    int m_iId;
    const char* m_pszText;
    int CPreferencesPPG::*m_pValue;
};

// The texts are only marked for translation here and are translated when the boxes are made, as
// this table is set up before a language can be loaded.
const CCheckRow kRows[] = {
    {CPreferencesPPG::IDC_HIDE_INVOICE, wxTRANSLATE("Hide the in&voice number field"),
     &CPreferencesPPG::m_bHideInvoiceNumber},
    {CPreferencesPPG::IDC_HIDE_NOTES, wxTRANSLATE("Hide the &notes field"),
     &CPreferencesPPG::m_bHideNotes},
    {CPreferencesPPG::IDC_SHOW_TIPS, wxTRANSLATE("Show ti&ps on startup"),
     &CPreferencesPPG::m_bShowTips},
    {CPreferencesPPG::IDC_ASK_FOR_PAGES,
     wxTRANSLATE("Prompt for the number of pages when adding to a &batch job"),
     &CPreferencesPPG::m_bAskForPages},
    {CPreferencesPPG::IDC_CLEAR_INVOICE,
     wxTRANSLATE("Clear the invoi&ce number field after each scan"),
     &CPreferencesPPG::m_bClearInvoiceNumber},
    {CPreferencesPPG::IDC_PROMPT_COLLATE,
     wxTRANSLATE("Prompt to collate pages after &appending pages"),
     &CPreferencesPPG::m_bPromptToCollate},
    {CPreferencesPPG::IDC_CLEAR_NOTES, wxTRANSLATE("Clear the note&s field after each scan"),
     &CPreferencesPPG::m_bClearNotes},
    {CPreferencesPPG::IDC_PROMPT_FEEDER, wxTRANSLATE("Prompt to load document &feeder"),
     &CPreferencesPPG::m_bPromptToLoadFeeder},
    {CPreferencesPPG::IDC_ENABLE_LOGGING, wxTRANSLATE("&Enable diagnostic logging"),
     &CPreferencesPPG::m_bLogging},
};

// Turns a stored number into 0 or 1: 2 and -1 both become 1, and OnOK writes that back.
int Flag(int value)
{
    return value != 0 ? 1 : 0;
}

} // namespace

CPreferencesPPG::CPreferencesPPG(wxWindow* pParent) : CSettingsPage(pParent, _("Preferences"), IDD)
{
    m_bHideInvoiceNumber = Flag(ReadSetting(settings::HideInvoiceNumber, 0));
    m_bHideNotes = Flag(ReadSetting(settings::HideNotes, 0));
    // StartUp 0 means that tips are shown.
    m_bShowTips = ReadSetting(settings::TipStartUp, 0) == 0 ? 1 : 0;
    m_bAskForPages = Flag(ReadSetting(settings::AskForPagesOnBatchAdd, 1));
    m_bClearInvoiceNumber = Flag(ReadSetting(settings::ClearInvoiceNumber, 1));
    m_bClearNotes = Flag(ReadSetting(settings::ClearNotes, 1));
    m_bPromptToCollate = Flag(ReadSetting(settings::PromptToCollatePages, 1));
    m_bPromptToLoadFeeder = Flag(ReadSetting(settings::PromptToLoadFeeder, 1));
    m_bLogging = Flag(ReadSetting(settings::Debug, 0));

    // A stored log file path yields its folder; the default the temporary
    // folder itself.
    std::string temp = files::PrivateTempFolder();
    // The slash added to the default matters: DirName of /tmp/x/ is /tmp/x, while without the
    // slash the last folder would be taken for a file name and /tmp would be shown.
    wxString stored = ReadSetting(settings::DebugLog, wxString::FromUTF8(temp + "/"));
    m_strLogFolder = wxString::FromUTF8(files::DirName(std::string(stored.utf8_str())));
}

// Null when there is no such control or it is not a check box. ReadControls does not test for
// that, so it relies on OnInitDialog having made a box for each row of the table.
wxCheckBox* CPreferencesPPG::GetCheck(int id) const
{
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

void CPreferencesPPG::OnInitDialog()
{
    auto* all = new wxBoxSizer(wxVERTICAL);
    for (const CCheckRow& row : kRows)
    {
        auto* check = new wxCheckBox(this, row.m_iId, wxGetTranslation(row.m_pszText));
        check->SetValue(this->*row.m_pValue != 0);
        all->Add(check, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    }
    m_pLogFolderLabel = new wxStaticText(this, IDC_LOG_FOLDER_LABEL, _("&Log file directory:"));
    all->Add(m_pLogFolderLabel, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pLogFolder = new wxTextCtrl(this, IDC_LOG_FOLDER, m_strLogFolder);
    row->Add(m_pLogFolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pBrowse = new CThemedButton(this, IDC_BROWSE, _("&Browse..."));
    m_pBrowse->SetBitmap(159, 16, 15);
    row->Add(m_pBrowse, 0, wxALIGN_CENTER_VERTICAL);
    all->Add(row, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(all);

    // Setting a box from code sends no event, so the first state of the folder field has to be
    // applied by hand.
    EnableLogFolder();
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnableLogging(); }, IDC_ENABLE_LOGGING);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseLogFolder(); }, IDC_BROWSE);
}

void CPreferencesPPG::ReadControls()
{
    for (const CCheckRow& row : kRows)
        this->*row.m_pValue = GetCheck(row.m_iId)->GetValue() ? 1 : 0;
    m_strLogFolder = m_pLogFolder->GetValue();
}

void CPreferencesPPG::EnableLogFolder()
{
    // The Browse button stays enabled.
    m_pLogFolderLabel->Enable(m_bLogging != 0);
    m_pLogFolder->Enable(m_bLogging != 0);
}

void CPreferencesPPG::OnEnableLogging()
{
    // EnableLogFolder looks at m_bLogging and not at the box, so the new tick must be read first.
    ReadControls();
    EnableLogFolder();
}

void CPreferencesPPG::OnBrowseLogFolder()
{
    // Brings a folder the user has typed but not yet stored into m_strLogFolder, which is handed
    // to the chooser. On cancel the field keeps that text.
    ReadControls();
    wxString folder;
    if (BrowseForFolder(this, res::String(1065), folder, m_strLogFolder))
    {
        m_strLogFolder = folder;
        m_pLogFolder->ChangeValue(m_strLogFolder);
    }
    m_pLogFolder->SetFocus();
}

void CPreferencesPPG::OnOK()
{
    ReadControls();
    WriteSetting(settings::HideInvoiceNumber, m_bHideInvoiceNumber);
    WriteSetting(settings::HideNotes, m_bHideNotes);
    // The setting has the opposite sense of the box: ticked stores 0, cleared stores 1, matching
    // the test in the constructor.
    WriteSetting(settings::TipStartUp, m_bShowTips ? 0 : 1);
    WriteSetting(settings::AskForPagesOnBatchAdd, m_bAskForPages);
    WriteSetting(settings::ClearInvoiceNumber, m_bClearInvoiceNumber);
    WriteSetting(settings::ClearNotes, m_bClearNotes);
    WriteSetting(settings::PromptToCollatePages, m_bPromptToCollate);
    WriteSetting(settings::PromptToLoadFeeder, m_bPromptToLoadFeeder);
    WriteSetting(settings::Debug, m_bLogging);
    // Written whether logging is on or off.
    std::string folder(m_strLogFolder.utf8_str());
    WriteSetting(settings::DebugLog, wxString::FromUTF8(files::JoinPath(folder, kLogFileName)));
}
