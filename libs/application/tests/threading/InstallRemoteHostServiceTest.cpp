// The installation of the remote host over the real update service, which fetches the setup from
// the stand-in's update repository, and the real execute service, whose elevated start reaches a
// recording pkexec; the log events are read on the log-event channel.
#include "UpdateModel.h"

#include "hx_test/DebianPackage.h"

#include "domainmodel/LogEventService.h"
#include "domainmodel/computer/InstallRemoteHostService.h"

#include "delegate/CallBack.h"
#include "process/ExecuteServiceImpl.h"
#include "threading/Process.h"
#include "threading/ProcessOptions.h"
#include "vorna/ProductInfo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::InstallRemoteHostService;
using Words = std::vector<std::string>;

// What one installation reported, in order.
struct InstallSeen {
    std::vector<std::string> results;
    std::vector<int> events;
    std::vector<int> progress;
    int stops = 0;
};

// Collects the reports on the model thread.
struct InstallReports : hx::delegate::CallBack, InstallSeen {
    ~InstallReports() override { disconnect_all(); }
    void onLogEvent(application::dm::LogEvent const& event) { events.push_back(int(event.id)); }
};

class InstallRemoteHostServiceTest : public application::test::UpdateModel {
protected:
    void SetUp() override
    {
        UpdateModel::SetUp();
        run([this] {
            mReports = std::make_unique<InstallReports>();
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<application::dm::LogEventService>();
            creator.registerType<InstallRemoteHostService>();
            mFacade->instance<application::dm::LogEventService>()->mLogEvent.connect(
                mReports.get(), &InstallReports::onLogEvent);
            InstallReports* const reports = mReports.get();
            mInstall = mFacade->createLocalSingleton<InstallRemoteHostService>(
                InstallRemoteHostService::OnProgress([reports](int percent) { reports->progress.push_back(percent); }),
                InstallRemoteHostService::SetupArguments { "ACC42", "--inSession" });
            mInstall->setStopProgressCallback([reports] { ++reports->stops; });
        });
    }
    void shutDown() override
    {
        if (mInstall)
            mInstall->onShutdownBegin();
        mInstall = nullptr;
        mReports.reset();
    }

    void start()
    {
        run([this] {
            InstallReports* const reports = mReports.get();
            mInstall->start([reports](std::string const& text) { reports->results.push_back("success " + text); },
                [reports](hx::ErrorID error) { reports->results.push_back("result " + std::to_string(int(error))); });
        });
    }
    // The reports once the progress reports ended and `results` results came.
    InstallSeen settled(size_t results = 1)
    {
        InstallSeen seen;
        hx::test::eventually(
            [&] {
                run([&] {
                    seen.results = mReports->results;
                    seen.stops = mReports->stops;
                });
                return seen.stops > 0 && seen.results.size() >= results;
            },
            60000);
        // Whatever would still come has had its turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run([&] { seen = *mReports; });
        return seen;
    }
    // The commands pkexec was asked to run as administrator.
    std::vector<Words> submitted() const { return pkexec.calls(); }

    std::unique_ptr<InstallReports> mReports;
    SmartPtr<InstallRemoteHostService> mInstall;
};

std::string const cSetup = "rh-setup";

// The setup runs with administrator rights, its arguments after its start parameters and one
// blank; success gets "[]", then the result 0; no log event.
TEST_F(InstallRemoteHostServiceTest, TheSetupRunsAsAdministratorWithItsArguments)
{
    archive(cSetup, "15.0.0.1", mRecords.path() / "setup");
    publish(application::test::rolePackage(cSetup, "remoteHostSetup", "15.0", "--install", checksOf(cSetup)));
    start();
    InstallSeen const seen = settled();
    EXPECT_EQ(seen.results, (std::vector<std::string> { "success []", "result 0" }));
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(seen.stops, 1);
    ASSERT_FALSE(seen.progress.empty());
    for (int const percent : seen.progress) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    std::vector<Words> const calls = submitted();
    ASSERT_EQ(calls.size(), 1u);
    // pkexec systemd-run --unit=... --collect --quiet -- program arguments...
    ASSERT_EQ(calls[0].size(), 10u);
    EXPECT_EQ(calls[0][1], "systemd-run");
    EXPECT_EQ(std::filesystem::path(calls[0][6]).filename(), "prog.sh");
    EXPECT_TRUE(std::filesystem::exists(calls[0][6]));
    EXPECT_EQ(Words(calls[0].begin() + 7, calls[0].end()), (Words { "--install", "ACC42", "--inSession" }));
}

