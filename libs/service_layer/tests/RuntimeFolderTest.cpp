// One variable moves "/run" for the root service's socket and root's instance locks alike, so a
// service run outside systemd (tests) finds both where its clients look for them.
#include "process/RuntimeFolder.h"
#include "process/InstanceLockFiles.h"
#include "process/ServiceSocket.h"

#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"

#include <QCoreApplication>

#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(MachineRuntimeFolder, OneVariableMovesTheServiceSocketAndRootsLocks)
{
    QString const savedOrganisation = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName("Tavolux");
    struct Case {
        char const* runtime; // HX_RUNTIME_DIR, null: unset
        char const* retired; // the variable that moved root's locks alone before
        char const* folder;
    } const cases[] = {
        { nullptr, nullptr, "/run" },
        { "/tmp/moved", nullptr, "/tmp/moved" },
        { "/tmp/moved//", nullptr, "/tmp/moved" },
        { nullptr, "/tmp/shared", "/run" },
        { "/tmp/moved", "/tmp/shared", "/tmp/moved" },
        { "", nullptr, "/run" },
        { "relative/folder", nullptr, "/run" },
    };
    for (Case const& c : cases) {
        hx::test::ScopedEnv runtime("HX_RUNTIME_DIR", c.runtime);
        hx::test::ScopedEnv retired("HX_SHARED_RUNTIME_DIR", c.retired);
        std::string const what
            = std::string(c.runtime ? c.runtime : "(unset)") + ", " + (c.retired ? c.retired : "(unset)");
        EXPECT_EQ(service::machineRuntimeFolder(), c.folder) << what;
        EXPECT_EQ(service::machineLockFolder(), std::string(c.folder) + "/Tavolux") << what;
        EXPECT_EQ(service::serviceSocketPath(), std::string(c.folder) + "/Tavolux/service.sock") << what;
    }
    QCoreApplication::setOrganizationName(savedOrganisation);
}

// A root process without a login session (the service, the configurator) keeps its SFTP key and
// what Qt puts into its runtime folder in a folder of its own below the machine's locks, never in a
// folder of /tmp that the run leaves behind; one that others may enter, or a link, is refused.
TEST(MachineRuntimeFolder, RootWithoutASessionFolderHasAPrivateOneBesideTheMachinesLocks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    struct stat status { };
    bool const sessionFolder = ::stat("/run/user/0", &status) == 0 && S_ISDIR(status.st_mode);
    hx::test::ScopedEnv session("XDG_RUNTIME_DIR", nullptr);
    enum class Before { nothing, openFolder, link };
    struct Case {
        Before before;
        bool usable;
    } const cases[] = { { Before::nothing, true }, { Before::openFolder, false }, { Before::link, false } };
    for (Case const& c : cases) {
        hx::test::TempDir machine;
        std::string const folder = machine.path().string();
        hx::test::ScopedEnv runtime("HX_RUNTIME_DIR", folder.c_str());
        std::string const own = folder + "/Tavolux/root";
        if (c.before != Before::nothing) {
            ASSERT_EQ(::mkdir((folder + "/Tavolux").c_str(), 0755), 0);
        }
        if (c.before == Before::openFolder) {
            ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
        } else if (c.before == Before::link) {
            ASSERT_EQ(::symlink(folder.c_str(), own.c_str()), 0);
        }
        std::string const what = "case " + std::to_string(&c - cases);
        if (sessionFolder) {
            EXPECT_EQ(service::runtimeLockFolder(), "/run/user/0") << what;
            continue;
        }
        EXPECT_EQ(service::runtimeLockFolder(), c.usable ? own : std::string()) << what;
        ASSERT_EQ(::lstat(own.c_str(), &status), 0) << what;
        if (c.usable) {
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << what;
            EXPECT_EQ(status.st_mode & 07777, 0700u) << what;
            EXPECT_EQ(status.st_uid, 0u) << what;
        }
    }
    hx::test::ScopedEnv sessionGiven("XDG_RUNTIME_DIR", "/run/given");
    EXPECT_EQ(service::runtimeLockFolder(), "/run/given");
}

// What runtimeLockFolder answers in a child process of `uid` without a session folder, or why the
// child could not ask.
static std::string runtimeFolderAnsweredTo(uid_t uid)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return "no pipe";
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::unsetenv("XDG_RUNTIME_DIR");
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            std::_Exit(2);
        std::string const answer = "answer " + service::runtimeLockFolder();
        std::_Exit(::write(ends[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 3);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(got));
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed, status " + std::to_string(status);
    return answer;
}

// A user without a session folder keeps its SFTP key and its locks in a folder of a name that any
// user can know: one that another user made first, one others may enter, or a link is refused, so
// nothing of ours is written where someone else can swap or read it.
TEST(MachineRuntimeFolder, AUserWithoutASessionFolderRefusesTheTmpFolderUnlessItsOwnAlone)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to act as two other users");
    // Accounts that need no entry in the user database, with no session folder of their own.
    uid_t const user = 64971;
    uid_t const other = 64972;
    std::string const own = "/tmp/tvx-runtime-" + std::to_string(user);
    ASSERT_FALSE(std::filesystem::exists("/run/user/" + std::to_string(user)));
    enum class Before { nothing, ownFolder, othersFolder, othersOpenFolder, ownOpenFolder, link };
    struct Case {
        Before before;
        bool usable;
    } const cases[] = {
        { Before::nothing, true },
        { Before::ownFolder, true },
        { Before::othersFolder, false },
        { Before::othersOpenFolder, false },
        { Before::ownOpenFolder, false },
        { Before::link, false },
    };
    hx::test::TempDir target("/tmp");
    ASSERT_EQ(::chown(target.dir().c_str(), user, user), 0);
    ASSERT_EQ(::chmod(target.dir().c_str(), 0700), 0);
    for (Case const& c : cases) {
        std::string const what = "case " + std::to_string(&c - cases);
        std::filesystem::remove_all(own);
        auto const makeFolder = [&](uid_t owner, mode_t mode) {
            ASSERT_EQ(::mkdir(own.c_str(), mode), 0);
            ASSERT_EQ(::chmod(own.c_str(), mode), 0);
            ASSERT_EQ(::chown(own.c_str(), owner, owner), 0);
        };
        switch (c.before) {
        case Before::nothing:
            break;
        case Before::ownFolder:
            makeFolder(user, 0700);
            break;
        case Before::othersFolder:
            makeFolder(other, 0700);
            break;
        case Before::othersOpenFolder:
            makeFolder(other, 0777);
            break;
        case Before::ownOpenFolder:
            makeFolder(user, 0755);
            break;
        case Before::link:
            ASSERT_EQ(::symlink(target.dir().c_str(), own.c_str()), 0);
            break;
        }
        EXPECT_EQ(runtimeFolderAnsweredTo(user), "answer " + (c.usable ? own : std::string())) << what;
        struct stat status { };
        if (c.usable) {
            ASSERT_EQ(::lstat(own.c_str(), &status), 0) << what;
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << what;
            EXPECT_EQ(status.st_mode & 07777, 0700u) << what;
            EXPECT_EQ(status.st_uid, user) << what;
        }
    }
    std::filesystem::remove_all(own);
}
