// The after-run checks each catch the fault they are for, planted here: a process left running
// (and one its recorded parent started), a secret on a command line and in the environment of a
// process of the test, a secret in a log, a file made outside the test's folders, a private file
// that is not root's 0600 one, a settings file that keeps the password as given.
#include "hx_test/RunAudit.h"
#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using hx::test::RunAudit;

namespace {

// Starts a program from an argument vector with `environment` added to ours; its pid, or -1.
pid_t auditedSpawn(std::vector<std::string> arguments, std::vector<std::string> environment = {})
{
    // The caller's entries stay in front and ours follow, so a name present in both appears twice
    // with the caller's value first.
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    // argv and envp hold pointers into the strings themselves, so each is filled only after its
    // vector has stopped growing. A later push_back could move the strings and leave the pointers
    // dangling.
    std::vector<char*> argv;
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp hands back an error number rather than setting errno, so anything but 0 becomes
    // -1 here. It looks argv[0] up on PATH, which is why plain names such as "sleep" work;
    // `arguments` must therefore hold at least the program.
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// Takes only a child of this process, as waitpid can reap no other. The pid must be above 0: kill
// with -1 would signal every process it may reach, so the tests assert the spawn's result first. A
// child that has already ended but was not reaped is fine, the signal then does nothing and
// waitpid collects it.
void endProcess(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The faults that name `text`.
std::vector<std::string> naming(std::vector<std::string> const& faults, std::string const& text)
{
    std::vector<std::string> found;
    for (std::string const& fault : faults) {
        if (fault.find(text) != std::string::npos)
            found.push_back(fault);
    }
    return found;
}

// Three recorded processes cover the cases: one that runs on, one that ends but leaves a child
// behind, and one that is over at once. Two files steer the middle one: the shell writes its
// child's pid to the first and stays alive until the second exists.
TEST(RunAudit, ARecordedProcessOrItsChildStillRunningIsLeftOver)
{
    RunAudit audit;
    hx::test::TempDir dir;
    std::string const pidFile = (dir.path() / "child").string();
    std::string const goFile = (dir.path() / "go").string();
    pid_t const sleeper = auditedSpawn({ "sleep", "30" });
    // The parent ends once the audit has seen its child, which runs on in a session of its own.
    pid_t const parent = auditedSpawn({ "sh", "-c",
        "setsid sleep 31 & echo $! > " + pidFile + "; while [ ! -e " + goFile + " ]; do sleep 0.05; done" });
    pid_t const ended = auditedSpawn({ "true" });
    ASSERT_GT(sleeper, 0);
    ASSERT_GT(parent, 0);
    ASSERT_GT(ended, 0);
    audit.recordProcess(sleeper, "the sleeper");
    audit.recordProcess(parent, "the parent");
    audit.recordProcess(ended, "the short one");
    // The shell's redirection creates the file before echo fills it, so existence alone is not
    // enough. More than one character means at least a digit and the newline, and std::stol below
    // has something to parse.
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::readFile(pidFile).size() > 1; }));
    // A background job of a non-interactive shell leads no process group, so setsid runs sleep in
    // the same process instead of forking, and $! is the pid of the sleep itself.
    long const child = std::stol(hx::test::readFile(pidFile));
    // A loaded machine may take a while for the sample that sees the child under its parent.
    EXPECT_TRUE(hx::test::eventually([&] {
        // This has to succeed while the parent still lives: once it ends, the kernel gives the
        // child another parent and the process table no longer shows where it came from.
        return !naming(audit.leftoverProcesses(), "pid " + std::to_string(child) + " (the parent, a child)").empty();
    }));
    // Lets the shell's loop end. The waitpid that follows reaps the parent, so it cannot be among
    // the processes counted next.
    hx::test::writeFile(goFile, "");
    waitpid(parent, nullptr, 0);

