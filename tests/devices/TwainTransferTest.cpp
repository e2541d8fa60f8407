// The session's memory transfer against the scripted manager: the order of
// calls and callbacks, every failure path, the bitmap it builds, the strip
// copy's bounds, the progress popup and the deferred-call queue.

#include "controls/ProgressPopup.h"
#include "tests/devices/ScriptedManager.h"
#include "tests/devices/TwainSessionPair.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/toplevel.h>

using Calls = std::vector<std::string>;

namespace
{

// Fixture for the transfer tests. Most tests script the manager's images, build a session pair
// that notes its callbacks in the manager's own call list, and let Run pump one scan. Because
// calls and callbacks share that list, a test can check their order relative to each other, not
// just that both happened.
class TwainTransfer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test tries to create
        // windows without a display.
        ASSERT_TRUE(HaveDisplay());
        // The source identity is a global that outlives a session. It is zeroed before and after
        // each test so that a source picked in one test cannot be found by the next, whatever
        // order they run in.
        std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity);
    }
    void TearDown() override { std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity); }

    // Opens the source and enables it; the manager then posts transfer-ready
    // and the test pumps until the image-done callback ran `images` times.
    void Run(CSessionPair& pair, CScriptedManager& manager, int images = 1)
    {
        // A failing ASSERT here returns from Run only, not from the test that called it. That is
        // why callers check the number of images again with their own ASSERT before they index the
        // list.
        ASSERT_TRUE(pair.Start());
        ASSERT_TRUE(pair.m_pTwain->EnableSource(FALSE));
        manager.PostNotice(MSG_XFERREADY);
        ASSERT_TRUE(PumpUntil([&] { return pair.m_iDone >= images; }, 5000));
        // Handles what is still queued after the last callback, so that a surplus call or a second
        // callback gets into the log before the test compares it.
        PumpPending();
    }

    // Belongs to the fixture, so it outlives the session pair in the test body, which keeps a
    // pointer to its call list. Tests that loop over cases declare a local manager before the pair
    // for the same reason.
    CScriptedManager m_Manager;
};

// The default width of 10 bytes is not a multiple of 4, so a row takes 12 bytes in the bitmap and
// a copy that ignores the padding shows up. The default 5 rows do not divide evenly into strips of
// two, which gives a shorter last strip.
CScriptedManager::Image Gray(int width = 10, int length = 5)
{
    return CScriptedManager::MakeImage(width, length, 8, TWPT_GRAY);
}

// A source's rows as the bitmap must hold them: padded to 4 bytes.
std::vector<unsigned char> Padded(const CScriptedManager::Image& image, int rows = -1)
{
    const int length = rows < 0 ? image.m_Info.ImageLength : rows;
    // Rounds the row's bits up to whole 32-bit words. Ten pixels of 8 bits give (80 + 31) / 32 = 3
    // words, so 12 bytes; 944 pixels of one bit give 30 words, so 120 bytes.
    const std::size_t dibRow = (image.m_Info.BitsPerPixel * image.m_Info.ImageWidth + 31) / 32 * 4;
    const std::size_t used = (image.m_Info.BitsPerPixel * image.m_Info.ImageWidth + 7) / 8;
    // The buffer starts zeroed and only the used bytes of a row are copied over it, so comparing
    // with it also demands that the session leaves the padding bytes zero.
    std::vector<unsigned char> out(dibRow * length, 0);
    for (int r = 0; r < length; ++r)
        std::memcpy(out.data() + r * dibRow, image.m_Rows.data() + r * image.m_iBytesPerRow, used);
    return out;
}

// The order matters: the source is disabled before it is closed, and the manager goes last. Tests
// append this after ENDXFER or RESET, according to how the transfer ended.
const Calls kCloseAll = {"DISABLEDS", "CLOSEDS", "CLOSEDSM"};

