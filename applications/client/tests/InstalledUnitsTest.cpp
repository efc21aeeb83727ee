// The remote host's units as `cmake --install` writes them from this build folder into a DESTDIR:
// each names the program folder under the prefix it was given, and the system's own checkers take
// them (systemd-analyze for both units, the user unit as a user who is not root, and
// desktop-file-validate for the autostart entry).
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class InstalledUnitsTest : public testing::Test {
protected:
    InstalledUnitsTest() { fs::permissions(mTemp.path(), fs::perms(0755)); }

    // Installs the units with the prefix into the DESTDIR; what cmake printed when it failed.
    std::string install()
    {
        hx::test::ScopedEnv destination("DESTDIR", destdir().c_str());
        hx::test::ToolResult const result = hx::test::runTool(
            { HX_CMAKE, "--install", HX_BUILD_DIR, "--component", "units", "--prefix", prefix().string() },
            { .errorsToOut = true, .deadline = std::chrono::seconds(60) });
        return result.status == 0 ? std::string() : result.out;
    }
    // Where a file installed to `path` (absolute) lies.
    fs::path installed(fs::path const& path) const { return destdir() + path.string(); }

    // A prefix with a blank, a percent sign (systemd's %-escapes) and a non-ASCII letter: systemd's
    // command line must still read the program as one word.
    fs::path prefix() const { return mTemp.path() / "pr\u00e9 fix %h"; }
    // The program as its units name it: quoted, the percent sign doubled.
    std::string programAsNamed() const
    {
        return std::string("\"") + (mTemp.path() / "pr\u00e9 fix %%h/lib/tavolux/tvx_client").string() + "\"";
    }
    std::string destdir() const { return (mTemp.path() / "dest").string(); }
    std::string programFolder() const { return (prefix() / "lib" / "tavolux").string(); }

    hx::test::TempDir mTemp { "/tmp" };
};

TEST_F(InstalledUnitsTest, AllThreeAreWrittenWithTheProgramFolder)
{
    ASSERT_EQ(install(), "");
    fs::path const system = installed(prefix() / "lib/systemd/system/rezevi-zara.service");
    fs::path const user = installed(prefix() / "lib/systemd/user/rezevi-zara-agent.service");
    fs::path const autostart = installed("/etc/xdg/autostart/rezevi-zara-agent.desktop");
    std::string const systemUnit = hx::test::readFile(system);
    std::string const userUnit = hx::test::readFile(user);
    std::string const entry = hx::test::readFile(autostart);

    struct Line {
        std::string const* text;
        std::string line;
    } const expected[] = {
        { &systemUnit, "ExecStart=" + programAsNamed() + " --startPrivilege 0" },
        { &systemUnit, "Restart=on-failure" },
        { &systemUnit, "WantedBy=multi-user.target" },
        { &systemUnit, "PrivateTmp=yes" },
        { &userUnit, "ExecStart=" + programAsNamed() + " --startPrivilege 2" },
        { &userUnit, "ConditionEnvironment=DISPLAY" },
        { &userUnit, "Restart=on-failure" },
        { &entry, "Exec=systemctl --user start rezevi-zara-agent.service" },
    };
    for (Line const& l : expected)
        EXPECT_NE(l.text->find("\n" + l.line + "\n"), std::string::npos) << l.line << " in\n" << *l.text;
    // The runtime folder also holds root's instance locks: systemd must not remove it.
    EXPECT_EQ(systemUnit.find("RuntimeDirectory"), std::string::npos);
    EXPECT_EQ(systemUnit.find('@'), std::string::npos);
    EXPECT_EQ(userUnit.find('@'), std::string::npos);
    EXPECT_EQ(userUnit.find("[Install]"), std::string::npos) << "the autostart entry starts it";
    EXPECT_EQ(hx::test::modeOf(system), 0644u);
}

// Parallel test runs install into folders of their own at the same time: each must get units that
// name its own prefix, never a file the other half wrote.
TEST_F(InstalledUnitsTest, InstallsSideBySideEachWriteTheirOwnProgramFolder)
{
    constexpr int cInstalls = 6;
    for (int round = 0; round < 6; ++round) {
        std::vector<fs::path> roots;
        std::vector<hx::test::ToolResult> results(cInstalls);
        std::vector<std::thread> installs;
        for (int i = 0; i < cInstalls; ++i)
            roots.push_back(mTemp.path() / (std::to_string(round) + "-" + std::to_string(i)));
        for (int i = 0; i < cInstalls; ++i)
            installs.emplace_back([&, i] {
                results[i] = hx::test::runTool(
                    { "env", "DESTDIR=" + (roots[i] / "dest").string(), HX_CMAKE, "--install", HX_BUILD_DIR,
                        "--component", "units", "--prefix", (roots[i] / "prefix").string() },
                    { .errorsToOut = true, .deadline = std::chrono::seconds(60) });
            });
        for (std::thread& t : installs)
            t.join();
        for (int i = 0; i < cInstalls; ++i) {
            ASSERT_EQ(results[i].status, 0) << results[i].out;
            fs::path const prefix = roots[i] / "prefix";
            std::string const unit = hx::test::readFile(
                roots[i].string() + "/dest" + (prefix / "lib/systemd/system/rezevi-zara.service").string());
            EXPECT_NE(
                unit.find("\nExecStart=\"" + (prefix / "lib/tavolux/tvx_client").string() + "\" --startPrivilege 0\n"),
                std::string::npos)
                << "round " << round << ", install " << i << ":\n"
                << unit;
        }
    }
}

TEST_F(InstalledUnitsTest, TheSystemsCheckersTakeThem)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to check the user unit as another user");
    ASSERT_EQ(install(), "");
    // systemd checks that the program is there: the program folder holds this build's program.
    fs::create_directories(programFolder());
    fs::create_symlink(HX_PROGRAM_DIR "tvx_client", programFolder() + "/tvx_client");
    hx::test::ToolRun checked;
    checked.errorsToOut = true;
    checked.deadline = std::chrono::seconds(60);

    hx::test::ToolResult const system = hx::test::runTool(
        { "systemd-analyze", "verify", installed(prefix() / "lib/systemd/system/rezevi-zara.service").string() },
        checked);
    EXPECT_EQ(system.status, 0) << system.out;
    EXPECT_EQ(system.out, "");

    fs::path const runtime = mTemp.path() / "user-runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms(0700));
    ASSERT_EQ(hx::test::runTool({ "chown", "nobody", runtime.string() }).status, 0);
    hx::test::ToolResult const user = hx::test::runTool(
        { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "-i", "PATH=/usr/bin:/bin",
            "HOME=/nonexistent", "XDG_RUNTIME_DIR=" + runtime.string(), "systemd-analyze", "--user", "verify",
            installed(prefix() / "lib/systemd/user/rezevi-zara-agent.service").string() },
        checked);
    EXPECT_EQ(user.status, 0) << user.out;
    EXPECT_EQ(user.out, "");

    hx::test::ToolResult const entry = hx::test::runTool(
        { "desktop-file-validate", installed("/etc/xdg/autostart/rezevi-zara-agent.desktop").string() }, checked);
    EXPECT_EQ(entry.status, 0) << entry.out;
    EXPECT_EQ(entry.out, "");
}

} // namespace
