// The stand-in programs: one folder first on PATH records every call of each, word for word; an
// answering one answers as told; pkexec runs its command as the test's user (root in CI) even for
// a caller of another user, with only the environment it is given; systemd-run starts its command
// detached; a command still running when the object ends is killed.
#include "hx_test/RecordingStubs.h"
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using hx::test::RecordingStubs;
using hx::test::runTool;
using Calls = std::vector<RecordingStubs::Call>;

namespace {

// As root, the folder goes to nobody and each command runs as nobody, as the UI session's programs
// do; else both stay the caller's.
class StubCaller {
public:
    explicit StubCaller(RecordingStubs const& stubs)
    {
        if (geteuid() != 0)
            return;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(stubs.folder()))
            EXPECT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        EXPECT_EQ(::chown(stubs.folder().c_str(), 65534, 65534), 0);
        mPrefix = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
    }
    std::vector<std::string> command(std::vector<std::string> const& words) const
    {
        std::vector<std::string> full = mPrefix;
        full.insert(full.end(), words.begin(), words.end());
        return full;
    }
    uid_t uid() const { return mPrefix.empty() ? geteuid() : 65534; }

private:
    std::vector<std::string> mPrefix;
};

TEST(RecordingStubs, EachStandInRecordsItsCallsAndAnswersAsTold)
{
    RecordingStubs stubs;
    stubs.answer("systemctl", 3, "loaded\n");
    stubs.answer("xdg-open");
    stubs.answer("pkexec", 126);
    StubCaller const caller(stubs);

    hx::test::ToolResult const asked = runTool(caller.command({ "systemctl", "show", "a b", "'q' $HOME;*", "" }));
    EXPECT_EQ(asked.status, 3);
    EXPECT_EQ(asked.out, "loaded\n");
    EXPECT_EQ(runTool(caller.command({ "xdg-open", "https://example.org/x?a=1&b=2" })).status, 0);
    EXPECT_EQ(runTool(caller.command({ "systemctl", "restart", "rezevi-zara.service" })).status, 3);
    // A dismissed prompt runs nothing.
    hx::test::TempDir dir;
    std::string const marker = (dir.path() / "ran").string();
    EXPECT_EQ(runTool(caller.command({ "pkexec", "touch", marker })).status, 126);
    EXPECT_FALSE(std::filesystem::exists(marker));

    EXPECT_EQ(stubs.calls("systemctl"),
        (Calls {
            { "systemctl", "show", "a b", "'q' $HOME;*", "" }, { "systemctl", "restart", "rezevi-zara.service" } }));
    EXPECT_EQ(stubs.calls("xdg-open"), (Calls { { "xdg-open", "https://example.org/x?a=1&b=2" } }));
    EXPECT_EQ(stubs.calls("pkexec"), (Calls { { "pkexec", "touch", marker } }));
    EXPECT_EQ(stubs.calls("never-added"), Calls {});

    stubs.forget("systemctl");
    stubs.answer("systemctl", 0);
    EXPECT_EQ(runTool(caller.command({ "systemctl", "daemon-reload" })).status, 0);
    EXPECT_EQ(stubs.calls("systemctl"), (Calls { { "systemctl", "daemon-reload" } }));
    EXPECT_TRUE(stubs.started().empty());
}

TEST(RecordingStubs, PkexecRunsItsCommandAsTheTestsUserWithTheGivenEnvironment)
{
    RecordingStubs stubs;
    stubs.elevate("pkexec", { "HX_GIVEN=given value" });
    StubCaller const caller(stubs);
    std::string const who = (stubs.folder() / "who").string();
    std::string const script
        = "id -u > " + who + "; printf '%s|%s|%s\\n' \"$HX_GIVEN\" \"$HX_CALLERS\" \"$PKEXEC_UID\"; exit 4";

    hx::test::ScopedEnv callers("HX_CALLERS", "the caller's");
    hx::test::ToolResult const result = runTool(caller.command({ "pkexec", "sh", "-c", script }));
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(hx::test::readFile(who), std::to_string(geteuid()) + "\n");
    EXPECT_EQ(hx::test::readFile(stubs.folder() / "pkexec.out"), "given value||" + std::to_string(caller.uid()) + "\n");
    EXPECT_EQ(stubs.calls("pkexec"), (Calls { { "pkexec", "sh", "-c", script } }));
    EXPECT_EQ(stubs.started().size(), 1u);

    // What cannot start answers 127, as a shell does; so does a call without a command.
    EXPECT_EQ(runTool(caller.command({ "pkexec", "hx-no-such-program" })).status, 127);
    EXPECT_EQ(runTool(caller.command({ "pkexec" })).status, 127);
    EXPECT_EQ(stubs.calls("pkexec").size(), 3u);
}

// pkexec, then systemd-run, then the command, which calls systemctl: the chain of an elevated
// restart, each step recorded, the last one detached and still running when pkexec has answered.
TEST(RecordingStubs, AnElevatedSystemdRunStartsItsCommandDetached)
{
    RecordingStubs stubs;
    stubs.answer("systemctl");
    stubs.detach("systemd-run");
    stubs.elevate("pkexec", {});
    StubCaller const caller(stubs);
    std::string const who = (stubs.folder() / "who").string();
    std::vector<std::string> const command { "systemd-run", "--unit=hx.restart", "--collect", "--quiet", "--", "sh",
        "-c", "id -u > " + who + "; systemctl restart rezevi-zara.service; exec sleep 30" };

    auto const start = std::chrono::steady_clock::now();
    std::vector<std::string> elevated { "pkexec" };
    elevated.insert(elevated.end(), command.begin(), command.end());
    EXPECT_EQ(runTool(caller.command(elevated)).status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(stubs.calls("pkexec"), (Calls { elevated }));
    EXPECT_EQ(stubs.calls("systemd-run"), (Calls { command }));
    ASSERT_TRUE(hx::test::eventually([&] { return stubs.calls("systemctl").size() == 1; }));
    EXPECT_EQ(stubs.calls("systemctl"), (Calls { { "systemctl", "restart", "rezevi-zara.service" } }));
    EXPECT_EQ(hx::test::readFile(who), std::to_string(geteuid()) + "\n");

    // The elevated systemd-run, then its detached command, which leads a session of its own.
    std::vector<long> const started = stubs.started();
    ASSERT_EQ(started.size(), 2u);
    pid_t const detached = pid_t(started[1]);
    EXPECT_EQ(getsid(detached), detached);
    EXPECT_EQ(kill(detached, SIGKILL), 0);

    // Without a command it starts nothing.
    EXPECT_EQ(runTool(caller.command({ "systemd-run", "--quiet", "--" })).status, 1);
    EXPECT_EQ(stubs.started().size(), 2u);
}

TEST(RecordingStubs, AnElevatedCommandStillRunningEndsWithTheStandIns)
{
    std::filesystem::path program;
    hx::test::ToolResult result;
    std::thread caller;
    {
        RecordingStubs stubs;
        stubs.elevate("pkexec", {});
        StubCaller const as(stubs);
        program = stubs.program("pkexec");
        caller = std::thread(
            [&, command = as.command({ program.string(), "sleep", "60" })] { result = runTool(command); });
        EXPECT_TRUE(hx::test::eventually([&] { return stubs.started().size() == 1; }));
    }
    auto const start = std::chrono::steady_clock::now();
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(program.parent_path()));
}

} // namespace