// The setup is the Debian package the build makes: fetched and checked into its version folder, it
// is installed with apt-get as administrator; the arguments meant for a setup program stay out.
TEST_F(InstallRemoteHostServiceTest, ThePackageIsFetchedIntoItsVersionFolderAndInstalledWithAptGet)
{
    std::string const name = "tavolux_15.0.0.1_amd64.deb";
    std::filesystem::path const package = hx::test::makeDebianPackage(mRepository.folder() / name, "15.0.0.1");
    publish("<package name=\"tavolux\" os=\"osLinux\" role=\"remoteHostSetup\" version=\"15.0.0.1\" "
            "startParams=\"\"><item local=\"$(localrepository)tavolux/$(version)/"
        + name + "\" remote=\"$(main)/" + name + "\" " + update_test::checksOf(package) + "/></package>");
    start();
    InstallSeen const seen = settled();
    EXPECT_EQ(seen.results, (std::vector<std::string> { "success []", "result 0" }));
    EXPECT_TRUE(seen.events.empty());
    // Root submits it itself, anyone else through pkexec.
    bool const root = ::geteuid() == 0;
    std::vector<Words> const calls = root ? systemdRun.calls() : submitted();
    ASSERT_EQ(calls.size(), 1u);
    if (root) {
        EXPECT_TRUE(submitted().empty());
    }
    // Below the repository root, in the folder of the version its control file gives.
    std::filesystem::path const fetched = vorna::ProductInfo::getRepositoryRoot() + "tavolux/15.0.0.1/" + name;
    Words expected { "systemd-run", "--unit=" + hx::threading::plistLabel, "--collect", "--quiet",
        "--setenv=DEBIAN_FRONTEND=noninteractive", "--", "/usr/bin/apt-get", "install", "--yes", "--no-remove", "-o",
        "Dpkg::Options::=--force-confdef", "-o", "Dpkg::Options::=--force-confold", fetched.string() };
    if (!root)
        expected.insert(expected.begin(), "pkexec");
    EXPECT_EQ(calls[0], expected);
    EXPECT_EQ(hx::test::readFile(fetched), hx::test::readFile(package));
}

// Without a setup in the description, with an archive whose bytes differ from its description, or
// with a refused authorisation, nothing runs: log event 37 (38 for the refusal) and one result.
TEST_F(InstallRemoteHostServiceTest, NoSetupAChangedArchiveOrARefusalRunNothing)
{
    struct Row {
        char const* what;
        bool setupListed;
        bool archiveChanged;
        int pkexecStatus;
        std::string result;
        int event;
        size_t submissions;
    };
    std::vector<Row> const rows {
        { "no setup listed", false, false, 0, "result 100200", 37, 0 },
        { "a changed archive", true, true, 0, "result 100200", 37, 0 },
        { "the authorisation refused", true, false, 126, "result 100505", 38, 1 },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        std::string const name = cSetup + std::to_string(&row - rows.data());
        archive(name, "15.0.0.1", mRecords.path() / name);
        std::string const checks = checksOf(name);
        if (row.archiveChanged)
            archive(name, "15.0.0.2", mRecords.path() / name);
        publish(application::test::rolePackage(
            name, row.setupListed ? "remoteHostSetup" : "guestSetup", "15.0", "--install", checks));
        pkexec.answer(row.pkexecStatus);
        pkexec.forget();
        run([this] { static_cast<InstallSeen&>(*mReports) = InstallSeen(); });
        start();
        InstallSeen const seen = settled();
        EXPECT_EQ(seen.results, std::vector<std::string> { row.result });
        EXPECT_EQ(seen.events, std::vector<int> { row.event });
        EXPECT_EQ(seen.stops, 1);
        EXPECT_EQ(submitted().size(), row.submissions);
    }
}

// A cancel writes event 35 and reports 100202 at once; the end of the cancelled download adds no
// second result and runs nothing.
TEST_F(InstallRemoteHostServiceTest, ACancelReportsOnceAndRunsNothing)
{
    archive(cSetup, "15.0.0.1", mRecords.path() / "setup");
    publish(application::test::rolePackage(cSetup, "remoteHostSetup", "15.0", "--install", checksOf(cSetup)));
    std::vector<std::string> atOnce;
    std::vector<int> eventsAtOnce;
    run([&] {
        InstallReports* const reports = mReports.get();
        mInstall->start([reports](std::string const& text) { reports->results.push_back("success " + text); },
            [reports](hx::ErrorID error) { reports->results.push_back("result " + std::to_string(int(error))); });
        mInstall->cancelDownload();
        atOnce = reports->results;
    });
    EXPECT_EQ(atOnce, std::vector<std::string> { "result 100202" });
    InstallSeen const seen = settled();
    EXPECT_EQ(seen.results, std::vector<std::string> { "result 100202" });
    EXPECT_EQ(seen.events, std::vector<int> { 35 });
    EXPECT_EQ(seen.stops, 1);
    EXPECT_TRUE(submitted().empty());
}