    // The short one is a zombie until reaped: ended all the same.
    std::vector<std::string> const faults = audit.leftoverProcesses();
    // Two of the four processes remain: the sleeper and the parent's child. The parent is reaped
    // and the short one has ended.
    EXPECT_EQ(faults.size(), 2u) << testing::PrintToString(faults);
    EXPECT_EQ(naming(faults, "pid " + std::to_string(sleeper) + " (the sleeper) still runs: sleep 30").size(), 1u)
        << testing::PrintToString(faults);
    EXPECT_EQ(naming(faults, "pid " + std::to_string(child) + " (the parent, a child) still runs: sleep 31").size(), 1u)
        << testing::PrintToString(faults);

    endProcess(sleeper);
    endProcess(ended);
    // The child is not ours but the ended shell's, so endProcess could not wait for it. Whoever
    // inherited it reaps it at some later moment, hence the polling for an empty list.
    kill(pid_t(child), SIGKILL);
    EXPECT_TRUE(hx::test::eventually([&] { return audit.leftoverProcesses().empty(); }));
}

TEST(RunAudit, AWatchedSourcesProcessIsRecordedUntilTheSourceIsLetGo)
{
    RunAudit audit;
    pid_t const sleeper = auditedSpawn({ "sleep", "30" });
    ASSERT_GT(sleeper, 0);
    // Atomic, so that reading the count here is sound even if the source is asked on another
    // thread.
    std::atomic<int> asked { 0 };
    audit.watchStarted(
        [&] {
            ++asked;
            return std::vector<long> { long(sleeper) };
        },
        "a stand-in's");
    // Has to come before the test's end: the source refers to `asked`, which is declared after
    // `audit` and so destroyed before it. Although the stop follows the start at once, the source
    // must have been asked at least once and its pid kept.
    audit.stopWatchingStarted();
    int const askedAtTheEnd = asked;
    EXPECT_GE(askedAtTheEnd, 1);
    EXPECT_EQ(audit.leftoverProcesses(),
        std::vector<std::string> { "pid " + std::to_string(sleeper) + " (a stand-in's) still runs: sleep 30" });
    // Leaves time for a source that is still being polled to raise the count; without the pause
    // the comparison would hold trivially.
    hx::test::sleepMs(200);
    EXPECT_EQ(asked, askedAtTheEnd);
    // Named by the test after a source found it: the test's name counts.
    audit.recordProcess(sleeper, "the program");
    // Still a single entry: recording a pid that is already known replaces its name and does not
    // add a second fault.
    EXPECT_EQ(audit.leftoverProcesses(),
        std::vector<std::string> { "pid " + std::to_string(sleeper) + " (the program) still runs: sleep 30" });
    endProcess(sleeper);
}

TEST(RunAudit, ASecretOnACommandLineOrInTheTestsEnvironmentsIsFound)
{
    RunAudit audit;
    std::string const onLine = "Pa55-on-the-line";
    std::string const inEnvironment = "Pa55-in-the-environment";
    // The order of these calls matters to the expectations below, as the reports number the
    // secrets in the order they were added: the command line's is secret 1, the environment's
    // secret 2.
    audit.addSecret(onLine);
    audit.addSecret(inEnvironment);
    audit.addSecret("");
    // Started before the secret is known to the audit's next samples: found all the same.
    pid_t const onCommandLine
        = auditedSpawn({ "/usr/bin/python3", "-c", "import time; time.sleep(30)", "--password=" + onLine });
    pid_t const ours = auditedSpawn({ "sleep", "30" }, { "HX_TOKEN=" + inEnvironment });
    // Not the test's: its environment is its own business.
    pid_t const other = auditedSpawn({ "sleep", "29" }, { "HX_TOKEN=" + inEnvironment });
    ASSERT_GT(onCommandLine, 0);
    ASSERT_GT(ours, 0);
    ASSERT_GT(other, 0);
    // Only this one is recorded. The Python process is still expected in the report, since command
    // lines are looked at whoever started the process, while `other`, with the same variable as
    // `ours`, must yield nothing.
    audit.recordProcess(ours, "ours");

    std::vector<std::string> faults;
    EXPECT_TRUE(hx::test::eventually([&] {
        faults = audit.exposedSecrets();
        // At least two rather than exactly two: a surplus fault then ends the wait at once, and
        // the next check fails with the full list printed. The lambda stores each answer in
        // `faults`, so the checks below see the one that ended the wait.
        return faults.size() >= 2;
    }));
    EXPECT_EQ(faults.size(), 2u) << testing::PrintToString(faults);
    // The command line is quoted with its words joined by blanks and the secret replaced by its
    // number, so --password=Pa55-on-the-line reads --password=<secret 1>. For an environment just
    // the variable's name is given.
    EXPECT_EQ(naming(faults,
                  "pid " + std::to_string(onCommandLine)
                      + " \"/usr/bin/python3 -c import time; time.sleep(30) --password=<secret 1>\": its command line "
                        "holds secret 1")
                  .size(),
        1u)
        << testing::PrintToString(faults);
    EXPECT_EQ(naming(faults, "pid " + std::to_string(ours) + " \"sleep 30\": its environment (HX_TOKEN) holds secret 2")
                  .size(),
        1u)
        << testing::PrintToString(faults);
    // The report never repeats a secret.
    EXPECT_TRUE(naming(faults, onLine).empty());
    EXPECT_TRUE(naming(faults, inEnvironment).empty());

    for (pid_t pid : { onCommandLine, ours, other })
        endProcess(pid);
    // A finding stays once the process is gone; each is given once.
    EXPECT_EQ(audit.exposedSecrets(), faults);
}

