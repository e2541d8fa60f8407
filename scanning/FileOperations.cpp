#include "scanning/FileOperations.h"

#include "core/DebugLog.h"
#include "platform/fs/Files.h"
#include "platform/prompt/PromptService.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/translation.h>

namespace
{

void ShowError(const wxString& text)
{
    prompt::MessageBox(text, prompt::MB_OK | prompt::MB_ICONERROR);
}

wxString FromPath(const std::string& path)
{
    wxString text = wxString::FromUTF8(path);
    return text.empty() && !path.empty() ? wxString(path.c_str(), wxConvLibc) : text;
}

// Renames without replacing anything at target; errno on failure.
bool RenameNoReplace(const std::string& source, const std::string& target)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE. A file can be linked, which never
    // replaces; a folder is renamed only while nothing is at target.
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
    {
        if (::link(source.c_str(), target.c_str()) != 0)
            return false;
        ::unlink(source.c_str());
        return true;
    }
    if (files::FileExists(target))
    {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

// Copies the regular file source over target through a temporary sibling of
// target; errno on failure, target untouched then.
bool CopyOver(const std::string& source, const std::string& target)
{
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
    {
        errno = EISDIR;
        return false;
    }
    std::string tmp = files::CopyToTempIn(source, files::DirName(target));
    if (tmp.empty())
        return false;
    if (::rename(tmp.c_str(), target.c_str()) != 0)
    {
        int error = errno;
        ::unlink(tmp.c_str());
        errno = error;
        return false;
    }
    files::SyncDirectory(files::DirName(target));
    return true;
}

} // namespace

wxString FileErrorReason(int iError)
{
    if (iError == EACCES || iError == EPERM)
        return _("Access denied.");
    if (iError == ENOSPC || iError == EDQUOT)
        return _("The disk is full.");
    return wxString::Format(_("Error (0x%x)"), static_cast<unsigned>(iError));
}

bool DeleteFileWithMessage(const std::string& strPath)
{
    if (::unlink(strPath.c_str()) == 0)
        return true;
    int error = errno;
    GetDebugLog().Write("DeleteFile %s failed, 0x%08x.", strPath.c_str(),
                        static_cast<unsigned>(error));
    ShowError(wxString::Format(_("Unable to delete %s"), FromPath(strPath)) + "\n" +
              FileErrorReason(error));
    return false;
}

bool MoveFileWithFallback(const std::string& strSource, const std::string& strTarget)
{
    if (RenameNoReplace(strSource, strTarget))
    {
        files::SyncDirectory(files::DirName(strTarget));
        return true;
    }
    int error = errno;
    GetDebugLog().Write("MoveFile %s to %s failed, 0x%08x.", strSource.c_str(), strTarget.c_str(),
                        static_cast<unsigned>(error));
    // Copying a file onto itself and deleting the source would lose it.
    if (files::SameFile(strSource, strTarget))
        return false;
    if (CopyOver(strSource, strTarget))
    {
        // The data is at the target even when the source stays.
        DeleteFileWithMessage(strSource);
        return true;
    }
    error = errno;
    GetDebugLog().Write("CopyFile %s to %s failed, 0x%08x.", strSource.c_str(), strTarget.c_str(),
                        static_cast<unsigned>(error));
    ShowError(wxString::Format(_("Unable to rename %s\nto %s"), FromPath(strSource),
                               FromPath(strTarget)) +
              "\n" + FileErrorReason(error));
    return false;
}

bool RecycleFile(const std::string& strPath)
{
    if (!files::FileExists(strPath))
        return true;
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(strPath.c_str()),
                                                           &g_object_unref);
    GError* error = nullptr;
    if (g_file_trash(file.get(), nullptr, &error))
        return true;
    GetDebugLog().Write("RecycleFile %s failed, %s.", strPath.c_str(),
                        error && error->message ? error->message : "");
    if (error)
        g_error_free(error);
    return false;
}

bool CheckScanTempFolder(std::string& strFolder, int& iError)
{
    strFolder = files::PrivateTempFolderPath();
    const std::string probe = GetTempFileNameWithExt(".tmp");
    if (probe.empty())
    {
        iError = errno;
        return false;
    }
    // Room for a first page: an empty file can be made on a full disk.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
    iError = fd < 0 ? errno : ::posix_fallocate(fd, 0, kScanTempRoom);
    // File systems that cannot reserve space say so; they are not full.
    if (iError == EOPNOTSUPP || iError == EINVAL)
        iError = 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.c_str());
    return iError == 0;
}

std::string GetTempFileNameWithExt(const std::string& strExtension)
{
    return files::MakeTempFile(std::string(), "IMG", strExtension.empty() ? ".tmp" : strExtension);
}
