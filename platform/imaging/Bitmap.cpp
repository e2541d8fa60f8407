/*
 * Holds one decoded image in m_image and converts, edits or copies it by pixel format. Encoded
 * input reaches it through DecodeStream, which picks a decoder by content and keeps the bytes when
 * other frames may be wanted later; SelectActiveFrame then decodes from those bytes and swaps
 * m_image. Device-independent bitmaps go to DecodeDib after their header size has been worked out.
 * LockBits hands out either the rows themselves or a converted buffer, which UnlockBits copies
 * back. Outcomes are left in m_lastStatus, which is mutable so that const getters can set it too.
 */
#include "platform/imaging/Bitmap.h"

#include "platform/imaging/ImageDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <wx/image.h>

namespace imaging
{

namespace
{

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, Status& status)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        status = FileNotFound;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The sign is tested first because a negative size cast to unsigned would pass for a huge one.
    // The second test picks the status again: a failed tellg gives Win32Error, a file above
    // kMaxImageBytes gives OutOfMemory.
    if (size < 0 || std::uint64_t(size) > kMaxImageBytes)
    {
        status = size < 0 ? Win32Error : OutOfMemory;
        return false;
    }
    in.seekg(0, std::ios::beg);
    try
    {
        bytes.resize(std::size_t(size));
    }
    catch (const std::bad_alloc&)
    {
        status = OutOfMemory;
        return false;
    }
    // An empty file skips the read and succeeds with no bytes, so it is DecodeStream that settles
    // its status.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
    {
        status = Win32Error;
        return false;
    }
    return true;
}

// The formats a lock or a rectangle clone may convert to. Indexed formats are absent, since
// CopyPixel has no way to find a palette index for a colour.
bool IsConversionTarget(PixelFormat format)
{
    return format == PixelFormat24bppRGB || format == PixelFormat32bppRGB ||
           format == PixelFormat32bppARGB;
}

// Packs a temporary ImageData view over a buffer of the lock's format.
void CopyPixel(const ImageData& from, int fx, int fy, ImageData& to, int tx, int ty)
{
    // Both callers refuse an indexed target unless the source has the same format, so the raw
    // index can be copied without looking at a palette. Other targets go through ARGB, which also
    // resolves an indexed source to its colour.
    if (IsIndexedPixelFormat(to.m_format))
        to.SetIndex(tx, ty, from.GetIndex(fx, fy));
    else
        to.SetARGB(tx, ty, from.GetARGB(fx, fy));
}

} // namespace

// Leaves no pixels and WrongState, so a user of this constructor has to set both the image and the
// status, as Clone, FromDIB and TakeImage do.
Bitmap::Bitmap()
{
    m_lastStatus = WrongState;
}

Bitmap::Bitmap(int width, int height, PixelFormat format)
{
    // The checks come before Allocate, so it sees only known formats and positive sizes. On
    // success m_lastStatus keeps its initial Ok.
    if (!IsKnownFormat(format) || width <= 0 || height <= 0)
        m_lastStatus = InvalidParameter;
    else if (!m_image.Allocate(width, height, format))
        m_lastStatus = OutOfMemory;
}

Bitmap::Bitmap(const std::string& fileName)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    Status status = Ok;
    if (!ReadFileBytes(fileName, *bytes, status))
        m_lastStatus = status;
    else
        m_lastStatus = DecodeStream(std::move(bytes));
}

Bitmap::Bitmap(std::span<const std::uint8_t> stream)
{
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    try
    {
        // The copy frees the caller to release the stream at once, while later frames can still be
        // decoded from the shared bytes.
        bytes = std::make_shared<std::vector<std::uint8_t>>(stream.begin(), stream.end());
    }
    catch (const std::bad_alloc&)
    {
        m_lastStatus = OutOfMemory;
        return;
    }
    m_lastStatus = DecodeStream(std::move(bytes));
}

