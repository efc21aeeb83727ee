// The hand-over of a session ID of another product generation, over the real generation switch,
// settings and execute service; the update service is a table the test fills (programs of a major
// version found while their file exists, setups offered), answering later as the real one does. Each
// program records the arguments it was started with; a setup installs its program by copying it.
#include "BrowserStandIn.h"
#include "StateHarness.h"

#include "applet/SwitchProductVersionState.h"

#include "TrayModel.h"
#include "presentation/SettingsModel.h"
#include "presentation/ShownDialogs.h"

#include "presentation/UI/MainView.h"
#include "presentation/UI/MainViewForm.h"
#include "presentation/UI/SwitchVersionView.h"

#include "ApplicationLibrary.h"
#include "Serialization.h"
#include "delegate/Task.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "process/ExecuteServiceImpl.h"
#include "threading/Post.h"
#include "time/LayerTimer.h"
#include "transport/DownloadManager.h"
#include "update/UpdateService.h"

#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using application::test::shownDialog;
using client::test::BrowserStandIn;
using client::test::ProbeState;
using client::test::StateHarness;
namespace fs = std::filesystem;

// The update service as the switch meets it. findApps answers with the programs whose file exists
// now, updateApps with the setups; both later, from this thread's queue. Downloads may be held
// until the test lets them answer.
class TableUpdateService : public ::service::UpdateService {
public:
    void findApps(vorna::COMPONENT_ROLE, vorna::VersionRange const&, sl::Url const&, Result const& callback) override
    {
        EntryPoints present;
        for (auto const& entry : programs)
            if (fs::exists(entry.mPath))
                present.push_back(entry);
        answerLater(callback, present);
    }
    void updateApps(vorna::COMPONENT_ROLE, vorna::VersionRange const&, sl::Url const&, Result const& callback) override
    {
        ++downloads;
        if (holdDownloads)
            held.push_back(callback);
        else
            answerLater(callback, setups);
    }
    void cancelUpdates() override { }
    std::pair<bool, float> estimateProgress() override { return { true, 40.0F }; }

    void releaseDownloads()
    {
        for (Result const& callback : held)
            answerLater(callback, setups);
        held.clear();
    }

    EntryPoints programs;
    EntryPoints setups;
    bool holdDownloads = false;
    int downloads = 0;

private:
    static void answerLater(Result const& callback, EntryPoints const& entries)
    {
        std::function<void()> const task = [callback, entries] { callback(hx::NoError, entries); };
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(task)));
    }
    std::vector<Result> held;
};

// The download's progress ticks on the process's timer thread, made on first use; it ends with the
// test, before the objects it reads at exit go.
struct SwitchTimerThread {
    ~SwitchTimerThread() { hx::time::LayerTimer::releaseSingleton(); }
};

