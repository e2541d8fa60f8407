/*
 * Builds and runs the dialog that tells the user how to get the Ghostscript library. The
 * constructor reads the four addresses, then FillText writes the message piece by piece, and
 * AppendPiece records each link's range in m_links. Mouse events on the text look positions up
 * there through LinksAt, and a click hands the addresses found to OpenLinkAddress, which the
 * download button uses too. OnClose copies the check box into m_bRemind, which Show returns after
 * the modal loop has ended.
 */
#include "documents/GhostscriptDlg.h"

#include "controls/LabelSizes.h"
#include "controls/ModalDialogs.h"
#include "core/Profile.h"
#include "core/WebLinks.h"
#include "resources/Resources.h"

#include <gio/gio.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

namespace
{

std::string ReadUrl(const settings::StringValue& value, const char* pszDefault)
{
    return std::string(ReadSetting(value, wxString::FromUTF8(pszDefault)).utf8_str());
}

// Only web addresses are opened from the settings, which could hold
// anything; the software installer's address is the program's own.
void OpenLinkAddress(const std::string& strUrl)
{
    if (strUrl == CGhostscriptDlg::kInstallerURL)
    {
        // Started by the desktop's handler of the address; one that cannot
        // be started fails silently, as a web link does.
        GError* pError = nullptr;
        if (!g_app_info_launch_default_for_uri(strUrl.c_str(), nullptr, &pError))
            g_clear_error(&pError);
        return;
    }
    const wxString url = wxString::FromUTF8(strUrl);
    if (links::IsWebAddress(url))
        links::OpenLink(url); // a link that cannot be opened fails silently
}

// TRUE when a program of the desktop handles the software installer's address.
bool HaveSoftwareInstaller()
{
    // Null when no program handles the scheme; otherwise the caller owns a reference and must drop
    // it.
    GAppInfo* pApp = g_app_info_get_default_for_uri_scheme(CGhostscriptDlg::kInstallerScheme);
    if (!pApp)
        return false;
    g_object_unref(pApp);
    return true;
}

} // namespace

// The end is exclusive: a link over [10, 15) is found at 10 to 14 but not at 15, so a link that
// starts at 15 does not overlap it.
std::vector<std::string> LinksAt(const std::vector<CLinkRange>& links, long lPos)
{
    std::vector<std::string> found;
    for (const CLinkRange& link : links)
        if (lPos >= link.m_lStart && lPos < link.m_lEnd)
            found.push_back(link.m_strUrl);
    return found;
}

