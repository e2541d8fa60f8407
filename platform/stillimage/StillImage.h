#pragma once
// Launch registrations: application name -> command line, kept in one record
// file ("StillImage.reg", one "name<TAB>command" line each) in a folder given
// by the caller.

#include <map>
#include <string>

class CStillImage
{
  public:
    explicit CStillImage(std::string folder);

    bool RegisterLaunchApplication(const std::string& name, const std::string& commandLine);
    bool UnregisterLaunchApplication(const std::string& name);

    // The registered command of name; empty when none.
    std::string GetLaunchCommand(const std::string& name) const;
    std::string RecordPath() const;

  private:
    std::map<std::string, std::string> Read() const;
    bool Write(const std::map<std::string, std::string>& records) const;

    std::string m_strFolder;
};

// Quotes one argument for a command line read back by a POSIX shell-like splitter:
// 'it'\''s' style, only when needed.
std::string QuoteCommandArgument(const std::string& arg);
