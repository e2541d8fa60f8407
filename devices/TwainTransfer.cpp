// The buffered memory transfer of CTwainSession and its deferred-call queue.

#include "controls/ProgressPopup.h"
#include "core/DebugLog.h"
#include "devices/TwainSession.h"
#include "platform/twain/SaneMapping.h"
#include "resources/Resources.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <wx/app.h>
#include <wx/utils.h>

namespace
{

constexpr unsigned kTitleProgress = 122;
constexpr unsigned kTextScanning = 1060;

// Room for the header and 256 colour entries in front of the rows.
constexpr std::size_t kHeaderRoom = 40 + 256 * 4;
// Larger images cannot be described by the header's 32-bit size field.
constexpr std::int64_t kMaxImageBytes = 0x7fffffff - static_cast<std::int64_t>(kHeaderRoom);
// A strip size for sources that report none.
constexpr TW_UINT32 kDefaultStrip = 64 * 1024;

std::string Now()
{
    return CDebugLog::FormatTimeStamp(std::time(nullptr));
}

// For log lines only: where long is narrower than a pointer, the upper half of the address is
// dropped.
unsigned long Hex(const void* p)
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace

// The common way out when no image could be produced. It takes no bitmap, so a caller that already
// allocated one has to release it first. The done callback gets a null image and a count of 0, and
// may push calls onto m_FuncQueue.
void CTwainSession::AbandonTransfers()
{
    TW_PENDINGXFERS pending{};
    bool bMore = EndTransfer(&pending);
    // m_returnCode still belongs to the end-transfer request here; the reset below is a further
    // request, so the test has to come first.
    if (bMore || m_returnCode == TWRC_FAILURE)
    {
        TW_PENDINGXFERS reset{};
        ResetPendingTransfers(&reset);
    }
    // Closed before the callback, so the scan flow is told only after the session has let go of
    // the source.
    CloseDSM();
    if (m_pfnXFerDone)
        m_pfnXFerDone(nullptr, 0, &m_FuncQueue, m_pXFerDoneData);
}

// Each pass of the outer loop handles one image: ask for its description, choose a strip size,
// allocate one block for header, colours and rows, fill the header, then let the inner loop fetch
// strips until the source reports the last one. pending.Count, set on every way out of the inner
// loop, decides whether another pass follows. Every exit reports to m_pfnXFerDone when one is set,
// and a finished bitmap passes to that callback.
void CTwainSession::TransferImage()
{
    CDebugLog& log = GetDebugLog();
    std::unique_ptr<CProgressPopup> popup;
    // The source shows no progress of its own: the program's popup does, once
    // the first image takes long enough to need it.
    bool bPopupDue = !m_bIndicators;
    // Taken once for the whole run, and from a steady clock, so a change of the system time cannot
    // bring the popup forward or hold it back.
    const auto start = std::chrono::steady_clock::now();
    // Asked after each strip but the last, so an image that arrives in a single strip never opens
    // the popup. Clearing bPopupDue first makes it open at most once per run.
    auto showPopupWhenDue = [&]()
    {
        if (!bPopupDue || std::chrono::steady_clock::now() - start < CProgressPopup::kShowAfter)
            return;
        bPopupDue = false;
        popup = std::make_unique<CProgressPopup>();
        wxString title = res::String(kTitleProgress);
        popup->RunModal(title);
        popup->SetRange(0, 100, 1);
        popup->SetText(res::String(kTextScanning));
        popup->SetPos(0);
    };

    m_bNoMoreImages = false;
    log.Write("Scan started at %s", Now().c_str());
    // One wait cursor for the whole run, the handling of each image included:
    // each change of it sets the cursor of every window again.
    wxBusyCursor busy;
    // Lives outside the loop because the test at the end of each pass reads the count left by
    // whichever branch ended the image.
    TW_PENDINGXFERS pending{};

    for (;;)
    {
        log.Write("start of loop until there are no more pending transfers");

        TW_IMAGEINFO info{};
        if (!CallTwainProc(&m_AppId, &g_SourceIdentity, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info))
        {
            log.Write("DAT_IMAGEINFO failed:  0x%08x", m_returnCode);
            // A feeder that holds no more sheets ends the run; it is no failure.
            m_bNoMoreImages = m_Status.ConditionCode == TWCC_NOMEDIA;
            // The popup goes before AbandonTransfers, since that runs the done callback, which
            // should not find it still on screen.
            popup.reset();
            AbandonTransfers();
            return;
        }
        // Blocks of lines look at the log's setting once (each line reads the
        // profile again).
        if (log.IsEnabled())
        {
            log.Write("info.ImageWidth:  %ld", static_cast<long>(info.ImageWidth));
            log.Write("info.ImageLength:  %ld", static_cast<long>(info.ImageLength));
            log.Write("info.BitsPerPixel:  %ld", static_cast<long>(info.BitsPerPixel));
            TW_INT32 xres = 0, yres = 0;
            // The log gets the raw 32 bits of the fixed-point number, not a converted value. On a
            // little-endian machine a whole 300 still prints as 300, because the fraction fills
            // the upper half; a nonzero fraction gives a very different number.
            std::memcpy(&xres, &info.XResolution, sizeof xres);
            std::memcpy(&yres, &info.YResolution, sizeof yres);
            log.Write("info.XResolution:  %ld", static_cast<long>(xres));
            log.Write("info.YResolution:  %ld", static_cast<long>(yres));
            log.Write("info.SamplesPerPixel:  %ld", static_cast<long>(info.SamplesPerPixel));
            for (int i = 0; i < 8; ++i)
                log.Write("info.BitsPerSample[%d]:  %ld", i,
                          static_cast<long>(info.BitsPerSample[i]));
            log.Write("info.Planar:  %ld", static_cast<long>(info.Planar));
            log.Write("info.PixelType:  %ld", static_cast<long>(info.PixelType));
            log.Write("info.Compression:  %ld", static_cast<long>(info.Compression));
        }

        // 64-bit, so that a large image cannot wrap; an image without pixels is refused.
        const std::int64_t rowBytes =
            (static_cast<std::int64_t>(info.BitsPerPixel) * info.ImageWidth + 31) / 32 * 4;
        // Rows are padded to 4 bytes. For 2550 x 3300 pixels at 24 bits: (61200 + 31) / 32 * 4 =
        // 7652 bytes a row, of which 7650 are pixels, and 25251600 bytes in all.
        const std::int64_t imageSize = rowBytes * info.ImageLength;
        // A positive length is also what percentOf relies on, as it divides by ImageLength.
        if (info.ImageWidth <= 0 || info.ImageLength <= 0 || info.BitsPerPixel <= 0)
        {
            log.Write("Image size refused:  %ld x %ld x %ld", static_cast<long>(info.ImageWidth),
                      static_cast<long>(info.ImageLength), static_cast<long>(info.BitsPerPixel));
            popup.reset();
            AbandonTransfers();
            return;
        }

        TW_SETUPMEMXFER setup{};
        if (!CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET,
                           &setup))
        {
            popup.reset();
            AbandonTransfers();
            return;
        }
        TW_UINT32 preferred = setup.Preferred;
        // A zero here would be a division by zero in the size calculation below. The source's
        // maximum is used if it is under 64 KB, and its minimum wins over both: a maximum of 32768
        // gives 32768, no maximum gives 65536, and a minimum of 100000 with no maximum gives
        // 100000.
        if (preferred == 0)
            preferred =
                std::max(setup.MinBufSize, setup.MaxBufSize && setup.MaxBufSize < kDefaultStrip
                                               ? setup.MaxBufSize
                                               : kDefaultStrip);
        // Always more room than the image needs: by 1 to Preferred bytes.
        const std::int64_t alloc = (imageSize / preferred + 1) * preferred;
        // Both sizes are checked before anything is allocated, and a refusal shares the failure
        // branch below. With 25251600 image bytes and 65536-byte strips the block holds 386
        // strips, 25296896 bytes, plus the header room. GHND clears the memory, so row padding and
        // rows that never arrive read as zero.
        HGLOBAL hDib = imageSize <= kMaxImageBytes && alloc <= kMaxImageBytes
                           ? GlobalAlloc(GHND, static_cast<std::size_t>(alloc) + kHeaderRoom)
                           : nullptr;
        if (!hDib)
        {
            log.Write("GlobalAlloc Failed:  0x%08lx",
                      static_cast<unsigned long>(alloc + static_cast<std::int64_t>(kHeaderRoom)));
            popup.reset();
            AbandonTransfers();
            return;
        }
        // Owned by a smart pointer with free as its deleter, so the early returns below release
        // the strip too. The bitmap handle has no such owner: each exit must free it or hand it to
        // the done callback.
        std::unique_ptr<unsigned char, decltype(&std::free)> strip(
            static_cast<unsigned char*>(std::calloc(1, preferred)), &std::free);
        if (!strip)
        {
            GlobalFree(hDib);
            log.Write("GlobalAlloc Failed:  0x%08x", preferred);
            popup.reset();
            AbandonTransfers();
            return;
        }

        // pdib, colors and bits all point into this block and may be used only until GlobalUnlock.
        auto* pdib = static_cast<imaging::BITMAPINFOHEADER*>(GlobalLock(hDib));
        pdib->biSize = 40;
        pdib->biWidth = info.ImageWidth;
        // A negative height marks a top-down bitmap: the first row in memory is the top one, so a
        // strip's YOffset can be used directly as a row index.
        pdib->biHeight = -info.ImageLength;
        pdib->biPlanes = 1;
        pdib->biBitCount = static_cast<std::uint16_t>(info.BitsPerPixel);
        pdib->biCompression = imaging::BI_RGB;
        pdib->biSizeImage = static_cast<std::uint32_t>(imageSize);
        if (log.IsEnabled())
        {
            log.Write("pdib->bmiHeader.biSize:  %ld", static_cast<long>(pdib->biSize));
            log.Write("pdib->bmiHeader.biWidth:  %ld", static_cast<long>(pdib->biWidth));
            log.Write("pdib->bmiHeader.biHeight:  %ld", static_cast<long>(pdib->biHeight));
            log.Write("pdib->bmiHeader.biPlanes:  %ld", static_cast<long>(pdib->biPlanes));
            log.Write("pdib->bmiHeader.biBitCount:  %ld", static_cast<long>(pdib->biBitCount));
            log.Write("pdib->bmiHeader.biCompression:  %ld",
                      static_cast<long>(pdib->biCompression));
            log.Write("pdib->bmiHeader.biSizeImage:  %ld", static_cast<long>(pdib->biSizeImage));
        }

        // Resolution as dots per inch times 254, whatever unit the source uses.
        {
            TW_CAPABILITY units{ICAP_UNITS, TWON_DONTCARE16, nullptr};
            TW_ONEVALUE unit{};
            double factor = 0.0;
            if (CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_CAPABILITY,
                              MSG_GETCURRENT, &units) &&
                ReadOneValue(units, unit))
                // Dots per unit times units per inch; 0 for pixels and unknown units.
                factor = twain::UnitsPerInch(static_cast<TW_UINT16>(unit.Item & 0xffff), 0.0);
            else if (units.hContainer)
                GlobalFree(units.hContainer);
            // 300 dots per inch are stored as 300 * 1 * 254 = 76200. Despite the field's name this
            // is not pixels per metre, which would be 11811, so whoever reads the header has to
            // divide by 254. A factor of 0 leaves 0, meaning no known resolution.
            pdib->biXPelsPerMeter = static_cast<std::int32_t>(
                std::lround(static_cast<double>(Fix32ToFloat(info.XResolution)) * factor * 254.0));
            pdib->biYPelsPerMeter = static_cast<std::int32_t>(
                std::lround(static_cast<double>(Fix32ToFloat(info.YResolution)) * factor * 254.0));
        }