TEST(RunAudit, NoSecretNoFinding)
{
    RunAudit audit;
    audit.addSecret("Pa55-that-nothing-holds");
    pid_t const sleeper = auditedSpawn({ "sleep", "30" }, { "HX_TOKEN=harmless" });
    ASSERT_GT(sleeper, 0);
    audit.recordProcess(sleeper, "harmless");
    // An absence cannot be polled for, as the first empty answer would end the wait. The fixed
    // pause gives the audit time to look at the running process first.
    hx::test::sleepMs(200);
    EXPECT_TRUE(audit.exposedSecrets().empty()) << testing::PrintToString(audit.exposedSecrets());
    endProcess(sleeper);
}

TEST(RunAudit, ASecretInAFileIsFoundOutsideTheExemptFiles)
{
    RunAudit audit;
    audit.addSecret("Pa55-in-a-log");
    hx::test::TempDir dir;
    hx::test::TempDir outside;
    std::filesystem::create_directories(dir.path() / "logs/old");
    hx::test::writeFile(dir.path() / "logs/old/session.log", "connected\nlogin with Pa55-in-a-log\n");
    hx::test::writeFile(dir.path() / "logs/client.log", "nothing to see\n");
    // Holds the same secret as the session log, so the results show what an exemption does: one
    // finding with the store exempt, two without.
    hx::test::writeFile(dir.path() / "store", "password=Pa55-in-a-log\n");
    // What a link points at lies elsewhere: not followed.
    hx::test::writeFile(outside.path() / "target", "Pa55-in-a-log");
    std::filesystem::create_symlink(outside.path() / "target", dir.path() / "link");

    EXPECT_EQ(audit.secretsInFiles(dir.path(), { dir.path() / "store" }),
        std::vector<std::string> { (dir.path() / "logs/old/session.log").string() + ": holds secret 1" });
    // The folder is the same one spelled with "..", while the exempt path is spelled plainly. One
    // finding instead of two shows that the two spellings are matched as one file.
    EXPECT_EQ(audit.secretsInFiles(dir.path() / "logs/old" / ".." / "..", { dir.path() / "store" }).size(), 1u);
    EXPECT_EQ(audit.secretsInFiles(dir.path()).size(), 2u);
    // A folder that does not exist is a fault of its own; an empty result would let a mistyped
    // path pass as searched.
    EXPECT_EQ(audit.secretsInFiles(dir.path() / "missing"),
        std::vector<std::string> { (dir.path() / "missing").string() + ": no such folder" });
}

