// The session with our manager library, loaded as the program loads it,
// against the SANE test backend.

#include "core/ProgramPaths.h"
#include "platform/fs/Files.h"
#include "tests/devices/TwainSessionPair.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace
{

// Scans through the real manager library from the SANE test device and checks the bitmaps that
// come back. The fixture points the session at the library in bin/ and clears the global source
// identity around each test. A test then starts a session pair, sets capabilities, enables the
// source and pumps events until the pair has counted the expected callbacks. Black and white pages
// are checked against fixed numbers. Grey and colour pages are compared byte by byte with
// scanimage's output, so both sides must ask for the same picture, mode and resolution.
class TwainWithSane : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveDisplay());
        std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity);
        // The tests live in tests/, the program and its manager in bin/.
        std::string path = files::JoinPath(files::DirName(ProgramFolder()),
                                           std::string("bin/") + kTwainManagerLibrary);
        // A fatal failure in SetUp keeps the test body from running, so no session starts without
        // the library; TearDown still runs.
        ASSERT_TRUE(files::IsRegularFile(path)) << path;
        CTwainManagerLocation location;
        location.m_strLibraryPath = path;
        CTwainSession::SetManagerLocationForTesting(location);
    }
    void TearDown() override
    {
        // The location is set through a static function and would outlast this fixture, so later
        // tests in the same process would get it too.
        CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
        std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity);
    }

    // Sets the source's own SANE options.
    static bool SetCustom(CTwainSession& s, const std::string& text)
    {
        // GHND zeroes the block, so the extra byte ends the text with a null that the length
        // passed on leaves out. "test-picture=Color pattern\n" has 27 characters: the block is 28
        // bytes and the length says 27.
        HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
        std::memcpy(GlobalLock(block), text.data(), text.size());
        TW_CUSTOMDSDATA data{static_cast<TW_UINT32>(text.size()), block};
        bool ok = s.CallTwainProc(&s.m_AppId, &g_SourceIdentity, DG_CONTROL, DAT_CUSTOMDSDATA,
                                  MSG_SET, &data);
        // The block stays ours after the call, so it is freed whether or not the source took the
        // options.
        GlobalFree(block);
        return ok;
    }

    CScopedProfile m_Profile;
};

// An image as scanimage wrote it, rows from the top with no padding. A width of 0 means that none
// could be read.
struct CPnm
{
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iChannels = 0;
    std::string m_strData;
};

// scanimage's output for the same options, read from its PNM.
CPnm Scanimage(const std::string& options)
{
    CPnm pnm;
    // The error stream is dropped because the image comes on standard output. If scanimage is not
    // installed, popen still starts the shell, the output is empty and the caller gets a CPnm of
    // width 0.
    std::string command = "scanimage -d test:0 --format=pnm " + options + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return pnm;
    std::string all;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0)
        all.append(buf, n);
    // Magic, width, height and maxval, with comment lines between.
    std::size_t pos = 0;
    std::vector<std::string> fields;
    // Stops just behind the fourth field, with pos on the white space that ends it. For "P5\n4
    // 2\n255\n" the fields are P5, 4, 2 and 255, pos is 10 and the pixels begin at 11.
    while (fields.size() < 4 && pos < all.size())
    {
        if (all[pos] == '#')
            pos = all.find('\n', pos);
        else if (std::isspace(static_cast<unsigned char>(all[pos])))
            ++pos;
        else
        {
            std::size_t end = pos;
            while (end < all.size() && !std::isspace(static_cast<unsigned char>(all[end])))
                ++end;
            fields.push_back(all.substr(pos, end - pos));
            pos = end;
        }
    }
    if (fields.size() < 4 || pos >= all.size())
        return pnm;
    pnm.m_iChannels = fields[0] == "P6" ? 3 : 1;
    pnm.m_iWidth = std::stoi(fields[1]);
    pnm.m_iHeight = std::stoi(fields[2]);
    // Exactly one white space character is skipped: the pixels are binary, and a first byte of 10
    // or 32 would look like more of it.
    pnm.m_strData = all.substr(pos + 1);
    return pnm;
}

} // namespace

