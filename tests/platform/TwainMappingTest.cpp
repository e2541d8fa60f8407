// The TWAIN manager's rules that need no device: scan modes for pixel types,
// units, fixed point, feeder sources, identities and the default source.

#include "platform/twain/SaneMapping.h"
#include "platform/twain/SourceTable.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace twain;

namespace
{

// Checks mapping functions and CSourceTable directly, with no scanner attached. A table of cases
// goes through ChooseMode, and PixelTypeOf is then tested in the opposite direction, from a mode
// and depth back to a pixel type. The source table tests fill a CSourceTable through SetDevices,
// write an identity from one entry and look that identity up again. The default source test
// changes a file and the device list in turn and asks Default() after each change. Statements
// within a test build on the state left by the ones before, so their order matters.
struct ModeCase
{
    const char* m_pszName;
    TW_UINT16 m_iPixelType;
    std::vector<std::string> m_Modes;
    // Kept apart from m_Depths because an option without listed values differs from no option: the
    // row "colour spelled" has an empty list and still expects depth 8, while "gray without depth"
    // expects 0.
    bool m_bHasDepth;
    std::vector<double> m_Depths;
    // Empty means that the pixel type cannot be offered. A depth of 0 within a choice is expected
    // for Lineart and where there is no depth option.
    std::optional<ModeChoice> m_Expected;
};

} // namespace

TEST(TwainMapping, PixelTypesChooseLineartWhereOfferedElseGrayAtTheRightDepth)
{
    const std::vector<std::string> sane = {"Gray", "Color"};
    const std::vector<std::string> real = {"Lineart", "Halftone", "Gray", "Color"};
    const ModeCase cases[] = {
        {"bw with lineart", TWPT_BW, real, true, {1, 8, 16}, ModeChoice{"Lineart", 0}},
        {"bw without lineart", TWPT_BW, sane, true, {1, 8, 16}, ModeChoice{"Gray", 1}},
        {"bw, no 1-bit depth", TWPT_BW, sane, true, {8, 16}, std::nullopt},
        {"bw, no depth option", TWPT_BW, sane, false, {}, std::nullopt},
        {"bw never halftone", TWPT_BW, {"Halftone", "Gray"}, true, {1, 8}, ModeChoice{"Gray", 1}},
        {"gray", TWPT_GRAY, real, true, {1, 8, 16}, ModeChoice{"Gray", 8}},
        {"gray without depth", TWPT_GRAY, {"Grayscale"}, false, {}, ModeChoice{"Grayscale", 0}},
        {"colour", TWPT_RGB, sane, true, {1, 8, 16}, ModeChoice{"Color", 8}},
        {"colour spelled", TWPT_RGB, {"Colour"}, true, {}, ModeChoice{"Colour", 8}},
        {"no colour", TWPT_RGB, {"Gray"}, true, {8}, std::nullopt},
        {"palette", TWPT_PALETTE, sane, true, {8}, std::nullopt},
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(ChooseMode(c.m_iPixelType, c.m_Modes, c.m_bHasDepth, c.m_Depths), c.m_Expected)
            << c.m_pszName;

    // The depth decides for Gray, where 1 bit means black and white, but Lineart stays black and
    // white even when 8 is passed.
    EXPECT_EQ(PixelTypeOf("Gray", 1), TWPT_BW);
    EXPECT_EQ(PixelTypeOf("Gray", 8), TWPT_GRAY);
    EXPECT_EQ(PixelTypeOf("Lineart", 8), TWPT_BW);
    EXPECT_EQ(PixelTypeOf("Color", 8), TWPT_RGB);
    EXPECT_EQ(PixelTypeOf("Infrared", 8), std::nullopt);
}

TEST(TwainMapping, UnitsFixedPointAndFeederSources)
{
    EXPECT_DOUBLE_EQ(UnitsPerInch(TWUN_INCHES, 300), 1.0);
    EXPECT_DOUBLE_EQ(UnitsPerInch(TWUN_CENTIMETERS, 300), 2.54);
    EXPECT_DOUBLE_EQ(UnitsPerInch(TWUN_POINTS, 300), 72.0);
    EXPECT_DOUBLE_EQ(UnitsPerInch(TWUN_PIXELS, 300), 300.0);
    // An unknown unit yields 0, so a caller must test the factor before dividing by it.
    EXPECT_DOUBLE_EQ(UnitsPerInch(99, 300), 0.0);

    // The tolerance is one step of the 16 bit fraction; 3.1496 is no multiple of 1/65536 and
    // cannot come back exactly.
    for (double v : {0.0, 1.5, 3.1496, 300.0, -2.25, 32767.0})
        EXPECT_NEAR(Fix32ToDouble(DoubleToFix32(v)), v, 1.0 / 65536) << v;
    // Frac is unsigned and is added to Whole, so the sign sits in Whole alone: -1 + 32768/65536 =
    // -0.5.
    TW_FIX32 half = DoubleToFix32(-0.5);
    EXPECT_EQ(half.Whole, -1);
    EXPECT_EQ(half.Frac, 0x8000);

    EXPECT_TRUE(IsFeederSource("Automatic Document Feeder"));
    EXPECT_TRUE(IsFeederSource("ADF Duplex"));
    EXPECT_FALSE(IsFeederSource("Flatbed"));
    const std::vector<std::string> sources = {"Flatbed", "ADF Front", "ADF Duplex"};
    EXPECT_EQ(FeederChoice(sources), "ADF Front");
    EXPECT_EQ(FlatbedChoice(sources), "Flatbed");
    EXPECT_EQ(FeederChoice({"Flatbed"}), "");

    EXPECT_EQ(ConditionForStatus(SANE_STATUS_JAMMED), TWCC_PAPERJAM);
    EXPECT_EQ(ConditionForStatus(SANE_STATUS_IO_ERROR), TWCC_OPERATIONERROR);
    EXPECT_EQ(ConditionForStatus(SANE_STATUS_NO_MEM), TWCC_LOWMEMORY);
}

TEST(TwainSourceTable, CutProductNamesMapBackToTheirFullSaneNames)
{
    // A product name has 34 bytes, the last for the terminating zero. These 33 characters fill the
    // rest, so "-first" and "-second" are both cut off and the two names become equal.
    const std::string prefix(33, 'n');
    CSourceTable table;
    table.SetDevices({{0, prefix + "-first", "Vendor", "Model A", "flatbed scanner"},
                      {0, prefix + "-second", "Vendor", "Model B", "flatbed scanner"},
                      {0, "test:0", "Noname", "frontend-tester", "virtual device"}});
    const SourceEntry& second = table.Entries()[1];

    TW_IDENTITY identity;
    table.FillIdentity(second, identity);
    EXPECT_EQ(ReadTwainString(identity.ProductName), prefix);
    EXPECT_EQ(identity.ProductName[33], '\0');
    EXPECT_EQ(ReadTwainString(identity.Manufacturer), "Vendor");
    EXPECT_EQ(ReadTwainString(identity.ProductFamily), "Model B");
    EXPECT_EQ(TW_UINT32(identity.SupportedGroups), DG_CONTROL | DG_IMAGE);

    // Equal cut names: the id decides.
    const SourceEntry* found = table.FindByIdentity(identity);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strName, prefix + "-second");
    // An id of 0 matches no entry, which leaves the cut name to decide, and the first entry with
    // that name wins.
    identity.Id = 0;
    EXPECT_EQ(table.FindByIdentity(identity)->m_strName, prefix + "-first");

    // A device keeps its id when the list is read again.
    TW_UINT32 id = table.FindByName("test:0")->m_iId;
    // The device moves from third place to first here, so an id must not be derived from the
    // position in the list.
    table.SetDevices({{0, "test:0", "Noname", "frontend-tester", "virtual device"}});
    EXPECT_EQ(table.FindByName("test:0")->m_iId, id);

    // An identity without its terminating zero is read with its bound.
    std::memset(identity.ProductName, 'x', sizeof identity.ProductName);
    EXPECT_EQ(ReadTwainString(identity.ProductName), std::string(34, 'x'));
    EXPECT_EQ(table.FindByIdentity(identity), nullptr);
}