// A scrambled password belongs in its store alone: that store may hold it, no other file may, and
// the store holds every other secret as any file would.
TEST(RunAudit, ASecretKeptInItsStoreIsFoundInEveryOtherFile)
{
    RunAudit audit;
    hx::test::TempDir dir;
    std::filesystem::path const store = dir.path() / "user.ini";
    // The second argument names the files that may hold this one secret. It is spelled with a "."
    // in the middle, so it matches the store only if paths are compared in normal form.
    audit.addSecret("~c2NyYW1ibGVk", { dir.path() / "." / "user.ini" });
    audit.addSecret("plain-Pa55");
    hx::test::writeFile(store, "network=~c2NyYW1ibGVk\n");
    hx::test::writeFile(dir.path() / "client.log", "proxy login ~c2NyYW1ibGVk\n");
    EXPECT_EQ(audit.secretsInFiles(dir.path()),
        std::vector<std::string> { (dir.path() / "client.log").string() + ": holds secret 1" });
    hx::test::writeFile(store, "network=~c2NyYW1ibGVk\nold=plain-Pa55\n");
    // The two kinds of exemption meet here. The client log is exempt from the whole search, while
    // the store is excused for secret 1 only, so its new second line is reported as secret 2.
    EXPECT_EQ(audit.secretsInFiles(dir.path(), { dir.path() / "client.log" }),
        std::vector<std::string> { store.string() + ": holds secret 2" });
}

TEST(RunAudit, AFileMadeOutsideTheTestsFoldersIsAStray)
{
    hx::test::TempDir place;
    hx::test::writeFile(place.path() / "before", "");
    std::filesystem::create_directories(place.path() / "old");
    RunAudit audit;
    // What exists at this call is the baseline, so "before" and "old" must be made ahead of it. A
    // file added later inside "old" counts as a stray although its folder does not.
    audit.watchPlace(place.path(), 2);

    hx::test::writeFile(place.path() / "stray", "");
    hx::test::writeFile(place.path() / "old" / "stray", "");
    std::filesystem::create_directories(place.path() / "ours/deeper");
    hx::test::writeFile(place.path() / "ours/deeper/file", "");
    // Covers everything below the folder, and comes after the files were made: what is allowed
    // matters when the strays are asked for, not when they appear.
    audit.allow(place.path() / "ours");
    std::filesystem::create_directories(place.path() / "new/deeper");
    // A TempDir in /tmp of the test's that it forgot to allow, and one that it allowed.
    hx::test::TempDir forgotten("/tmp");
    // No call here watches /tmp by name, yet `forgotten` is expected among the strays, so the
    // audit looks there of its own accord.
    hx::test::TempDir allowed("/tmp");
    audit.allow(allowed.path());
    // Something that vanished during the run is no stray: the exact list below has no entry for
    // it.
    std::filesystem::remove(place.path() / "before");

    std::vector<std::string> const faults = audit.strayFiles();
    // Other faults, such as the one for `forgotten`, are in the same list, so only those below
    // `place` are compared. The closing slash keeps out a sibling whose name merely begins the
    // same. The expected order is that of the paths: new, new/deeper, old/stray, stray.
    std::vector<std::string> const inPlace = naming(faults, place.path().string() + "/");
    std::string const stray = ": made during the run outside the test's folders";
    EXPECT_EQ(inPlace,
        (std::vector<std::string> { (place.path() / "new").string() + stray,
            (place.path() / "new/deeper").string() + stray, (place.path() / "old/stray").string() + stray,
            (place.path() / "stray").string() + stray }));
    EXPECT_EQ(naming(faults, forgotten.path().string() + stray).size(), 1u) << testing::PrintToString(faults);
    EXPECT_TRUE(naming(faults, allowed.path().string()).empty()) << testing::PrintToString(faults);
}

