/*
 * Prepares one scanned bitmap in memory for the page writer and returns it as a CMultiPageBitmap
 * with resolution and text tags. ProcessImage leads the way: it checks the header against the
 * block size, filters a 1-bit page or swaps the colours of a 24-bit one, turns top-down rows over,
 * then builds and tags the image. The pixel steps work inside the caller's block, so a second run
 * on the same colour block would swap its colours back. The progress popup may be kept from page
 * to page until EndRun, and the artist name is looked up once per object.
 */
#include "scanning/ImagePreparation.h"

#include "controls/ProgressPopup.h"
#include "core/DebugLog.h"
#include "core/Profile.h"
#include "core/Version.h"
#include "documents/MultiPageBitmap.h"
#include "resources/Resources.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using imaging::BITMAPINFOHEADER;

namespace
{

// Bitmap rows are padded to whole 4-byte units: 1700 pixels of 1 bit give (1700 + 31) / 32 = 54
// units, or 216 bytes.
std::size_t RowBytes(int iBitCount, int iWidth)
{
    // 64-bit arithmetic: a hostile header must not wrap around.
    std::uint64_t bits = std::uint64_t(iBitCount) * std::uint64_t(iWidth);
    return std::size_t(((bits + 31) / 32) * 4);
}

// A big-endian word as a native one and back (the swap is its own inverse).
std::uint64_t FromBigEndian(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(word);
    return word;
}

} // namespace

CScannedImageLayout GetScannedImageLayout(const BITMAPINFOHEADER* pHeader, std::size_t uBlockSize)
{
    CScannedImageLayout layout;
    // The block size is tested before biSize is read, since a shorter block may not contain that
    // field. Larger header variants are refused because the pixel offset below assumes exactly 40
    // bytes.
    if (!pHeader || uBlockSize < sizeof(BITMAPINFOHEADER) || pHeader->biSize != 40)
        return layout;
    int iBits = pHeader->biBitCount;
    if (iBits != 1 && iBits != 4 && iBits != 8 && iBits != 24 && iBits != 32)
        return layout;
    // A negative height means top-down rows and is accepted, but INT32_MIN has no positive
    // counterpart and std::abs below would overflow on it.
    if (pHeader->biCompression != imaging::BI_RGB || pHeader->biWidth <= 0 ||
        pHeader->biHeight == 0 || pHeader->biHeight == INT32_MIN || pHeader->biWidth > 1000000)
        return layout;
    std::size_t uEntries = 0;
    if (iBits <= 8)
    {
        std::size_t uMax = std::size_t(1) << iBits;
        // A count of 0 stands for the full palette: a 1-bit image then has 2 entries, 8 palette
        // bytes, and its pixels start at byte 48.
        uEntries = pHeader->biClrUsed ? pHeader->biClrUsed : uMax;
        if (uEntries > uMax)
            return layout;
    }
    layout.uPaletteBytes = uEntries * 4;
    layout.iWidth = pHeader->biWidth;
    layout.iHeight = std::abs(pHeader->biHeight);
    layout.uStride = RowBytes(iBits, layout.iWidth);
    layout.uBitsOffset = sizeof(BITMAPINFOHEADER) + layout.uPaletteBytes;
    // For 1700 x 2200 pixels of 1 bit this is 48 + 216 x 2200 = 475248 bytes. A larger block is
    // accepted; a smaller one leaves bValid false although the other fields are filled in.
    std::uint64_t need = std::uint64_t(layout.uBitsOffset) +
                         std::uint64_t(layout.uStride) * std::uint64_t(layout.iHeight);
    layout.bValid = need <= uBlockSize;
    return layout;
}

