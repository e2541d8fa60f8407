#include "core/Repository.h"

#include "platform/fs/Files.h"
#include "resources/Resources.h"

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace
{

const char kSchema[] = "BEGIN;"
                       "CREATE TABLE Repository ("
                       " WordIndex VARCHAR(30) NOT NULL,"
                       " DocumentListIndex INTEGER,"
                       " CONSTRAINT PrimaryKey PRIMARY KEY (WordIndex));"
                       "CREATE TABLE DocumentList ("
                       " DocumentID INTEGER NOT NULL,"
                       " DocumentPath TEXT,"
                       " CONSTRAINT PrimaryKey PRIMARY KEY (DocumentID));"
                       "COMMIT;";

} // namespace

std::string GetRepositoryPath(const std::string& billsFolder)
{
    return files::JoinPath(billsFolder, std::string(res::EnglishString(105).utf8_str()) + ".mdb");
}

bool RepositoryExists(const std::string& billsFolder)
{
    return files::FileExists(GetRepositoryPath(billsFolder));
}

bool CreateRepository(const std::string& billsFolder)
{
    if (!files::IsDirectory(billsFolder))
        return false;
    std::string path = GetRepositoryPath(billsFolder);
    // Claim the name first, so that a file that appears meanwhile is never touched.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);

    sqlite3* db = nullptr;
    // The path is a file name, never a URI: no SQLITE_OPEN_URI, and a relative
    // name gets "./" so that a folder called "file:..." is not parsed as one.
    std::string name = path[0] == '/' ? path : "./" + path;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    bool ok = rc == SQLITE_OK;
    if (ok)
    {
        ok = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok)
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    if (sqlite3_close(db) != SQLITE_OK)
        ok = false;
    if (!ok)
    {
        ::unlink(path.c_str());
        ::unlink((path + "-journal").c_str());
    }
    return ok;
}

void EnsureRepository(const std::string& billsFolder)
{
    if (!RepositoryExists(billsFolder))
        CreateRepository(billsFolder);
}
