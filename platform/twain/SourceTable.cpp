/*
 * Keeps the known SANE devices under stable ids, translates between full device names and the cut
 * ones in a TW_IDENTITY, and stores the default source in a small text file. Refresh asks SANE and
 * hands the result to SetDevices, while Add puts in a single entry without a listing. Both draw
 * ids from m_Ids, which outlives each list. Entries are handed out as pointers or references into
 * m_Entries, so they must not be kept across a later Refresh, SetDevices or Add.
 */
#include "platform/twain/SourceTable.h"

#include "platform/fs/Files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sane/sane.h>
#include <sstream>

namespace twain
{

void CopyTwainString(char (&target)[34], const std::string& text)
{
    // Supplies the terminator too, as at most 33 bytes are copied over the zeros.
    std::memset(target, 0, sizeof target);
    // Starts at 33 for long text. With 32 ASCII bytes followed by a two-byte character, text[33]
    // is a continuation byte, so n drops to 32; text[32] is the lead byte, which ends the loop,
    // and the whole character is left out.
    std::size_t n = std::min(text.size(), sizeof target - 1);
    // Back off continuation bytes so that a multi-byte character is never split.
    if (n < text.size())
    {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
            --n;
    }
    std::memcpy(target, text.data(), n);
}

std::string ReadTwainString(const char (&source)[34])
{
    return std::string(source, ::strnlen(source, sizeof source));
}

// A failed query is handled like an empty answer: the old entries are dropped and IsLoaded turns
// false.
void CSourceTable::Refresh(bool bNetwork)
{
    std::vector<SourceEntry> devices;
    const SANE_Device** list = nullptr;
    // The second argument of sane_get_devices means "local only", hence the inverted flag.
    if (sane_get_devices(&list, bNetwork ? SANE_FALSE : SANE_TRUE) == SANE_STATUS_GOOD && list)
    {
        for (const SANE_Device** p = list; *p; ++p)
        {
            const SANE_Device* d = *p;
            // A std::string cannot be built from a null pointer: a device without a name is
            // skipped, while other null fields become empty.
            if (!d->name)
                continue;
            SourceEntry entry;
            entry.m_strName = d->name;
            entry.m_strVendor = d->vendor ? d->vendor : "";
            entry.m_strModel = d->model ? d->model : "";
            entry.m_strType = d->type ? d->type : "";
            devices.push_back(entry);
        }
    }
    SetDevices(devices);
}

// An id already in the given entries is overwritten. If "a" and "b" got 1 and 2, a later list of
// "b" and "c" gives 2 and 3, and "a" gets 1 again when it returns.
void CSourceTable::SetDevices(const std::vector<SourceEntry>& devices)
{
    m_Entries.clear();
    for (SourceEntry entry : devices)
    {
        auto it = m_Ids.find(entry.m_strName);
        if (it == m_Ids.end())
            it = m_Ids.emplace(entry.m_strName, m_iNextId++).first;
        entry.m_iId = it->second;
        m_Entries.push_back(entry);
    }
    m_bListed = !m_Entries.empty();
}

// A name already in the table wins: its entry comes back unchanged and the other fields given are
// ignored. m_bListed is left alone, so adding the remembered source does not count as having taken
// the list.
const SourceEntry& CSourceTable::Add(const SourceEntry& entry)
{
    for (const SourceEntry& e : m_Entries)
    {
        if (e.m_strName == entry.m_strName)
            return e;
    }
    SourceEntry added = entry;
    auto it = m_Ids.find(added.m_strName);
    if (it == m_Ids.end())
        it = m_Ids.emplace(added.m_strName, m_iNextId++).first;
    added.m_iId = it->second;
    m_Entries.push_back(added);
    return m_Entries.back();
}

const SourceEntry* CSourceTable::FindByName(const std::string& name) const
{
    for (const SourceEntry& e : m_Entries)
    {
        if (e.m_strName == name)
            return &e;
    }
    return nullptr;
}

// Both sides are compared in cut form, as the identity cannot hold a longer name. The id only
// decides between entries with equal cut names; if none of them has it, the first match is
// returned, so an identity with a foreign id still finds its device.
const SourceEntry* CSourceTable::FindByIdentity(const TW_IDENTITY& identity) const
{
    std::string product = ReadTwainString(identity.ProductName);
    const SourceEntry* found = nullptr;
    for (const SourceEntry& e : m_Entries)
    {
        char cut[34];
        CopyTwainString(cut, e.m_strName);
        if (product != cut)
            continue;
        if (e.m_iId == identity.Id)
            return &e;
        if (!found)
            found = &e;
    }
    return found;
}

// The id goes in with the cut name so that FindByIdentity can later tell apart long names that
// share their first 33 bytes.
void CSourceTable::FillIdentity(const SourceEntry& entry, TW_IDENTITY& identity) const
{
    std::memset(&identity, 0, sizeof identity);
    identity.Id = entry.m_iId;
    identity.Version.MajorNum = 1;
    identity.Version.MinorNum = 0;
    identity.Version.Language = TWLG_USA;
    identity.Version.Country = TWCY_USA;
    CopyTwainString(identity.Version.Info, entry.m_strType);
    identity.ProtocolMajor = 1;
    identity.ProtocolMinor = 9;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyTwainString(identity.Manufacturer, entry.m_strVendor);
    CopyTwainString(identity.ProductFamily, entry.m_strModel);
    CopyTwainString(identity.ProductName, entry.m_strName);
}

const SourceEntry* CSourceTable::Default() const
{
    if (m_Entries.empty())
        return nullptr;
    // Reads the file on each call; a remembered device that is not in the current list gives way
    // to the first entry.
    if (const SourceEntry* stored = FindByName(ReadDefaultSource().m_strName))
        return stored;
    return &m_Entries.front();
}

// A relative XDG_CONFIG_HOME is ignored in favour of HOME. The result is empty when neither
// variable helps, and both the reader and the writer check for that.
std::string CSourceTable::DefaultSourceFile()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return std::string();
    return base + "/tallyra-twain/default-source";
}

SourceEntry CSourceTable::ReadDefaultSource(bool* pComplete)
{
    SourceEntry entry;
    if (pComplete)
        *pComplete = false;
    std::string path = DefaultSourceFile();
    if (path.empty())
        return entry;
    std::ifstream in(path);
    // The chain stops at the first line that cannot be read, leaving the later fields empty. An
    // empty line still counts as read, so a source without a vendor can be complete.
    bool complete = std::getline(in, entry.m_strName) && std::getline(in, entry.m_strVendor) &&
                    std::getline(in, entry.m_strModel) && std::getline(in, entry.m_strType);
    if (pComplete)
        *pComplete = complete && !entry.m_strName.empty();
    return entry;
}

bool CSourceTable::WriteDefaultSource(const SourceEntry& entry)
{
    std::string path = DefaultSourceFile();
    if (path.empty() || !files::MakeDirectories(files::DirName(path)))
        return false;
    // One line each: a line break inside a field would shift the others.
    auto line = [](std::string text)
    {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text + "\n";
    };
    // The order must match the reads in ReadDefaultSource. Empty fields keep their line: a bare
    // name "a" is written as "a" and four line breaks, which reads back as complete.
    return files::WriteFileAtomically(path, line(entry.m_strName) + line(entry.m_strVendor) +
                                                line(entry.m_strModel) + line(entry.m_strType));
}

} // namespace twain
