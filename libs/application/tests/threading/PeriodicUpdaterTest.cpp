// The periodic updater on a model thread over the real update service, which fetches the packages
// of a description from the stand-in's update repository through a real SOCKS5 server, and the
// real execute service; the settings are kept in memory and the network state is set by the test.
#include "../Users.h"
#include "ChangeCounter.h"
#include "ScriptedNetwork.h"
#include "UpdateModel.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"

#include "hx_test/WakeUps.h"
#include "hx_test/Workers.h"
#include "io/Path.h"
#include "process/ExecuteServiceImpl.h"
#include "rpc/NetworkLink.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "update/UpdateService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using application::dm::PeriodicUpdater;
using application::test::ChangeCounter;
using application::test::ScriptedNetwork;
using application::test::SocksLink;
namespace fs = std::filesystem;

vorna::VersionRange const cAnyVersion { vorna::VersionInfo("*"), vorna::VersionInfo("*") };

// The update address and period the test sets; sync is counted.
class UpdateSettings : public application::test::LocalSettings {
public:
    application::dm::Url getGlobalUpdateAddress() const override { return address; }
    unsigned getUpdateCheckPeriod() const override { return period; }
    void sync() override { ++syncs; }

    application::dm::Url address;
    unsigned period = 86400;
    int syncs = 0;
};

// Each package's app.sh writes the arguments it was started with, one a line, beside itself.
std::string const cRecordingApp
    = "#!/bin/sh\n#version=2.1.0.5\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";
// Each start of this package's app.sh adds a line of its arguments beside itself.
std::string const cCountingApp = "#!/bin/sh\n#version=2.1.0.5\necho \"$*\" >> \"$(dirname \"$0\")/starts.txt\"\n";

// The execute service answers on a pool thread.
struct StartAnswer {
    using Value = std::optional<std::pair<hx::ErrorID, int64_t>>;
    static PeriodicUpdater::OnInstalled into(std::shared_ptr<StartAnswer> const& answer)
    {
        return [answer](hx::ErrorID error, int64_t pid) {
            std::lock_guard hold(answer->lock);
            answer->value = std::make_pair(error, pid);
        };
    }
    Value get()
    {
        std::lock_guard hold(lock);
        return value;
    }
    std::mutex lock;
    Value value;
};