TEST_F(TwainWithSane, ThreeFeederSheetsInBlackAndWhiteAt300DpiArriveWhole)
{
    CSessionPair pair(nullptr);
    ASSERT_TRUE(pair.Start());
    CTwainSession& s = *pair.m_pTwain;
    EXPECT_EQ(s.GetSourceName(), "test:0");
    EXPECT_EQ(s.GetSourceManufacturer(), "Noname");

    // The set-up of the scan flow.
    EXPECT_TRUE(s.SetCapability(ICAP_PIXELTYPE, static_cast<TW_UINT16>(TWPT_BW), false));
    EXPECT_TRUE(s.SetCapability(ICAP_COMPRESSION, static_cast<TW_UINT16>(TWCP_NONE), false));
    EXPECT_TRUE(s.SetCapability(ICAP_UNITS, static_cast<TW_UINT16>(TWUN_INCHES), false));
    EXPECT_TRUE(s.SetCapability(ICAP_XRESOLUTION, TW_FIX32{300, 0}));
    EXPECT_TRUE(s.SetCapability(ICAP_YRESOLUTION, TW_FIX32{300, 0}));
    EXPECT_TRUE(s.SetCapability(ICAP_XFERMECH, static_cast<TW_UINT16>(TWSX_MEMORY), false));
    EXPECT_TRUE(s.SetIndicators(true));
    EXPECT_TRUE(s.SetCapability(CAP_FEEDERENABLED, true));
    TW_UINT8 feeder = 0, loaded = 1, detectable = 1;
    EXPECT_TRUE(s.GetCapabilityBool(CAP_FEEDERENABLED, feeder));
    EXPECT_EQ(feeder, 1);
    // The test scanner has no paper sensor: it reports no paper, and that it cannot tell.
    EXPECT_TRUE(s.GetCapabilityCurrentBool(CAP_FEEDERLOADED, loaded));
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(s.GetCapabilityBool(CAP_PAPERDETECTABLE, detectable));
    EXPECT_EQ(detectable, 0);
    EXPECT_TRUE(s.SetCapability(CAP_AUTOFEED, true));
    EXPECT_TRUE(s.SetCapability(CAP_AUTOSCAN, true));
    EXPECT_TRUE(s.SetImageCount(3));
    ASSERT_TRUE(s.EnableSource(FALSE));
    ASSERT_TRUE(PumpUntil([&] { return pair.m_iDone == 3; }, 20000));

    // m_iDone also counts callbacks that bring no image, so the images are counted on their own.
    ASSERT_EQ(pair.m_Images.size(), 3u);
    std::vector<int> pendings;
    for (const CCapturedImage& dib : pair.m_Images)
    {
        pendings.push_back(dib.m_iPending);
        EXPECT_EQ(dib.m_Header.biWidth, 944);
        EXPECT_EQ(dib.m_Header.biHeight, -1181);
        EXPECT_EQ(dib.m_Header.biBitCount, 1);
        // Rows are padded to four bytes: 944 pixels fill 118 bytes, and (944 + 31) / 32 * 4 gives
        // 120.
        EXPECT_EQ(dib.m_Header.biSizeImage, 1181u * 120u);
        // The header holds dots per inch times 254, here 300 * 254.
        EXPECT_EQ(dib.m_Header.biXPelsPerMeter, 76200);
        EXPECT_EQ(dib.m_Header.biYPelsPerMeter, 76200);
        ASSERT_EQ(dib.m_Colors.size(), 2u);
        EXPECT_EQ(dib.m_Colors[0].rgbRed, 255) << "entry 0 white";
        EXPECT_EQ(dib.m_Colors[0].rgbGreen, 255);
        EXPECT_EQ(dib.m_Colors[1].rgbRed, 0) << "entry 1 black";
        EXPECT_EQ(dib.m_Colors[1].rgbBlue, 0);
        // The test picture is solid black: every pixel 1, the row padding 0.
        const unsigned char* last = dib.m_Rows.data() + 1180 * 120;
        EXPECT_TRUE(std::all_of(last, last + 118, [](unsigned char b) { return b == 0xff; }));
        EXPECT_EQ(last[118], 0);
        EXPECT_EQ(last[119], 0);
    }
    EXPECT_EQ(pendings, (std::vector<int>{2, 1, 0}));
    EXPECT_FALSE(s.IsDSMOpen()) << "closed before the last image was handed on";
}

