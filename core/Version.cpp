/*
 * Formats the version numbers fixed at build time; the Get functions pass them to the formatters,
 * which accept any numbers.
 */
#include "core/Version.h"

#include "core/VersionNumbers.h"

wxString FormatShortVersion(unsigned major, unsigned minor, unsigned patch)
{
    // 3.1.0 gives "3.1", 3.1.4 gives "3.1.04" and 3.1.12 gives "3.1.12".
    if (patch == 0)
        return wxString::Format("%u.%u", major, minor);
    return wxString::Format("%u.%u.%02u", major, minor, patch);
}

wxString FormatFullVersion(unsigned major, unsigned minor, unsigned patch, unsigned tweak)
{
    return wxString::Format("%u.%u.%u.%u", major, minor, patch, tweak);
}

wxString GetVersionString()
{
    return FormatShortVersion(TALLYRA_VERSION_MAJOR, TALLYRA_VERSION_MINOR, TALLYRA_VERSION_PATCH);
}

wxString GetFullVersionString()
{
    return FormatFullVersion(TALLYRA_VERSION_MAJOR, TALLYRA_VERSION_MINOR, TALLYRA_VERSION_PATCH,
                             TALLYRA_VERSION_TWEAK);
}
