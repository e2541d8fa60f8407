/*
 * Checks the short and full version texts for fixed numbers, and that the program's own version is
 * built from the build constants.
 */
#include "core/Version.h"

#include "core/VersionNumbers.h"

#include <gtest/gtest.h>

TEST(Version, ShortAndFullForms)
{
    // The short form pads the patch number to two digits, so 2 becomes "02" and 13 stays, and it
    // leaves out a patch of 0. The full form does neither.
    EXPECT_EQ(FormatShortVersion(2, 1, 2), "2.1.02");
    EXPECT_EQ(FormatFullVersion(2, 1, 2, 72), "2.1.2.72");
    EXPECT_EQ(FormatShortVersion(3, 0, 0), "3.0");
    EXPECT_EQ(FormatFullVersion(3, 0, 0, 5), "3.0.0.5");
    EXPECT_EQ(FormatShortVersion(1, 2, 13), "1.2.13");
}

TEST(Version, ComesFromTheBuildConstant)
{
    // Comparing with the constants and not with a literal keeps this test valid when the version
    // changes.
    EXPECT_EQ(GetFullVersionString(),
              FormatFullVersion(TALLYRA_VERSION_MAJOR, TALLYRA_VERSION_MINOR, TALLYRA_VERSION_PATCH,
                                TALLYRA_VERSION_TWEAK));
    EXPECT_EQ(GetVersionString(), FormatShortVersion(TALLYRA_VERSION_MAJOR, TALLYRA_VERSION_MINOR,
                                                     TALLYRA_VERSION_PATCH));
}
