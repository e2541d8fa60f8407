// Every window and dialog, in English and with Language = "ESP" in Spanish.
// In Spanish each shows only texts of the Spanish catalogs (the program's and
// the toolkit's) and the user's data, with mnemonics unique within each
// window; in both languages the layout holds the texts (no control clipped by
// its parent, none smaller than its texts, no two overlapping), and the help
// book of that language names every window, page, button, check box and menu
// item the walk meets, and names nothing the program does not show. The main
// sheet, the settings sheet and the viewer are also saved as screenshots
// (tests/screenshots/ in the build folder).

#include "app/AboutDlg.h"
#include "app/TallyraApp.h"
#include "app/TallyraPS.h"
#include "app/TipOfTheDayDlg.h"
#include "controls/MenuButton.h"
#include "controls/ProgressPopup.h"
#include "core/AppServices.h"
#include "core/Profile.h"
#include "core/ProgramPaths.h"
#include "devices/TwainSession.h"
#include "documents/GhostscriptDlg.h"
#include "platform/fs/Files.h"
#include "platform/twain/SelectSourceDlg.h"
#include "platform/twain/SourceUIDlg.h"
#include "platform/wia/WiaDialogs.h"
#include "resources/Resources.h"
#include "scanning/CountdownDlg.h"
#include "scanning/DocScanSettingsDlg.h"
#include "scanning/EditAccountDlg.h"
#include "scanning/EditAccountNumberDlg.h"
#include "scanning/EditBatchJobDlg.h"
#include "scanning/ScanPagesDlg.h"
#include "scanning/SetNumberOfPagesDlg.h"
#include "scanning/TallyraPPG.h"
#include "settings/SettingsSheet.h"
#include "tests/support/TestSupport.h"
#include "viewer/ImageViewer.h"
#include "viewer/ImageWnd.h"
#include "viewer/PrintStatusDlg.h"
#include "viewer/ViewBillsPPG.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <set>
#include <sstream>
#include <tiffio.h>
#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/eventfilter.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