// Reverses the row order in place and makes the height positive. It does so whatever the sign was,
// so a bottom-up image passed here would end upside down; ProcessImage calls it only for a
// negative height. The header must have passed GetScannedImageLayout, as no block size is known
// here.
bool FlipVertical(BITMAPINFOHEADER* pHeader)
{
    if (!pHeader)
        return true;
    GetDebugLog().Write("FlipVertical::lpbi->biHeight=%ld", long(pHeader->biHeight));
    pHeader->biHeight = std::abs(pHeader->biHeight);
    GetDebugLog().Write("FlipVertical::lpbi->biHeight=%ld", long(pHeader->biHeight));
    std::size_t uLine = (std::size_t(pHeader->biBitCount) * std::size_t(pHeader->biWidth) + 7) / 8;
    // Rounding to bytes and then to 4 gives the same stride as RowBytes: 1700 bits make 213 bytes,
    // then 216.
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
    // Rows are exchanged in place, through a small buffer a piece at a time
    // (a byte at a time is several times slower), so nothing is allocated.
    std::uint8_t buffer[512];
    // Half the rows are enough, since each step places two: of 5 rows, 0 and 4 then 1 and 3 are
    // exchanged, and row 2 stays.
    for (long i = 0; i < lRows / 2; ++i)
    {
        std::uint8_t* pTop = pRows + std::size_t(i) * uStride;
        std::uint8_t* pBottom = pRows + std::size_t(lRows - 1 - i) * uStride;
        // A row of 1300 bytes goes in pieces of 512, 512 and 276.
        for (std::size_t at = 0; at < uStride; at += sizeof buffer)
        {
            const std::size_t n = std::min(sizeof buffer, uStride - at);
            std::memcpy(buffer, pTop + at, n);
            std::memcpy(pTop + at, pBottom + at, n);
            std::memcpy(pBottom + at, buffer, n);
        }
    }
    return true;
}

// Moves three bytes per pixel, so it fits 24-bit layouts only. Each row starts from the stride,
// which leaves the padding alone.
void SwapRedAndBlue(const CScannedImageLayout& layout, std::uint8_t* pBits)
{
    for (int y = 0; y < layout.iHeight; ++y)
    {
        std::uint8_t* p = pBits + std::size_t(y) * layout.uStride;
        for (int x = 0; x < layout.iWidth; ++x, p += 3)
            std::swap(p[0], p[2]);
    }
}