// Which strays fail a run: all where it has the machine to itself, else those in its own places
// and those the test user made.
TEST(RunAudit, StraysCountInTheTestsOwnPlacesAnywhereInCiElseWhenTheTestUserMadeThem)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to make a file of the test user's");
    passwd const* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    hx::test::TempDir own;
    hx::test::TempDir shared;
    RunAudit audit;
    audit.watchPlace(own.path(), 1);
    audit.watchPlace(shared.path(), 1);
    // Both places get the same pair, one file of root's and one of nobody's, who plays the test
    // user. A difference in the results can then come only from the place, the owner or the
    // machine flag.
    for (std::filesystem::path const& place : { own.path(), shared.path() }) {
        hx::test::writeFile(place / "roots", "");
        hx::test::writeFile(place / "test-users", "");
        ASSERT_EQ(::chown((place / "test-users").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    struct Case {
        bool ownPlace;
        bool machineToItself;
        std::vector<std::string> counted;
    };
    // In the first case `own` is listed as the run's place, so both its files count, while in
    // `shared` only the one nobody owns does. With the machine to itself all four count, whether
    // or not a place is listed.
    Case const cases[] = {
        { true, false, { "own/roots", "own/test-users", "shared/test-users" } },
        { false, false, { "own/test-users", "shared/test-users" } },
        { false, true, { "own/roots", "own/test-users", "shared/roots", "shared/test-users" } },
        { true, true, { "own/roots", "own/test-users", "shared/roots", "shared/test-users" } },
    };
    for (Case const& c : cases) {
        std::vector<std::filesystem::path> places;
        if (c.ownPlace)
            places.push_back(own.path());
        std::vector<std::string> counted;
        for (std::string const& fault :
            audit.strayFiles(RunAudit::surelyTheRuns(places, c.machineToItself, nobody->pw_uid))) {
            // A fault reads "<path>: <message>", so the part before the first colon is the path.
            // Folder names differ from run to run, so it is shortened: the file "roots" in the
            // first folder becomes "own/roots".
            std::string const path = fault.substr(0, fault.find(':'));
            bool const inOwn = path.rfind(own.dir(), 0) == 0;
            counted.push_back((inOwn ? "own/" : "shared/") + std::filesystem::path(path).filename().string());
        }
        // The faults follow the folders' generated names, so which folder comes first varies.
        // Sorting brings them into the order the expected lists are written in.
        std::sort(counted.begin(), counted.end());
        EXPECT_EQ(counted, c.counted) << c.ownPlace << c.machineToItself;
    }
}

TEST(RunAudit, ThePrivatePlacesAreTheLaunchersList)
{
    struct Case {
        char const* named;
        std::vector<std::filesystem::path> places;
    };
    Case const cases[] = {
        { nullptr, {} },
        { "", {} },
        { "/tmp", { "/tmp" } },
        { "/tmp:/root::/dev/shm:", { "/tmp", "/root", "/dev/shm" } },
    };
    for (Case const& c : cases) {
        // Needs a name: an unnamed temporary would be destroyed at the end of this statement,
        // before privatePlaces reads the variable. Null stands for an unset variable. Empty parts
        // of the list are dropped, so "/tmp:/root::/dev/shm:" gives three places.
        hx::test::ScopedEnv const named("HX_TEST_PRIVATE_PLACES", c.named);
        EXPECT_EQ(RunAudit::privatePlaces(), c.places) << (c.named ? c.named : "(unset)");
    }
}

TEST(RunAudit, APrivateFileIsRootsOwn0600AndHoldsTheSecret)
{
    hx::test::TempDir dir;
    std::filesystem::path const file = dir.path() / "rezevi-zara.ini";
    auto holdsSecret = [](std::string const& text) { return text.find("scrambled") != std::string::npos; };
    // Without root the test's files belong to the wrong user from the start and chown is not
    // possible, so every case then expects the complaint about the owner, even those with a wrong
    // mode or content.
    bool const root = geteuid() == 0;
    struct Case {
        char const* what;
        std::string content;
        unsigned mode;
        bool nobodys;
        std::string problem;
    };
    Case const cases[] = {
        { "as it should be", "pw=scrambled\n", 0600, false, root ? "" : "owned by uid" },
        { "readable by all", "pw=scrambled\n", 0644, false, root ? "mode 0644, not 0600" : "owned by uid" },
        { "without the secret", "pw=\n", 0600, false, root ? "does not hold the secret" : "owned by uid" },
        { "another user's", "pw=scrambled\n", 0600, true, "owned by uid" },
    };
    for (Case const& c : cases) {
        // Starts each case with a new file, as writing into the old one would keep the owner and
        // mode it had. The mode is then set explicitly because the one a file is created with
        // depends on the umask.
        std::filesystem::remove(file);
        hx::test::writeFile(file, c.content);
        std::filesystem::permissions(file, std::filesystem::perms(c.mode));
        if (c.nobodys && root) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        std::string const problem = RunAudit::privateFileProblem(file, holdsSecret);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        }
    }
    // A user's own store: the same rules with that user as the owner.
    if (root) {
        std::filesystem::remove(file);
        hx::test::writeFile(file, "pw=scrambled\n");
        std::filesystem::permissions(file, std::filesystem::perms(0600));
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        // The third argument is the uid that must own the file. With it given, root's ownership is
        // itself a fault, as the chown back to 0 shows.
        EXPECT_EQ(RunAudit::privateFileProblem(file, holdsSecret, 65534), "");
        ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
        EXPECT_EQ(
            RunAudit::privateFileProblem(file, holdsSecret, 65534), file.string() + ": owned by uid 0, not uid 65534");
    }
    std::filesystem::remove(file);
    EXPECT_EQ(RunAudit::privateFileProblem(file, holdsSecret), file.string() + ": missing");
    // The link's target does not exist, yet the answer is "not a regular file" and not "missing":
    // the link itself is examined, not what it points at. The removal above is needed because a
    // symlink cannot be made over an existing path.
    std::filesystem::create_symlink(dir.path() / "elsewhere", file);
    EXPECT_EQ(RunAudit::privateFileProblem(file, holdsSecret), file.string() + ": not a regular file");
}

TEST(RunAudit, ASettingsFileKeepsThePasswordOnlyAsItsHash)
{
    // The caller's check of the stored form; here a made-up salted one: "salt$password reversed".
    auto matches = [](std::string const& stored, std::string const& password) {
        // For "ab12$sgn1tteS" the dollar is at 4 and the rest, "sgn1tteS", is "Sett1ngs" reversed,
        // so it matches. A value with no dollar, or with nothing in front of it, is no hash.
        size_t const dollar = stored.find('$');
        return dollar != std::string::npos && dollar > 0
            && stored.substr(dollar + 1) == std::string(password.rbegin(), password.rend());
    };
    std::string const password = "Sett1ngs";
    struct Case {
        char const* what;
        std::string ini;
        std::string problem;
    };
    // A right hash is not enough: the password in clear under any other key still fails the file.
    // The key counts only in its own section, so the same line under [general] is as good as
    // missing. "rehto" is "other" reversed, a well-formed hash of the wrong password.
    Case const cases[] = {
        { "hashed", "[general]\nx=1\n\n[remotehost]\nallowRemoteAccess=true\nsettingsAccessPassword=ab12$sgn1tteS\n",
            "" },
        { "hashed and quoted, CRLF lines", "[remotehost]\r\nsettingsAccessPassword=\"ab12$sgn1tteS\"\r\n", "" },
        { "as given", "[remotehost]\nsettingsAccessPassword=Sett1ngs\n", "holds the password as given" },
        { "as given beside its hash", "[remotehost]\nsettingsAccessPassword=ab12$sgn1tteS\nold=Sett1ngs\n",
            "holds the password as given" },
        { "another password's hash", "[remotehost]\nsettingsAccessPassword=ab12$rehto\n",
            "remotehost/settingsAccessPassword is not the password's hash" },
        { "missing", "[remotehost]\nallowRemoteAccess=true\n", "holds no remotehost/settingsAccessPassword" },
        { "in another section", "[general]\nsettingsAccessPassword=ab12$sgn1tteS\n",
            "holds no remotehost/settingsAccessPassword" },
    };
    hx::test::TempDir dir;
    std::filesystem::path const file = dir.path() / "settings.ini";
    for (Case const& c : cases) {
        hx::test::writeFile(file, c.ini);
        std::string const problem
            = RunAudit::hashedOnlyProblem(file, "remotehost/settingsAccessPassword", password, matches);
        EXPECT_EQ(problem, c.problem.empty() ? "" : file.string() + ": " + c.problem) << c.what;
    }
    // A file that cannot be read is a problem too, so a wrong path does not pass for a file
    // without the password.
    EXPECT_EQ(
        RunAudit::hashedOnlyProblem(dir.path() / "none.ini", "remotehost/settingsAccessPassword", password, matches),
        (dir.path() / "none.ini").string() + ": could not be read");
}

} // namespace
