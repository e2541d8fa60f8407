// The TWAIN session against the scripted manager: loading and opening the
// manager, the application identity, sources, capability containers, the
// image layout and the identity texts.

#include "core/VersionNumbers.h"
#include "platform/twain/SaneMapping.h"
#include "tests/devices/ScriptedManager.h"
#include "tests/devices/TwainSessionPair.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{

// Checks the session against a manager that follows a script, by its results and by the exact list
// of calls it makes. A test scripts the answers, builds a session pair whose notes go into the
// manager's call list, and compares that list after each request. The manager is declared before
// its pair, because the pair keeps a pointer into it and must be destroyed first. The source
// identity is a global shared by all sessions, so the fixture clears it before and after each
// test.
class TwainSession : public ::testing::Test
{
  protected:
    void SetUp() override { std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity); }
    void TearDown() override { std::memset(&g_SourceIdentity, 0, sizeof g_SourceIdentity); }
};

// An identity text may fill its 34 bytes with no null at the end, so the length is bounded by the
// array.
std::string Text(const char (&s)[34])
{
    return std::string(s, ::strnlen(s, sizeof s));
}

} // namespace

TEST_F(TwainSession, AManagerThatIsMissingOrLacksItsEntryLeavesEveryRequestFailing)
{
    // A library that exists but has no DSM_Entry: the C library itself.
    Dl_info info{};
    // A function only the C library has: a sanitizer's run time replaces free and the like.
    ASSERT_NE(::dladdr(::dlsym(RTLD_DEFAULT, "gnu_get_libc_version"), &info), 0);
    // dladdr gives the path of the library that holds the function, so the test needs no fixed
    // path to the C library.
    const std::string noEntry = info.dli_fname;
    ASSERT_NE(noEntry.find("libc.so"), std::string::npos) << noEntry;

    // The first path fails when the library is loaded, the second only when its entry is looked
    // up. Both must leave the session in the same state.
    for (const std::string& path : {std::string("/nonexistent/libtallyra_twaindsm.so"), noEntry})
    {
        CTwainManagerLocation location;
        location.m_strLibraryPath = path;
        CTwainSession::SetManagerLocationForTesting(location);
        CSessionPair pair(nullptr);
        EXPECT_FALSE(pair.m_pTwain->InitTwain(pair.m_pWnd)) << path;
        EXPECT_FALSE(pair.m_pTwain->IsValidDriver());
        // With the second path the library itself can be loaded, so a null handle shows that the
        // session does not keep a library it cannot use.
        EXPECT_EQ(pair.m_pTwain->m_hTwainDLL, nullptr);
        EXPECT_FALSE(pair.m_pTwain->OpenSource());
        EXPECT_FALSE(pair.m_pTwain->SelectSource());
        EXPECT_FALSE(pair.m_pTwain->CallTwainProc(&pair.m_pTwain->m_AppId, nullptr, DG_CONTROL,
                                                  DAT_IDENTITY, MSG_GETDEFAULT, &g_SourceIdentity));
        EXPECT_EQ(pair.m_pTwain->m_returnCode, TWRC_FAILURE);
        EXPECT_FALSE(pair.m_pTwain->EnableSource(FALSE));
    }
    CTwainSession::SetManagerLocationForTesting(CTwainManagerLocation());
}

