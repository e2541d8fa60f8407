#include "core/ProgramPaths.h"

#include "platform/fs/Files.h"
#include "resources/Resources.h"

#include <climits>
#include <unistd.h>
#include <wx/stdpaths.h>

std::string ProgramPath()
{
    char buf[PATH_MAX];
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

std::string DefaultBillsFolder()
{
    wxString docs = wxStandardPaths::Get().GetDocumentsDir();
    return files::JoinPath(std::string(docs.utf8_str()), std::string(res::String(102).utf8_str()));
}
