// GIF files through giflib, frame by frame: each frame is one page, drawn
// alone on the logical screen, transparent pixels and the screen around
// the frame white. Frames that are not asked for are skipped without being
// decoded, and no frame may be larger than the layer's limit.

#include "platform/imaging/ImageDecoders.h"

#include <algorithm>
#include <gif_lib.h>
#include <memory>

namespace imaging::detail
{

namespace
{

// Frames beyond this are not counted: a file of a few kilobytes can hold
// tens of thousands of empty ones.
constexpr unsigned kMaxFrames = 10000;

struct MemoryReader
{
    const std::uint8_t* m_pData;
    std::size_t m_size;
    std::size_t m_pos;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int size)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    if (size <= 0)
        return 0;
    const std::size_t n = std::min(std::size_t(size), r->m_size - r->m_pos);
    std::copy(r->m_pData + r->m_pos, r->m_pData + r->m_pos + n, buffer);
    r->m_pos += n;
    return int(n);
}

struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// Skips the rest of an extension or of a frame's compressed data.
bool SkipBlocks(GifFileType* gif, GifByteType* block, bool extension)
{
    while (block)
    {
        if ((extension ? DGifGetExtensionNext(gif, &block) : DGifGetCodeNext(gif, &block)) !=
            GIF_OK)
            return false;
    }
    return true;
}

// Draws the frame whose descriptor gif holds onto out (the logical screen).
Status DrawFrame(GifFileType* gif, int transparent, ImageData& out)
{
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
        return GenericError;
    std::vector<GifPixelType> line(std::size_t(desc.Width));
    // Rows of an interlaced frame come in four passes.
    static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = desc.Interlace ? starts[pass] : 0; y < desc.Height;
             y += desc.Interlace ? steps[pass] : 1)
        {
            if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK)
                return GenericError;
            const int row = desc.Top + y;
            if (row >= out.m_iHeight)
                continue;
            std::uint8_t* dst = out.Row(row);
            for (int x = 0; x < desc.Width && desc.Left + x < out.m_iWidth; ++x)
            {
                const int index = line[std::size_t(x)];
                if (index == transparent || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                std::uint8_t* p = dst + 3 * std::size_t(desc.Left + x);
                p[0] = c.Blue;
                p[1] = c.Green;
                p[2] = c.Red;
            }
        }
    return Ok;
}

} // namespace

Status DecodeGif(std::span<const std::uint8_t> bytes, unsigned index, ImageData& out,
                 unsigned* frameCount)
{
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    int error = 0;
    GifPtr gif(DGifOpen(&reader, ReadMemory, &error));
    if (!gif)
        return UnknownImageFormat;
    if (gif->SWidth <= 0 || gif->SHeight <= 0)
        return GenericError;
    ImageData frame;
    bool drawn = false;
    unsigned frames = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    for (bool more = true; more;)
    {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            break; // what was read so far stands; a missing frame fails below
        switch (type)
        {
        case IMAGE_DESC_RECORD_TYPE:
            if (DGifGetImageDesc(gif.get()) != GIF_OK)
            {
                more = false;
                break;
            }
            if (frames == index)
            {
                if (!frame.Allocate(gif->SWidth, gif->SHeight, PixelFormat24bppRGB))
                    return OutOfMemory;
                std::fill(frame.m_pixels.begin(), frame.m_pixels.end(), 0xff);
                if (const Status status = DrawFrame(gif.get(), transparent, frame); status != Ok)
                    return status;
                drawn = true;
            }
            else
            {
                int codeSize = 0;
                GifByteType* block = nullptr;
                if (DGifGetCode(gif.get(), &codeSize, &block) != GIF_OK ||
                    !SkipBlocks(gif.get(), block, false))
                    more = false;
            }
            transparent = NO_TRANSPARENT_COLOR;
            ++frames;
            // Without the count asked for, nothing after the frame matters.
            more = more && frames < kMaxFrames && (frameCount || !drawn);
            break;
        case EXTENSION_RECORD_TYPE:
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
            {
                more = false;
                break;
            }
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            more = SkipBlocks(gif.get(), block, true);
            break;
        }
        default:
            more = false;
            break;
        }
    }
    if (frameCount)
        *frameCount = std::max(frames, 1u);
    if (!drawn)
        return frames == 0 ? UnknownImageFormat : InvalidParameter;
    out = std::move(frame);
    return Ok;
}

} // namespace imaging::detail
