// The world of one end-to-end flow: the local stand-in with its gateway on 443 of a loopback
// address of its own (the program's fixed JSON-RPC and alive-check ports behind it), the root
// service (`tvx_client --startPrivilege 0`, as root, waited for by its socket), a desktop under
// trayer (hx_test/UiSession.h) on which the program runs as the test user, and the scripted
// supporter (testpeer) with its own domain model, logged in through the stand-in's seeded
// supporter account. Everything it started ends with it; the root service by SIGTERM.
//
// `problem()` says why the world cannot be used (no root, no desktop, a part that did not come
// up); the flows turn it into a skip, or a failure in CI (HX_UI_READY). Made and used on the
// test's thread.
#pragma once

#include "E2eAudit.h"

#include "threading/StandInFixtures.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Processes.h"
#include "hx_test/RecordingStubs.h"
#include "hx_test/TestPeer.h"
#include "hx_test/UiSession.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

// A program of the world run in the background as this user (root), its output and errors in a
// file; ended by SIGTERM.
class BackgroundProcess {
public:
    BackgroundProcess(std::vector<std::string> const& command, std::filesystem::path const& output);
    ~BackgroundProcess();
    BackgroundProcess(BackgroundProcess const&) = delete;
    BackgroundProcess& operator=(BackgroundProcess const&) = delete;

    pid_t pid() const { return mPid; }
    // SIGTERM, then its exit code (128 + signal when a signal ended it); -1 when it did not end
    // within 30 s (it is killed then).
    int terminate();

private:
    pid_t mPid = -1;
};

// Whom the program's elevated starts and restarts meet: recording stand-ins of systemctl and
// systemd-run, or the system's own service manager (a flow in a booted root of its own).
enum class ServiceManager { recorded, system };

class E2eWorld {
public:
    // `standIn` settings take the place of the stand-in's own of the same name (DevServer): say,
    // its HTTPS tunnel service on 443 and the gateway's sshd elsewhere, as a proxy needs it.
    explicit E2eWorld(std::vector<std::pair<std::string, std::string>> standIn = {},
        ServiceManager manager = ServiceManager::recorded);
    ~E2eWorld();
    E2eWorld(E2eWorld const&) = delete;
    E2eWorld& operator=(E2eWorld const&) = delete;

    // Why the world cannot be used; empty when it can.
    std::string const& problem() const { return mProblem; }

    hx::test::UiSession& desktop() { return *mDesktop; }
    hx::test::TestPeer& peer() { return mPeer; }
    hx::test::DevServer& server() { return mGateway->mServer; }
    // The stand-in's JSON-RPC port as "host:port".
    std::string rpc() const { return mGateway->mServer.settings.at("DEVSERVER_RPC"); }
    // The seeded supporter's company account and its public number (its name identity).
    std::string const& account() const { return mAccount; }
    std::string const& accountNumber() const { return mNumber; }
    // The company account's end page, a page of the stand-in's web server: what the customer's
    // program opens once its summary is closed.
    std::string const& endPage() const { return mEndPage; }

    // The customer module as a person starts it: the test user's `tvx_client` with `options`, on
    // the desktop, against the stand-in, the world's stubs first on its PATH; null when it did not
    // start. Its log lands in programLogs().
    std::unique_ptr<hx::test::UiProgram> startProgram(std::vector<std::string> const& options = {});
    // What the program's runs have logged so far, all files one after the other.
    std::string programLog() const;
    std::filesystem::path programLogs() const { return mUserFiles.path() / "logs"; }
    // What the root service wrote to its log and its output so far.
    std::string rootServiceLog() const;
    // The test user's folder of autostart entries (0700, its own).
    std::filesystem::path autostartFolder() const;
    // The folder that leads the program's PATH; a stub placed there is found first. Lent to the
    // test user.
    std::filesystem::path const& stubFolder() const { return mStubs.folder(); }
    // The recording xdg-open, systemctl and systemd-run (unless the system's own serve), and
    // pkexec, which runs its command as root.
    hx::test::RecordingStubs& stubs() { return mStubs; }
    // The after-run checks; a flow adds the secrets it uses.
    E2eAudit& audit() { return mAudit; }
    // The configurator is given these two passwords and the root side's runs write below
    // `rootFolder`: from now on both are secrets of the run, and at the world's end the remote
    // host's file keeps them as it must while nothing below `rootFolder` holds them.
    void configuresTheRemoteHost(std::string const& accessPassword, std::string const& settingsPassword,
        std::filesystem::path const& rootFolder);
    // The test user's own settings file of the program, and the machine's secrets beside the
    // all-users settings (root's, written through the root service).
    std::filesystem::path userSettingsFile() const;
    std::filesystem::path machineSecretsFile() const;
    // The stand-in's run folder: its logs, keys, accounts and update repository.
    std::filesystem::path standInFolder() const;

