/*
 * Checks the file and folder names that LogPaths derives from a log root and a session's start
 * time and id, and the folder it creates from them. Sessions are built by sessionAtLocal() so that
 * the expected names hold in whatever zone the test runs; one test starts a second process to
 * check a fixed zone. The last tests work on temporary folders and confirm that an id which isn't
 * eight digits yields no names and leaves nothing on disk.
 */
#include "SessionDocumentation.h"

#include "domainmodel/log/LogPaths.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

using application::dm::DateTime;
using application::dm::LogPaths;
using application::test::DocumentedSession;

namespace {

// 2014-03-07 09:05:02 in UTC.
constexpr int64_t cMarch7th = 1394183102;

// A session created at the given wall-clock time of this machine's local zone.
SmartPtr<DocumentedSession> sessionAtLocal(int64_t localSeconds, std::string const& id)
{
    // Names are written in local time, so the zone's offset is taken off first and comes back when
    // the name is made. With an offset of 3600, 1394183102 becomes 1394179502, which is 08:05:02
    // UTC and 09:05:02 local.
    return new DocumentedSession(DateTime(localSeconds - hx::time::gettimezoneoffset(), 0), id);
}

// Counts files and folders at every depth, but not the given folder itself; a folder that doesn't
// exist makes the iterator throw.
size_t entriesBelow(std::filesystem::path const& folder)
{
    size_t count = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

TEST(DmLogPaths, NamesOfASessionsFiles)
{
    hx::test::TempDir root;
    LogPaths const paths(root.path().string(), sessionAtLocal(cMarch7th, "12345678"));
    std::string const name = "2014-03-07-090502_12345678";
    std::string const folder = root.path().string() + "/" + name + "/";
    ASSERT_TRUE(paths.isValid());
    EXPECT_EQ(paths.logName(), name);
    EXPECT_EQ(paths.sessionFolder().GetCanonicalPath(), folder);
    EXPECT_EQ(paths.logFile().GetCanonicalPath(), folder + name + ".xml");
    // The relative path joins folder and file with a backslash, while the full paths above use a
    // slash.
    EXPECT_EQ(paths.relativeLogFilePath(), name + "\\" + name + ".xml");
    // The recording file has no extension. The two names below add .swf and .html to the same name
    // and carry no folder.
    EXPECT_EQ(paths.recordingFile().GetCanonicalPath(), folder + name);
    EXPECT_EQ(paths.recordingSWF_FileName(), name + ".swf");
    EXPECT_EQ(paths.recordingWrapperFileName(), name + ".html");
    // The index lies directly in the log root, outside the session's folder.
    EXPECT_EQ(paths.indexFile().GetCanonicalPath(), root.path().string() + "/sessions10.xml");
    // The player is looked up in the process's current folder, not under the log root, so the
    // expected path is built from where the test runs.
    EXPECT_EQ(
        paths.embeddedPlayer().GetCanonicalPath(), std::filesystem::current_path().string() + "/recording_player.swf");
    EXPECT_FALSE(std::filesystem::exists(folder)) << "names only: nothing is made on disk";
}

TEST(DmLogPaths, StartTimeFieldsKeepTheirLeadingZeros)
{
    struct Case {
        int64_t utcAsLocal;
        char const* start;
    };
    // The rows put zeros in the month, day, hour, minute and second: 1704070861 is 3661 seconds
    // past midnight and must read 010101, not 111.
    Case const cases[] = {
        { cMarch7th, "2014-03-07-090502" },
        { 946684800, "2000-01-01-000000" }, // midnight is 00
        { 1234567890, "2009-02-13-233130" },
        { 1704070861, "2024-01-01-010101" },
        { 1735689599, "2024-12-31-235959" },
    };
    for (Case const& c : cases) {
        SmartPtr<DocumentedSession> const session = sessionAtLocal(c.utcAsLocal, "00000001");
        EXPECT_EQ(LogPaths::startTime2directory(session), c.start);
        EXPECT_EQ(LogPaths::createSessionLogName(session), std::string(c.start) + "_00000001");
    }
}

// The process works its offset out once, so the fixed zone needs a process of its own.
TEST(DmLogPaths, LogNameUnderAFixedZone)
{
    // In a TZ value the sign counts westward, so CET-1 means one hour east of UTC.
    hx::test::ToolResult const run
        = hx::test::runTool(hx::test::disabledTestCommand("DmLogPaths", "LogNameInCentralEuropeanTime", { "TZ=CET-1" }),
            { .errorsToOut = true });
    EXPECT_EQ(run.status, 0) << run.out;
    // The status alone isn't enough: a test filter that matches nothing can also end with 0, so
    // the output must show that one test ran.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// The prefix keeps this test out of normal runs, where the zone is not fixed. The test above
// starts it by the rest of its name, so the two names must change together.
TEST(DmLogPaths, DISABLED_LogNameInCentralEuropeanTime)
{
    // Stops here if the zone was not taken over, because the name below would then be wrong for a
    // reason outside LogPaths.
    ASSERT_EQ(hx::time::gettimezoneoffset(), 3600);
    // 08:05:02 UTC is 09:05:02 one hour east.
    SmartPtr<DocumentedSession> const session = new DocumentedSession(DateTime(1394179502, 0), "12345678");
    EXPECT_EQ(LogPaths::createSessionLogName(session), "2014-03-07-090502_12345678");
}

TEST(DmLogPaths, IndexIsSharedByEverySessionUnderARoot)
{
    hx::test::TempDir root;
    LogPaths const first(root.path().string(), sessionAtLocal(cMarch7th, "12345678"));
    // Differs in both start time and id, so the log files must differ while the index stays the
    // same.
    LogPaths const second(root.path().string(), sessionAtLocal(cMarch7th + 61, "87654321"));
    EXPECT_EQ(first.indexFile().GetCanonicalPath(), second.indexFile().GetCanonicalPath());
    EXPECT_NE(first.logFile().GetCanonicalPath(), second.logFile().GetCanonicalPath());
}

TEST(DmLogPaths, SysinfoNamesFollowTheClock)
{
    hx::test::TempDir root;
    LogPaths const paths(root.path().string(), sessionAtLocal(cMarch7th, "12345678"));
    std::string const first = paths.sysinfoFile().GetCanonicalPath();
    // Waits for the clock's next second, the event the name follows.
    DateTime const then = DateTime::Current();
    // Two names made within the same second would be equal, so the comparison is only meaningful
    // once the seconds have moved on.
    ASSERT_TRUE(hx::test::eventually([&] { return DateTime::Current().seconds() > then.seconds(); }, 5000));
    std::string const second = paths.sysinfoFile().GetCanonicalPath();
    EXPECT_NE(first, second);
    std::string const prefix = paths.sessionFolder().GetCanonicalPath() + paths.logName() + "_";
    for (std::string const& name : { first, second }) {
        // The check for the prefix has to stop the test, because substr() below throws when the
        // name is shorter than the prefix.
        ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
        std::string const rest = name.substr(prefix.size());
        // The rest is six characters of time and twelve of fixed ending, 18 in all; the digits
        // themselves aren't compared.
        EXPECT_EQ(rest.size(), std::string("HHMMSS_SysInfo.nfo").size()) << name;
        EXPECT_EQ(rest.substr(6), "_SysInfo.nfo") << name;
    }
}

TEST(DmLogPaths, CreateLogDirectoryMakesTheFolderWithItsParents)
{
    hx::test::TempDir temp;
    // Neither "deep" nor "logs" exists yet, so one call has to make three levels: both of these
    // and the session's folder.
    std::string const root = (temp.path() / "deep" / "logs").string();
    LogPaths const paths(root, sessionAtLocal(cMarch7th, "12345678"));
    EXPECT_EQ(paths.createLogDirectory(), hx::NoError);
    EXPECT_TRUE(std::filesystem::is_directory(paths.sessionFolder().GetCanonicalPath()));
    EXPECT_EQ(paths.createLogDirectory(), hx::NoError) << "an existing folder is no error";
}

TEST(DmLogPaths, OnlyEightDigitSessionIdsGetAFolder)
{
    struct Case {
        char const* id;
        bool valid;
    };
    Case const cases[] = {
        { "12345678", true },
        { "00000000", true },
        { "../x", false },
        { "1234567", false },
        { "123456789", false },
        { "1234567a", false },
        { "../../../../tmp/x", false },
        { "", false },
        { "1234/678", false },
    };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        // A new folder for each row, so the count at the end holds only what this row made.
        hx::test::TempDir temp;
        // The root sits one level below the counted folder, so that a folder made beside it
        // through an id such as "../x" is counted too.
        std::filesystem::path const root = temp.path() / "root";
        std::filesystem::create_directory(root);
        LogPaths const paths(root.string(), sessionAtLocal(cMarch7th, c.id));
        EXPECT_EQ(paths.isValid(), c.valid) << c.id;
        hx::ErrorID error = hx::NoError;
        std::string const logged = capture.loggedBy([&] { error = paths.createLogDirectory(); });
        if (c.valid) {
            EXPECT_EQ(error, hx::NoError) << c.id;
        } else {
            // A refused id returns an error and writes a log line, and the object stays usable:
            // its names are empty instead of pointing somewhere.
            EXPECT_EQ(error, hx::hx_WrongParameter) << c.id;
            EXPECT_NE(logged.find("no documentation folder"), std::string::npos) << logged;
            EXPECT_EQ(paths.logName(), "") << c.id;
            // No name of the session's own files leads anywhere, the current folder included.
            EXPECT_EQ(paths.logFile().getPath(), "") << c.id;
            EXPECT_EQ(paths.recordingFile().getPath(), "") << c.id;
            EXPECT_EQ(paths.sysinfoFile().getPath(), "") << c.id;
            EXPECT_EQ(paths.relativeLogFilePath(), "") << c.id;
            EXPECT_EQ(paths.recordingSWF_FileName(), "") << c.id;
            EXPECT_EQ(paths.recordingWrapperFileName(), "") << c.id;
            // The index depends on the root alone, so it keeps its path even when the session's id
            // is refused.
            EXPECT_EQ(paths.indexFile().GetCanonicalPath(), root.string() + "/sessions10.xml") << c.id;
        }
        // Two entries are the root and the session's folder; one is the root alone, which this
        // test made itself.
        EXPECT_EQ(entriesBelow(temp.path()), c.valid ? 2u : 1u) << c.id << ": only the log root and its folder";
    }
}
