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

// The application the desktop associates with files of that extension.
std::unique_ptr<GAppInfo, GObjectDeleter> AssociatedApp(const std::string& extension)
{
    if (extension.empty())
        return nullptr;
    // The content type of a file of that name; no file needs to exist.
    std::string name = "document" + extension;
    GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
    if (!type)
        return nullptr;
    return std::unique_ptr<GAppInfo, GObjectDeleter>(
        g_app_info_get_default_for_type(type.get(), FALSE));
}

// Starts the associated application through its desktop entry on the document.
bool LaunchAssociated(const std::string& extension, const std::string& documentPath)
{
    std::unique_ptr<GAppInfo, GObjectDeleter> app = AssociatedApp(extension);
    if (!app)
        return false;
    std::unique_ptr<GFile, GObjectDeleter> file(g_file_new_for_path(documentPath.c_str()));
    GList files{file.get(), nullptr, nullptr};
    GError* error = nullptr;
    const bool bStarted = g_app_info_launch(app.get(), &files, nullptr, &error);
    if (error)
        g_error_free(error);
    return bStarted;
}

} // namespace

std::string GetAssociatedCommand(const std::string& extension)
{
    std::unique_ptr<GAppInfo, GObjectDeleter> app = AssociatedApp(extension);
    const char* command = app ? g_app_info_get_commandline(app.get()) : nullptr;
    return command ? Trim(command) : std::string();
}

wxString GetExternalViewerCommand(int documentType)
{
    std::string extension(CImageIO::GetDocumentTypeExtension(documentType));
    wxString association = wxString::FromUTF8(GetAssociatedCommand(extension));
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
    // A desktop entry's command line names where the document goes.
    bool bFieldCodes = false;
    for (std::size_t i = 1; i < argv.size(); ++i)
        bFieldCodes = bFieldCodes || argv[i].find('%') != std::string::npos;
    if (!bFieldCodes)
    {
        argv.push_back(documentPath);
        return argv;
    }
    std::vector<std::string> expanded{argv.front()};
    bool bPlaced = false;
    for (std::size_t i = 1; i < argv.size(); ++i)
    {
        const std::string& arg = argv[i];
        if (arg == "%i" || arg == "%c" || arg == "%k")
            continue;
        std::string out;
        for (std::size_t k = 0; k < arg.size(); ++k)
        {
            if (arg[k] != '%' || k + 1 == arg.size())
            {
                out += arg[k];
                continue;
            }
            const char code = arg[++k];
            if (code == '%')
                out += '%';
            else if ((code == 'f' || code == 'F' || code == 'u' || code == 'U') && !bPlaced)
            {
                out += documentPath;
                bPlaced = true;
            }
            // Other and deprecated codes stand for nothing here.
        }
        if (!out.empty() || arg.empty())
            expanded.push_back(out);
    }
    if (!bPlaced)
        expanded.push_back(documentPath);
    return expanded;
}

bool OpenInExternalViewer(const std::string& documentPath)
{
    const int type = CImageIO::GetDocumentType(documentPath);
    const std::string extension(CImageIO::GetDocumentTypeExtension(type));
    wxString command = GetExternalViewerCommand(type);
    // The association (also when the settings page stored its command line)
    // starts through its desktop entry, which may need more than its command
    // (a sandboxed application, a working folder, startup notification).
    if (!command.empty() && command == wxString::FromUTF8(GetAssociatedCommand(extension)))
        return LaunchAssociated(extension, documentPath);
    std::vector<std::string> argv = BuildExternalViewerArgv(command, documentPath);
    if (argv.empty())
        return false;
    return StartPostProcessingProcess(argv, std::string()) > 0;
}
