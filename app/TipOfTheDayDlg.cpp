/*
 * Shows tips one at a time in a dialog that opens the tips file at a stored byte position and
 * hands the text to a painted panel. The constructor reads the first tip before it creates the
 * controls, so the panel starts with its text. Later presses of Next Tip read on from the current
 * file position and repaint only the text area. That position is the state that ties the steps
 * together: each read moves it and the destructor stores it. The start-up choice is stored
 * separately, when Close is pressed.
 */
#include "app/TipOfTheDayDlg.h"

#include "controls/ModalDialogs.h"
#include "core/Profile.h"
#include "core/ProgramPaths.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"
#include "resources/Resources.h"

#include <climits>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/sizer.h>

// The painted part: a grey-to-white band with the icon, the heading, a rule
// and the tip, wrapped at word boundaries.
class CTipPanel : public wxWindow
{
  public:
    CTipPanel(wxWindow* pParent, const wxString& strTip)
        : wxWindow(pParent, CTipOfTheDayDlg::ID_FRAME, wxDefaultPosition, wxSize(440, 200),
                   wxBORDER_NONE),
          m_strTip(strTip)
    {
        // The panel paints every pixel: no erasing, no flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // The number is tried as a bitmap first and as an icon only if that fails. With neither,
        // m_Icon stays invalid and Paint leaves the picture out.
        m_Icon = res::Bitmap(169);
        if (!m_Icon.IsOk())
        {
            wxIcon icon = res::Icon(169);
            if (icon.IsOk())
                m_Icon.CopyFromIcon(icon);
        }
        Bind(wxEVT_PAINT,
             [this](wxPaintEvent&)
             {
                 // This DC relies on the wxBG_STYLE_PAINT set above. It draws into a buffer and
                 // copies the result to the window when it goes out of scope, after Paint has
                 // returned.
                 wxAutoBufferedPaintDC dc(this);
                 Paint(dc);
             });
    }

    void SetTip(const wxString& strTip)
    {
        m_strTip = strTip;
        // Only the text changes: repaint its rectangle at once.
        RefreshRect(TextRect(), false);
        Update();
    }

    // The placeholders of the design: the icon's and the tip text's rectangles.
    wxRect IconRect() const { return wxRect(20, 18, 40, 40); }
    wxRect TextRect() const
    {
        wxSize size = GetClientSize();
        // At 440 by 200 this gives 336 by 126 at (90, 62), which leaves 14 pixels free on the
        // right and 12 below. The minimum of 10 keeps the rectangle valid when the panel is very
        // small.
        return wxRect(90, 62, std::max(size.x - 104, 10), std::max(size.y - 74, 10));
    }

