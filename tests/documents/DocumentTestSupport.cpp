/*
 * Paints synthetic pages in memory, reads finished TIFF files back and compares images for the
 * document tests. The page makers pass a row filler to one shared builder that does the locking.
 * The TIFF readers load the whole file and follow its directory chain by hand, so a test sees the
 * stored bytes instead of a decoder's view of them. Calls share no state, and an unreadable file
 * or a program that does not start gives an empty result, not a test failure.
 */
#include "tests/documents/DocumentTestSupport.h"

#include "platform/fs/Files.h"

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. RunTool passes it on so that the tool inherits the
// test's environment.
extern char** environ;

using namespace imaging;

namespace
{

// Calls fill(row, y) once per row from y = 0, with row at the first byte of that row. The offset
// is computed in a signed type, so a negative Stride (rows stored bottom up) works too. The filler
// must stay within the bytes of its own row.
template <typename Fill>
std::unique_ptr<CMultiPageBitmap> MakePage(int width, int height, PixelFormat format, Fill fill)
{
    auto page = std::make_unique<CMultiPageBitmap>(width, height, format);
    page->SetResolution(200.0f, 200.0f);
    BitmapData data;
    page->LockBits(nullptr, ImageLockModeWrite, format, &data);
    for (int y = 0; y < height; ++y)
        fill(static_cast<std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride, y);
    page->UnlockBits(&data);
    return page;
}

// Reads little-endian: the bytes 34 12 (hex) give 0x1234. The casts to unsigned matter because
// char may be signed, and a byte of 0x80 or more would then spread ones over the upper bits. The
// caller makes sure that at + 1 lies inside d.
std::uint16_t U16(const std::string& d, std::size_t at)
{
    return std::uint16_t(std::uint8_t(d[at]) | (std::uint8_t(d[at + 1]) << 8));
}

std::uint32_t U32(const std::string& d, std::size_t at)
{
    return std::uint32_t(U16(d, at)) | (std::uint32_t(U16(d, at + 2)) << 16);
}

// Offset of directory page, 0 when there is none.
std::uint32_t DirectoryOffset(const std::string& d, int page)
{
    // The explicit length 4 keeps the zero byte in the comparison; a plain literal would end
    // before it. Big-endian files and BigTIFF have other first bytes and count as having no
    // directory.
    if (d.size() < 8 || d.compare(0, 4, std::string("II*\0", 4)) != 0)
        return 0;
    std::uint32_t off = U32(d, 4);
    // A directory is a 2-byte entry count, 12 bytes per entry, then the offset of the next
    // directory. With 10 entries at offset 8 the link is at 8 + 2 + 120 = 130. A link of 0 ends
    // the chain and the loop.
    for (int i = 0; i < page && off && off + 2 <= d.size(); ++i)
        off = U32(d, off + 2 + 12 * std::size_t(U16(d, off)));
    return off + 2 <= d.size() ? off : 0;
}

} // namespace

// Ink comes in bands of 12 rows followed by 6 blank ones. In the first row with seed 0 it covers x
// = 0 to 2, then 15 to 17, and it moves 3 pixels left every 2 rows. The seed shifts the strokes
// sideways, so pages can be told apart.
std::unique_ptr<CMultiPageBitmap> MakeTextPage(int width, int height, int seed)
{
    auto page = MakePage(width, height, PixelFormat1bppIndexed,
                         [&](std::uint8_t* row, int y)
                         {
                             for (int x = 0; x < width; ++x)
                             {
                                 // Index 1 (white) paper with black strokes in lines of text.
                                 const bool ink =
                                     (y / 6) % 3 != 2 && ((x + seed) / 3 + y / 2) % 5 == 0;
                                 // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of
                                 // row[1]. Ink is left unwritten, so the filler relies on rows
                                 // that start as zeros.
                                 if (!ink)
                                     row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                             }
                         });
    ColorPalette palette;
    // The order must match the filler, which sets a bit for paper; swapped entries would turn the
    // page into its negative.
    palette.Entries = {MakeARGB(0xff, 0, 0, 0), MakeARGB(0xff, 255, 255, 255)};
    page->SetPalette(palette);
    return page;
}

// Shades rise by 3 per column and 5 per row and wrap at 256: with seed 0, x = 85 in the top row is
// 255 and x = 86 is 2.
std::unique_ptr<CMultiPageBitmap> MakeGreyPage(int width, int height, int seed)
{
    return MakePage(width, height, PixelFormat8bppIndexed,
                    [&](std::uint8_t* row, int y)
                    {
                        for (int x = 0; x < width; ++x)
                            row[x] = std::uint8_t((x * 3 + y * 5 + seed) & 0xff);
                    });
}

std::unique_ptr<CMultiPageBitmap> MakeColourPage(int width, int height, int seed)
{
    return MakePage(width, height, PixelFormat24bppRGB,
                    [&](std::uint8_t* row, int y)
                    {
                        for (int x = 0; x < width; ++x)
                        {
                            // This byte runs from 40 to at most 189 before the seed is added, so a
                            // seed up to 66 keeps the ramp free of a wrap.
                            row[3 * x] = std::uint8_t(40 + (x * 150) / width + seed);
                            row[3 * x + 1] = std::uint8_t(30 + (y * 180) / height);
                            row[3 * x + 2] = std::uint8_t(200 - (x + y) * 100 / (width + height));
                        }
                    });
}