// Works out where the palette ends and how many bytes the rows take, then lets DecodeDib do the
// decoding. There is no size argument to check against, so the memory at info and bits must be as
// large as the header implies. For example, 8 bits with biSize 40 and biClrUsed 0 gives 40 + 4 *
// 256 = 1064 bytes before the rows.
Bitmap::Bitmap(const BITMAPINFO* info, const void* bits)
{
    if (!info)
    {
        m_lastStatus = InvalidParameter;
        return;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The header is trusted, as a device-independent bitmap made by the program is.
    std::size_t headerSize = h.biSize;
    // With a 40-byte header the three 4-byte colour masks follow it; longer headers have the masks
    // inside biSize, so nothing is added for them.
    if (h.biCompression == BI_BITFIELDS && h.biSize == 40)
        headerSize += 12;
    if (h.biBitCount <= 8)
        headerSize += 4 * std::size_t(h.biClrUsed ? h.biClrUsed
                                                  : (1u << std::min<unsigned>(h.biBitCount, 8)));
    const std::size_t stride = StrideFor(h.biWidth, h.biBitCount);
    // A negative height marks rows stored top-down, and only its magnitude counts here. Widening
    // to 64 bits before the negation keeps the smallest 32-bit value from overflowing.
    const std::size_t rows = std::size_t(h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight);
    // Run-length encoded rows are as long as the header says they are.
    const bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    const std::size_t bitsSize = rle ? std::size_t(h.biSizeImage) : stride * rows;
    const auto* header = reinterpret_cast<const std::uint8_t*>(info);
    // With bits null the rows are taken to start right after the header, masks and palette.
    const auto* pixelBits = bits ? static_cast<const std::uint8_t*>(bits) : header + headerSize;
    m_lastStatus = detail::DecodeDib(header, headerSize, pixelBits, bitsSize, m_image);
}

Bitmap::Bitmap(ImageData image) : m_image(std::move(image)), m_bPropertyStore(true)
{
    // Tests the member, not the parameter, which has already been moved from. The image is kept
    // even when the status becomes InvalidParameter.
    if (!IsKnownFormat(m_image.m_format) || m_image.m_pixels.empty())
        m_lastStatus = InvalidParameter;
}

Bitmap::~Bitmap() = default;

// Like the other factories, it drops the failed bitmap together with its status. Code that needs
// the reason for a failure must use the constructor and ask GetLastStatus.
std::unique_ptr<Bitmap> Bitmap::FromFile(const std::string& fileName)
{
    auto bitmap = std::make_unique<Bitmap>(fileName);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::FromStream(std::span<const std::uint8_t> stream)
{
    auto bitmap = std::make_unique<Bitmap>(stream);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::FromBITMAPINFO(const BITMAPINFO* info, const void* bits)
{
    auto bitmap = std::make_unique<Bitmap>(info, bits);
    if (bitmap->GetLastStatus() != Ok)
        return nullptr;
    return bitmap;
}

// Unlike the constructor from BITMAPINFO, it knows the block's size and checks the header and
// palette against it before passing on what is left for the rows. With 4 bits, biSize 40 and
// biClrUsed 0 the rows start at 40 + 4 * 16 = 104, so a block of 100 bytes gives null.
std::unique_ptr<Bitmap> Bitmap::FromDIB(const void* dib, std::size_t size)
{
    if (!dib || size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const auto* p = static_cast<const std::uint8_t*>(dib);
    BITMAPINFOHEADER h;
    // Copied out because dib may have any alignment.
    std::memcpy(&h, p, sizeof h);
    if (h.biSize < 40 || h.biSize > size)
        return nullptr;
    std::size_t headerSize = h.biSize;
    if (h.biCompression == BI_BITFIELDS && h.biSize == 40)
        headerSize += 12;
    if (h.biBitCount <= 8 && h.biBitCount > 0)
    {
        // An explicit biClrUsed wins over the full 2^bpp colours. The limit of 256 is applied
        // before the multiplication, which keeps the palette to at most 1024 bytes.
        const std::uint64_t colors = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
        if (colors > 256)
            return nullptr;
        headerSize += std::size_t(4 * colors);
    }
    if (headerSize > size)
        return nullptr;
    // The default constructor is protected, so std::make_unique cannot call it.
    auto bitmap = std::unique_ptr<Bitmap>(new Bitmap());
    bitmap->m_lastStatus =
        detail::DecodeDib(p, headerSize, p + headerSize, size - headerSize, bitmap->m_image);
    if (bitmap->m_lastStatus != Ok)
        return nullptr;
    return bitmap;
}

// Chooses the decoder from the leading content, so a wrong file extension does no harm. The
// property store, frame fields and source are set only after a successful decode; a failure leaves
// an empty image.
Status Bitmap::DecodeStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
{
    const std::span<const std::uint8_t> view(*bytes);
    // This value stays when the encoding is recognised but not offered, or not recognised at all.
    Status status = UnknownImageFormat;
    unsigned frames = 1;
    Source source = Source::None;
    switch (detail::SniffEncoding(view))
    {
    case detail::Encoding::Tiff:
        status = detail::DecodeTiff(view, 0, m_image, &frames);
        source = Source::Tiff;
        break;
    case detail::Encoding::Bmp:
        status = detail::DecodeBmp(view, m_image);
        break;
    case detail::Encoding::Png:
        status = detail::DecodePng(view, m_image);
        break;
    case detail::Encoding::Jpeg:
        status = detail::DecodeJpeg(view, m_image);
        break;
    case detail::Encoding::Gif:
        status = detail::DecodeGif(view, 0, m_image, &frames);
        // A GIF with a single frame is treated as a plain image: its bytes are not kept and its
        // one frame counts as a page, not as a time frame. A TIFF keeps its bytes even with one
        // page.
        source = frames > 1 ? Source::Gif : Source::None;
        break;
    case detail::Encoding::Other:
    case detail::Encoding::Unknown:
        break;
    }
    if (status != Ok)
    {
        m_image = ImageData();
        return status;
    }
    m_bPropertyStore = true;
    m_source = source;
    m_uFrameCount = std::max(1u, frames);
    m_uActiveFrame = 0;
    if (source != Source::None)
        m_pSource = std::move(bytes);
    return Ok;
}

Status Bitmap::DecodeFrame(unsigned index, ImageData& out) const
{
    // Without kept bytes there is just frame 0, which is already in m_image, so out is left
    // untouched. SelectActiveFrame returns before calling this for the active frame and so never
    // moves that untouched out into m_image.
    if (!m_pSource)
        return index == 0 ? Ok : InvalidParameter;
    const std::span<const std::uint8_t> view(*m_pSource);
    if (m_source == Source::Tiff)
        return detail::DecodeTiff(view, index, out, nullptr);
    return detail::DecodeGif(view, index, out, nullptr);
}

void Bitmap::TakeImage(Bitmap& other)
{
    m_image = std::move(other.m_image);
    // Moving empties the vectors but leaves plain numbers such as width and height as they were;
    // assigning a fresh ImageData clears those too. The lines below bring other back to the state
    // of a default-constructed bitmap.
    other.m_image = ImageData();
    m_bPropertyStore = other.m_bPropertyStore;
    m_pSource = std::move(other.m_pSource);
    m_source = other.m_source;
    m_uFrameCount = other.m_uFrameCount;
    m_uActiveFrame = other.m_uActiveFrame;
    m_lastStatus = other.m_lastStatus;
    other.m_source = Source::None;
    other.m_uFrameCount = 1;
    other.m_uActiveFrame = 0;
    other.m_bPropertyStore = false;
    other.m_lastStatus = WrongState;
}

Status Bitmap::SetResolution(float dpiX, float dpiY)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(dpiX > 0.0f) || !(dpiY > 0.0f) || !std::isfinite(dpiX) || !std::isfinite(dpiY))
        return m_lastStatus = InvalidParameter;
    m_image.m_fDpiX = dpiX;
    m_image.m_fDpiY = dpiY;
    return m_lastStatus = Ok;
}

int Bitmap::GetPaletteSize() const
{
    // Two 32-bit words stand for the flags and count at the head of a GDI+ palette, followed by
    // the entries. With a four-byte ARGB, 16 entries give 8 + 64 = 72.
    return int(2 * sizeof(std::uint32_t) + sizeof(ARGB) * m_image.m_palette.Entries.size());
}

Status Bitmap::GetPalette(ColorPalette& palette) const
{
    palette = m_image.m_palette;
    return m_lastStatus = Ok;
}

Status Bitmap::SetPalette(const ColorPalette& palette)
{
    const unsigned bpp = GetPixelFormatSize(m_image.m_format);
    // A 4-bit image accepts up to 16 entries. Fewer are allowed; ToWxImage draws an index that has
    // no entry as opaque black.
    if (IsIndexedPixelFormat(m_image.m_format) && palette.Entries.size() > (1u << bpp))
        return m_lastStatus = InvalidParameter;
    m_image.m_palette = palette;
    return m_lastStatus = Ok;
}

// Picks one of three ways: a pointer into the bitmap's rows, the caller's buffer, or m_lockBuffer.
// For a caller's buffer, lockedData is input as well as output, since Scan0 and Stride are read
// from it. It is filled in only on success.
Status Bitmap::LockBits(const Rect* rect, unsigned flags, PixelFormat format,
                        BitmapData* lockedData)
{
    if (!lockedData || m_image.m_pixels.empty())
        return m_lastStatus = InvalidParameter;
    if (m_bLocked)
        return m_lastStatus = WrongState;
    Rect r{0, 0, m_image.m_iWidth, m_image.m_iHeight};
    if (rect)
        r = *rect;
    // The subtraction avoids the overflow that X + Width could cause. In a bitmap 100 wide, X = 95
    // with Width = 10 is refused because 95 > 90.
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X > m_image.m_iWidth - r.Width ||
        r.Y > m_image.m_iHeight - r.Height)
        return m_lastStatus = InvalidParameter;
    if (!(flags & (ImageLockModeRead | ImageLockModeWrite)))
        return m_lastStatus = InvalidParameter;
    if (format == PixelFormatUndefined)
        format = m_image.m_format;
    const bool same = format == m_image.m_format;
    if (!same && !IsConversionTarget(format))
        return m_lastStatus = InvalidParameter;
    // Colours could not be written back as indices, so such a lock may only read.
    if (!same && (flags & ImageLockModeWrite) && IsIndexedPixelFormat(m_image.m_format))
        return m_lastStatus = InvalidParameter;

    const unsigned bpp = GetPixelFormatSize(format);
    const bool userBuffer = (flags & ImageLockModeUserInputBuf) != 0;
    // Scan0 can address only whole bytes. At 1 bit per pixel, X = 16 gives a pointer 2 bytes into
    // the row, while X = 3 falls inside a byte and needs a buffer. At 24 or 32 bits the left edge
    // is aligned for any X.
    const bool direct = same && !userBuffer && (std::size_t(r.X) * bpp) % 8 == 0;
    BitmapData data;
    data.Width = std::uint32_t(r.Width);
    data.Height = std::uint32_t(r.Height);
    data.PixelFormat = format;
    if (direct)
    {
        data.Stride = m_image.m_iStride;
        data.Scan0 = m_image.Row(r.Y) + std::size_t(r.X) * bpp / 8;
    }
    else if (userBuffer)
    {
        // Rounded up to whole bytes: 10 pixels at 1 bit need 2. The stride is compared by
        // magnitude, as a caller's buffer may run bottom-up with a negative one.
        const std::size_t rowBytes = (std::size_t(r.Width) * bpp + 7) / 8;
        if (!lockedData->Scan0 || std::size_t(std::abs(lockedData->Stride)) < rowBytes)
            return m_lastStatus = InvalidParameter;
        data.Stride = lockedData->Stride;
        data.Scan0 = lockedData->Scan0;
    }
    else
    {
        const std::size_t stride = StrideFor(r.Width, bpp);
        try
        {
            m_lockBuffer.assign(stride * std::size_t(r.Height), 0);
        }
        catch (const std::bad_alloc&)
        {
            return m_lastStatus = OutOfMemory;
        }
        data.Stride = int(stride);
        data.Scan0 = m_lockBuffer.data();
    }
    // These fields must be set before ConvertLocked runs, because it takes the rectangle, format,
    // stride and buffer from them.
    m_bLocked = true;
    m_lockRect = r;
    // Bit 0x8000 is this class's own mark for a direct lock. UnlockBits reads it to know that
    // nothing has to be copied back.
    m_uLockFlags = flags | (direct ? 0x8000u : 0u);
    m_lockData = data;
    // A write-only lock skips this load, yet UnlockBits copies the whole rectangle back. Pixels
    // the caller does not set then take whatever the buffer holds, which is zero for m_lockBuffer.
    if (!direct && (flags & ImageLockModeRead))
        ConvertLocked(true);
    *lockedData = data;
    return m_lastStatus = Ok;
}

// Copies between the bitmap and the lock buffer, pixel by pixel.
Status Bitmap::ConvertLocked(bool toBuffer)
{
    const std::size_t rowBytes =
        (std::size_t(m_lockRect.Width) * GetPixelFormatSize(m_lockData.PixelFormat) + 7) / 8;
    // A one-row image in the lock's format, which lets CopyPixel use the same accessors on the
    // buffer as on the bitmap.
    ImageData rowView;
    rowView.m_iWidth = m_lockRect.Width;
    rowView.m_iHeight = 1;
    rowView.m_format = m_lockData.PixelFormat;
    rowView.m_iStride = int(rowBytes);
    rowView.m_palette = m_image.m_palette;
    for (int y = 0; y < m_lockRect.Height; ++y)
    {
        // A negative stride (a caller's buffer) walks bottom-up.
        auto* row = static_cast<std::uint8_t*>(m_lockData.Scan0) +
                    std::ptrdiff_t(y) * std::ptrdiff_t(m_lockData.Stride);
        // Needed in both directions. When writing back it supplies the pixels; when filling the
        // buffer it keeps the spare bits of the last byte, such as the final 6 of a row of 10
        // one-bit pixels, at what the buffer held.
        rowView.m_pixels.assign(row, row + rowBytes);
        for (int x = 0; x < m_lockRect.Width; ++x)
        {
            if (toBuffer)
                CopyPixel(m_image, m_lockRect.X + x, m_lockRect.Y + y, rowView, x, 0);
            else
                CopyPixel(rowView, x, 0, m_image, m_lockRect.X + x, m_lockRect.Y + y);
        }
        if (toBuffer)
            std::memcpy(row, rowView.m_pixels.data(), rowBytes);
    }
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* lockedData)
{
    // Scan0 identifies the lock, so the caller must hand back the pointer LockBits gave. On a
    // mismatch the lock stays in force and nothing is copied.
    if (!m_bLocked || !lockedData || lockedData->Scan0 != m_lockData.Scan0)
        return m_lastStatus = WrongState;
    const bool direct = (m_uLockFlags & 0x8000u) != 0;
    if (!direct && (m_uLockFlags & ImageLockModeWrite))
        ConvertLocked(false);
    m_bLocked = false;
    m_lockBuffer.clear();
    m_lockBuffer.shrink_to_fit();
    return m_lastStatus = Ok;
}

Status Bitmap::SwapRedAndBlue()
{
    if (m_image.m_format != PixelFormat24bppRGB)
        return m_lastStatus = InvalidParameter;
    if (m_bLocked)
        return m_lastStatus = WrongState;
    for (int y = 0; y < m_image.m_iHeight; ++y)
    {
        // The pointer is fetched anew for each row because rows may end in padding that 3 * width
        // does not cover. A second call restores the first order.
        std::uint8_t* p = m_image.Row(y);
        for (int x = 0; x < m_image.m_iWidth; ++x, p += 3)
            std::swap(p[0], p[2]);
    }
    return m_lastStatus = Ok;
}

Status Bitmap::GetPixel(int x, int y, ARGB* color) const
{
    if (!color || x < 0 || y < 0 || x >= m_image.m_iWidth || y >= m_image.m_iHeight)
        return m_lastStatus = InvalidParameter;
    *color = m_image.GetARGB(x, y);
    return m_lastStatus = Ok;
}

Status Bitmap::SetPixel(int x, int y, ARGB color)
{
    // Indexed formats are refused, as a colour has no direct index to store.
    if (x < 0 || y < 0 || x >= m_image.m_iWidth || y >= m_image.m_iHeight ||
        IsIndexedPixelFormat(m_image.m_format))
        return m_lastStatus = InvalidParameter;
    m_image.SetARGB(x, y, color);
    return m_lastStatus = Ok;
}

unsigned Bitmap::GetPropertyCount() const
{
    return unsigned(m_image.m_properties.size());
}

Status Bitmap::GetPropertyIdList(unsigned count, PROPID* list) const
{
    // The count must match GetPropertyCount exactly, and list must not be null even when the count
    // is 0.
    if (!list || count != m_image.m_properties.size())
        return m_lastStatus = InvalidParameter;
    for (unsigned i = 0; i < count; ++i)
        list[i] = m_image.m_properties[i].m_id;
    return m_lastStatus = Ok;
}

// A property with an empty value still gives sizeof(PropertyItem), so 0 can only mean that the id
// is missing. The status is changed only in that case.
unsigned Bitmap::GetPropertyItemSize(PROPID id) const
{
    for (const PropertyValue& v : m_image.m_properties)
        if (v.m_id == id)
            return unsigned(sizeof(PropertyItem) + v.m_value.size());
    m_lastStatus = PropertyNotFound;
    return 0;
}

Status Bitmap::GetPropertyItem(PROPID id, unsigned size, PropertyItem* buffer) const
{
    if (!buffer)
        return m_lastStatus = InvalidParameter;
    for (const PropertyValue& v : m_image.m_properties)
    {
        if (v.m_id != id)
            continue;
        // The size has to be exactly what GetPropertyItemSize returned; a larger buffer is refused
        // too.
        if (size != sizeof(PropertyItem) + v.m_value.size())
            return m_lastStatus = InvalidParameter;
        auto* value = reinterpret_cast<std::uint8_t*>(buffer) + sizeof(PropertyItem);
        if (!v.m_value.empty())
            std::memcpy(value, v.m_value.data(), v.m_value.size());
        buffer->id = v.m_id;
        buffer->type = v.m_type;
        buffer->length = std::uint32_t(v.m_value.size());
        // Points into the caller's own buffer, just behind the record, so it is valid only as long
        // as that buffer stays where it is.
        buffer->value = value;
        return m_lastStatus = Ok;
    }
    return m_lastStatus = PropertyNotFound;
}

Status Bitmap::SetPropertyItem(const PropertyItem* item)
{
    if (!item || (item->length && !item->value))
        return m_lastStatus = InvalidParameter;
    if (!m_bPropertyStore)
        return m_lastStatus = PropertyNotSupported;
    PropertyValue v;
    v.m_id = item->id;
    v.m_type = item->type;
    const auto* bytes = static_cast<const std::uint8_t*>(item->value);
    v.m_value.assign(bytes, bytes + item->length);
    // An existing id is overwritten in place, which keeps its position in the list from
    // GetPropertyIdList and avoids a second entry.
    for (PropertyValue& old : m_image.m_properties)
        if (old.m_id == item->id)
        {
            old = std::move(v);
            return m_lastStatus = Ok;
        }
    m_image.m_properties.push_back(std::move(v));
    return m_lastStatus = Ok;
}

Status Bitmap::RemovePropertyItem(PROPID id)
{
    auto& props = m_image.m_properties;
    auto it = std::find_if(props.begin(), props.end(),
                           [id](const PropertyValue& v) { return v.m_id == id; });
    if (it == props.end())
        return m_lastStatus = PropertyNotFound;
    props.erase(it);
    return m_lastStatus = Ok;
}

unsigned Bitmap::GetFrameDimensionsCount() const
{
    return m_image.m_pixels.empty() ? 0 : 1;
}

Status Bitmap::GetFrameDimensionsList(GUID* dimensionIDs, unsigned count) const
{
    if (!dimensionIDs || count != 1 || m_image.m_pixels.empty())
        return m_lastStatus = InvalidParameter;
    dimensionIDs[0] = m_source == Source::Gif ? FrameDimensionTime : FrameDimensionPage;
    return m_lastStatus = Ok;
}

unsigned Bitmap::GetFrameCount(const GUID* dimensionID) const
{
    // The same choice as in GetFrameDimensionsList, so an id obtained there is accepted here.
    // Asking a TIFF for FrameDimensionTime gives 0 and InvalidParameter.
    const GUID mine = m_source == Source::Gif ? FrameDimensionTime : FrameDimensionPage;
    if (!dimensionID || !(*dimensionID == mine) || m_image.m_pixels.empty())
    {
        m_lastStatus = InvalidParameter;
        return 0;
    }
    return m_uFrameCount;
}

// Frames are decoded afresh from the kept bytes, so pixels, palette, resolution and properties
// changed on the frame being left are gone when it is selected again.
Status Bitmap::SelectActiveFrame(const GUID* dimensionID, unsigned index)
{
    const GUID mine = m_source == Source::Gif ? FrameDimensionTime : FrameDimensionPage;
    if (!dimensionID || !(*dimensionID == mine) || index >= m_uFrameCount)
        return m_lastStatus = InvalidParameter;
    // Replacing m_image would free the rows that a direct lock's Scan0 points into.
    if (m_bLocked)
        return m_lastStatus = WrongState;
    if (index == m_uActiveFrame)
        return m_lastStatus = Ok;
    // Decoded into a local first, so a failed decode leaves the current image and index alone.
    ImageData frame;
    const Status status = DecodeFrame(index, frame);
    if (status != Ok)
        return m_lastStatus = status;
    m_image = std::move(frame);
    m_uActiveFrame = index;
    return m_lastStatus = Ok;
}

std::unique_ptr<Bitmap> Bitmap::Clone() const
{
    if (m_image.m_pixels.empty())
        return nullptr;
    auto copy = std::unique_ptr<Bitmap>(new Bitmap());
    try
    {
        copy->m_image = m_image;
    }
    catch (const std::bad_alloc&)
    {
        m_lastStatus = OutOfMemory;
        return nullptr;
    }
    copy->m_bPropertyStore = m_bPropertyStore;
    // The encoded bytes are shared, not copied. That works because they are const, and each bitmap
    // still selects its frames on its own. Lock state is not carried over, so the copy starts
    // unlocked.
    copy->m_pSource = m_pSource;
    copy->m_source = m_source;
    copy->m_uFrameCount = m_uFrameCount;
    copy->m_uActiveFrame = m_uActiveFrame;
    copy->m_lastStatus = Ok;
    return copy;
}

// The result has a single frame: neither the source bytes nor the frame fields are copied, so only
// the active frame's pixels can be reached through it.
std::unique_ptr<Bitmap> Bitmap::Clone(const Rect& r, PixelFormat format) const
{
    if (m_image.m_pixels.empty() || r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 ||
        r.X > m_image.m_iWidth - r.Width || r.Y > m_image.m_iHeight - r.Height)
    {
        m_lastStatus = InvalidParameter;
        return nullptr;
    }
    if (format == PixelFormatUndefined)
        format = m_image.m_format;
    if (format != m_image.m_format && !IsConversionTarget(format))
    {
        m_lastStatus = InvalidParameter;
        return nullptr;
    }
    auto copy = std::unique_ptr<Bitmap>(new Bitmap());
    if (!copy->m_image.Allocate(r.Width, r.Height, format))
    {
        m_lastStatus = OutOfMemory;
        return nullptr;
    }
    // Copied indices keep their meaning only with the same palette; other formats already hold the
    // colours themselves.
    if (IsIndexedPixelFormat(format))
        copy->m_image.m_palette = m_image.m_palette;
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x)
            CopyPixel(m_image, r.X + x, r.Y + y, copy->m_image, x, y);
    copy->m_image.m_fDpiX = m_image.m_fDpiX;
    copy->m_image.m_fDpiY = m_image.m_fDpiY;
    copy->m_image.m_properties = m_image.m_properties;
    copy->m_bPropertyStore = m_bPropertyStore;
    copy->m_lastStatus = Ok;
    return copy;
}