TEST(TwainSourceTable, CutNamesNeverSplitACharacter)
{
    char target[34];
    // 32 ASCII bytes, then a two-byte character that would end at byte 34.
    std::string text = std::string(32, 'a') + "\xc3\xa9" + "tail";
    // The first byte of the character would still fit as byte 33, but its second would take the
    // place of the terminating zero, so both are dropped.
    CopyTwainString(target, text);
    EXPECT_EQ(std::string(target), std::string(32, 'a'));
    CopyTwainString(target, "short");
    EXPECT_EQ(std::string(target), "short");
}

TEST(TwainSourceTable, TheDefaultSourceIsStoredByTheManagerAndMustStillBePresent)
{
    // Must be constructed before the default source is touched, as it puts the file in its own
    // folder.
    CScopedProfile profile;
    EXPECT_EQ(CSourceTable::DefaultSourceFile(),
              profile.Folder() + "/tallyra-twain/default-source");
    CSourceTable table;
    table.SetDevices({{0, "test:0", "", "", ""}, {0, "test:1", "", "", ""}});
    EXPECT_EQ(table.Default()->m_strName, "test:0");

    // The file holds one field per line, so a line break inside a field is written as a space;
    // otherwise the record would gain a fifth line.
    ASSERT_TRUE(CSourceTable::WriteDefaultSource(
        {0, "test:1", "Noname", "frontend-tester", "virtual\ndevice"}));
    EXPECT_EQ(ReadWholeFile(CSourceTable::DefaultSourceFile()),
              "test:1\nNoname\nfrontend-tester\nvirtual device\n");
    EXPECT_EQ(CSourceTable::ReadDefaultSource().m_strModel, "frontend-tester");
    // The table was not filled again since the write, so Default() has to look at the stored
    // choice when it is called.
    EXPECT_EQ(table.Default()->m_strName, "test:1");

    // A file of an earlier version holds the name alone.
    WriteWholeFile(CSourceTable::DefaultSourceFile(), "unplugged:7\n");
    EXPECT_EQ(CSourceTable::ReadDefaultSource().m_strName, "unplugged:7");
    EXPECT_EQ(CSourceTable::ReadDefaultSource().m_strVendor, "");
    // The stored name is not among the devices, so the first entry stands in for it.
    EXPECT_EQ(table.Default()->m_strName, "test:0");

    table.SetDevices({});
    EXPECT_EQ(table.Default(), nullptr);
}