namespace
{

// A text as the user reads it: mnemonics gone ("&&" is one "&"), white space
// (also the line breaks of wrapped labels) as single blanks.
wxString Plain(const wxString& text)
{
    wxString out;
    bool blank = false;
    for (std::size_t i = 0; i < text.length(); ++i)
    {
        wxUniChar c = text[i];
        if (c == '&')
        {
            if (i + 1 < text.length() && text[i + 1] == '&')
                ++i;
            else
                continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Letters of any script; the C locale's wxIsalpha knows only ASCII ones.
bool IsLetter(wxUniChar c)
{
    wxUint32 v = c.GetValue();
    if (v < 0x80)
        return (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z');
    if (v == 0xAA || v == 0xBA)
        return true; // ª º
    if (v < 0xC0 || v == 0xD7 || v == 0xF7)
        return false;
    return !(v >= 0x2000 && v <= 0x2BFF); // punctuation, symbols, arrows
}

// The translations (or, with bOriginals, the messages) of a compiled catalog
// (.mo), every plural form included.
std::vector<wxString> ReadCatalogTranslations(const std::string& strPath, bool bOriginals = false)
{
    std::string data = ReadWholeFile(strPath);
    std::vector<wxString> out;
    auto word = [&](std::size_t at)
    {
        std::uint32_t v = 0;
        if (at + 4 <= data.size())
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
        return v;
    };
    if (data.size() < 28 || word(0) != 0x950412de)
        return out;
    std::uint32_t count = word(8), table = word(bOriginals ? 12 : 16);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        if (offset + length > data.size())
            break;
        std::string all = data.substr(offset, length);
        std::stringstream parts(all);
        std::string part;
        while (std::getline(parts, part, '\0'))
            if (!part.empty())
                out.push_back(wxString::FromUTF8(part));
    }
    return out;
}

// What may be shown: the Spanish catalogs' texts, as wholes and as the
// pieces between their placeholders, and the words of the user's data.
class CSpanishTexts
{
  public:
    void AddCatalog(const std::string& strPath)
    {
        for (const wxString& translation : ReadCatalogTranslations(strPath))
        {
            // A settings page's "Group::Page" shows as two tree entries.
            wxString text = translation;
            text.Replace("::", "%1");
            wxString plain = Plain(text);
            m_Whole.insert(Plain(translation));
            wxString piece;
            for (std::size_t i = 0; i <= plain.length(); ++i)
            {
                bool placeholder = false;
                std::size_t skip = 0;
                if (i < plain.length() && plain[i] == '%' && i + 1 < plain.length())
                {
                    // %1..%9, or a printf conversion.
                    std::size_t j = i + 1;
                    if (plain[j] >= '1' && plain[j] <= '9')
                        placeholder = true, skip = 1;
                    else
                    {
                        while (j < plain.length() &&
                               wxString("-+ #0123456789.lzh").Find(plain[j]) != wxNOT_FOUND)
                            ++j;
                        if (j < plain.length() &&
                            wxString("dsuxXfcgp").Find(plain[j]) != wxNOT_FOUND)
                            placeholder = true, skip = j - i;
                    }
                }
                if (i == plain.length() || placeholder)
                {
                    piece.Trim(true).Trim(false);
                    if (std::any_of(piece.begin(), piece.end(), IsLetter))
                        m_Pieces.push_back(piece);
                    piece.clear();
                    i += skip;
                    continue;
                }
                piece += plain[i];
            }
        }
        std::sort(m_Pieces.begin(), m_Pieces.end(),
                  [](const wxString& a, const wxString& b) { return a.length() > b.length(); });
        m_Pieces.erase(std::unique(m_Pieces.begin(), m_Pieces.end()), m_Pieces.end());
    }
    void AddData(const wxString& text)
    {
        wxString word;
        for (wxUniChar c : text + " ")
        {
            if (IsLetter(c))
                word += c;
            else if (!word.empty())
            {
                m_DataWords.insert(word);
                word.clear();
            }
        }
    }
    bool Empty() const { return m_Whole.empty(); }

    // The words of text that come from neither a catalog nor the data.
    wxString Foreign(const wxString& text) const
    {
        wxString rest = Plain(text);
        if (rest.empty() || m_Whole.count(rest))
            return wxString();
        for (const wxString& piece : m_Pieces)
        {
            std::size_t from = 0;
            while (true)
            {
                std::size_t at = rest.find(piece, from);
                if (at == wxString::npos)
                    break;
                std::size_t end = at + piece.length();
                bool startOk = at == 0 || !IsLetter(rest[at - 1]) || !IsLetter(piece[0]);
                bool endOk = end == rest.length() || !IsLetter(rest[end]) ||
                             !IsLetter(piece[piece.length() - 1]);
                if (startOk && endOk)
                    rest.replace(at, piece.length(), " ");
                from = at + 1;
            }
        }
        wxString foreign, word;
        for (wxUniChar c : rest + " ")
        {
            if (IsLetter(c))
                word += c;
            else
            {
                if (word.length() >= 2 && !m_DataWords.count(word))
                    foreign += (foreign.empty() ? "" : " ") + word;
                word.clear();
            }
        }
        return foreign;
    }

  private:
    std::set<wxString> m_Whole;
    std::vector<wxString> m_Pieces; // longest first
    std::set<wxString> m_DataWords;
};

// A name as the help book writes it and as a window shows it: without
// mnemonics, and without a trailing "...", "…" or ":".
wxString NameKey(const wxString& text)
{
    wxString key = Plain(text);
    const wxString tails[] = {"...", wxString::FromUTF8("\xE2\x80\xA6"), ":"};
    for (bool trimmed = true; trimmed;)
    {
        trimmed = false;
        for (const wxString& tail : tails)
            if (key.EndsWith(tail))
            {
                key.RemoveLast(tail.length());
                key.Trim();
                trimmed = true;
            }
    }
    return key;
}

// The names a help book gives in bold (<b>...</b>), with the page of each.
std::map<wxString, std::string> ReadHelpNames(const std::string& strFolder)
{
    std::map<wxString, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
    {
        if (entry.path().extension() != ".htm")
            continue;
        wxString page = wxString::FromUTF8(ReadWholeFile(entry.path().string()));
        for (std::size_t at = page.find("<b>"); at != wxString::npos; at = page.find("<b>", at))
        {
            std::size_t end = page.find("</b>", at);
            if (end == wxString::npos)
                break;
            wxString name = page.Mid(at + 3, end - at - 3);
            name.Replace("&amp;", "&&");
            name.Replace("&lt;", "<");
            name.Replace("&gt;", ">");
            name.Replace("&quot;", "\"");
            names.emplace(NameKey(name), entry.path().filename().string());
            at = end;
        }
    }
    return names;
}

// The names of a catalog's texts: each text, each part of a "Group::Page",
// and each piece between its placeholders.
std::set<wxString> CatalogNames(const std::vector<wxString>& texts)
{
    std::set<wxString> names;
    for (const wxString& text : texts)
    {
        names.insert(NameKey(text));
        wxString split = text;
        split.Replace("::", "\x01");
        wxString piece;
        for (std::size_t i = 0; i <= split.length(); ++i)
        {
            bool cut = i == split.length() || split[i] == '\x01';
            if (!cut && split[i] == '%' && i + 1 < split.length() &&
                wxString("123456789sdu").Find(split[i + 1]) != wxNOT_FOUND)
            {
                cut = true;
                ++i;
            }
            if (cut)
            {
                if (!NameKey(piece).empty())
                    names.insert(NameKey(piece));
                piece.clear();
                continue;
            }
            piece += split[i];
        }
    }
    return names;
}

struct CShownText
{
    wxString m_strWhere;
    wxString m_strText;
};

wxString Describe(wxWindow* w)
{
    wxString name = w->GetClassInfo()->GetClassName();
    wxString label = Plain(w->GetLabel()).Left(30);
    return label.empty() ? name : name + " \"" + label + "\"";
}

// The texts that GTK itself draws inside a native control (a stock button
// shows the toolkit's own word, whatever its wx label says).
void CollectGtkLabels(GtkWidget* widget, std::vector<wxString>& out)
{
    if (GTK_IS_LABEL(widget))
        out.push_back(wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(widget))));
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data)
            { CollectGtkLabels(child, *static_cast<std::vector<wxString>*>(data)); },
            &out);
}