// Flattens several call lists into one, so that an expected log can be put together from named
// pieces and literal calls.
Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST_F(TwainTransfer, OneImageArrivesStripByStripAndTheManagerClosesBeforeImageDone)
{
    CScriptedManager::Image image = Gray();
    m_Manager.m_Images.push_back(image);
    // Far more than the 60 bytes of the image, so the block size checked at the end shows the
    // rounding and not the image size.
    m_Manager.m_Setup.Preferred = 4096;
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager);

    // The strips carry two rows, two rows and one row. Progress is the share of rows received, 2 /
    // 5 = 40 and 4 / 5 = 80, and the last strip reports done instead of 100. The memory set-up is
    // asked for twice, with the unit capability read in between, and the manager is closed before
    // the image is handed over.
    EXPECT_EQ(m_Manager.CallsFrom("ENABLEDS"),
              Join({{"ENABLEDS", "PROCESSEVENT XFERREADY", "IMAGEINFO", "SETUPMEMXFER",
                     "CAP GETCURRENT 0x0102", "SETUPMEMXFER", "IMAGEMEMXFER", "progress 40",
                     "IMAGEMEMXFER", "progress 80", "IMAGEMEMXFER", "progress done", "ENDXFER"},
                    kCloseAll,
                    {"done image 0"}}));
    // The window must be disabled while strips arrive, so that the user cannot start something
    // else in the middle, and enabled again once the image is delivered.
    EXPECT_FALSE(pair.m_bWindowEnabledDuringTransfer);
    EXPECT_TRUE(pair.m_pWnd->IsEnabled());

    ASSERT_EQ(pair.m_Images.size(), 1u);
    const CCapturedImage& dib = pair.m_Images[0];
    EXPECT_EQ(dib.m_Header.biSize, 40u);
    EXPECT_EQ(dib.m_Header.biWidth, 10);
    EXPECT_EQ(dib.m_Header.biHeight, -5) << "top-down";
    EXPECT_EQ(dib.m_Header.biPlanes, 1);
    EXPECT_EQ(dib.m_Header.biBitCount, 8);
    EXPECT_EQ(dib.m_Header.biCompression, 0u);
    // Five rows of 12 padded bytes, not the 50 bytes of pixels.
    EXPECT_EQ(dib.m_Header.biSizeImage, 60u);
    // 300 dots per inch times 254. In spite of the field's name this is not a count per metre,
    // which would be about 11811, so a reader of the header has to divide by 254.
    EXPECT_EQ(dib.m_Header.biXPelsPerMeter, 76200);
    EXPECT_EQ(dib.m_Header.biYPelsPerMeter, 76200);
    // Fatal, because the loop below indexes the colour table up to entry 255.
    ASSERT_EQ(dib.m_Header.biClrUsed, 256u);
    for (int i : {0, 1, 128, 255})
    {
        EXPECT_EQ(dib.m_Colors[i].rgbRed, i);
        EXPECT_EQ(dib.m_Colors[i].rgbGreen, i);
        EXPECT_EQ(dib.m_Colors[i].rgbBlue, i);
    }
    EXPECT_EQ(dib.m_Rows, Padded(image));
    // One Preferred more than the image needs, plus the header and 256 colours.
    EXPECT_EQ(dib.m_iBlockSize, 4096u + 1064u);
}

TEST_F(TwainTransfer, AnImageOfExactlyPreferredBytesStillGetsOneMorePreferred)
{
    // Rows of 64 bytes need no padding, so the image is exactly four times the preferred strip
    // size.
    m_Manager.m_Images.push_back(Gray(64, 64)); // 4096 bytes
    m_Manager.m_Setup.Preferred = 1024;
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager);
    ASSERT_EQ(pair.m_Images.size(), 1u);
    // 4096 / 1024 = 4, and one more makes 5 even though nothing is left over. A plain rounding up
    // would stop at 4 and fail here. The 1064 bytes are the 40-byte header and 256 colours of 4
    // bytes.
    EXPECT_EQ(pair.m_Images[0].m_iBlockSize, 5u * 1024u + 1064u);
}

TEST_F(TwainTransfer, FeederImagesReportTheirPendingCountsAndOnlyTheLastClosesTheManager)
{
    // Each value is the number of transfers the source says are still to come after that image,
    // counting down to zero for the last.
    for (TW_UINT16 pending : {2, 1, 0})
    {
        CScriptedManager::Image image = Gray();
        // All five rows in one strip, so each image logs a single IMAGEMEMXFER and goes straight
        // to done without a percentage.
        image.m_iRowsPerStrip = 5;
        image.m_iPendingAfter = pending;
        m_Manager.m_Images.push_back(image);
    }
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager, 3);
    const Calls one = {"IMAGEINFO",    "SETUPMEMXFER", "CAP GETCURRENT 0x0102",
                       "SETUPMEMXFER", "IMAGEMEMXFER", "progress done",
                       "ENDXFER"};
    // The closing calls appear once, ahead of the third callback. After the first two images the
    // session goes on to the next IMAGEINFO with source and manager still open.
    EXPECT_EQ(
        m_Manager.CallsFrom("IMAGEINFO"),
        Join({one, {"done image 2"}, one, {"done image 1"}, one, kCloseAll, {"done image 0"}}));
    ASSERT_EQ(pair.m_Images.size(), 3u);
    EXPECT_EQ(pair.m_Images[2].m_iPending, 0);
}

TEST_F(TwainTransfer, AnUnknownPendingCountIsPassedOnAndTheNextImageFollows)
{
    CScriptedManager::Image first = Gray();
    // The 16-bit count with all bits set. It must reach the callback as 65535 and not
    // sign-extended to -1, and being nonzero it must make the session ask for another image.
    first.m_iPendingAfter = 0xffff;
    m_Manager.m_Images.push_back(first);
    m_Manager.m_Images.push_back(Gray());
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager, 2);
    ASSERT_EQ(pair.m_Images.size(), 2u);
    EXPECT_EQ(pair.m_Images[0].m_iPending, 65535);
    EXPECT_EQ(m_Manager.Count("IMAGEINFO"), 2);
}