  private:
    void Paint(wxDC& dc)
    {
        wxRect frame(GetClientSize());
        wxRect text = TextRect();
        wxRect icon = IconRect();
        const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);

        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(window));
        dc.DrawRectangle(frame);

        // Band: light grey at the top left to white at the bottom right.
        wxRect band(frame.x + 1, frame.y + 1, text.x - 10 - frame.x - 1, frame.height - 3);
        // With the text at x = 90 the band runs from x = 1 to 79, ending 10 pixels short of it.
        // Without a graphics context the band keeps the plain window colour. The context ends with
        // this block, before the DC draws on top of the band.
        if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::CreateFromUnknownDC(dc)})
        {
            gc->SetBrush(gc->CreateLinearGradientBrush(band.x, band.y, band.GetRight(),
                                                       band.GetBottom(), wxColour(192, 192, 192),
                                                       *wxWHITE));
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->DrawRectangle(band.x, band.y, band.width, band.height);
        }
        if (m_Icon.IsOk())
        {
            // Scales a copy on each paint, so m_Icon keeps its full quality however often the
            // panel is redrawn.
            wxImage scaled = m_Icon.ConvertToImage();
            scaled.Rescale(icon.width, icon.height, wxIMAGE_QUALITY_BICUBIC);
            dc.DrawBitmap(wxBitmap(scaled), icon.GetTopLeft(), true);
        }

        dc.SetPen(wxPen(shadow));
        int ruleY = icon.GetBottom() + 1 + 6;
        dc.DrawLine(band.GetRight() + 1, ruleY, frame.GetRight(), ruleY);

        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.SetFont(
            wxFont(wxFontInfo(wxSize(0, 22)).Family(wxFONTFAMILY_ROMAN).FaceName("Times").Bold()));
        dc.DrawText(res::String(1057), text.x, icon.y);

        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(window));
        dc.DrawRectangle(text);
        // Must be selected before Wrap runs, because Wrap measures with the font currently set in
        // the DC.
        dc.SetFont(wxFont(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_SWISS)));
        // The loop does not check the height, so clipping is what cuts off lines below the
        // rectangle and words wider than it.
        dc.SetClippingRegion(text);
        int y = text.y;
        for (const wxString& line : Wrap(dc, m_strTip, text.width))
        {
            dc.DrawText(line, text.x, y);
            y += dc.GetCharHeight();
        }
        // The frame lies outside the text rectangle and would not appear while the clipping is
        // active.
        dc.DestroyClippingRegion();

        // The grey frame around the panel.
        dc.SetPen(wxPen(shadow));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(frame);
    }

    // Fills each line with as many words as fit. If "one two" fits the width but "one two three"
    // does not, the result is "one two" and "three". The '\0' turns off the escape character of
    // wxSplit, so a backslash in a tip stays an ordinary character.
    static std::vector<wxString> Wrap(wxDC& dc, const wxString& text, int width)
    {
        std::vector<wxString> lines;
        wxString line;
        for (const wxString& word : wxSplit(text, ' ', '\0'))
        {
            wxString candidate = line.empty() ? word : line + " " + word;
            // A word too wide for the panel is still accepted on an empty line; without the first
            // test an empty line would be added before it.
            if (!line.empty() && dc.GetTextExtent(candidate).x > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
            {
                line = candidate;
            }
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }

    wxString m_strTip;
    wxBitmap m_Icon;
};

std::string CTipOfTheDayDlg::DefaultTipsPath()
{
    return files::JoinPath(ProgramFolder(), std::string(res::String(1056).utf8_str()));
}

CTipOfTheDayDlg::CTipOfTheDayDlg(wxWindow* pParent)
    : wxDialog(nullptr, wxID_ANY, _("Tip of the Day"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT)
{
    // The setting is stored inverted: 0, which is also the default when nothing is stored, means
    // that tips are shown.
    m_bShowAtStartUp = ReadSetting(settings::TipStartUp, 0) == 0;
    long position = ReadSetting(settings::TipFilePos, 0);
    std::string path(
        ReadSetting(settings::TipFilePath, wxString::FromUTF8(DefaultTipsPath())).utf8_str());

    // On failure the message takes the place of the tip, Next Tip is disabled below, and the
    // destructor leaves the stored position as it was.
    if (!m_File.Open(path))
    {
        m_strTip = res::String(1058);
    }
    else
    {
        wxString stamp = wxString::FromUTF8(CTipsFile::TimeStamp(path));
        // A replaced file starts again at its first tip.
        if (stamp != ReadSetting(settings::TipTimeStamp, wxString()))
        {
            position = 0;
            WriteSetting(settings::TipTimeStamp, stamp);
        }
        // Seek refuses a negative position. The tip then stays empty, but the file is still open,
        // so Next Tip can read from its start.
        if (!m_File.Seek(position))
            prompt::MessageBox(res::String(1059), prompt::MB_OK | prompt::MB_ICONERROR, pParent);
        else
            GetNextTip();
    }

    m_pPanel = new CTipPanel(this, m_strTip);
    m_pStartUp = new wxCheckBox(this, ID_STARTUP, _("&Show tips on startup"));
    m_pStartUp->SetValue(m_bShowAtStartUp);
    m_pNext = new wxButton(this, ID_NEXT_TIP, _("&Next Tip"));
    auto* close = new wxButton(this, wxID_OK, _("&Close"));
    close->SetDefault();

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pStartUp, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(m_pNext, 0, wxRIGHT, 8);
    row->Add(close);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pPanel, 1, wxEXPAND | wxALL, 10);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(column);
    CentreOnScreen();
    if (!m_File.IsOpen())
        m_pNext->Disable();
    close->SetFocus();

    m_pNext->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNextTip(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
    // Esc and the close box leave the settings alone.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& e)
         {
             if (e.GetKeyCode() == WXK_ESCAPE)
                 EndModal(wxID_CANCEL);
             else
                 e.Skip();
         });
}

CTipOfTheDayDlg::~CTipOfTheDayDlg()
{
    // Runs however the dialog ended, so after Esc too the next start goes on with the following
    // tip. Tell gives -1 on failure, and a position beyond the int range is not written; in both
    // cases the old setting stays.
    if (m_File.IsOpen())
    {
        long position = m_File.Tell();
        if (position >= 0 && position <= INT_MAX)
            WriteSetting(settings::TipFilePos, static_cast<int>(position));
    }
}

// Only updates m_strTip, because the constructor calls it before the panel exists. OnNextTip
// passes the text on to the panel.
void CTipOfTheDayDlg::GetNextTip()
{
    bool seekFailed = false;
    m_strTip = m_File.NextTip(seekFailed);
    // Each tip of the file is a message of the catalog; a tip it lacks shows as written.
    if (!m_strTip.empty())
        m_strTip = wxGetTranslation(m_strTip);
    if (seekFailed)
        prompt::MessageBox(res::String(1059), prompt::MB_OK | prompt::MB_ICONERROR, this);
}

void CTipOfTheDayDlg::OnNextTip()
{
    GetNextTip();
    if (m_pPanel)
        m_pPanel->SetTip(m_strTip);
}

void CTipOfTheDayDlg::OnClose()
{
    WriteSetting(settings::TipStartUp, m_pStartUp->GetValue() ? 0 : 1);
    // EndModal is valid only while ShowModal is running; otherwise hiding the dialog is enough.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

void CTipOfTheDayDlg::ShowAtStartUp(wxWindow* pParent)
{
    // Tested before the dialog is built, since building it reads a tip and destroying it stores
    // the new position. A suppressed dialog therefore uses up no tip.
    if (ReadSetting(settings::TipStartUp, 0) != 0)
        return;
    CTipOfTheDayDlg dlg(pParent);
    ShowModalOver(dlg, pParent);
}