// Collects what a window and its shown children show: labels, items, page
// and column names, read-only texts, tooltips, menus of the menu buttons.
void CollectTexts(wxWindow* w, const wxString& where, std::vector<CShownText>& out)
{
    if (!w->IsShown())
        return;
    wxString here = where + " > " + Describe(w);
    auto add = [&](const wxString& text)
    {
        if (!text.empty())
            out.push_back({here, text});
    };
    if (w->IsTopLevel())
        add(static_cast<wxTopLevelWindow*>(w)->GetTitle());
    add(w->GetToolTipText());
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(w))
        for (std::size_t i = 0; i < book->GetPageCount(); ++i)
            add(book->GetPageText(i));
    if (auto* radio = dynamic_cast<wxRadioBox*>(w))
    {
        add(radio->GetLabel());
        for (unsigned i = 0; i < radio->GetCount(); ++i)
            add(radio->GetString(i));
    }
    else if (auto* items = dynamic_cast<wxItemContainerImmutable*>(w))
    {
        for (unsigned i = 0; i < items->GetCount(); ++i)
            add(items->GetString(i));
    }
    else if (auto* text = dynamic_cast<wxTextCtrl*>(w))
    {
        if (!text->IsEditable())
            add(text->GetValue());
    }
    else if (auto* list = dynamic_cast<wxListCtrl*>(w))
    {
        for (int c = 0; c < list->GetColumnCount(); ++c)
        {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, column);
            add(column.GetText());
            for (long r = 0; r < list->GetItemCount(); ++r)
                add(list->GetItemText(r, c));
        }
    }
    else if (auto* tree = dynamic_cast<wxTreeCtrl*>(w))
    {
        std::function<void(const wxTreeItemId&)> visit = [&](const wxTreeItemId& item)
        {
            if (!item.IsOk())
                return;
            if (item != tree->GetRootItem() || !tree->HasFlag(wxTR_HIDE_ROOT))
                add(tree->GetItemText(item));
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk();
                 c = tree->GetNextChild(item, cookie))
                visit(c);
        };
        visit(tree->GetRootItem());
    }
    else if (dynamic_cast<wxControl*>(w) && !dynamic_cast<wxBookCtrlBase*>(w))
    {
        add(w->GetLabel());
    }
    if (dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
        dynamic_cast<wxRadioButton*>(w))
    {
        std::vector<wxString> drawn;
        CollectGtkLabels(w->GetHandle(), drawn);
        for (const wxString& text : drawn)
            out.push_back({here + " (drawn by GTK)", text});
    }
    if (auto* notebook = dynamic_cast<wxNotebook*>(w))
        for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook->GetHandle())); ++i)
            if (const char* tab = gtk_notebook_get_tab_label_text(
                    GTK_NOTEBOOK(notebook->GetHandle()),
                    gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook->GetHandle()), i)))
                out.push_back({here + " (tab drawn by GTK)", wxString::FromUTF8(tab)});
    if (auto* menuButton = dynamic_cast<CMenuButton*>(w))
        for (wxMenuItem* item : menuButton->GetMenu().GetMenuItems())
            if (!item->IsSeparator())
                out.push_back({here + " > menu", item->GetItemLabel()});
    for (wxWindow* child : w->GetChildren())
        if (!child->IsTopLevel())
            CollectTexts(child, here, out);
}

// What the help book must name in a window: its title, its pages, and the
// labels of its buttons, check boxes and radio buttons and of their menus.
void CollectNames(wxWindow* w, const wxString& where, std::vector<CShownText>& out)
{
    if (!w->IsShown())
        return;
    wxString here = where + " > " + Describe(w);
    auto add = [&](const wxString& text)
    {
        if (!NameKey(text).empty())
            out.push_back({here, text});
    };
    if (w->IsTopLevel())
        add(static_cast<wxTopLevelWindow*>(w)->GetTitle());
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(w))
        for (std::size_t i = 0; i < book->GetPageCount(); ++i)
            add(book->GetPageText(i));
    if (dynamic_cast<wxAnyButton*>(w) || dynamic_cast<CDrawnButton*>(w) ||
        dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w))
        add(w->GetLabel());
    if (auto* menuButton = dynamic_cast<CMenuButton*>(w))
        for (wxMenuItem* item : menuButton->GetMenu().GetMenuItems())
            if (!item->IsSeparator())
                add(item->GetItemLabel());
    for (wxWindow* child : w->GetChildren())
        if (!child->IsTopLevel())
            CollectNames(child, here, out);
}

// The mnemonic letter of a label, 0 when it has none.
wxUniChar Mnemonic(const wxString& label)
{
    for (std::size_t i = 0; i + 1 < label.length(); ++i)
    {
        if (label[i] != '&')
            continue;
        if (label[i + 1] == '&')
        {
            ++i;
            continue;
        }
        return wxString(label[i + 1]).Lower()[0];
    }
    return 0;
}

// Mnemonics used twice among the shown controls of a window.
void CheckMnemonics(wxWindow* top, const wxString& where, std::vector<wxString>& problems)
{
    std::map<wxUniChar, std::vector<wxString>> seen;
    std::function<void(wxWindow*)> visit = [&](wxWindow* w)
    {
        if (!w->IsShown())
            return;
        if (dynamic_cast<wxControl*>(w) && !dynamic_cast<wxItemContainerImmutable*>(w) &&
            !dynamic_cast<wxTextCtrl*>(w))
            if (wxUniChar m = Mnemonic(w->GetLabel()))
                seen[m].push_back(Plain(w->GetLabel()));
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel())
                visit(child);
    };
    visit(top);
    for (auto& [letter, labels] : seen)
        if (labels.size() > 1)
        {
            wxString all;
            for (const wxString& l : labels)
                all += (all.empty() ? "\"" : ", \"") + l + "\"";
            problems.push_back(where + ": mnemonic '" + wxString(letter) + "' on " + all);
        }
}

void CheckMenuMnemonics(const wxMenu& menu, const wxString& where, std::vector<wxString>& problems)
{
    std::map<wxUniChar, std::vector<wxString>> seen;
    for (wxMenuItem* item : menu.GetMenuItems())
        if (!item->IsSeparator())
            if (wxUniChar m = Mnemonic(item->GetItemLabel()))
                seen[m].push_back(item->GetItemLabelText());
    for (auto& [letter, labels] : seen)
        if (labels.size() > 1)
            problems.push_back(where + ": menu mnemonic '" + wxString(letter) + "' used " +
                               wxString::Format("%zu", labels.size()) + " times");
}

bool TakesItsBestSize(wxWindow* w)
{
    return dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) ||
           dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
           dynamic_cast<wxChoice*>(w) || dynamic_cast<CDrawnButton*>(w) ||
           dynamic_cast<wxRadioBox*>(w);
}

