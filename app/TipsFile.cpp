/*
 * Reads tips line by line from a file opened in binary mode, so that positions are plain byte
 * offsets that can be stored and used again. Open comes first; until it succeeds, Seek fails, Tell
 * gives -1 and NextTip returns an empty text. Each NextTip leaves the position just after the line
 * it used, which is what Tell then reports.
 */
#include "app/TipsFile.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

bool CTipsFile::Open(const std::string& strPath)
{
    m_pFile.reset(std::fopen(strPath.c_str(), "rb"));
    return m_pFile != nullptr;
}

std::string CTipsFile::TimeStamp(const std::string& strPath)
{
    struct statx st
    {
    };
    if (::statx(AT_FDCWD, strPath.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &st) !=
        0)
        return std::string();
    // Linux's "change" time is not a creation time: the birth time where the
    // file system keeps one, the modification time otherwise.
    std::time_t when = (st.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(st.stx_btime.tv_sec)
                                                   : static_cast<std::time_t>(st.stx_mtime.tv_sec);
    std::tm local{};
    localtime_r(&when, &local);
    char buf[128];
    // strftime returns 0 if the text does not fit, which gives an empty stamp.
    std::size_t n = std::strftime(buf, sizeof buf, "%x %X", &local);
    std::string text(buf, n);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.pop_back();
    return text;
}

bool CTipsFile::Seek(long lPosition)
{
    // fseek accepts a position past the end; NextTip then meets the end at once and wraps.
    return m_pFile && lPosition >= 0 && std::fseek(m_pFile.get(), lPosition, SEEK_SET) == 0;
}

long CTipsFile::Tell() const
{
    return m_pFile ? std::ftell(m_pFile.get()) : -1;
}

wxString CTipsFile::NextTip(bool& bSeekFailed)
{
    bSeekFailed = false;
    if (!m_pFile)
        return wxString();
    int ends = 0;
    char* line = nullptr;
    std::size_t capacity = 0;
    wxString tip;
    for (;;)
    {
        ssize_t n = ::getline(&line, &capacity, m_pFile.get());
        if (n < 0)
        {
            // Starting at the end, the first failed read makes ends 1 and the search restarts at
            // the top. A read error counts as an end too, so the loop always finishes.
            if (++ends == 2)
                break;
            std::clearerr(m_pFile.get());
            if (std::fseek(m_pFile.get(), 0, SEEK_SET) != 0)
            {
                bSeekFailed = true;
                break;
            }
            continue;
        }
        std::string text(line, static_cast<std::size_t>(n));
        std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string::npos)
            continue;
        std::size_t last = text.find_last_not_of(" \t\r\n\v\f");
        text = text.substr(first, last - first + 1);
        // Tested after trimming, so an indented ";" also marks a skipped line.
        if (text[0] == ';')
            continue;
        // UTF-8, or the single-byte text of an older file.
        tip = wxString::FromUTF8(text);
        // FromUTF8 gives an empty string for invalid input, and text is not empty here. A lone
        // byte 0xE9 thus becomes U+00E9.
        if (tip.empty())
            tip = wxString::From8BitData(text.data(), text.size());
        break;
    }
    // getline allocates and grows one buffer for all rounds, so the loop leaves by break to reach
    // this call.
    std::free(line);
    return tip;
}
