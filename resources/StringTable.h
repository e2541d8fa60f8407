#pragma once

namespace res
{
struct StringEntry
{
    unsigned m_uId;
    const char* m_pszText; // UTF-8
};
// Ends with an entry whose text is null.
extern const StringEntry g_StringTable[];
} // namespace res