class SwitchProductVersionStateTest : public SwitchTimerThread,
                                      public client::test::WithApplication,
                                      public application::test::SettingsModelTest {
protected:
    SwitchProductVersionStateTest()
        : SettingsModelTest(vorna::guest)
    {
        application::InitializeApplication();
        updates = new TableUpdateService();
        serviceRepository().registerType(::service::UpdateService::cServiceName, updates);
        serviceRepository().registerType<::service::ExecuteServiceImpl>();
        auto& creator = repository().localRepo()->creator();
        creator.registerType<dm::SwitchProductGeneration>();
        creator.registerType<client::test::TrayComputer>();
        creator.registerType<dm::ProductVersion>();
        settings->setGlobalUpdateAdress(dm::Url(sl::Url("https://updates.example/updates.xml")));
        // The programs' shared settings outlive a test within the process.
        settings->setDefaultConnectId("");
        computer = hx::smart_ptr::static_pointer_cast<client::test::TrayComputer>(
            repository().instance<dm::LocalComputer>());
        computer->membership = new client::test::TrayMembership();
        main = std::make_shared<MainView>(repository(), harness.bus(), nullptr);

        state = SwitchProductVersionState::createAndAddTo(harness.machine(), repository(), [this] { return main; });
        harness.enteredBy<SWITCH_PRODUCT_GENERATION>(*state);
        leaveDecision = harness.leavesOn<CLOSE_VIEW_EVENT>(*state, "decideToLeaveApplication");
        startScreen = harness.leavesOn<CANCEL_EVENT>(*state, "AdHoc_StartScreenState");
        endScreen = harness.leavesOn<QUIT_EVENT>(*state, "EndScreenState");
        harness.start();
        QApplication::instance()->installEventFilter(&dialogs);
    }
    ~SwitchProductVersionStateTest() override
    {
        // Nor does a kept ID reach the next test's start view.
        settings->setDefaultConnectId("");
        QApplication::instance()->removeEventFilter(&dialogs);
        harness.machine().stop();
        settle();
        main.reset();
        settle();
        computer = nullptr;
        if (SmartPtr<dm::SwitchProductGeneration> const generation
            = repository().instance<dm::SwitchProductGeneration>())
            generation->onShutdownBegin();
    }

    // A session ID that carries the major version.
    static std::string idOf(unsigned major)
    {
        return dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("48151623", major);
    }
    // The program of a major version, which records its arguments; installed now or by a setup.
    ::service::IUpdateComponent::EntryPoint program(unsigned major)
    {
        fs::path const path = mTemp.path() / ("generation" + std::to_string(major)) / "prog.sh";
        return { path.string(), vorna::VersionInfo(int32_t(major), 0, 0, 1), "--join" };
    }
    void install(unsigned major)
    {
        fs::path const path = program(major).mPath;
        fs::create_directories(path.parent_path());
        hx::test::writeFile(path,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record(major).string() + ".tmp'\nmv '" + record(major).string()
                + ".tmp' '" + record(major).string() + "'\n");
        fs::permissions(path, fs::perms(0755));
    }
    void offerProgram(unsigned major) { updates->programs.push_back(program(major)); }
    // A setup that installs the program of the major version.
    void offerSetup(unsigned major)
    {
        install(major);
        fs::path const staged = mTemp.path() / ("staged" + std::to_string(major));
        fs::rename(program(major).mPath, staged);
        fs::path const setup = mTemp.path() / ("setup" + std::to_string(major) + ".sh");
        hx::test::writeFile(setup, "#!/bin/sh\ncp '" + staged.string() + "' '" + program(major).mPath + "'\n");
        fs::permissions(setup, fs::perms(0755));
        updates->setups.push_back({ setup.string(), vorna::VersionInfo(int32_t(major), 0, 0, 1), "" });
        offerProgram(major);
    }
    fs::path record(unsigned major) const { return mTemp.path() / ("started" + std::to_string(major)); }
    std::vector<std::string> recorded(unsigned major, int ms = 20000) const
    {
        std::vector<std::string> words;
        if (!hx::test::eventually([&] { return fs::exists(record(major)); }, ms))
            return words;
        std::string const text = hx::test::readFile(record(major));
        for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
            words.push_back(text.substr(begin, end - begin));
        return words;
    }
    void switchTo(std::string const& id)
    {
        harness.post(AppEvent<SWITCH_PRODUCT_GENERATION, dm::SessionNameIdentity>::create(dm::SessionNameIdentity(id)));
    }
    // Runs the queue until the machine left the state.
    bool leftWithin(int ms)
    {
        return hx::test::eventually(
            [this] {
                harness.settle();
                return !harness.in(*state);
            },
            ms);
    }
    // The progress dialogs that were shown, with their titles.
    struct ShownDialogTitles : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                if (auto* dialog = qobject_cast<TVXbasicDialog*>(watched))
                    titles.push_back(dialog->windowTitle().toStdString());
            return false;
        }
        std::vector<std::string> titles;
    };
    std::string defaultConnectId() { return settings->getDefaultConnectId(); }
    // Long enough for a setup that would wrongly run to have installed its program.
    void settleFor(int ms)
    {
        hx::test::eventually(
            [this] {
                harness.settle();
                return false;
            },
            ms);
    }

    BrowserStandIn browser;
    SmartPtr<TableUpdateService> updates;
    SmartPtr<client::test::TrayComputer> computer;
    std::shared_ptr<MainView> main;
    StateHarness harness;
    ShownDialogTitles dialogs;
    SwitchProductVersionState* state = nullptr;
    ProbeState* leaveDecision = nullptr;
    ProbeState* startScreen = nullptr;
    ProbeState* endScreen = nullptr;
};

TEST_F(SwitchProductVersionStateTest, AnInstalledGenerationIsStartedWithTheSessionId)
{
    install(7);
    offerProgram(7);
    std::string const id = idOf(7);
    switchTo(id);
    ASSERT_TRUE(leftWithin(20000));

    EXPECT_TRUE(harness.in(*leaveDecision));
    EXPECT_EQ(harness.count(CLOSE_VIEW_EVENT), 1);
    std::vector<std::string> const arguments = recorded(7);
    ASSERT_GE(arguments.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(arguments.end() - 3, arguments.end())),
        (std::vector<std::string> { "--join", "--SessionId", id }));
    EXPECT_TRUE(dialogs.titles.empty()) << "no progress dialog";
    EXPECT_EQ(updates->downloads, 0);
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(dynamic_cast<SwitchVersionView*>(main->form()->MainStackedWidget->currentWidget()), nullptr)
        << "the page goes with the state";
}

