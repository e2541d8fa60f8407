#include "core/Profile.h"

#include "platform/fs/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

namespace
{

const char kCompanyKey[] = "QVX";

struct CProfile
{
    std::mutex m_Lock;
    std::unique_ptr<wxFileConfig> m_pConfig;
    std::string m_strPath;

    wxFileConfig& Config()
    {
        if (!m_pConfig)
        {
            m_strPath = GetProfilePath();
            wxString text;
            if (files::IsRegularFile(m_strPath))
            {
                wxFFileInputStream in(wxString::FromUTF8(m_strPath));
                if (in.IsOk())
                {
                    wxStringOutputStream out(&text, wxConvUTF8);
                    in.Read(out);
                }
            }
            wxStringInputStream in(text);
            m_pConfig = std::make_unique<wxFileConfig>(in, wxConvUTF8);
            // Values are data, never templates: "$HOME" stays "$HOME".
            m_pConfig->SetExpandEnvVars(false);
        }
        return *m_pConfig;
    }

    bool Save()
    {
        wxString text;
        wxStringOutputStream out(&text, wxConvUTF8);
        if (!m_pConfig->Save(out, wxConvUTF8))
            return false;
        if (!files::MakeDirectories(files::DirName(m_strPath)))
            return false;
        wxScopedCharBuffer utf8 = text.utf8_str();
        return files::WriteFileAtomically(m_strPath, utf8.data(), utf8.length());
    }
};

CProfile& Profile()
{
    static CProfile profile;
    return profile;
}

wxString Key(const char* section, const char* name)
{
    return wxString("/") + wxString::FromUTF8(section) + "/" + wxString::FromUTF8(name);
}

} // namespace

std::string GetProfileFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return files::JoinPath(base, kCompanyKey);
}

std::string GetProfilePath()
{
    return files::JoinPath(GetProfileFolder(), "Tallyra.conf");
}

void ReloadProfile()
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    profile.m_pConfig.reset();
}

int ReadSetting(const settings::IntValue& value, int def)
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    wxString text;
    if (!profile.Config().Read(Key(value.m_pszSection, value.m_pszName), &text))
        return def;
    wxScopedCharBuffer utf8 = text.utf8_str();
    const char* p = utf8.data();
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(p, &end, 10);
    if (end == p || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return def;
    return static_cast<int>(n);
}

wxString ReadSetting(const settings::StringValue& value, const wxString& def)
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    wxString text;
    if (!profile.Config().Read(Key(value.m_pszSection, value.m_pszName), &text))
        return def;
    return text;
}

bool WriteSetting(const settings::IntValue& value, int number)
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    // Decimal digits in the C locale, whatever the user's locale says.
    if (!profile.Config().Write(Key(value.m_pszSection, value.m_pszName),
                                wxString(std::to_string(number))))
        return false;
    return profile.Save();
}

bool WriteSetting(const settings::StringValue& value, const wxString& text)
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    if (!profile.Config().Write(Key(value.m_pszSection, value.m_pszName), text))
        return false;
    return profile.Save();
}

bool HasSetting(const settings::IntValue& value)
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    return profile.Config().HasEntry(Key(value.m_pszSection, value.m_pszName));
}

bool HasSetting(const settings::StringValue& value)
{
    CProfile& profile = Profile();
    std::lock_guard<std::mutex> lock(profile.m_Lock);
    return profile.Config().HasEntry(Key(value.m_pszSection, value.m_pszName));
}
