#include "resources/Resources.h"

#include "resources/EmbeddedFiles.h"
#include "resources/StringTable.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <wx/accel.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace res
{
namespace
{

struct CBundle
{
    std::map<unsigned, wxString> m_Strings;
    std::map<std::string, std::string> m_ImageBytes; // image name -> PNG bytes
};

struct CModule
{
    std::mutex m_Lock;
    std::map<unsigned, wxString> m_BuiltIn;
    std::unique_ptr<CBundle> m_pBundle;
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

wxString Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size())
        {
            char c = text[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        else
            out += text[i];
    }
    return wxString::FromUTF8(out);
}

bool ReadFile(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    data = out.str();
    return true;
}

// PNG bytes of the named image: the bundle's, else the program's.
bool FindImage(const std::string& name, std::string& bytes)
{
    CModule& module = Module();
    {
        std::lock_guard<std::mutex> lock(module.m_Lock);
        if (module.m_pBundle)
        {
            auto it = module.m_pBundle->m_ImageBytes.find(name);
            if (it != module.m_pBundle->m_ImageBytes.end())
            {
                bytes = it->second;
                return true;
            }
        }
    }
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

} // namespace

wxString String(unsigned id)
{
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    if (module.m_pBundle)
    {
        auto it = module.m_pBundle->m_Strings.find(id);
        if (it != module.m_pBundle->m_Strings.end())
            return it->second;
    }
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
        // Ctrl+Alt+A: the scan page's Append command.
        return {{wxACCEL_CTRL | wxACCEL_ALT, 'A', 1077}};
    default:
        return {};
    }
}

bool LoadLanguageBundle(const std::string& path)
{
    std::string data;
    if (path.empty() || path[0] != '/' || !ReadFile(path, data))
        return false;
    auto bundle = std::make_unique<CBundle>();
    std::string folder = path.substr(0, path.find_last_of('/'));
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "string")
        {
            unsigned id = 0;
            if (!(fields >> id))
                continue;
            std::string text;
            std::getline(fields, text);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            bundle->m_Strings[id] = Unescape(text);
        }
        else if (kind == "image")
        {
            std::string name, file;
            fields >> name >> file;
            std::string bytes;
            // Image files are taken only from the bundle's own folder.
            if (!name.empty() && !file.empty() && file[0] != '/' &&
                file.find("..") == std::string::npos && ReadFile(folder + "/" + file, bytes))
                bundle->m_ImageBytes[name] = bytes;
        }
    }
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    module.m_pBundle = std::move(bundle);
    return true;
}

void RestoreProgramResources()
{
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    module.m_pBundle.reset();
}

bool IsLanguageBundleLoaded()
{
    CModule& module = Module();
    std::lock_guard<std::mutex> lock(module.m_Lock);
    return module.m_pBundle != nullptr;
}

std::vector<unsigned> BuiltInStringIds()
{
    std::vector<unsigned> ids;
    for (const StringEntry* e = g_StringTable; e->m_pszText; ++e)
        ids.push_back(e->m_uId);
    return ids;
}

} // namespace res
