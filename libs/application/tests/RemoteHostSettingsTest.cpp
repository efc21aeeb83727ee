#include "domainmodel/impl/private/RemoteHostSettings.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using application::dm::RemoteHostSettings;
namespace fs = std::filesystem;

namespace {

// The machine's folder in a fresh temporary folder, with the names the start-up code sets.
class RemoteHostSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        QCoreApplication::setOrganizationName("HostMaker");
        QCoreApplication::setApplicationName("HostApp");
    }

    fs::path machine() const { return mTemp.path() / "machine"; }
    fs::path folder() const { return machine() / "HostMaker"; }
    fs::path file() const { return folder() / "HostApp.ini"; }

    // What an outside INI reader finds under the section and key.
    static hx::test::ToolResult crudiniGet(fs::path const& file, std::string const& section, std::string const& key)
    {
        return hx::test::runTool({ "crudini", "--get", file.string(), section, key });
    }

    hx::test::TempDir mTemp;
};

TEST_F(RemoteHostSettingsTest, ReadsGiveTheDefaultWithoutCreatingTheFile)
{
    auto settings = RemoteHostSettings::createWithoutIPC_Support();
    EXPECT_EQ(settings->fileName(), file().string());
    EXPECT_TRUE(settings->valueAsBool("remotehost/allowRemoteAccess", true));
    EXPECT_FALSE(settings->valueAsBool("remotehost/allowRemoteAccess", false));
    EXPECT_EQ(settings->valueAsString("remotehost/computerAccessPassword", "dflt"), "dflt");
    EXPECT_FALSE(settings->hasValue("remotehost/allowRemoteAccess"));
    EXPECT_FALSE(fs::exists(file()));
    // Set-up makes the organisation's folder: readable by all, writable by its owner only.
    EXPECT_EQ(hx::test::modeOf(folder()), 0755u);
}

TEST_F(RemoteHostSettingsTest, ValuesAreStoredAsTextThatAnOutsideReaderSees)
{
    auto settings = RemoteHostSettings::createWithoutIPC_Support();
    struct Case {
        char const* name;
        QVariant value;
        char const* text;
    };
    Case const cases[] = {
        { "allowRemoteAccess", QVariant(false), "false" },
        { "settingsPasswordRequested", QVariant(true), "true" },
        { "computerAccessPassword", QVariant(QString::fromUtf8("~c2NyYW1ibGVk")), "~c2NyYW1ibGVk" },
        { "note", QVariant(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac")),
            "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac" },
    };
    for (auto const& c : cases) {
        std::string const key = std::string("remotehost/") + c.name;
        settings->setValue(key, c.value);
        EXPECT_EQ(settings->valueAsString(key, "dflt"), c.text) << c.name;
        auto const outside = crudiniGet(file(), "remotehost", c.name);
        EXPECT_EQ(outside.status, 0) << c.name;
        EXPECT_EQ(outside.out, std::string(c.text) + "\n") << c.name;
    }
    EXPECT_FALSE(settings->valueAsBool("remotehost/allowRemoteAccess", true));
    EXPECT_TRUE(settings->valueAsBool("remotehost/settingsPasswordRequested", false));

    // Another store over the same file (another process's) reads what was written.
    auto other = RemoteHostSettings::createWithoutIPC_Support();
    EXPECT_FALSE(other->valueAsBool("remotehost/allowRemoteAccess", true));
}

TEST_F(RemoteHostSettingsTest, TheFileIsOwnerOnlyFromItsFirstWrite)
{
    auto settings = RemoteHostSettings::createWithoutIPC_Support();
    settings->setStringValue("remotehost/settingsAccessPassword", "~secret");
    EXPECT_EQ(hx::test::modeOf(file()), 0600u);
    settings->setStringValue("remotehost/allowRemoteAccess", "true");
    EXPECT_EQ(hx::test::modeOf(file()), 0600u);

    // A file an older version opened to everybody is narrowed at the next set-up.
    fs::permissions(file(), fs::perms(0666));
    fs::permissions(folder(), fs::perms(0777));
    auto again = RemoteHostSettings::createWithoutIPC_Support();
    EXPECT_EQ(hx::test::modeOf(file()), 0600u);
    EXPECT_EQ(hx::test::modeOf(folder()), 0755u);
    EXPECT_TRUE(again->settingsPasswordMatches("~secret"));
}

// The settings library writes a copy beside the file ("<file>.XXXXXX") and renames it over the
// file; a writer killed in between leaves the copy, with every secret of the file in it. The window
// is too short to kill a writer in it at will, so the copies are made here as the library makes
// them. The next store's set-up removes such copies, and only them, and never one of a write under
// way (under the lock every writer takes).
TEST_F(RemoteHostSettingsTest, CopiesThatKilledWritersLeftAreRemovedAtTheNextSetUp)
{
    RemoteHostSettings::createWithoutIPC_Support()->setStringValue("remotehost/allowRemoteAccess", "true");
    std::string const whole = hx::test::readFile(file());
    auto leaveCopy = [&] {
        std::string name = file().string() + ".XXXXXX";
        int const fd = ::mkstemp(name.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, whole.data(), whole.size()), ssize_t(whole.size()));
        ::close(fd);
        return name;
    };
    std::vector<std::string> const copies = { leaveCopy(), leaveCopy() };
    // Files that only look alike stay.
    std::vector<fs::path> const alike
        = { folder() / "HostApp.ini.old", folder() / "HostApp.ini.back-1", folder() / "Other.ini.abcdef" };
    for (fs::path const& path : alike)
        hx::test::writeFile(path, "kept");

    // While a write is under way its copy is left alone.
    {
        QLockFile writing(QString::fromStdString(file().string() + ".lock"));
        ASSERT_TRUE(writing.tryLock(0));
        RemoteHostSettings::createWithoutIPC_Support();
        for (std::string const& copy : copies)
            EXPECT_TRUE(fs::exists(copy)) << copy;
    }
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        auto settings = RemoteHostSettings::createWithoutIPC_Support();
        EXPECT_TRUE(settings->valueAsBool("remotehost/allowRemoteAccess", false)) << "the file itself is whole";
    });
    for (std::string const& copy : copies)
        EXPECT_FALSE(fs::exists(copy)) << copy;
    for (fs::path const& path : alike)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(hx::test::occurrences(log, "removed 2 copies of '" + file().string() + "'"), 1u) << log;
}

