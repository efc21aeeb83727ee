#include "E2eWorld.h"
#include "E2eStep.h"
#include "E2eTrayIcon.h"

#include "encrypt.h"

#include "hx_test/CreationWatch.h"
#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/UiChecks.h"

#include "domainmodel/UrlValues.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"

#include "threading/unix/Spawn.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Mode 0755: the test user can enter and read what root made, but not write there.
constexpr fs::perms cOpenFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
    | fs::perms::others_read | fs::perms::others_exec;

std::string ownLoopbackHost()
{
    std::random_device seed;
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(seed)) + "." + std::to_string(part(seed)) + "." + std::to_string(part(seed));
}

// The root side is told this id as the console user, so it has to be the user the program runs as.
// A system without the named entry gets the fixed number.
uid_t testUserId()
{
    passwd const* const entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

} // namespace

// Output and errors share one descriptor and so one file, in the order they were written. The
// parent closes its own copy once the child is spawned.
BackgroundProcess::BackgroundProcess(std::vector<std::string> const& command, fs::path const& output)
{
    int const out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    hx::threading::unix_tools::SpawnRequest request;
    request.arguments = command;
    request.stdOut = out;
    request.stdErr = out;
    mPid = hx::threading::unix_tools::spawnChild(request);
    if (out >= 0)
        ::close(out);
}

BackgroundProcess::~BackgroundProcess()
{
    if (mPid > 0)
        terminate();
}