TEST_F(TwainTransfer, AFailureBeforeTheImageExistsEndsTheTransfersAndTellsTheScanFlow)
{
    // One way for the transfer to fail before the bitmap exists. The set-up function changes the
    // manager's answers or the image before the image is queued. The expected calls include STATUS
    // only where a manager call itself failed; where the session rejects the values it got, there
    // is no failure to ask the manager about.
    struct Case
    {
        const char* m_pszName;
        std::function<void(CScriptedManager&, CScriptedManager::Image&)> m_Setup;
        Calls m_Before; // from IMAGEINFO to the failing call
    };
    const Calls head = {"IMAGEINFO", "SETUPMEMXFER"};
    const Case cases[] = {
        {"image information",
         [](CScriptedManager& m, CScriptedManager::Image&)
         { m.Answer(DAT_IMAGEINFO, MSG_GET, TWRC_FAILURE); },
         {"IMAGEINFO", "STATUS"}},
        {"first memory set-up",
         [](CScriptedManager& m, CScriptedManager::Image&)
         { m.Answer(DAT_SETUPMEMXFER, MSG_GET, TWRC_FAILURE, TWCC_BUMMER, 1); },
         {"IMAGEINFO", "SETUPMEMXFER", "STATUS"}},
        {"second memory set-up",
         [](CScriptedManager& m, CScriptedManager::Image&)
         { m.Answer(DAT_SETUPMEMXFER, MSG_GET, TWRC_FAILURE, TWCC_BUMMER, 2); },
         {"IMAGEINFO", "SETUPMEMXFER", "CAP GETCURRENT 0x0102", "SETUPMEMXFER", "STATUS"}},
        {"allocation",
         [](CScriptedManager&, CScriptedManager::Image& image)
         {
             // At 8 bits a pixel this is 10,000,000,000 bytes, more than a 32-bit size can count.
             // The failure must come after the first memory set-up and before the units are read.
             image.m_Info.ImageWidth = 100000;
             image.m_Info.ImageLength = 100000;
         },
         head},
        {"no pixels",
         [](CScriptedManager&, CScriptedManager::Image& image) { image.m_Info.ImageWidth = 0; },
         {"IMAGEINFO"}},
        {"negative height",
         [](CScriptedManager&, CScriptedManager::Image& image) { image.m_Info.ImageLength = -3; },
         {"IMAGEINFO"}},
    };
    for (const Case& c : cases)
    {
        // A fresh manager per case, so that an answer scripted to fail does not carry over into
        // the next one.
        CScriptedManager manager;
        CScriptedManager::Image image = Gray();
        // Three transfers pending and a second image queued: if the session carried on after the
        // failure, another IMAGEINFO would appear in the log.
        image.m_iPendingAfter = 3;
        c.m_Setup(manager, image);
        manager.m_Images.push_back(image);
        manager.m_Images.push_back(Gray());
        CSessionPair pair(&manager.m_Calls);
        Run(pair, manager);
        // Whatever failed, the ending is the same: end this transfer, reset the pending ones,
        // close everything, then one callback without an image. It reports 0 pending, not the
        // source's 3, because the reset has dropped them.
        EXPECT_EQ(manager.CallsFrom("IMAGEINFO"),
                  Join({c.m_Before, {"ENDXFER", "RESET"}, kCloseAll, {"done none 0"}}))
            << c.m_pszName;
        EXPECT_EQ(pair.m_iDone, 1) << c.m_pszName;
    }
}

TEST_F(TwainTransfer, AStripThatFailsOrIsCancelledByTheSourceEndsItsImageWithoutOne)
{
    for (TW_UINT16 code : {TWRC_FAILURE, TWRC_CANCEL})
    {
        CScriptedManager manager;
        CScriptedManager::Image image = Gray();
        // The first strip succeeds, so the image exists and progress 40 has been reported when the
        // second strip ends the transfer.
        image.m_iFailStrip = 2;
        image.m_iStripCode = code;
        manager.m_Images.push_back(image);
        CSessionPair pair(&manager.m_Calls);
        Run(pair, manager);
        // A failure makes the session ask the manager for its status. A cancel is an answer in
        // itself and is not followed by that call.
        Calls failed =
            code == TWRC_FAILURE ? Calls{"IMAGEMEMXFER", "STATUS"} : Calls{"IMAGEMEMXFER"};
        // Unlike a failure before the image exists, this one ends without RESET; only the current
        // image is given up. The popup is told of the abort before the manager is closed.
        EXPECT_EQ(manager.CallsFrom("progress 40"), Join({{"progress 40"},
                                                          failed,
                                                          {"ENDXFER", "progress aborted"},
                                                          kCloseAll,
                                                          {"done none 0"}}))
            << code;
    }

    // With transfers still pending the next image follows, the manager open.
    CScriptedManager manager;
    CScriptedManager::Image image = Gray();
    image.m_iFailStrip = 1;
    image.m_iPendingAfter = 1;
    manager.m_Images.push_back(image);
    manager.m_Images.push_back(Gray());
    CSessionPair pair(&manager.m_Calls);
    Run(pair, manager, 2);
    // The entry right after the callback is the next image's first call, which proves that nothing
    // was closed or reset in between.
    EXPECT_EQ(manager.CallsFrom("done none 0").at(1), "IMAGEINFO");
    ASSERT_EQ(pair.m_Images.size(), 1u);
    EXPECT_EQ(manager.m_Calls.back(), "done image 0");
}

