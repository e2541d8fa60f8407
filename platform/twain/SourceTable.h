#pragma once
// The manager's sources: the SANE devices with the identities the manager
// gives them, and its persistent default source. An identity's ProductName
// holds the SANE device name cut to 33 bytes; the table maps it back.
//
// The list is taken once per session: local devices when first needed, the
// network only when the user asks. The default source is remembered with its
// maker and model, so that a session with a remembered source lists nothing.

#include "platform/twain/Twain.h"

#include <map>
#include <string>
#include <vector>

namespace twain
{

struct SourceEntry
{
    TW_UINT32 m_iId = 0;
    std::string m_strName; // the full SANE device name
    std::string m_strVendor;
    std::string m_strModel;
    std::string m_strType;
};

class CSourceTable
{
  public:
    // Rebuilds the list from sane_get_devices: local devices, and with
    // bNetwork those on the network too. A device keeps its id for the life
    // of the manager.
    void Refresh(bool bNetwork);
    // The same from a given list (ids are assigned here).
    void SetDevices(const std::vector<SourceEntry>& devices);
    // A list was taken and found a device (an empty list is taken again, so
    // that a scanner plugged in later is found).
    bool IsLoaded() const { return m_bListed; }
    // Adds a device the list does not hold (the remembered source); answers
    // the table's entry for it.
    const SourceEntry& Add(const SourceEntry& entry);

    const std::vector<SourceEntry>& Entries() const { return m_Entries; }
    const SourceEntry* FindByName(const std::string& name) const;
    // The entry whose cut name equals the identity's ProductName (read with its
    // bound); among equal cut names the one with the identity's id.
    const SourceEntry* FindByIdentity(const TW_IDENTITY& identity) const;
    void FillIdentity(const SourceEntry& entry, TW_IDENTITY& identity) const;

    // The stored default when it is present, otherwise the first device; null
    // when there is none.
    const SourceEntry* Default() const;

    // $XDG_CONFIG_HOME/tallyra-twain/default-source (~/.config when unset):
    // the device's name, maker, model and type, one a line.
    static std::string DefaultSourceFile();
    // The remembered source; its maker, model and type are empty when the
    // file holds only a name (then bComplete is FALSE: it needs the list).
    static SourceEntry ReadDefaultSource(bool* pComplete = nullptr);
    static bool WriteDefaultSource(const SourceEntry& entry);

  private:
    std::vector<SourceEntry> m_Entries;
    std::map<std::string, TW_UINT32> m_Ids;
    TW_UINT32 m_iNextId = 1;
    bool m_bListed = false;
};

// Copies text into a 34-byte TWAIN string: at most 33 bytes, never ending
// inside a UTF-8 sequence, zero-filled.
void CopyTwainString(char (&target)[34], const std::string& text);
// A TWAIN string read with its bound (it may lack the terminating zero).
std::string ReadTwainString(const char (&source)[34]);

} // namespace twain
