#pragma once
// The settings profile: $XDG_CONFIG_HOME/QVX/Tallyra.conf (default
// ~/.config/QVX/Tallyra.conf). Sections are groups, values entries. Every
// write is saved to disk at once through the atomic write. Thread-safe.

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

// The folder of the profile ($XDG_CONFIG_HOME/QVX) and the file itself.
std::string GetProfileFolder();
std::string GetProfilePath();
// Forgets what was read, so that the next access reads the file again (tests
// that change XDG_CONFIG_HOME or the file behind the profile's back).
void ReloadProfile();
