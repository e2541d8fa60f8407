/*
 * Keeps one desktop entry per application under a data folder, with an optional icon beside it. A
 * name is first reduced to an id from which both paths are made, so registering, unregistering and
 * reading back meet at the same files with no other record. The program path goes to disk through
 * two layers, Exec quoting and then value escaping, and reading it back undoes only the outer one.
 */
#include "platform/stillimage/StillImage.h"

#include "platform/fs/Files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{

// The desktop file id of an application name: its letters, digits, "-" and
// "_" in lower case ("Tallyra" -> "tallyra").
std::string EntryId(const std::string& name)
{
    // Slashes, dots and spaces are dropped, so the id is one plain file name part: "My App/2"
    // gives "myapp2". A name with no usable character gives an empty id, which registering and
    // unregistering test for first.
    std::string id;
    for (unsigned char c : name)
    {
        if (std::isalnum(c) || c == '-' || c == '_')
            id += static_cast<char>(std::tolower(c));
    }
    return id;
}

// A value of a desktop entry: its escapes for backslash and line breaks.
std::string EntryValue(const std::string& text)
{
    std::string value;
    for (char c : text)
    {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

// The value as the desktop reads it back.
std::string ReadEntryValue(const std::string& value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        // A backslash at the very end escapes nothing and is kept. Otherwise both characters are
        // consumed together, so an escaped backslash followed by n reads as a backslash and an n,
        // not as a line break.
        if (value[i] != '\\' || i + 1 == value.size())
        {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        text += next == 'n'   ? '\n'
                : next == 't' ? '\t'
                : next == 'r' ? '\r'
                : next == 's' ? ' '
                              : next;
    }
    return text;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace

std::string QuoteExecArgument(const std::string& arg)
{
    // Characters an Exec argument may hold only inside quotes.
    const bool bQuote =
        arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    // A percent sign alone needs no quotes: 50% becomes 50%%. An empty argument becomes a bare
    // pair of quotes, since it would otherwise vanish from the command line.
    std::string quoted;
    for (char c : arg)
    {
        // A literal percent sign is doubled: "%f" and the like are field codes.
        if (c == '%')
            quoted += "%%";
        else if (bQuote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += std::string("\\") + c;
        else
            quoted += c;
    }
    return bQuote ? "\"" + quoted + "\"" : quoted;
}

CStillImage::CStillImage(std::string strDataFolder) : m_strDataFolder(std::move(strDataFolder))
{
}

std::string CStillImage::DefaultDataFolder()
{
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and HOME decides instead.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return files::JoinPath(home && *home ? home : "/", ".local/share");
}

std::string CStillImage::EntryPath(const std::string& name) const
{
    return files::JoinPath(m_strDataFolder, "applications/" + EntryId(name) + ".desktop");
}

std::string CStillImage::IconPath(const std::string& name) const
{
    return files::JoinPath(m_strDataFolder, "icons/" + EntryId(name) + ".png");
}

bool CStillImage::RegisterLaunchApplication(const std::string& name, const std::string& strProgram,
                                            const std::string& iconPng)
{
    if (EntryId(name).empty() || strProgram.empty() || name.find('\n') != std::string::npos)
        return false;
    // Quoting comes first and escaping second: a program a$b is quoted as "a\$b" and stands in the
    // file as "a\\$b".
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.0\n"
                        "Name=" +
                        EntryValue(name) + "\nExec=" + EntryValue(QuoteExecArgument(strProgram)) +
                        "\nTerminal=false\nCategories=Office;Graphics;Scanning;\n";
    if (!iconPng.empty())
    {
        const std::string icon = IconPath(name);
        // The icon is written before the entry, so a failure here leaves no new entry naming a
        // missing icon.
        if (!files::MakeDirectories(files::DirName(icon)) ||
            !files::WriteFileAtomically(icon, iconPng))
            return false;
        entry += "Icon=" + EntryValue(icon) + "\n";
    }
    const std::string path = EntryPath(name);
    std::ifstream old(path, std::ios::binary);
    // A missing file reads as empty text, which differs from any entry and so leads to a write.
    const std::string current((std::istreambuf_iterator<char>(old)),
                              std::istreambuf_iterator<char>());
    // Written at every start: unchanged, the file is left alone.
    if (current == entry)
        return true;
    return files::MakeDirectories(files::DirName(path)) && files::WriteFileAtomically(path, entry);
}

bool CStillImage::UnregisterLaunchApplication(const std::string& name)
{
    if (EntryId(name).empty())
        return true;
    // The result is kept first so that the icon is removed even when removing the entry fails.
    const bool bEntry = RemoveFile(EntryPath(name));
    return RemoveFile(IconPath(name)) && bEntry;
}

std::string CStillImage::GetLaunchCommand(const std::string& name) const
{
    std::ifstream in(EntryPath(name));
    std::string line;
    bool bInEntry = false;
    while (std::getline(in, line))
    {
        // Other groups, such as desktop actions, may have Exec lines of their own; only the main
        // group's counts.
        if (!line.empty() && line[0] == '[')
            bInEntry = line == "[Desktop Entry]";
        else if (bInEntry && line.rfind("Exec=", 0) == 0)
            return ReadEntryValue(line.substr(5));
    }
    return std::string();
}