// Controls cut off by their parent, narrower or lower than their texts need,
// or overlapping a sibling.
void CheckLayout(wxWindow* w, const wxString& where, std::vector<wxString>& problems)
{
    if (!w->IsShown())
        return;
    std::vector<wxWindow*> shown;
    for (wxWindow* child : w->GetChildren())
        if (!child->IsTopLevel() && child->IsShown())
            shown.push_back(child);
    wxSize client = w->GetClientSize();
    bool scrolled = dynamic_cast<wxScrolledWindow*>(w) || dynamic_cast<wxBookCtrlBase*>(w) ||
                    dynamic_cast<wxListCtrl*>(w) || dynamic_cast<wxTreeCtrl*>(w);
    for (wxWindow* child : shown)
    {
        // A frame's status bar and tool bar lie outside its client area by design.
        if (dynamic_cast<wxStatusBar*>(child) || dynamic_cast<wxToolBar*>(child))
            continue;
        wxRect r = child->GetRect();
        wxString name = where + " > " + Describe(child);
        if (!scrolled && r.width > 0 && r.height > 0 &&
            (r.x < 0 || r.y < 0 || r.GetRight() >= client.x + 1 || r.GetBottom() >= client.y + 1))
            problems.push_back(name +
                               wxString::Format(": at %d,%d %dx%d outside its parent's %dx%d", r.x,
                                                r.y, r.width, r.height, client.x, client.y));
        if (TakesItsBestSize(child) && !child->HasFlag(wxST_ELLIPSIZE_END))
        {
            wxSize best = child->GetBestSize();
            if (r.width + 1 < best.x || r.height + 1 < best.y)
                problems.push_back(name + wxString::Format(": %dx%d, its texts need %dx%d", r.width,
                                                           r.height, best.x, best.y));
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
        {
            wxWindow* a = shown[i];
            wxWindow* b = shown[j];
            if (dynamic_cast<wxStaticBox*>(a) || dynamic_cast<wxStaticBox*>(b) ||
                dynamic_cast<wxStaticLine*>(a) || dynamic_cast<wxStaticLine*>(b))
                continue;
            wxRect overlap = a->GetRect().Intersect(b->GetRect());
            if (overlap.width > 1 && overlap.height > 1)
                problems.push_back(where + " > " + Describe(a) + " overlaps " + Describe(b));
        }
    for (wxWindow* child : shown)
        CheckLayout(child, where + " > " + Describe(child), problems);
}

// Saves what a shown window looks like as a PNG in tests/screenshots/.
void SaveScreenshot(wxWindow* w, const std::string& strName)
{
    w->Raise();
    w->Refresh();
    // The window must be mapped and painted before it can be read.
    PumpUntil([] { return false; }, 400);
    GdkWindow* window = gtk_widget_get_window(w->GetHandle());
    ASSERT_NE(window, nullptr) << strName;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                   gdk_window_get_height(window));
    ASSERT_NE(pixbuf, nullptr) << strName;
    std::string folder = files::JoinPath(ProgramFolder(), "screenshots");
    files::MakeDirectories(folder);
    std::string path = files::JoinPath(
        folder,
        strName + (res::LanguageInUse().empty() ? "" : "-" + res::LanguageInUse()) + ".png");
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr)) << path;
    g_object_unref(pixbuf);
}

// Closes every popup menu as soon as it opens, after reading its items.
class CMenuReader : public wxEventFilter
{
  public:
    CMenuReader() { wxEvtHandler::AddFilter(this); }
    ~CMenuReader() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU_OPEN)
            if (wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu())
            {
                std::vector<wxString> labels;
                for (wxMenuItem* item : menu->GetMenuItems())
                    if (!item->IsSeparator())
                        labels.push_back(item->GetItemLabel());
                m_Menus.push_back(labels);
                GtkWidget* widget = menu->m_menu;
                wxTheApp->CallAfter(
                    [widget]
                    {
                        if (GTK_IS_MENU(widget))
                            gtk_menu_popdown(GTK_MENU(widget));
                    });
            }
        return Event_Skip;
    }
    std::vector<std::vector<wxString>> m_Menus;
};

// A one-page 1-bit TIFF document.
bool WriteDocument(const std::string& strPath)
{
    TIFF* tif = TIFFOpen(strPath.c_str(), "w");
    if (!tif)
        return false;
    const int width = 64, height = 80;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row(width / 8, 0x0f);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    TIFFClose(tif);
    return true;
}

struct CLanguage
{
    const char* m_pszSetting; // "Settings"`Language`
    const char* m_pszCatalog; // the language in use; empty for English
    const char* m_pszHelp;    // the help book's folder under resources/
    // The system has no locale of the language, so that GTK's and wx's own
    // words stay English: the program's windows must still be all Spanish.
    bool m_bNoSystemLocale = false;
};

class Windows : public ::testing::TestWithParam<CLanguage>
{
  protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs a display";
        const std::string catalog =
            files::JoinPath(ProgramFolder(), "locale/es/LC_MESSAGES/tallyra.mo");
        m_Texts.AddCatalog(catalog);
        ASSERT_FALSE(m_Texts.Empty()) << "no Spanish catalog next to the test program";
        // wx's own Spanish is in use only where GTK's is.
        if (!GetParam().m_bNoSystemLocale)
            m_Texts.AddCatalog("/usr/share/locale/es/LC_MESSAGES/wxstd-3.2.mo");
        m_ProgramNames = CatalogNames(ReadCatalogTranslations(catalog, !Spanish()));
        m_HelpNames =
            ReadHelpNames(std::string(TALLYRA_SOURCE_DIR) + "/resources/" + GetParam().m_pszHelp);
        ASSERT_FALSE(m_HelpNames.empty());

