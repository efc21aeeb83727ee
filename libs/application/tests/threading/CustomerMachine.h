// What the stand-in tests of the customer's model put around this process: the login-session
// probe (this process in session 3, session 5 with the screen), a virtual screen for the VNC
// server child, the program's folder, the machine's and the person's folders in fresh folders
// (this process's, and the test peers' through their environment), and the stand-in with the
// gateway's SOCKS5 forward. The folders the process had come back at the end. CustomerClient is
// what the tests' customer models share.
#pragma once

#include "StandInFixtures.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/TestPeer.h"
#include "hx_test/VirtualDisplay.h"

#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "domainmodel/user/User.h"
#include "io/Path.h"
#include "rpc/RpcService.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace application::test {

// The client's model on the thread of an endpoint that reaches the stand-in through the gateway's
// forward (in a process of its own: the forward's port and the JSON-RPC address it was handed). A
// test's model builds it (`builder`) on that thread in its constructor and demolishes it there in
// its destructor.
struct CustomerClient {
    static constexpr int cWaitMs = 60000;

    explicit CustomerClient(hx::test::GatewaySocks& gateway)
        : client(gateway.socks(), gateway.factory())
    {
    }
    CustomerClient(int socksPort, std::string const& rpc)
        : client(hx::test::loopback(socksPort),
            [target = sl::Url(rpc)](SmartPtr<::service::middleware::NetworkLink> const& link) {
                return new ::service::middleware::ConnectionOverSocks5Factory(target, link);
            })
    {
    }
    // Connects the endpoint and waits until the model's RPC service is connected with a home.
    bool connect()
    {
        return client.connect() && hx::test::eventually([&] { return !home().empty(); }, cWaitMs);
    }
    std::string home()
    {
        return on<std::string>([&] {
            SmartPtr<::service::RpcService> const rpc = builder->mServiceRepository->instance<::service::RpcService>();
            return rpc->isConnected() ? rpc->home() : std::string();
        });
    }
    template <class R> R on(std::function<R()> const& body)
    {
        R result {};
        client.run([&] { result = body(); });
        return result;
    }
    application::service::DO_Repository& facade() { return *builder->mObjectRepository; }
    // A request of the company numbered `number` by the user `filer` gives on the model's thread,
    // filed as the client's form files it and kept last in `kept`: its identity, empty (and a
    // failed test) when it was not filed.
    std::string fileRequest(std::string const& number, std::function<SmartPtr<dm::LoggedOnUser>()> const& filer)
    {
        // Held by the answers too: one may come after this has given up waiting.
        auto const filed = std::make_shared<hx::test::Outcomes>();
        client.run([&] {
            facade().createInquiryByClient(
                dm::CompanyAccountNameIdentity(number), filer(), "Firma GmbH", "Erika", "0301234", "", "",
                [this, filed](SmartPtr<dm::DomainObject> const& inquiry) {
                    kept.push_back(inquiry);
                    filed->add(inquiry->getIdentity());
                },
                [filed, failed = filed->failure("request")](hx::ErrorID error) { failed(error); });
        });
        EXPECT_TRUE(filed->reach(1));
        std::string const request = filed->lines().empty() ? std::string() : filed->lines()[0];
        EXPECT_EQ(request.rfind("Inquiry~", 0), 0u) << request;
        return request.rfind("Inquiry~", 0) == 0 ? request : std::string();
    }

    hx::test::Client client;
    std::unique_ptr<dm::DM_Builder> builder;
    bool connected = false;
    // What the test's look-ups found, dropped before the model.
    std::vector<SmartPtr<dm::DomainObject>> kept;
};

struct CustomerMachine {
    CustomerMachine()
    {
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        probe.logind = true;
        probe.display = true;
        probe.caller = "3";
        probe.active = "5";
        hx::io::Path::mCommonApplicationStorageDirectory = (machine.path() / "here").string() + "/";
        // The SFTP server's host key is kept there: not in the working folder.
        hx::io::Path::mLocalApplicationStorageDirectory = (machine.path() / "own-data").string() + "/";
    }
    ~CustomerMachine()
    {
        hx::io::Path::mApplicationDirectory = savedProgramFolder;
        hx::io::Path::mCommonApplicationStorageDirectory = savedMachineFolder;
        hx::io::Path::mLocalApplicationStorageDirectory = savedDataFolder;
    }
    CustomerMachine(CustomerMachine const&) = delete;
    CustomerMachine& operator=(CustomerMachine const&) = delete;

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    // A peer whose model is bound at the stand-in; its home.
    std::string startModel(hx::test::TestPeer& peer) { return startPeerModel(peer, gateway.mPort, rpc()); }
    // The same of a peer started with "--alone", once it has said so; empty (and a failed test) when
    // it said anything else.
    std::string startAloneModel(hx::test::TestPeer& peer)
    {
        std::string const first = peer.firstLine();
        EXPECT_EQ(first, "alone");
        return first == "alone" ? startModel(peer) : std::string();
    }
    // The outcome of the peer's call of `function` on the object at `address`.
    static std::string peerCall(
        hx::test::TestPeer& peer, std::string const& address, std::string const& function, std::string const& params)
    {
        return peerOutcome(peer.call("call " + hx::test::TestPeer::encode(address) + " "
            + hx::test::TestPeer::encode(function) + " " + hx::test::TestPeer::encode(params)));
    }
    // The session the peer's supporter starts for `request` (an identity "Inquiry~..."), granting
    // without asking: its address, empty (and a failed test) when it did not start.
    static std::string startSession(hx::test::TestPeer& peer, std::string const& request)
    {
        std::string const started = peerOutcome(
            peer.call("session-start " + hx::test::TestPeer::encode(request.substr(request.find('~') + 1)) + " 0 0"));
        EXPECT_EQ(started.rfind("result ", 0), 0u) << started;
        return started.rfind("result ", 0) == 0 ? started.substr(7) : std::string();
    }

    // The VNC server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock vncPorts { "vnc-ports" };
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe probeScope { &probe };
    hx::test::VirtualDisplay display { "96x64x24" };
    hx::test::ScopedEnv onDisplay { "DISPLAY", display.name().c_str() };
    hx::test::TempDir folder;
    hx::test::TempDir machine;
    std::string savedProgramFolder = hx::io::Path::mApplicationDirectory;
    std::string savedMachineFolder = hx::io::Path::mCommonApplicationStorageDirectory;
    std::string savedDataFolder = hx::io::Path::mLocalApplicationStorageDirectory;
    hx::test::ScopedEnv sharedData { "HX_SHARED_DATA_DIR", (machine.path() / "shared").c_str() };
    hx::test::ScopedEnv configHome { "XDG_CONFIG_HOME", (machine.path() / "config").c_str() };
    hx::test::ScopedEnv dataHome { "XDG_DATA_HOME", (machine.path() / "data").c_str() };
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::GatewaySocks gateway;
};

} // namespace application::test