TEST_F(TwainSession, InitTwainIntroducesTheProgramAndOpensTheManagerOnce)
{
    CScriptedManager manager;
    CSessionPair pair(&manager.m_Calls);
    EXPECT_FALSE(pair.m_pTwain->IsValidDriver()) << "nothing happens before InitTwain";
    EXPECT_TRUE(manager.m_Calls.empty());
    // Without a window the request fails before it reaches the manager.
    EXPECT_FALSE(pair.m_pTwain->InitTwain(nullptr));
    EXPECT_TRUE(manager.m_Calls.empty());

    ASSERT_TRUE(pair.m_pTwain->InitTwain(pair.m_pWnd));
    EXPECT_EQ(manager.m_Calls, std::vector<std::string>{"OPENDSM"});
    EXPECT_EQ(manager.m_pWindow, pair.m_pWnd);
    const TW_IDENTITY& app = manager.m_AppIdAtOpen;
    // The identity is copied as the manager is opened, when the program has no Id yet.
    EXPECT_EQ(TW_UINT32(app.Id), 0u);
    EXPECT_EQ(app.Version.MajorNum, TALLYRA_VERSION_MAJOR);
    EXPECT_EQ(app.Version.MinorNum, TALLYRA_VERSION_MINOR);
    EXPECT_EQ(app.Version.Language, TWLG_USA);
    EXPECT_EQ(app.Version.Country, TWCY_USA);
    EXPECT_EQ(Text(app.Version.Info), "3.5");
    EXPECT_EQ(app.ProtocolMajor, 1);
    EXPECT_EQ(app.ProtocolMinor, 9);
    // DG_CONTROL (1) and DG_IMAGE (2) together.
    EXPECT_EQ(app.SupportedGroups, 3u);
    EXPECT_EQ(Text(app.Manufacturer), "QVX");
    EXPECT_EQ(Text(app.ProductFamily), "Document management and scanning");
    EXPECT_EQ(Text(app.ProductName), "Tallyra");
    EXPECT_TRUE(pair.m_pTwain->IsDSMOpen());

    EXPECT_TRUE(pair.m_pTwain->InitTwain(pair.m_pWnd));
    EXPECT_EQ(manager.Count("OPENDSM"), 1) << "a second InitTwain opens nothing";

    // A manager closed after a scan is opened again, so that Select Source works.
    pair.m_pTwain->CloseDSM();
    EXPECT_FALSE(pair.m_pTwain->IsDSMOpen());
    EXPECT_TRUE(pair.m_pTwain->InitTwain(pair.m_pWnd));
    EXPECT_EQ(manager.Count("OPENDSM"), 2);
    EXPECT_TRUE(pair.m_pTwain->IsDSMOpen());
    EXPECT_TRUE(pair.m_pTwain->SelectSource());
    EXPECT_EQ(manager.m_Calls.back(), "USERSELECT");

    pair.Destroy();
    EXPECT_EQ(manager.m_Calls.back(), "CLOSEDSM") << "destroying the window ends the session";
}

TEST_F(TwainSession, AManagerThatRefusesToOpenLeavesTheSourceClosed)
{
    CScriptedManager manager;
    manager.Answer(DAT_PARENT, MSG_OPENDSM, TWRC_FAILURE, TWCC_BUMMER);
    CSessionPair pair(&manager.m_Calls);
    // InitTwain succeeds once the library and its entry are found, even if the manager then
    // refuses to open. IsDSMOpen tells the two apart.
    EXPECT_TRUE(pair.m_pTwain->InitTwain(pair.m_pWnd));
    EXPECT_FALSE(pair.m_pTwain->IsDSMOpen());
    EXPECT_FALSE(pair.m_pTwain->OpenSource());
    EXPECT_FALSE(pair.m_pTwain->SetIndicators(false));
    EXPECT_FALSE(pair.m_pTwain->EnableSource(FALSE));
    // STATUS fetches the condition code of the failed open. The three requests after it add no
    // call, since they stop at the closed manager.
    EXPECT_EQ(manager.m_Calls, (std::vector<std::string>{"OPENDSM", "STATUS"}));
}

