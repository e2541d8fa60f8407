/*
 * Edits the command template in a text field and stores it when the sheet is closed with OK. Menu
 * inserts, Clear and Browse go through ChangeCommand, which records the text before and after, and
 * UndoChange walks those records back from the newest. OnKillActive enforces the length limit and
 * OnOK does not repeat it, so the page must agree to be left before its text is stored. The edit
 * holds the current text; m_strCommand is a copy that can be stale between OnBrowse and OnOK.
 */
#include "settings/PostProcessingPPG.h"

#include "controls/MenuButton.h"
#include "controls/ThemedButton.h"
#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"
#include "settings/PostProcessing.h"

#include <cstring>
#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

CPostProcessingPPG::CPostProcessingPPG(wxWindow* pParent)
    : CPropertyPage(pParent, _("Post Processing"), IDD)
{
    m_strCommand = GetPostProcessingCommand();

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(new wxStaticText(this, wxID_ANY, _("&Command to run after a document is filed:")), 0,
             wxLEFT | wxRIGHT | wxTOP, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pCommand = new wxTextCtrl(this, IDC_COMMAND, m_strCommand);
    // A longer stored command is shown whole (the limit would cut it at once)
    // and refused when the page is left.
    if (m_strCommand.length() <= kMaxCommand)
        m_pCommand->SetMaxLength(kMaxCommand);
    // Ctrl+Z is consumed only when UndoChange took something back. Otherwise the key is skipped on
    // to the edit, as are Ctrl+Shift+Z and ordinary typing.
    m_pCommand->Bind(wxEVT_KEY_DOWN,
                     [this](wxKeyEvent& event)
                     {
                         if (event.GetKeyCode() == 'Z' && event.GetModifiers() == wxMOD_CONTROL &&
                             UndoChange())
                             return;
                         event.Skip();
                     });
    row->Add(m_pCommand, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pBrowse = new CThemedButton(this, IDC_BROWSE, _("&Browse..."));
    m_pBrowse->SetBitmap(159, 16, 15);
    row->Add(m_pBrowse, 0, wxALIGN_CENTER_VERTICAL);
    all->Add(row, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pInsert = new CMenuButton(this, IDC_INSERT_VARIABLE, _("&Insert Variable"));
    m_pInsert->SetBitmap(210);
    const std::vector<CPlaceholder>& placeholders = PostProcessingPlaceholders();
    for (std::size_t i = 0; i < placeholders.size(); ++i)
    {
        // The list runs 1, 2, 3, 9, 4 to 8, so this puts the separator between 9 and 4.
        if (placeholders[i].iMenuId == 4)
            m_pInsert->AddMenuSeparator();
        m_pInsert->AddMenuItem(placeholders[i].iMenuId,
                               wxGetTranslation(placeholders[i].pszMenuText));
    }
    buttons->Add(m_pInsert, 0, wxRIGHT, 8);
    m_pClear = new CThemedButton(this, IDC_CLEAR, _("C&lear"));
    m_pClear->SetBitmap(211, 16, 15, wxColour(0, 255, 0));
    buttons->Add(m_pClear, 0);
    all->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(all);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); }, IDC_CLEAR);
    // A click beside the arrow opens the same menu.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_pInsert->OpenMenu(); }, IDC_INSERT_VARIABLE);
    // Bound without an id, so other menu events can arrive here too; skipping them lets other
    // handlers have them.
    Bind(wxEVT_MENU,
         [this](wxCommandEvent& event)
         {
             if (!OnInsertCommand(event.GetId()))
                 event.Skip();
         });
}

bool CPostProcessingPPG::OnInsertCommand(int iId)
{
    const char* pszPlaceholder = PlaceholderForMenuId(iId);
    if (!pszPlaceholder)
        return false;
    long iFrom = 0, iTo = 0;
    m_pCommand->GetSelection(&iFrom, &iTo);
    const wxString text = m_pCommand->GetValue();
    const wxString placeholder = wxString::FromUTF8(pszPlaceholder);
    // With "lp x" and the x selected (3 to 4), %document% gives "lp %document%" and the caret goes
    // to 3 + 10 = 13. Without a selection both ends are the caret, and nothing is removed.
    ChangeCommand(text.Left(iFrom) + placeholder + text.Mid(iTo),
                  iFrom + long(placeholder.length()));
    m_pCommand->SetFocus();
    return true;
}

void CPostProcessingPPG::ChangeCommand(const wxString& strText, long iInsertion)
{
    // Recorded before ChangeValue, which replaces the text and caret saved here.
    m_Changes.push_back({m_pCommand->GetValue(), m_pCommand->GetInsertionPoint(), strText});
    m_pCommand->ChangeValue(strText);
    m_pCommand->SetInsertionPoint(iInsertion);
}

// After an insert and then Clear, the first undo brings back the inserted text. That equals
// m_strAfter of the older record, so a second undo works too. If the user typed in between, the
// texts differ and the whole history is dropped, because restoring an older text would lose the
// typing.
bool CPostProcessingPPG::UndoChange()
{
    // Typing since the change made it someone else's text.
    if (m_Changes.empty() || m_Changes.back().m_strAfter != m_pCommand->GetValue())
    {
        m_Changes.clear();
        return false;
    }
    const CChange change = m_Changes.back();
    m_Changes.pop_back();
    m_pCommand->ChangeValue(change.m_strBefore);
    m_pCommand->SetInsertionPoint(change.m_iInsertion);
    return true;
}

void CPostProcessingPPG::OnClear()
{
    ChangeCommand(wxString(), 0);
    m_pCommand->SetFocus();
}

void CPostProcessingPPG::OnBrowse()
{
    // Browse replaces the whole command, arguments included, not just the selection. When the
    // chooser is cancelled the edit stays as it was.
    m_strCommand = m_pCommand->GetValue();
    prompt::FileRequest request;
    request.m_strTitle = res::String(32813);
    // Programs here carry no extension: every file is offered.
    request.m_strWildcard = _("All files (*)|*");
    request.m_strInitialDir = ReadSetting(settings::PostProcessingExeInitialDir, wxGetHomeDir());
    request.m_pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxString path;
    if (prompt::ChooseFile(request, path))
    {
        std::string program(path.utf8_str());
        WriteSetting(settings::PostProcessingExeInitialDir,
                     wxString::FromUTF8(files::DirName(program)));
        m_strCommand = CommandForChosenProgram(program);
        ChangeCommand(m_strCommand, long(m_strCommand.length()));
    }
    m_pCommand->SetFocus();
}

bool CPostProcessingPPG::OnKillActive()
{
    if (m_pCommand->GetValue().length() <= kMaxCommand)
        return true;
    prompt::MessageBox(res::Format(61715, {wxString::Format("%d", int(kMaxCommand))}),
                       prompt::MB_OK | prompt::MB_ICONWARNING, m_pCommand);
    m_pCommand->SetFocus();
    // Selects what lies beyond the limit: 260 characters pass, and at 261 the last one is
    // selected, so deleting the selection is enough to leave the page.
    m_pCommand->SetSelection(kMaxCommand, m_pCommand->GetLastPosition());
    return false;
}

void CPostProcessingPPG::OnOK()
{
    m_strCommand = m_pCommand->GetValue();
    WriteSetting(settings::PostProcessingExe, m_strCommand);
}