TEST_F(TwainTransfer, ImageDoneAnsweringMinusOneResetsThePendingTransfersAndCloses)
{
    CScriptedManager::Image first = Gray();
    first.m_iPendingAfter = 2;
    m_Manager.m_Images.push_back(first);
    m_Manager.m_Images.push_back(Gray());
    CSessionPair pair(&m_Manager.m_Calls);
    // The session pair's callback returns this. Two transfers are still pending, so without the -1
    // the next image would be fetched.
    pair.m_iDoneAnswer = -1;
    Run(pair, m_Manager);
    // The image already delivered counts as done. The reset and the closing calls come after its
    // callback here, while a last image has them before it.
    EXPECT_EQ(m_Manager.CallsFrom("done image 2"), Join({{"done image 2", "RESET"}, kCloseAll}));
    EXPECT_EQ(m_Manager.Count("IMAGEINFO"), 1);
    EXPECT_FALSE(pair.m_pTwain->IsSourceOpen());
}

TEST_F(TwainTransfer, ACompleteImageFromAnUnpaddedSourceKeepsAllItsRows)
{
    // 944 pixels of one bit: 118 bytes a row at the source, 120 in the bitmap.
    CScriptedManager::Image image = CScriptedManager::MakeImage(944, 1181, 1, TWPT_BW, 118);
    // 1181 rows in strips of 100 leave 81 for the last one, so a short final strip is covered too.
    image.m_iRowsPerStrip = 100;
    m_Manager.m_Images.push_back(image);
    m_Manager.m_Setup.Preferred = 64 * 1024;
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager);
    ASSERT_EQ(pair.m_Images.size(), 1u);
    // The height has to come from rows, not bytes. The source sends 1181 * 118 = 139358 bytes;
    // divided by the bitmap's 120 bytes a row, that would be only 1161 rows, and the bottom of the
    // page would be lost.
    EXPECT_EQ(pair.m_Images[0].m_Header.biHeight, -1181);
    EXPECT_EQ(pair.m_Images[0].m_Header.biSizeImage, 1181u * 120u);
    EXPECT_EQ(pair.m_Images[0].m_Rows, Padded(image));
}

TEST_F(TwainTransfer, AShortImageKeepsTheWholeRowsThatArrived)
{
    CScriptedManager::Image image = Gray(10, 7);
    // The source stops after three of the seven rows it announced.
    image.m_iStopAfterRows = 3;
    m_Manager.m_Images.push_back(image);
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager);
    ASSERT_EQ(pair.m_Images.size(), 1u);
    // The header is cut down to what arrived: three rows of 12 bytes make 36. Without that the
    // image would end in four rows that were never sent.
    EXPECT_EQ(pair.m_Images[0].m_Header.biHeight, -3);
    EXPECT_EQ(pair.m_Images[0].m_Header.biSizeImage, 36u);
    EXPECT_EQ(pair.m_Images[0].m_Rows, Padded(image, 3));
}

TEST_F(TwainTransfer, ResolutionIsDotsPerInchTimes254ForEveryLengthUnit)
{
    // The same 300 dots per inch expressed in different units. 118.11 dots per centimetre times
    // 2.54 is just under 300, so the result has to be rounded, not truncated, to reach 76200.
    // Pixels give no physical size, and unreadable units leave the value unknown; both are stored
    // as 0.
    struct
    {
        TW_UINT16 m_iUnits;
        float m_fResolution;
        bool m_bUnitsReadable;
        std::int32_t m_iExpected;
    } const cases[] = {
        {TWUN_INCHES, 300, true, 76200},
        {TWUN_CENTIMETERS, 118.11f, true, 76200},
        {TWUN_POINTS, 300.0f / 72, true, 76200},
        {TWUN_PIXELS, 300, true, 0},
        {TWUN_INCHES, 300, false, 0},
    };
    for (const auto& k : cases)
    {
        CScriptedManager manager;
        if (k.m_bUnitsReadable)
            manager.SetCap(ICAP_UNITS, TWTY_UINT16, k.m_iUnits);
        else
            manager.Answer(DAT_CAPABILITY, MSG_GETCURRENT, TWRC_FAILURE);
        CScriptedManager::Image image = Gray();
        image.m_Info.XResolution = FloatToFix32(k.m_fResolution);
        image.m_Info.YResolution = FloatToFix32(k.m_fResolution);
        manager.m_Images.push_back(image);
        CSessionPair pair(&manager.m_Calls);
        Run(pair, manager);
        ASSERT_EQ(pair.m_Images.size(), 1u);
        EXPECT_EQ(pair.m_Images[0].m_Header.biXPelsPerMeter, k.m_iExpected) << k.m_iUnits;
        EXPECT_EQ(pair.m_Images[0].m_Header.biYPelsPerMeter, k.m_iExpected) << k.m_iUnits;
    }
}