TEST_F(SwitchProductVersionStateTest, OnlyASetupIsDownloadedRunAndThenTheSwitchFollows)
{
    offerSetup(7);
    std::string const id = idOf(7);
    switchTo(id);
    ASSERT_TRUE(leftWithin(30000));

    EXPECT_TRUE(harness.in(*leaveDecision));
    EXPECT_EQ(dialogs.titles, (std::vector<std::string> { "Nachladen notwendiger Komponenten" }));
    EXPECT_EQ(updates->downloads, 1);
    std::vector<std::string> const arguments = recorded(7);
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(arguments.back(), id);
    EXPECT_EQ(shownDialog(), nullptr) << "the progress dialog closes with the state";
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_TRUE(defaultConnectId().empty());
}

TEST_F(SwitchProductVersionStateTest, NowhereFoundTheIdIsKeptTheDownloadPageOpensAndALaterEntryStartsAfresh)
{
    install(9);
    offerProgram(9); // another generation's program answers for nothing here
    std::string const id = idOf(7);
    switchTo(id);
    ASSERT_TRUE(leftWithin(20000));

    EXPECT_TRUE(harness.in(*startScreen));
    EXPECT_EQ(harness.count(CANCEL_EVENT), 1);
    EXPECT_EQ(defaultConnectId(), id);
    ASSERT_EQ(browser.opened.size(), 1u);
    QUrlQuery const query(browser.opened.front());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("func")), QStringLiteral("startguest"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("version")), QStringLiteral("7"));
    EXPECT_EQ(dialogs.titles, (std::vector<std::string> { "Nachladen notwendiger Komponenten" }));
    EXPECT_FALSE(fs::exists(record(9)));

    // A later entry starts afresh with its own session.
    harness.row<SWITCH_PRODUCT_GENERATION>(*startScreen, *state);
    std::string const other = idOf(9);
    switchTo(other);
    ASSERT_TRUE(leftWithin(20000));
    EXPECT_TRUE(harness.in(*leaveDecision));
    std::vector<std::string> const arguments = recorded(9);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.back(), other);
}

TEST_F(SwitchProductVersionStateTest, AnAbortedDownloadKeepsTheIdAndOpensNoPage)
{
    offerSetup(7);
    updates->holdDownloads = true;
    std::string const id = idOf(7);
    switchTo(id);
    ASSERT_TRUE(harness.in(*state));
    auto* page = dynamic_cast<SwitchVersionView*>(main->form()->MainStackedWidget->currentWidget());
    EXPECT_NE(page, nullptr) << "the page is in the main window";
    EXPECT_TRUE(main->form()->pushButtonSettings->isHidden());
    TVXbasicDialog* progress = shownDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Nachladen notwendiger Komponenten"));

    application::test::answer(progress, QStringLiteral("Abbrechen"));
    harness.settle();
    EXPECT_TRUE(harness.in(*startScreen));
    EXPECT_EQ(defaultConnectId(), id);
    EXPECT_TRUE(browser.opened.empty());

    // The download's late answer finds the state gone: no setup runs.
    updates->releaseDownloads();
    settleFor(2000);
    EXPECT_TRUE(harness.in(*startScreen));
    EXPECT_FALSE(fs::exists(program(7).mPath));
    EXPECT_EQ(harness.count(CANCEL_EVENT), 1);
}

TEST_F(SwitchProductVersionStateTest, LeavingDuringTheDownloadStopsTheDialogAndDropsTheLateAnswer)
{
    offerSetup(7);
    updates->holdDownloads = true;
    switchTo(idOf(7));
    ASSERT_NE(shownDialog(), nullptr);
    harness.post(AppEvent<QUIT_EVENT>::create());
    EXPECT_TRUE(harness.in(*endScreen));
    EXPECT_EQ(shownDialog(), nullptr);

    updates->releaseDownloads();
    settleFor(2000);
    EXPECT_FALSE(fs::exists(program(7).mPath)) << "no setup ran";
    EXPECT_EQ(harness.count(CANCEL_EVENT) + harness.count(CLOSE_VIEW_EVENT), 0);
    EXPECT_TRUE(defaultConnectId().empty()) << defaultConnectId();
}

// Only an ID of eight digits reaches another program's command line; a refused switch still ends
// the state as a switch does.
TEST_F(SwitchProductVersionStateTest, ARefusedSwitchStartsNothingAndStillClosesTheView)
{
    std::string const id = "4815 623";
    unsigned const major = dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(id);
    install(major);
    offerProgram(major);
    switchTo(id);
    ASSERT_TRUE(leftWithin(20000));

    EXPECT_TRUE(harness.in(*leaveDecision));
    EXPECT_EQ(harness.count(CLOSE_VIEW_EVENT), 1);
    EXPECT_TRUE(recorded(major, 1000).empty()) << "nothing was started";
}

} // namespace
