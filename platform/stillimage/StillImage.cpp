#include "platform/stillimage/StillImage.h"

#include "platform/fs/Files.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

CStillImage::CStillImage(std::string folder) : m_strFolder(std::move(folder))
{
}

std::string CStillImage::RecordPath() const
{
    return files::JoinPath(m_strFolder, "StillImage.reg");
}

std::map<std::string, std::string> CStillImage::Read() const
{
    std::map<std::string, std::string> records;
    std::ifstream in(RecordPath());
    std::string line;
    while (std::getline(in, line))
    {
        std::string::size_type tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        records[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return records;
}

bool CStillImage::Write(const std::map<std::string, std::string>& records) const
{
    if (records.empty())
        return ::unlink(RecordPath().c_str()) == 0 || errno == ENOENT;
    std::ostringstream out;
    for (const auto& [name, command] : records)
        out << name << '\t' << command << '\n';
    if (!files::MakeDirectories(m_strFolder))
        return false;
    return files::WriteFileAtomically(RecordPath(), out.str());
}

bool CStillImage::RegisterLaunchApplication(const std::string& name, const std::string& commandLine)
{
    if (name.empty() || name.find_first_of("\t\n") != std::string::npos ||
        commandLine.find('\n') != std::string::npos)
        return false;
    auto records = Read();
    if (records.count(name) && records[name] == commandLine)
        return true;
    records[name] = commandLine;
    return Write(records);
}

bool CStillImage::UnregisterLaunchApplication(const std::string& name)
{
    auto records = Read();
    if (records.erase(name) == 0)
        return true;
    return Write(records);
}

std::string CStillImage::GetLaunchCommand(const std::string& name) const
{
    auto records = Read();
    auto it = records.find(name);
    return it == records.end() ? std::string() : it->second;
}

std::string QuoteCommandArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-./+,:@%=") == std::string::npos)
        return arg;
    std::string quoted = "'";
    for (char c : arg)
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
