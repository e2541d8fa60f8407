// JPEG files through libjpeg-turbo: grey pages stay 8-bit grey, colour and
// CMYK pages become 24-bit colour. libjpeg reports errors by a long jump, so
// every step that can fail runs in a function of its own that holds nothing
// with a destructor.

#include "platform/imaging/ImageDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace imaging::detail
{

namespace
{

// A damaged progressive file can ask for an endless number of scans.
constexpr int kMaxScans = 500;

struct JpegError
{
    jpeg_error_mgr m_mgr;
    std::jmp_buf m_jump;
};

struct JpegReader
{
    jpeg_decompress_struct m_info;
    JpegError m_error;
    jpeg_progress_mgr m_progress;
    bool m_bCreated = false;
};

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->m_jump, 1);
}

// Warnings are not shown; a file that ends before its last row is damaged,
// not a page with a grey end.
void Warn(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        ErrorExit(info);
}

void LimitScans(j_common_ptr info)
{
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        ErrorExit(info);
}

bool ReadHeader(JpegReader& r, const std::uint8_t* data, std::size_t size)
{
    r.m_info.err = jpeg_std_error(&r.m_error.m_mgr);
    r.m_error.m_mgr.error_exit = ErrorExit;
    r.m_error.m_mgr.emit_message = Warn;
    if (setjmp(r.m_error.m_jump))
        return false;
    jpeg_create_decompress(&r.m_info);
    r.m_bCreated = true;
    r.m_progress.progress_monitor = LimitScans;
    r.m_info.progress = &r.m_progress;
    r.m_info.mem->max_memory_to_use = long(kMaxImageBytes);
    jpeg_mem_src(&r.m_info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r.m_info, TRUE);
    switch (r.m_info.jpeg_color_space)
    {
    case JCS_GRAYSCALE:
        r.m_info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        r.m_info.out_color_space = JCS_CMYK;
        break;
    default:
        r.m_info.out_color_space = JCS_EXT_BGR;
        break;
    }
    return true;
}

bool StartDecompress(JpegReader& r)
{
    if (setjmp(r.m_error.m_jump))
        return false;
    jpeg_start_decompress(&r.m_info);
    return true;
}

// Rows of out_color_components bytes a pixel into rows stride bytes apart.
bool ReadRows(JpegReader& r, std::uint8_t* rows, std::size_t stride)
{
    if (setjmp(r.m_error.m_jump))
        return false;
    while (r.m_info.output_scanline < r.m_info.output_height)
    {
        JSAMPROW row = rows + std::size_t(r.m_info.output_scanline) * stride;
        jpeg_read_scanlines(&r.m_info, &row, 1);
    }
    jpeg_finish_decompress(&r.m_info);
    return true;
}

void Destroy(JpegReader& r)
{
    if (r.m_bCreated)
        jpeg_destroy_decompress(&r.m_info);
    r.m_bCreated = false;
}

Status Decode(JpegReader& r, std::span<const std::uint8_t> bytes, ImageData& out)
{
    if (!ReadHeader(r, bytes.data(), bytes.size()))
        return UnknownImageFormat;
    const JDIMENSION width = r.m_info.image_width, height = r.m_info.image_height;
    const bool grey = r.m_info.out_color_space == JCS_GRAYSCALE;
    const bool cmyk = r.m_info.out_color_space == JCS_CMYK;
    ImageData decoded;
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu ||
        !decoded.Allocate(int(width), int(height),
                          grey ? PixelFormat8bppIndexed : PixelFormat24bppRGB))
        return OutOfMemory;
    // CMYK rows are four bytes a pixel: read into a buffer of their own.
    std::vector<std::uint8_t> cmykRows;
    if (cmyk)
    {
        if (std::size_t(height) > kMaxImageBytes / (std::size_t(width) * 4))
            return OutOfMemory;
        cmykRows.resize(std::size_t(width) * 4 * height);
    }
    if (!StartDecompress(r) ||
        !ReadRows(r, cmyk ? cmykRows.data() : decoded.m_pixels.data(),
                  cmyk ? std::size_t(width) * 4 : std::size_t(decoded.m_iStride)))
        return GenericError;
    if (cmyk)
    {
        // Adobe's files (nearly all CMYK JPEGs) store the inks inverted.
        const bool inverted = r.m_info.saw_Adobe_marker;
        for (JDIMENSION y = 0; y < height; ++y)
        {
            const std::uint8_t* src = cmykRows.data() + std::size_t(y) * width * 4;
            std::uint8_t* dst = decoded.Row(int(y));
            for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 3)
            {
                auto ink = [inverted](std::uint8_t v) { return inverted ? v : 255 - v; };
                const unsigned k = ink(src[3]);
                dst[0] = std::uint8_t(ink(src[2]) * k / 255);
                dst[1] = std::uint8_t(ink(src[1]) * k / 255);
                dst[2] = std::uint8_t(ink(src[0]) * k / 255);
            }
        }
    }
    if (r.m_info.X_density > 0 && r.m_info.Y_density > 0 &&
        (r.m_info.density_unit == 1 || r.m_info.density_unit == 2))
    {
        const float scale = r.m_info.density_unit == 2 ? 2.54f : 1.0f;
        decoded.m_fDpiX = float(r.m_info.X_density) * scale;
        decoded.m_fDpiY = float(r.m_info.Y_density) * scale;
    }
    out = std::move(decoded);
    return Ok;
}

} // namespace

Status DecodeJpeg(std::span<const std::uint8_t> bytes, ImageData& out)
{
    JpegReader reader;
    const Status status = Decode(reader, bytes, out);
    Destroy(reader);
    return status;
}

} // namespace imaging::detail
