#include "resources/Resources.h"

#include "resources/EmbeddedFiles.h"
#include "resources/StringTable.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <wx/accel.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/translation.h>

namespace res
{
namespace
{

struct CModule
{
    std::mutex m_Lock;
    std::map<unsigned, wxString> m_BuiltIn;
    std::string m_strLanguage; // empty: English
    // The process's LC_MESSAGES before a language changed it; empty when unchanged.
    std::string m_strFormerMessagesLocale;
};

CModule& Module()
{
    static CModule module;
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       for (const StringEntry* e = g_StringTable; e->m_pszText; ++e)
                           module.m_BuiltIn.emplace(e->m_uId, wxString::FromUTF8(e->m_pszText));
                   });
    return module;
}

// PNG bytes of the named image.
bool FindImage(const std::string& name, std::string& bytes)
{
    for (const EmbeddedFile* f = g_EmbeddedFiles; f->m_pszName; ++f)
    {
        if (name == f->m_pszName)
        {
            bytes.assign(reinterpret_cast<const char*>(f->m_pData), f->m_nSize);
            return true;
        }
    }
    return false;
}

wxImage LoadImage(const std::string& name)
{
    std::string bytes;
    if (!FindImage(name, bytes))
        return wxImage();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    return image;
}

// The translation of an English text, or the text itself. Looked up without
// wxGetTranslation, which records every untranslated text in a set of its own
// that is not safe to share with the worker threads that load strings.
wxString Translate(const wxString& text)
{
    if (text.empty())
        return text;
    wxTranslations* translations = wxTranslations::Get();
    const wxString* translated =
        translations ? translations->GetTranslatedString(text, kCatalogDomain) : nullptr;
    return translated ? *translated : text;
}

// Makes LC_MESSAGES a locale of the language, so that what the toolkit and
// the system write themselves (GTK's stock buttons and dialogs, error texts)
// is in that language too; numbers and dates keep their categories. The
// user's own locale is taken when it is of that language, else the first
// one of the language that the system has. FALSE, with the category as it
// was, when it has none; strFormer receives the category as it was.
// The locales a test lets UseMessagesLocale try in place of the system's.
std::optional<std::vector<std::string>>& TestLocales()
{
    static std::optional<std::vector<std::string>> locales;
    return locales;
}

bool UseMessagesLocale(const std::string& strLanguage, std::string& strFormer)
{
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    strFormer = current ? current : "C";
    if (TestLocales())
    {
        for (const std::string& name : *TestLocales())
            if (std::setlocale(LC_MESSAGES, name.c_str()))
                return true;
        std::setlocale(LC_MESSAGES, strFormer.c_str());
        return false;
    }
    auto ofLanguage = [&](const char* name)
    {
        return name && std::strncmp(name, strLanguage.c_str(), strLanguage.size()) == 0 &&
               (name[strLanguage.size()] == '_' || name[strLanguage.size()] == '\0' ||
                name[strLanguage.size()] == '.');
    };
    if (ofLanguage(std::setlocale(LC_MESSAGES, "")))
        return true;
    std::string upper;
    for (char c : strLanguage)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> regions = {upper};
    if (strLanguage == "es")
        regions = {"ES", "MX", "AR", "CO", "CL", "PE", "VE", "US", "UY", "EC"};
    for (const std::string& region : regions)
        for (const char* codeset : {".UTF-8", ".utf8"})
            if (std::setlocale(LC_MESSAGES, (strLanguage + "_" + region + codeset).c_str()))
                return true;
    std::setlocale(LC_MESSAGES, strFormer.c_str());
    return false;
}

} // namespace

wxString String(unsigned id)
{
    CModule& module = Module();
    wxString text;
    bool bTranslate = false;
    {
        std::lock_guard<std::mutex> lock(module.m_Lock);
        auto it = module.m_BuiltIn.find(id);
        if (it == module.m_BuiltIn.end())
            return wxString();
        text = it->second;
        bTranslate = !module.m_strLanguage.empty();
    }
    return bTranslate ? Translate(text) : text;
}

wxString EnglishString(unsigned id)
{
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    auto it = module.m_BuiltIn.find(id);
    return it == module.m_BuiltIn.end() ? wxString() : it->second;
}