TEST_F(TwainSession, OpenSourceOpensTheManagersDefaultUnlessOneWasChosen)
{
    CScriptedManager manager;
    CSessionPair pair(&manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    EXPECT_EQ(manager.m_Calls, (std::vector<std::string>{"OPENDSM", "GETDEFAULT", "OPENDS"}));
    EXPECT_EQ(pair.m_pTwain->GetSourceName(), "Scripted Source");
    EXPECT_EQ(pair.m_pTwain->GetSourceManufacturer(), "Scripted Maker");
    EXPECT_EQ(pair.m_pTwain->GetSourceProductName(), "Scripted Source");
    TW_IDENTITY copy;
    pair.m_pTwain->GetSourceIdentity(copy);
    EXPECT_EQ(std::memcmp(&copy, &g_SourceIdentity, sizeof copy), 0);

    CScriptedManager second;
    CSessionPair other(&second.m_Calls);
    ASSERT_TRUE(other.m_pTwain->InitTwain(other.m_pWnd));
    ASSERT_TRUE(other.m_pTwain->SelectSource());
    ASSERT_TRUE(other.m_pTwain->OpenSource());
    // The default is fetched once, to fill the dialog. OpenSource then finds a source chosen and
    // does not ask for the default again.
    EXPECT_EQ(second.m_Calls,
              (std::vector<std::string>{"OPENDSM", "GETDEFAULT", "USERSELECT", "OPENDS"}));
    EXPECT_EQ(other.m_pTwain->GetSourceName(), "Chosen Source");
}

TEST_F(TwainSession, CancellingASecondSelectSourceKeepsTheChosenSource)
{
    CScriptedManager manager;
    manager.m_bWipeOnCancel = true;
    // The last argument limits the cancel to the second dialog; the first one answers with a
    // source.
    manager.Answer(DAT_IDENTITY, MSG_USERSELECT, TWRC_CANCEL, 0, 2);
    CSessionPair pair(&manager.m_Calls);
    ASSERT_TRUE(pair.m_pTwain->InitTwain(pair.m_pWnd));

    ASSERT_TRUE(pair.m_pTwain->SelectSource());
    EXPECT_EQ(Text(manager.m_IdentityAtSelect.ProductName), "Scripted Source")
        << "the first dialog shows the default source";
    EXPECT_EQ(pair.m_pTwain->GetSourceName(), "Chosen Source");

    // A cancelled dialog also returns true, so the result does not tell whether the user picked a
    // source.
    EXPECT_TRUE(pair.m_pTwain->SelectSource());
    EXPECT_EQ(Text(manager.m_IdentityAtSelect.ProductName), "Chosen Source")
        << "the second dialog shows the chosen source";
    EXPECT_EQ(pair.m_pTwain->GetSourceName(), "Chosen Source");
    EXPECT_EQ(manager.Count("GETDEFAULT"), 1);
}

TEST_F(TwainSession, CancellingTheFirstSelectSourceStillCountsAsAChoice)
{
    CScriptedManager manager;
    manager.Answer(DAT_IDENTITY, MSG_USERSELECT, TWRC_CANCEL, 0, 1);
    CSessionPair pair(&manager.m_Calls);
    ASSERT_TRUE(pair.m_pTwain->InitTwain(pair.m_pWnd));
    EXPECT_TRUE(pair.m_pTwain->SelectSource());
    // From here on the default fetched for the dialog stands as the chosen source.
    EXPECT_TRUE(pair.m_pTwain->m_bSourceSelected);
    EXPECT_EQ(pair.m_pTwain->GetSourceName(), "Scripted Source");
}

TEST_F(TwainSession, CapabilitySetsSendOneValueContainersAndRememberWhatWasAsked)
{
    CScriptedManager manager;
    CSessionPair pair(&manager.m_Calls);
    CTwainSession& s = *pair.m_pTwain;
    EXPECT_FALSE(s.SetCapability(ICAP_PIXELTYPE, static_cast<TW_UINT16>(TWPT_BW), false))
        << "no source: no request";
    EXPECT_TRUE(manager.m_Calls.empty());
    ASSERT_TRUE(pair.Start());

    // A source that adjusts a value still counts as success.
    manager.Answer(DAT_CAPABILITY, MSG_SET, TWRC_CHECKSTATUS);
    EXPECT_TRUE(s.SetImageCount(-1));
    EXPECT_EQ(s.m_nImageCount, -1);
    EXPECT_TRUE(s.SetIndicators(false));
    EXPECT_FALSE(s.m_bIndicators);
    EXPECT_TRUE(s.SetCapability(ICAP_XRESOLUTION, FloatToFix32(300)));
    EXPECT_TRUE(s.SetCapability(CAP_FEEDERENABLED, true));
    EXPECT_TRUE(s.SetCapability(ICAP_PIXELTYPE, static_cast<TW_UINT16>(TWPT_GRAY), false));

    ASSERT_EQ(manager.m_Sets.size(), 5u);
    auto expect = [&](std::size_t i, TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item)
    {
        EXPECT_EQ(manager.m_Sets[i].first, cap) << i;
        EXPECT_EQ(manager.m_Sets[i].second.ItemType, type) << i;
        EXPECT_EQ(manager.m_Sets[i].second.Item, item) << i;
    };
    // The count -1 goes out as a 16-bit value: the lower half of the item is 0xffff and the upper
    // half stays 0.
    expect(0, CAP_XFERCOUNT, TWTY_INT16, 0xffff);
    expect(1, CAP_INDICATORS, TWTY_UINT16, 0);
    // The item holds the whole part in its lower half and the fraction in its upper half. 300.0
    // therefore reads as 300, while 2.5 would read as 0x80000002.
    expect(2, ICAP_XRESOLUTION, TWTY_FIX32, 300);
    expect(3, CAP_FEEDERENABLED, TWTY_BOOL, 1);
    expect(4, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY);

    // A refused set changes nothing the session keeps.
    CScriptedManager refusing;
    refusing.Answer(DAT_CAPABILITY, MSG_SET, TWRC_FAILURE, TWCC_BADVALUE);
    CSessionPair other(&refusing.m_Calls);
    ASSERT_TRUE(other.Start());
    EXPECT_FALSE(other.m_pTwain->SetIndicators(false));
    // Still the value the session started with, as is the count of -1 below: both are changed only
    // after the source has accepted them.
    EXPECT_TRUE(other.m_pTwain->m_bIndicators);
    EXPECT_FALSE(other.m_pTwain->SetImageCount(3));
    EXPECT_EQ(other.m_pTwain->m_nImageCount, -1);
    EXPECT_EQ(other.m_pTwain->m_Status.ConditionCode, TWCC_BADVALUE);
}

TEST_F(TwainSession, CapabilityAnswersAreReadOnlyFromAOneValueContainer)
{
    CScriptedManager manager;
    CSessionPair pair(&manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    CTwainSession& s = *pair.m_pTwain;
    // 7 is none of the expected answers, so a getter that reports success without writing its
    // result is noticed.
    TW_UINT8 flag = 7;
    TW_UINT32 number = 7;

    manager.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1);
    // Wider than the 16-bit type it is announced with. The getter hands on the whole 32-bit item;
    // cut to 16 bits it would be 3.
    manager.SetCap(CAP_XFERCOUNT, TWTY_INT16, 0x10003);
    EXPECT_TRUE(s.GetCapabilityBool(CAP_FEEDERENABLED, flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(s.GetCapabilityInt(CAP_XFERCOUNT, number));
    EXPECT_EQ(number, 0x10003u);
    EXPECT_TRUE(s.GetCapabilityCurrentBool(CAP_FEEDERENABLED, flag));
    EXPECT_EQ(flag, 1);

    // The same values in other containers must fail, as their data is laid out differently from a
    // single value.
    manager.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1, TWON_ENUMERATION);
    manager.SetCap(CAP_XFERCOUNT, TWTY_INT16, 3, TWON_RANGE);
    EXPECT_FALSE(s.GetCapabilityBool(CAP_FEEDERENABLED, flag));
    EXPECT_FALSE(s.GetCapabilityInt(CAP_XFERCOUNT, number));
    EXPECT_FALSE(s.GetCapabilityCurrentBool(CAP_FEEDERENABLED, flag));
    EXPECT_FALSE(s.GetCapabilityBool(CAP_FEEDERLOADED, flag)) << "unsupported";
    // Both current-value requests reached the source; the second was turned down only after its
    // container had been seen.
    EXPECT_EQ(manager.Count("CAP GETCURRENT 0x1002"), 2);
}

TEST_F(TwainSession, OneFeederModelAlwaysCountsAsLoaded)
{
    CScriptedManager manager;
    // This must be set before the source is opened, since the session takes the source's identity
    // from the manager's default.
    std::strcpy(manager.m_Default.ProductFamily, "Canon DR-2080C USB");
    CSessionPair pair(&manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    TW_UINT8 loaded = 0;
    EXPECT_TRUE(pair.m_pTwain->GetCapabilityCurrentBool(CAP_FEEDERLOADED, loaded));
    EXPECT_EQ(loaded, 1);
    // The session answers for this product family by itself, without asking the source.
    EXPECT_EQ(manager.Count("CAP GETCURRENT 0x1003"), 0);
}

TEST_F(TwainSession, TheImageLayoutMeasuresThePageFromTheFramesOrigin)
{
    CScriptedManager manager;
    manager.m_Layout.Frame = {FloatToFix32(1.0f), FloatToFix32(0.5f), FloatToFix32(9.0f),
                              FloatToFix32(9.0f)};
    CSessionPair pair(&manager.m_Calls);
    ASSERT_TRUE(pair.Start());
    pair.m_pTwain->SetImageLayout(8.5f, 11.0f);
    // The units are set to inches first, because a frame is read and written in the units then in
    // force.
    EXPECT_EQ(manager.CallsFrom("CAP SET 0x0102"),
              (std::vector<std::string>{"CAP SET 0x0102", "LAYOUT GET", "LAYOUT SET"}));
    EXPECT_EQ(manager.m_Sets.back().second.Item, TWUN_INCHES);
    const TW_FRAME& f = manager.m_LayoutSet.Frame;
    EXPECT_FLOAT_EQ(Fix32ToFloat(f.Left), 1.0f);
    EXPECT_FLOAT_EQ(Fix32ToFloat(f.Top), 0.5f);
    // Left plus the width, 1.0 + 8.5, and below it top plus the height, 0.5 + 11.0. The right and
    // bottom edges of 9.0 that the source reported play no part.
    EXPECT_FLOAT_EQ(Fix32ToFloat(f.Right), 9.5f);
    EXPECT_FLOAT_EQ(Fix32ToFloat(f.Bottom), 11.5f);
    // All bits set is TWAIN's "don't care" value, so the layout is not tied to one document, page
    // or frame.
    EXPECT_EQ(manager.m_LayoutSet.DocumentNumber, 0xffffffffu);
    EXPECT_EQ(manager.m_LayoutSet.PageNumber, 0xffffffffu);
    EXPECT_EQ(manager.m_LayoutSet.FrameNumber, 0xffffffffu);

    // A source that cannot report its frame gives its default.
    CScriptedManager other;
    other.Answer(DAT_IMAGELAYOUT, MSG_GET, TWRC_FAILURE);
    CSessionPair second(&other.m_Calls);
    ASSERT_TRUE(second.Start());
    second.m_pTwain->SetImageLayout(8.5f, 11.0f);
    // The failed GET costs a STATUS call, then the default frame takes its place as the origin.
    EXPECT_EQ(
        other.CallsFrom("LAYOUT GET"),
        (std::vector<std::string>{"LAYOUT GET", "STATUS", "LAYOUT GETDEFAULT", "LAYOUT SET"}));
}

TEST_F(TwainSession, FixedPointConversions)
{
    TW_FIX32 fix = FloatToFix32(2.5f);
    EXPECT_EQ(fix.Whole, 2);
    EXPECT_EQ(fix.Frac, 0x8000);
    EXPECT_FLOAT_EQ(Fix32ToFloat(fix), 2.5f);
    // Half a unit is added before the cut toward zero, also for negative numbers.
    fix = FloatToFix32(-1.25f);
    // -1.25 * 65536 is -81920; adding 0.5 and cutting gives -81919, which is -2 * 65536 + 49153,
    // and 49153 is 0xc001. The whole part is rounded down, and the fraction is added to it.
    EXPECT_EQ(fix.Whole, -2);
    EXPECT_EQ(fix.Frac, 0xc001);
    EXPECT_FLOAT_EQ(Fix32ToFloat(TW_FIX32{300, 0}), 300.0f);
}

TEST_F(TwainSession, IdentityTextsAreReadWithTheirBound)
{
    // The fields are filled to their last byte, with no null. A reader that looked for one would
    // run on into the neighbouring field and return more than 34 characters.
    std::memset(g_SourceIdentity.ProductName, 'p', sizeof g_SourceIdentity.ProductName);
    std::memset(g_SourceIdentity.Manufacturer, 'm', sizeof g_SourceIdentity.Manufacturer);
    std::memset(g_SourceIdentity.ProductFamily, 'f', sizeof g_SourceIdentity.ProductFamily);
    CTwainSession session;
    EXPECT_EQ(session.GetSourceProductName(), wxString(34, 'p'));
    EXPECT_EQ(session.GetSourceManufacturer(), wxString(34, 'm'));
    TW_UINT8 flag = 0;
    // This session has opened no source, so the feeder query fails.
    EXPECT_FALSE(session.GetCapabilityCurrentBool(CAP_FEEDERLOADED, flag));
}
