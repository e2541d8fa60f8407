#pragma once
// The text of the settings profile: groups "[name]" of entries "key=value" in
// the format the file has always had (a backslash before the special
// characters of a name; \n, \r, \t, \\ and \" in a value, which is quoted when
// it begins with a blank or a quote). Names compare without regard to ASCII
// case, as the registry's do; a group that appears twice is one group, and of
// a key that appears twice the last one counts.
//
// A change rewrites the line of its entry only: every other line, comments
// and damaged ones included, stays byte for byte. A byte that is not UTF-8 is
// read as the Latin-1 character of its value, so it costs at most its own
// value, never the rest of the file.

#include <string>
#include <vector>

class CProfileFile
{
  public:
    CProfileFile() = default;
    explicit CProfileFile(std::string strText);

    // The value (UTF-8) of group's key; FALSE when there is none.
    bool Find(const std::string& strGroup, const std::string& strKey, std::string& strValue) const;
    // Sets group's key to the value (UTF-8), adding the entry, and the group
    // at the end of the text, when they are missing.
    void Set(const std::string& strGroup, const std::string& strKey, const std::string& strValue);
    std::string Text() const;

    // The text as UTF-8: valid sequences kept, every other byte as Latin-1.
    static std::string ToUtf8(const std::string& strBytes);

  private:
    struct Line
    {
        std::string m_strRaw; // as in the file, without its line feed
        int m_iGroup = -1;    // index of the group header line it belongs to; -1: none
        bool m_bHeader = false;
        bool m_bEntry = false;
        std::string m_strName; // the group's name (header) or the key (entry)
        std::string m_strValue;
    };

    void Parse(Line& line, int iCurrentGroup) const;
    static std::string EncodeName(const std::string& strName);
    static std::string EncodeValue(const std::string& strValue);

    std::vector<Line> m_lines;
    bool m_bFinalLineFeed = true;
};
