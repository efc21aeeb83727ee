// The log lines of the process operations: which failures are logged, with which text, and which
// (a cancelled authorisation) are not.
#include "FullLog.h"
#include "LogContainer.h"
#include "LogEvent.h"
#include "io/Path.h"
#include "threading/Process.h"
#include "threading/ProcessOptions.h"
#include "threading/ProcessTools.h"
#include "threading/unix/ManagedProcessBase.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace hx::threading;

namespace {

// Statements reach a writer with hooks on; the test reads what the hook received.
class ProcessLog : public ::testing::Test {
protected:
    static std::string loggedBy(std::function<void()> const& action) { return hx::test::LogCapture::loggedBy(action); }

    hx::test::LogCapture mCapture;
};

struct NoWatcher : ManagedProcessBase {
    NoWatcher()
        : ManagedProcessBase(false, false)
    {
    }
    std::string executablePath() const override { return "/bin/true"; }
    hx::ErrorID constructCall(CommandLineConstructor*) override { return hx::NoError; }
};

ProcessOptions job()
{
    return ProcessOptions("/opt/host/prog", "-a", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "",
        ElevationTypeDefault, 0, 0, 0);
}

TEST_F(ProcessLog, FailuresAreLoggedOnceWithTheirText)
{
    hx::test::TempDir dir;
    hx::test::StubPath stubs;
    stubs.add("systemctl", "echo not-found\n");
    std::string const savedDirectory = hx::io::Path::mApplicationDirectory;
    struct Case {
        char const* what;
        std::function<void()> action;
        std::string line; // empty: nothing may be logged
    } const cases[] = {
        { "authorisation dismissed",
            [&] {
                stubs.add("pkexec", "exit 126\n");
                Process().executeAsAdmin(job());
            },
            "" },
        { "authorisation refused",
            [&] {
                stubs.add("pkexec", "exit 127\n");
                Process().executeAsAdmin(job());
            },
            "" },
        { "submission failed",
            [&] {
                stubs.add("pkexec", "exit 1\n");
                Process().executeAsAdmin(job());
            },
            "Execute as admin failed due to unknown ErrorID id (100507)" },
        { "start as a service", [] { Process().executeAsService("n", "d", "x", job()); }, "Not supported" },
        { "options of another process", [] { ProcessOptions(1L); }, "TODO: needs implementation ... " },
        { "watcher missing",
            [&] {
                hx::io::Path::mApplicationDirectory = dir.dir();
                NoWatcher();
                hx::io::Path::mApplicationDirectory = savedDirectory;
            },
            "Watchrun doesn't exist!" },
        { "file not deleted",
            [&] {
                std::string name = dir.dir() + "gone";
                ManagedProcessBase::deleteFileAndClearString(&name);
            },
            "Could not delete " + dir.dir() + "gone" },
        { "program failed", [] { ExecuteProcess("/bin/false", true, { "false" }); }, "Kid process returned an error" },
        { "no such process",
            [] {
                std::string command;
                GetProcessCommand(INT_MAX, command);
            },
            "Error getting command for PID " + std::to_string(INT_MAX) },
    };
    for (Case const& c : cases) {
        std::string logged = loggedBy(c.action);
        if (c.line.empty()) {
            EXPECT_EQ(logged, "") << c.what;
            continue;
        }
        EXPECT_NE(logged.find(c.line + "\n"), std::string::npos) << c.what << ": " << logged;
        EXPECT_EQ(logged.find(c.line), logged.rfind(c.line)) << c.what << ": logged once";
    }
}

TEST_F(ProcessLog, CommandFailureCarriesNoStatementPrefix)
{
    std::string logged = loggedBy([] {
        std::string command;
        GetProcessCommand(INT_MAX, command);
    });
    EXPECT_EQ(logged.find("P-T: $"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Error getting command for PID"), std::string::npos) << logged;
}

} // namespace