wxImage Bitmap::ToWxImage() const
{
    if (m_image.m_pixels.empty())
        return wxImage();
    // The false skips clearing the pixels, since the loop below writes all of them.
    wxImage img(m_image.m_iWidth, m_image.m_iHeight, false);
    const bool alpha = IsAlphaPixelFormat(m_image.m_format);
    if (alpha)
        img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* a = alpha ? img.GetAlpha() : nullptr;
    std::vector<ARGB> lut;
    if (IsIndexedPixelFormat(m_image.m_format))
    {
        // One entry per possible index, 16 for a 4-bit image, prefilled with opaque black. A short
        // palette therefore cannot lead to a read past the end.
        lut.assign(std::size_t(1) << GetPixelFormatSize(m_image.m_format), MakeARGB(0xff, 0, 0, 0));
        for (std::size_t i = 0; i < lut.size() && i < m_image.m_palette.Entries.size(); ++i)
            lut[i] = m_image.m_palette.Entries[i];
    }
    for (int y = 0; y < m_image.m_iHeight; ++y)
        for (int x = 0; x < m_image.m_iWidth; ++x)
        {
            const ARGB c = lut.empty() ? m_image.GetARGB(x, y) : lut[m_image.GetIndex(x, y)];
            // wxImage keeps red, green, blue triples and alpha in separate arrays without row
            // padding. In an image 10 wide, x = 2 and y = 1 give i = 12: bytes 36 to 38 for the
            // colour and byte 12 for alpha.
            const std::size_t i = std::size_t(y) * std::size_t(m_image.m_iWidth) + std::size_t(x);
            rgb[3 * i] = std::uint8_t(c >> 16);
            rgb[3 * i + 1] = std::uint8_t(c >> 8);
            rgb[3 * i + 2] = std::uint8_t(c);
            if (a)
                a[i] = std::uint8_t(c >> 24);
        }
    return img;
}

} // namespace imaging