        m_strBills = m_Dir / "Mis facturas";
        m_strDocument = m_strBills + "/Gas Norte/4417/2024-03-15 FAC-7.tif";
        ASSERT_TRUE(files::MakeDirectories(files::DirName(m_strDocument)));
        ASSERT_TRUE(WriteDocument(m_strDocument));
        for (const char* data :
             {"Gas Norte", "4417", "FAC-7", "Tallyra", "Mis facturas", "tif", "Tallyra.mdb"})
            m_Texts.AddData(data);
        m_Texts.AddData(wxString::FromUTF8(m_Dir.Path()));
        // The libraries' own names and copyright lines in the About box.
        CLibraryCredits credits = LinkedLibraryCredits();
        for (const wxString& text :
             {credits.m_strTiffVersion, credits.m_strJpegVersion, credits.m_strJpegCopyright,
              credits.m_strGhostscriptProduct, credits.m_strGhostscriptCopyright,
              wxString("Copyright ver. libjpeg-turbo IJG JPEG "
                       "Library ZLIB Jean-loup Gailly Mark Adler")})
            m_Texts.AddData(text);
        // What the links show: the web site and the support address; the
        // Ghostscript package and the command that installs it.
        m_Texts.AddData("https www tallyra example org support");
        m_Texts.AddData(CGhostscriptDlg::kPackage);
        m_Texts.AddData(CGhostscriptDlg::kInstallCommand);

        WriteSetting(settings::Language, GetParam().m_pszSetting);
        if (GetParam().m_bNoSystemLocale)
            res::SetMessagesLocalesForTesting(std::vector<std::string>());
        WriteSetting(settings::MyBillsRootDir, wxString::FromUTF8(m_strBills));
        WriteSetting(settings::TipFilePath,
                     wxString::FromUTF8(std::string(TALLYRA_SOURCE_DIR) + "/resources/Tips.txt"));
        CTwainManagerLocation location;
        location.m_strLibraryPath = std::string(TALLYRA_BIN_DIR) + "/libtallyra_twaindsm.so";
        CTwainSession::SetManagerLocationForTesting(location);

        m_SavedHooks = AppHooks();
        AppHooks().m_CreateScanPage = [](wxWindow* parent) -> CPropertyPage*
        { return new CTallyraPPG(parent); };
        AppHooks().m_CreateBillsPage = [](wxWindow* parent) -> CPropertyPage*
        { return new CViewBillsPPG(parent); };
        AppHooks().m_ShowTipAtStartUp = nullptr;
        AppHooks().m_IsGhostscriptAvailable = nullptr;
        AppHooks().m_ShowGhostscriptDialog = nullptr;
        ASSERT_TRUE(App().InitInstance());
        ASSERT_EQ(res::LanguageInUse(), GetParam().m_pszCatalog);
        m_pSheet = App().GetMainSheet();
        PumpPending();
    }

    void TearDown() override
    {
        if (!HaveDisplay())
            return;
        CSettingsPS::SetRunnerForTesting(nullptr);
        if (CTallyraPS* sheet = App().GetMainSheet())
        {
            sheet->Close(true);
            PumpUntil([this] { return App().GetMainSheet() == nullptr; }, 3000);
        }
        App().ExitInstance();
        res::SetMessagesLocalesForTesting(std::nullopt);
        AppHooks() = m_SavedHooks;
        CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
    }

    CTallyraApp& App() { return wxGetApp(); }

    bool Spanish() const { return *GetParam().m_pszCatalog != 0; }

    // A name the help book must give, unless it holds the user's data.
    void RequireName(const wxString& where, const wxString& text)
    {
        wxString key = NameKey(text);
        // Titles made of the user's data: the viewer's document, the scanner's name.
        for (const char* data : {"Gas Norte", "test:0", "Noname"})
            if (key.Contains(data))
                return;
        if (!key.empty())
            m_Required.emplace(key, where);
    }

    // Reads a shown window: its texts, mnemonics, layout and names.
    void Inspect(wxWindow* w, const wxString& where)
    {
        PumpPending();
        if (Spanish())
        {
            std::vector<CShownText> shown;
            CollectTexts(w, where, shown);
            for (const CShownText& s : shown)
            {
                wxString foreign = m_Texts.Foreign(s.m_strText);
                if (!foreign.empty())
                    m_Problems.push_back(s.m_strWhere + ": \"" + Plain(s.m_strText) +
                                         "\" (not Spanish: " + foreign + ")");
            }
            CheckMnemonics(w, where, m_Problems);
            std::function<void(wxWindow*)> menus = [&](wxWindow* c)
            {
                if (auto* button = dynamic_cast<CMenuButton*>(c))
                    CheckMenuMnemonics(button->GetMenu(), where + " > " + Describe(c), m_Problems);
                for (wxWindow* child : c->GetChildren())
                    menus(child);
            };
            menus(w);
        }
        CheckLayout(w, where, m_Problems);
        std::vector<CShownText> names;
        CollectNames(w, where, names);
        for (const CShownText& name : names)
            RequireName(name.m_strWhere, name.m_strText);
        ++m_iInspected;
    }

    void InspectMenus(const wxString& where)
    {
        for (const auto& labels : m_Menus.m_Menus)
        {
            wxMenu menu;
            for (const wxString& label : labels)
            {
                RequireName(where + " > menu", label);
                menu.Append(wxID_ANY, label);
                if (!Spanish())
                    continue;
                wxString foreign = m_Texts.Foreign(label);
                if (!foreign.empty())
                    m_Problems.push_back(where + " > menu: \"" + Plain(label) +
                                         "\" (not Spanish: " + foreign + ")");
            }
            if (Spanish())
                CheckMenuMnemonics(menu, where, m_Problems);
        }
        m_Menus.m_Menus.clear();
    }

    // Runs open, which shows a modal dialog; visit runs while it is up, then
    // the dialog ends with Cancel.
    void WhileModal(const wxString& where, const std::function<void()>& open,
                    const std::function<void(wxDialog&)>& visit = nullptr)
    {
        std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        bool seen = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       for (wxWindow* w : wxTopLevelWindows)
                       {
                           auto* dialog = dynamic_cast<wxDialog*>(w);
                           if (!dialog || before.count(w) || !dialog->IsModal() || !w->IsShown())
                               continue;
                           timer.Stop();
                           seen = true;
                           Inspect(dialog, where);
                           if (visit)
                               visit(*dialog);
                           dialog->EndModal(wxID_CANCEL);
                           return;
                       }
                   });
        timer.Start(50);
        open();
        timer.Stop();
        EXPECT_TRUE(seen) << where << " did not show";
    }

    // Right-clicks w at pt (client coordinates) and reads the menu it pops up.
    void ContextMenu(wxWindow* w, const wxPoint& pt, const wxString& where)
    {
        ASSERT_TRUE(PumpUntil([w] { return w->IsShownOnScreen(); }, 3000)) << where;
        wxGetTopLevelParent(w)->Raise();
        PumpUntil([] { return false; }, 100);
        wxUIActionSimulator sim;
        sim.MouseMove(w->ClientToScreen(pt));
        PumpUntil([] { return false; }, 50);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(PumpUntil([this] { return !m_Menus.m_Menus.empty(); }, 3000))
            << where << ": no menu";
        PumpUntil([] { return false; }, 100);
        InspectMenus(where);
    }

    void ExpectNoProblems()
    {
        for (const auto& [name, where] : m_Required)
            if (!m_HelpNames.count(name))
                m_Problems.push_back(where + ": the help book does not name \"" + name + "\"");
        wxString all;
        for (const wxString& p : m_Problems)
            all += "\n  " + p;
        EXPECT_TRUE(m_Problems.empty())
            << m_Problems.size() << " problem(s):" << std::string(all.utf8_str());
    }

    CScopedProfile m_Profile;
    CScopedTempDir m_Dir;
    std::string m_strBills;
    std::string m_strDocument;
    CAppHooks m_SavedHooks;
    CTallyraPS* m_pSheet = nullptr;
    CSpanishTexts m_Texts;
    CMenuReader m_Menus;
    std::vector<wxString> m_Problems;
    int m_iInspected = 0;
    std::set<wxString> m_ProgramNames;           // what the program can show
    std::map<wxString, std::string> m_HelpNames; // name -> page of the help book
    std::map<wxString, wxString> m_Required;     // name -> where the walk met it
};

} // namespace