wxString FormatText(const wxString& text, std::initializer_list<wxString> args)
{
    wxString out;
    const std::vector<wxString> values(args);
    for (std::size_t i = 0; i < text.length(); ++i)
    {
        wxUniChar c = text[i];
        if (c == '%' && i + 1 < text.length() && text[i + 1] >= '1' && text[i + 1] <= '9')
        {
            std::size_t n = static_cast<std::size_t>(text[i + 1].GetValue() - '1');
            if (n < values.size())
            {
                out += values[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

wxString Format(unsigned id, std::initializer_list<wxString> args)
{
    return FormatText(String(id), args);
}

wxBitmap Bitmap(unsigned id)
{
    wxImage image = LoadImage("bitmap_" + std::to_string(id) + ".png");
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

std::string IconPng(unsigned id)
{
    std::string bytes;
    if (!FindImage("icon_" + std::to_string(id) + ".png", bytes))
        bytes.clear();
    return bytes;
}

wxIcon Icon(unsigned id)
{
    wxImage image = LoadImage("icon_" + std::to_string(id) + ".png");
    wxIcon icon;
    if (image.IsOk())
        icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

wxCursor Cursor(unsigned id)
{
    std::string prefix = "cursor_" + std::to_string(id) + "_";
    for (const EmbeddedFile* f = g_EmbeddedFiles; f->m_pszName; ++f)
    {
        std::string name = f->m_pszName;
        if (name.rfind(prefix, 0) != 0)
            continue;
        int hx = 0, hy = 0;
        if (std::sscanf(name.c_str() + prefix.size(), "%d_%d", &hx, &hy) != 2)
            continue;
        wxImage image = LoadImage(name);
        if (!image.IsOk())
            break;
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hx);
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hy);
        return wxCursor(image);
    }
    return wxCursor();
}

std::vector<Accelerator> Accelerators(unsigned id)
{
    switch (id)
    {
    case 171:
    {
        // TRANSLATORS: the shortcut key of the scan page's Append command; keep
        // the form "Ctrl+Alt+<letter>" with the English names of the modifiers.
        const char* pszEnglish = wxTRANSLATE("Ctrl+Alt+A");
        wxAcceleratorEntry entry;
        if (!entry.FromString(Translate(pszEnglish)))
            entry.FromString(pszEnglish);
        return {{entry.GetFlags(), entry.GetKeyCode(), 1077}};
    }
    default:
        return {};
    }
}

bool UseLanguage(const std::string& strLanguage, const std::string& strFolder)
{
    UseEnglish();
    if (strLanguage.empty() || strFolder.empty())
        return false;
    wxString prefix = wxString::FromUTF8(strFolder + "/locale");
    if (!wxFileName::FileExists(prefix + "/" + wxString::FromUTF8(strLanguage) + "/LC_MESSAGES/" +
                                kCatalogDomain + ".mo"))
        return false;
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(prefix);
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLanguage(wxString::FromUTF8(strLanguage));
    std::string strFormer;
    bool bSystemToo = UseMessagesLocale(strLanguage, strFormer);
    // wx's own texts only when GTK's follow: wx shows a button as GTK's stock
    // item when its label is wx's stock label, and GTK words that item in the
    // messages locale, so that without one the program's "Aceptar" would show
    // as GTK's "OK". A catalog added later is searched first: the program's
    // texts win over the toolkit's ("&Open..." is "&Abrir...", not "A&brir…").
    if (bSystemToo)
        translations->AddStdCatalog();
    if (!translations->AddCatalog(kCatalogDomain))
    {
        if (bSystemToo)
            std::setlocale(LC_MESSAGES, strFormer.c_str());
        return false;
    }
    wxTranslations::Set(translations.release());
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    module.m_strLanguage = strLanguage;
    module.m_strFormerMessagesLocale = bSystemToo ? strFormer : std::string();
    return true;
}

void UseEnglish()
{
    std::string strFormer;
    {
        CModule& module = Module();
        std::lock_guard<std::mutex> lock(module.m_Lock);
        module.m_strLanguage.clear();
        strFormer.swap(module.m_strFormerMessagesLocale);
    }
    wxTranslations::Set(nullptr);
    if (!strFormer.empty())
        std::setlocale(LC_MESSAGES, strFormer.c_str());
}

void SetMessagesLocalesForTesting(std::optional<std::vector<std::string>> locales)
{
    TestLocales() = std::move(locales);
}

std::string LanguageInUse()
{
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    return module.m_strLanguage;
}

std::vector<unsigned> BuiltInStringIds()
{
    std::vector<unsigned> ids;
    for (const StringEntry* e = g_StringTable; e->m_pszText; ++e)
        ids.push_back(e->m_uId);
    return ids;
}

} // namespace res
