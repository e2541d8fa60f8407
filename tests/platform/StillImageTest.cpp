/*
 * Exercises registering a program as a desktop entry with an optional icon under a temporary data
 * directory, reading its command back and removing it again. The entry is also loaded and launched
 * through GIO, so the quoting of the program path is tested by an independent reader as well as
 * against exact strings.
 */
#include "platform/stillimage/StillImage.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <thread>

TEST(StillImage, TheRegistrationIsADesktopEntryThatStartsTheProgramWithItsIcon)
{
    CScopedTempDir dir;
    // The desktop accepts an entry only for a program that exists.
    std::filesystem::create_directories(dir / "my apps");
    // The space, the apostrophe and the dollar sign each have a meaning in a command line, so the
    // launch below reaches this file only if the quoting survives the whole way.
    const std::string program = dir / "my apps/tallyra's $HOME";
    // It writes the path it was started as beside itself.
    WriteWholeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$(dirname \"$0\")/started\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    CStillImage sti(dir / "data");
    EXPECT_TRUE(sti.RegisterLaunchApplication("Tallyra", program, "PNG bytes"));
    EXPECT_TRUE(sti.RegisterLaunchApplication("Other", "/usr/bin/other"));
    EXPECT_EQ(sti.EntryPath("Tallyra"), dir / "data/applications/tallyra.desktop");
    EXPECT_EQ(ReadWholeFile(dir / "data/icons/tallyra.png"), "PNG bytes");
    // A second object over the same directory must find the command, so the registration cannot
    // live only in sti.
    EXPECT_EQ(CStillImage(dir / "data").GetLaunchCommand("Tallyra"),
              "\"" + dir.Path() + "/my apps/tallyra's \\$HOME\"");

    // The desktop's own reader takes it as an application it can start, with
    // the path as one argument.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(sti.EntryPath("Tallyra").c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Tallyra");
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr));
    // The launch does not wait for the script, so its output is polled for at most 200 * 25 ms = 5
    // s.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir / "my apps/started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadWholeFile(dir / "my apps/started"), program);
    EXPECT_TRUE(g_app_info_should_show(G_APP_INFO(info)));
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
    ASSERT_NE(icon, nullptr);
    gchar* iconText = g_icon_to_string(icon);
    EXPECT_EQ(std::string(iconText), dir / "data/icons/tallyra.png");
    // The text belongs to the caller and is freed here. The icon belongs to info, so it gets no
    // unref of its own and must not be used after info is released.
    g_free(iconText);
    g_object_unref(info);

    EXPECT_TRUE(sti.UnregisterLaunchApplication("Tallyra"));
    EXPECT_EQ(sti.GetLaunchCommand("Tallyra"), "");
    EXPECT_FALSE(std::filesystem::exists(sti.EntryPath("Tallyra")));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/icons/tallyra.png"));
    EXPECT_EQ(sti.GetLaunchCommand("Other"), "/usr/bin/other");
    // Removing a name that was not registered counts as success, so callers need not check first.
    EXPECT_TRUE(sti.UnregisterLaunchApplication("never registered"));
}

TEST(StillImage, ExecArgumentsAreQuotedOnlyWhenNeeded)
{
    EXPECT_EQ(QuoteExecArgument("/usr/bin/tallyra"), "/usr/bin/tallyra");
    EXPECT_EQ(QuoteExecArgument("/opt/my apps/tallyra"), "\"/opt/my apps/tallyra\"");
    // Inside double quotes the dollar sign takes a backslash, while the apostrophe needs none.
    EXPECT_EQ(QuoteExecArgument("/opt/it's $HOME"), "\"/opt/it's \\$HOME\"");
    EXPECT_EQ(QuoteExecArgument("/opt/a\\b"), "\"/opt/a\\\\b\"");
    // An empty argument still needs its quotes, or it would vanish from the command line.
    EXPECT_EQ(QuoteExecArgument(""), "\"\"");
}
