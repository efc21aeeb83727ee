#include "SettingsPersister.h"

#include <QCoreApplication>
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

} // namespace
