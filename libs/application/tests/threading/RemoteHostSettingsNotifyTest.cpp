/*
 * Proves on a worker thread that the store posts its change notifications instead of calling
 * observers inline, and that writes made in one task are merged into one notification. The store,
 * its watcher and the writes all live on that worker, while the test thread reads the watcher's
 * atomic counter between tasks.
 */
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "domainmodel/impl/private/RemoteHostSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using application::dm::RemoteHostSettings;
using hx::test::runOn;

// Counts the store's change notifications on the thread that owns it.
class RemoteHostWatcher : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    // Unhooks the watcher while its counter still exists, so no notification reaches a destroyed
    // object.
    ~RemoteHostWatcher() override { disconnect_all(); }
    void onChange() { changes.fetch_add(1); }
    std::atomic<int> changes { 0 };
};

TEST(RemoteHostSettingsNotify, WritesInARowGiveOneNotificationAndStringWritesNone)
{
    hx::test::TempDir temp;
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(temp.path().string()));
    QCoreApplication::setOrganizationName("HostMaker");
    QCoreApplication::setApplicationName("HostApp");

    hx::test::Worker worker;
    SmartPtr<RemoteHostSettings> settings;
    RemoteHostWatcher* watcher = nullptr;
    runOn(worker, [&] {
        settings = RemoteHostSettings::createWithoutIPC_Support();
        watcher = new RemoteHostWatcher;
        settings->onChangesNotify(watcher, &RemoteHostWatcher::onChange);
    });
    // An empty task queues behind whatever was posted before it, so once it has run the posted
    // notification has been delivered.
    runOn(worker, [] {});
    int const first = watcher->changes.load();
    EXPECT_EQ(first, 1); // the one a new observer hears

    runOn(worker, [&] {
        settings->setValue("remotehost/allowRemoteAccess", false);
        settings->setValue("remotehost/usePrintKeyForSupportRequest", true);
        EXPECT_EQ(watcher->changes.load(), first); // posted, not called inline
    });
    runOn(worker, [] {});
    EXPECT_EQ(watcher->changes.load(), first + 1);

    runOn(worker, [&] { settings->setStringValue("remotehost/allowRemoteAccess", "true"); });
    runOn(worker, [] {});
    EXPECT_EQ(watcher->changes.load(), first + 1);

    runOn(worker, [&] {
        // The string write raised no notification, yet it did replace the false stored earlier.
        EXPECT_TRUE(settings->valueAsBool("remotehost/allowRemoteAccess", false));
        settings = nullptr;
        delete watcher;
    });
}

} // namespace
