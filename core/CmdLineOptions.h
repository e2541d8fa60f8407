#pragma once
// Splits a command-line text into named options ("-name", "/name",
// "-name:value", "-name:\"two words\"") and answers whether one was given.

#include <map>
#include <string>

class CCmdLineOptions
{
  public:
    using OptionMap = std::map<std::string, std::string>;

    explicit CCmdLineOptions(const char* text = nullptr, bool bCaseSensitive = false);
    virtual ~CCmdLineOptions() = default;

    void Parse(const char* text);
    OptionMap::const_iterator Find(const std::string& name) const;
    OptionMap::const_iterator End() const { return m_Options.end(); }
    bool HasOption(const std::string& name) const { return Find(name) != m_Options.end(); }
    // The option's value; empty when absent.
    std::string GetValue(const std::string& name) const;
    const OptionMap& Options() const { return m_Options; }

  private:
    void Add(const std::string& name, const std::string& value);
    std::string Key(const std::string& name) const;

    std::string m_strText;
    OptionMap m_Options;
    bool m_bCaseSensitive;
};
