/*
 * Packs and unpacks the frames that cross the box's socket: five header bytes, then the data.
 * SendFrame and ReceiveFrame move one whole frame over a descriptor, while TakeFrames cuts frames
 * out of bytes the caller has already gathered. Both readers check the type byte and the length
 * before they copy any data, so a bad header cannot cause a huge allocation.
 */
#include "documents/GhostscriptBoxFrames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace gsbox
{
namespace
{

bool IsKnownType(char c)
{
    // strchr also finds the terminating NUL, so a zero byte would pass as a type without the
    // second test.
    return std::strchr("LAPISXOER", c) != nullptr && c != '\0';
}

bool ReadAll(int fd, char* p, std::size_t n)
{
    while (n > 0)
    {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed; a frame cut short is a failure, not a short result.
        if (got <= 0)
            return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

std::size_t DecodeLength(const char* p)
{
    // Read as unsigned, or a byte of 0x80 and up would be sign-extended. Bytes 05 01 00 00 give 5
    // + 256 = 261.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::size_t(u[0]) | std::size_t(u[1]) << 8 | std::size_t(u[2]) << 16 |
           std::size_t(u[3]) << 24;
}

} // namespace

bool SendFrame(int fd, char cType, const std::string& strData)
{
    if (strData.size() > kMaxFrame)
        return false;
    std::string bytes(1, cType);
    const std::size_t n = strData.size();
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((n >> shift) & 0xFF);
    bytes += strData;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0)
    {
        const ssize_t sent = ::send(fd, p, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        left -= std::size_t(sent);
    }
    return true;
}

bool ReceiveFrame(int fd, Frame& frame)
{
    char head[5];
    if (!ReadAll(fd, head, sizeof head) || !IsKnownType(head[0]))
        return false;
    const std::size_t n = DecodeLength(head + 1);
    if (n > kMaxFrame)
        return false;
    frame.m_cType = head[0];
    frame.m_strData.assign(n, '\0');
    return n == 0 || ReadAll(fd, frame.m_strData.data(), n);
}

bool TakeFrames(std::string& buffer, std::vector<Frame>& frames)
{
    std::size_t at = 0;
    bool ok = true;
    while (buffer.size() - at >= 5)
    {
        if (!IsKnownType(buffer[at]))
        {
            ok = false;
            break;
        }
        const std::size_t n = DecodeLength(buffer.data() + at + 1);
        if (n > kMaxFrame)
        {
            ok = false;
            break;
        }
        // The frame is incomplete, so its header stays in the buffer too. With 12 bytes and a
        // first length of 3, one frame takes 8 and 4 remain for the next call.
        if (buffer.size() - at - 5 < n)
            break;
        frames.push_back({buffer[at], buffer.substr(at + 5, n)});
        at += 5 + n;
    }
    // Frames ahead of a bad header are still delivered; the bad header stays in front, so another
    // call fails again.
    buffer.erase(0, at);
    return ok;
}

std::string FormatResult(bool bInstance, int iCode)
{
    return std::string(bInstance ? "1 " : "0 ") + std::to_string(iCode);
}

bool ParseResult(const std::string& strData, bool& bInstance, int& iCode)
{
    if (strData.size() < 3 || (strData[0] != '0' && strData[0] != '1') || strData[1] != ' ')
        return false;
    const char* p = strData.c_str() + 2;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long code = std::strtol(p, &end, 10);
    if (end == p || *end != '\0' || errno == ERANGE || code < INT_MIN || code > INT_MAX)
        return false;
    bInstance = strData[0] == '1';
    iCode = int(code);
    return true;
}

} // namespace gsbox
