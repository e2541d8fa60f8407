/*
 * Builds the About dialog and answers its two links and its update button. The constructor gathers
 * the texts into members, Layout_ turns them into controls and binds the events, and the link
 * handlers work from the same members rather than from what the controls hold. ShowAboutBox is the
 * way in for other code and keeps the dialog alive just for its modal run.
 */
#include "app/AboutDlg.h"

#include "controls/ModalDialogs.h"

#include "app/UpdateChecker.h"
#include "core/Version.h"
#include "core/WebLinks.h"
#include "resources/Resources.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{

// Copyright line of the product.
const char kCopyright[] = wxTRANSLATE("Copyright \xC2\xA9 2026 QVX. All rights reserved.");

} // namespace

// The four texts must be set before Layout_, which reads them while it creates the controls.
// wxDIALOG_NO_PARENT is needed with a null parent, since wxWidgets would otherwise pick a parent
// window by itself.
CAboutDlg::CAboutDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, _("About Tallyra"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | (pParent ? 0 : wxDIALOG_NO_PARENT))
{
    m_strCredits = BuildCreditsText(LinkedLibraryCredits());
    m_strVersion = res::Format(1008, {GetVersionString()});
    m_strWebSite = links::GetWebSite();
    m_strSupport = links::GetSupportAddress();
    Layout_();
}

void CAboutDlg::Layout_()
{
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    SetBackgroundColour(window);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // A banner that cannot be loaded only leaves out the picture; the text column then takes its
    // place.
    wxBitmap banner = res::Bitmap(ID_BANNER);
    if (banner.IsOk())
        top->Add(new wxStaticBitmap(this, ID_BANNER, banner), 0, wxALL, 10);

    auto* text = new wxBoxSizer(wxVERTICAL);
    auto* product = new wxStaticText(this, ID_PRODUCT, res::String(105));
    wxFont bold = product->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    product->SetFont(bold);
    text->Add(product, 0, wxBOTTOM, 6);
    text->Add(new wxStaticText(this, ID_VERSION, m_strVersion), 0, wxBOTTOM, 4);
    text->Add(new wxStaticText(this, wxID_ANY, wxGetTranslation(wxString::FromUTF8(kCopyright))), 0,
              wxBOTTOM, 12);

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    const wxColour blue(0, 0, 255);
    auto addLink = [&](const wxString& label, int id, const wxString& shown, const wxString& url)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        // The URL stays what the click handler decides to open; GTK never
        // opens it on its own, the handler does not pass the event on.
        wxString text = shown.empty() ? wxString("-") : shown;
        // wxHyperlinkCtrl must not get an empty label together with an empty URL. An empty setting
        // is therefore shown as "-", and an empty URL is replaced by the text shown.
        auto* link = new wxHyperlinkCtrl(this, id, text, url.empty() ? text : url);
        link->SetNormalColour(blue);
        link->SetVisitedColour(blue);
        link->SetHoverColour(blue);
        link->SetCursor(wxCursor(wxCURSOR_HAND));
        grid->Add(link, 0, wxALIGN_CENTER_VERTICAL);
    };
    addLink(_("Internet address:"), ID_WEB_LINK, m_strWebSite, m_strWebSite);
    addLink(_("Technical support:"), ID_SUPPORT_LINK, m_strSupport,
            links::MailtoLink(m_strSupport));
    text->Add(grid);
    top->Add(text, 1, wxTOP | wxRIGHT | wxBOTTOM, 10);

    auto* credits = new wxStaticText(this, ID_CREDITS, m_strCredits);
    wxFont small = credits->GetFont();
    small.SetPointSize(7);
    credits->SetFont(small);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, ID_CHECK_UPDATE, _("Check for &Update...")), 0, wxRIGHT, 8);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    ok->SetDefault();
    buttons->Add(ok);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(credits, 0, wxEXPAND | wxALL, 10);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(column);
    // Credits wrap to the width of the upper part.
    int width = std::max(top->CalcMin().x, 460);
    // Wrapping has to come before SetSizeHints, which sizes the dialog to its content: unwrapped,
    // the credits would stretch it to one very long line. The 20 is the credits' border of 10 on
    // both sides. An upper part 430 wide is raised to 460, so the text wraps at 440.
    credits->Wrap(width - 20);
    column->SetSizeHints(this);
    CentreOnParent();
    ok->SetFocus();

    // Link and button events are command events and travel up from the controls, so binding on the
    // dialog catches them; the id tells the two links apart.
    Bind(wxEVT_HYPERLINK,
         [this](wxHyperlinkEvent& e)
         {
             if (e.GetId() == ID_WEB_LINK)
                 OnWebLink();
             else if (e.GetId() == ID_SUPPORT_LINK)
                 OnSupportLink();
         });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckForUpdate(); }, ID_CHECK_UPDATE);
}

// An address that fails the test makes the click do nothing, with no message.
void CAboutDlg::OnWebLink()
{
    // The address comes from the settings: only a web address is opened.
    if (links::IsWebAddress(m_strWebSite))
        links::OpenLink(m_strWebSite);
}

// The link is built again from the stored setting; when MailtoLink gives an empty string, the
// click does nothing.
void CAboutDlg::OnSupportLink()
{
    wxString mailto = links::MailtoLink(m_strSupport);
    if (!mailto.empty())
        links::OpenLink(mailto);
}

void CAboutDlg::OnCheckForUpdate()
{
    wxString version = GetFullVersionString();
    // Refresh only marks the dialog for painting; Update paints it at once, before the check
    // begins.
    Refresh();
    Update();
    wxBusyCursor wait;
    // The check keeps events flowing while it downloads; nothing else may start meanwhile.
    wxWindowDisabler disabler;
    // The disabler covers this dialog too, so a second click cannot start a check inside the
    // first. As locals are destroyed in reverse order, the checker goes before the windows are
    // enabled again and the cursor is restored.
    CUpdateChecker checker("libcurl.so.4", this);
    checker.CheckForUpdate("Tallyra", links::GetUpdateSite(), "version.xml", version);
}

// The dialog lives on the stack. As a child of pParent it would be deleted along with that window,
// which a stack object must not be, so the caller's window is passed to ShowModalOver instead.
void ShowAboutBox(wxWindow* pParent)
{
    CAboutDlg dlg(nullptr);
    ShowModalOver(dlg, pParent);
}