class PeriodicUpdaterTest : public update_test::WithSettings {
protected:
    void SetUp() override
    {
        WithSettings::SetUp();
        ASSERT_TRUE(mRepository.ready()) << mRepository.startOutput();
        mSavedRoots
            = { hx::io::Path::mCommonApplicationStorageDirectory, hx::io::Path::mLocalApplicationStorageDirectory };
        hx::io::Path::mCommonApplicationStorageDirectory = mRoot.dir();
        hx::io::Path::mLocalApplicationStorageDirectory = mRoot.dir();
        run([this] {
            mNetwork = new ScriptedNetwork();
            mServices = std::make_unique<service::ServiceRepository>();
            SmartPtr<service::middleware::NetworkLink> const link(new SocksLink(mRepository.proxy()));
            mServices->registerType<service::UpdateServiceImpl>(
                [link](service::Service* made) { service::UpdateServiceImpl::configure(made, link); });
            mServices->registerType<service::ExecuteServiceImpl>();
            mServices->registerType(service::NetworkConnectionService::cServiceName, mNetwork.get());
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));
            mFacade->localRepo()->creator().registerType<UpdateSettings>();
            mFacade->localRepo()->creator().registerType<PeriodicUpdater>();
            mSettings = hx::smart_ptr::static_pointer_cast<UpdateSettings>(
                mFacade->instance<application::dm::Configuration>());
            mSettings->address = address("updates.xml");
        });
    }
    void TearDown() override
    {
        run([this] {
            mCounter.reset();
            if (mUpdater)
                mUpdater->onShutdownBegin();
            mUpdater = nullptr;
            mSettings = nullptr;
            mFacade.reset();
            mServices.reset();
            mNetwork = nullptr;
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mSavedRoots.first;
        hx::io::Path::mLocalApplicationStorageDirectory = mSavedRoots.second;
        WithSettings::TearDown();
    }

    void run(std::function<void()> const& body) { hx::test::runOn(mWorker, body); }
    application::dm::Url address(std::string const& description) const
    {
        return application::dm::Url(sl::Url(mRepository.url(description)));
    }

    // The description `name` on the repository, with one package per name, in that order; the
    // update service's next request reads it.
    void publish(std::vector<std::string> const& packages, std::string const& name = "updates.xml",
        std::string const& app = cRecordingApp)
    {
        std::string listed;
        for (std::string const& package : packages) {
            update_test::makeZip(mRepository.folder(), package + ".zip", { { "app.sh", app } }, "2.1.0.5");
            listed += update_test::package(
                package, package + ".zip", update_test::checksOf(mRepository.folder() / (package + ".zip")));
        }
        mRepository.put(name, update_test::description(mRepository.url(""), listed));
        forgetDescriptions();
    }
    // The update service takes a description from the download cache for a minute.
    static void forgetDescriptions() { sl::transport::DownloadManager::clearCache(); }

    // The updater as its factory makes it; its change notifications are counted from then on.
    void make()
    {
        run([this] {
            mUpdater = mFacade->createLocal_w_Name<PeriodicUpdater>(
                "PeriodicUpdater_test", cAnyVersion, vorna::COMPONENT_ROLE(vorna::guestSetup));
            mCounter = std::make_unique<ChangeCounter>();
            mUpdater->changeSignal().connect(
                mCounter.get(), &ChangeCounter::onChange, mCounter->getThreadObj()->getInfo());
        });
    }

    // The package of each entry the updater holds, in its order.
    std::vector<std::string> updates()
    {
        std::vector<std::string> names;
        run([&] {
            for (auto const& entry : mUpdater->getUpdates())
                names.push_back(fs::path(entry.mPath).parent_path().parent_path().filename().string());
        });
        return names;
    }
    bool updatesBecome(std::vector<std::string> const& expected)
    {
        return hx::test::eventually([&] { return updates() == expected; }, 60000);
    }
    int changes()
    {
        int count = 0;
        run([&] { count = mCounter->changes; });
        return count;
    }
    // searchNow's answer; none when it did not come within the bound.
    std::optional<hx::ErrorID> searchNow()
    {
        auto answer = std::make_shared<std::optional<hx::ErrorID>>();
        run([&] { mUpdater->searchNow([answer](hx::ErrorID error) { *answer = error; }); });
        return hx::test::awaitAnswer(answer, [&](auto const& action) { run(action); });
    }

    update_test::Repository mRepository;
    hx::test::TempDir mRoot;
    std::pair<std::string, std::string> mSavedRoots;
    hx::test::Worker mWorker { "model" };
    SmartPtr<ScriptedNetwork> mNetwork;
    std::unique_ptr<service::ServiceRepository> mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<UpdateSettings> mSettings;
    SmartPtr<PeriodicUpdater> mUpdater;
    std::unique_ptr<ChangeCounter> mCounter;
};

// Right after creation the updater searches; with the default period it searches again only when
// the network state, the period or the update address changes.
TEST_F(PeriodicUpdaterTest, SearchesAfterCreationThenOnlyWhenAWatchedValueChanges)
{
    publish({ "app" });
    make();
    ASSERT_TRUE(updatesBecome({ "app" }));
    EXPECT_EQ(changes(), 1);

    publish({ "app", "tool" });
    long thread = 0;
    run([&] { thread = long(::syscall(SYS_gettid)); });
    std::string const status = "/proc/self/task/" + std::to_string(thread) + "/status";
    uint64_t const before = hx::test::contextSwitchesIn(hx::test::procFile(status), true);
    // Over a 4000 ms poll and several ticks nothing the updater watches changed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    uint64_t const woke = hx::test::contextSwitchesIn(hx::test::procFile(status), true) - before;
    // The poll's one or two; a check at every tick would add five.
    EXPECT_LE(woke, 3u) << "the updater's thread woke " << woke << " times while no search was due";
    EXPECT_EQ(updates(), std::vector<std::string> { "app" });

    struct Row {
        char const* change;
        std::function<void()> apply;
        char const* description;
        std::vector<std::string> published;
    };
    std::vector<Row> const rows {
        { "connected, announced", [this] { mNetwork->become(false, true, hx::NoError); }, "updates.xml",
            { "app", "tool", "tool2" } },
        { "period, seen by the poll", [this] { mSettings->period = 86401; }, "updates.xml", { "app" } },
        { "address, seen by the poll", [this] { mSettings->address = address("other.xml"); }, "other.xml",
            { "other" } },
        { "disconnected, announced", [this] { mNetwork->become(false, false, hx::NoError); }, "other.xml",
            { "app", "other" } },
    };
    int expectedChanges = 1;
    for (Row const& row : rows) {
        publish(row.published, row.description);
        run(row.apply);
        EXPECT_TRUE(updatesBecome(row.published)) << row.change;
        EXPECT_EQ(changes(), ++expectedChanges) << row.change;
    }
    int syncs = 0;
    run([&] { syncs = mSettings->syncs; });
    EXPECT_GE(syncs, 2) << "every change check synchronises the settings";
}

// A period of 0 makes every tick search: changes of the description are found without a trigger.
TEST_F(PeriodicUpdaterTest, AZeroPeriodSearchesAtEveryTick)
{
    run([this] { mSettings->period = 0; });
    publish({ "app" });
    make();
    ASSERT_TRUE(updatesBecome({ "app" }));
    for (auto const& published : std::vector<std::vector<std::string>> { { "app", "tool" }, { "tool" }, {} }) {
        publish(published);
        EXPECT_TRUE(updatesBecome(published)) << published.size();
    }
}

// What a search reports decides the list and the notification; the caller's callback gets the error.
TEST_F(PeriodicUpdaterTest, ASearchReplacesTheListOnlyWhenItSucceeds)
{
    publish({ "app", "tool" });
    make();
    ASSERT_TRUE(updatesBecome({ "app", "tool" }));
    struct Row {
        char const* what;
        std::vector<std::string> published;
        bool fails; // the description is removed
        bool notifies;
        std::vector<std::string> expected;
    };
    std::vector<Row> const rows {
        { "the same entries", { "app", "tool" }, false, false, { "app", "tool" } },
        { "another order", { "tool", "app" }, false, true, { "tool", "app" } },
        { "no description", {}, true, false, { "tool", "app" } },
        { "an empty list", {}, false, true, {} },
        { "empty again", {}, false, false, {} },
    };
    for (Row const& row : rows) {
        if (row.fails) {
            fs::remove(mRepository.folder() / "updates.xml");
            forgetDescriptions();
        } else
            publish(row.published);
        int const before = changes();
        std::optional<hx::ErrorID> const error = searchNow();
        ASSERT_TRUE(error.has_value()) << row.what;
        EXPECT_EQ(*error != hx::NoError, row.fails) << row.what << ": " << *error;
        run([] {});
        EXPECT_EQ(changes() - before, row.notifies ? 1 : 0) << row.what;
        EXPECT_EQ(updates(), row.expected) << row.what;
        bool has = false;
        run([&] { has = mUpdater->hasUpdates(); });
        EXPECT_EQ(has, !row.expected.empty()) << row.what;
    }
}

// The schedule counts in 64 bits: a period whose milliseconds exceed 32 bits (4294968 s would wrap
// to 704 ms) still puts the next search that far ahead.
TEST_F(PeriodicUpdaterTest, APeriodBeyond32BitMillisecondsIsKept)
{
    run([this] { mSettings->period = 4294968; });
    publish({ "app" });
    make();
    ASSERT_TRUE(updatesBecome({ "app" }));
    bool elapsed = true;
    run([&] {
        mUpdater->restartUpdateIntervall();
        elapsed = mUpdater->isUpdateIntervallElapsed();
    });
    EXPECT_FALSE(elapsed);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run([&] { elapsed = mUpdater->isUpdateIntervallElapsed(); });
    EXPECT_FALSE(elapsed) << "the period wrapped";
    run([&] {
        mUpdater->resetUpdateIntervall();
        elapsed = mUpdater->isUpdateIntervallElapsed();
    });
    EXPECT_TRUE(elapsed);
}

// After shutdown a search's answer reaches nobody: the service answers a later request, and the
// earlier callback has still not been called.
TEST_F(PeriodicUpdaterTest, NoAnswerAfterShutdown)
{
    publish({ "app" });
    make();
    ASSERT_TRUE(updatesBecome({ "app" }));
    auto called = std::make_shared<bool>(false);
    auto later = std::make_shared<bool>(false);
    run([&] {
        mUpdater->searchNow([called](hx::ErrorID) { *called = true; });
        mUpdater->onShutdownBegin();
        mServices->instance<service::UpdateService>()->findApps(vorna::guestSetup, cAnyVersion,
            sl::Url(mRepository.url("updates.xml")),
            [later](hx::ErrorID, service::UpdateService::EntryPoints const&) { *later = true; });
    });
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            bool done = false;
            run([&] { done = *later; });
            return done;
        },
        60000));
    run([] {});
    bool answered = true;
    run([&] { answered = *called; });
    EXPECT_FALSE(answered);
}