// Gives each inner pixel the majority value of its 3 x 3 neighbourhood, which removes lone specks
// and fills lone holes. The first and last rows and the outermost columns stay as they are. The
// progress callback is asked before each inner row; when it returns false the function does too,
// with pBits still unchanged.
bool ApplyMedianFilter(const CScannedImageLayout& layout, std::uint8_t* pBits,
                       const MedianProgress& progress)
{
    const int w = layout.iWidth;
    const int h = layout.iHeight;
    if (h < 3)
        return true;
    // Rows as 64-pixel words, the first pixel in the highest bit, pixels
    // beyond the width 0. The filter works on whole words: for 0/1 values the
    // median of nine is 1 exactly when five or more are 1, and that count is
    // taken by a fixed network of adders on all 64 pixels of a word at once.
    const std::size_t words = (std::size_t(w) + 63) / 64;
    const std::size_t bytes = (std::size_t(w) + 7) / 8;
    // For a width of 70 the last word holds 6 pixels, so its top 6 bits are set. A full last word
    // is handled apart because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t lastMask = w % 64 ? ~std::uint64_t(0) << (64 - w % 64) : ~std::uint64_t(0);
    // Whole words of a row are read and written as big-endian 64-bit values;
    // the bytes of the last word are taken one by one (the row may end
    // inside it).
    const std::size_t wholeWords = bytes / 8;
    std::vector<std::uint64_t> source(words * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
    {
        const std::uint8_t* pRow = pBits + std::size_t(y) * layout.uStride;
        std::uint64_t* pOut = source.data() + std::size_t(y) * words;
        for (std::size_t k = 0; k < wholeWords; ++k)
        {
            std::uint64_t word;
            std::memcpy(&word, pRow + 8 * k, 8);
            pOut[k] = FromBigEndian(word);
        }
        // With a width of 70 there is one whole word and byte 8 remains; it is shifted by 56 into
        // the top of word 1.
        for (std::size_t b = 8 * wholeWords; b < bytes; ++b)
            pOut[b / 8] |= std::uint64_t(pRow[b]) << (56 - 8 * (b % 8));
        pOut[words - 1] &= lastMask;
    }
    // Results go to a copy, because each row must see its neighbours unfiltered; in place, a
    // changed row would affect the one below.
    std::vector<std::uint64_t> target(source);

    // The outermost columns keep their values.
    std::vector<std::uint64_t> edges(words, 0);
    edges[0] |= std::uint64_t(1) << 63;
    // For a width of 70 the last column is 69: word 1, bit 63 - 5 = 58.
    edges[std::size_t(w - 1) / 64] |= std::uint64_t(1) << (63 - (w - 1) % 64);
    // Per word of a row: the sum of the three rows' pixels, in two bit planes.
    std::vector<std::uint64_t> sum0(words + 2, 0), sum1(words + 2, 0);
    for (int y = 1; y < h - 1; ++y)
    {
        if (progress && !progress())
            return false;
        const std::uint64_t* pAbove = source.data() + std::size_t(y - 1) * words;
        const std::uint64_t* pHere = pAbove + words;
        const std::uint64_t* pBelow = pHere + words;
        for (std::size_t k = 0; k < words; ++k)
        {
            // For each column, sum0 holds the ones and sum1 the twos: pixels 1, 1, 0 give 0 and 1,
            // which is 2. Storing at k + 1 leaves a zero word at both ends, so the first and last
            // words have neighbours to read.
            const std::uint64_t a = pAbove[k], b = pHere[k], c = pBelow[k];
            sum0[k + 1] = a ^ b ^ c;
            sum1[k + 1] = (a & b) | (c & (a ^ b));
        }
        std::uint64_t* pOut = target.data() + std::size_t(y) * words;
        for (std::size_t k = 0; k < words; ++k)
        {
            // The column sums of the left and right neighbours of each pixel.
            const std::uint64_t c0 = sum0[k + 1], c1 = sum1[k + 1];
            // The left neighbour of a pixel is the next higher bit, so a right shift lines it up;
            // the top bit comes from the lowest bit of the word before. The right neighbour works
            // the other way round.
            const std::uint64_t l0 = (c0 >> 1) | (sum0[k] << 63);
            const std::uint64_t l1 = (c1 >> 1) | (sum1[k] << 63);
            const std::uint64_t r0 = (c0 << 1) | (sum0[k + 2] >> 63);
            const std::uint64_t r1 = (c1 << 1) | (sum1[k + 2] >> 63);
            // Adding three numbers of 0 to 3 gives t0 + 2 t1 + 4 t2 + 8 t3.
            const std::uint64_t t0 = l0 ^ c0 ^ r0;
            const std::uint64_t k0 = (l0 & c0) | (r0 & (l0 ^ c0));
            const std::uint64_t u0 = l1 ^ c1 ^ r1;
            const std::uint64_t u1 = (l1 & c1) | (r1 & (l1 ^ c1));
            const std::uint64_t t1 = u0 ^ k0;
            const std::uint64_t k1 = u0 & k0;
            const std::uint64_t t2 = u1 ^ k1;
            const std::uint64_t t3 = u1 & k1;
            // Column sums of 3, 2 and 1 give t2 and t1 set, which is 6, and the pixel becomes 1.
            // Four has t2 alone and fails, while 8 and 9 are caught by t3.
            const std::uint64_t atLeastFive = t3 | (t2 & (t1 | t0));
            pOut[k] = (atLeastFive & ~edges[k]) | (pHere[k] & edges[k]);
        }
        pOut[words - 1] &= lastMask;
    }

    // The block is written only now, after all rows are done, so a cancelled filter leaves no
    // half-filtered page.
    for (int y = 0; y < h; ++y)
    {
        std::uint8_t* pRow = pBits + std::size_t(y) * layout.uStride;
        const std::uint64_t* pIn = target.data() + std::size_t(y) * words;
        for (std::size_t k = 0; k < wholeWords; ++k)
        {
            const std::uint64_t word = FromBigEndian(pIn[k]);
            std::memcpy(pRow + 8 * k, &word, 8);
        }
        for (std::size_t b = 8 * wholeWords; b < bytes; ++b)
            pRow[b] = std::uint8_t(pIn[b / 8] >> (56 - 8 * (b % 8)));
        // Clears the padding: a 70-pixel row has 9 bytes of pixels in a stride of 12, so bytes 9
        // to 11 become 0.
        std::fill(pRow + bytes, pRow + layout.uStride, 0);
    }
    return true;
}

// The field is taken as dots per inch times 254, not as pixels per metre as the header's field
// names suggest: 76200 gives 300. Zero or less gives 0, which ProcessImage replaces with the
// fallback resolution.
float DotsPerInchFromField(std::int32_t iField)
{
    if (iField <= 0)
        return 0.0f;
    // Divided in double precision, so that 300 x 254 gives 300 exactly.
    return float(double(iField) / 254.0);
}

namespace
{

// The image title GDI+ keeps as a property (the page writer does not store it).
constexpr imaging::PROPID kPropertyTagImageTitle = 800;

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string LocalDateTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // TIFF dates use colons in the date part as well; the text is 19 characters long.
    std::strftime(buffer, sizeof buffer, "%Y:%m:%d %H:%M:%S", &local);
    return buffer;
}

} // namespace

