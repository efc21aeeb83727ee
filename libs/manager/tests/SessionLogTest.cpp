/*
 * Checks the lines that SessionLog writes to sessions.txt when a session starts and stops. The
 * fixture points the global log directory at a fresh temporary directory, so each test begins
 * without a list and reads back what was written.
 */
#include "SessionLog.h"

#include "FullLog.h"
#include "hx_test/TestSupport.h"
#include "threading/LogonSession.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using hx::FullLog;
using hx::SessionLog;
using hx::test::readFile;
using hx::test::TempDir;

namespace {

std::string expectedDescription()
{
    std::ostringstream start;
    start << hx::sessionStartTime;
    std::string user;
    std::string domain;
    hx::threading::getUserAndDomainFromProcess(getpid(), user, domain);
    // Nothing stands before the slash: the domain is fetched but is not part of the text. "
    // elevated" is expected only when the tests run as root.
    return start.str() + "; session: SessionId0; user: '/" + user + "', process: " + std::to_string(getpid())
        + (geteuid() == 0 ? " elevated" : "") + "; build: 4623, (release); log file: 'my log.txt'";
}

class SessionList : public ::testing::Test {
protected:
    void SetUp() override
    {
        FullLog::gLogDirectory = mDir.path().string();
        FullLog::gLogFile = "my log.txt";
    }
    void TearDown() override
    {
        // These settings are global to the process and would otherwise still name the removed
        // directory in later tests.
        FullLog::gLogDirectory.clear();
        FullLog::gLogFile.clear();
    }
    TempDir mDir;
};

TEST_F(SessionList, RecordsAreAppendedOneLineEach)
{
    std::ostringstream description;
    SessionLog::createSessionDescription(description);
    EXPECT_EQ(description.str(), expectedDescription());

    // The temporary stream closes at the end of this statement, so the foreign line is on disk
    // before the first record. It must survive, because records are appended.
    std::ofstream(mDir.path() / "sessions.txt") << "start session: another process\n";
    SessionLog::reportStartSession();
    SessionLog::reportStopSession();
    EXPECT_EQ(readFile(mDir.path() / "sessions.txt"),
        "start session: another process\nstart session: " + expectedDescription()
            + "\nstop session: " + expectedDescription() + "\n");
}

TEST_F(SessionList, NewListIsPrivateAndNeverOpenedThroughALink)
{
    SessionLog::reportStartSession();
    struct stat info { };
    ASSERT_EQ(stat((mDir.path() / "sessions.txt").c_str(), &info), 0);
    // Only root's list may be read by the group; nobody else gets any access.
    EXPECT_EQ(info.st_mode & 0777, geteuid() == 0 ? 0640u : 0600u);

    TempDir other;
    FullLog::gLogDirectory = other.path().string();
    std::ofstream(other.path() / "victim") << "keep";
    fs::create_symlink(other.path() / "victim", other.path() / "sessions.txt");
    EXPECT_EQ(SessionLog::prepareAndOpenSessionLog(), -1);
    // With the open refused, the record is dropped and the link's target stays untouched.
    SessionLog::reportStopSession();
    EXPECT_EQ(readFile(other.path() / "victim"), "keep");

    // A missing directory is not created; opening simply fails.
    FullLog::gLogDirectory = (other.path() / "missing").string();
    EXPECT_EQ(SessionLog::prepareAndOpenSessionLog(), -1);
}

// A list that takes no more (its disk full, here its size bound) loses the records, said once.
TEST_F(SessionList, ARecordTheListDoesNotTakeIsSaidOnce)
{
    // Larger than what is said meanwhile on standard error, which the bound holds too.
    std::string earlier;
    while (earlier.size() < 4096)
        earlier += "start session: another process\n";
    std::ofstream(mDir.path() / "sessions.txt") << earlier;
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit bound = saved;
    // Only the soft limit drops, to exactly the present size, so the first appended byte is
    // already too much. The hard limit stays, so the old value can be restored without privileges.
    bound.rlim_cur = earlier.size();
    // SIGXFSZ would end the process by default; ignored, it lets the write fail with an error
    // instead.
    auto const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bound), 0);
    std::string said;
    {
        hx::test::CapturedStandardError captured;
        SessionLog::reportStartSession();
        SessionLog::reportStopSession();
        said = captured.said();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFile(mDir.path() / "sessions.txt"), earlier);
    // Two records were lost, but the message may appear only once.
    EXPECT_EQ(
        hx::test::occurrences(said,
            "the session list '" + (mDir.path() / "sessions.txt").string() + "' did not take a record of this process"),
        1u)
        << said;
}

} // namespace