TEST_F(RemoteHostSettingsTest, TheSettingsPasswordIsKeptOnlyAsItsHash)
{
    auto settings = RemoteHostSettings::createWithoutIPC_Support();
    struct Case {
        char const* given;
        char const* tried;
        bool matches;
    };
    Case const cases[] = {
        { "s3cret", "s3cret", true },
        { "s3cret", "s3cre", false },
        { "Gr\xc3\xbc\xc3\x9f\x65", "Gr\xc3\xbc\xc3\x9f\x65", true },
        // No password stays none: nothing matches it, not even an empty one.
        { "", "", false },
    };
    for (auto const& c : cases) {
        settings->setStringValue(RemoteHostSettings::cSettingsPasswordKey, c.given);
        std::string const kept = crudiniGet(file(), "remotehost", "settingsAccessPassword").out;
        if (*c.given) {
            EXPECT_EQ(kept.rfind("pbkdf2-sha256$", 0), 0u) << c.given << ": " << kept;
            EXPECT_EQ(kept.find(c.given), std::string::npos) << c.given;
        } else {
            EXPECT_EQ(kept, "\n");
        }
        EXPECT_EQ(settings->settingsPasswordMatches(c.tried), c.matches) << c.given << " / " << c.tried;
    }
}

TEST_F(RemoteHostSettingsTest, AWriteAnswersWithAnEmptyMessageAndClearRestoresDefaults)
{
    auto settings = RemoteHostSettings::createWithoutIPC_Support();
    std::string answer = "none";
    int failures = 0;
    settings->setStringValue(
        "remotehost/allowRemoteAccess", "false", [&](std::string const& text) { answer = text; },
        [&](hx::ErrorID) { ++failures; });
    EXPECT_EQ(answer, "[]");
    EXPECT_EQ(failures, 0);
    settings->setStringValue("remotehost/usePrintKeyForSupportRequest", "true");

    settings->clear();
    EXPECT_FALSE(settings->hasValue("remotehost/allowRemoteAccess"));
    EXPECT_TRUE(settings->valueAsBool("remotehost/allowRemoteAccess", true));
    EXPECT_FALSE(settings->valueAsBool("remotehost/usePrintKeyForSupportRequest", false));
    EXPECT_NE(crudiniGet(file(), "remotehost", "allowRemoteAccess").status, 0);
}

TEST_F(RemoteHostSettingsTest, ARefusedWriteIsLoggedAndReportedNotAnswered)
{
    // A file where the organisation's folder should be: no process, root included, can write.
    fs::create_directories(machine());
    hx::test::writeFile(folder(), "in the way");
    auto settings = RemoteHostSettings::createWithoutIPC_Support();
    std::string answer = "none";
    hx::ErrorID failure = hx::NoError;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        settings->setStringValue(
            "remotehost/allowRemoteAccess", "false", [&](std::string const& text) { answer = text; },
            [&](hx::ErrorID error) { failure = error; });
    });
    EXPECT_EQ(answer, "none");
    EXPECT_EQ(failure, hx::hx_AccessDenied);
    EXPECT_EQ(hx::test::occurrences(log, "could not write 'remotehost/allowRemoteAccess'"), 1u) << log;
    EXPECT_NE(log.find(file().string()), std::string::npos) << log;

    std::string const cleared = hx::test::LogCapture::loggedBy([&] { settings->clear(); });
    EXPECT_EQ(hx::test::occurrences(cleared, "could not clear the settings"), 1u) << cleared;
}

} // namespace