void SetTextItem(CMultiPageBitmap& bitmap, imaging::PROPID id, const std::string& text)
{
    std::vector<char> value(text.begin(), text.end());
    // The terminating zero counts in the length, so "abc" is stored as 4 bytes and an empty text
    // as 1.
    value.push_back('\0');
    imaging::PropertyItem item;
    item.id = id;
    item.length = std::uint32_t(value.size());
    item.type = imaging::PropertyTagTypeASCII;
    item.value = value.data();
    bitmap.SetPropertyItem(&item);
}

void SetDescriptionItems(CMultiPageBitmap& bitmap, const std::string& description)
{
    SetTextItem(bitmap, imaging::PropertyTagImageDescription, description);
    SetTextItem(bitmap, kPropertyTagImageTitle, description);
    SetTextItem(bitmap, imaging::PropertyTagPageName, description);
}

CImagePreparation::CImagePreparation() = default;

CImagePreparation::~CImagePreparation() = default;

void CImagePreparation::EndRun()
{
    m_pPopup.reset();
}

const wxString& CImagePreparation::GetArtist()
{
    if (!m_strArtist.empty())
        return m_strArtist;
    // The owner of the machine is the user running the program: the full
    // name of the account, else its login name.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no fixed limit, hence the default size. The strings in
    // entry point into this buffer, so it must outlive their use below.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* pResult = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pResult) == 0 && pResult)
    {
        std::string gecos = entry.pw_gecos ? entry.pw_gecos : "";
        // The full name ends at the first comma, as in "Name,Room,Phone"; without a comma the
        // whole field is taken.
        std::string name = gecos.substr(0, gecos.find(','));
        if (name.empty() && entry.pw_name)
            name = entry.pw_name;
        m_strArtist = wxString::FromUTF8(name);
    }
    // Reached with an empty name when the lookup fails, and also when the name is not valid UTF-8,
    // since FromUTF8 then returns an empty string.
    if (m_strArtist.empty())
        m_strArtist = res::EnglishString(105);
    return m_strArtist;
}

