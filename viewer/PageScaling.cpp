#include "viewer/PageScaling.h"

#include "platform/imaging/ImageData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using imaging::ImageData;

namespace
{

// The most threads one page is scaled by.
constexpr std::size_t kMaxBands = 4;

// Rows of the page turned into red, green, blue bytes on demand. The last few
// are kept: neighbouring output rows share source rows, and the bicubic filter
// needs four at once.
class CRowSource
{
  public:
    explicit CRowSource(const ImageData& page) : m_Page(page)
    {
        const unsigned bpp = imaging::GetPixelFormatSize(page.m_format);
        if (imaging::IsIndexedPixelFormat(page.m_format))
        {
            // Indexes beyond the palette are black, as in the toolkit image.
            m_Lut.assign(std::size_t(3) << bpp, 0);
            for (std::size_t i = 0;
                 i < (std::size_t(1) << bpp) && i < page.m_palette.Entries.size(); ++i)
            {
                const imaging::ARGB c = page.m_palette.Entries[i];
                m_Lut[3 * i] = std::uint8_t(c >> 16);
                m_Lut[3 * i + 1] = std::uint8_t(c >> 8);
                m_Lut[3 * i + 2] = std::uint8_t(c);
            }
        }
        for (auto& slot : m_Slots)
            slot.m_Rgb.resize(std::size_t(page.m_iWidth) * 3);
    }

    const std::uint8_t* Rgb(int y)
    {
        Slot* pVictim = &m_Slots[0];
        for (auto& slot : m_Slots)
        {
            if (slot.m_iRow == y)
            {
                slot.m_uUsed = ++m_uClock;
                return slot.m_Rgb.data();
            }
            if (slot.m_uUsed < pVictim->m_uUsed)
                pVictim = &slot;
        }
        Convert(y, pVictim->m_Rgb.data());
        pVictim->m_iRow = y;
        pVictim->m_uUsed = ++m_uClock;
        return pVictim->m_Rgb.data();
    }

    // The colour of palette index i (indexed pages only).
    const std::uint8_t* Colour(unsigned i) const { return &m_Lut[3 * std::size_t(i)]; }

  private:
    struct Slot
    {
        int m_iRow = -1;
        unsigned long m_uUsed = 0;
        std::vector<std::uint8_t> m_Rgb;
    };

