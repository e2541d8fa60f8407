// Our TWAIN manager against the SANE test backend: states and their sequence
// errors, identities, capabilities mapped onto SANE options, notices, strips,
// pending transfers, read failures, the source's window and Select Source.

#include "platform/twain/SaneMapping.h"
#include "platform/twain/SourceTable.h"
#include "tests/platform/TwainDsmClient.h"
#include "tests/support/SaneProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/toplevel.h>

using twain::ReadTwainString;

namespace
{

// A small, quick image: 25 dpi over a 42 by 100 mm (more rows than the first read takes) frame.
void SmallFrame(CDsmClient& c, TW_UINT16 pixelType = TWPT_GRAY)
{
    // Needs an open source that is not enabled yet, because capabilities cannot be set in state 5.
    ASSERT_EQ(c.SetCap(ICAP_PIXELTYPE, TWTY_UINT16, pixelType), TWRC_SUCCESS);
    // These are SANE option values in millimeters. The width gives 42 / 25.4 * 25 = 41.3 and the
    // height 100 / 25.4 * 25 = 98.4, hence the 41 by 98 pixels that the strip test expects.
    ASSERT_EQ(c.SetCustom("resolution=25\ntl-x=0\ntl-y=0\nbr-x=42\nbr-y=100\n"), TWRC_SUCCESS);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

wxTopLevelWindow* FindTopLevel(const wxString& name)
{
    for (wxWindow* w : wxTopLevelWindows)
    {
        // A destroyed top-level window can stay in the list until wxWidgets deletes it later.
        // Skipping it keeps a closed dialog from being taken for a new one of the same name.
        if (w->GetName() == name && !w->IsBeingDeleted())
            return static_cast<wxTopLevelWindow*>(w);
    }
    return nullptr;
}

// Sends the button event straight to its handler, without real mouse input. Command events travel
// up to the parents, so a handler on the dialog is reached too, and it has run by the time this
// returns.
void Click(wxWindow* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Runs action on the dialog named name once it is shown (inside its modal loop).
void WhenShown(const wxString& name, std::function<void(wxTopLevelWindow*)> action, int tries = 400)
{
    // Call this before the call that opens the dialog, since that one blocks until the dialog
    // closes. The queued check then runs inside the modal loop, so locals captured by reference in
    // action are still alive.
    wxTheApp->CallAfter(
        [name, action, tries]()
        {
            wxTopLevelWindow* dialog = FindTopLevel(name);
            if (dialog && dialog->IsShown())
                action(dialog);
            else if (tries > 0)
            {
                // Each miss sleeps 5 ms and queues a new check, which lets other events run in
                // between. With 400 tries that is about 2 s of waiting, after which it gives up
                // without running action.
                wxMilliSleep(5);
                WhenShown(name, action, tries - 1);
            }
        });
}

} // namespace

// Walks one client from state 2 up to state 7 and back, trying calls that belong to other states
// on the way. A refusal must also leave the state unchanged, or the successful steps after it
// would fail.
TEST(TwainManager, CallsOutOfOrderFailWithASequenceError)
{
    CDsmClient c;
    TW_IDENTITY any{};
    // The manager is not open yet, so even asking for the default source is out of order.
    EXPECT_EQ(c.Manager(DAT_IDENTITY, MSG_GETDEFAULT, &any), TWRC_FAILURE);
    EXPECT_EQ(c.ManagerCondition(), TWCC_SEQERROR);

    ASSERT_EQ(c.OpenManager(), TWRC_SUCCESS);
    // Opening gives the application its identity number, written back into the structure it
    // passed.
    EXPECT_NE(c.m_App.Id, 0u);
    EXPECT_EQ(c.OpenManager(), TWRC_FAILURE);
    EXPECT_EQ(c.ManagerCondition(), TWCC_SEQERROR);
    // Only the manager is open, so no source can answer: GetCap returns its 0xffff mark, and the
    // reason has to be asked from the manager.
    TW_ONEVALUE none = c.GetCap(ICAP_PIXELTYPE);
    EXPECT_EQ(none.ItemType, 0xffff);
    EXPECT_EQ(c.ManagerCondition(), TWCC_SEQERROR);

    ASSERT_EQ(c.OpenSource(), TWRC_SUCCESS);
    SmallFrame(c);
    // The manager cannot be closed under an open source.
    EXPECT_EQ(c.Manager(DAT_PARENT, MSG_CLOSEDSM, &c.m_hWnd), TWRC_FAILURE);
    EXPECT_EQ(c.ManagerCondition(), TWCC_SEQERROR);

    // State 4.
    TW_IMAGEINFO info{};
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    EXPECT_EQ(c.Disable(), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    EXPECT_EQ(c.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);

    // State 5: transfer-ready not yet delivered.
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    EXPECT_EQ(c.Enable(), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    // Settings are frozen once the source is enabled, so a value that is fine in state 4 is
    // refused here.
    EXPECT_EQ(c.SetCap(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    // The close is addressed to the manager, but as it concerns the open source the reason is read
    // from the source.
    EXPECT_EQ(c.Manager(DAT_IDENTITY, MSG_CLOSEDS, &c.m_Source), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    // No events have been pumped since the enable, so the notice cannot have been delivered and
    // the image is still out of reach.
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);

    // State 6 and 7.
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    // A source with a transfer waiting cannot be disabled; the transfer has to be ended or reset
    // first.
    EXPECT_EQ(c.Disable(), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    ASSERT_EQ(c.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(c.Source(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    std::vector<unsigned char> buffer(setup.Preferred);
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, setup.Preferred, buffer.data()};
    TW_UINT16 rc;
    // Each pass overwrites the same buffer, as the pixels do not matter here. The loop stops on
    // any code but TWRC_SUCCESS, so the next assertion must tell the proper end from a failure.
    while ((rc = c.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer)) == TWRC_SUCCESS)
        ;
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // The image is complete but its transfer not yet ended, so there is no further strip to ask
    // for.
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    EXPECT_EQ(c.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    // With nothing pending, ending the transfer leads straight back to state 5 instead of state 6.
    EXPECT_EQ(pending.Count, 0);

    // Back in state 5: no transfer to reset.
    EXPECT_EQ(c.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_SEQERROR);
    EXPECT_EQ(c.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(c.Manager(DAT_IDENTITY, MSG_CLOSEDS, &c.m_Source), TWRC_SUCCESS);
    EXPECT_EQ(c.Manager(DAT_PARENT, MSG_CLOSEDSM, &c.m_hWnd), TWRC_SUCCESS);
}

TEST(TwainManager, SourcesAreTheSaneDevicesWithVendorAndModel)
{
    CScopedProfile profile;
    CDsmClient c;
    ASSERT_EQ(c.OpenManager(), TWRC_SUCCESS);
    std::vector<std::string> names;
    TW_IDENTITY identity{};
    // MSG_GETFIRST starts the list and MSG_GETNEXT moves on. Any other code than success ends the
    // loop, so the check after it makes sure the list ran out rather than failed.
    TW_UINT16 rc = c.Manager(DAT_IDENTITY, MSG_GETFIRST, &identity);
    while (rc == TWRC_SUCCESS)
    {
        names.push_back(ReadTwainString(identity.ProductName));
        EXPECT_EQ(ReadTwainString(identity.Manufacturer), "Noname");
        EXPECT_EQ(ReadTwainString(identity.ProductFamily), "frontend-tester");
        EXPECT_NE(identity.Id, 0u);
        rc = c.Manager(DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    EXPECT_EQ(rc, TWRC_ENDOFLIST);
    EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));

    ASSERT_EQ(c.Manager(DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_SUCCESS);
    EXPECT_EQ(ReadTwainString(identity.ProductName), "test:0");

    // An empty name opens the default; the identity comes back filled in.
    ASSERT_EQ(c.OpenSource(""), TWRC_SUCCESS);
    EXPECT_EQ(ReadTwainString(c.m_Source.ProductName), "test:0");
    // The same Id as in the MSG_GETDEFAULT answer shows that both calls mean the same device.
    EXPECT_EQ(c.m_Source.Id, identity.Id);
    TW_IDENTITY second{};
    std::strcpy(second.ProductName, "test:1");
    // One source is open already, and a second is refused even though it is a different device.
    // The reason comes from the manager, because test:1 was not opened.
    EXPECT_EQ(c.Manager(DAT_IDENTITY, MSG_OPENDS, &second), TWRC_FAILURE);
    EXPECT_EQ(c.ManagerCondition(), TWCC_MAXCONNECTIONS);
}

TEST(TwainManager, PixelTypesMapOntoModeAndDepth)
{
    CDsmClient c;
    c.OpenBoth();
    // Black and white is not a SANE mode of its own here but Gray at depth 1. Its flavor is
    // vanilla, where a 0 bit is white, while for gray and color a 0 is black.
    struct
    {
        TW_UINT16 m_iType;
        const char* m_pszMode;
        const char* m_pszDepth;
        TW_UINT16 m_iFlavor;
    } const cases[] = {
        {TWPT_BW, "mode=Gray\n", "depth=1\n", TWPF_VANILLA},
        {TWPT_GRAY, "mode=Gray\n", "depth=8\n", TWPF_CHOCOLATE},
        {TWPT_RGB, "mode=Color\n", "depth=8\n", TWPF_CHOCOLATE},
    };
    for (const auto& k : cases)
    {
        ASSERT_EQ(c.SetCap(ICAP_PIXELTYPE, TWTY_UINT16, k.m_iType), TWRC_SUCCESS) << k.m_iType;
        std::string settings = c.GetCustom();
        EXPECT_TRUE(Contains(settings, k.m_pszMode)) << settings;
        EXPECT_TRUE(Contains(settings, k.m_pszDepth)) << settings;
        EXPECT_EQ(TW_UINT32(c.GetCap(ICAP_PIXELTYPE).Item), k.m_iType);
        EXPECT_EQ(TW_UINT32(c.GetCap(ICAP_PIXELFLAVOR).Item), k.m_iFlavor) << k.m_iType;
    }
    // The palette type is a valid TWAIN value but not one this source offers, so the reason is a
    // bad value and not an unsupported capability.
    EXPECT_EQ(c.SetCap(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_PALETTE), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_BADVALUE);
}

TEST(TwainManager, ResolutionUnitsAndTheOtherCapabilities)
{
    CDsmClient c;
    c.OpenBoth();
    EXPECT_EQ(c.SetFix(ICAP_XRESOLUTION, 300), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(c.GetFix(ICAP_XRESOLUTION), 300);
    // Beyond the device's range: clamped, and the caller is told to look.
    EXPECT_EQ(c.SetFix(ICAP_XRESOLUTION, 5000), TWRC_CHECKSTATUS);
    EXPECT_DOUBLE_EQ(c.GetFix(ICAP_XRESOLUTION), 1200);

    ASSERT_EQ(c.SetCap(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    // 118.11 dots per centimeter are 118.11 * 2.54 = 299.9994 dpi, which the device takes as 300.
    // TWRC_CHECKSTATUS is accepted too, since the value may count as adjusted.
    EXPECT_NE(c.SetFix(ICAP_YRESOLUTION, 118.11), TWRC_FAILURE);
    // Read back, the 300 dpi become 300 / 2.54 = 118.1102. The tolerance covers the fixed-point
    // step of 1/65536.
    EXPECT_NEAR(c.GetFix(ICAP_YRESOLUTION), 300 / 2.54, 1e-3);
    EXPECT_TRUE(Contains(c.GetCustom(), "resolution=300\n"));
    // A refused unit must not disturb the current one, which is still centimeters two lines below.
    EXPECT_EQ(c.SetCap(ICAP_UNITS, TWTY_UINT16, 9), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_BADVALUE);
    EXPECT_EQ(TW_UINT32(c.GetCap(ICAP_UNITS).Item), TWUN_CENTIMETERS);

    // Only uncompressed memory transfers are accepted.
    EXPECT_EQ(c.SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE), TWRC_FAILURE);
    EXPECT_EQ(c.SetCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    EXPECT_EQ(c.SetCap(ICAP_COMPRESSION, TWTY_UINT16, 5), TWRC_FAILURE);
    EXPECT_EQ(c.SetCap(ICAP_COMPRESSION, TWTY_UINT16, TWCP_NONE), TWRC_SUCCESS);

    EXPECT_EQ(c.SetCap(CAP_XFERCOUNT, TWTY_INT16, 0), TWRC_FAILURE);
    // As a 16-bit signed number 0xffff is -1, which stands for as many images as there are. A
    // count of 0 would mean no image and is refused.
    EXPECT_EQ(c.SetCap(CAP_XFERCOUNT, TWTY_INT16, 0xffff), TWRC_SUCCESS);
    TW_ONEVALUE count = c.GetCap(CAP_XFERCOUNT);
    EXPECT_EQ(count.ItemType, TWTY_INT16);
    // The cast looks at the low 16 bits alone, so it gives -1 whether or not the source extended
    // the sign into the rest of the item.
    EXPECT_EQ(static_cast<TW_INT16>(count.Item), -1);

    // Indicators come as a 16-bit number as well as a boolean.
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_INDICATORS).Item), 1u);
    EXPECT_EQ(c.SetCap(CAP_INDICATORS, TWTY_UINT16, 0), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_INDICATORS).Item), 0u);

    EXPECT_EQ(c.SetCap(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32(c.GetCap(ICAP_PIXELFLAVOR).Item), TWPF_CHOCOLATE);
    // An unknown capability gets its own condition, so a caller can tell it from a bad value for a
    // known one.
    EXPECT_EQ(c.SetCap(0x7777, TWTY_UINT16, 1), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_CAPUNSUPPORTED);
}

TEST(TwainManager, ImageLayoutIsInCurrentUnitsAndAClampedFrameReportsTheRealOne)
{
    CDsmClient c;
    c.OpenBoth();
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(c.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(twain::Fix32ToDouble(layout.Frame.Left), 0);
    // The device starts with a frame of 80 by 100 mm. In inches the right edge is 80 / 25.4 =
    // 3.1496, and the tolerance leaves room for fixed-point rounding.
    EXPECT_NEAR(twain::Fix32ToDouble(layout.Frame.Right), 80 / 25.4, 1e-4);
    EXPECT_NEAR(twain::Fix32ToDouble(layout.Frame.Bottom), 100 / 25.4, 1e-4);

    ASSERT_EQ(c.SetCap(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    // The order is left, top, right, bottom. In centimeters 1, 2, 5 and 7 become the SANE values
    // 10, 20, 50 and 70 mm.
    layout.Frame = {twain::DoubleToFix32(1), twain::DoubleToFix32(2), twain::DoubleToFix32(5),
                    twain::DoubleToFix32(7)};
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    std::string settings = c.GetCustom();
    EXPECT_TRUE(Contains(settings, "tl-x=10\n") && Contains(settings, "tl-y=20\n") &&
                Contains(settings, "br-x=50\n") && Contains(settings, "br-y=70\n"))
        << settings;

    // Letter size does not fit the 200 mm bed.
    ASSERT_EQ(c.SetCap(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
    // 8.5 by 11 inches are 215.9 by 279.4 mm, so both edges are cut to 200 mm. The set writes the
    // frame really used back into layout, which is how the caller learns of it.
    layout.Frame = {twain::DoubleToFix32(0), twain::DoubleToFix32(0), twain::DoubleToFix32(8.5),
                    twain::DoubleToFix32(11)};
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_CHECKSTATUS);
    EXPECT_NEAR(twain::Fix32ToDouble(layout.Frame.Right), 200 / 25.4, 1e-4);
    EXPECT_NEAR(twain::Fix32ToDouble(layout.Frame.Bottom), 200 / 25.4, 1e-4);
    TW_IMAGELAYOUT again{};
    ASSERT_EQ(c.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &again), TWRC_SUCCESS);
    // The comparison is by bytes: the frame handed back by the set must be exactly the one a later
    // get reports, without a rounding difference.
    EXPECT_EQ(std::memcmp(&again.Frame, &layout.Frame, sizeof layout.Frame), 0);

    // A frame without width cannot be clamped to anything useful, so it is refused instead of
    // adjusted.
    layout.Frame.Right = layout.Frame.Left;
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_FAILURE);
    EXPECT_EQ(c.SourceCondition(), TWCC_BADVALUE);
    ASSERT_EQ(c.Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_SUCCESS);
    EXPECT_NEAR(twain::Fix32ToDouble(layout.Frame.Right), 80 / 25.4, 1e-4);
}

TEST(TwainManager, FeederEnabledSelectsTheSourceAndWithoutASensorNoPaperIsReported)
{
    CDsmClient c;
    c.OpenBoth();
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_FEEDERENABLED).Item), 0u);
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_FEEDERLOADED).Item), 0u);
    // Enabling the feeder switches the SANE source option, as the custom data shows a few lines
    // below.
    ASSERT_EQ(c.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(c.GetCap(CAP_FEEDERENABLED).ItemType, TWTY_BOOL);
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_FEEDERENABLED).Item), 1u);
    EXPECT_TRUE(Contains(c.GetCustom(), "source=Automatic Document Feeder\n"));
    // The test scanner has no page-loaded option: it cannot tell, and says so.
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_FEEDERLOADED).Item), 0u);
    EXPECT_EQ(c.GetCap(CAP_PAPERDETECTABLE).ItemType, TWTY_BOOL);
    EXPECT_EQ(TW_UINT32(c.GetCap(CAP_PAPERDETECTABLE).Item), 0u);
    // Both capabilities can only be read. Even writing the value that CAP_FEEDERLOADED already has
    // is refused.
    EXPECT_EQ(c.SetCap(CAP_FEEDERLOADED, TWTY_BOOL, 0), TWRC_FAILURE);
    EXPECT_EQ(c.SetCap(CAP_PAPERDETECTABLE, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_EQ(c.SetCap(CAP_AUTOFEED, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(c.SetCap(CAP_AUTOSCAN, TWTY_BOOL, 1), TWRC_SUCCESS);
    // Turning the feeder off must select the flatbed again, not just clear a flag.
    ASSERT_EQ(c.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 0), TWRC_SUCCESS);
    EXPECT_TRUE(Contains(c.GetCustom(), "source=Flatbed\n"));
}

TEST(TwainManager, CustomDataSetsSaneOptionsByName)
{
    CDsmClient c;
    c.OpenBoth();
    EXPECT_TRUE(Contains(c.GetCustom(), "test-picture=Solid black\n"));
    EXPECT_EQ(c.SetCustom("test-picture=Color pattern\n"), TWRC_SUCCESS);
    EXPECT_TRUE(Contains(c.GetCustom(), "test-picture=Color pattern\n"));
    // One line names an unknown option and the other gives a yes-or-no option an impossible value.
    // Lines that cannot be applied lead to TWRC_CHECKSTATUS, not to a failure of the whole set.
    EXPECT_EQ(c.SetCustom("no-such-option=1\nhand-scanner=maybe\n"), TWRC_CHECKSTATUS);
}

TEST(TwainManager, EnableReturnsBeforeTransferReadyArrives)
{
    CDsmClient c;
    c.OpenBoth();
    SmallFrame(c);
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    // The client marks itself enabled only after the call returns. A notice given during the call
    // would reach a Route that still ignores it, so the notice has to wait for the event loop.
    EXPECT_TRUE(c.m_Notices.empty());
    TW_IMAGEINFO info{};
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    EXPECT_EQ(c.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
}

TEST(TwainManager, StripsAreWholeRowsPaddedToFourBytes)
{
    // Row sizes for 41 pixels: 1 bit each needs 6 bytes, padded to 8; gray needs 41, padded to 44;
    // color needs 3 * 41 = 123, padded to 124.
    struct
    {
        TW_UINT16 m_iType;
        TW_UINT32 m_iRowBytes; // 41 pixels
        TW_INT16 m_iBits;
    } const cases[] = {{TWPT_BW, 8, 1}, {TWPT_GRAY, 44, 8}, {TWPT_RGB, 124, 24}};
    for (const auto& k : cases)
    {
        // A client per case, so its destructor closes the source and the manager before the next
        // case opens them.
        CDsmClient c;
        c.OpenBoth();
        SmallFrame(c, k.m_iType);
        ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
        ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
        TW_SETUPMEMXFER setup{};
        ASSERT_EQ(c.Source(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        EXPECT_EQ(setup.MinBufSize, k.m_iRowBytes);
        // The preferred buffer holds a whole number of rows, so using it to the full does not cut
        // a row in two.
        EXPECT_EQ(setup.Preferred % k.m_iRowBytes, 0u);
        CDsmClient::Image image = c.Transfer();
        EXPECT_EQ(image.m_iLastCode, TWRC_XFERDONE);
        EXPECT_EQ(image.m_Info.ImageWidth, 41);
        EXPECT_EQ(image.m_Info.ImageLength, 98);
        EXPECT_EQ(image.m_Info.BitsPerPixel, k.m_iBits);
        EXPECT_EQ(image.m_Info.PixelType, static_cast<TW_INT16>(k.m_iType));
        EXPECT_NEAR(twain::Fix32ToDouble(image.m_Info.XResolution), 25, 1e-9);
        EXPECT_EQ(image.m_iBytesPerRow, k.m_iRowBytes);
        EXPECT_TRUE(image.m_bStripsWhole);
        EXPECT_EQ(image.m_Rows.size(), 98u * k.m_iRowBytes);
        EXPECT_EQ(image.m_iPending, 0) << "a flatbed gives one image per enabling";
    }
}

TEST(TwainManager, TheNextSheetIsFedOnlyWhenItsImageIsAskedFor)
{
    // Declared before the client, so it is destroyed after it. Its sheet count runs on through the
    // whole test: 10, then 13, then 14.
    CSaneProbe probe;
    CDsmClient c;
    c.OpenBoth();
    SmallFrame(c);
    ASSERT_EQ(c.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);

    // As many as the feeder holds: unknown until the next sheet does not come.
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    std::vector<int> pendings;
    CDsmClient::Image image;
    // The feeder gives ten sheets, so the bound of 12 is reached only if it fails to run empty.
    for (int i = 0; i < 12; ++i)
    {
        image = c.Transfer();
        if (image.m_iLastCode != TWRC_XFERDONE)
            break;
        pendings.push_back(image.m_iPending);
        // Checked after the transfer was ended, so starting the next sheet at that point would
        // already show as one too many.
        EXPECT_EQ(probe.Get().m_iFeederSheets, i + 1) << "no sheet is fed ahead";
    }
    // While the number of sheets is open, each image reports 0xffff pending. That includes the
    // tenth, since the source cannot know yet that it was the last.
    EXPECT_EQ(pendings, std::vector<int>(10, 0xffff));
    // The eleventh finds the feeder empty: no failure to tell, the run's end.
    EXPECT_EQ(image.m_iLastCode, TWRC_FAILURE);
    EXPECT_EQ(image.m_iCondition, TWCC_NOMEDIA);
    TW_PENDINGXFERS pending{};
    // The last Transfer stopped at the image info and left the transfer open. It must be ended
    // here before the source can be disabled.
    ASSERT_EQ(c.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    ASSERT_EQ(c.Disable(), TWRC_SUCCESS);

    // The feeder is full again after its empty answer; a count of three stops at three.
    ASSERT_EQ(c.SetCap(CAP_XFERCOUNT, TWTY_INT16, 3), TWRC_SUCCESS);
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    pendings.clear();
    for (int i = 0; i < 3; ++i)
        pendings.push_back(c.Transfer().m_iPending);
    // With a set count the pending number is exact. The 0 after the third image puts the source
    // back in state 5, so it can be disabled without a reset.
    EXPECT_EQ(pendings, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(probe.Get().m_iFeederSheets, 13);
    ASSERT_EQ(c.Disable(), TWRC_SUCCESS);

    // An image abandoned in its middle, and the pending ones reset: no sheet
    // after it is fed.
    ASSERT_EQ(c.SetCap(CAP_XFERCOUNT, TWTY_INT16, -1), TWRC_SUCCESS);
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    TW_IMAGEINFO info{};
    ASSERT_EQ(c.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    // The gray image has 98 rows of 44 bytes, 4312 in all. A strip of 4096 bytes cannot hold it,
    // so the transfer really stops in the middle.
    std::vector<unsigned char> strip(4096);
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer.Memory.Length = TW_UINT32(strip.size());
    xfer.Memory.TheMem = strip.data();
    ASSERT_EQ(c.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    ASSERT_EQ(c.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0xffff);
    // Ending the image left others pending, so the source is in state 6 and a reset is allowed. It
    // drops them without feeding a sheet: 13 from before plus the abandoned one make 14.
    ASSERT_EQ(c.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(probe.Get().m_iFeederSheets, 14);

    // A set count the feeder cannot give is told as its driver would.
    ASSERT_EQ(c.Disable(), TWRC_SUCCESS);
    // The fourth start from here is set to find the feeder empty. Of the five images asked for,
    // three arrive, leaving 4, 3 and 2 pending.
    probe.EmptyFrom(probe.Get().m_iStarts + 4);
    ASSERT_EQ(c.SetCap(CAP_XFERCOUNT, TWTY_INT16, 5), TWRC_SUCCESS);
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    CScriptedPrompts prompts;
    // The message belongs to the missing fourth sheet. Running empty without a set count was the
    // normal end of the run above and brought no message.
    prompts.ExpectMessage("The document feeder of Noname frontend-tester (test:0) is empty.");
    pendings.clear();
    for (int i = 0; i < 3; ++i)
        pendings.push_back(c.Transfer().m_iPending);
    EXPECT_EQ(pendings, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(c.Transfer().m_iCondition, TWCC_NOMEDIA);
    EXPECT_TRUE(prompts.AllUsed());
}

TEST(TwainManager, ReadFailuresGiveAFailureAndACancelledReadACancel)
{
    // A null message means that no prompt may appear. The cancel carries TWCC_SUCCESS because it
    // is reported by its return code and is not an error.
    struct
    {
        const char* m_pszStatus;
        TW_UINT16 m_iCode;
        TW_UINT16 m_iCondition;
        const char* m_pszMessage;
    } const cases[] = {
        {"SANE_STATUS_JAMMED", TWRC_FAILURE, TWCC_PAPERJAM,
         "The paper is jammed in Noname frontend-tester (test:0).\n\nClear the jam, then scan "
         "again."},
        {"SANE_STATUS_COVER_OPEN", TWRC_FAILURE, TWCC_CHECKDEVICEONLINE,
         "The cover of Noname frontend-tester (test:0) is open."},
        {"SANE_STATUS_IO_ERROR", TWRC_FAILURE, TWCC_OPERATIONERROR,
         "Noname frontend-tester (test:0) does not answer (input/output error)."},
        {"SANE_STATUS_CANCELLED", TWRC_CANCEL, TWCC_SUCCESS, nullptr},
    };
    for (const auto& k : cases)
    {
        CDsmClient c;
        c.OpenBoth();
        SmallFrame(c);
        // Makes the test device return this status when it is read. The text has no line end, so
        // the last line of custom data must be accepted without one.
        ASSERT_EQ(c.SetCustom(std::string("read-return-value=") + k.m_pszStatus), TWRC_SUCCESS);
        ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
        // Transfer-ready still arrives, because the failure shows up only when the image is read.
        ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY) << k.m_pszStatus;
        // The manager tells the user what happened, as the scanner's driver
        // would; a cancel at the scanner needs no word.
        CScriptedPrompts prompts;
        // The prompt has to be registered before the transfer, since the manager shows it during
        // the failing call.
        if (k.m_pszMessage)
            prompts.ExpectMessage(k.m_pszMessage);
        CDsmClient::Image image = c.Transfer();
        EXPECT_TRUE(prompts.AllUsed()) << k.m_pszStatus;
        EXPECT_EQ(image.m_iLastCode, k.m_iCode) << k.m_pszStatus;
        EXPECT_EQ(image.m_iCondition, k.m_iCondition) << k.m_pszStatus;
        // After a failure no further image is offered, so the source can be disabled at once.
        EXPECT_EQ(image.m_iPending, 0);
        ASSERT_EQ(c.Disable(), TWRC_SUCCESS);

        // The device was opened again and scans once the failure is gone.
        ASSERT_EQ(c.SetCustom("read-return-value=Default"), TWRC_SUCCESS);
        ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
        ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
        EXPECT_EQ(c.Transfer().m_iLastCode, TWRC_XFERDONE) << k.m_pszStatus;
    }
}

TEST(TwainManager, AnEmptyFeederAsksToCloseInsteadOfTransferReady)
{
    CDsmClient c;
    c.OpenBoth();
    SmallFrame(c);
    ASSERT_EQ(c.SetCap(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(c.SetCustom("read-return-value=SANE_STATUS_NO_DOCS"), TWRC_SUCCESS);
    CScriptedPrompts prompts;
    prompts.ExpectMessage("The document feeder of Noname frontend-tester (test:0) is empty.");
    // The enable itself succeeds although there is no paper. The application learns of it from the
    // notice, which asks it to close the source.
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    EXPECT_EQ(c.WaitForNotice(), MSG_CLOSEDSREQ);
    EXPECT_TRUE(prompts.AllUsed());
    // No transfer became ready, so there is nothing to end or reset before the disable.
    EXPECT_EQ(c.Disable(), TWRC_SUCCESS);
}

TEST(TwainManager, AHandScannerIsReadToTheEndBeforeItsSizeIsReported)
{
    CDsmClient c;
    c.OpenBoth();
    SmallFrame(c);
    ASSERT_EQ(c.SetCustom("hand-scanner=yes\n"), TWRC_SUCCESS);
    ASSERT_EQ(c.Enable(), TWRC_SUCCESS);
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    CDsmClient::Image image = c.Transfer();
    EXPECT_EQ(image.m_iLastCode, TWRC_XFERDONE);
    // A hand scanner does not know its length in advance, and TWAIN would allow -1 for that. Here
    // the real length is expected before the first strip is fetched.
    ASSERT_GT(image.m_Info.ImageLength, 0);
    // The reported length must match the rows that really came, so it cannot be an estimate.
    EXPECT_EQ(image.m_Rows.size(),
              static_cast<std::size_t>(image.m_Info.ImageLength) * image.m_iBytesPerRow);
}

TEST(TwainManager, TheSourcesOwnWindowPostsTransferReadyAndCloseRequest)
{
    ASSERT_TRUE(HaveDisplay());
    CDsmClient c;
    c.OpenBoth();
    SmallFrame(c);
    ASSERT_EQ(c.Enable(true), TWRC_SUCCESS);
    wxTopLevelWindow* ui = FindTopLevel("TwainSourceUI");
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(ui->IsShown());
    // Gives a scan started too early the chance to deliver its notice, so the check after it means
    // something.
    PumpPending();
    EXPECT_TRUE(c.m_Notices.empty()) << "nothing happens before Scan";

    // With its own window shown the source waits for this button; the enable alone starts nothing.
    Click(ui, wxID_OK);
    ASSERT_EQ(c.WaitForNotice(), MSG_XFERREADY);
    EXPECT_FALSE(ui->FindWindow(wxID_OK)->IsEnabled()) << "no second scan while one runs";
    EXPECT_EQ(c.Transfer().m_iLastCode, TWRC_XFERDONE);
    // Transfer also ended the image, which frees the button for another scan.
    EXPECT_TRUE(ui->FindWindow(wxID_OK)->IsEnabled());

    // Closing the window only posts a request. The source stays enabled until the application
    // answers with the disable below.
    Click(ui, wxID_CANCEL);
    ASSERT_EQ(c.WaitForNotice(), MSG_CLOSEDSREQ);
    EXPECT_TRUE(ui->IsShown()) << "the application closes the source";
    ASSERT_EQ(c.Disable(), TWRC_SUCCESS);
    // The window is destroyed with a delay, so events are pumped until it is gone. A window
    // already marked for deletion counts as gone.
    EXPECT_TRUE(PumpUntil([] { return FindTopLevel("TwainSourceUI") == nullptr; }, 2000));
}

TEST(TwainManager, SelectSourceShowsTheDevicesAndItsChoiceBecomesTheDefault)
{
    ASSERT_TRUE(HaveDisplay());
    CScopedProfile profile;
    CDsmClient c;
    ASSERT_EQ(c.OpenManager(), TWRC_SUCCESS);

    wxArrayString rows;
    // Neither a row nor the -1 that wxWidgets uses for no selection, so a value of -2 would show
    // that the action did not run.
    int preselected = -2;
    WhenShown("TwainSelectSource",
              [&](wxTopLevelWindow* dialog)
              {
                  auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow("sources"));
                  ASSERT_NE(list, nullptr);
                  rows = list->GetStrings();
                  preselected = list->GetSelection();
                  // Picks the row that is not preselected, so the result cannot come from the
                  // default by chance.
                  list->SetSelection(1);
                  Click(dialog, wxID_OK);
              });
    TW_IDENTITY identity{};
    ASSERT_EQ(c.Manager(DAT_IDENTITY, MSG_USERSELECT, &identity), TWRC_SUCCESS);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].StartsWith("test:0"));
    EXPECT_TRUE(rows[1].StartsWith("test:1"));
    EXPECT_EQ(preselected, 0) << "the default source is selected first";
    EXPECT_EQ(ReadTwainString(identity.ProductName), "test:1");
    // The choice is stored as four lines: name, vendor, model and device type.
    EXPECT_EQ(ReadWholeFile(twain::CSourceTable::DefaultSourceFile()),
              "test:1\nNoname\nfrontend-tester\nvirtual device\n");

    TW_IDENTITY def{};
    // The new default must be visible at once through the manager that is already open.
    ASSERT_EQ(c.Manager(DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_SUCCESS);
    EXPECT_EQ(ReadTwainString(def.ProductName), "test:1");

    // Cancel leaves the identity as it was.
    WhenShown("TwainSelectSource",
              [&](wxTopLevelWindow* dialog)
              {
                  // The dialog is opened a second time, and the source chosen before must now be
                  // the selected row, index 1.
                  preselected =
                      dynamic_cast<wxListBox*>(dialog->FindWindow("sources"))->GetSelection();
                  Click(dialog, wxID_CANCEL);
              });
    // Kept for a comparison by bytes, as a cancelled dialog must not change even one field of the
    // identity.
    TW_IDENTITY before = identity;
    EXPECT_EQ(c.Manager(DAT_IDENTITY, MSG_USERSELECT, &identity), TWRC_CANCEL);
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(std::memcmp(&before, &identity, sizeof identity), 0);
}

TEST(TwainManager, SelectSourceSearchesTheNetworkOnlyWhenTheUserAsks)
{
    ASSERT_TRUE(HaveDisplay());
    CScopedProfile profile;
    CSaneProbe probe;
    CDsmClient c;
    ASSERT_EQ(c.OpenManager(), TWRC_SUCCESS);
    // Starts at -1, so the 0 checked below proves both that the action ran and that no network
    // search had happened.
    int networkBefore = -1;
    std::size_t rows = 0;
    WhenShown("TwainSelectSource",
              [&](wxTopLevelWindow* dialog)
              {
                  // Read while the dialog is already open and before the button is pressed, which
                  // shows that opening it does not search the network.
                  networkBefore = probe.Get().m_iNetworkLists;
                  wxWindow* search = dialog->FindWindow("network");
                  ASSERT_NE(search, nullptr);
                  ASSERT_TRUE(search->IsShown());
                  // The button is found by its name, so its id is looked up here for Click.
                  Click(dialog, search->GetId());
                  // Click returns after the button's handler has run, so the list is read and the
                  // row chosen after the search was asked for.
                  auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow("sources"));
                  rows = list->GetCount();
                  list->SetSelection(1);
                  Click(dialog, wxID_OK);
              });
    TW_IDENTITY identity{};
    ASSERT_EQ(c.Manager(DAT_IDENTITY, MSG_USERSELECT, &identity), TWRC_SUCCESS);
    EXPECT_EQ(networkBefore, 0);
    // Exactly one search: the click caused it, and confirming the choice did not start another.
    EXPECT_EQ(probe.Get().m_iNetworkLists, 1);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(ReadTwainString(identity.ProductName), "test:1");
}