// Polls for the end for up to 30 s, then kills and waits without a limit, so the child is reaped
// on both paths and no zombie stays behind.
int BackgroundProcess::terminate()
{
    if (mPid <= 0)
        return -1;
    ::kill(mPid, SIGTERM);
    int status = 0;
    bool const ended = hx::test::eventually(
        [&] { return hx::threading::unix_tools::waitForChild(mPid, &status, true) == mPid; }, 30000);
    if (!ended) {
        ::kill(mPid, SIGKILL);
        hx::threading::unix_tools::waitForChild(mPid, &status, false);
    }
    // Forgetting the pid makes a second call answer -1 and the destructor do nothing, so a number
    // the system may have reused gets no signal.
    mPid = -1;
    if (!ended)
        return -1;
    // A normal exit gives its own code; an end by SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

E2eWorld::E2eWorld(std::vector<std::pair<std::string, std::string>> standIn, ServiceManager manager)
    : mStandInSettings(std::move(standIn))
    , mServiceManager(manager)
{
    // Comes first in the body, because processes already there when it takes its snapshot are not
    // counted as started by the test.
    watchWhatTheTestStarts();
    if (::geteuid() != 0) {
        fail("the gateway takes port 443, the root service and the test user need root");
        return;
    }
    if (mPeer.firstLine() != "alone") {
        fail("the test peer did not start: " + mPeer.firstLine());
        return;
    }
    // Recorded by hand: the peer is a member, made before this body and so before the snapshot
    // above.
    started(mPeer.pid(), "the test peer");
    // Opens each folder from the leaf up to the world's own: for /tmp/x/shared/Tavolux that is the
    // leaf, /tmp/x/shared and /tmp/x. The walk stops at /tmp, whose mode stays as it is. One
    // closed folder on the way would keep the test user out of everything below it.
    for (fs::path const& folder : { runtimeFolder(), sharedFolder() / "Tavolux" }) {
        fs::create_directories(folder);
        for (fs::path at = folder; at != mMachine.path().parent_path(); at = at.parent_path())
            fs::permissions(at, cOpenFolder);
    }
    prepareStubs();
    startStandIn();
    // The helpers return nothing; a failure inside them shows only in mProblem, so it is looked at
    // before the next part builds on them.
    if (!mProblem.empty())
        return;
    giveTheProgramItsServer();
    startRootService();
    if (!mProblem.empty())
        return;
    mDesktop = std::make_unique<hx::test::UiSession>();
    if (!mDesktop->problem().empty()) {
        fail(mDesktop->problem());
        return;
    }
    hx::test::failCasesOnUnfitTexts(*mDesktop);
    if (std::string const why = mDesktop->reachable(HX_PROGRAM_DIR "tvx_client"); !why.empty()) {
        fail(why);
        return;
    }
    if (std::string const why = mDesktop->useTray(hx::test::UiSession::Tray::xembed); !why.empty()) {
        fail(why);
        return;
    }
    // These folders are made by root inside the user's home and file folder, so they have to exist
    // before those are lent below.
    fs::create_directories(autostartFolder());
    fs::permissions(autostartFolder(), fs::perms::owner_all);
    fs::create_directories(programLogs());
    fs::permissions(mStubs.folder(), cOpenFolder);
    // The desktop's own folder (its home's parent), its display's lock and socket folder and the
    // folder of the test's display cookies are the test's too.
    mAudit.run().allow(mDesktop->home().parent_path());
    // Takes the number after the colon: display ":7" gives /tmp/.X7-lock.
    mAudit.run().allow("/tmp/.X" + mDesktop->display().substr(mDesktop->display().find(':') + 1) + "-lock");
    mAudit.run().allow("/tmp/.X11-unix");
    mAudit.run().allow(hx::test::displayAuthority().parent_path());
    if (!mDesktop->lend(mDesktop->home()) || !mDesktop->lend(mUserFiles.path()) || !mDesktop->lend(mStubs.folder())) {
        fail("the test user's folders could not be lent");
        return;
    }
    startSupporter();
}

E2eWorld::~E2eWorld()
{
    if (mPeer.firstLine() == "alone")
        mPeer.call("model-stop");
    if (mRootService) {
        // An end by signal would come back as 128 or more and a hang as -1, so 0 proves that the
        // service handled SIGTERM itself.
        int const exit = mRootService->terminate();
        EXPECT_EQ(exit, 0) << "the root service's end on SIGTERM\n"
                           << hx::test::readFile(mMachine.path() / "root-service.out");
    }
    // The callbacks given to the audit read mStubs, which is destroyed before mAudit; they must
    // not be called from here on.
    mAudit.run().stopWatchingStarted();
    // The files while the folders are there; the processes and stray files at the audit's end.
    std::vector<fs::path> folders { mMachine.path(), mUserFiles.path(), E2eStep::folder() };
    if (mDesktop)
        folders.push_back(mDesktop->home());
    if (mGateway && mGateway->mServer.started())
        folders.push_back(standInFolder());
    mAudit.finish(folders);
}

// What the test starts itself (the desktop, the VNC viewers, the file manager, the stand-in's start
// script, chromium) and what left its parent but carries this run's mark (the stand-in's servers,
// started with setsid). The processes there before are not this world's.
void E2eWorld::watchWhatTheTestStarts()
{
    // Without HX_TEST_RUN the mark is empty, and only direct children of the test are recognised.
    std::string const mark = std::getenv("HX_TEST_RUN") ? std::string("HX_TEST_RUN=") + std::getenv("HX_TEST_RUN") : "";
    // Shared, because the callback goes on using the set after this function has returned.
    auto judged = std::make_shared<std::set<long>>();
    for (hx::test::ProcessEntry const& process : hx::test::processTable())
        judged->insert(process.pid);
    long const self = ::getpid();
    mAudit.run().watchStarted(
        [judged, mark, self] {
            std::vector<long> ours;
            for (hx::test::ProcessEntry const& process : hx::test::processTable()) {
                // insert() tells whether the pid is new, so each process is judged once, at first
                // sight, and reported at most once.
                if (process.pid == self || !judged->insert(process.pid).second)
                    continue;
                bool marked = false;
                if (!mark.empty() && process.parent != self) {
                    std::string const environment
                        = hx::test::procFile("/proc/" + std::to_string(process.pid) + "/environ");
                    // Entries in environ are separated by zero bytes, and the mark has to fill a
                    // whole entry. With the mark HX_TEST_RUN=7, neither HX_TEST_RUN=71 nor
                    // OLD_HX_TEST_RUN=7 counts; the search then goes on one character further.
                    for (size_t at = environment.find(mark); at != std::string::npos && !marked;
                         at = environment.find(mark, at + 1))
                        marked = (at == 0 || environment[at - 1] == '\0')
                            && (at + mark.size() == environment.size() || environment[at + mark.size()] == '\0');
                }
                if (process.parent == self || marked)
                    ours.push_back(process.pid);
            }
            return ours;
        },
        "started by the test");
}

void E2eWorld::configuresTheRemoteHost(
    std::string const& accessPassword, std::string const& settingsPassword, fs::path const& rootFolder)
{
    mAudit.run().addSecret(accessPassword);
    mAudit.run().addSecret(settingsPassword);
    fs::path const remoteHostFile = sharedFolder() / "Tavolux" / "tavolux client.ini";
    // Scrambled with its fixed seed, it would read back as the password wherever it went.
    mAudit.keptScrambled(hx::encrypt(accessPassword, application::dm::Configuration_w_Qt::cComputerAccessPasswordSeed),
        { remoteHostFile });
    mAudit.searchAtTheEnd(rootFolder);
    // Runs after this call has returned, hence the copies of the path and both passwords.
    mAudit.checkAtTheEnd([this, remoteHostFile, accessPassword, settingsPassword] {
        mAudit.checkPasswordStores(remoteHostFile, accessPassword, settingsPassword);
    });
}

// Follows the desktop's environment as the program would: XDG_CONFIG_HOME=/x/conf gives
// /x/conf/Tavolux below it, the 16 skipped characters being the name and its equals sign. Without
// that setting it is .config in the home. Needs a desktop.
fs::path E2eWorld::userSettingsFile() const
{
    for (std::string const& setting : mDesktop->environment())
        if (setting.rfind("XDG_CONFIG_HOME=", 0) == 0)
            return fs::path(setting.substr(16)) / "Tavolux" / "tavolux client.ini";
    return mDesktop->home() / ".config" / "Tavolux" / "tavolux client.ini";
}

fs::path E2eWorld::machineSecretsFile() const
{
    return sharedFolder() / "Tavolux" / "vorna-secrets.ini";
}

// Derived from the accounts file, which lies directly in the run folder. Needs a started gateway:
// the pointer is not checked, and at() throws when the setting is missing.
fs::path E2eWorld::standInFolder() const
{
    return fs::path(mGateway->mServer.settings.at("DEVSERVER_ACCOUNTS_FILE")).parent_path();
}

void E2eWorld::started(pid_t pid, std::string const& what)
{
    mStarted.push_back(pid);
    mAudit.run().recordProcess(pid, what);
}

// The stand-ins of the desktop's opener and the system's service tools. What pkexec is given runs
// as root with the root service's folders and console user, as an installed copy's would.
void E2eWorld::prepareStubs()
{
    mStubs.answer("xdg-open");
    // In recorded mode neither tool reaches the system's service manager; the calls end at the
    // stubs.
    if (mServiceManager == ServiceManager::recorded) {
        mStubs.answer("systemctl");
        mStubs.detach("systemd-run");
    } else {
        // The world has a network of its own (the stand-in on its loopback): the system's service
        // manager runs the units it is given there, as a machine's would run them in its one network.
        fs::path const wrapper = mStubs.folder() / "systemd-run";
        hx::test::writeFile(wrapper,
            "#!/bin/sh\nexec /usr/bin/systemd-run --property=NetworkNamespacePath=/proc/" + std::to_string(::getpid())
                + "/ns/net \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    // Root's home and settings lie in the world too: nothing of the run lands in the machine's /root.
    fs::path const rootHome = mMachine.path() / "root-home";
    mStubs.elevate("pkexec",
        { "HX_RUNTIME_DIR=" + runtimeFolder().string(), "HX_SHARED_DATA_DIR=" + sharedFolder().string(),
            "HX_CONSOLE_UID=" + std::to_string(testUserId()), "HOME=" + rootHome.string(),
            "XDG_CONFIG_HOME=" + (rootHome / ".config").string(),
            "XDG_DATA_HOME=" + (rootHome / ".local/share").string() });
    // Asked again whenever the audit looks, since stubs start processes throughout the flow.
    mAudit.run().watchStarted([this] { return mStubs.started(); }, "started by a stand-in");
    for (fs::path const& own :
        { mMachine.path(), mUserFiles.path(), mStubs.folder(), mServerPorts.path(), mTunnelPorts.path() })
        mAudit.run().allow(own);
}

// Static because it runs while the members are still being initialised: it sets up root's home for
// mRootHome and needs nothing but mMachine, which is declared before it.
fs::path E2eWorld::madeFolder(fs::path const& folder)
{
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

// Keeps the first reason; later ones are mostly its consequences and would hide it.
void E2eWorld::fail(std::string const& why)
{
    if (mProblem.empty())
        mProblem = why;
}

void E2eWorld::startStandIn()
{
    // Chosen before the settings are put together, and used again by startProgram() for the
    // gateway address.
    mHost = ownLoopbackHost();
    std::vector<std::pair<std::string, std::string>> settings { { "DEVSERVER_HOST", mHost },
        { "DEVSERVER_SSH_PORT", "443" }, { "DEVSERVER_RPC_PORT", "8123" }, { "DEVSERVER_WEB_PORT", "8080" } };
    // A given setting replaces the default of the same name and is added otherwise:
    // DEVSERVER_SSH_PORT with 2222 takes the place of 443, so no name from the defaults appears
    // twice.
    for (std::pair<std::string, std::string> const& given : mStandInSettings) {
        auto const same
            = std::find_if(settings.begin(), settings.end(), [&](auto const& own) { return own.first == given.first; });
        if (same != settings.end())
            same->second = given.second;
        else
            settings.push_back(given);
    }
    mGateway = std::make_unique<hx::test::GatewaySocks>(settings);
    if (!mGateway->mServer.started()) {
        fail("the stand-in did not start: " + mGateway->mServer.startOutput());
        return;
    }
    // Kept as a member: the seeded account is reached through this login again in
    // giveTheAccountItsEndPage().
    mLogin = std::make_unique<application::test::FacadeSide>(*mGateway);
    if (!mLogin->connected) {
        fail("no connection to the stand-in for the supporter's login");
        return;
    }
    // The stand-in's servers left their start script's process group: recorded by their pid file.
    if (std::string const pid = hx::test::readFile(standInFolder() / "devserver.pid"); std::atoi(pid.c_str()) > 0)
        mAudit.run().recordProcess(std::atoi(pid.c_str()), "the stand-in");
    // The seeded password becomes a secret of the run that may stand in the accounts file alone.
    fs::path const accounts = server().settings["DEVSERVER_ACCOUNTS_FILE"];
    mAudit.run().addSecret(application::test::withoutLineEnd(
                               application::test::jqOutput(".accounts[0].password", hx::test::readFile(accounts))),
        { accounts });
    mNumber = application::test::seedCompanyAccount(*mLogin, mGateway->mServer, mAccount);
    if (mNumber.empty()) {
        fail("the supporter's company account was not made");
        return;
    }
    giveTheAccountItsEndPage();
}

// Set before the supporter's model loads the account, and awaited in the stand-in's store: the
// sessions the supporter opens carry it to the customer.
void E2eWorld::giveTheAccountItsEndPage()
{
    mEndPage = "http://" + server().settings["DEVSERVER_WEB"] + "/ende";
    // Takes the object the login kept last, which is the company account only directly after
    // seeding. Keeping something else in between would break the cast.
    mLogin->client.run([&] {
        auto const account = hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(mLogin->kept.back());
        account->guestFinishSplashScreen(
            application::dm::SplashScreenUrlValue(sl::Url(mEndPage), hx::Point { 640, 480 }, 1));
    });
    if (!hx::test::eventually([&] {
            return application::test::standInEntry(rpc(), mAccount).find("\"GuestEndSplashScreen\"")
                != std::string::npos;
        }))
        fail("the company account's end page did not reach the stand-in: "
            + application::test::standInEntry(rpc(), mAccount));
}

// The machine's settings name the gateway's files, as an installation's do; the files are the
// test user's own, owner-only, as ssh wants them.
void E2eWorld::giveTheProgramItsServer()
{
    // Lies in the user's files, which the constructor lends later, so the copies made here become
    // readable to the test user with them.
    fs::path const keys = mUserFiles.path() / "gateway";
    fs::create_directories(keys);
    fs::copy_file(server()["SSH_KEY"], keys / "client_key");
    // Through the stand-in's HTTP tunnel service ssh meets the gateway on a local port.
    std::string const known = hx::test::readFile(server()["KNOWN_HOSTS"]);
    hx::test::writeFile(
        keys / "known_hosts", known.substr(0, known.find(' ')) + ",[127.0.0.1]:*" + known.substr(known.find(' ')));
    fs::copy_file(server()["CA"], keys / "ca.pem");
    for (char const* name : { "client_key", "known_hosts" })
        fs::permissions(keys / name, fs::perms::owner_read | fs::perms::owner_write);
    hx::test::writeFile(sharedFolder() / "Tavolux" / "vorna.ini",
        "[General]\ngatewayClientKeyFile=" + (keys / "client_key").string() + "\ngatewayHostKeyFile="
            + (keys / "known_hosts").string() + "\ngatewayTunnelCAFile=" + (keys / "ca.pem").string() + "\n");
    // Written by root but read by the program as the test user, hence readable to everyone.
    fs::permissions(sharedFolder() / "Tavolux" / "vorna.ini",
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

void E2eWorld::startRootService()
{
    fs::path const socketFolder = runtimeFolder() / "Tavolux";
    fs::create_directories(socketFolder);
    fs::permissions(socketFolder, cOpenFolder);
    // The watch stands before the service is started; set up afterwards, it could miss the
    // socket's creation and wait in vain.
    hx::test::CreationWatch socket(socketFolder, "service.sock", mMachine.path() / "socket-events");
    if (!socket.watching()) {
        fail("inotifywait does not watch " + socketFolder.string() + ": " + socket.said());
        return;
    }
    fs::path const logs = mMachine.path() / "root-logs";
    fs::create_directories(logs);
    // The variables of the desktop session are taken out, so the service starts without a display,
    // and the HX_ folders point into the world. As env replaces itself with the program, the
    // recorded pid is the service's own and SIGTERM reaches it directly.
    mRootService = std::make_unique<BackgroundProcess>(
        std::vector<std::string> { "env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "XDG_RUNTIME_DIR",
            "HX_RUNTIME_DIR=" + runtimeFolder().string(), "HX_SHARED_DATA_DIR=" + sharedFolder().string(),
            "HX_CONSOLE_UID=" + std::to_string(testUserId()), HX_PROGRAM_DIR "tvx_client", "--startPrivilege", "0",
            "--enableLog", "2", "32", "--sessionLogPath", logs.string() },
        mMachine.path() / "root-service.out");
    if (mRootService->pid() <= 0) {
        fail("the root service did not start");
        return;
    }
    started(mRootService->pid(), "the root service");
    // A pid only proves that the spawn worked; the socket shows that the service is ready, and its
    // output explains a timeout after 60 s.
    if (!socket.made(60000))
        fail("the root service made no socket: " + hx::test::readFile(mMachine.path() / "root-service.out"));
}

void E2eWorld::startSupporter()
{
    std::string const started = application::test::startPeerModel(mPeer, mGateway->mPort, rpc());
    if (started.empty()) {
        fail("the supporter's model did not start");
        return;
    }
    // Only an answer starting with "result " is a success; anything else is passed on as the
    // reason. Both arguments are encoded to travel in one command line.
    std::string const published = application::test::peerOutcome(mPeer.call(
        "supporter-publish " + hx::test::TestPeer::encode(mAccount) + " " + hx::test::TestPeer::encode(mNumber)));
    if (published.rfind("result ", 0) != 0)
        fail("the supporter was not published: " + published);
}

fs::path E2eWorld::autostartFolder() const
{
    return mDesktop->home() / ".config" / "autostart";
}

std::unique_ptr<hx::test::UiProgram> E2eWorld::startProgram(std::vector<std::string> const& options)
{
    // The stubs lead the path, so with PATH=/usr/bin the program searches the stub folder first
    // and /usr/bin after it.
    std::string path = mStubs.folder().string();
    for (std::string const& setting : mDesktop->environment())
        if (setting.rfind("PATH=", 0) == 0)
            path += ":" + setting.substr(5);
    // Still unchanged means the desktop's environment has no PATH; the usual folders are added, as
    // the stubs alone would not do.
    if (path == mStubs.folder().string())
        path += ":/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> command { "env", "PATH=" + path, "HX_RUNTIME_DIR=" + runtimeFolder().string(),
        "HX_SHARED_DATA_DIR=" + sharedFolder().string(), HX_PROGRAM_DIR "tvx_client", "--gateway",
        server()["SSH_USER"] + "@" + mHost, "--enableLog", "2", "32", "--sessionLogPath", programLogs().string() };
    // The caller's options come after the fixed ones. Each call starts another run, and all runs
    // log to the same folder.
    command.insert(command.end(), options.begin(), options.end());
    std::unique_ptr<hx::test::UiProgram> program = mDesktop->start(command, hx::test::Ending::OnTerm);
    if (program)
        started(program->pid(), "the program");
    return program;
}

namespace {

// The error code keeps a folder that does not exist from throwing: the text is empty then. Files
// come in the order the directory gives them, not by name or time.
std::string filesBelow(fs::path const& folder)
{
    std::string all;
    std::error_code error;
    for (auto const& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            all += hx::test::readFile(entry.path());
    return all;
}

} // namespace

std::string E2eWorld::programLog() const
{
    return filesBelow(programLogs());
}

// Joins the log files with the captured output, since an early failure may show only in the
// latter.
std::string E2eWorld::rootServiceLog() const
{
    return filesBelow(mMachine.path() / "root-logs") + hx::test::readFile(mMachine.path() / "root-service.out");
}

std::string E2eWorld::awaitWindow(std::string const& title, int ms) const
{
    std::string id;
    // Each try overwrites id, so after a timeout it holds the empty answer of the last look.
    hx::test::eventually([&] { return !(id = mDesktop->windowId(title)).empty(); }, ms);
    return id;
}

bool E2eWorld::trayIconShown() const
{
    return !trayIconWindow(mDesktop->display()).empty();
}

// Takes a new snapshot on each call; earlier results do not follow the screen.
std::vector<hx::test::AccessibleItem> E2eWorld::shownItems() const
{
    std::vector<hx::test::AccessibleItem> shown;
    for (hx::test::AccessibleItem const& item : mDesktop->accessible())
        if (item.showing)
            shown.push_back(item);
    return shown;
}

} // namespace e2e