    void Convert(int y, std::uint8_t* out) const
    {
        const std::uint8_t* row = m_Page.Row(y);
        const int w = m_Page.m_iWidth;
        switch (m_Page.m_format)
        {
        case imaging::PixelFormat1bppIndexed:
            for (int x = 0; x < w; ++x, out += 3)
                std::memcpy(out, Colour((row[x >> 3] >> (7 - (x & 7))) & 1), 3);
            break;
        case imaging::PixelFormat4bppIndexed:
            for (int x = 0; x < w; ++x, out += 3)
                std::memcpy(out, Colour((x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4), 3);
            break;
        case imaging::PixelFormat8bppIndexed:
            for (int x = 0; x < w; ++x, out += 3)
                std::memcpy(out, Colour(row[x]), 3);
            break;
        case imaging::PixelFormat24bppRGB:
            for (int x = 0; x < w; ++x, out += 3, row += 3)
            {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
            break;
        default: // 32 bits without alpha
            for (int x = 0; x < w; ++x, out += 3, row += 4)
            {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
            break;
        }
    }

    const ImageData& m_Page;
    std::vector<std::uint8_t> m_Lut;
    std::array<Slot, 4> m_Slots;
    unsigned long m_uClock = 0;
};

// The source pixels that output pixel d of n averages over a source of
// length old: those that meet [d, d + 1) scaled back, at least one. Whole
// numbers: a boundary that falls on a pixel edge must not move by a rounding.
struct Box
{
    int m_iFirst;
    int m_iLast;
};

std::vector<Box> BoxSpans(int n, int old)
{
    std::vector<Box> boxes(static_cast<std::size_t>(n));
    for (long long d = 0; d < n; ++d)
    {
        const int first = int(std::min<long long>(d * old / n, old - 1));
        const int last = int(std::min<long long>(((d + 1) * old + n - 1) / n - 1, old - 1));
        boxes[std::size_t(d)] = {first, std::max(first, last)};
    }
    return boxes;
}

// x / n rounded down by a multiplication, exact for x < 2^32 / n: the sums
// of a box of n pixels of up to 255 stay below that for n up to 4096. The
// factors are worked out once per box size.
class CDivider
{
  public:
    unsigned char Divide(std::uint64_t x, std::uint64_t n)
    {
        if (n > kMaxFast)
            return (unsigned char)(x / n);
        if (m_Factors.size() <= n)
            m_Factors.resize(n + 1, 0);
        std::uint64_t& factor = m_Factors[n];
        if (!factor)
            factor = (std::uint64_t(1) << 32) / n + 1;
        return (unsigned char)((x * factor) >> 32);
    }

  private:
    static constexpr std::uint64_t kMaxFast = 4096;
    std::vector<std::uint64_t> m_Factors;
};

// True when every colour of an indexed page is a grey: one channel then
// stands for all three.
bool IsGreyPalette(const ImageData& page)
{
    if (!imaging::IsIndexedPixelFormat(page.m_format))
        return false;
    const std::size_t indexes = std::size_t(1) << imaging::GetPixelFormatSize(page.m_format);
    if (page.m_palette.Entries.size() < indexes)
        return false; // indexes without a colour are black, still grey, but rare
    for (imaging::ARGB c : page.m_palette.Entries)
        if (((c >> 16) & 0xff) != ((c >> 8) & 0xff) || ((c >> 8) & 0xff) != (c & 0xff))
            return false;
    return true;
}

// Box averages of 1-bit pages. The rows of a box are added up eight columns
// at a time (every byte adds 0 or 1 to eight 8-bit lanes of a word); the set
// pixels of a column box are then the sum of its lanes, taken by one
// multiplication per word while no word can hold more than 255 in all.
void BoxBlackAndWhite(const ImageData& page, const std::vector<Box>& rows,
                      const std::vector<Box>& cols, const CRowSource& source, unsigned char* dst)
{
    static const std::array<std::uint64_t, 256> spread = []
    {
        std::array<std::uint64_t, 256> table{};
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k)
                if (b & (0x80u >> k))
                    table[b] |= std::uint64_t(1) << (8 * k);
        return table;
    }();
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    // Eight lanes of at most 31 stay below 256 in all.
    constexpr int kRowsPerPass = 31;

    // Each column box as the words of lanes it takes and the lanes it takes of
    // its first and last word.
    struct Columns
    {
        std::size_t m_uFirst, m_uLast, m_uWidth;
        std::uint64_t m_uFirstMask, m_uLastMask;
    };
    std::vector<Columns> boxes;
    std::size_t widest = 0;
    for (const Box& c : cols)
    {
        Columns box;
        box.m_uFirst = std::size_t(c.m_iFirst) / 8;
        box.m_uLast = std::size_t(c.m_iLast) / 8;
        box.m_uWidth = std::size_t(c.m_iLast - c.m_iFirst + 1);
        box.m_uFirstMask = ~std::uint64_t(0) << (8 * (c.m_iFirst % 8));
        box.m_uLastMask = ~std::uint64_t(0) >> (8 * (7 - c.m_iLast % 8));
        if (box.m_uFirst == box.m_uLast)
            box.m_uFirstMask = box.m_uLastMask = box.m_uFirstMask & box.m_uLastMask;
        boxes.push_back(box);
        widest = std::max(widest, box.m_uWidth);
    }

    const std::size_t bytes = (std::size_t(page.m_iWidth) + 7) / 8;
    std::vector<std::uint64_t> lanes(bytes);
    std::vector<std::uint32_t> set(cols.size());
    const std::uint8_t* c0 = source.Colour(0);
    const std::uint8_t* c1 = source.Colour(1);
    CDivider divider;
    // The colour of a box of n pixels with k of them set, by n and k.
    std::vector<std::vector<std::uint8_t>> colours;
    std::vector<const std::uint8_t*> byWidth(widest + 1);
    std::uint64_t lastHeight = 0;
    for (const Box& r : rows)
    {
        std::fill(set.begin(), set.end(), 0);
        for (int j = r.m_iFirst; j <= r.m_iLast;)
        {
            const int end = std::min(r.m_iLast, j + kRowsPerPass - 1);
            std::fill(lanes.begin(), lanes.end(), 0);
            for (; j <= end; ++j)
            {
                const std::uint8_t* row = page.Row(j);
                for (std::size_t b = 0; b < bytes; ++b)
                    lanes[b] += spread[row[b]];
            }
            for (std::size_t k = 0; k < boxes.size(); ++k)
            {
                const Columns& box = boxes[k];
                std::uint64_t total = ((lanes[box.m_uFirst] & box.m_uFirstMask) * kOnes) >> 56;
                if (box.m_uLast != box.m_uFirst)
                {
                    for (std::size_t w = box.m_uFirst + 1; w < box.m_uLast; ++w)
                        total += (lanes[w] * kOnes) >> 56;
                    total += ((lanes[box.m_uLast] & box.m_uLastMask) * kOnes) >> 56;
                }
                set[k] += std::uint32_t(total);
            }
        }
        const std::uint64_t height = std::uint64_t(r.m_iLast - r.m_iFirst + 1);
        if (height != lastHeight)
        {
            lastHeight = height;
            for (std::size_t width = 1; width <= widest; ++width)
            {
                const std::uint64_t n = height * width;
                if (n > 4096)
                {
                    byWidth[width] = nullptr;
                    continue;
                }
                if (colours.size() <= n)
                    colours.resize(n + 1);
                std::vector<std::uint8_t>& table = colours[n];
                if (table.empty())
                    for (std::uint64_t on = 0; on <= n; ++on)
                        for (int ch = 0; ch < 3; ++ch)
                            table.push_back(divider.Divide(on * c1[ch] + (n - on) * c0[ch], n));
                byWidth[width] = table.data();
            }
        }
        for (std::size_t k = 0; k < boxes.size(); ++k)
        {
            if (const std::uint8_t* table = byWidth[boxes[k].m_uWidth])
            {
                const std::uint8_t* colour = table + 3 * std::size_t(set[k]);
                dst[0] = colour[0];
                dst[1] = colour[1];
                dst[2] = colour[2];
                dst += 3;
                continue;
            }
            const std::uint64_t n = height * boxes[k].m_uWidth;
            for (int ch = 0; ch < 3; ++ch)
                *dst++ = divider.Divide(set[k] * c1[ch] + (n - set[k]) * c0[ch], n);
        }
    }
}

// Box averages of the other pages: the sums of each column over the box's
// rows, one channel for grey pages, three otherwise.
void BoxAny(const ImageData& page, const std::vector<Box>& rows, const std::vector<Box>& cols,
            CRowSource& source, unsigned char* dst)
{
    const std::size_t w = std::size_t(page.m_iWidth);
    const bool bGrey = IsGreyPalette(page);
    const bool bDirect = !imaging::IsIndexedPixelFormat(page.m_format);
    const std::size_t step = bDirect ? imaging::GetPixelFormatSize(page.m_format) / 8 : 3;
    std::vector<std::uint8_t> greys;
    if (bGrey)
    {
        const std::size_t indexes = std::size_t(1) << imaging::GetPixelFormatSize(page.m_format);
        for (std::size_t i = 0; i < indexes; ++i)
            greys.push_back(source.Colour(unsigned(i))[0]);
    }
    const std::size_t channels = bGrey ? 1 : 3;
    CDivider divider;
    std::vector<std::uint32_t> sums(w * channels);
    for (const Box& r : rows)
    {
        std::fill(sums.begin(), sums.end(), 0);
        for (int j = r.m_iFirst; j <= r.m_iLast; ++j)
        {
            if (bGrey && page.m_format == imaging::PixelFormat8bppIndexed)
            {
                const std::uint8_t* row = page.Row(j);
                for (std::size_t x = 0; x < w; ++x)
                    sums[x] += greys[row[x]];
            }
            else if (bGrey)
            {
                const std::uint8_t* rgb = source.Rgb(j);
                for (std::size_t x = 0; x < w; ++x)
                    sums[x] += rgb[3 * x];
            }
            else if (bDirect)
            {
                // Blue, green, red in memory: summed as they lie.
                const std::uint8_t* row = page.Row(j);
                for (std::size_t x = 0; x < w; ++x, row += step)
                {
                    sums[3 * x] += row[2];
                    sums[3 * x + 1] += row[1];
                    sums[3 * x + 2] += row[0];
                }
            }
            else
            {
                const std::uint8_t* rgb = source.Rgb(j);
                for (std::size_t k = 0; k < sums.size(); ++k)
                    sums[k] += rgb[k];
            }
        }
        const std::uint64_t height = std::uint64_t(r.m_iLast - r.m_iFirst + 1);
        for (const Box& c : cols)
        {
            const std::uint64_t n = height * std::uint64_t(c.m_iLast - c.m_iFirst + 1);
            if (bGrey)
            {
                std::uint64_t total = 0;
                for (int i = c.m_iFirst; i <= c.m_iLast; ++i)
                    total += sums[std::size_t(i)];
                const unsigned char v = divider.Divide(total, n);
                *dst++ = v;
                *dst++ = v;
                *dst++ = v;
                continue;
            }
            std::uint64_t total[3] = {0, 0, 0};
            for (int i = c.m_iFirst; i <= c.m_iLast; ++i)
                for (int k = 0; k < 3; ++k)
                    total[k] += sums[3 * std::size_t(i) + std::size_t(k)];
            for (int k = 0; k < 3; ++k)
                *dst++ = divider.Divide(total[k], n);
        }
    }
}

wxImage ScaleBox(const ImageData& page, const wxSize& size)
{
    wxImage out(size.x, size.y, false);
    if (!out.IsOk())
        return out;
    const std::vector<Box> rows = BoxSpans(size.y, page.m_iHeight);
    const std::vector<Box> cols = BoxSpans(size.x, page.m_iWidth);
    // Bands of output rows are independent: a page of real size is scaled
    // by a few threads at once, each with its own rows and sums.
    const std::size_t pixels = std::size_t(page.m_iWidth) * std::size_t(page.m_iHeight);
    const std::size_t bands =
        pixels < (std::size_t(1) << 20)
            ? 1
            : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxBands);
    auto band = [&](std::size_t k)
    {
        const std::size_t first = rows.size() * k / bands;
        const std::size_t last = rows.size() * (k + 1) / bands;
        if (first == last)
            return;
        const std::vector<Box> part(rows.begin() + std::ptrdiff_t(first),
                                    rows.begin() + std::ptrdiff_t(last));
        unsigned char* dst = out.GetData() + first * std::size_t(size.x) * 3;
        CRowSource source(page);
        if (page.m_format == imaging::PixelFormat1bppIndexed)
            BoxBlackAndWhite(page, part, cols, source, dst);
        else
            BoxAny(page, part, cols, source, dst);
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < bands; ++k)
        threads.emplace_back(band, k);
    band(0);
    for (std::thread& thread : threads)
        thread.join();
    return out;
}

wxImage ScaleNearest(const ImageData& page, const wxSize& size)
{
    wxImage out(size.x, size.y, false);
    if (!out.IsOk())
        return out;
    // 16.16 fixed-point steps, as the toolkit takes them; an axis shrunk to
    // one pixel takes the middle one.
    const unsigned long dx = (static_cast<unsigned long>(page.m_iWidth) << 16) / size.x;
    const unsigned long dy = (static_cast<unsigned long>(page.m_iHeight) << 16) / size.y;
    const unsigned long x0 = size.x == 1 ? static_cast<unsigned long>(page.m_iWidth / 2) << 16 : 0;
    const unsigned long y0 = size.y == 1 ? static_cast<unsigned long>(page.m_iHeight / 2) << 16 : 0;
    std::vector<std::size_t> columns(static_cast<std::size_t>(size.x));
    for (unsigned long x = x0, i = 0; i < columns.size(); ++i, x += dx)
        columns[i] = (x >> 16) * 3;
    CRowSource source(page);
    unsigned char* dst = out.GetData();
    unsigned long y = y0;
    for (int j = 0; j < size.y; ++j, y += dy)
    {
        const std::uint8_t* rgb = source.Rgb(int(y >> 16));
        for (std::size_t column : columns)
        {
            std::memcpy(dst, rgb + column, 3);
            dst += 3;
        }
    }
    return out;
}

struct Linear
{
    std::size_t m_uFirst;
    std::size_t m_uSecond;
    double m_dWeight; // of the second
};

std::vector<Linear> LinearTaps(int n, int old)
{
    std::vector<Linear> taps(static_cast<std::size_t>(n));
    const double scale = n > 1 ? double(old - 1) / (n - 1) : 0.0;
    for (int d = 0; d < n; ++d)
    {
        const double pos = n > 1 ? d * scale : double(old - 1) / 2.0;
        const int first = std::clamp(int(pos), 0, old - 1);
        const int second = int(pos) == old - 1 ? first : std::clamp(int(pos) + 1, 0, old - 1);
        taps[std::size_t(d)] = {std::size_t(first), std::size_t(second), pos - int(pos)};
    }
    return taps;
}

wxImage ScaleBilinear(const ImageData& page, const wxSize& size)
{
    wxImage out(size.x, size.y, false);
    if (!out.IsOk())
        return out;
    const std::vector<Linear> rows = LinearTaps(size.y, page.m_iHeight);
    const std::vector<Linear> cols = LinearTaps(size.x, page.m_iWidth);
    CRowSource source(page);
    unsigned char* dst = out.GetData();
    for (const Linear& r : rows)
    {
        const std::uint8_t* top = source.Rgb(int(r.m_uFirst));
        const std::uint8_t* bottom = source.Rgb(int(r.m_uSecond));
        const double dy = r.m_dWeight, dy1 = 1.0 - dy;
        for (const Linear& c : cols)
        {
            const double dx = c.m_dWeight, dx1 = 1.0 - dx;
            for (std::size_t k = 0; k < 3; ++k)
            {
                const double p11 = top[3 * c.m_uFirst + k], p12 = top[3 * c.m_uSecond + k];
                const double p21 = bottom[3 * c.m_uFirst + k], p22 = bottom[3 * c.m_uSecond + k];
                *dst++ = (unsigned char)(dy1 * (dx1 * p11 + dx * p12) +
                                         dy * (dx1 * p21 + dx * p22) + 0.5);
            }
        }
    }
    return out;
}

struct Cubic
{
    std::array<std::size_t, 4> m_Offsets;
    std::array<double, 4> m_Weights;
};

double SplineCube(double v)
{
    return v <= 0.0 ? 0.0 : v * v * v;
}

double SplineWeight(double v)
{
    return (SplineCube(v + 2) - 4 * SplineCube(v + 1) + 6 * SplineCube(v) - 4 * SplineCube(v - 1)) /
           6;
}

std::vector<Cubic> CubicTaps(int n, int old)
{
    std::vector<Cubic> taps(static_cast<std::size_t>(n));
    for (int d = 0; d < n; ++d)
    {
        const double pos = n > 1 ? double(d) * (double(old - 1) / (n - 1)) : double(old - 1) / 2.0;
        const double frac = pos - int(pos);
        Cubic& tap = taps[std::size_t(d)];
        for (int k = -1; k <= 2; ++k)
        {
            tap.m_Offsets[std::size_t(k + 1)] = pos + k < 0.0    ? 0
                                                : pos + k >= old ? std::size_t(old - 1)
                                                                 : std::size_t(pos + k);
            tap.m_Weights[std::size_t(k + 1)] = SplineWeight(k - frac);
        }
    }
    return taps;
}

wxImage ScaleBicubic(const ImageData& page, const wxSize& size)
{
    wxImage out(size.x, size.y, false);
    if (!out.IsOk())
        return out;
    const std::vector<Cubic> rows = CubicTaps(size.y, page.m_iHeight);
    const std::vector<Cubic> cols = CubicTaps(size.x, page.m_iWidth);
    CRowSource source(page);
    unsigned char* dst = out.GetData();
    for (const Cubic& r : rows)
    {
        std::array<const std::uint8_t*, 4> lines;
        for (std::size_t k = 0; k < 4; ++k)
            lines[k] = source.Rgb(int(r.m_Offsets[k]));
        for (const Cubic& c : cols)
        {
            double sum[3] = {0, 0, 0};
            for (std::size_t k = 0; k < 4; ++k)
                for (std::size_t i = 0; i < 4; ++i)
                {
                    const double weight = r.m_Weights[k] * c.m_Weights[i];
                    const std::uint8_t* p = lines[k] + 3 * c.m_Offsets[i];
                    for (std::size_t ch = 0; ch < 3; ++ch)
                        sum[ch] += p[ch] * weight;
                }
            for (double s : sum)
                *dst++ = (unsigned char)std::clamp(s + 0.5, 0.0, 255.0);
        }
    }
    return out;
}

} // namespace

bool CanScalePage(const ImageData& page)
{
    switch (page.m_format)
    {
    case imaging::PixelFormat1bppIndexed:
    case imaging::PixelFormat4bppIndexed:
    case imaging::PixelFormat8bppIndexed:
    case imaging::PixelFormat24bppRGB:
    case imaging::PixelFormat32bppRGB:
        return page.m_iWidth > 0 && page.m_iHeight > 0 &&
               page.m_pixels.size() >= std::size_t(page.m_iStride) * std::size_t(page.m_iHeight);
    default:
        return false;
    }
}

wxImage ScalePage(const ImageData& page, const wxSize& size, wxImageResizeQuality quality)
{
    if (!CanScalePage(page) || size.x <= 0 || size.y <= 0)
        return wxImage();
    // At its own size the page is only converted (the bicubic spline would
    // blur it; the toolkit does not resample then either).
    if (size.x == page.m_iWidth && size.y == page.m_iHeight)
        return ScaleNearest(page, size);
    // High quality averages boxes only when both axes shrink.
    if (quality == wxIMAGE_QUALITY_HIGH)
        quality = size.x < page.m_iWidth && size.y < page.m_iHeight ? wxIMAGE_QUALITY_BOX_AVERAGE
                                                                    : wxIMAGE_QUALITY_BICUBIC;
    // Nearest neighbour by a whole factor on both axes is the toolkit's
    // plain block average.
    if (quality == wxIMAGE_QUALITY_NEAREST && page.m_iWidth % size.x == 0 &&
        page.m_iHeight % size.y == 0)
        quality = wxIMAGE_QUALITY_BOX_AVERAGE;
    switch (quality)
    {
    case wxIMAGE_QUALITY_BOX_AVERAGE:
        return ScaleBox(page, size);
    case wxIMAGE_QUALITY_BILINEAR:
        return ScaleBilinear(page, size);
    case wxIMAGE_QUALITY_BICUBIC:
        return ScaleBicubic(page, size);
    default:
        return ScaleNearest(page, size);
    }
}