// In a one-bit image the colour table alone decides which bit value is black. Vanilla puts white
// first and chocolate black first; a flavor that cannot be read is treated like chocolate.
TEST_F(TwainTransfer, BlackAndWhiteColourTablesFollowThePixelFlavor)
{
    struct
    {
        const char* m_pszName;
        int m_iFlavor; // -1: unreadable, -2: not a one-value
        std::uint8_t m_iFirst, m_iSecond;
    } const cases[] = {
        {"vanilla", TWPF_VANILLA, 255, 0},
        {"chocolate", TWPF_CHOCOLATE, 0, 255},
        {"unreadable", -1, 0, 255},
        {"enumeration", -2, 0, 255},
    };
    for (const auto& k : cases)
    {
        CScriptedManager manager;
        // For -1 neither branch runs, so the capability stays unset in this manager. For -2 it
        // holds vanilla inside an enumeration: if the session took that value after all, the table
        // would start with 255 instead of 0.
        if (k.m_iFlavor >= 0)
            manager.SetCap(ICAP_PIXELFLAVOR, TWTY_UINT16, static_cast<TW_UINT32>(k.m_iFlavor));
        else if (k.m_iFlavor == -2)
            manager.SetCap(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA, TWON_ENUMERATION);
        manager.m_Images.push_back(CScriptedManager::MakeImage(20, 3, 1, TWPT_BW));
        CSessionPair pair(&manager.m_Calls);
        Run(pair, manager);
        ASSERT_EQ(pair.m_Images.size(), 1u);
        const CCapturedImage& dib = pair.m_Images[0];
        ASSERT_EQ(dib.m_Header.biClrUsed, 2u) << k.m_pszName;
        EXPECT_EQ(dib.m_Colors[0].rgbRed, k.m_iFirst) << k.m_pszName;
        EXPECT_EQ(dib.m_Colors[0].rgbBlue, k.m_iFirst) << k.m_pszName;
        EXPECT_EQ(dib.m_Colors[1].rgbGreen, k.m_iSecond) << k.m_pszName;
        // The flavor is asked for once per image, including when the answer is of no use.
        EXPECT_EQ(manager.Count("CAP GETCURRENT 0x111f"), 1);
    }
}

TEST_F(TwainTransfer, PaletteImagesTakeTheSourcesPaletteOrAGrayRamp)
{
    // One count that fits the block, one beyond its 256 entries, and none.
    for (TW_UINT16 colors : {3, 300, 0})
    {
        CScriptedManager manager;
        manager.m_Palette.NumColors = colors;
        // Red is the entry's own index while green and blue stay fixed. A gray ramp has three
        // equal channels, so green of entry 200 tells the two apart: 10 from the palette, 200 from
        // the ramp.
        for (int i = 0; i < 256; ++i)
            manager.m_Palette.Colors[i] = {0, static_cast<TW_UINT8>(i), 10, 20};
        manager.m_Images.push_back(CScriptedManager::MakeImage(4, 2, 8, TWPT_PALETTE));
        CSessionPair pair(&manager.m_Calls);
        Run(pair, manager);
        ASSERT_EQ(pair.m_Images.size(), 1u);
        const CCapturedImage& dib = pair.m_Images[0];
        EXPECT_EQ(manager.Count("PALETTE8"), 1);
        if (colors == 3)
        {
            ASSERT_EQ(dib.m_Header.biClrUsed, 3u);
            EXPECT_EQ(dib.m_Colors[2].rgbRed, 2);
            EXPECT_EQ(dib.m_Colors[2].rgbGreen, 10);
            EXPECT_EQ(dib.m_Colors[2].rgbBlue, 20);
        }
        else
        {
            // More than the block holds is cut to 256; none at all is a gray ramp.
            ASSERT_EQ(dib.m_Header.biClrUsed, 256u) << colors;
            EXPECT_EQ(dib.m_Colors[200].rgbGreen, colors ? 10 : 200) << colors;
        }
    }
}

TEST_F(TwainTransfer, ColourStripsComeAsRedGreenBlueAndAreKeptAsBlueGreenRed)
{
    // Three pixels take 9 bytes of a row that is 12 bytes long in the bitmap, so a wrong row step
    // would show in the second row.
    CScriptedManager::Image image = CScriptedManager::MakeImage(3, 2, 24, TWPT_RGB);
    m_Manager.m_Images.push_back(image);
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager);
    ASSERT_EQ(pair.m_Images.size(), 1u);
    const CCapturedImage& dib = pair.m_Images[0];
    EXPECT_EQ(dib.m_Header.biClrUsed, 0u);
    for (int r = 0; r < 2; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Source and bitmap rows are stepped separately, since their row lengths need not
            // agree.
            const unsigned char* rgb = image.m_Rows.data() + r * image.m_iBytesPerRow + 3 * c;
            const unsigned char* bgr = dib.m_Rows.data() + r * dib.RowBytes() + 3 * c;
            EXPECT_EQ(bgr[0], rgb[2]);
            EXPECT_EQ(bgr[1], rgb[1]);
            EXPECT_EQ(bgr[2], rgb[0]);
        }
    }
}

TEST_F(TwainTransfer, APreferredStripSizeOfZeroIsReplaced)
{
    // All three sizes are zero, so the session has no usable hint from the source and falls back
    // to its own 64 KiB strip.
    m_Manager.m_Setup = {0, 0, 0};
    CScriptedManager::Image image = Gray();
    m_Manager.m_Images.push_back(image);
    CSessionPair pair(&m_Manager.m_Calls);
    Run(pair, m_Manager);
    ASSERT_EQ(pair.m_Images.size(), 1u);
    EXPECT_EQ(pair.m_Images[0].m_Rows, Padded(image));
    ASSERT_FALSE(m_Manager.m_StripLengths.empty());
    EXPECT_EQ(m_Manager.m_StripLengths[0], 64u * 1024u);
}