        auto* colors =
            reinterpret_cast<imaging::RGBQUAD*>(reinterpret_cast<unsigned char*>(pdib) + 40);
        auto setColor = [&](int i, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        {
            colors[i].rgbRed = r;
            colors[i].rgbGreen = g;
            colors[i].rgbBlue = b;
            colors[i].rgbReserved = 0;
        };
        // biClrUsed does more than describe the table: the start of the pixel rows is computed
        // from it below, so each pixel type must set it before that.
        auto grayRamp = [&]()
        {
            pdib->biClrUsed = 256;
            for (int i = 0; i < 256; ++i)
                setColor(i, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                         static_cast<std::uint8_t>(i));
        };
        switch (info.PixelType)
        {
        case TWPT_BW:
        {
            pdib->biClrUsed = 2;
            TW_CAPABILITY flavor{};
            TW_ONEVALUE value{};
            // The value is 16 bits wide inside a 32-bit item, hence the mask. Nonzero means that
            // pixel value 0 is the lightest, so entry 0 becomes white and entry 1 black. If the
            // question or the reading fails, the result is false and entry 0 stays black.
            bool vanilla = GetCapabilityCurrent(&flavor, ICAP_PIXELFLAVOR, TWON_DONTCARE16) &&
                           ReadOneValue(flavor, value) && (value.Item & 0xffff) != 0;
            if (flavor.hContainer)
                GlobalFree(flavor.hContainer);
            setColor(0, vanilla ? 255 : 0, vanilla ? 255 : 0, vanilla ? 255 : 0);
            setColor(1, vanilla ? 0 : 255, vanilla ? 0 : 255, vanilla ? 0 : 255);
            break;
        }
        case TWPT_GRAY:
            grayRamp();
            break;
        case TWPT_RGB:
            // No colour table: the pixels carry their own colours and start directly behind the
            // 40-byte header.
            pdib->biClrUsed = 0;
            break;
        default:
        {
            // Any other pixel type is taken as indexed. Without a usable palette from the source,
            // the indices are shown as grey levels.
            TW_PALETTE8 palette{};
            bool ok = CallTwainProc(&m_AppId, &g_SourceIdentity, DG_IMAGE, DAT_PALETTE8, MSG_GET,
                                    &palette);
            log.Write("DAT_PALETTE8 return code:  0x%08x", m_returnCode);
            // The block has room for 256 entries: a larger count is not read.
            if (ok && palette.NumColors > 0)
            {
                int count = std::min<int>(palette.NumColors, 256);
                pdib->biClrUsed = static_cast<std::uint32_t>(count);
                for (int i = 0; i < count; ++i)
                    setColor(i, palette.Colors[i].Channel1, palette.Colors[i].Channel2,
                             palette.Colors[i].Channel3);
            }
            else
                grayRamp();
            break;
        }
        }
        pdib->biClrImportant = 0;
        // The rows start at byte 48 for black and white, 1064 for 256 colours and 40 for RGB. 1064
        // equals kHeaderRoom, so the rows fit into the block with every table size.
        unsigned char* bits = reinterpret_cast<unsigned char*>(pdib) + 40 + 4 * pdib->biClrUsed;

        if (!CallTwainProc(&m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET,
                           &setup))
        {
            strip.reset();
            GlobalFree(hDib);
            popup.reset();
            AbandonTransfers();
            return;
        }
        TW_IMAGEMEMXFER xfer{};
        log.Write("DAT_SETUPMEMXFER return code:  0x%08x", m_returnCode);
        log.Write("Memory buffer size:  %ld", static_cast<long>(preferred));
        log.Write("Transfer image size:  %ld", static_cast<long>(imageSize));

        std::int64_t bytesReceived = 0;
        std::int64_t rowsReceived = 0;
        // Counts rows, not bytes, so padding in the strips does not distort it: 825 of 3300 rows
        // give 25.
        auto percentOf = [&]() { return static_cast<long>(rowsReceived * 100 / info.ImageLength); };

        for (;;)
        {
            log.Write("Transferring the data -- loop until done or canceled");
            // The source wrote its answer for the previous strip into this record, so every
            // request starts from a cleared one.
            std::memset(&xfer, 0, sizeof xfer);
            // The strip buffer's own size, whatever the second set-up reported.
            xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            xfer.Memory.Length = preferred;
            xfer.Memory.TheMem = strip.get();
            // The result is ignored on purpose: it is TRUE for a cancelled transfer as well, so
            // the branches below go by m_returnCode.
            CallTwainProc(&m_AppId, &g_SourceIdentity, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            log.Write("DAT_IMAGEMEMXFER return code:  0x%08x", m_returnCode);

            if (m_returnCode == TWRC_SUCCESS || m_returnCode == TWRC_XFERDONE)
            {
                // TWRC_XFERDONE comes together with the final strip, so that strip is copied like
                // the others before the image is finished.
                const bool bLast = m_returnCode == TWRC_XFERDONE;
                log.Write("Bytes written:  %ld", static_cast<long>(xfer.BytesWritten));
                bytesReceived += xfer.BytesWritten;
                log.Write("Total bytes written:  %ld", static_cast<long>(bytesReceived));
                int copied = CopyMemoryStrip(pdib, bits, &xfer, &info);
                // This is the lowest row reached, not a sum, because tiles side by side cover the
                // same rows: two tiles of 50 rows at YOffset 100 both lead to 150.
                if (copied > 0)
                    rowsReceived = std::max<std::int64_t>(
                        rowsReceived, static_cast<std::int64_t>(xfer.YOffset) + copied);
                if (!bLast)
                {
                    long percent = percentOf();
                    bool bCancelled = false;
                    showPopupWhenDue();
                    if (popup)
                    {
                        popup->SetPos(static_cast<int>(percent));
                        // Pump, so that the popup's Cancel can be pressed at all.
                        popup->PumpIfDue();
                        if (popup->m_bCancelled)
                        {
                            // The current image has to be ended before the remaining ones can be
                            // discarded. The bitmap is kept for now, since the progress callback
                            // below still receives pointers into it.
                            EndTransfer(&pending);
                            ResetPendingTransfers(&pending);
                            bCancelled = true;
                        }
                    }
                    log.Write("Sending XFERProgress");
                    if (m_pfnXFerProgress)
                        m_pfnXFerProgress(bits, pdib, false, &m_FuncQueue, m_pXFerProgressData,
                                          percent);
                    // Only after the progress callback has returned may the block be unlocked and
                    // freed.
                    if (bCancelled)
                    {
                        // Ends the outer loop too, whatever count the reset left in the record.
                        pending.Count = 0;
                        CloseSource();
                        GlobalUnlock(hDib);
                        GlobalFree(hDib);
                        popup.reset();
                        if (m_pfnXFerDone)
                            m_pfnXFerDone(nullptr, 0, &m_FuncQueue, m_pXFerDoneData);
                        break;
                    }
                    continue;
                }

                if (popup)
                    popup->SetPos(100);
                // Short only when fewer rows than announced arrived.
                if (rowsReceived < info.ImageLength)
                {
                    // The header is cut to the rows that came: with 3000 of 3300 rows of 7652
                    // bytes the height becomes -3000 and the size 22956000. The block itself keeps
                    // its size.
                    pdib->biHeight = -static_cast<std::int32_t>(rowsReceived);
                    pdib->biSizeImage = static_cast<std::uint32_t>(rowsReceived * rowBytes);
                }
                if (m_pfnXFerProgress)
                    m_pfnXFerProgress(bits, pdib, true, &m_FuncQueue, m_pXFerProgressData, 100);
                // Unlocked before the handle goes to its new owner; pdib and bits must not be used
                // from here on.
                GlobalUnlock(hDib);
                // Cleared so that the count of an earlier image cannot be taken for this one's.
                pending = TW_PENDINGXFERS{};
                EndTransfer(&pending);
                log.Write("DAT_PENDINGXFERS:  0x%08x", m_returnCode);
                log.Write("pending transfer count:  %ld", static_cast<long>(pending.Count));
                // After the last image the manager is closed before the done callback, so the
                // handling of that image runs with the session already closed.
                if (pending.Count == 0)
                    CloseDSM();
                // Further images of this acquisition run without the popup.
                popup.reset();
                bPopupDue = false;
                int answer = 0;
                // The callback takes over the bitmap, and this method does not touch the handle
                // again. Without a callback nobody else would free it.
                if (m_pfnXFerDone)
                    answer = m_pfnXFerDone(hDib, pending.Count, &m_FuncQueue, m_pXFerDoneData);
                else
                    GlobalFree(hDib);
                if (answer == -1)
                {
                    // Stopped by the scan flow: leave no transfers and no open source behind.
                    if (pending.Count != 0)
                    {
                        ResetPendingTransfers(&pending);
                        CloseDSM();
                    }
                    pending.Count = 0;
                }
                log.Write("Transfer complete");
                break;
            }

            // Cancelled by the source, or failed.
            pending = TW_PENDINGXFERS{};
            EndTransfer(&pending);
            log.Write("DAT_PENDINGXFERS:  0x%08x", m_returnCode);
            // Null pointers tell the progress callback that there is no bitmap to show; the
            // percentage is the one reached so far.
            if (m_pfnXFerProgress)
                m_pfnXFerProgress(nullptr, nullptr, false, &m_FuncQueue, m_pXFerProgressData,
                                  percentOf());
            GlobalUnlock(hDib);
            GlobalFree(hDib);
            // With images still pending the source stays open, and the outer loop goes on to the
            // next one.
            if (pending.Count == 0)
                CloseDSM();
            if (m_pfnXFerDone)
                m_pfnXFerDone(nullptr, 0, &m_FuncQueue, m_pXFerDoneData);
            break;
        }

        strip.reset();
        log.Write("pending transfer count:  %ld", static_cast<long>(pending.Count));
        if (pending.Count == 0)
            break;
    }

    // A popup can be left here only when the source cancelled or failed an image; the other exits
    // have already removed it.
    if (popup)
        popup->SetPos(100);
    log.Write("Scanning complete at:%s", Now().c_str());
}

// Works out how far apart the rows lie in the strip, clips the strip to the image, limits the rows
// to the bytes really delivered, then copies row by row. pBits must have room for ImageLength rows
// of the width in pHeader. The answer is 0 when nothing usable is left, and the caller then does
// not move its progress.
int CTwainSession::CopyMemoryStrip(imaging::BITMAPINFOHEADER* pHeader, unsigned char* pBits,
                                   const TW_IMAGEMEMXFER* pXfer, const TW_IMAGEINFO* pInfo)
{
    CDebugLog& log = GetDebugLog();
    // One look at the log's setting per strip (each line reads the profile again).
    const bool bLog = log.IsEnabled();
    if (bLog)
    {
        log.Write("xfer.Compression:  0x%08x", pXfer->Compression);
        log.Write("xfer.BytesPerRow:  %d", static_cast<int>(pXfer->BytesPerRow));
        log.Write("xfer.Columns:  %d", static_cast<int>(pXfer->Columns));
        log.Write("xfer.Rows:  %d", static_cast<int>(pXfer->Rows));
        log.Write("xfer.XOffset:  %d", static_cast<int>(pXfer->XOffset));
        log.Write("xfer.YOffset:  %d", static_cast<int>(pXfer->YOffset));
        log.Write("xfer.BytesWritten:  %d", static_cast<int>(pXfer->BytesWritten));
        log.Write("xfer.Memory.Flags:  0x%08x", pXfer->Memory.Flags);
        log.Write("xfer.Memory.Length:  %d", static_cast<int>(pXfer->Memory.Length));
    }

    const std::int64_t bpp = pInfo->BitsPerPixel;
    // The row size padded to 4 bytes and the packed one. For 2550 columns at 1 bit these are 320
    // and 319.
    const std::int64_t alignedRow = (bpp * pXfer->Columns + 31) / 32 * 4;
    const std::int64_t byteRow = (bpp * pXfer->Columns + 7) / 8;
    std::int64_t stride;
    // The reported BytesPerRow is used if it agrees with the bytes written or equals the padded
    // size; otherwise the smaller of it and the packed size is taken. At 2550 one-bit columns and
    // 10 rows, 320 with 3200 bytes written gives 320, while 400 with 3190 written gives 319.
    if (pXfer->BytesWritten != 0 &&
        pXfer->BytesWritten == static_cast<std::int64_t>(pXfer->BytesPerRow) * pXfer->Rows)
        stride = pXfer->BytesPerRow;
    else if (pXfer->BytesPerRow == alignedRow)
        stride = pXfer->BytesPerRow;
    else
        stride = std::min<std::int64_t>(pXfer->BytesPerRow, byteRow);
    if (bLog)
        log.Write("rastersize:  %d", static_cast<int>(stride));

    const std::int64_t width = pInfo->ImageWidth;
    const std::int64_t length = pInfo->ImageLength;
    // Rows below the announced image are dropped, as they would land behind the bitmap's rows: 64
    // rows at YOffset 3290 of a 3300-row image leave 10.
    std::int64_t rows =
        pXfer->YOffset >= length ? 0 : std::min<std::int64_t>(pXfer->Rows, length - pXfer->YOffset);
    std::int64_t columns = pXfer->XOffset >= width
                               ? 0
                               : std::min<std::int64_t>(pXfer->Columns, width - pXfer->XOffset);
    if (bLog)
    {
        log.Write("xfer.Columns:  %d", static_cast<int>(columns));
        log.Write("xfer.Rows:  %d", static_cast<int>(rows));
    }
    if (columns * rows == 0 || !pXfer->Memory.TheMem)
        return 0;

    const std::int64_t bitCount = pHeader->biBitCount;
    const std::int64_t dx = pXfer->XOffset * bitCount / 8;
    // Rounded up, so that a last byte only partly filled with pixels is copied as well.
    std::int64_t bc = (columns * bitCount + 7) / 8;
    // Taken from the bitmap's own width, not the strip's, because a strip may cover only part of a
    // row.
    const std::int64_t dibRow = (bitCount * pHeader->biWidth + 31) / 32 * 4;
    if (bLog)
    {
        log.Write("y:  %d", static_cast<int>(pXfer->YOffset));
        log.Write("dx:  %d", static_cast<int>(dx));
        log.Write("bc:  %d", static_cast<int>(bc));
        log.Write("dibrastersize:  %d", static_cast<int>(dibRow));
    }
    // Keeps a strip that starts inside the row from running on into the next one.
    bc = std::min(bc, dibRow - dx);

    // Never read past what the source wrote, nor past the strip buffer.
    const std::int64_t available =
        std::min<std::int64_t>(pXfer->BytesWritten, pXfer->Memory.Length);
    // A strip that does not hold even one full row is ignored.
    if (bc <= 0 || bc > available)
        return 0;
    // The last row needs only its pixel bytes, not its padding. With 3199 bytes, a stride of 320
    // and 319 bytes to copy, (3199 - 319) / 320 + 1 = 10 rows still count. A stride of 0 is left
    // out because it would be a divisor.
    if (stride > 0)
        rows = std::min(rows, (available - bc) / stride + 1);

    const auto* source = static_cast<const unsigned char*>(pXfer->Memory.TheMem);
    unsigned char* target = pBits + pXfer->YOffset * dibRow + dx;
    for (std::int64_t r = 0; r < rows; ++r)
    {
        std::memcpy(target, source, static_cast<std::size_t>(bc));
        if (bitCount == 24)
        {
            // Strips come as red, green, blue; the bitmap keeps blue, green, red.
            for (std::int64_t c = 0; c < columns && c * 3 + 2 < bc; ++c)
                std::swap(target[c * 3], target[c * 3 + 2]);
        }
        target += dibRow;
        source += stride;
    }
    return static_cast<int>(rows);
}

void CTwainSession::ProcessFuncQueue()
{
    GetDebugLog().Write("m_FuncQueue.size():  %ld", static_cast<long>(m_FuncQueue.size()));
    if (m_FuncQueue.empty())
        return;
    // The calls run from a later event, never inside the handling of the
    // message that is under way: a call may destroy this session and its window.
    std::weak_ptr<CTwainSession*> alive = m_pAlive;
    // Without an application object there is no later event to wait for, so the calls run at once.
    if (!wxTheApp)
    {
        RunFuncQueue(alive);
        return;
    }
    // The lambda holds the weak pointer and not this, since the session may be gone by the time
    // the event arrives.
    wxTheApp->CallAfter(
        [alive]()
        {
            if (alive.expired())
                return;
            // m_pAlive points to a cell that holds the session's address. Everything runs on the
            // UI thread, so the session cannot go between the check above and this line.
            CTwainSession* session = *alive.lock();
            session->RunFuncQueue(alive);
        });
}

void CTwainSession::RunFuncQueue(const std::weak_ptr<CTwainSession*>& aliveRef)
{
    // A copy of its own, so that the check after a call does not depend on an object of the caller
    // that the call may have destroyed.
    std::weak_ptr<CTwainSession*> alive = aliveRef;
    CDebugLog& log = GetDebugLog();
    for (;;)
    {
        log.Write("m_FuncQueue.size():  %ld", static_cast<long>(m_FuncQueue.size()));
        if (m_FuncQueue.empty())
            return;
        log.Write("Popping Function Queue");
        // Copied out, because pop_front destroys the entry and the call needs its values
        // afterwards.
        CFuncData data = m_FuncQueue.front();
        log.Write("CFuncData.func:  0x%08lx", Hex(reinterpret_cast<const void*>(data.func)));
        log.Write("CFuncData.wParam:  0x%08lx", static_cast<unsigned long>(data.wParam));
        log.Write("CFuncData.lParam:  0x%08lx", static_cast<unsigned long>(data.lParam));
        log.Write("CFuncData.lCallbackData:  0x%08lx", Hex(data.lCallbackData));
        log.Write("m_FuncQueue.size():  %ld", static_cast<long>(m_FuncQueue.size()));
        // Removed before the call, so that a call which gets back to the queue does not find
        // itself there again, and nothing needs removing if the session is gone afterwards.
        m_FuncQueue.pop_front();
        // What the last call pushes waits for the next transfer.
        const bool bLast = m_FuncQueue.empty();
        // If the queue holds A and B and A pushes C, then B is no longer the last and C runs in
        // this round too; whatever C pushes stays queued.
        if (data.func)
            data.func(data.wParam, data.lParam, &m_FuncQueue, data.lCallbackData);
        // Both tests use locals only. After a call that destroyed the session, m_FuncQueue and the
        // other members must not be touched, so this has to come before the next look at the
        // queue.
        if (bLast || alive.expired())
            return;
    }
}