// The install operations hand the entry to the execute service; the extra text follows the entry's
// start parameters directly, and the service's answer reaches the callback unchanged.
TEST_F(PeriodicUpdaterTest, InstallStartsTheEntryWithItsParameters)
{
    bool elevating = false;
    run([&] {
        elevating = hx::smart_ptr::static_pointer_cast<service::ExecuteServiceImpl>(
            mServices->instance<service::ExecuteService>())
                        ->shouldRunProcessAsAdmin();
    });
    if (elevating)
        GTEST_SKIP() << "this account would be asked for administrator rights";
    publish({ "app" });
    make();
    ASSERT_TRUE(updatesBecome({ "app" }));
    PeriodicUpdater::EntryPoint entry;
    run([&] { entry = mUpdater->getUpdates().front(); });
    ASSERT_EQ(entry.mStartParameters, "--go");
    // app.sh was packed as a plain file; the start needs an executable.
    fs::permissions(entry.mPath, fs::perms::owner_exec, fs::perm_options::add);
    fs::path const recorded = fs::path(entry.mPath).parent_path() / "args.txt";

    using Install = std::function<void(
        PeriodicUpdater&, PeriodicUpdater::EntryPoint const&, PeriodicUpdater::OnInstalled const&)>;
    struct Row {
        char const* what;
        Install install;
        std::string args; // as app.sh recorded them; the version folder comes first
    };
    std::vector<Row> const rows {
        { "as the user", [](auto& updater, auto const& e, auto const& done) { updater.installUpdates(e, done); },
            "2.1.0.5\n--go\n" },
        { "a blank before the extra text",
            [](auto& updater, auto const& e, auto const& done) {
                updater.installUpdatesAsAdminIfPossible(e, " --later", done);
            },
            "2.1.0.5\n--go\n--later\n" },
        { "no blank before the extra text",
            [](auto& updater, auto const& e, auto const& done) {
                updater.installUpdatesAsAdminIfPossible(e, "x", done);
            },
            "2.1.0.5\n--gox\n" },
    };
    for (Row const& row : rows) {
        fs::remove(recorded);
        auto answer = std::make_shared<StartAnswer>();
        run([&] { row.install(*mUpdater, entry, StartAnswer::into(answer)); });
        ASSERT_TRUE(hx::test::eventually([&] { return answer->get().has_value(); }, 30000)) << row.what;
        EXPECT_EQ(answer->get()->first, hx::NoError) << row.what;
        EXPECT_GT(answer->get()->second, 0) << row.what;
        EXPECT_TRUE(hx::test::eventually(
            [&] { return fs::exists(recorded) && hx::test::readFile(recorded) == row.args; }, 30000))
            << row.what;
    }

    PeriodicUpdater::EntryPoint missing = entry;
    missing.mPath = (mRoot.path() / "gone" / "app.sh").string();
    auto failed = std::make_shared<StartAnswer>();
    run([&] { mUpdater->installUpdates(missing, StartAnswer::into(failed)); });
    ASSERT_TRUE(hx::test::eventually([&] { return failed->get().has_value(); }, 30000));
    EXPECT_NE(failed->get()->first, hx::NoError);
    EXPECT_EQ(failed->get()->second, -1);
}

