#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <wx/accel.h>

TEST(Resources, StringsById)
{
    EXPECT_EQ(res::String(105), "Tallyra");
    EXPECT_EQ(res::String(102), "My Bills");
    EXPECT_EQ(res::String(4000000), "");
}

TEST(Resources, EveryStringIdIsUnique)
{
    std::set<unsigned> seen;
    for (unsigned id : res::BuiltInStringIds())
        EXPECT_TRUE(seen.insert(id).second) << "string id " << id << " defined twice";
}

TEST(Resources, PercentSubstitution)
{
    EXPECT_EQ(res::FormatText("Delete %1 from %2?", {"a.tif", "Gas Co"}),
              "Delete a.tif from Gas Co?");
    EXPECT_EQ(res::FormatText("%2 before %1, %1 again", {"x", "y"}), "y before x, x again");
    // Missing arguments and other percent signs stay as they are.
    EXPECT_EQ(res::FormatText("%1 %3 100%", {"x"}), "x %3 100%");
    // A value holding %2 is not scanned again.
    EXPECT_EQ(res::FormatText("%1-%2", {"%2", "b"}), "%2-b");
}

TEST(Resources, AcceleratorTable171)
{
    auto table = res::Accelerators(171);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].m_iFlags, wxACCEL_CTRL | wxACCEL_ALT);
    EXPECT_EQ(table[0].m_iKeyCode, 'A');
    EXPECT_EQ(table[0].m_iCommand, 1077);
    EXPECT_TRUE(res::Accelerators(999).empty());
}

TEST(Resources, ProgramIcon)
{
    if (!HaveDisplay())
        GTEST_SKIP();
    EXPECT_TRUE(res::Icon(128).IsOk());
    EXPECT_FALSE(res::Bitmap(99999).IsOk());
}

TEST(Resources, LanguageBundleReplacesStringsAndFallsBack)
{
    CScopedTempDir dir;
    std::string bundle = dir / "TallyraESP.res";
    WriteWholeFile(bundle, "# Spanish\nstring 102 Mis Facturas\nstring 127 &Ayuda...\\nmás\n");
    EXPECT_FALSE(res::LoadLanguageBundle("TallyraESP.res")); // relative: refused
    EXPECT_FALSE(res::LoadLanguageBundle(dir / "missing.res"));
    EXPECT_FALSE(res::IsLanguageBundleLoaded());
    ASSERT_TRUE(res::LoadLanguageBundle(bundle));
    EXPECT_EQ(res::String(102), "Mis Facturas");
    EXPECT_EQ(std::string(res::String(127).utf8_str()), "&Ayuda...\nmás");
    EXPECT_EQ(res::String(105), "Tallyra");
    res::RestoreProgramResources();
    EXPECT_EQ(res::String(102), "My Bills");
}