// Calls the copy directly with strip descriptions a faulty source might give. Its result is the
// number of rows copied, and the filler bytes show how far it wrote.
TEST_F(TwainTransfer, TheStripCopyStaysInsideTheImageTheBytesWrittenAndTheBuffer)
{
    CTwainSession session;
    TW_IMAGEINFO info{};
    info.ImageWidth = 8;
    info.ImageLength = 4;
    info.BitsPerPixel = 8;
    // A 40-byte header, 8 * 4 = 32 bytes of image and 16 more bytes as a guard zone. A write past
    // the last row changes the 0xee there without leaving the vector.
    std::vector<unsigned char> block(40 + 8 * 4 + 16, 0xee);
    auto* header = reinterpret_cast<imaging::BITMAPINFOHEADER*>(block.data());
    header->biWidth = 8;
    header->biBitCount = 8;
    unsigned char* bits = block.data() + 40;
    std::vector<unsigned char> strip(64, 0x11);

    // Restores the filler before each copy, so every call is judged by its own writes alone. The
    // parameters are the values a source reports; columns and bytes per row stay at 8.
    auto copy = [&](TW_UINT32 rows, TW_UINT32 xOffset, TW_UINT32 yOffset, TW_UINT32 written,
                    TW_UINT32 length)
    {
        std::fill(bits, block.data() + block.size(), 0xee);
        TW_IMAGEMEMXFER xfer{};
        xfer.BytesPerRow = 8;
        xfer.Columns = 8;
        xfer.Rows = rows;
        xfer.XOffset = xOffset;
        xfer.YOffset = yOffset;
        xfer.BytesWritten = written;
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, length, strip.data()};
        return session.CopyMemoryStrip(header, bits, &xfer, &info);
    };
    auto untouchedFrom = [&](std::size_t offset)
    {
        return std::all_of(bits + offset, block.data() + block.size(),
                           [](unsigned char b) { return b == 0xee; });
    };

    EXPECT_EQ(copy(2, 0, 0, 16, 64), 2);
    EXPECT_TRUE(untouchedFrom(16));
    EXPECT_EQ(copy(2, 0, 4, 16, 64), 0) << "starts below the image";
    EXPECT_TRUE(untouchedFrom(0));
    EXPECT_EQ(copy(2, 8, 0, 16, 64), 0) << "starts right of the image";
    EXPECT_TRUE(untouchedFrom(0));
    // Six rows from row 2 would end at row 8, but the image has four, so rows 2 and 3 are copied
    // and the guard zone from byte 32 on stays untouched.
    EXPECT_EQ(copy(6, 0, 2, 48, 64), 2) << "clipped to the last row";
    EXPECT_TRUE(untouchedFrom(32));
    // 12 bytes hold one whole row of 8; the 4 left over are dropped, not copied as half a row.
    EXPECT_EQ(copy(4, 0, 0, 12, 64), 1) << "claims more rows than bytes written";
    EXPECT_TRUE(untouchedFrom(8));
    // The source says it wrote 32 bytes, but the buffer was given as 20, which holds two whole
    // rows. The smaller of the two figures decides.
    EXPECT_EQ(copy(4, 0, 0, 32, 20), 2) << "claims more than the buffer holds";
    EXPECT_TRUE(untouchedFrom(16));
}

TEST_F(TwainTransfer, ACloseRequestClosesTheSourceAndTellsTheScanFlow)
{
    CSessionPair pair(&m_Manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.m_pTwain->EnableSource(TRUE));
    m_Manager.PostNotice(MSG_CLOSEDSREQ);
    ASSERT_TRUE(PumpUntil([&] { return pair.m_iDone == 1; }, 5000));
    // No transfer was running, so there is nothing to end or reset, and the manager is not closed,
    // in contrast to the end of a transfer with the source's own indicators.
    EXPECT_EQ(m_Manager.CallsFrom("PROCESSEVENT CLOSEDSREQ"),
              (Calls{"PROCESSEVENT CLOSEDSREQ", "DISABLEDS", "CLOSEDS", "done none 0"}));
    EXPECT_FALSE(pair.m_pTwain->IsSourceOpen());
    EXPECT_TRUE(pair.m_pTwain->IsDSMOpen()) << "the manager stays open";
}

namespace
{

// The progress popup's window while it is shown, or null.
wxWindow* ShownPopup()
{
    // The popup is recognised by its cancel button, so the test needs no access to the session's
    // own pointer to it.
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && w->FindWindow(CProgressPopup::ID_CANCEL))
            return w;
    return nullptr;
}

} // namespace

