/*
 * Finds folders by asking the system at each call, with nothing cached: the program's from its own
 * link in /proc, the user's from wxWidgets.
 */
#include "core/ProgramPaths.h"

#include "platform/fs/Files.h"
#include "resources/Resources.h"

#include <climits>
#include <unistd.h>
#include <wx/stdpaths.h>

std::string ProgramPath()
{
    char buf[PATH_MAX];
    // readlink adds no terminator; the byte held back leaves room for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    buf[n] = '\0';
    return buf;
}

std::string ProgramFolder()
{
    return files::DirName(ProgramPath());
}

std::string DocumentsFolder()
{
    return std::string(wxStandardPaths::Get().GetDocumentsDir().utf8_str());
}

std::string DefaultBillsFolder()
{
    return files::JoinPath(DocumentsFolder(), std::string(res::String(102).utf8_str()));
}
