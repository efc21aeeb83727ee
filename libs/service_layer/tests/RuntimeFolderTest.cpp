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

// A root process without a login session (the service, the configurator) keeps its SFTP key beside
// the machine's locks, not in a folder of /tmp that the run leaves behind.
TEST(MachineRuntimeFolder, RootWithoutASessionFolderUsesTheMachinesFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    hx::test::ScopedEnv session("XDG_RUNTIME_DIR", nullptr);
    hx::test::ScopedEnv runtime("HX_RUNTIME_DIR", "/tmp/moved");
    struct stat status { };
    bool const sessionFolder = ::stat("/run/user/0", &status) == 0 && S_ISDIR(status.st_mode);
    EXPECT_EQ(service::runtimeLockFolder(), sessionFolder ? "/run/user/0" : "/tmp/moved");
    hx::test::ScopedEnv sessionGiven("XDG_RUNTIME_DIR", "/run/given");
    EXPECT_EQ(service::runtimeLockFolder(), "/run/given");
}