    std::filesystem::path runtimeFolder() const { return mMachine.path() / "run"; }
    std::filesystem::path sharedFolder() const { return mMachine.path() / "shared"; }
    pid_t rootServicePid() const { return mRootService ? mRootService->pid() : -1; }
    // The processes the world started itself (the root service, the peer, the program runs). The
    // audit records beside them every process this test process starts, and every process that
    // carries this run's mark in its environment (test_launcher.sh), once the world was begun.
    std::vector<pid_t> const& startedPids() const { return mStarted; }

    // The top-level window of the program titled `title`; empty when it is not shown within `ms`.
    std::string awaitWindow(std::string const& title, int ms = 60000) const;
    // Whether trayer's panel holds an icon of the program now.
    bool trayIconShown() const;
    // The showing accessible items of the desktop: the program is its only application with windows.
    std::vector<hx::test::AccessibleItem> shownItems() const;

private:
    void startStandIn();
    void giveTheAccountItsEndPage();
    void giveTheProgramItsServer();
    void startRootService();
    void startSupporter();
    // Makes the folder, root's own (0700), and names it.
    static std::filesystem::path madeFolder(std::filesystem::path const& folder);
    void fail(std::string const& why);
    void started(pid_t pid, std::string const& what);
    void prepareStubs();
    void watchWhatTheTestStarts();

    // First made and last ended: it sees every process of the world, and checks when all ended.
    E2eAudit mAudit;
    std::string mProblem;
    // The stand-in takes the program's fixed JSON-RPC and alive-check ports, the program's tunnel
    // its fixed local ports: one such run at a time on this machine.
    hx::test::CrossProcessLock mServerPorts { "stand-in-rpc-8123" };
    hx::test::CrossProcessLock mTunnelPorts { "ssh-tunnel-ports" };
    hx::test::TempDir mMachine { "/tmp" };
    // Root's home lies in the world: what the test's own root programs keep below it (the peer's
    // keys, a checker's caches) never lands in the machine's, and the audit counts it as the world's.
    hx::test::ScopedEnv mRootHome { "HOME", madeFolder(mMachine.path() / "root-home").c_str() };
    hx::test::ScopedEnv mRootData { "XDG_DATA_HOME", (mMachine.path() / "root-home/.local/share").c_str() };
    hx::test::ScopedEnv mRootCache { "XDG_CACHE_HOME", (mMachine.path() / "root-home/.cache").c_str() };
    hx::test::TempDir mUserFiles { "/tmp" };
    hx::test::RecordingStubs mStubs;
    std::string mHost;
    std::vector<std::pair<std::string, std::string>> mStandInSettings;
    ServiceManager mServiceManager;
    std::unique_ptr<hx::test::GatewaySocks> mGateway;
    std::unique_ptr<application::test::FacadeSide> mLogin;
    std::unique_ptr<BackgroundProcess> mRootService;
    std::unique_ptr<hx::test::UiSession> mDesktop;
    hx::test::TestPeer mPeer { std::vector<std::string> { "--alone" } };
    // The stand-in names the first account its supporter makes so.
    std::string mAccount = "CompanyAccount~company-1";
    std::string mNumber;
    std::string mEndPage;
    std::vector<pid_t> mStarted;
};

} // namespace e2e
