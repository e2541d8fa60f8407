#pragma once
// The settings profile: $XDG_CONFIG_HOME/QVX/Tallyra.conf (default
// ~/.config/QVX/Tallyra.conf). Sections are groups, values entries. There is
// no cache: every read sees what the file holds now, and every write reads the
// file, changes its one entry and replaces the file atomically, under a lock
// that every writing process takes. Thread-safe.

#include "core/SettingsNames.h"

#include <string>
#include <wx/string.h>

// The stored number, or def when the value is missing or not a signed 32-bit integer.
int ReadSetting(const settings::IntValue& value, int def);
// The stored text, or def when the value is missing.
wxString ReadSetting(const settings::StringValue& value, const wxString& def);
bool WriteSetting(const settings::IntValue& value, int number);
bool WriteSetting(const settings::StringValue& value, const wxString& text);
bool HasSetting(const settings::IntValue& value);
bool HasSetting(const settings::StringValue& value);

// While one exists, writes (of any thread) are gathered, and they reach the
// file in one replacement when the outermost one ends: what one user action
// stores is written once. Reads see the gathered values meanwhile.
class CSettingsBatch
{
  public:
    CSettingsBatch();
    ~CSettingsBatch();
    CSettingsBatch(const CSettingsBatch&) = delete;
    CSettingsBatch& operator=(const CSettingsBatch&) = delete;
};

// The folder of the profile ($XDG_CONFIG_HOME/QVX) and the file itself.
std::string GetProfileFolder();
std::string GetProfilePath();
// Forgets the parsed file, so that the next read parses it again.
void ReloadProfile();
// Grows with every write, reload and newly seen state of the file in this
// process: a value read from the profile is still current while it stays the
// same, short of an outside edit that no read has seen yet.
unsigned ProfileChangeCount();
