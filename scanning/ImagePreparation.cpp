#include "scanning/ImagePreparation.h"

#include "app/DebugLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using imaging::BITMAPINFOHEADER;

namespace
{

std::size_t RowBytes(int iBitCount, int iWidth)
{
    // 64-bit arithmetic: a hostile header must not wrap around.
    std::uint64_t bits = std::uint64_t(iBitCount) * std::uint64_t(iWidth);
    return std::size_t(((bits + 31) / 32) * 4);
}

} // namespace

CScannedImageLayout GetScannedImageLayout(const BITMAPINFOHEADER* pHeader, std::size_t uBlockSize)
{
    CScannedImageLayout layout;
    if (!pHeader || uBlockSize < sizeof(BITMAPINFOHEADER) || pHeader->biSize != 40)
        return layout;
    int iBits = pHeader->biBitCount;
    if (iBits != 1 && iBits != 4 && iBits != 8 && iBits != 24 && iBits != 32)
        return layout;
    if (pHeader->biCompression != imaging::BI_RGB || pHeader->biWidth <= 0 ||
        pHeader->biHeight == 0 || pHeader->biHeight == INT32_MIN || pHeader->biWidth > 1000000)
        return layout;
    std::size_t uEntries = 0;
    if (iBits <= 8)
    {
        std::size_t uMax = std::size_t(1) << iBits;
        uEntries = pHeader->biClrUsed ? pHeader->biClrUsed : uMax;
        if (uEntries > uMax)
            return layout;
    }
    layout.uPaletteBytes = uEntries * 4;
    layout.iWidth = pHeader->biWidth;
    layout.iHeight = std::abs(pHeader->biHeight);
    layout.uStride = RowBytes(iBits, layout.iWidth);
    layout.uBitsOffset = sizeof(BITMAPINFOHEADER) + layout.uPaletteBytes;
    std::uint64_t need = std::uint64_t(layout.uBitsOffset) +
                         std::uint64_t(layout.uStride) * std::uint64_t(layout.iHeight);
    layout.bValid = need <= uBlockSize;
    return layout;
}

bool FlipVertical(BITMAPINFOHEADER* pHeader)
{
    if (!pHeader)
        return true;
    GetDebugLog().Write("FlipVertical::lpbi->biHeight=%ld", long(pHeader->biHeight));
    pHeader->biHeight = std::abs(pHeader->biHeight);
    GetDebugLog().Write("FlipVertical::lpbi->biHeight=%ld", long(pHeader->biHeight));
    std::size_t uLine = (std::size_t(pHeader->biBitCount) * std::size_t(pHeader->biWidth) + 7) / 8;
    std::size_t uStride = (uLine + 3) / 4 * 4;
    GetDebugLog().Write("FlipVertical::iLine=%ld", long(uLine));
    GetDebugLog().Write("FlipVertical::stride=%ld", long(uStride));
    std::size_t uPalette = 0;
    if (pHeader->biBitCount <= 8)
        uPalette = 4 * (pHeader->biClrUsed ? pHeader->biClrUsed : (1u << pHeader->biBitCount));
    GetDebugLog().Write("FlipVertical::palsize=%ld", long(uPalette));
    std::uint8_t* pRows = reinterpret_cast<std::uint8_t*>(pHeader) + sizeof(*pHeader) + uPalette;
    long lRows = pHeader->biHeight;
    GetDebugLog().Write("FlipVertical::rows=%ld", lRows / 2);
    // Rows are exchanged in place, so nothing needs to be allocated.
    for (long i = 0; i < lRows / 2; ++i)
    {
        std::uint8_t* pTop = pRows + std::size_t(i) * uStride;
        std::uint8_t* pBottom = pRows + std::size_t(lRows - 1 - i) * uStride;
        std::swap_ranges(pTop, pTop + uStride, pBottom);
    }
    return true;
}

void SwapRedAndBlue(const CScannedImageLayout& layout, std::uint8_t* pBits)
{
    for (int y = 0; y < layout.iHeight; ++y)
    {
        std::uint8_t* p = pBits + std::size_t(y) * layout.uStride;
        for (int x = 0; x < layout.iWidth; ++x, p += 3)
            std::swap(p[0], p[2]);
    }
}

bool ApplyMedianFilter(const CScannedImageLayout& layout, std::uint8_t* pBits,
                       const MedianProgress& progress)
{
    const int w = layout.iWidth;
    const int h = layout.iHeight;
    if (h < 3)
        return true;
    const std::size_t uPitch = (std::size_t(w) + 3) / 4 * 4;
    std::vector<std::uint8_t> source(uPitch * std::size_t(h));
    for (int y = 0; y < h; ++y)
    {
        const std::uint8_t* pRow = pBits + std::size_t(y) * layout.uStride;
        std::uint8_t* pOut = source.data() + std::size_t(y) * uPitch;
        for (int x = 0; x < w; ++x)
            pOut[x] = (pRow[x / 8] >> (7 - x % 8)) & 1;
    }
    std::vector<std::uint8_t> target(source);

    // For values of 0 and 1 the median of nine is 1 exactly when five or more
    // are 1: the sum of three column sums decides it.
    std::vector<int> columns(std::size_t(w), 0);
    for (int y = 1; y < h - 1; ++y)
    {
        if (progress && !progress())
            return false;
        const std::uint8_t* pAbove = source.data() + std::size_t(y - 1) * uPitch;
        const std::uint8_t* pHere = pAbove + uPitch;
        const std::uint8_t* pBelow = pHere + uPitch;
        for (int x = 0; x < w; ++x)
            columns[x] = pAbove[x] + pHere[x] + pBelow[x];
        std::uint8_t* pOut = target.data() + std::size_t(y) * uPitch;
        for (int x = 1; x < w - 1; ++x)
            pOut[x] = columns[x - 1] + columns[x] + columns[x + 1] >= 5 ? 1 : 0;
    }

    for (int y = 0; y < h; ++y)
    {
        std::uint8_t* pRow = pBits + std::size_t(y) * layout.uStride;
        std::fill(pRow, pRow + layout.uStride, 0);
        const std::uint8_t* pIn = target.data() + std::size_t(y) * uPitch;
        for (int x = 0; x < w; ++x)
            if (pIn[x])
                pRow[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
    return true;
}

float DotsPerInchFromField(std::int32_t iField)
{
    if (iField <= 0)
        return 0.0f;
    // Divided in double precision, so that 300 x 254 gives 300 exactly.
    return float(double(iField) / 254.0);
}
