/*
 * Holds the longer client operations: packing fixed-point values into a capability item and back,
 * waiting for notices, and reading an image strip by strip. Transfer needs a source in state 6,
 * which WaitForNotice signals by returning MSG_XFERREADY. Its Image result records how the
 * transfer went, so tests can judge failures as well as complete images.
 */
#include "tests/platform/TwainDsmClient.h"

#include "platform/twain/SaneMapping.h"
#include "tests/support/TestSupport.h"

TW_UINT16 CDsmClient::SetFix(TW_UINT16 cap, double value)
{
    TW_FIX32 fix = twain::DoubleToFix32(value);
    TW_UINT32 item = 0;
    // A TW_FIX32 is a whole part and a fraction of 16 bits each, which together fill the 32-bit
    // item. Copying the bytes keeps both; converting the number to an integer would lose the
    // fraction.
    std::memcpy(&item, &fix, sizeof fix);
    return SetCap(cap, TWTY_FIX32, item);
}

double CDsmClient::GetFix(TW_UINT16 cap)
{
    TW_ONEVALUE value = GetCap(cap);
    EXPECT_EQ(value.ItemType, TWTY_FIX32);
    TW_FIX32 fix;
    std::memcpy(&fix, &value.Item, sizeof fix);
    return twain::Fix32ToDouble(fix);
}

TW_UINT16 CDsmClient::WaitForNotice(int timeoutMs)
{
    if (!PumpUntil([this] { return !m_Notices.empty(); }, timeoutMs))
        return 0;
    // Takes the oldest notice and leaves later ones for the next call.
    TW_UINT16 notice = m_Notices.front();
    m_Notices.erase(m_Notices.begin());
    return notice;
}

CDsmClient::Image CDsmClient::Transfer()
{
    Image image;
    TW_UINT16 rc = Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &image.m_Info);
    // Without image info no strip is read and the transfer is not ended here. A caller that wants
    // to go on must send MSG_ENDXFER itself, as the feeder test does.
    if (rc != TWRC_SUCCESS)
    {
        image.m_iLastCode = rc;
        image.m_iCondition = SourceCondition();
        return image;
    }
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(Source(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    std::vector<unsigned char> buffer(setup.Preferred);
    for (;;)
    {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = setup.Preferred;
        xfer.Memory.TheMem = buffer.data();
        rc = Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
        {
            image.m_iCondition = SourceCondition();
            break;
        }
        ++image.m_iStrips;
        image.m_iBytesPerRow = xfer.BytesPerRow;
        // A good strip has rows padded to 4 bytes, fits the buffer and starts exactly where the
        // last one ended. With 44-byte rows and 440 bytes gathered, YOffset must be 10. A strip
        // without rows is accepted only together with TWRC_XFERDONE.
        bool whole = xfer.BytesPerRow % 4 == 0 &&
                     xfer.BytesWritten == xfer.Rows * xfer.BytesPerRow &&
                     xfer.BytesWritten <= xfer.Memory.Length &&
                     xfer.YOffset * xfer.BytesPerRow == image.m_Rows.size() &&
                     (xfer.Rows > 0 || rc == TWRC_XFERDONE);
        image.m_bStripsWhole = image.m_bStripsWhole && whole;
        // The last strip may fill just part of the buffer, so only the bytes written are appended.
        image.m_Rows.insert(image.m_Rows.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
        if (rc == TWRC_XFERDONE)
            break;
    }
    image.m_iLastCode = rc;
    TW_PENDINGXFERS pending{};
    // Runs after a failed strip too, since the source must leave the transfer state either way.
    // The count it returns says how many images are still to come.
    EXPECT_EQ(Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    image.m_iPending = pending.Count;
    return image;
}