void SetTextItem(CMultiPageBitmap& page, PROPID id, const std::string& text)
{
    PropertyItem item;
    item.id = id;
    item.type = PropertyTagTypeASCII;
    // The length counts the terminating zero, so "abc" is stored as 4 bytes.
    item.length = std::uint32_t(text.size() + 1);
    item.value = const_cast<char*>(text.c_str());
    page.SetPropertyItem(&item);
}

std::string GetTextItem(const CMultiPageBitmap& page, PROPID id)
{
    // The size covers the PropertyItem header as well as the value, so a size no larger than the
    // header means there is no text.
    const unsigned size = page.GetPropertyItemSize(id);
    if (size <= sizeof(PropertyItem))
        return std::string();
    std::vector<std::uint8_t> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    if (page.GetPropertyItem(id, size, item) != Ok)
        return std::string();
    // Stops at the first zero byte or after length bytes, so a value without a terminator is not
    // overrun. The string is built while buffer is still alive.
    return std::string(static_cast<const char*>(item->value),
                       strnlen(static_cast<const char*>(item->value), item->length));
}

std::vector<std::uint16_t> DirectoryTags(const std::string& path, int page)
{
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint16_t> tags;
    const std::uint32_t off = DirectoryOffset(d, page);
    if (!off)
        return tags;
    const std::uint16_t n = U16(d, off);
    // An entry counts only when all its 12 bytes are in the file, so a cut-off directory yields
    // the tags before the cut. Tags keep their file order.
    for (std::uint16_t i = 0; i < n && off + 2 + 12u * (i + 1u) <= d.size(); ++i)
        tags.push_back(U16(d, off + 2 + 12u * i));
    return tags;
}

std::vector<std::uint8_t> TagBytes(const std::string& path, int page, std::uint16_t tag)
{
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::uint32_t off = DirectoryOffset(d, page);
    if (!off)
        return {};
    const std::uint16_t n = U16(d, off);
    for (std::uint16_t i = 0; i < n; ++i)
    {
        const std::size_t e = off + 2 + 12u * i;
        if (U16(d, e) != tag)
            continue;
        static const unsigned sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        const std::uint16_t type = U16(d, e + 2);
        const std::size_t bytes = std::size_t(U32(d, e + 4)) * (type < 13 ? sizes[type] : 1);
        // A value of up to 4 bytes sits in the entry itself, a longer one at the offset stored
        // there. One SHORT (2 bytes) is read at e + 8, three SHORTs (6 bytes) elsewhere in the
        // file.
        const std::size_t at = bytes <= 4 ? e + 8 : U32(d, e + 8);
        if (at + bytes > d.size())
            return {};
        return std::vector<std::uint8_t>(d.begin() + std::ptrdiff_t(at),
                                         d.begin() + std::ptrdiff_t(at + bytes));
    }
    return {};
}

std::string RunTool(const std::vector<std::string>& argv, int* status)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that reads its standard input gets end of file at once and cannot hang the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end has to be closed before reading; while it is open, read would never
    // report end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Output is drained before waitpid. Waiting first could deadlock, with the tool blocked on a
    // full pipe.
    while (rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int st = -1;
    if (rc == 0)
        ::waitpid(pid, &st, 0);
    // An exit code of 3 is reported as 3; a tool that did not start or was ended by a signal gives
    // -1.
    if (status)
        *status = rc == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The mask drops alpha, and colours are compared after palette lookup, so pages of different pixel
// formats can be equal.
bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < int(a.GetHeight()); ++y)
        for (int x = 0; x < int(a.GetWidth()); ++x)
            if ((a.Data().GetARGB(x, y) & 0xffffff) != (b.Data().GetARGB(x, y) & 0xffffff))
                return false;
    return true;
}

// The result lies between 0 and 255. On a 10 by 1 page, one channel of one pixel off by 30 gives
// 30 / (3 * 10) = 1.
double MeanError(const Bitmap& a, const Bitmap& b)
{
    double sum = 0;
    for (int y = 0; y < int(a.GetHeight()); ++y)
        for (int x = 0; x < int(a.GetWidth()); ++x)
        {
            const ARGB p = a.Data().GetARGB(x, y), q = b.Data().GetARGB(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
        }
    return sum / (3.0 * a.GetWidth() * a.GetHeight());
}

// A folder that cannot be opened is skipped. If dir is the private temporary folder itself, its
// names are listed twice.
std::vector<std::string> TempLeftovers(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& folder : {files::PrivateTempFolder(), dir})
    {
        DIR* d = ::opendir(folder.c_str());
        if (!d)
            continue;
        while (dirent* e = ::readdir(d))
        {
            const std::string name = e->d_name;
            if (name.rfind("IMG", 0) == 0 || name.rfind(".IMG", 0) == 0)
                found.push_back(folder + "/" + name);
        }
        ::closedir(d);
    }
    return found;
}
