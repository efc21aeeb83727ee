// The customer module as a person runs it, against the local stand-in: the stand-in's gateway on
// 443 of a loopback address of its own (the program's fixed JSON-RPC and alive-check ports behind
// it), the machine's settings naming the server and the gateway's key files as an installation's
// do, and the test user's `tvx_client` on the shared desktop. The stand-in's fixed ports and the
// tunnel's fixed local ports are held for the object's life. Needs root: port 443 and the test
// user, and a login session of the test process's own, which the program shares. The stand-in
// and the test's forward through its gateway end with it. Made and used on the test's thread.
#pragma once

#include "../AuditSession.h"
#include "ClientDesktop.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/DevServer.h"
#include "hx_test/Eventually.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiSession.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace client::test {

class ProgramAtStandIn {
public:
    ProgramAtStandIn()
    {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            mProblem = "the gateway takes port 443, the program runs as the test user: both need root";
            return;
        }
        // The program's user signs on in the login session the program runs in.
        if (!inAuditSession()) {
            mProblem = "no login session of its own";
            return;
        }
        if (!mServer.started()) {
            mProblem = "the stand-in did not start: " + mServer.startOutput();
            return;
        }
        if (std::string const why = desktop().problem(); !why.empty()) {
            mProblem = why;
            return;
        }
        if (std::string const why = desktop().reachable(HX_CLIENT_PROGRAM); !why.empty()) {
            mProblem = why;
            return;
        }
        // The folders the program finds through its environment, open to the test user; the key
        // files its own, owner-only, as ssh wants them.
        constexpr fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec;
        for (fs::path const& folder : { runtimeFolder() / "Tavolux", sharedFolder() / "Tavolux" }) {
            fs::create_directories(folder);
            for (fs::path at = folder; at != mMachine.path().parent_path(); at = at.parent_path())
                fs::permissions(at, open);
        }
        forgetTheUsersSettings();
        fs::path const keys = mUserFiles.path() / "gateway";
        fs::create_directories(keys);
        fs::create_directories(logFolder());
        fs::copy_file(mServer["SSH_KEY"], keys / "client_key");
        fs::copy_file(mServer["KNOWN_HOSTS"], keys / "known_hosts");
        fs::copy_file(mServer["CA"], keys / "ca.pem");
        for (char const* name : { "client_key", "known_hosts" })
            fs::permissions(keys / name, fs::perms::owner_read | fs::perms::owner_write);
        // The server as the root service stores a "--gateway" option: without the service the
        // program cannot store it itself.
        hx::test::writeFile(sharedFolder() / "Tavolux" / "vorna.ini",
            "[General]\nServerAddress=https://" + mServer["SSH_USER"] + "@" + mHost + ":443\ngatewayClientKeyFile="
                + (keys / "client_key").string() + "\ngatewayHostKeyFile=" + (keys / "known_hosts").string()
                + "\ngatewayTunnelCAFile=" + (keys / "ca.pem").string() + "\n");
        fs::permissions(sharedFolder() / "Tavolux" / "vorna.ini",
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        if (!desktop().lend(mUserFiles.path()))
            mProblem = "the program's files could not be lent to the test user";
    }
    ~ProgramAtStandIn() { forgetTheUsersSettings(); }
    ProgramAtStandIn(ProgramAtStandIn const&) = delete;
    ProgramAtStandIn& operator=(ProgramAtStandIn const&) = delete;

    // Why it cannot be used; empty when it can.
    std::string const& problem() const { return mProblem; }
    hx::test::DevServer& server() { return mServer; }
    // The stand-in with the test's own forward through its gateway.
    hx::test::GatewaySocks& gateway() { return mGateway; }
    // The stand-in's JSON-RPC port as "host:port".
    std::string rpc() const { return mServer["RPC"]; }

    // The test user's `tvx_client` with `options` and the `environment` entries ("NAME=value")
    // beside the desktop's, against the stand-in, its log in logFolder(); null when it did not start.
    std::unique_ptr<hx::test::UiProgram> start(
        std::vector<std::string> const& options = {}, std::vector<std::string> const& environment = {}) const
    {
        std::vector<std::string> command { "env", "HX_RUNTIME_DIR=" + runtimeFolder().string(),
            "HX_SHARED_DATA_DIR=" + sharedFolder().string() };
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(
            command.end(), { HX_CLIENT_PROGRAM, "--enableLog", "2", "32", "--sessionLogPath", logFolder().string() });
        command.insert(command.end(), options.begin(), options.end());
        return desktop().start(command, hx::test::Ending::OnTerm);
    }
    // The machine's settings name `url` as the update address, for the runs started from now on.
    void offerUpdatesAt(std::string const& url) const
    {
        std::filesystem::path const settings = sharedFolder() / "Tavolux" / "vorna.ini";
        hx::test::writeFile(settings, hx::test::readFile(settings) + "UpdateAdress=" + url + "\n");
    }
    // What the program's runs have logged so far, the files one after the other.
    std::string log() const
    {
        std::string all;
        std::error_code error;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(logFolder(), error))
            if (entry.is_regular_file())
                all += hx::test::readFile(entry.path());
        return all;
    }

private:
    // The program's settings in the test user's folders, which the desktop keeps for the process's
    // other tests: each run starts as the first one.
    static void forgetTheUsersSettings()
    {
        std::error_code ignored;
        for (char const* folder : { ".config/Tavolux", ".local/share/Tavolux" })
            std::filesystem::remove_all(desktop().home() / folder, ignored);
    }
    static std::string ownLoopbackHost()
    {
        std::random_device seed;
        std::uniform_int_distribution<int> part(1, 254);
        return "127." + std::to_string(part(seed)) + "." + std::to_string(part(seed)) + "."
            + std::to_string(part(seed));
    }
    std::filesystem::path runtimeFolder() const { return mMachine.path() / "run"; }
    std::filesystem::path sharedFolder() const { return mMachine.path() / "shared"; }
    std::filesystem::path logFolder() const { return mUserFiles.path() / "logs"; }

    // The stand-in takes the program's fixed JSON-RPC and alive-check ports, the program's tunnel
    // its fixed local ports: one such run at a time in this network.
    hx::test::CrossProcessLock mServerPorts { "stand-in-rpc-8123" };
    hx::test::CrossProcessLock mTunnelPorts { "ssh-tunnel-ports" };
    std::string mProblem;
    std::string mHost = ownLoopbackHost();
    // With a SOCKS forward of its own through the gateway, for the test's clients.
    hx::test::GatewaySocks mGateway { { { "DEVSERVER_HOST", mHost }, { "DEVSERVER_SSH_PORT", "443" },
        { "DEVSERVER_RPC_PORT", "8123" }, { "DEVSERVER_WEB_PORT", "8080" } } };
    hx::test::DevServer& mServer = mGateway.mServer;
    hx::test::TempDir mMachine { "/tmp" };
    hx::test::TempDir mUserFiles { "/tmp" };
};

} // namespace client::test