// With a null parent wx would pick a top-level window as the parent by itself; wxDIALOG_NO_PARENT
// prevents that.
CGhostscriptDlg::CGhostscriptDlg(wxWindow* pParent)
    : wxDialog(nullptr, wxID_ANY, res::String(2270), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT)
{
    (void)pParent; // the dialog is run over it by Show, never its child
    // These must be read before FillText runs, as it copies the addresses into the link ranges.
    m_strLicenseURL = ReadUrl(settings::GPLLicenseURL, kDefaultLicenseURL);
    m_strSourceURL = ReadUrl(settings::GPLGhostscriptSourceURL, kDefaultSourceURL);
    m_strDownloadURL = ReadUrl(settings::GPLGhostscriptURL, kDefaultDownloadURL);
    m_strAlternateURL = ReadUrl(settings::GPLGhostscriptAlternateURL, kDefaultAlternateURL);

    auto* icon = new wxStaticBitmap(this, wxID_ANY, wxBitmap(res::Icon(233)));
    m_pText = new wxTextCtrl(this, ID_TEXT, wxString(), wxDefaultPosition,
                             ConvertDialogToPixels(wxSize(200, 140)),
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    m_pText->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* download = new wxButton(this, ID_DOWNLOAD_NOW, res::String(2271));
    auto* close = new wxButton(this, ID_CLOSE, res::String(2272));
    download->SetDefault();
    m_pRemind = new wxCheckBox(this, ID_REMIND, res::String(2273));
    m_pRemind->SetValue(m_bRemind);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    const wxSize buttonSize = ConvertDialogToPixels(wxSize(68, 15));
    FitLabels({download, close}, buttonSize);
    buttons->Add(download, 0, wxEXPAND | wxBOTTOM, 2);
    buttons->Add(close, 0, wxEXPAND);
    buttons->AddStretchSpacer();
    buttons->Add(m_pRemind, 0);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(icon, 0, wxALIGN_TOP | wxRIGHT, 10);
    row->Add(m_pText, 1, wxEXPAND | wxRIGHT, 10);
    row->Add(buttons, 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);

    FillText();

    download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownloadNow(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
    // One handler serves all three events and tells movement from clicks itself.
    m_pText->Bind(wxEVT_LEFT_DOWN, &CGhostscriptDlg::OnTextMouse, this);
    m_pText->Bind(wxEVT_LEFT_DCLICK, &CGhostscriptDlg::OnTextMouse, this);
    m_pText->Bind(wxEVT_MOTION, &CGhostscriptDlg::OnTextMouse, this);
    // Esc and the close box end the dialog as Close does.
    SetEscapeId(wxID_NONE);
    // wxID_NONE turns off wx's own Esc handling, so this hook calls OnClose to save the check box.
    // Other keys are skipped onwards, or the controls would not get them.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& e)
         {
             if (e.GetKeyCode() == WXK_ESCAPE)
                 OnClose();
             else
                 e.Skip();
         });
    // The event is not skipped and nothing is destroyed here: Show keeps the dialog on the stack.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    close->SetFocus();
}

void CGhostscriptDlg::AppendPiece(const wxString& strText, const std::string& strUrl)
{
    // Taken before the text goes in, so it is the link's first position. With 120 positions
    // already filled, an 8-character link gets the range [120, 128).
    const long start = m_pText->GetLastPosition();
    if (!strUrl.empty())
    {
        wxTextAttr link(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
        wxFont font = m_pText->GetFont();
        font.SetUnderlined(true);
        link.SetFont(font);
        // The default style affects text appended afterwards, so it has to be set before
        // AppendText.
        m_pText->SetDefaultStyle(link);
    }
    m_pText->AppendText(strText);
    if (!strUrl.empty())
    {
        m_links.push_back({start, m_pText->GetLastPosition(), strUrl});
        // Back to the plain style, or the pieces that follow would look like links as well.
        wxTextAttr plain(m_pText->GetForegroundColour());
        plain.SetFont(m_pText->GetFont());
        m_pText->SetDefaultStyle(plain);
    }
}

void CGhostscriptDlg::FillText()
{
    m_pText->Clear();
    // The ranges are positions in the text just cleared, so both must be emptied together.
    m_links.clear();
    AppendPiece(res::String(2274));
    AppendPiece(res::String(2275), m_strDownloadURL);
    AppendPiece(res::String(2276));
    AppendPiece(res::String(2277), m_strAlternateURL);
    // How to get it on this system, ended by the next piece's full stop.
    AppendPiece(res::Format(9702, {kPackage, kInstallCommand}));
    // The lead-in and its link go in or stay out together; the piece after them ends the sentence
    // either way.
    if (HaveSoftwareInstaller())
    {
        AppendPiece(res::String(9703));
        AppendPiece(res::String(9704), kInstallerURL);
    }
    AppendPiece(res::String(2278));
    AppendPiece(res::String(2279));
    AppendPiece(res::String(2280), m_strLicenseURL);
    AppendPiece(res::String(2281));
    AppendPiece(res::String(2282), m_strSourceURL);
    AppendPiece(res::String(2283));
    // Appending can leave the view at the end of the text, so it is moved back to the start.
    m_pText->SetInsertionPoint(0);
    m_pText->ShowPosition(0);
}

void CGhostscriptDlg::OnTextMouse(wxMouseEvent& event)
{
    // Lets the text control go on with its own handling, such as selection and focus.
    event.Skip();
    long pos = 0;
    const wxTextCtrlHitTestResult hit = m_pText->HitTest(event.GetPosition(), &pos);
    // Beyond the end of a line HitTest can still report a nearby position, so the point must be on
    // the text itself to count as a link.
    const bool onLink = hit == wxTE_HT_ON_TEXT && !LinksAt(m_links, pos).empty();
    // Movement, with or without a button held, changes the cursor and opens nothing.
    if (event.Moving() || event.Dragging())
    {
        m_pText->SetCursor(onLink ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
        return;
    }
    if (onLink)
        OpenLinksAt(pos);
}

void CGhostscriptDlg::OpenLinksAt(long lPos)
{
    for (const std::string& url : LinksAt(m_links, lPos))
        OpenLinkAddress(url);
}

void CGhostscriptDlg::OnDownloadNow()
{
    // The address comes from the settings, so it takes the same check as a clicked link.
    OpenLinkAddress(m_strDownloadURL);
}

void CGhostscriptDlg::OnClose()
{
    // Copied before the modal loop ends, because Show reads the flag right after it.
    m_bRemind = m_pRemind->GetValue();
    // EndModal is valid only for a dialog in a modal loop; one shown in another way is just
    // hidden.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

// This static member hides wxDialog::Show(bool) by name, so code that wants the inherited one must
// name the base class.
bool CGhostscriptDlg::Show(wxWindow* pParent)
{
    CGhostscriptDlg dlg(pParent);
    ShowModalOver(dlg, pParent);
    return dlg.GetRemind();
}