TEST_P(Windows, TheMainSheetAndItsPages)
{
    wxNotebook* book = m_pSheet->GetNotebook();
    ASSERT_EQ(book->GetPageCount(), 2u);
    for (std::size_t i = 0; i < book->GetPageCount(); ++i)
    {
        book->SetSelection(i);
        PumpPending();
        Inspect(m_pSheet, "main sheet, page " + book->GetPageText(i));
        SaveScreenshot(m_pSheet, i == 0 ? "main-sheet-scan" : "main-sheet-view");
    }
    ExpectNoProblems();
}

TEST_P(Windows, TheSettingsSheetAndEveryPage)
{
    auto* scan = dynamic_cast<CTallyraPPG*>(m_pSheet->GetNotebook()->GetPage(0));
    ASSERT_NE(scan, nullptr);
    int pages = 0;
    CSettingsPS::SetRunnerForTesting(
        [&](CSettingsPS& sheet)
        {
            sheet.Show();
            for (int i = 0; i < 9; ++i)
            {
                EXPECT_TRUE(sheet.SelectPage(i));
                PumpPending();
                wxTreebook* book = sheet.GetTreebook();
                Inspect(&sheet,
                        "settings sheet, page " +
                            book->GetPageText(static_cast<std::size_t>(book->GetSelection())));
                if (i == 0)
                    SaveScreenshot(&sheet, "settings-sheet-scanner");
                if (i == 1)
                    SaveScreenshot(&sheet, "settings-sheet-preferences");
                ++pages;
            }
            sheet.Hide();
            return static_cast<int>(wxID_CANCEL);
        });
    RunSettingsSheet(*scan);
    EXPECT_EQ(pages, 9);
    ExpectNoProblems();
}

TEST_P(Windows, TheViewerWithADocument)
{
    CImageViewer viewer(m_pSheet);
    viewer.OpenDocument("Gas Norte 4417", m_strDocument, 0);
    PumpUntil([&] { return !viewer.IsBusy(); }, 5000);
    PumpPending();
    Inspect(&viewer, "viewer");
    SaveScreenshot(&viewer, "viewer");
    viewer.Hide();
    ExpectNoProblems();
}

TEST_P(Windows, TheScanningDialogs)
{
    WhileModal("New Account",
               [&]
               {
                   CEditAccountDlg dlg(m_pSheet, res::String(124), m_strBills);
                   dlg.ShowModal();
               });
    WhileModal("Edit Account",
               [&]
               {
                   CEditAccountDlg dlg(m_pSheet, res::String(125), m_strBills);
                   dlg.m_strName = "Gas Norte";
                   dlg.ShowModal();
               });
    WhileModal("Edit Account Number",
               [&]
               {
                   CEditAccountNumberDlg dlg(m_pSheet, res::String(129));
                   dlg.ShowModal();
               });
    std::vector<CBatchJobItem> job = {
        CBatchJobItem("Gas Norte", "4417", wxDateTime(15, wxDateTime::Mar, 2024), "FAC-7", "", 2),
        CBatchJobItem("Gas Norte", "4417", wxDefaultDateTime, "", "", 1)};
    WhileModal("Edit Batch Job",
               [&]
               {
                   CEditBatchJobDlg dlg(m_pSheet, job);
                   dlg.ShowModal();
               });
    WhileModal("Edit Document Scan Settings",
               [&]
               {
                   CDocScanSettingsDlg dlg(m_pSheet, job[0]);
                   dlg.ShowModal();
               });
    WhileModal("Set Number of Pages",
               [&]
               {
                   CSetNumberOfPagesDlg dlg(m_pSheet);
                   dlg.ShowModal();
               });
    WhileModal("Scan Set Number of Pages",
               [&]
               {
                   CScanPagesDlg dlg(m_pSheet);
                   dlg.ShowModal();
               });
    WhileModal(
        "countdown",
        [&]
        {
            CWaitDlg dlg(m_pSheet, res::Format(1036, {"2", "5"}), 99);
            dlg.ShowModal();
        },
        [&](wxDialog& dlg)
        {
            // Paused, the button offers Continue.
            wxCommandEvent pause(wxEVT_BUTTON, CWaitDlg::IDC_PAUSE);
            pause.SetEventObject(&dlg);
            dlg.ProcessWindowEvent(pause);
            Inspect(&dlg, "countdown, paused");
        });
    ExpectNoProblems();
}