TEST_F(TwainTransfer, WithoutTheSourcesIndicatorsAQuickImageShowsNoPopup)
{
    CScriptedManager::Image image = Gray(10, 8);
    // Eight strips of one row each give seven chances to see the popup before the image is
    // complete.
    image.m_iRowsPerStrip = 1;
    m_Manager.m_Images.push_back(image);
    CSessionPair pair(&m_Manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.m_pTwain->SetIndicators(false));
    int iShown = 0;
    // Counts the progress callbacks during which the popup was visible.
    pair.m_OnProgress = [&](long) { iShown += ShownPopup() != nullptr; };
    ASSERT_TRUE(pair.m_pTwain->EnableSource(FALSE));
    m_Manager.PostNotice(MSG_XFERREADY);
    ASSERT_TRUE(PumpUntil([&] { return pair.m_iDone == 1; }, 5000));
    EXPECT_EQ(m_Manager.CallsFrom("done image 0"), (Calls{"done image 0"}));
    EXPECT_EQ(iShown, 0);
}

// One row of eight per strip gives progress 12, 25 and 37, rounded down. The callback at 12 uses
// up the popup's delay, the one at 25 finds it shown and queues the click, and the click takes
// effect on the following strip.
TEST_F(TwainTransfer, WithoutTheSourcesIndicatorsASlowImageShowsThePopupAndItsCancelStopsIt)
{
    CScriptedManager::Image image = Gray(10, 8);
    image.m_iRowsPerStrip = 1;
    m_Manager.m_Images.push_back(image);
    CSessionPair pair(&m_Manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.m_pTwain->SetIndicators(false));

    wxString title, text;
    bool bShownEarly = false;
    pair.m_OnProgress = [&](long percent)
    {
        if (percent == 12)
        {
            // A scanner slow enough to need the popup from the next strip on.
            bShownEarly = ShownPopup() != nullptr;
            std::this_thread::sleep_for(CProgressPopup::kShowAfter);
        }
        if (percent != 25)
            return;
        for (wxWindow* w : wxTopLevelWindows)
        {
            wxWindow* cancel = w->FindWindow(CProgressPopup::ID_CANCEL);
            if (!cancel || !w->IsShown())
                continue;
            title = w->GetLabel();
            if (wxWindow* t = w->FindWindow(CProgressPopup::ID_TEXT))
                text = t->GetLabel();
            // Queued, not handled: only a pumping transfer loop sees it.
            auto* click = new wxCommandEvent(wxEVT_BUTTON, CProgressPopup::ID_CANCEL);
            click->SetEventObject(cancel);
            // wxQueueEvent takes ownership of the event, so it is not deleted here.
            wxQueueEvent(cancel, click);
        }
        // The loop pumps every 50 ms, not at every strip: a scanner's strip
        // takes that long here, so that the next one pumps.
        std::this_thread::sleep_for(CProgressPopup::kPumpInterval);
    };
    ASSERT_TRUE(pair.m_pTwain->EnableSource(FALSE));
    m_Manager.PostNotice(MSG_XFERREADY);
    ASSERT_TRUE(PumpUntil([&] { return pair.m_iDone == 1; }, 5000));
    EXPECT_FALSE(bShownEarly);
    EXPECT_EQ(title, "Progress");
    EXPECT_EQ(text, "Scanning...");
    // The strip after the click is still fetched before the loop pumps and sees the cancel. Then
    // the transfer is ended and the pending ones are reset, and the callback gets no image.
    // CLOSEDSM is absent: without the source's indicators the manager stays open.
    EXPECT_EQ(m_Manager.CallsFrom("progress 25"),
              (Calls{"progress 25", "IMAGEMEMXFER", "ENDXFER", "RESET", "progress 37", "DISABLEDS",
                     "CLOSEDS", "done none 0"}));
    EXPECT_TRUE(pair.m_pTwain->IsDSMOpen());
}

// The deferred-call queue.

namespace
{

// What a queued call needs to reach, passed as its user pointer. It lives in the test's frame, so
// it remains valid when a call destroys the session pair.
struct CQueueTest
{
    CScriptedManager* m_pManager = nullptr;
    std::unique_ptr<CSessionPair> m_pPair;
    std::unique_ptr<CSessionPair> m_pNext;
};

// Writes its two parameters into the manager's log, which shows both that the call ran and where
// it ran among the manager calls.
long NoteCall(WPARAM wParam, LPARAM lParam, FuncQueue*, void* pUser)
{
    auto* t = static_cast<CQueueTest*>(pUser);
    t->m_pManager->Note("queued " + std::to_string(wParam) + " " + std::to_string(lParam));
    return 0;
}

long PushAnother(WPARAM, LPARAM, FuncQueue* pQueue, void* pUser)
{
    static_cast<CQueueTest*>(pUser)->m_pManager->Note("pushing");
    // Adds to the queue while it is being run, to show that the new entry is kept but not run in
    // the same pass.
    pQueue->push_back({&NoteCall, 9, 9, pUser});
    return 0;
}

// Destroys the pair that runs it and makes a fresh one, as the next scan does.
long ReplacePair(WPARAM, LPARAM, FuncQueue*, void* pUser)
{
    auto* t = static_cast<CQueueTest*>(pUser);
    t->m_pManager->Note("replacing");
    // The session whose queue is being run ends here. The queue argument is left unnamed because
    // it must not be used from this point on.
    t->m_pPair.reset();
    t->m_pNext = std::make_unique<CSessionPair>(&t->m_pManager->m_Calls);
    t->m_pNext->m_pTwain->InitTwain(t->m_pNext->m_pWnd);
    return 0;
}

std::vector<std::string>* g_pWindowNotes = nullptr;

// Notes when the message window's pre-translation has returned.
class CNotingMsgWnd : public CTwainMsgWnd
{
  public:
    using CTwainMsgWnd::CTwainMsgWnd;
    // The log pointer is read before the base class handles the message, so the note depends on
    // its value on entry and not on what happens during the handling.
    bool PreTranslateMessage(TW_WINMSG* pMsg) override
    {
        std::vector<std::string>* notes = g_pWindowNotes;
        bool handled = CTwainMsgWnd::PreTranslateMessage(pMsg);
        if (handled && notes)
            notes->push_back("message handled");
        return handled;
    }
};

CTwainMsgWnd* MakeNotingWindow(std::unique_ptr<CTwainSession>* ppTwain)
{
    return new CNotingMsgWnd(ppTwain);
}

} // namespace

