#include "documents/TiffAppender.h"

#include "core/DebugLog.h"
#include "documents/ImageIO.h"
#include "platform/fs/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct CTiffAppender::CFile
{
    int m_fd = -1;
    std::uint64_t m_pos = 0;
    // Bytes below this are the old document: libtiff may change none of them
    // but the held link.
    std::uint64_t m_oldSize = 0;
    // Where the offset of the first new directory goes (the next-directory
    // field of the old last directory, or the header's first-directory field).
    std::uint64_t m_linkPos = 0;
    unsigned m_linkSize = 0;
    std::uint8_t m_oldLink[8] = {};
    std::uint8_t m_link[8] = {};
    bool m_bLinked = false; // libtiff has written the held link
    bool m_bWrote = false;  // and data after the old end
    bool m_bLittle = true;  // the file's byte order
    bool m_bBig = false;    // BigTIFF
};

namespace
{

using CFile = CTiffAppender::CFile;

bool ReadAt(int fd, void* buf, std::size_t size, std::uint64_t pos, std::size_t& got)
{
    got = 0;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (got < size)
    {
        const ssize_t n = ::pread(fd, p + got, size - got, off_t(pos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return true;
}

bool WriteAt(int fd, const void* buf, std::size_t size, std::uint64_t pos)
{
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::pwrite(fd, p + done, size - done, off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<CFile*>(h);
    std::size_t got = 0;
    if (size < 0 || !ReadAt(f->m_fd, buf, std::size_t(size), f->m_pos, got))
        return -1;
    // The held link reads as libtiff wrote it.
    if (f->m_bLinked)
        for (unsigned i = 0; i < f->m_linkSize; ++i)
        {
            const std::uint64_t at = f->m_linkPos + i;
            if (at >= f->m_pos && at < f->m_pos + got)
                static_cast<std::uint8_t*>(buf)[at - f->m_pos] = f->m_link[i];
        }
    f->m_pos += got;
    return tmsize_t(got);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<CFile*>(h);
    if (size < 0)
        return -1;
    if (f->m_pos < f->m_oldSize)
    {
        if (f->m_pos != f->m_linkPos || std::size_t(size) != f->m_linkSize)
        {
            GetDebugLog().Write("CTiffAppender::write of %ld bytes at %llu refused", long(size),
                                static_cast<unsigned long long>(f->m_pos));
            return -1;
        }
        std::memcpy(f->m_link, buf, f->m_linkSize);
        f->m_bLinked = true;
    }
    else
    {
        if (!WriteAt(f->m_fd, buf, std::size_t(size), f->m_pos))
            return -1;
        f->m_bWrote = true;
    }
    f->m_pos += std::uint64_t(size);
    return size;
}

toff_t SizeProc(thandle_t h)
{
    struct stat st;
    if (::fstat(static_cast<CFile*>(h)->m_fd, &st) != 0)
        return 0;
    return toff_t(st.st_size);
}

toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<CFile*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->m_pos;
    else if (whence == SEEK_END)
        base = SizeProc(h);
    f->m_pos = base + off;
    return toff_t(f->m_pos);
}

int CloseProc(thandle_t)
{
    return 0; // the descriptor belongs to the appender
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t)
{
}

std::uint64_t Value(const CFile& f, const std::uint8_t* p, unsigned n)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= std::uint64_t(p[f.m_bLittle ? i : n - 1 - i]) << (8 * i);
    return v;
}

// Walks the directories from the one at offset first (0: none) to the end of
// the chain as it is on disk. count gets their number and lastLink the
// position of the last next-directory field (linkPos when there is none).
// FALSE for a loop, an offset at or past end, or a read that fails.
bool WalkChain(const CFile& f, std::uint64_t first, std::uint64_t linkPos, std::uint64_t end,
               int& count, std::uint64_t& lastLink)
{
    const unsigned offSize = f.m_bBig ? 8 : 4, countSize = f.m_bBig ? 8 : 2,
                   entrySize = f.m_bBig ? 20 : 12;
    std::set<std::uint64_t> seen;
    count = 0;
    for (std::uint64_t next = first; next != 0;)
    {
        std::uint8_t buf[8];
        std::size_t got = 0;
        if (next >= end || !seen.insert(next).second ||
            !ReadAt(f.m_fd, buf, countSize, next, got) || got != countSize)
            return false;
        linkPos = next + countSize + Value(f, buf, countSize) * entrySize;
        if (linkPos + offSize > end || !ReadAt(f.m_fd, buf, offSize, linkPos, got) ||
            got != offSize)
            return false;
        next = Value(f, buf, offSize);
        ++count;
    }
    lastLink = linkPos;
    return true;
}

// Finds the field that the first new directory's offset goes into; FALSE for
// a file that is no TIFF or whose chain is damaged.
bool FindLastLink(CFile& f)
{
    std::uint8_t header[16];
    std::size_t got = 0;
    bool ok = ReadAt(f.m_fd, header, sizeof header, 0, got) && got >= 8;
    f.m_bLittle = ok && header[0] == 'I' && header[1] == 'I';
    ok = ok && (f.m_bLittle || (header[0] == 'M' && header[1] == 'M'));
    const std::uint64_t magic = ok ? Value(f, header + 2, 2) : 0;
    f.m_bBig = magic == 43;
    ok = ok && (magic == 42 || (f.m_bBig && got >= 16));
    if (!ok)
        return false;
    const unsigned offSize = f.m_bBig ? 8 : 4;
    const std::uint64_t headerLink = f.m_bBig ? 8 : 4;
    int count = 0;
    if (!WalkChain(f, Value(f, header + headerLink, offSize), headerLink, f.m_oldSize, count,
                   f.m_linkPos))
        return false;
    f.m_linkSize = offSize;
    return ReadAt(f.m_fd, f.m_oldLink, offSize, f.m_linkPos, got) && got == offSize;
}

} // namespace

CTiffAppender::CTiffAppender() = default;

CTiffAppender::~CTiffAppender()
{
    Abandon();
}

bool CTiffAppender::Open(const std::string& strPath)
{
    Abandon();
    m_strPath = strPath;
    // No file, or an empty one (a temporary file no page was written to yet):
    // a new document.
    struct stat st;
    const bool exists = ::stat(strPath.c_str(), &st) == 0;
    if (exists ? S_ISREG(st.st_mode) && st.st_size == 0 : !files::FileExists(strPath))
    {
        m_strTemp = CImageIO::GetSiblingTempFileName(strPath);
        if (m_strTemp.empty())
            return false;
        m_tif = OpenTiff(m_strTemp, "w");
        if (!m_tif)
        {
            Abandon();
            return false;
        }
        m_iExisting = 0;
        return true;
    }
    if (!files::IsRegularFile(strPath))
        return false;
    auto file = std::make_unique<CFile>();
    file->m_fd = ::open(strPath.c_str(), O_RDWR | O_CLOEXEC);
    if (file->m_fd < 0 || ::fstat(file->m_fd, &st) != 0)
    {
        if (file->m_fd >= 0)
            ::close(file->m_fd);
        return false;
    }
    file->m_oldSize = std::uint64_t(st.st_size);
    m_pFile = std::move(file);
    if (!FindLastLink(*m_pFile))
    {
        GetDebugLog().Write("CTiffAppender::%s has no sound directory chain", strPath.c_str());
        Abandon();
        return false;
    }
    m_tif = OpenTiffClient(strPath, "a", m_pFile.get(), ReadProc, WriteProc, SeekProc, CloseProc,
                           SizeProc, MapProc, UnmapProc);
    if (!m_tif)
    {
        Abandon();
        return false;
    }
    m_iExisting = int(TIFFNumberOfDirectories(m_tif.get()));
    return true;
}

bool CTiffAppender::Commit(int iNewPages)
{
    if (!m_tif)
        return false;
    if (!m_strTemp.empty())
    {
        bool ok = CloseTiff(m_tif);
        if (ok)
        {
            TiffPtr check = OpenTiff(m_strTemp, "r");
            ok = check && int(TIFFNumberOfDirectories(check.get())) == iNewPages;
        }
        ok = ok && CImageIO::ReplaceDocument(m_strTemp, m_strPath);
        if (ok)
            m_strTemp.clear();
        Abandon();
        return ok;
    }
    CFile& f = *m_pFile;
    bool ok = CloseTiff(m_tif);
    if (ok && f.m_bWrote != f.m_bLinked)
    {
        GetDebugLog().Write("CTiffAppender::%s: new pages without their link", m_strPath.c_str());
        ok = false;
    }
    // Every new page must be in the chain that the link adds.
    if (ok && f.m_bLinked)
    {
        int count = 0;
        std::uint64_t last = 0;
        ok = WalkChain(f, Value(f, f.m_link, f.m_linkSize), f.m_linkPos, SizeProc(&f), count,
                       last) &&
             count == iNewPages;
        if (!ok)
            GetDebugLog().Write("CTiffAppender::%s: the new pages are not all there",
                                m_strPath.c_str());
    }
    // The new pages' data is on disk before the one write that makes it part
    // of the document.
    auto sync = [&] { return !m_bSync || ::fsync(f.m_fd) == 0; };
    ok = ok && sync();
    if (ok && f.m_bLinked)
    {
        ok = WriteAt(f.m_fd, f.m_link, f.m_linkSize, f.m_linkPos) && sync();
        if (!ok)
            WriteAt(f.m_fd, f.m_oldLink, f.m_linkSize, f.m_linkPos);
    }
    if (!ok)
    {
        GetDebugLog().Write("CTiffAppender::%s cannot be committed, 0x%08x", m_strPath.c_str(),
                            unsigned(errno));
        Abandon();
        return false;
    }
    ok = ::close(f.m_fd) == 0;
    f.m_fd = -1;
    m_pFile.reset();
    return ok;
}

void CTiffAppender::Abandon()
{
    // Freed without the flush TIFFClose would do: nothing more is written.
    if (m_tif)
        TIFFCleanup(m_tif.release());
    if (!m_strTemp.empty())
    {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
    if (m_pFile)
    {
        if (m_pFile->m_fd >= 0)
        {
            // The link was never written: cutting the new data off leaves the
            // old document byte for byte.
            if (m_pFile->m_bWrote && ::ftruncate(m_pFile->m_fd, off_t(m_pFile->m_oldSize)) != 0)
                GetDebugLog().Write("CTiffAppender::%s cannot be cut back, 0x%08x",
                                    m_strPath.c_str(), unsigned(errno));
            ::close(m_pFile->m_fd);
        }
        m_pFile.reset();
    }
    m_iExisting = 0;
}