TEST_P(Windows, TheOtherDialogsAndPopups)
{
    WhileModal("About",
               [&]
               {
                   CAboutDlg dlg(m_pSheet);
                   dlg.ShowModal();
               });
    WhileModal("Tip of the Day",
               [&]
               {
                   CTipOfTheDayDlg dlg(m_pSheet);
                   dlg.ShowModal();
               });
    WhileModal("Ghostscript",
               [&]
               {
                   CGhostscriptDlg dlg(m_pSheet);
                   dlg.ShowModal();
               });
    {
        CProgressPopup popup(m_pSheet, res::String(122));
        popup.SetText(res::String(1060));
        popup.Show();
        PumpPending();
        for (wxWindow* w : wxTopLevelWindows)
            if (w != m_pSheet && w->IsShown())
                Inspect(w, "progress");
    }
    m_Texts.AddData("PDF cups test Noname frontend tester flatbed scanner");
    {
        CPrintStatusDlg status(m_pSheet, "2024-03-15 FAC-7.tif", "PDF", "cups");
        status.Show();
        Inspect(&status, "print status");
    }
    WhileModal("Select Source",
               [&]
               {
                   twain::SourceEntry entry;
                   entry.m_strName = "test:0";
                   entry.m_strVendor = "Noname";
                   entry.m_strModel = "frontend-tester";
                   twain::CSelectSourceDlg dlg(m_pSheet, {entry}, 0);
                   dlg.Run();
               });
    {
        twain::CSourceUIDlg ui(m_pSheet, "test:0", nullptr, nullptr);
        ui.Show();
        Inspect(&ui, "TWAIN source");
        ui.Destroy();
    }
    WhileModal("WIA Select Device",
               [&] {
                   wia::RunSelectDeviceDlg(m_pSheet, {{"test:0", "Noname frontend-tester"}});
               });
    WhileModal("WIA device",
               [&]
               {
                   wia::CDeviceDlgChoice choice;
                   choice.m_bHasFeeder = true;
                   wia::RunDeviceDlg(m_pSheet, "Noname frontend-tester", choice);
               });
    EXPECT_EQ(m_iInspected, 9);
    ExpectNoProblems();
}

// Popup menus need the pointer to themselves: this test runs alone.
TEST_P(Windows, EveryContextMenuByMouse)
{
    wxNotebook* book = m_pSheet->GetNotebook();
    auto* scan = dynamic_cast<CTallyraPPG*>(book->GetPage(0));
    ASSERT_NE(scan, nullptr);
    book->SetSelection(0);
    PumpPending();
    // The sheet's own menu: a free spot of the page, above Settings.
    wxWindow* settings = scan->FindWindow(CTallyraPPG::ID_SETTINGS);
    ASSERT_NE(settings, nullptr);
    ContextMenu(scan, settings->GetPosition() + wxPoint(10, -20), "main sheet");
    ContextMenu(scan->FindWindow(CTallyraPPG::ID_ACCOUNT_NAME), wxPoint(20, 8),
                "scan page, account list");

    book->SetSelection(1);
    PumpPending();
    auto* bills = dynamic_cast<CViewBillsPPG*>(book->GetPage(1));
    ASSERT_NE(bills, nullptr);
    wxTreeCtrl* tree = nullptr;
    for (wxWindow* child : bills->GetChildren())
        if (auto* t = dynamic_cast<wxTreeCtrl*>(child))
            tree = t;
    ASSERT_NE(tree, nullptr);
    PumpUntil([&] { return tree->GetCount() > 2; }, 3000);
    tree->ExpandAll();
    wxTreeItemId document;
    std::function<void(const wxTreeItemId&)> find = [&](const wxTreeItemId& item)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk();
             c = tree->GetNextChild(item, cookie))
        {
            if (!tree->ItemHasChildren(c) && tree->GetItemText(c).Contains("FAC"))
                document = c;
            find(c);
        }
    };
    find(tree->GetRootItem());
    ASSERT_TRUE(document.IsOk());
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(document, rect, true));
    ContextMenu(tree, rect.GetPosition() + wxPoint(5, rect.height / 2), "View page, document");

    {
        CImageViewer viewer(m_pSheet);
        viewer.OpenDocument("Gas Norte 4417", m_strDocument, 0);
        PumpUntil([&] { return !viewer.IsBusy(); }, 5000);
        ContextMenu(viewer.GetImageWnd(), wxPoint(20, 20), "viewer");
        viewer.Hide();
    }

    WhileModal(
        "Edit Account",
        [&]
        {
            CEditAccountDlg dlg(m_pSheet, res::String(125), m_strBills);
            dlg.m_strName = "Gas Norte";
            dlg.ShowModal();
        },
        [&](wxDialog& dlg)
        {
            ContextMenu(dlg.FindWindow(CEditAccountDlg::ID_NUMBER_LIST), wxPoint(20, 8),
                        "Edit Account, number list");
        });
    std::vector<CBatchJobItem> job = {
        CBatchJobItem("Gas Norte", "4417", wxDateTime(15, wxDateTime::Mar, 2024), "FAC-7", "", 2)};
    WhileModal(
        "Edit Batch Job",
        [&]
        {
            CEditBatchJobDlg dlg(m_pSheet, job);
            dlg.ShowModal();
        },
        [&](wxDialog& dlg)
        {
            auto* list = dynamic_cast<wxListCtrl*>(dlg.FindWindow(CEditBatchJobDlg::IDC_LIST));
            ASSERT_NE(list, nullptr);
            wxRect row;
            ASSERT_TRUE(list->GetItemRect(0, row));
            ContextMenu(list, row.GetPosition() + wxPoint(10, row.height / 2),
                        "Edit Batch Job, list");
        });
    ExpectNoProblems();
}

