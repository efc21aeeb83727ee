// One variable moves "/run" for the root service's socket and root's instance locks alike, so a
// service run outside systemd (tests) finds both where its clients look for them.
#include "process/RuntimeFolder.h"
#include "process/InstanceLockFiles.h"
#include "process/ServiceSocket.h"

#include "hx_test/TestSupport.h"

#include <QCoreApplication>

#include <sys/stat.h>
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
