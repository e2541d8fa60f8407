/*
 * Joins the JPEG streams of a page's strips into one stream by moving bytes, without decoding the
 * image. Parse takes each stream apart into a CJpegParts and accepts only 8-bit SOF0 or SOF1
 * frames with a single scan. JoinJpegStrips then checks that the strips agree in all but height,
 * settles a restart interval that fits the strip boundaries, and writes tables, frame, scan header
 * and renumbered data. Output starts only after all checks have passed, so a refusal leaves
 * strJpeg empty.
 */
#include "documents/JpegStrips.h"

#include <algorithm>
#include <cstdint>

namespace
{

enum : std::uint8_t
{
    kSOF0 = 0xC0,
    kSOF1 = 0xC1,
    kDHT = 0xC4,
    kRST0 = 0xD0,
    kRST7 = 0xD7,
    kSOI = 0xD8,
    kEOI = 0xD9,
    kSOS = 0xDA,
    kDQT = 0xDB,
    kDRI = 0xDD,
    kAPP0 = 0xE0,
    kAPP15 = 0xEF,
    kCOM = 0xFE,
};

// One JPEG stream taken apart: whole segments, each with its marker.
struct CJpegParts
{
    std::string m_strTables; // DQT, DHT, APPn and COM segments, in order
    std::string m_strFrame;  // the SOF segment
    std::string m_strScan;   // the SOS segment
    std::string m_strData;   // the entropy-coded data with its restart markers
    unsigned m_uRestart = 0; // the DRI interval, 0 for none
};

// Reads a big-endian number, as JPEG stores them: bytes 0x06 0xA4 give 1700. The caller makes sure
// that at + 1 is inside the string.
unsigned U16(const std::string& s, std::size_t at)
{
    return unsigned(std::uint8_t(s[at])) << 8 | std::uint8_t(s[at + 1]);
}

// bTablesOnly: an abbreviated table stream (JPEGTables), with no frame.
bool Parse(const std::string& s, bool bTablesOnly, CJpegParts& parts)
{
    const std::size_t n = s.size();
    if (n < 4 || std::uint8_t(s[0]) != 0xFF || std::uint8_t(s[1]) != kSOI)
        return false;
    bool bFrame = false, bScan = false;
    std::size_t i = 2;
    for (;;)
    {
        if (i >= n || std::uint8_t(s[i]) != 0xFF)
            return false;
        while (i < n && std::uint8_t(s[i]) == 0xFF)
            ++i; // fill bytes
        if (i >= n)
            return false;
        const std::uint8_t marker = std::uint8_t(s[i++]);
        // The only successful way out: a stream that ends before its EOI is refused.
        if (marker == kEOI)
            return bTablesOnly ? !bFrame : bFrame && bScan;
        if (i + 2 > n)
            return false;
        // The length counts its own two bytes but not the marker, hence the minimum of 2. In
        // segment the marker comes first, which puts the payload at index 4.
        const std::size_t length = U16(s, i);
        if (length < 2 || i + length > n)
            return false;
        const std::string segment = std::string("\xFF", 1) + char(marker) + s.substr(i, length);
        i += length;
        if (marker == kSOF0 || marker == kSOF1)
        {
            // 8-bit samples only: the precision DCTDecode takes.
            if (bTablesOnly || bFrame || length < 8 || std::uint8_t(segment[4]) != 8)
                return false;
            // Height is at 5 and 6, width at 7 and 8, the component count at 9, then three bytes
            // for each component. Three components need a length of 17; this exact match lets
            // JoinJpegStrips index the sampling bytes without checks.
            const unsigned components = std::uint8_t(segment[9]);
            if (components == 0 || length != 8 + 3 * components)
                return false;
            parts.m_strFrame = segment;
            bFrame = true;
        }
        else if (marker == kDHT || marker == kDQT || (marker >= kAPP0 && marker <= kAPP15) ||
                 marker == kCOM)
            parts.m_strTables += segment;
        else if (marker == kDRI)
        {
            if (length != 4)
                return false;
            parts.m_uRestart = U16(segment, 4);
        }
        else if (marker == kSOS)
        {
            // One scan with every component: a sequential, interleaved page.
            if (!bFrame || bScan || length < 6 ||
                std::uint8_t(segment[4]) != std::uint8_t(parts.m_strFrame[9]))
                return false;
            parts.m_strScan = segment;
            bScan = true;
            // Find the end of the coded data. 0xFF 0x00 is a stuffed data byte and RST0 to RST7
            // belong to the scan; 0xFF before another value ends it. If no marker follows, j stops
            // at the last byte and the outer loop refuses the stream.
            std::size_t j = i;
            while (j + 1 < n)
            {
                if (std::uint8_t(s[j]) == 0xFF)
                {
                    const std::uint8_t next = std::uint8_t(s[j + 1]);
                    if (next == 0x00 || (next >= kRST0 && next <= kRST7))
                    {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            parts.m_strData = s.substr(i, j - i);
            i = j;
        }
        else
            return false; // progressive, lossless, arithmetic coding, DNL ...
    }
}

} // namespace

bool JoinJpegStrips(const std::string& strTables, const std::vector<std::string>& strips,
                    unsigned uRowsPerStrip, unsigned uHeight, std::string& strJpeg)
{
    strJpeg.clear();
    CJpegParts tables;
    if (strips.empty() || uHeight == 0 || uHeight > 0xFFFF ||
        (!strTables.empty() && !Parse(strTables, true, tables)))
        return false;
    std::vector<CJpegParts> parts(strips.size());
    for (std::size_t i = 0; i < strips.size(); ++i)
        if (!Parse(strips[i], false, parts[i]))
            return false;
    const CJpegParts& first = parts.front();
    // The frames may differ only in their height (bytes 5 and 6).
    auto frameWithoutHeight = [](const std::string& frame)
    { return frame.substr(0, 5) + frame.substr(7); };
    for (const CJpegParts& part : parts)
        if (frameWithoutHeight(part.m_strFrame) != frameWithoutHeight(first.m_strFrame) ||
            part.m_strScan != first.m_strScan || part.m_strTables != first.m_strTables ||
            part.m_uRestart != first.m_uRestart)
            return false;

    unsigned restart = first.m_uRestart;
    if (strips.size() > 1)
    {
        const std::string& frame = first.m_strFrame;
        const unsigned width = U16(frame, 7);
        const unsigned components = std::uint8_t(frame[9]);
        unsigned maxH = 1, maxV = 1;
        for (unsigned c = 0; c < components; ++c)
        {
            // The high four bits are the horizontal factor, the low four the vertical one: 0x22
            // gives units of 16 by 16 pixels.
            const std::uint8_t sampling = std::uint8_t(frame[11 + 3 * c]);
            maxH = std::max(maxH, unsigned(sampling >> 4));
            maxV = std::max(maxV, unsigned(sampling & 15));
        }
        // A scan of one component codes single blocks.
        const unsigned mcuWidth = components > 1 ? 8 * maxH : 8;
        const unsigned mcuHeight = components > 1 ? 8 * maxV : 8;
        if (width == 0 || uRowsPerStrip == 0 || uRowsPerStrip % mcuHeight != 0)
            return false;
        // Units in a full strip, the width rounded up: 1700 pixels at 16 per unit give 107, and 16
        // rows make one row of them.
        const unsigned long mcus =
            (width + mcuWidth - 1) / mcuWidth * (unsigned long)(uRowsPerStrip / mcuHeight);
        // Strips without an interval become one interval each. The cap keeps a huge count from
        // wrapping in the conversion, so that the next test refuses it.
        if (restart == 0)
            restart = unsigned(std::min<unsigned long>(mcus, 0x10000));
        // A marker may stand between strips only where an interval ends: of 107 units, an interval
        // of 107 passes and one of 50 does not.
        if (restart == 0 || restart > 0xFFFF || mcus % restart != 0)
            return false;
    }

    // The page's tables come first, so a strip's own table with the same number replaces them.
    strJpeg = std::string("\xFF", 1) + char(kSOI) + tables.m_strTables + first.m_strTables;
    if (restart != 0)
    {
        strJpeg += std::string("\xFF", 1) + char(kDRI) + std::string("\0\4", 2) +
                   char(restart >> 8) + char(restart & 0xFF);
    }
    std::string frame = first.m_strFrame;
    frame[5] = char(uHeight >> 8);
    frame[6] = char(uHeight & 0xFF);
    strJpeg += frame + first.m_strScan;
    unsigned next = 0; // the number of the next restart marker, modulo 8
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const std::string& data = parts[i].m_strData;
        for (std::size_t j = 0; j < data.size(); ++j)
        {
            strJpeg += data[j];
            // Only the marker's number changes. If strip one holds RST0, the joint after it is
            // RST1 and the RST0 inside strip two becomes RST2.
            if (std::uint8_t(data[j]) == 0xFF && j + 1 < data.size() &&
                std::uint8_t(data[j + 1]) >= kRST0 && std::uint8_t(data[j + 1]) <= kRST7)
            {
                strJpeg += char(kRST0 + (next++ & 7));
                ++j;
            }
        }
        // No restart marker after the last strip: EOI follows there.
        if (i + 1 < parts.size())
            strJpeg += std::string("\xFF", 1) + char(kRST0 + (next++ & 7));
    }
    strJpeg += std::string("\xFF", 1) + char(kEOI);
    return true;
}
