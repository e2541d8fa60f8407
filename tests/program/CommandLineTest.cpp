// The program started with the "Unregister" switch.

#include "core/Profile.h"
#include "platform/fs/Files.h"
#include "platform/stillimage/StillImage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Runs the program with one argument, without a display; returns its exit status.
int RunProgram(const std::string& configHome, const std::string& arg)
{
    // The environment is changed in the child, after the fork, so the test process keeps its own
    // display and XDG folders for whatever runs next.
    pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (configHome + "/data").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // execl returns only when it fails; _exit then ends the child at once with 127, so the
        // copied test process neither goes on testing nor runs its exit handlers.
        std::string program = std::string(TALLYRA_BIN_DIR) + "/tallyra";
        ::execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An end by a signal gives -1, which no exit status equals, so a crash cannot pass for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(CommandLine, UnregisterRemovesTheLaunchRegistrationAndWritesNoSetting)
{
    for (const char* arg : {"/Unregister", "-unregister", "/UNREGISTER"})
    {
        CScopedTempDir home;
        std::string folder = home / "QVX";
        // Uses the folder that RunProgram passes as XDG_DATA_HOME, so the program meets the
        // registrations made here.
        CStillImage sti(home / "data");
        ASSERT_TRUE(sti.RegisterLaunchApplication("Tallyra", "/opt/tallyra"));
        ASSERT_TRUE(sti.RegisterLaunchApplication("Other", "/opt/other"));
        // No display: the program must end before it needs one.
        EXPECT_EQ(RunProgram(home.Path(), arg), 0) << arg;
        EXPECT_EQ(sti.GetLaunchCommand("Tallyra"), "") << arg;
        EXPECT_EQ(sti.GetLaunchCommand("Other"), "/opt/other") << arg;
        EXPECT_FALSE(files::FileExists(folder + "/Tallyra.conf")) << arg;
    }
}