TEST_F(TwainTransfer, QueuedCallsRunAfterTheMessageHandlingHasReturned)
{
    m_Manager.m_Images.push_back(Gray());
    CQueueTest t;
    t.m_pManager = &m_Manager;
    g_pWindowNotes = &m_Manager.m_Calls;
    t.m_pPair = std::make_unique<CSessionPair>(&m_Manager.m_Calls, &MakeNotingWindow);
    CSessionPair& pair = *t.m_pPair;
    // Fills the queue from inside the image-done callback, which runs while the transfer message
    // is still being handled. The middle entry has no function and must be skipped without
    // stopping the one after it.
    pair.m_OnDone = [&](FuncQueue* queue)
    {
        queue->push_back({&NoteCall, 1, 2, &t});
        queue->push_back({nullptr, 0, 0, &t});
        queue->push_back({&PushAnother, 0, 0, &t});
    };
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.m_pTwain->EnableSource(FALSE));
    m_Manager.PostNotice(MSG_XFERREADY);

    ASSERT_TRUE(PumpUntil([&] { return m_Manager.Count("pushing") == 1; }, 5000));
    PumpPending();
    g_pWindowNotes = nullptr;
    // The note from the message window stands between the callback and the first queued call,
    // which proves that the calls were put off until the handling had returned.
    EXPECT_EQ(m_Manager.CallsFrom("done image 0"),
              (Calls{"done image 0", "message handled", "queued 1 2", "pushing"}));
    // What the last call pushed waits for the next transfer.
    ASSERT_EQ(pair.m_pTwain->m_FuncQueue.size(), 1u);
    EXPECT_EQ(pair.m_pTwain->m_FuncQueue.front().wParam, 9u);
    EXPECT_TRUE(pair.m_pWnd->IsEnabled());
}

TEST_F(TwainTransfer, AQueuedCallMayDestroyAndRecreateTheSessionPair)
{
    m_Manager.m_Images.push_back(Gray());
    CQueueTest t;
    t.m_pManager = &m_Manager;
    t.m_pPair = std::make_unique<CSessionPair>(&m_Manager.m_Calls);
    t.m_pPair->m_OnDone = [&](FuncQueue* queue)
    {
        queue->push_back({&ReplacePair, 0, 0, &t});
        queue->push_back({&NoteCall, 5, 5, &t});
    };
    ASSERT_TRUE(t.m_pPair->Start());
    ASSERT_TRUE(t.m_pPair->m_pTwain->EnableSource(FALSE));
    m_Manager.PostNotice(MSG_XFERREADY);
    ASSERT_TRUE(PumpUntil([&] { return t.m_pNext != nullptr; }, 5000));
    PumpPending();
    EXPECT_EQ(t.m_pPair, nullptr);
    // No CLOSEDSM from the old session: its manager was already closed before the image-done
    // callback. The one OPENDSM belongs to the new session, and the second entry, 5 5, has not
    // run.
    EXPECT_EQ(m_Manager.CallsFrom("replacing"), (Calls{"replacing", "OPENDSM"}))
        << "the rest of the old session's queue goes with it";
    EXPECT_TRUE(t.m_pNext->m_pTwain->IsDSMOpen());
}

TEST_F(TwainTransfer, ASessionDestroyedBeforeItsQueueRunsRunsNothing)
{
    CQueueTest t;
    t.m_pManager = &m_Manager;
    t.m_pPair = std::make_unique<CSessionPair>(&m_Manager.m_Calls);
    t.m_pPair->m_pTwain->m_FuncQueue.push_back({&NoteCall, 3, 3, &t});
    // Only schedules the queue. The pair is gone before the next pump, so the scheduled run must
    // find no session and do nothing.
    t.m_pPair->m_pTwain->ProcessFuncQueue();
    t.m_pPair.reset();
    PumpPending();
    EXPECT_EQ(m_Manager.Count("queued 3 3"), 0);

    // The same queue runs when the session is still there.
    t.m_pPair = std::make_unique<CSessionPair>(&m_Manager.m_Calls);
    t.m_pPair->m_pTwain->m_FuncQueue.push_back({&NoteCall, 3, 3, &t});
    t.m_pPair->m_pTwain->ProcessFuncQueue();
    EXPECT_EQ(m_Manager.Count("queued 3 3"), 0) << "not at once";
    PumpPending();
    EXPECT_EQ(m_Manager.Count("queued 3 3"), 1);
}