// Returns null both on failure and on Cancel; bCancelled tells the two apart.
std::unique_ptr<CMultiPageBitmap> CImagePreparation::ProcessImage(void* pDib, std::size_t uSize,
                                                                  const CScannedPageText& text,
                                                                  wxWindow* pOwner,
                                                                  bool& bCancelled)
{
    CDebugLog& log = GetDebugLog();
    bCancelled = false;
    log.Write("CTallyraPPG::ProcessImage(0x%08lx, %s, %s)",
              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pDib)),
              Utf8(text.m_strMake).c_str(), Utf8(text.m_strModel).c_str());
    if (!pDib)
        return nullptr;
    auto* pHeader = static_cast<BITMAPINFOHEADER*>(pDib);
    CScannedImageLayout layout = GetScannedImageLayout(pHeader, uSize);
    if (!layout.bValid)
    {
        log.Write("CTallyraPPG::ProcessImage::the image does not fit its block");
        return nullptr;
    }
    log.Write("palsize=%ld", long(layout.uPaletteBytes));
    log.Write("rowsize=%ld", long(layout.uStride));
    // This pointer stays right after the flip below, which exchanges rows inside the same area.
    std::uint8_t* pBits = static_cast<std::uint8_t*>(pDib) + layout.uBitsOffset;
    float fDpiX = DotsPerInchFromField(pHeader->biXPelsPerMeter);
    float fDpiY = DotsPerInchFromField(pHeader->biYPelsPerMeter);

    int iApply = ReadSetting(settings::ApplyMedianFilter, settings::kApplyMedianFilterDefault);
    log.Write("biHeight=%ld", long(layout.iHeight));
    log.Write("lpbi->bmiHeader.biHeight=%ld", long(pHeader->biHeight));
    if (iApply != 0 && pHeader->biBitCount == 1 && layout.iHeight >= 3)
    {
        const auto start = std::chrono::steady_clock::now();
        bool bShown = false;
        int iRow = 0;
        auto progress = [&]
        {
            ++iRow;
            if (!bShown)
            {
                // A filter that finishes within m_ShowPopupAfter shows no popup at all. Rows are
                // counted from the start, so a popup that appears late begins at the true
                // position.
                if (std::chrono::steady_clock::now() - start < m_ShowPopupAfter)
                    return true;
                // A popup that was cancelled belongs to the page it cancelled.
                if (!m_pPopup || m_pPopup->m_bCancelled)
                    m_pPopup = std::make_unique<CProgressPopup>();
                if (!m_pPopup->HasWindow())
                    m_pPopup->Create(pOwner, res::String(122));
                m_pPopup->RunModal(res::String(122));
                m_pPopup->SetRange(1, layout.iHeight - 1, 1);
                m_pPopup->SetText(res::String(123));
                bShown = true;
            }
            m_pPopup->SetPos(iRow);
            return m_pPopup->PumpIfDue(true) && !m_pPopup->m_bCancelled;
        };
        const bool bDone = ApplyMedianFilter(layout, pBits, progress);
        // bShown is tested first because m_pPopup may be null or left from an earlier page. A
        // cancelled popup is dropped, while one that ran through is only ended and can serve the
        // next page.
        if (bShown && m_pPopup->m_bCancelled)
            m_pPopup.reset();
        else if (bShown)
            m_pPopup->EndModal();
        if (!bDone)
        {
            bCancelled = true;
            return nullptr;
        }
    }
    else if (pHeader->biBitCount == 24)
        SwapRedAndBlue(layout, pBits);
    // Done before the image is built, so that FromBITMAPINFO gets a positive height with rows in
    // matching order.
    if (pHeader->biHeight < 0)
        FlipVertical(pHeader);

    log.Write("lpbi->bmiHeader.biSize=%ld", long(pHeader->biSize));
    log.Write("lpbi->bmiHeader.biWidth=%ld", long(pHeader->biWidth));
    log.Write("lpbi->bmiHeader.biHeight=%ld", long(pHeader->biHeight));
    log.Write("lpbi->bmiHeader.biPlanes=%d", int(pHeader->biPlanes));
    log.Write("lpbi->bmiHeader.biBitCount=%d", int(pHeader->biBitCount));
    log.Write("lpbi->bmiHeader.biCompression=%ld", long(pHeader->biCompression));
    log.Write("lpbi->bmiHeader.biSizeImage=%ld", long(pHeader->biSizeImage));
    log.Write("lpbi->bmiHeader.biXPelsPerMeter=%ld", long(pHeader->biXPelsPerMeter));
    log.Write("lpbi->bmiHeader.biYPelsPerMeter=%ld", long(pHeader->biYPelsPerMeter));
    log.Write("lpbi->bmiHeader.biClrUsed=%ld", long(pHeader->biClrUsed));
    log.Write("lpbi->bmiHeader.biClrImportant=%ld", long(pHeader->biClrImportant));

    std::unique_ptr<CMultiPageBitmap> pImage = CMultiPageBitmap::FromBITMAPINFO(
        reinterpret_cast<const imaging::BITMAPINFO*>(pHeader), pBits);
    log.Write("pImage=0x%08lx",
              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pImage.get())));
    if (!pImage)
        return nullptr;

    std::string description = Utf8(text.m_strDescription);
    SetDescriptionItems(*pImage, description);
    log.Write("pszDescription=%s", description.c_str());
    std::string software = Utf8(
        res::FormatText(res::EnglishString(1009), {res::EnglishString(105), GetVersionString()}));
    SetTextItem(*pImage, imaging::PropertyTagSoftwareUsed, software);
    log.Write("pszSoftware=%s", software.c_str());
    std::string artist = Utf8(GetArtist());
    SetTextItem(*pImage, imaging::PropertyTagArtist, artist);
    log.Write("pszArtist=%s", artist.c_str());
    std::string make = Utf8(text.m_strMake);
    SetTextItem(*pImage, imaging::PropertyTagEquipMake, make);
    log.Write("pszMake=%s", make.c_str());
    std::string model = Utf8(text.m_strModel);
    SetTextItem(*pImage, imaging::PropertyTagEquipModel, model);
    log.Write("pszModel=%s", model.c_str());
    std::string date = LocalDateTime();
    SetTextItem(*pImage, imaging::PropertyTagDateTime, date);
    log.Write("pszDate=%s", date.c_str());

    // An image without a resolution of its own takes the scanner settings'.
    if (fDpiX <= 0.0f)
        fDpiX = float(text.m_iFallbackDpiX > 0 ? text.m_iFallbackDpiX : 300);
    // Each axis falls back by itself, first to the given setting and then to 300 when that is not
    // positive.
    if (fDpiY <= 0.0f)
        fDpiY = float(text.m_iFallbackDpiY > 0 ? text.m_iFallbackDpiY : 300);
    pImage->SetResolution(fDpiX, fDpiY);
    return pImage;
}
