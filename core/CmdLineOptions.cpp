/*
 * Turns a command line into a map of options. Parse moves from one '-' or '/' to the next and cuts
 * out name and value, and Add stores them under the form that Key makes of the name. Find passes
 * its argument through Key as well, so both sides agree on case.
 */
#include "core/CmdLineOptions.h"

#include <algorithm>
#include <cctype>

CCmdLineOptions::CCmdLineOptions(const char* text, bool bCaseSensitive)
    : m_bCaseSensitive(bCaseSensitive)
{
    if (text)
        Parse(text);
}

std::string CCmdLineOptions::Key(const std::string& name) const
{
    if (m_bCaseSensitive)
        return name;
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

void CCmdLineOptions::Add(const std::string& name, const std::string& value)
{
    if (name.empty())
        return;
    // The first occurrence of a name wins.
    m_Options.emplace(Key(name), value);
}

void CCmdLineOptions::Parse(const char* text)
{
    m_strText = text ? text : "";
    m_Options.clear();
    const std::string& s = m_strText;
    std::size_t pos = 0;
    while (pos < s.size())
    {
        // Text before the sign is skipped, and the sign counts anywhere: "-open /tmp/x" gives open
        // without a value, then an option named tmp/x.
        std::size_t dash = s.find_first_of("-/", pos);
        if (dash == std::string::npos || dash + 1 >= s.size())
            return;
        std::size_t start = dash + 1;
        std::size_t sep = s.find_first_of(" :", start);
        if (sep == std::string::npos)
        {
            Add(s.substr(start), std::string());
            return;
        }
        std::string name = s.substr(start, sep - start);
        // A colon as the last character gives an empty value, like no colon at all.
        if (s[sep] == ' ' || sep + 1 >= s.size())
        {
            Add(name, std::string());
            pos = sep + 1;
            continue;
        }
        std::size_t valueStart = sep + 1;
        std::size_t valueEnd;
        // A quoted value runs to the next quote and may hold blanks; without a closing quote it
        // takes the rest.
        if (s[valueStart] == '"')
        {
            ++valueStart;
            valueEnd = s.find('"', valueStart);
        }
        else
            valueEnd = s.find(' ', valueStart);
        if (valueEnd == std::string::npos)
        {
            Add(name, s.substr(valueStart));
            return;
        }
        Add(name, s.substr(valueStart, valueEnd - valueStart));
        pos = valueEnd + 1;
    }
}

CCmdLineOptions::OptionMap::const_iterator CCmdLineOptions::Find(const std::string& name) const
{
    return m_Options.find(Key(name));
}

std::string CCmdLineOptions::GetValue(const std::string& name) const
{
    auto it = Find(name);
    return it == m_Options.end() ? std::string() : it->second;
}
