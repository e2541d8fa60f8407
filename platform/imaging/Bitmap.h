#pragma once
// A raster image in memory with the interface the program's page code is
// written against: pixel formats 1, 4 and 8 bpp indexed, 24 bpp (blue, green,
// red in memory) and 32 bpp; palettes with flags; resolution; LockBits that
// writes through; property items; frames of multi-frame files; construction
// from a size, a device-independent bitmap, a file or a memory stream; Clone.
//
// Files and streams: TIFF through libtiff, PNG through libpng, JPEG through
// libjpeg-turbo, GIF through giflib (alpha and transparency composited on
// white, grey PNG and JPEG files kept 8-bit grey), BMP through the layer's
// own reader (1, 4, 8, 16, 24, 32 bits, kept indexed where the file is); no
// other format. Every operation reports through its Status and
// GetLastStatus(); nothing throws.
//
// Property items are kept only by bitmaps read from a file or stream; a bitmap
// made in memory answers SetPropertyItem with PropertyNotSupported.

#include "platform/imaging/ImageData.h"
#include "platform/imaging/ImagingTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class wxImage;

namespace imaging
{

class Bitmap
{
  public:
    // A zeroed bitmap; GetLastStatus() is InvalidParameter for a size that is
    // not positive or an unknown format, OutOfMemory when it is too large.
    Bitmap(int width, int height, PixelFormat format);
    // Decodes a file (first frame); see GetLastStatus().
    explicit Bitmap(const std::string& fileName);
    // Decodes an encoded image held in memory; the bytes are copied.
    explicit Bitmap(std::span<const std::uint8_t> stream);
    // A device-independent bitmap: header and palette at info, rows at bits
    // (or right after the palette when bits is null). Trusts the header.
    Bitmap(const BITMAPINFO* info, const void* bits);
    // Pixels decoded elsewhere (a page of an open TIFF file); keeps property items.
    explicit Bitmap(ImageData image);
    virtual ~Bitmap();

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Factories: null on failure.
    static std::unique_ptr<Bitmap> FromFile(const std::string& fileName);
    static std::unique_ptr<Bitmap> FromStream(std::span<const std::uint8_t> stream);
    static std::unique_ptr<Bitmap> FromBITMAPINFO(const BITMAPINFO* info, const void* bits);
    // A packed device-independent bitmap (header, palette, rows) of size bytes;
    // every offset is checked against size.
    static std::unique_ptr<Bitmap> FromDIB(const void* dib, std::size_t size);

    Status GetLastStatus() const { return m_lastStatus; }

    unsigned GetWidth() const { return unsigned(m_image.m_iWidth); }
    unsigned GetHeight() const { return unsigned(m_image.m_iHeight); }
    PixelFormat GetPixelFormat() const { return m_image.m_format; }

    float GetHorizontalResolution() const { return m_image.m_fDpiX; }
    float GetVerticalResolution() const { return m_image.m_fDpiY; }
    // Dots per inch; values <= 0 (or not finite) are refused with InvalidParameter.
    Status SetResolution(float dpiX, float dpiY);

    // Number of bytes GDI-style callers would reserve; the palette itself is a vector here.
    int GetPaletteSize() const;
    Status GetPalette(ColorPalette& palette) const;
    // Indexed formats: at most 2^bpp entries. Other formats keep it for reference.
    Status SetPalette(const ColorPalette& palette);

    // Locks rect (null: the whole bitmap) in format. In the bitmap's own format
    // at a byte-aligned left edge, Scan0 points into the bitmap's own rows, so
    // writes go through at once; otherwise the rows are converted into a
    // buffer (ImageLockModeUserInputBuf: the caller's, given in data) and,
    // for write locks, converted back by UnlockBits. Conversions offered:
    // any format to 24bppRGB, 32bppRGB and 32bppARGB (write-back only into
    // non-indexed bitmaps). One lock at a time.
    Status LockBits(const Rect* rect, unsigned flags, PixelFormat format, BitmapData* lockedData);
    Status UnlockBits(BitmapData* lockedData);

    // 24bppRGB only: exchanges the first and third byte of every pixel
    // (display order blue, green, red to red, green, blue and back).
    Status SwapRedAndBlue();

    Status GetPixel(int x, int y, ARGB* color) const;
    // Non-indexed formats only.
    Status SetPixel(int x, int y, ARGB color);

    // Property items.
    virtual unsigned GetPropertyCount() const;
    virtual Status GetPropertyIdList(unsigned count, PROPID* list) const;
    // Bytes for GetPropertyItem: the record plus the value; 0 when there is none.
    virtual unsigned GetPropertyItemSize(PROPID id) const;
    virtual Status GetPropertyItem(PROPID id, unsigned size, PropertyItem* buffer) const;
    virtual Status SetPropertyItem(const PropertyItem* item);
    virtual Status RemovePropertyItem(PROPID id);

    // Frames: multi-page TIFF (FrameDimensionPage) and animated GIF
    // (FrameDimensionTime); every other bitmap has one page frame.
    virtual unsigned GetFrameDimensionsCount() const;
    virtual Status GetFrameDimensionsList(GUID* dimensionIDs, unsigned count) const;
    virtual unsigned GetFrameCount(const GUID* dimensionID) const;
    // Decodes frame index; on failure the current frame stays.
    virtual Status SelectActiveFrame(const GUID* dimensionID, unsigned index);

    // A deep copy (frames of the source file included); null on failure.
    std::unique_ptr<Bitmap> Clone() const;
    // A copy of rect in format: the bitmap's own format, or 24bppRGB, 32bppRGB
    // or 32bppARGB. Null when rect lies outside or the conversion is not offered.
    std::unique_ptr<Bitmap> Clone(const Rect& rect, PixelFormat format) const;

    // The pixels as a wxImage for drawing (alpha kept for alpha formats).
    wxImage ToWxImage() const;

    // The frame's data (tests and the layer's own code).
    const ImageData& Data() const { return m_image; }

  protected:
    // An empty bitmap (status WrongState) for subclasses that fill it later.
    Bitmap();
    // Takes over other's image, frames and property store; other becomes empty.
    void TakeImage(Bitmap& other);
    void SetLastStatus(Status status) const { m_lastStatus = status; }

  private:
    enum class Source
    {
        None,
        Tiff,
        Gif,
    };

    Status DecodeStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    Status DecodeFrame(unsigned index, ImageData& out) const;
    Status ConvertLocked(bool toBuffer);

    ImageData m_image;
    mutable Status m_lastStatus = Ok;
    bool m_bPropertyStore = false;
    std::shared_ptr<const std::vector<std::uint8_t>> m_pSource;
    Source m_source = Source::None;
    unsigned m_uFrameCount = 1;
    unsigned m_uActiveFrame = 0;

    // The active lock.
    bool m_bLocked = false;
    Rect m_lockRect;
    unsigned m_uLockFlags = 0;
    BitmapData m_lockData;
    std::vector<std::uint8_t> m_lockBuffer;
};

} // namespace imaging
