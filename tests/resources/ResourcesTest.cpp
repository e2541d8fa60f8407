#include "resources/Resources.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>
#include <set>
#include <wx/accel.h>
#include <wx/translation.h>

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

TEST(Resources, SpanishCatalogTranslatesTheTableAndTheMarkedTextsAndFallsBackSilently)
{
    // No catalog in that folder: English stays, and nothing is reported.
    CScopedTempDir empty;
    EXPECT_FALSE(res::UseLanguage("es", empty.Path()));
    EXPECT_EQ(res::LanguageInUse(), "");
    EXPECT_EQ(res::String(102), "My Bills");

    // The catalog that the build puts next to the program.
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    ASSERT_TRUE(res::UseLanguage("es", TALLYRA_BIN_DIR));
    EXPECT_EQ(res::LanguageInUse(), "es");
    EXPECT_EQ(std::string(res::String(102).utf8_str()), "Mis facturas");
    EXPECT_EQ(std::string(res::Format(1015, {"/x"}).utf8_str()),
              "No se puede acceder a esta carpeta:  /x\n\nElija una carpeta válida.");
    EXPECT_EQ(std::string(wxString(_("Cancel")).utf8_str()), "Cancelar");
    // What goes into files keeps its English form.
    EXPECT_EQ(res::EnglishString(102), "My Bills");
    // The key of the Append command follows the catalog; it is Ctrl+Alt+A in both.
    auto table = res::Accelerators(171);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].m_iFlags, wxACCEL_CTRL | wxACCEL_ALT);
    EXPECT_EQ(table[0].m_iKeyCode, 'A');

    res::UseEnglish();
    EXPECT_EQ(res::String(102), "My Bills");
    EXPECT_EQ(wxString(_("Cancel")), "Cancel");
    // The messages locale that Spanish took is given back.
    EXPECT_EQ(std::string(std::setlocale(LC_MESSAGES, nullptr)), messages);
}
