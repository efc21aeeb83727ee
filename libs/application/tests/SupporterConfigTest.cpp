// A supporter's configuration: the server's description, read-only and silent, and the person's
// settings, written to the user INI below the configuration folder and followed for changes.
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/user/SupporterConfig.h"
#include "io/Path.h"
#include "network/SupporterDescriptionValue.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace supporter_config_test {
namespace {

using application::dm::SupporterConfigCloud;
using application::dm::SupporterConfigLocal;

// Counts change signals. The destructor cuts its connections first, so a signal that outlives the
// counter has no dead object to call.
struct Count : hx::delegate::CallBack {
    ~Count() override { disconnect_all(); }
    void count() { ++changes; }
    int changes = 0;
};

TEST(SupporterConfigCloud, AnswersTheServersDescriptionAndIgnoresWrites)
{
    // The two role flags are joined with OR and come back from authRole() as 6. The value 1, which
    // marks a local admin, is not part of it, so isLocalAdmin() answers false.
    SmartPtr<service::SupporterDescriptionValue> const description(new service::SupporterDescriptionValue(
        "Rita", "rita@acme.example", "+49 1", service::SupporterRole(service::supporter | service::supporterAdmin)));
    SmartPtr<SupporterConfigCloud> const config(new SupporterConfigCloud(description));
    Count count;
    // Connected before the writes below, so a setter that dropped its value but still signalled
    // would be counted.
    config->changeSignal().connect(&count, &Count::count);
    EXPECT_EQ(config->authRole(), 6);
    EXPECT_FALSE(config->isLocalAdmin());
    EXPECT_EQ(config->accountName(), "rita@acme.example");
    EXPECT_EQ(config->accountName(), config->email());
    EXPECT_EQ(config->name(), "Rita");
    EXPECT_EQ(config->phone(), "+49 1");
    config->email("other@acme.example");
    config->name("Other");
    config->phone("0");
    EXPECT_EQ(config->email(), "rita@acme.example");
    EXPECT_EQ(config->name(), "Rita");
    EXPECT_EQ(count.changes, 0);
}

// The person's settings in a fresh configuration folder, on a model thread of its own.
struct SupporterConfigLocalTest : testing::Test {
    SupporterConfigLocalTest()
    {
        // The storage directory is a static of the whole process. The old value is kept so the
        // destructor can put it back for later tests.
        mOldData = hx::io::Path::mApplicationStorageDirectory;
        hx::io::Path::mApplicationStorageDirectory = (mTemp.path() / "data").string() + "/";
        // QSettings works out its file when an object is created, so the folder, the organisation
        // and the application name have to be set before the configuration object is made in run()
        // below. Together they give the path that userFile() rebuilds.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(configHome().string()));
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("SupporterConfigTestApp");
        run([&] {
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
            mFacade->localRepo()->creator().registerType<application::dm::Configuration_w_Qt>();
            mCommandLine = std::make_unique<hx::commandLineInterface>("", nullptr, false);
            mSettings = mFacade->createLocalSingleton<application::dm::Configuration_w_Qt>(
                mCommandLine.get(), application::dm::cStorageIni, application::dm::cStorageIni);
            // The one settings object of the process, as start-up leaves it.
            mFacade->localRepo()->addToCache(mSettings);
            // The counter is connected only after construction, yet it still gets the first
            // notification, because that one arrives in a later turn of the model thread.
            mConfig = new SupporterConfigLocal(*mFacade, "pc7/rita");
            mConfig->changeSignal().connect(&mCount, &Count::count);
        });
        // An empty round through the thread: what the construction queued has been delivered when
        // it returns, so a test starts with the count at 1.
        run([] {});
    }
    ~SupporterConfigLocalTest() override
    {
        // Taken down on the model thread and in reverse order of making: the counter, the
        // configuration, the settings it follows, then the repository both came from. The member
        // destructors, which run later on the test's thread, find these pointers already empty.
        run([&] {
            mCount.disconnect_all();
            mConfig = nullptr;
            mSettings->onShutdownBegin();
            mSettings = nullptr;
            mFacade.reset();
        });
        hx::io::Path::mApplicationStorageDirectory = mOldData;
    }
    void run(std::function<void()> const& body) { hx::test::runOn(mThread, body); }
    // The notifications of the supporter configuration that `body` causes.
    int notified(std::function<void()> const& body)
    {
        // The count is set to zero in a round of its own, so notifications from before the body
        // are left out of the result.
        run([&] { mCount.changes = 0; });
        run(body);
        // Notifications may be queued rather than sent inside the body. This round lets them
        // arrive before the count is read.
        run([] {});
        int changes = 0;
        // Read on the model thread, where count() also runs, so the two do not race.
        run([&] { changes = mCount.changes; });
        return changes;
    }
    std::filesystem::path configHome() const { return mTemp.path() / "config"; }
    std::filesystem::path userFile() const { return configHome() / "Tavolux" / "SupporterConfigTestApp.ini"; }

    // Declared first and therefore destroyed last: the folder is still there while the thread and
    // the settings objects go away.
    hx::test::TempDir mTemp;
    std::string mOldData;
    hx::test::Worker mThread { "supporter config model" };
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    SmartPtr<application::dm::Configuration_w_Qt> mSettings;
    SmartPtr<SupporterConfigLocal> mConfig;
    Count mCount;
};

TEST_F(SupporterConfigLocalTest, WritesThePersonsSettingsAndReportsTheirChanges)
{
    int first = 0;
    run([&] {
        first = mCount.changes;
        EXPECT_EQ(mConfig->authRole(), 1);
        EXPECT_TRUE(mConfig->isLocalAdmin());
        EXPECT_EQ(mConfig->accountName(), "pc7/rita");
        EXPECT_EQ(mConfig->email(), "");
    });
    EXPECT_EQ(first, 1) << "the settings notify once right after construction";

    EXPECT_EQ(notified([&] { mConfig->email("rita@acme.example"); }), 1);
    // An outside program reads the INI file straight after the write, so the value must be on disk
    // and not just in the memory of QSettings. Keys without a group are stored by QSettings under
    // General.
    hx::test::ToolResult const stored
        = hx::test::runTool({ "crudini", "--get", userFile().string(), "General", "SupporterEmail" });
    EXPECT_EQ(stored.out, "rita@acme.example\n") << stored.status;
    EXPECT_EQ(notified([&] { mConfig->email("rita@acme.example"); }), 0) << "the same value again";
    EXPECT_EQ(notified([&] { mConfig->name("Rita"); }), 1);
    EXPECT_EQ(notified([&] { mConfig->phone("+49 1"); }), 1);
    // This setting belongs to no getter of the supporter configuration. It still causes one
    // notification, since the whole settings object is followed.
    EXPECT_EQ(notified([&] { mSettings->setLocalFileTransferTarget("/tmp/in/"); }), 1) << "any other setting too";
    run([&] {
        EXPECT_EQ(mConfig->name(), "Rita");
        EXPECT_EQ(mConfig->phone(), "+49 1");
        EXPECT_EQ(mConfig->authRole(), 1) << "whatever the settings hold";
    });
}

} // namespace
} // namespace supporter_config_test
