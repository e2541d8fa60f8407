/*
 * Holds a profile's text as a list of lines and edits single entries without disturbing the rest.
 * The constructor splits the text and decodes each line as a header, an entry or neither, keeping
 * the raw bytes beside the decoded fields. Find reads the decoded fields, Set replaces or inserts
 * a line, and Text joins the raw lines again, so comments and odd spacing survive. Lines name
 * their group by the index of its header line, which an insertion has to keep right.
 */
#include "core/ProfileFile.h"

#include <cstring>

namespace
{

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds ASCII letters only, whatever the locale; other bytes have to match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A name with its escapes removed: a backslash takes the next character as it is.
std::string DecodeName(const std::string& strText)
{
    std::string name;
    for (std::size_t i = 0; i < strText.size(); ++i)
    {
        if (strText[i] == '\\' && ++i == strText.size())
            break;
        name += strText[i];
    }
    return name;
}

std::string DecodeValue(const std::string& strText)
{
    std::string value;
    if (strText.empty())
        return value;
    // Only a quote in first place makes the value quoted: "a"b decodes to ab, while a"b keeps its
    // quote.
    const bool bQuoted = strText[0] == '"';
    for (std::size_t i = bQuoted ? 1 : 0; i < strText.size(); ++i)
    {
        const char c = strText[i];
        if (c == '\\')
        {
            if (++i == strText.size())
                break;
            switch (strText[i])
            {
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case '\\':
                value += '\\';
                break;
            case '"':
                value += '"';
                break;
            default:
                break; // an unknown escape stands for nothing
            }
        }
        else if (c != '"' || !bQuoted)
            value += c;
        // else: the closing quote, or a stray one inside a quoted value
    }
    return value;
}

void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
    {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    else
    {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at p (at most n bytes); 0 when there is none.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n)
{
    const unsigned char c = p[0];
    std::size_t len;
    unsigned cp;
    if (c < 0x80)
        return 1;
    // C0 and C1 could only begin overlong two-byte forms; leaving them out here is why the check
    // below needs no case for length 2.
    if (c >= 0xC2 && c <= 0xDF)
    {
        len = 2;
        cp = c & 0x1F;
    }
    else if (c >= 0xE0 && c <= 0xEF)
    {
        len = 3;
        cp = c & 0x0F;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        len = 4;
        cp = c & 0x07;
    }
    else
        return 0;
    if (n < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

// Copies valid sequences and reads a byte that starts none as the code point of the same number,
// so a lone E9 becomes C3 A9. Only that one byte is consumed, and a valid character right behind
// it is still recognised.
std::string CProfileFile::ToUtf8(const std::string& strBytes)
{
    std::string out;
    out.reserve(strBytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(strBytes.data());
    std::size_t n = strBytes.size();
    while (n > 0)
    {
        const std::size_t len = Utf8SequenceLength(p, n);
        if (len == 0)
        {
            AppendUtf8(out, *p);
            ++p;
            --n;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
    }
    return out;
}

CProfileFile::CProfileFile(std::string strText)
{
    if (strText.empty())
        return;
    // The last line feed ends a line and starts none: "a\n" holds one line, "a\n\n" two, the
    // second empty. Text puts it back.
    m_bFinalLineFeed = strText.back() == '\n';
    if (m_bFinalLineFeed)
        strText.pop_back();
    std::size_t start = 0;
    int group = -1;
    for (;;)
    {
        const std::size_t end = strText.find('\n', start);
        Line line;
        line.m_strRaw = strText.substr(start, end == std::string::npos ? end : end - start);
        Parse(line, group);
        // Updated after Parse, so a header line itself carries the group before it. The index is
        // the place the line takes in the push below.
        if (line.m_bHeader)
            group = int(m_lines.size());
        m_lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// Fills in the decoded fields from the raw text, which stays as it is. Blank lines, comments and
// malformed lines return before a flag is set here, so lookups pass over them.
void CProfileFile::Parse(Line& line, int iCurrentGroup) const
{
    line.m_iGroup = iCurrentGroup;
    std::string text = ToUtf8(line.m_strRaw);
    // A file with CR LF line ends leaves a CR here, which would otherwise become part of the
    // value.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    std::size_t p = 0;
    while (p < text.size() && IsSpace(text[p]))
        ++p;
    if (p == text.size() || text[p] == ';' || text[p] == '#')
        return;
    if (text[p] == '[')
    {
        std::size_t q = p + 1;
        // Stepping over escaped characters keeps an escaped bracket from closing the name. A
        // backslash at the very end carries q one past the size, hence the test with >= below.
        while (q < text.size() && text[q] != ']')
            q += text[q] == '\\' ? 2 : 1;
        if (q >= text.size())
            return; // no closing bracket: the line counts for nothing
        line.m_bHeader = true;
        line.m_strName = DecodeName(text.substr(p + 1, q - p - 1));
        return;
    }
    std::size_t q = p;
    while (q < text.size() && text[q] != '=')
        q += text[q] == '\\' ? 2 : 1;
    if (q >= text.size())
        return; // no '=': the line counts for nothing
    std::size_t keyEnd = q;
    while (keyEnd > p && IsSpace(text[keyEnd - 1]))
        --keyEnd;
    // Blanks after the '=' are dropped; blanks at the end of the line stay in the value.
    std::size_t v = q + 1;
    while (v < text.size() && IsSpace(text[v]))
        ++v;
    line.m_bEntry = true;
    line.m_strName = DecodeName(text.substr(p, keyEnd - p));
    line.m_strValue = DecodeValue(text.substr(v));
}

bool CProfileFile::Find(const std::string& strGroup, const std::string& strKey,
                        std::string& strValue) const
{
    // Backwards, so the last of several equal entries wins, even across repeated headers of one
    // group. Entries above the first header have group -1 and are not found.
    for (std::size_t i = m_lines.size(); i-- > 0;)
    {
        const Line& line = m_lines[i];
        if (line.m_bEntry && line.m_iGroup >= 0 && SameName(line.m_strName, strKey) &&
            SameName(m_lines[std::size_t(line.m_iGroup)].m_strName, strGroup))
        {
            strValue = line.m_strValue;
            return true;
        }
    }
    return false;
}

void CProfileFile::Set(const std::string& strGroup, const std::string& strKey,
                       const std::string& strValue)
{
    Line entry;
    entry.m_strRaw = EncodeName(strKey) + "=" + EncodeValue(strValue);
    auto inGroup = [&](const Line& line) {
        return line.m_iGroup >= 0 &&
               SameName(m_lines[std::size_t(line.m_iGroup)].m_strName, strGroup);
    };
    // Searches in the same order as Find, so the entry replaced is the one a lookup returns;
    // earlier duplicates stay. The line count does not change, so the group indexes hold.
    for (std::size_t i = m_lines.size(); i-- > 0;)
        if (m_lines[i].m_bEntry && inGroup(m_lines[i]) && SameName(m_lines[i].m_strName, strKey))
        {
            // Decoding the encoded text gives lookups the value that a fresh parse of the written
            // file would.
            Parse(entry, m_lines[i].m_iGroup);
            m_lines[i] = std::move(entry);
            return;
        }

    // A new entry goes after the last entry of the group's last occurrence.
    int header = -1;
    for (std::size_t i = m_lines.size(); i-- > 0 && header < 0;)
        if (m_lines[i].m_bHeader && SameName(m_lines[i].m_strName, strGroup))
            header = int(i);
    std::size_t insertAt;
    if (header < 0)
    {
        Line line;
        line.m_strRaw = "[" + EncodeName(strGroup) + "]";
        Parse(line, -1);
        header = int(m_lines.size());
        m_lines.push_back(std::move(line));
        insertAt = m_lines.size();
    }
    else
    {
        insertAt = std::size_t(header) + 1;
        for (std::size_t i = insertAt; i < m_lines.size(); ++i)
            if (m_lines[i].m_iGroup == header && m_lines[i].m_bEntry)
                insertAt = i + 1;
    }
    Parse(entry, header);
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(insertAt), std::move(entry));
    // Later lines name their group header by its index, which moved down by one.
    for (std::size_t i = insertAt + 1; i < m_lines.size(); ++i)
        if (m_lines[i].m_iGroup >= int(insertAt))
            ++m_lines[i].m_iGroup;
    // An entry added at the end gets a line feed even if the old text had none.
    if (insertAt + 1 == m_lines.size())
        m_bFinalLineFeed = true;
}

std::string CProfileFile::Text() const
{
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
    {
        text += m_lines[i].m_strRaw;
        if (i + 1 < m_lines.size() || m_bFinalLineFeed)
            text += '\n';
    }
    return text;
}

std::string CProfileFile::EncodeName(const std::string& strName)
{
    std::string out;
    for (char c : strName)
    {
        const auto u = static_cast<unsigned char>(c);
        const bool bPlain = u >= 127 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                            (c >= 'A' && c <= 'Z') || std::strchr("@_/-!.*%()", c) != nullptr;
        if (!bPlain)
            out += '\\';
        out += c;
    }
    return out;
}

std::string CProfileFile::EncodeValue(const std::string& strValue)
{
    if (strValue.empty())
        return strValue;
    // Parse skips leading blanks, and DecodeValue takes a first quote as the opening one, so such
    // values are wrapped in quotes and their inner quotes escaped. In other values a quote is
    // written bare: a"b stays a"b.
    const bool bQuote = IsSpace(strValue[0]) || strValue[0] == '"';
    std::string out;
    if (bQuote)
        out += '"';
    for (char c : strValue)
    {
        switch (c)
        {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += bQuote ? "\\\"" : "\"";
            break;
        default:
            out += c;
        }
    }
    if (bQuote)
        out += '"';
    return out;
}
