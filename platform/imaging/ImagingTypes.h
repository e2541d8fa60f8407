#pragma once
// The value types of the imaging layer: status codes, pixel formats, palettes,
// lock data, property items, frame dimensions and the device-independent
// bitmap header, with the numeric values the program's code relies on.

#include <cstdint>
#include <vector>

namespace imaging
{

enum Status
{
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

using ARGB = std::uint32_t;
using PROPID = std::uint32_t;

// Bits 8 to 15 hold the bits per pixel; bit 16 marks indexed formats, bit 18
// formats with alpha.
using PixelFormat = std::int32_t;
inline constexpr PixelFormat PixelFormatUndefined = 0;
inline constexpr PixelFormat PixelFormatIndexed = 0x00010000;
inline constexpr PixelFormat PixelFormatGDI = 0x00020000;
inline constexpr PixelFormat PixelFormatAlpha = 0x00040000;
inline constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
inline constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
inline constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

inline constexpr unsigned GetPixelFormatSize(PixelFormat format)
{
    return (static_cast<std::uint32_t>(format) >> 8) & 0xff;
}
inline constexpr bool IsIndexedPixelFormat(PixelFormat format)
{
    return (format & PixelFormatIndexed) != 0;
}
inline constexpr bool IsAlphaPixelFormat(PixelFormat format)
{
    return (format & PixelFormatAlpha) != 0;
}

inline constexpr ARGB MakeARGB(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
}

enum PaletteFlags
{
    PaletteFlagsHasAlpha = 0x0001,
    PaletteFlagsGrayScale = 0x0002,
    PaletteFlagsHalftone = 0x0004,
};

// Entries are 0xAARRGGBB; an indexed bitmap's palette has at most 2^bpp entries.
struct ColorPalette
{
    std::uint32_t Flags = 0;
    std::vector<ARGB> Entries;
    std::uint32_t Count() const { return static_cast<std::uint32_t>(Entries.size()); }
};

struct Rect
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

enum ImageLockMode
{
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004,
};

// Rows are top-down, Stride bytes apart. 24-bit pixels are blue, green, red;
// 32-bit pixels blue, green, red, alpha (one little-endian ARGB value).
struct BitmapData
{
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Stride = 0;
    imaging::PixelFormat PixelFormat = PixelFormatUndefined;
    void* Scan0 = nullptr;
    std::uintptr_t Reserved = 0;
};

// A property item; GetPropertyItem fills a buffer with this record followed by
// the value, value pointing into the same buffer.
struct PropertyItem
{
    PROPID id = 0;
    std::uint32_t length = 0; // bytes of value
    std::uint16_t type = 0;
    void* value = nullptr;
};

enum PropertyTagType : std::uint16_t
{
    PropertyTagTypeByte = 1,
    PropertyTagTypeASCII = 2,
    PropertyTagTypeShort = 3,
    PropertyTagTypeLong = 4,
    PropertyTagTypeRational = 5,
    PropertyTagTypeUndefined = 7,
    PropertyTagTypeSLONG = 9,
    PropertyTagTypeSRational = 10,
};

// Property ids are the TIFF tag numbers.
inline constexpr PROPID PropertyTagCompression = 259;
inline constexpr PROPID PropertyTagDocumentName = 269;
inline constexpr PROPID PropertyTagImageDescription = 270;
inline constexpr PROPID PropertyTagEquipMake = 271;
inline constexpr PROPID PropertyTagEquipModel = 272;
inline constexpr PROPID PropertyTagPageName = 285;
inline constexpr PROPID PropertyTagSoftwareUsed = 305;
inline constexpr PROPID PropertyTagDateTime = 306;
inline constexpr PROPID PropertyTagArtist = 315;

struct GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};

// The two frame dimensions: pages of a multi-page file, frames of an animation.
inline constexpr GUID FrameDimensionPage{
    0x54a1c0e1, 0x7a11, 0x4d0e, {0x9a, 0x50, 0x61, 0x67, 0x65, 0x73, 0x00, 0x01}};
inline constexpr GUID FrameDimensionTime{
    0x54a1c0e1, 0x7a11, 0x4d0e, {0x9a, 0x54, 0x69, 0x6d, 0x65, 0x73, 0x00, 0x02}};

// The 40-byte header of a device-independent bitmap, followed in memory by
// the palette (BGR quads) and, unless the bits are given apart, the rows. Rows
// are bottom-up for a positive height, top-down for a negative one, each
// padded to four bytes. Resolutions are in pixels per metre.
#pragma pack(push, 1)
struct BITMAPINFOHEADER
{
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
struct RGBQUAD
{
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

} // namespace imaging
