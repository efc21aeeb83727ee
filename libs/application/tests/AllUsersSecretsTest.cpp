/*
 * Checks that the secrets kept for all users of a machine end up in a file only its owner can
 * read. The fixture points the system-wide settings path into a temporary folder, and the tests
 * then write through one AllUsersSecrets object and look at the file, its modes and the log from
 * outside, partly through a second object.
 */
#include "domainmodel/impl/private/AllUsersSecrets.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using application::dm::AllUsersSecrets;
namespace fs = std::filesystem;

namespace {

// The machine's folder in a fresh temporary folder.
class AllUsersSecretsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is global to the process, so it is set again for each test, before any
        // AllUsersSecrets is created.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
    }

    fs::path machine() const { return mTemp.path() / "machine"; }
    fs::path folder() const { return machine() / "Tavolux"; }
    fs::path file() const { return folder() / "vorna-secrets.ini"; }

    hx::test::TempDir mTemp;
};

TEST_F(AllUsersSecretsTest, ValuesLandOwnerOnlyBesideTheAllUsersFile)
{
    AllUsersSecrets secrets;
    EXPECT_EQ(secrets.fileName(), file().string());
    EXPECT_FALSE(fs::exists(file()));

    // A login with a non-ASCII letter in UTF-8 has to come back byte for byte, also for a foreign
    // tool.
    std::string const login = "j\xc3\xbcrgen@proxy";
    secrets.setValue("shared_login", login);
    EXPECT_EQ(hx::test::modeOf(file()), 0600u);
    EXPECT_EQ(hx::test::modeOf(folder()), 0755u);

    AllUsersSecrets other;
    EXPECT_EQ(other.valueAsString("shared_login", "none"), login);
    hx::test::ToolResult const outside
        = hx::test::runTool({ "crudini", "--get", file().string(), "General", "shared_login" });
    EXPECT_EQ(outside.status, 0);
    EXPECT_EQ(outside.out, login + "\n");

    secrets.remove("shared_login");
    // The second object has already read the value; syncing makes it notice the removal.
    other.sync();
    EXPECT_FALSE(other.hasValue("shared_login"));
    EXPECT_EQ(other.valueAsString("shared_login", "none"), "none");
}

TEST_F(AllUsersSecretsTest, AFileOpenedToOthersIsNarrowedWhenOpened)
{
    AllUsersSecrets first;
    first.setValue("anonymous_network", "record");
    // Opened wide by hand: creating the next object, without a write, has to narrow both again.
    fs::permissions(file(), fs::perms(0666));
    fs::permissions(folder(), fs::perms(0777));

    AllUsersSecrets again;
    EXPECT_EQ(hx::test::modeOf(file()), 0600u);
    EXPECT_EQ(hx::test::modeOf(folder()), 0755u);
    EXPECT_EQ(again.valueAsString("anonymous_network", ""), "record");
}

TEST_F(AllUsersSecretsTest, ARefusedWriteIsLoggedOnce)
{
    // A file where the organisation's folder should be: no process, root included, can write.
    fs::create_directories(machine());
    hx::test::writeFile(folder(), "in the way");
    AllUsersSecrets secrets;

    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { secrets.setValue("ServerAddress", "pass-phrase-7"); });

    EXPECT_EQ(hx::test::occurrences(log, "could not write 'ServerAddress'"), 1u) << log;
    // The secret itself stays out of the log.
    EXPECT_EQ(log.find("pass-phrase-7"), std::string::npos) << log;
}

} // namespace