// The local computer of the remote host, with the record the test makes.
class RecordedLocalComputer : public application::dm::LocalComputer {
public:
    SmartPtr<application::dm::Computer> computer() const override { return record; }
    SmartPtr<application::dm::Computer> record;
};

// The remote host's self-update over the found update: started silently, only when its record asks
// for automatic installs; once the start is answered, the next change of the record starts it again.
// The available version is noted on the record either way, and nothing else is written there.
// The setup here is answered as soon as it starts, so the record's change from noting the version may
// come before or after that answer: the count of starts is read only once the object is idle.
TEST_F(PeriodicUpdaterTest, TheRemoteHostStartsAFoundUpdateSilentlyOnlyWhenItsRecordAsks)
{
    using application::dm::Computer;
    bool elevating = false;
    run([&] {
        elevating = hx::smart_ptr::static_pointer_cast<service::ExecuteServiceImpl>(
            mServices->instance<service::ExecuteService>())
                        ->shouldRunProcessAsAdmin();
    });
    if (elevating)
        GTEST_SKIP() << "this account would be asked for administrator rights";
    publish({ "app" }, "updates.xml", cCountingApp);
    make();
    ASSERT_TRUE(updatesBecome({ "app" }));
    PeriodicUpdater::EntryPoint entry;
    run([&] { entry = mUpdater->getUpdates().front(); });
    fs::permissions(entry.mPath, fs::perms::owner_exec, fs::perm_options::add);
    fs::path const starts = fs::path(entry.mPath).parent_path() / "starts.txt";

    for (bool automatic : { false, true }) {
        SCOPED_TRACE(automatic ? "UpdateBehaviour 0" : "no UpdateBehaviour");
        fs::remove(starts);
        application::test::UserShortcuts shortcuts;
        SmartPtr<Computer> record;
        SmartPtr<application::dm::PeriodicUpdaterForRemoteHost> remoteHost;
        run([&] {
            record = new Computer();
            record->setServices(mServices.get());
            record->setRepository(mFacade.get());
            record->setIdentity("Computer~pc7");
            record->onCreationDone();
            if (automatic)
                record->updateBehaviour(Computer::InstallAutomatically);
            SmartPtr<RecordedLocalComputer> const local(new RecordedLocalComputer());
            local->record = record;
            shortcuts.objects = { { application::dm::LocalComputer::type(), local } };
            shortcuts.updater = mUpdater;
            remoteHost = new application::dm::PeriodicUpdaterForRemoteHost();
            remoteHost->setServices(mServices.get());
            remoteHost->setRepository(&shortcuts);
            remoteHost->setIdentity(application::dm::PeriodicUpdaterForRemoteHost::type());
            remoteHost->onCreationDone();
        });
        ASSERT_TRUE(hx::test::eventually([&] {
            std::string noted;
            run([&] { noted = record->currentAvailableVersion(); });
            return noted == "2.1.0.5";
        })) << "the available version is noted on the record";
        auto const silentStarts = [&] {
            std::string const text = fs::exists(starts) ? hx::test::readFile(starts) : "";
            std::string const line = "2.1.0.5 --go /S\n";
            size_t count = 0;
            for (size_t at = 0; at < text.size(); at += line.size(), ++count)
                if (text.compare(at, line.size(), line) != 0)
                    return size_t(-1);
            return count;
        };
        if (automatic) {
            EXPECT_TRUE(
                hx::test::eventually([&] { return silentStarts() >= 1 && silentStarts() != size_t(-1); }, 30000))
                << "a silent start of the setup";
            EXPECT_TRUE(hx::test::eventually([&] {
                bool running = true;
                run([&] { running = remoteHost->isInstallRunning(); });
                return !running;
            })) << "the start was answered";
            size_t const before = silentStarts();
            run([&] { record->notifyChange(); });
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    size_t const now = silentStarts();
                    return now != size_t(-1) && now > before;
                },
                30000))
                << "a change after the answer starts the setup again";
            EXPECT_TRUE(hx::test::eventually([&] {
                bool running = true;
                run([&] { running = remoteHost->isInstallRunning(); });
                return !running;
            })) << "the second start was answered";
        }
        run([] {});
        run([&] {
            std::deque<std::string> expected = { "CurrentAvailableVersion" };
            if (automatic)
                expected.push_back("UpdateBehaviour");
            std::deque<std::string> keys;
            for (std::string const& key : record->get())
                keys.push_back(key);
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, expected);
        });
        if (!automatic) {
            EXPECT_EQ(silentStarts(), 0u) << "nothing starts without the record's consent";
        }
        run([&] {
            remoteHost->onShutdownBegin();
            remoteHost = nullptr;
            record->onShutdownBegin();
            record = nullptr;
            shortcuts.objects.clear();
            shortcuts.updater = nullptr;
        });
    }
}

} // namespace
