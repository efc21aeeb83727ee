#include "SettingsPersister.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points both scopes of the INI format at a fresh folder for the test's lifetime.
class SettingsPersisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mUser.isValid());
        ASSERT_TRUE(mSystem.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mUser.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, mSystem.path());
        QCoreApplication::setOrganizationName("TestMaker");
        QCoreApplication::setApplicationName("TestApp");
    }

    QTemporaryDir mUser;
    QTemporaryDir mSystem;
};

TEST_F(SettingsPersisterTest, ValueAsStringGivesTheDefaultOnlyForAMissingKey)
{
    auto store = SettingsPersister::createAllUserSettings();
    EXPECT_FALSE(store->hasValue("enableLog"));
    EXPECT_EQ(store->valueAsString("enableLog", ""), "");
    EXPECT_EQ(store->valueAsString("enableLog", "dflt"), "dflt");

    store->setValue("enableLog", " 2 32");
    store->setValue("empty", "");
    store->setValue("bytes", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
    EXPECT_TRUE(store->hasValue("enableLog"));
    EXPECT_EQ(store->valueAsString("enableLog", "dflt"), " 2 32");
    EXPECT_EQ(store->valueAsString("empty", "dflt"), "");
    EXPECT_EQ(store->valueAsString("bytes", ""), "caf\xc3\xa9 \xe2\x82\xac");
    // Keys are UTF-8 as well.
    store->setValue(QString::fromUtf8("k\xc3\xa9y"), "v");
    EXPECT_TRUE(store->hasValue("k\xc3\xa9y"));
    EXPECT_EQ(store->valueAsString("k\xc3\xa9y", ""), "v");
}

TEST_F(SettingsPersisterTest, AllUserStoreIsSharedThroughTheSystemScopeFolder)
{
    {
        auto writer = SettingsPersister::createAllUserSettings();
        writer->setValue("enableLog", " 2 32");
        writer->sync();
        EXPECT_EQ(writer->fileName(),
            mSystem.path() + "/" + QString::fromStdString(tavolux::DefaultCompanyName) + "/"
                + tavolux::cComponentPlatformName + ".ini");
        EXPECT_EQ(writer->status(), QSettings::NoError);
    }
    auto reader = SettingsPersister::createAllUserSettings();
    EXPECT_EQ(reader->valueAsString("enableLog", ""), " 2 32");
    // The user's own store is another file.
    EXPECT_FALSE(SettingsPersister::createUserSettingsInRegistry()->hasValue("enableLog"));
}

TEST_F(SettingsPersisterTest, StoresBesideTheAppAndInTheRegistryAreOne)
{
    auto beside = SettingsPersister::createUserSettingsBesideApp("/opt/anything/at/all");
    auto registry = SettingsPersister::createUserSettingsInRegistry();
    EXPECT_EQ(beside->fileName(), registry->fileName());
    EXPECT_EQ(registry->fileName(), mUser.path() + "/TestMaker/TestApp.ini");
    EXPECT_EQ(SettingsPersister::createSystemSettings()->fileName(), mSystem.path() + "/TestMaker/TestApp.ini");
}

// A store reads its own file alone: the machine's file of the same name (the remote host's, which
// holds secrets) and the organisation's files are no fallbacks of the user's store.
TEST_F(SettingsPersisterTest, AStoreReadsNoOtherFile)
{
    struct Case {
        char const* name;
        QString folder;
        QString file;
    } const cases[] = {
        { "the machine's file of the same name", mSystem.path(), "TestMaker/TestApp.ini" },
        { "the machine's file of the organisation", mSystem.path(), "TestMaker.ini" },
        { "the user's file of the organisation", mUser.path(), "TestMaker.ini" },
    };
    for (Case const& c : cases) {
        {
            QSettings other(c.folder + "/" + c.file, QSettings::IniFormat);
            other.setValue("remotehost/settingsAccessPassword", "not the user's");
            other.sync();
            ASSERT_EQ(other.status(), QSettings::NoError) << c.name;
        }
        auto const store = SettingsPersister::createUserSettingsInRegistry();
        EXPECT_EQ(store->fileName(), mUser.path() + "/TestMaker/TestApp.ini") << c.name;
        EXPECT_FALSE(store->hasValue("remotehost/settingsAccessPassword")) << c.name;
        EXPECT_EQ(store->allKeys().size(), 0) << c.name;
        store->setValue("own", "mine");
        store->sync();
        EXPECT_EQ(store->status(), QSettings::NoError) << c.name;
        EXPECT_EQ(QSettings(c.folder + "/" + c.file, QSettings::IniFormat).value("own").toString(), "") << c.name;
        store->remove("own");
        QFile::remove(c.folder + "/" + c.file);
    }
    // Stores of an organisation alone, in the native format, are its file beside its folder.
    EXPECT_TRUE(SettingsPersister("TestMaker").fileName().endsWith("/TestMaker.conf"))
        << SettingsPersister("TestMaker").fileName().toStdString();
}

} // namespace