TEST_P(Windows, TheHelpBookNamesOnlyWhatTheProgramShows)
{
    std::vector<wxString> problems;
    for (const auto& [name, page] : m_HelpNames)
        if (!m_ProgramNames.count(name))
            problems.push_back(wxString::FromUTF8(page) + ": \"" + name + "\"");
    wxString all;
    for (const wxString& p : problems)
        all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << "names the program never shows:"
                                  << std::string(all.utf8_str());
}

INSTANTIATE_TEST_SUITE_P(Languages, Windows,
                         ::testing::Values(CLanguage{"ENU", "", "help"},
                                           CLanguage{"ESP", "es", "help/es"},
                                           CLanguage{"esp", "es", "help/es", true}),
                         [](const ::testing::TestParamInfo<CLanguage>& info)
                         {
                             return std::string(!*info.param.m_pszCatalog ? "English"
                                                : info.param.m_bNoSystemLocale
                                                    ? "SpanishWithoutASpanishLocale"
                                                    : "Spanish");
                         });

TEST_P(Windows, TheHelpWindowShowsTheBookOfTheLanguage)
{
    App().ShowHelp();
    wxTopLevelWindow* help = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            for (wxWindow* w : wxTopLevelWindows)
                if (wxString(w->GetClassInfo()->GetClassName()) == "wxHtmlHelpFrame" &&
                    w->IsShown())
                    help = static_cast<wxTopLevelWindow*>(w);
            return help != nullptr;
        },
        5000));
    PumpUntil([] { return false; }, 300);
    // The contents are the book's of the language in use.
    wxTreeCtrl* contents = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* w)
    {
        if (auto* tree = dynamic_cast<wxTreeCtrl*>(w); tree && !contents)
            contents = tree;
        for (wxWindow* child : w->GetChildren())
            find(child);
    };
    find(help);
    ASSERT_NE(contents, nullptr);
    std::vector<wxString> topics;
    std::function<void(const wxTreeItemId&)> visit = [&](const wxTreeItemId& item)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = contents->GetFirstChild(item, cookie); c.IsOk();
             c = contents->GetNextChild(item, cookie))
        {
            topics.push_back(contents->GetItemText(c));
            visit(c);
        }
    };
    visit(contents->GetRootItem());
    ASSERT_FALSE(topics.empty());
    EXPECT_TRUE(std::find(topics.begin(), topics.end(),
                          wxString::FromUTF8(Spanish() ? "Introducción" : "Introduction")) !=
                topics.end())
        << std::string(topics[0].utf8_str());
    // The page is read as HTML: its title is the page's <title>, not its address.
    EXPECT_TRUE(
        help->GetTitle().Contains(wxString::FromUTF8(Spanish() ? "Introducción" : "Introduction")))
        << help->GetTitle();
    EXPECT_FALSE(help->GetTitle().Contains(".htm")) << help->GetTitle();
    // The topics are the book's.
    for (const wxString& topic : topics)
        m_Texts.AddData(topic);
    SaveScreenshot(help, "help");
    // The help window's own controls are the toolkit's: they need no names in
    // the book, and they speak Spanish only where the system has a Spanish locale.
    if (!GetParam().m_bNoSystemLocale)
    {
        std::map<wxString, wxString> required;
        required.swap(m_Required);
        Inspect(help, "help window");
        m_Required.swap(required);
    }
    help->Close(true);
    PumpPending();
    ExpectNoProblems();
}

TEST_P(Windows, MessageBoxButtonsSpeakTheProgramsLanguage)
{
    // A real message box of the prompt service, one of each set of buttons: its
    // texts, the buttons GTK draws included.
    std::unique_ptr<prompt::CPromptService> scripted =
        prompt::SetPromptService(prompt::MakeWxPromptService());
    const unsigned styles[] = {prompt::MB_OK,          prompt::MB_OKCANCEL,
                               prompt::MB_YESNO,       prompt::MB_YESNOCANCEL,
                               prompt::MB_RETRYCANCEL, prompt::MB_ABORTRETRYIGNORE};
    for (unsigned style : styles)
    {
        std::vector<wxString> drawn;
        wxTimer timer;
        // The toolkit's message dialog is GTK's own, known to GTK only.
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       GList* windows = gtk_window_list_toplevels();
                       for (GList* l = windows; l; l = l->next)
                       {
                           auto* widget = static_cast<GtkWidget*>(l->data);
                           if (!GTK_IS_MESSAGE_DIALOG(widget) || !gtk_widget_get_visible(widget))
                               continue;
                           timer.Stop();
                           CollectGtkLabels(widget, drawn);
                           gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
                           break;
                       }
                       g_list_free(windows);
                   });
        timer.Start(50);
        prompt::MessageBox(res::String(1043), style, m_pSheet);
        timer.Stop();
        ASSERT_GE(drawn.size(), 2u) << "no buttons in message box " << style;
        for (const wxString& label : drawn)
        {
            if (!Spanish())
                continue;
            wxString foreign = m_Texts.Foreign(label);
            if (!foreign.empty())
                m_Problems.push_back(wxString::Format("message box %u: \"", style) + label +
                                     "\" (not Spanish: " + foreign + ")");
        }
    }
    prompt::SetPromptService(std::move(scripted));
    ExpectNoProblems();
}
