// The English string table, built into the program. Each subsystem keeps its
// strings in strings/<folder>.inc as { id, "text" } lines.

#include "resources/StringTable.h"

namespace res
{

const StringEntry g_StringTable[] = {
#include "resources/strings/app.inc"
#if __has_include("resources/strings/documents.inc")
#include "resources/strings/documents.inc"
#endif
#if __has_include("resources/strings/devices.inc")
#include "resources/strings/devices.inc"
#endif
#if __has_include("resources/strings/scanning.inc")
#include "resources/strings/scanning.inc"
#endif
#if __has_include("resources/strings/viewer.inc")
#include "resources/strings/viewer.inc"
#endif
#if __has_include("resources/strings/settings.inc")
#include "resources/strings/settings.inc"
#endif
    {0, nullptr},
};

} // namespace res
