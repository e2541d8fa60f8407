/*
 * Changes the producer of a PDF by appending to the file; the bytes already there stay as they
 * are. UpdatePdfProducer reads the end of the file, works back from "startxref" to the trailer and
 * its cross-reference table, finds the old information object through them and writes a new copy
 * behind the old end, with its own table and trailer. CPdfScanner hands objects back as raw text,
 * so the other entries are copied without being decoded. Parsing comes before the single write, so
 * a file that cannot be parsed is left untouched.
 */
#include "documents/PdfInfoUpdate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{

// Closes the file on every early return of UpdatePdfProducer. Its successful end takes the handle
// back with release(), because there the result of fclose counts.
struct FileCloser
{
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Ends a name or word without belonging to it: "/Size/Root" is two names, and in "12>>" the word
// is "12".
bool IsDelimiter(char c)
{
    return IsWhite(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}

// A cursor over PDF syntax; every step is bounded by the text's end.
class CPdfScanner
{
  public:
    // Keeps a reference, not a copy: the text must outlive the scanner and stay unchanged while it
    // is used.
    explicit CPdfScanner(const std::string& text, std::size_t pos = 0) : m_text(text), m_pos(pos) {}

    std::size_t Pos() const { return m_pos; }
    bool AtEnd() const { return m_pos >= m_text.size(); }

    // A comment counts as white space up to its line break, which the next round then skips.
    void SkipWhite()
    {
        while (!AtEnd())
        {
            if (IsWhite(m_text[m_pos]))
                ++m_pos;
            else if (m_text[m_pos] == '%')
                while (!AtEnd() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
                    ++m_pos;
            else
                break;
        }
    }

    bool Peek(const char* s) const { return m_text.compare(m_pos, std::strlen(s), s) == 0; }

    // One object, returned as its raw text; nullopt on a syntax error.
    std::optional<std::string> Object(int depth = 0)
    {
        // Bounds the recursion, so deeply nested brackets are a syntax error instead of using up
        // the stack.
        if (depth > 32)
            return std::nullopt;
        SkipWhite();
        if (AtEnd())
            return std::nullopt;
        // Taken after the white space, so the returned text starts with the object's first
        // character. DictEntries relies on this when it looks for the '/' of a key.
        const std::size_t start = m_pos;
        const char c = m_text[m_pos];
        if (c == '(')
        {
            // Parentheses may nest: in "(a(b)c)" the count goes 1, 2, 1, 0, and the string ends at
            // 0.
            int nest = 0;
            while (!AtEnd())
            {
                const char d = m_text[m_pos++];
                // The character after a backslash is skipped unseen, so "\)" does not close the
                // string. This can put m_pos one past the end, which AtEnd() covers with >=.
                if (d == '\\')
                    ++m_pos;
                else if (d == '(')
                    ++nest;
                else if (d == ')' && --nest == 0)
                    return m_text.substr(start, m_pos - start);
            }
            return std::nullopt;
        }
        // Must come before the test for a single '<', which would take a dictionary for a hex
        // string.
        if (Peek("<<"))
        {
            m_pos += 2;
            for (;;)
            {
                SkipWhite();
                if (AtEnd())
                    return std::nullopt;
                if (Peek(">>"))
                {
                    m_pos += 2;
                    return m_text.substr(start, m_pos - start);
                }
                // Keys and values are read alike here; DictEntries checks that they come in pairs.
                if (!Object(depth + 1))
                    return std::nullopt;
            }
        }
        if (c == '<')
        {
            const std::size_t end = m_text.find('>', m_pos);
            if (end == std::string::npos)
                return std::nullopt;
            m_pos = end + 1;
            return m_text.substr(start, m_pos - start);
        }
        if (c == '[')
        {
            ++m_pos;
            for (;;)
            {
                SkipWhite();
                if (AtEnd())
                    return std::nullopt;
                if (m_text[m_pos] == ']')
                {
                    ++m_pos;
                    return m_text.substr(start, m_pos - start);
                }
                if (!Object(depth + 1))
                    return std::nullopt;
            }
        }
        if (c == '/')
        {
            ++m_pos;
            while (!AtEnd() && !IsDelimiter(m_text[m_pos]))
                ++m_pos;
            return m_text.substr(start, m_pos - start);
        }
        // None of these can start an object. Refusing them also means Word() below takes at least
        // one character, so the loops above move forward.
        if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}')
            return std::nullopt;
        // A number, a keyword, or a reference "n g R".
        Word();
        const std::size_t afterFirst = m_pos;
        // An integer may open a reference, which takes looking ahead: "12 0 R" comes back whole.
        // In "[1 2 3]" no R follows, so the position returns to just after the 1 and the 2 is read
        // as an object of its own.
        if (IsInteger(m_text.substr(start, afterFirst - start)))
        {
            SkipWhite();
            const std::size_t secondStart = m_pos;
            const std::string second = Word();
            SkipWhite();
            if (IsInteger(second) && Peek("R") &&
                (m_pos + 1 >= m_text.size() || IsDelimiter(m_text[m_pos + 1])))
            {
                ++m_pos;
                return m_text.substr(start, m_pos - start);
            }
            (void)secondStart;
            m_pos = afterFirst;
        }
        return m_text.substr(start, afterFirst - start);
    }

    std::string Word()
    {
        const std::size_t start = m_pos;
        while (!AtEnd() && !IsDelimiter(m_text[m_pos]))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // Digits only, so no negative number gets through, and at most 18 of them, so that atoll's
    // result fits a long long.
    static bool IsInteger(const std::string& s)
    {
        if (s.empty() || s.size() > 18)
            return false;
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        return true;
    }

  private:
    const std::string& m_text;
    std::size_t m_pos;
};

// Both parts are raw PDF text, the key with its slash: "/Info" and "12 0 R".
struct Entry
{
    std::string m_strKey;
    std::string m_strValue;
};

// The entries of a dictionary's raw text "<< ... >>".
std::optional<std::vector<Entry>> DictEntries(const std::string& dict)
{
    CPdfScanner scan(dict);
    scan.SkipWhite();
    if (!scan.Peek("<<"))
        return std::nullopt;
    std::string inner = dict.substr(scan.Pos() + 2);
    if (inner.size() < 2)
        return std::nullopt;
    // Cuts off the closing ">>". This needs text that ends exactly there, as Object() returns it.
    inner.resize(inner.size() - 2);
    std::vector<Entry> entries;
    CPdfScanner body(inner);
    for (;;)
    {
        body.SkipWhite();
        if (body.AtEnd())
            return entries;
        auto key = body.Object();
        if (!key || (*key)[0] != '/')
            return std::nullopt;
        auto value = body.Object();
        if (!value)
            return std::nullopt;
        entries.push_back({*key, *value});
    }
}

// A short read is not a failure: out shrinks to the bytes that were read, and the parsing that
// follows has to cope with less.
bool ReadAt(std::FILE* f, long long offset, std::size_t size, std::string& out)
{
    out.assign(size, '\0');
    if (fseeko(f, off_t(offset), SEEK_SET) != 0)
        return false;
    out.resize(std::fread(out.data(), 1, size, f));
    return true;
}

// The offset of object number objNum from the classic cross-reference table at xrefPos.
std::optional<long long> ObjectOffset(std::FILE* f, long long xrefPos, long long objNum,
                                      long long fileSize)
{
    std::string text;
    // At 20 bytes an entry, 1 MiB holds some 52,000 objects. A table cut off by the window runs
    // into an empty word, which IsInteger refuses.
    const std::size_t window = std::size_t(std::min<long long>(fileSize - xrefPos, 1 << 20));
    if (!ReadAt(f, xrefPos, window, text))
        return std::nullopt;
    CPdfScanner scan(text);
    scan.SkipWhite();
    if (scan.Word() != "xref")
        return std::nullopt;
    for (;;)
    {
        scan.SkipWhite();
        const std::string first = scan.Word();
        // Reaching "trailer" means that the object is not in this table. Older tables behind /Prev
        // are not searched, so the update is then refused.
        if (first == "trailer" || !CPdfScanner::IsInteger(first))
            return std::nullopt;
        scan.SkipWhite();
        const std::string count = scan.Word();
        if (!CPdfScanner::IsInteger(count))
            return std::nullopt;
        // A subsection headed "10 3" describes objects 10, 11 and 12, so object 12 is found at i =
        // 2.
        const long long start = std::atoll(first.c_str()), n = std::atoll(count.c_str());
        for (long long i = 0; i < n; ++i)
        {
            scan.SkipWhite();
            const std::string offset = scan.Word();
            scan.SkipWhite();
            const std::string gen = scan.Word();
            scan.SkipWhite();
            const std::string kind = scan.Word();
            if (!CPdfScanner::IsInteger(offset) || !CPdfScanner::IsInteger(gen) ||
                (kind != "n" && kind != "f"))
                return std::nullopt;
            if (start + i == objNum)
            {
                // The first field of a free entry is not a file position.
                if (kind != "n")
                    return std::nullopt;
                return std::atoll(offset.c_str());
            }
        }
    }
}

// From "12 0 R", index 0 gives "12" and index 1 gives "0". A dictionary in place of a reference
// gives empty words, since '<' is a delimiter.
std::string RefNumber(const std::string& ref, int index)
{
    CPdfScanner scan(ref);
    std::string word;
    for (int i = 0; i <= index; ++i)
    {
        scan.SkipWhite();
        word = scan.Word();
    }
    return word;
}

} // namespace

// Balanced parentheses are escaped too, so the result can be joined with other text inside one
// literal without counting them.
std::string EscapePdfString(const std::string& strText)
{
    std::string out;
    for (char c : strText)
    {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

bool UpdatePdfProducer(const std::string& strPath, const std::string& strPrefix)
{
    // "r+b" neither creates nor truncates the file, so a missing path fails here.
    FilePtr f(std::fopen(strPath.c_str(), "r+b"));
    if (!f || fseeko(f.get(), 0, SEEK_END) != 0)
        return false;
    const long long size = ftello(f.get());
    if (size < 32)
        return false;
    std::string tail;
    // The tail holds the last cross-reference table (20 bytes an object).
    const long long tailStart = size > (1 << 20) ? size - (1 << 20) : 0;
    if (!ReadAt(f.get(), tailStart, std::size_t(size - tailStart), tail))
        return false;

    // The last one is the valid one, as every incremental update appends its own.
    const std::size_t sx = tail.rfind("startxref");
    if (sx == std::string::npos)
        return false;
    CPdfScanner sxScan(tail, sx + 9);
    sxScan.SkipWhite();
    const std::string prevText = sxScan.Word();
    if (!CPdfScanner::IsInteger(prevText))
        return false;
    long long prevXref = std::atoll(prevText.c_str());
    const std::size_t tr = tail.rfind("trailer", sx);
    if (tr == std::string::npos)
        return false;
    // tiff2pdf miscounts startxref after pages it passes through as JPEG; the
    // table right before the trailer is the one it meant.
    const bool pointsAtTable = prevXref >= tailStart && prevXref < size &&
                               tail.compare(std::size_t(prevXref - tailStart), 4, "xref") == 0;
    if (!pointsAtTable)
    {
        // The line break in the pattern keeps the "xref" inside "startxref" from matching; table +
        // 1 then steps over it to the 'x'.
        std::size_t table = tail.rfind("\nxref", tr);
        if (table == std::string::npos)
            return false;
        prevXref = tailStart + (long long)(table + 1);
    }
    if (prevXref <= 0 || prevXref >= size)
        return false;
    CPdfScanner trScan(tail, tr + 7);
    auto trailer = trScan.Object();
    if (!trailer)
        return false;
    auto trailerEntries = DictEntries(*trailer);
    if (!trailerEntries)
        return false;
    std::string sizeText, root, info, id;
    for (const Entry& e : *trailerEntries)
    {
        if (e.m_strKey == "/Size")
            sizeText = e.m_strValue;
        else if (e.m_strKey == "/Root")
            root = e.m_strValue;
        else if (e.m_strKey == "/Info")
            info = e.m_strValue;
        else if (e.m_strKey == "/ID")
            id = e.m_strValue;
    }
    // The new trailer has to repeat both values, so there is no update without them.
    if (!CPdfScanner::IsInteger(sizeText) || root.empty())
        return false;
    long long objects = std::atoll(sizeText.c_str());

    // The entries of the old information dictionary, when there is one.
    std::vector<Entry> infoEntries;
    long long infoNum = 0, infoGen = 0;
    if (!info.empty())
    {
        infoNum = std::atoll(RefNumber(info, 0).c_str());
        infoGen = std::atoll(RefNumber(info, 1).c_str());
        auto offset = ObjectOffset(f.get(), prevXref, infoNum, size);
        if (!offset || *offset <= 0 || *offset >= size)
            return false;
        std::string objText;
        // The object must fit in 64 KiB; a dictionary cut off there fails to parse and ends the
        // update.
        if (!ReadAt(f.get(), *offset, std::size_t(std::min<long long>(size - *offset, 1 << 16)),
                    objText))
            return false;
        CPdfScanner objScan(objText);
        objScan.SkipWhite();
        const std::string num = objScan.Word();
        objScan.SkipWhite();
        const std::string gen = objScan.Word();
        objScan.SkipWhite();
        // The object at that offset must carry the number and generation the trailer names, so a
        // wrong offset in the table is noticed before anything is written.
        if (num != RefNumber(info, 0) || gen != RefNumber(info, 1) || objScan.Word() != "obj")
            return false;
        auto dict = objScan.Object();
        if (!dict)
            return false;
        auto entries = DictEntries(*dict);
        if (!entries)
            return false;
        infoEntries = std::move(*entries);
    }
    else
    {
        // /Size is one above the highest object number. With /Size 12 the new dictionary becomes
        // object 12 and the new trailer says 13.
        infoNum = objects++;
        infoGen = 0;
    }

    std::string producer = "(" + EscapePdfString(strPrefix) + ")";
    std::string dict = "<<\n";
    for (const Entry& e : infoEntries)
    {
        if (e.m_strKey == "/Producer")
        {
            // The old text is already escaped, so only the prefix is: "App" and "(tiff2pdf)" give
            // "(App / " and "tiff2pdf)", joined to one literal.
            if (e.m_strValue.size() >= 2 && e.m_strValue.front() == '(')
                producer = "(" + EscapePdfString(strPrefix + " / ") + e.m_strValue.substr(1);
            continue;
        }
        dict += e.m_strKey + " " + e.m_strValue + "\n";
    }
    dict += "/Producer " + producer + "\n>>";

    // C requires a positioning call between reading and writing the same stream; this one also
    // moves to the end for the append.
    if (fseeko(f.get(), 0, SEEK_END) != 0)
        return false;
    std::string update;
    // The object has to start on a line of its own. The added break counts in the offset: a file
    // of 1000 bytes without a final line break puts the object at 1001.
    if (tail.back() != '\n' && tail.back() != '\r')
        update += "\n";
    const long long objOffset = size + (long long)update.size();
    char line[128];
    std::snprintf(line, sizeof line, "%lld %lld obj\n", infoNum, infoGen);
    update += line;
    update += dict + "\nendobj\n";
    const long long xrefOffset = size + (long long)update.size();
    // A section for this one object. Its entry must be exactly 20 bytes: 10 digits, a blank, 5
    // digits, a blank, the 'n' and two for the line end.
    std::snprintf(line, sizeof line, "xref\n%lld 1\n%010lld %05lld n\r\n", infoNum, objOffset,
                  infoGen);
    update += line;
    update += "trailer\n<<\n/Size " + std::to_string(objects) + "\n/Root " + root + "\n/Info " +
              std::to_string(infoNum) + " " + std::to_string(infoGen) + " R\n";
    if (!id.empty())
        update += "/ID " + id + "\n";
    // /Prev leads readers to the old table for all the other objects, while startxref now names
    // the new one.
    update += "/Prev " + std::to_string(prevXref) + "\n>>\nstartxref\n" +
              std::to_string(xrefOffset) + "\n%%EOF\n";
    if (std::fwrite(update.data(), 1, update.size(), f.get()) != update.size())
        return false;
    // Buffered bytes may reach the file only on closing, so a full disk can show up here.
    // release() prevents a second close.
    return std::fclose(f.release()) == 0;
}