// The elevated start splits its command line at blanks: an argument that would not stay one word
// there fails the start at once with 100518, and nothing is fetched or run.
TEST_F(InstallRemoteHostServiceTest, AnArgumentThatWouldNotStayOneWordRunsNothing)
{
    archive(cSetup, "15.0.0.1", mRecords.path() / "setup");
    publish(application::test::rolePackage(cSetup, "remoteHostSetup", "15.0", "--install", checksOf(cSetup)));
    for (InstallRemoteHostService::SetupArguments const& arguments :
        { InstallRemoteHostService::SetupArguments { "ACC 42" },
            InstallRemoteHostService::SetupArguments { "ACC42", "" },
            InstallRemoteHostService::SetupArguments { "ACC42 " } }) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        run([&] {
            static_cast<InstallSeen&>(*mReports) = InstallSeen();
            mInstall->set(arguments);
        });
        start();
        // Whatever would still come has had its turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        InstallSeen seen;
        run([&] { seen = *mReports; });
        EXPECT_EQ(seen.results, std::vector<std::string> { "result 100518" });
        EXPECT_TRUE(seen.progress.empty());
        EXPECT_TRUE(submitted().empty());
    }
}

// What the administrator start below was asked and answered.
struct AdminStartSeen {
    std::vector<uint32_t> limits;
    std::vector<hx::ErrorID> errors;
    std::vector<int64_t> processIds;
    std::vector<std::chrono::steady_clock::duration> waited;
};

// An administrator start that waits for the started program up to the limit it is given, as the
// installation counts on. The elevated start of this platform answers once the service manager has
// the program, so no limit passes there; this one starts the program as ourselves through the real
// start for an account, whose wait is the one the elevated start goes through.
class WaitingAdminStart : public service::ExecuteServiceImpl {
public:
    void runAsAdmin(std::string const& executable, std::string const& commandLine,
        service::SystemAccount const& account, hx::threading::LOGON_SESSION_ID session,
        hx::threading::APPLICATION_CREATION_FLAGS flags, OnResult const& onResult, uint32_t timeLimitMs) override
    {
        auto const asked = std::chrono::steady_clock::now();
        std::shared_ptr<Record> const record = mRecord;
        {
            std::lock_guard hold(record->lock);
            record->seen.limits.push_back(timeLimitMs);
        }
        runAs(
            executable, commandLine, account, session, flags, hx::threading::ElevationTypeDefault,
            [record, asked, onResult](hx::ErrorID error, int64_t processId) {
                {
                    std::lock_guard hold(record->lock);
                    record->seen.errors.push_back(error);
                    record->seen.processIds.push_back(processId);
                    record->seen.waited.push_back(std::chrono::steady_clock::now() - asked);
                }
                onResult(error, processId);
            },
            timeLimitMs);
    }
    // Takes what was seen so far, and forgets it.
    AdminStartSeen take()
    {
        std::lock_guard hold(mRecord->lock);
        AdminStartSeen seen = mRecord->seen;
        mRecord->seen = AdminStartSeen();
        return seen;
    }

private:
    // The answers come on a pool thread.
    struct Record {
        std::mutex lock;
        AdminStartSeen seen;
    };
    std::shared_ptr<Record> const mRecord = std::make_shared<Record>();
};

class InstallWaitLimitTest : public InstallRemoteHostServiceTest {
protected:
    void registerExecuteService() override { mServices->registerType<WaitingAdminStart>(); }
    WaitingAdminStart& adminStart()
    {
        SmartPtr<service::ExecuteService> execute;
        run([&] { execute = mServices->instance<service::ExecuteService>(); });
        return static_cast<WaitingAdminStart&>(*execute);
    }
};

