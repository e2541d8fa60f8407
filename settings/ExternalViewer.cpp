#include "settings/ExternalViewer.h"

#include "core/Profile.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"
#include "settings/PostProcessing.h"

#include <gio/gio.h>
#include <memory>

namespace
{

struct GFreeDeleter
{
    void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GObjectDeleter
{
    void operator()(gpointer p) const { g_object_unref(p); }
};

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::string GetAssociatedProgram(const std::string& extension)
{
    if (extension.empty())
        return std::string();
    // The content type of a file of that name; no file needs to exist.
    std::string name = "document" + extension;
    GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
    if (!type)
        return std::string();
    std::unique_ptr<GAppInfo, GObjectDeleter> app(
        g_app_info_get_default_for_type(type.get(), FALSE));
    if (!app)
        return std::string();
    const char* executable = g_app_info_get_executable(app.get());
    if (!executable || !*executable)
        return std::string();
    GCharPtr path(g_find_program_in_path(executable));
    return path ? std::string(path.get()) : std::string(executable);
}

wxString GetExternalViewerCommand(int documentType)
{
    std::string extension(CImageIO::GetDocumentTypeExtension(documentType));
    wxString association = wxString::FromUTF8(GetAssociatedProgram(extension));
    wxString command = ReadSetting(settings::ExternalViewer, association);
    // PDF documents always go to the association.
    if (documentType == CImageIO::typePDF)
        command.clear();
    command.Trim(true).Trim(false);
    return command.empty() ? association : command;
}

std::vector<std::string> BuildExternalViewerArgv(const wxString& command,
                                                 const std::string& documentPath)
{
    std::vector<std::string> argv;
    std::string text = Trim(std::string(command.utf8_str()));
    if (text.empty())
        return argv;
    if (files::IsRegularFile(text))
    {
        // A chosen program's path may hold blanks and needs no quotes.
        argv.push_back(text);
    }
    else if (!SplitCommandTemplate(wxString::FromUTF8(text), argv))
        return std::vector<std::string>();
    if (argv.empty() || argv.front().empty())
        return std::vector<std::string>();
    argv.push_back(documentPath);
    return argv;
}

bool OpenInExternalViewer(const std::string& documentPath)
{
    wxString command = GetExternalViewerCommand(CImageIO::GetDocumentType(documentPath));
    std::vector<std::string> argv = BuildExternalViewerArgv(command, documentPath);
    if (argv.empty())
        return false;
    return StartPostProcessingProcess(argv, std::string()) > 0;
}
