/*
 * Turns page sizes, resolutions and window or printer areas into whole-pixel sizes and scroll
 * values. DisplaySize settles the fit mode, works out both sides in long double at the page's
 * physical aspect where the mode asks for it, and leaves the cut to bitmap size and the conversion
 * to int to Limit. PrintSize fits in the same way but clamps to the printable area instead, while
 * PreviewSize needs no resolution and stays in 64-bit integers. No state is kept between calls, so
 * order does not matter.
 */
#include "viewer/FitGeometry.h"

#include <algorithm>
#include <cmath>

namespace fit
{

namespace
{

// Resolutions of a page as used for its aspect: both 1 when either is unusable.
void EffectiveResolution(const CPageMetrics& page, long double& xRes, long double& yRes)
{
    xRes = page.m_dXRes;
    yRes = page.m_dYRes;
    // The negated comparisons also catch NaN. One bad axis resets both, since a ratio such as 300
    // to 1 would distort the page.
    if (!(xRes > 0) || !(yRes > 0) || !std::isfinite(xRes) || !std::isfinite(yRes))
        xRes = yRes = 1;
}

// Truncation towards zero that is not fooled by a quotient one rounding step
// below a whole number (816 must not come out as 815.999...).
// Values stay long double until Limit, so that sizes far beyond any integer
// type keep their aspect.
long double Truncate(long double value)
{
    // NaN, zero and negatives become 0; positive infinity passes through, and Limit later turns it
    // into an empty size.
    if (!(value > 0) || !std::isfinite(value))
        return value > 0 ? value : 0;
    // The tolerance grows with the value: at 816 it is about 0.0000008, enough to lift
    // 815.9999999999 to 816 but not 815.99.
    return std::floor(value + 1e-9L * std::max<long double>(1, value));
}

long double Round(long double value)
{
    if (!(value > 0) || !std::isfinite(value))
        return value > 0 ? value : 0;
    return std::floor(value + 0.5L);
}

// Shrinks w x h, keeping its aspect, until it fits the bitmap limits; a side
// that would vanish keeps one pixel.
wxSize Limit(long double w, long double h)
{
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return wxSize(0, 0);
    // The smallest ratio wins, so one factor satisfies all three limits. 65534 x 1000 is halved by
    // its width to 32767 x 500.
    long double factor = 1;
    factor = std::min(factor, kMaxDisplaySide / w);
    factor = std::min(factor, kMaxDisplaySide / h);
    long double area = w * h;
    // Both sides shrink, hence the root: 16384 x 16384 has four times the allowed area and is
    // scaled by 0.5 to 8192 x 8192.
    if (area > kMaxDisplayArea)
        factor = std::min(factor, std::sqrt(kMaxDisplayArea / area));
    if (factor < 1)
    {
        w = std::floor(w * factor);
        h = std::floor(h * factor);
    }
    w = std::clamp<long double>(w, 1, kMaxDisplaySide);
    h = std::clamp<long double>(h, 1, kMaxDisplaySide);
    return wxSize(static_cast<int>(w), static_cast<int>(h));
}

} // namespace

int NormalizeFitMode(int stored)
{
    return stored >= 0 && stored < kFitModeCount ? stored : kBestFit;
}

int NormalizeScaleAlgorithm(int stored)
{
    switch (stored)
    {
    case kBilinear:
    case kBicubic:
    case kNearestNeighbor:
    case kHighQualityBilinear:
    case kHighQualityBicubic:
        return stored;
    default:
        return kDefaultScaleAlgorithm;
    }
}

wxImageResizeQuality ResizeQuality(int algorithm, bool bShrinking)
{
    switch (NormalizeScaleAlgorithm(algorithm))
    {
    case kNearestNeighbor:
        return wxIMAGE_QUALITY_NEAREST;
    case kBilinear:
        return wxIMAGE_QUALITY_BILINEAR;
    case kBicubic:
        return wxIMAGE_QUALITY_BICUBIC;
    case kHighQualityBicubic:
        // Averaging only makes sense when several source pixels fall on one; enlarging uses plain
        // interpolation.
        return bShrinking ? wxIMAGE_QUALITY_BOX_AVERAGE : wxIMAGE_QUALITY_BICUBIC;
    case kHighQualityBilinear:
    default:
        return bShrinking ? wxIMAGE_QUALITY_BOX_AVERAGE : wxIMAGE_QUALITY_BILINEAR;
    }
}

wxSize DisplaySize(int mode, const CPageMetrics& page, const wxSize& client,
                   const wxSize& screenDpi)
{
    const long long imgW = page.m_Size.x;
    const long long imgH = page.m_Size.y;
    if (imgW <= 0 || imgH <= 0)
        return wxSize(0, 0);
    long double xRes, yRes;
    EffectiveResolution(page, xRes, yRes);
    const long long cw = std::max(0, client.x);
    const long long ch = std::max(0, client.y);

    // Height of the page drawn w pixels wide, and width drawn h pixels high,
    // at the page's physical aspect.
    auto heightFor = [&](long double w) { return Truncate(w * imgH * xRes / (imgW * yRes)); };
    // The inverse of heightFor. 1000 x 500 pixels at 200 x 100 dpi are 5 inches square, so a
    // height of 400 gives a width of 400.
    auto widthFor = [&](long double h) { return Truncate(h * imgW * yRes / (imgH * xRes)); };

    long double w = 0, h = 0;
    switch (NormalizeFitMode(mode))
    {
    case kBestFit:
        if (cw == 0 || ch == 0)
            return wxSize(0, 0);
        w = cw;
        h = heightFor(cw);
        // Width is tried first. A 1700 x 2200 page with equal resolutions in a 1000 x 1000 client
        // would be 1294 high, so the height becomes 1000 and the width 772.
        if (h > ch)
        {
            h = ch;
            w = widthFor(ch);
        }
        break;
    case kFitToWidth:
        if (cw == 0)
            return wxSize(0, 0);
        w = cw;
        h = heightFor(cw);
        break;
    case kFitToHeight:
        if (ch == 0)
            return wxSize(0, 0);
        h = ch;
        w = widthFor(ch);
        break;
    case kActualSize:
    {
        long double dpiX = screenDpi.x > 0 ? screenDpi.x : 96;
        long double dpiY = screenDpi.y > 0 ? screenDpi.y : 96;
        // 1700 pixels at 200 dpi on a 96 dpi screen give 816. With an unusable resolution, taken
        // as 1, 100 pixels become 9600, and Limit may have to shrink the result.
        w = Round(imgW * (dpiX / xRes));
        h = Round(imgH * (dpiY / yRes));
        break;
    }
    case kPixelToPixel:
        w = imgW;
        h = imgH;
        break;
    }
    // Truncation can leave 0 for a very thin page, which Limit would take for an empty one.
    return Limit(std::max<long double>(w, 1), std::max<long double>(h, 1));
}

wxSize PreviewSize(const wxSize& image, const wxSize& client)
{
    const long long imgW = image.x, imgH = image.y;
    const long long cw = client.x, ch = client.y;
    if (imgW <= 0 || imgH <= 0 || cw <= 0 || ch <= 0)
        return wxSize(0, 0);
    long long w = cw;
    long long h = cw * imgH / imgW;
    if (h > ch)
    {
        h = ch;
        w = ch * imgW / imgH;
    }
    return wxSize(static_cast<int>(std::max<long long>(w, 1)),
                  static_cast<int>(std::max<long long>(h, 1)));
}

int CentreMargin(int client, int display)
{
    // Widened before subtracting, so extreme int values cannot overflow.
    long long free = static_cast<long long>(client) - display;
    return free > 0 ? static_cast<int>(free / 2) : 0;
}

int ScrollMaximum(int display, int client)
{
    long long max = static_cast<long long>(display) - client;
    // The upper bound matters for a negative client, which would otherwise push the range past the
    // page itself.
    return static_cast<int>(std::clamp<long long>(max, 0, display > 0 ? display : 0));
}

int ScrollLineStep(int size)
{
    // The added 1 keeps the step from being 0 on short pages; a size of 800 gives 51.
    return std::max(size, 0) / 16 + 1;
}

int ScrollPageStep(int size)
{
    return std::max(size, 0) / 8 + 1;
}

int ScrollPosition(EScrollRequest request, int position, int size, int maximum, int thumb)
{
    long long pos = position;
    switch (request)
    {
    case kScrollLineUp:
        pos -= ScrollLineStep(size);
        break;
    case kScrollLineDown:
        pos += ScrollLineStep(size);
        break;
    case kScrollPageUp:
        pos -= ScrollPageStep(size);
        break;
    case kScrollPageDown:
        pos += ScrollPageStep(size);
        break;
    case kScrollThumb:
        pos = thumb;
        break;
    case kScrollTop:
        pos = 0;
        break;
    case kScrollBottom:
        pos = maximum;
        break;
    // The position is still clamped below, so it moves if the maximum has shrunk beneath it.
    case kScrollEnd:
        break;
    }
    return static_cast<int>(std::clamp<long long>(pos, 0, std::max(maximum, 0)));
}

wxSize PrintSize(const CPageMetrics& page, const wxSize& printable, const wxSize& printerDpi)
{
    const long long imgW = page.m_Size.x, imgH = page.m_Size.y;
    const long long pw = printable.x, ph = printable.y;
    if (imgW <= 0 || imgH <= 0 || pw <= 0 || ph <= 0)
        return wxSize(0, 0);
    long double xRes, yRes;
    EffectiveResolution(page, xRes, yRes);
    long double dpiX = printerDpi.x > 0 ? printerDpi.x : 1;
    long double dpiY = printerDpi.y > 0 ? printerDpi.y : 1;
    // As with page resolutions, one missing value discards both; only their ratio affects the fit.
    if (printerDpi.x <= 0 || printerDpi.y <= 0)
        dpiX = dpiY = 1;
    // The page's extent in device pixels at its physical size, up to a common factor.
    const long double devW = imgW / xRes * dpiX;
    const long double devH = imgH / yRes * dpiY;
    long double w = pw;
    // 1700 x 2200 at 200 dpi on a 600 dpi printer is 5100 x 6600. In a printable 4800 x 6000 the
    // height would be 6211, so it becomes 6000 and the width 4636.
    long double h = Truncate(pw * devH / devW);
    if (h > ph)
    {
        h = ph;
        w = Truncate(ph * devW / devH);
    }
    w = std::clamp<long double>(w, 1, pw);
    h = std::clamp<long double>(h, 1, ph);
    return wxSize(static_cast<int>(w), static_cast<int>(h));
}

} // namespace fit