// The setup's wait limit is 600000 ms unless a test sets another. A setup that ends within the
// limit succeeds; one still running when it passes fails once, with event 38 and 100505, and is
// left running.
TEST_F(InstallWaitLimitTest, TheSetupFailsOnceWhenItOutlastsTheWaitLimit)
{
    struct Row {
        char const* what;
        uint32_t setLimit; // 0: the default stays
        char const* then;
        uint32_t limit;
        std::vector<std::string> results;
        std::vector<int> events;
    };
    std::vector<Row> const rows {
        { "the default limit, a setup that ends", 0, "", 600000, { "success []", "result 0" }, {} },
        { "a set limit, a setup that ends within it", 20000, "", 20000, { "success []", "result 0" }, {} },
        { "a set limit, a setup that outlasts it", 300, "exec sleep 120", 300, { "result 100505" }, { 38 } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        std::string const name = cSetup + std::to_string(&row - rows.data());
        std::filesystem::path const record = mRecords.path() / name;
        archive(name, "15.0.0.1", record, row.then);
        publish(application::test::rolePackage(name, "remoteHostSetup", "15.0", "--install", checksOf(name)));
        run([this, &row] {
            static_cast<InstallSeen&>(*mReports) = InstallSeen();
            if (row.setLimit > 0)
                mInstall->setSetupWaitLimit(row.setLimit);
        });
        start();
        InstallSeen const seen = settled();
        EXPECT_EQ(seen.results, row.results);
        EXPECT_EQ(seen.events, row.events);
        EXPECT_EQ(seen.stops, 1);
        EXPECT_EQ(recorded(record), (Words { "--install", "ACC42", "--inSession" })) << "the setup ran";
        AdminStartSeen const started = adminStart().take();
        ASSERT_EQ(started.limits, std::vector<uint32_t> { row.limit });
        ASSERT_EQ(started.errors.size(), 1u);
        ASSERT_GT(started.processIds[0], 0);
        pid_t const setup = pid_t(started.processIds[0]);
        if (row.events.empty()) {
            EXPECT_EQ(started.errors[0], hx::NoError);
            EXPECT_TRUE(hx::test::processGone(setup));
            continue;
        }
        EXPECT_EQ(started.errors[0], hx::sl_TimeOut);
        EXPECT_GE(started.waited[0], std::chrono::milliseconds(row.limit));
        EXPECT_FALSE(hx::test::processGone(setup)) << "the setup is not stopped";
        ::kill(setup, SIGKILL);
        EXPECT_EQ(::waitpid(setup, nullptr, 0), setup);
        EXPECT_EQ(hx::test::processState(setup), 0) << "nothing of the setup is left";
    }
}

// An update service whose download has not ended yet and whose progress estimate the test sets.
class UnfinishedDownload : public service::UpdateService {
public:
    void findApps(vorna::COMPONENT_ROLE, vorna::VersionRange const&, sl::Url const&, Result const&) override { }
    void updateApps(vorna::COMPONENT_ROLE, vorna::VersionRange const&, sl::Url const&, Result const&) override { }
    void cancelUpdates() override { }
    std::pair<bool, float> estimateProgress() override { return { true, percent }; }

    float percent = 0;
};

class InstallProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::runOn(mWorker, [this] {
            mServices = std::make_unique<service::ServiceRepository>();
            mDownload = new UnfinishedDownload();
            mServices->registerType(service::UpdateService::cServiceName, mDownload);
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<application::test::UpdateAddressSettings>();
            creator.registerType<application::dm::LogEventService>();
            creator.registerType<InstallRemoteHostService>();
            mInstall = mFacade->createLocalSingleton<InstallRemoteHostService>(
                InstallRemoteHostService::OnProgress([this](int percent) { mProgress.push_back(percent); }),
                InstallRemoteHostService::SetupArguments());
            mInstall->setStopProgressCallback([this] { ++mStops; });
        });
    }
    void TearDown() override
    {
        hx::test::runOn(mWorker, [this] {
            if (mInstall)
                mInstall->onShutdownBegin();
            mInstall = nullptr;
            mFacade.reset();
            mDownload = nullptr;
            mServices.reset();
        });
    }
    int lastProgress()
    {
        int last = -1;
        hx::test::runOn(mWorker, [&] { last = mProgress.empty() ? -1 : mProgress.back(); });
        return last;
    }

    hx::test::Worker mWorker { "model" };
    std::unique_ptr<service::ServiceRepository> mServices;
    SmartPtr<UnfinishedDownload> mDownload;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<InstallRemoteHostService> mInstall;
    std::vector<int> mProgress;
    int mStops = 0;
};

// The progress is reported every second in whole percent, cut toward zero; at shutdown the
// progress reports end and the stop-progress callback runs once.
TEST_F(InstallProgressTest, ProgressIsReportedInWholePercentCutTowardZero)
{
    hx::test::runOn(mWorker, [this] {
        mDownload->percent = 37.9f;
        mInstall->start([](std::string const&) {}, [](hx::ErrorID) {});
    });
    struct Row {
        float estimate;
        int reported;
    };
    for (Row const row : { Row { 37.9f, 37 }, Row { 99.99f, 99 }, Row { 0.5f, 0 }, Row { 100.0f, 100 } }) {
        hx::test::runOn(mWorker, [&] { mDownload->percent = row.estimate; });
        EXPECT_TRUE(hx::test::eventually([&] { return lastProgress() == row.reported; }, 5000)) << row.estimate;
    }
    hx::test::runOn(mWorker, [this] { mInstall->onShutdownBegin(); });
    hx::test::runOn(mWorker, [] {});
    int stops = 0;
    hx::test::runOn(mWorker, [&] { stops = mStops; });
    EXPECT_EQ(stops, 1);
}

} // namespace
