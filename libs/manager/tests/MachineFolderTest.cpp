#include "FullLog.h"
#include "io/Path.h"

#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using hx::io::Path;

// Run by MachineFolder below as another user: the folders that user's process takes, checked
// against what the caller expects.
TEST(MachineFolder, DISABLED_AsThisUser)
{
    char const* expected = std::getenv("HX_EXPECT_COMMON");
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(::geteuid(), 0u);
    Path::mMachineOrganisation = "Tavolux";
    Path::InitWellKnownFolders();
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, expected);
    // Its log goes to its own data folder, whatever the machine's folder is.
    EXPECT_EQ(hx::FullLog::mergeDefaultDirectory(""), Path::mApplicationStorageDirectory + "Tavolux/vorna/Logging/");
}

TEST(MachineFolder, AUserProcessTakesItOnlyOnceAServiceIsInstalled)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to run the check as another user");
    // Another user must reach it: below /tmp, not below the caller's own temporary folder.
    hx::test::TempDir temp("/tmp");
    std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
    std::string const machine = temp.dir() + "machine/";
    std::string const data = temp.dir() + "data/";
    std::filesystem::create_directories(machine);
    std::filesystem::create_directories(data);

    struct Case {
        char const* what;
        char const* organisation; // made in the machine's folder; null: none
        std::string common;
    };
    Case const cases[] = {
        { "no service", nullptr, data },
        { "another maker's folder", "Other", data },
        { "service installed", "Tavolux", machine },
    };
    for (auto const& c : cases) {
        if (c.organisation)
            std::filesystem::create_directories(machine + c.organisation);
        std::vector<std::string> command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
        for (auto const& word : hx::test::disabledTestCommand("MachineFolder", "AsThisUser",
                 { "HX_SHARED_DATA_DIR=" + machine, "XDG_DATA_HOME=" + data, "HX_EXPECT_COMMON=" + c.common }))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        auto const result = hx::test::runTool(command, how);
        EXPECT_EQ(result.status, 0) << c.what << "\n" << result.out;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << c.what << "\n" << result.out;
    }
}

// Puts the statics back after a test that filled them from a made-up environment.
class MachineFolderReset : public ::testing::Test {
protected:
    ~MachineFolderReset() override { Path::InitWellKnownFolders(); }
};

TEST_F(MachineFolderReset, RootAlwaysTakesIt)
{
    HX_CASE_NEEDS(::geteuid() == 0, "root's rule");
    hx::test::TempDir temp;
    Path::mMachineOrganisation = "Tavolux";
    hx::test::ScopedEnv shared("HX_SHARED_DATA_DIR", (temp.dir() + "machine").c_str());
    Path::InitWellKnownFolders();
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, temp.dir() + "machine/");
    hx::test::ScopedEnv unset("HX_SHARED_DATA_DIR", nullptr);
    Path::InitWellKnownFolders();
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, "/var/lib/");
}

} // namespace
