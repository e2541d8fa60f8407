// The English string table, built into the program. Each subsystem keeps its
// strings in strings/<name>.inc as { id, "text" } lines; the build lists
// every such file in AllStrings.inc.

#include "resources/StringTable.h"

namespace res
{

const StringEntry g_StringTable[] = {
#include "resources/AllStrings.inc"
    {0, nullptr},
};

} // namespace res