TEST_F(TwainWithSane, GreyAndColourImagesEqualScanimageForTheSameOptions)
{
    struct
    {
        TW_UINT16 m_iPixelType;
        const char* m_pszOptions;
        int m_iBits;
    } const cases[] = {
        {TWPT_GRAY, "--mode Gray --depth 8", 8},
        {TWPT_RGB, "--mode Color --depth 8", 24},
    };
    for (const auto& k : cases)
    {
        // The single quotes keep the picture's name one argument for the shell; the custom data
        // below needs none.
        CPnm expected = Scanimage(std::string(k.m_pszOptions) +
                                  " --resolution 50 --test-picture 'Color pattern'");
        ASSERT_GT(expected.m_iWidth, 0) << "scanimage gave no image";

        CSessionPair pair(nullptr);
        ASSERT_TRUE(pair.Start());
        CTwainSession& s = *pair.m_pTwain;
        ASSERT_TRUE(SetCustom(s, "test-picture=Color pattern\n"));
        ASSERT_TRUE(s.SetCapability(ICAP_PIXELTYPE, k.m_iPixelType, false));
        ASSERT_TRUE(s.SetCapability(ICAP_XRESOLUTION, TW_FIX32{50, 0}));
        ASSERT_TRUE(s.SetCapability(ICAP_YRESOLUTION, TW_FIX32{50, 0}));
        ASSERT_TRUE(s.EnableSource(FALSE));
        ASSERT_TRUE(PumpUntil([&] { return pair.m_iDone == 1; }, 10000));
        ASSERT_EQ(pair.m_Images.size(), 1u);

        const CCapturedImage& dib = pair.m_Images[0];
        ASSERT_EQ(dib.m_Header.biWidth, expected.m_iWidth);
        // A negative biHeight marks rows stored from the top, the order the PNM uses as well.
        ASSERT_EQ(-dib.m_Header.biHeight, expected.m_iHeight);
        ASSERT_EQ(dib.m_Header.biBitCount, k.m_iBits);
        EXPECT_EQ(dib.m_Header.biXPelsPerMeter, 50 * 254);
        const int channels = expected.m_iChannels;
        // Keeps the loops below inside the data, and shows that each sample takes one byte.
        ASSERT_EQ(expected.m_strData.size(),
                  static_cast<std::size_t>(expected.m_iWidth) * expected.m_iHeight * channels);
        // Differences are summed so that a wrong image gives one failure, not one for each byte.
        int differences = 0;
        for (int y = 0; y < expected.m_iHeight; ++y)
        {
            // The two row lengths differ: a colour row of 157 pixels takes 471 bytes in the PNM
            // but 472 in the bitmap.
            const unsigned char* row =
                dib.m_Rows.data() + static_cast<std::size_t>(y) * dib.RowBytes();
            const auto* want = reinterpret_cast<const unsigned char*>(expected.m_strData.data()) +
                               static_cast<std::size_t>(y) * expected.m_iWidth * channels;
            for (int x = 0; x < expected.m_iWidth; ++x)
            {
                // Grey has one channel, so the bitmap's palette index is compared directly with
                // the PNM's grey value.
                for (int c = 0; c < channels; ++c)
                {
                    // The bitmap keeps blue, green, red; the PNM red, green, blue.
                    int got = row[x * channels + (channels == 3 ? 2 - c : 0)];
                    differences += got != want[x * channels + c];
                }
            }
        }
        EXPECT_EQ(differences, 0) << k.m_pszOptions;
    }
}
