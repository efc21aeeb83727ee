#include "threading/ProcessTools.h"

#include "threading/Process.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace hx::threading;

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// What ps shows as the command of a process.
std::string psCommand(long pid)
{
    hx::test::ToolResult ps = hx::test::runTool({ "ps", "-o", "comm=", "-p", std::to_string(pid) });
    EXPECT_EQ(ps.status, 0);
    return trimmed(ps.out);
}

std::string ownFileName()
{
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

ProcessInfo const* find(std::setex<ProcessInfo> const& set, long pid)
{
    ProcessInfo probe;
    probe.mProcessId = pid;
    auto found = set.find(probe);
    return found == set.end() ? nullptr : &*found;
}

// A child that sleeps until it is ended.
struct SleepingChild {
    Process process;
    SleepingChild()
    {
        ProcessOptions options("/bin/sleep", "30", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "",
            ElevationTypeDefault, 0, 0, 0);
        EXPECT_EQ(process.executeProcess(options), hx::NoError);
        // Until it has executed the program, the child bears our name.
        EXPECT_TRUE(hx::test::eventually([this] {
            std::string command;
            return GetProcessCommand(int(pid()), command) == hx::NoError && command == "sleep";
        }));
    }
    ~SleepingChild() { process.terminate(); }
    long pid() const { return process.getProcessId(); }
};

TEST(ProcessList, ContainsUsWithTheNamePsShows)
{
    std::setex<ProcessInfo> all;
    EXPECT_TRUE(GetProcessList(all, -1));
    EXPECT_GT(all.size(), 1u);
    ProcessInfo const* self = find(all, getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(std::string(self->mFileName), psCommand(getpid()));
    // The kernel keeps 15 characters of the name.
    EXPECT_EQ(std::string(self->mFileName), ownFileName().substr(0, 15));
    EXPECT_EQ(self->mParentProcessId, getppid());
    EXPECT_EQ(self->mTopLevelWindowCount, 1);
    EXPECT_STREQ(self->mAppName, "");
    EXPECT_EQ(self->mTitle, "");
}

TEST(ProcessList, OneProcessOrNone)
{
    SleepingChild child;
    std::setex<ProcessInfo> one;
    EXPECT_TRUE(GetProcessList(one, child.pid()));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->mProcessId, child.pid());
    EXPECT_STREQ(one.begin()->mFileName, "sleep");
    EXPECT_EQ(one.begin()->mParentProcessId, getpid());

    std::setex<ProcessInfo> unchanged = one;
    for (long missing : { long(INT_MAX), 0L, -5L }) {
        EXPECT_TRUE(GetProcessList(unchanged, missing));
        EXPECT_EQ(unchanged.size(), 1u) << missing;
    }
}

TEST(ProcessList, RecordsAlreadyInTheSetAreKept)
{
    std::setex<ProcessInfo> set;
    ProcessInfo old;
    old.mProcessId = getpid();
    std::strcpy(old.mFileName, "old");
    set.insert(old);
    GetProcessList(set, getpid());
    ASSERT_EQ(set.size(), 1u);
    EXPECT_STREQ(set.begin()->mFileName, "old");
}

TEST(ProcessList, EveryWayListsTheSameNames)
{
    std::setex<ProcessInfo> main, alternative, user;
    GetProcessList(main, getpid());
    GetProcessListAlternative(alternative, getpid());
    GetProcessListOfCurrentUser(user, getpid());
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(alternative.size(), 1u);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_STREQ(alternative.begin()->mFileName, main.begin()->mFileName);
    EXPECT_STREQ(user.begin()->mFileName, main.begin()->mFileName);
    // Only the current user's list names the application, in full.
    EXPECT_EQ(std::string(user.begin()->mAppName), ownFileName());
    EXPECT_STREQ(alternative.begin()->mAppName, "");
}

TEST(ProcessList, CurrentUserListHoldsOnlyOurProcesses)
{
    std::setex<ProcessInfo> all, mine;
    GetProcessList(all, -1);
    GetProcessListOfCurrentUser(mine, -1);
    ASSERT_NE(find(mine, getpid()), nullptr);
    for (ProcessInfo const& info : all) {
        struct stat status { };
        if (stat(("/proc/" + std::to_string(info.mProcessId)).c_str(), &status) != 0)
            continue;
        if (status.st_uid != getuid()) {
            EXPECT_EQ(find(mine, long(info.mProcessId)), nullptr) << info;
        }
    }
}

TEST(ProcessList, CommandOfAProcess)
{
    std::string command = "unchanged";
    EXPECT_EQ(GetProcessCommand(getpid(), command), hx::NoError);
    EXPECT_EQ(command, psCommand(getpid()));

    command = "unchanged";
    EXPECT_EQ(GetProcessCommand(INT_MAX, command), hx::sl_GeneralException);
    EXPECT_EQ(command, "unchanged");
}

TEST(ProcessList, StreamForms)
{
    std::ostringstream fresh;
    fresh << ProcessInfo();
    EXPECT_EQ(fresh.str(), "process: -1, appName: , title: \"\", file name: \"\", has 0 top level windows.");

    std::setex<ProcessInfo> set;
    std::ostringstream empty;
    empty << set;
    EXPECT_EQ(empty.str(), "");

    ProcessInfo b;
    b.mProcessId = 20;
    std::strcpy(b.mFileName, "two");
    std::strcpy(b.mAppName, "Two");
    b.mTitle = "T";
    b.mTopLevelWindowCount = 1;
    ProcessInfo a;
    a.mProcessId = 3;
    set.insert(b);
    set.insert(a);
    std::ostringstream both;
    both << set;
    EXPECT_EQ(both.str(),
        "  process: 3, appName: , title: \"\", file name: \"\", has 0 top level windows.\n"
        "  process: 20, appName: Two, title: \"T\", file name: \"two\", has 1 top level windows.\n");
}

TEST(ExecuteProcess, ReportsTheRealResult)
{
    hx::test::TempDir dir;
    std::string mark = (dir.path() / "mark").string();
    struct Case {
        char const* what;
        std::string path;
        bool wait;
        std::list<std::string> arguments;
        bool expected;
    } const cases[] = {
        { "ends with 0", "/bin/sh", true, { "sh", "-c", "exit 0" }, true },
        { "ends with 3", "/bin/sh", true, { "sh", "-c", "exit 3" }, false },
        { "found through PATH", "sh", true, { "sh", "-c", "exit 0" }, true },
        { "no argument list", "true", true, {}, true },
        { "cannot be executed, waited for", "/nonexistent/prog", true, { "prog" }, false },
        { "cannot be executed, not waited for", "/nonexistent/prog", false, { "prog" }, true },
        { "not waited for", "/bin/sh", false, { "sh", "-c", "echo done > '" + mark + "'" }, true },
    };
    for (Case const& c : cases)
        EXPECT_EQ(ExecuteProcess(c.path, c.wait, c.arguments), c.expected) << c.what;
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::readFile(mark) == "done\n"; }));
    EXPECT_TRUE(hx::test::zombieChildren(getpid()).empty()) << "a program not waited for is never left as a zombie";
}

TEST(ProcessTree, ChildrenAndParents)
{
    SleepingChild child;
    std::map<long, std::string> children;
    getChildren(&children, getpid());
    ASSERT_EQ(children.count(child.pid()), 1u);
    EXPECT_EQ(children[child.pid()], "sleep");
    EXPECT_EQ(children.count(getpid()), 0u);

    std::map<long, std::string> parents;
    getParents(&parents, child.pid());
    EXPECT_EQ(parents.count(child.pid()), 1u);
    EXPECT_EQ(parents[getpid()], psCommand(getpid()));
    EXPECT_EQ(parents.count(getppid()), 1u);

    std::map<long, std::string> none;
    getParents(&none, -1);
    EXPECT_TRUE(none.empty());

    std::map<long, std::string> every;
    getChildren(&every, -1);
    EXPECT_EQ(every.count(getpid()), 1u);
    EXPECT_EQ(every.count(child.pid()), 1u);
}

TEST(ProcessTools, FixedAnswersOfThisPlatform)
{
    EXPECT_EQ(processID(psCommand(getpid()), CurrentSessionId), -1);
    EXPECT_EQ(LoadClipboardWithString("text"), 0);
    EXPECT_TRUE(IsCurrentSessionStartSession());
}

} // namespace
