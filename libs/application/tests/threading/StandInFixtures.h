// What the tests at the local stand-in share. A side stands for one process: an endpoint through
// the gateway and the services over it, on the endpoint's thread. A checker of our own, python's
// socket and json, calls the stand-in's JSON-RPC port from outside and jq reads the reply. Tests
// whose processes are roles of this binary meet them through files in a shared folder, so every
// wait is for an event.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/ServiceTestPeers.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TestSupport.h"

#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/factories/DM_Builder.h"
#include "network/AuthService.h"
#include "network/KeyValueService.h"
#include "presentation/JsonText.h"
#include "rpc/ServerCalls.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QSettings>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace application::test {

// Qt's all-users settings of this test process in a temporary folder of its own: a supporter's
// process keeps this computer's lock code there, and a test running as root would otherwise write
// it into the machine's folder.
struct MachineSettingsAside : ::testing::Environment {
    void SetUp() override
    {
        QSettings::setPath(
            QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(folder.path().string()));
    }
    hx::test::TempDir folder;
};
inline ::testing::Environment* const gMachineSettingsAside
    = ::testing::AddGlobalTestEnvironment(new MachineSettingsAside);

// A real RPC service's server calls passed on unchanged and noted in order ("method params"), to
// check what the store's client sends against what the stand-in accepts. Its change notification
// follows the service's. Made and used on the service's thread.
class TappedServerCalls : public ::service::ServerCalls {
public:
    explicit TappedServerCalls(SmartPtr<::service::ServerCalls> const& calls)
        : mCalls(calls)
    {
        mCalls->changeSignal().connect(this, &TappedServerCalls::notifyChange);
    }
    ~TappedServerCalls() override { disconnect_all(); }
    void rpc2server(std::string const& method, std::string const& params,
        ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) override
    {
        sent.push_back(method + " " + params);
        if (refused.empty() || sent.back().rfind(refused, 0) != 0) {
            mCalls->rpc2server(method, params, onResult, onFailure);
            return;
        }
        // Sent on, so that the answer comes when the server's would; it becomes the refusal.
        mCalls->rpc2server(
            method, params, [onFailure, error = refusal](std::string const&) { onFailure(error); }, onFailure);
    }
    void res2server(std::string const& method, std::string const& params,
        ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) override
    {
        sent.push_back(method + " " + params);
        mCalls->res2server(method, params, onResult, onFailure);
    }
    bool isConnected() const override { return mCalls->isConnected(); }
    std::string home() const override { return mCalls->home(); }

    std::vector<std::string> sent;
    // A call whose "method params" begins with this is answered with `refusal` instead.
    std::string refused;
    hx::ErrorID refusal = hx::NoError;

private:
    SmartPtr<::service::ServerCalls> mCalls;
};

// The services' "KeyValueService" made anew over a tap of the RPC service's server calls, while
// everything else keeps the real RPC service. Made before anything asks for the store; made, used
// and dropped on the endpoint's thread.
struct StoreTap {
    explicit StoreTap(hx::test::ServicesOnClient& services)
        : tap(new TappedServerCalls(services.rpc))
        , tapServices(std::make_unique<::service::ServiceRepository>())
    {
        tapServices->registerType("RpcService", tap.get());
        tapServices->registerType<::service::KeyValueService>();
        services.repository->registerType("KeyValueService", tapServices->instance("KeyValueService"));
    }
    // The tapped calls without the renewals, which the layer timer sends when it pleases.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> kept;
        std::copy_if(tap->sent.begin(), tap->sent.end(), std::back_inserter(kept),
            [](std::string const& call) { return call.rfind("kvs::expire ", 0) != 0; });
        return kept;
    }

    SmartPtr<TappedServerCalls> tap;
    // Keeps the tap under "RpcService" for the store made there.
    std::unique_ptr<::service::ServiceRepository> tapServices;
};

// One side; a test's side adds its repository or facade and drops it on the endpoint's thread.
struct StandInSide {
    explicit StandInSide(hx::test::GatewaySocks& gateway)
        : client(gateway.socks(), gateway.factory())
    {
        connected = client.connect();
        services = std::make_unique<hx::test::ServicesOnClient>(client);
        connected = connected && hx::test::eventually([&] { return services->connected(); });
    }
    ~StandInSide()
    {
        client.run([&] { storeTap.reset(); });
    }
    template <class R> R on(std::function<R()> const& body)
    {
        R result {};
        client.run([&] { result = body(); });
        return result;
    }
    // Runs `start` on the side's thread, where it asks and reports to the outcomes; the first line
    // once it came. `atOnce` gets how many were reported before `start` returned.
    std::string first(std::function<void(hx::test::Outcomes&)> const& start, size_t* atOnce = nullptr)
    {
        hx::test::Outcomes outcomes;
        client.run([&] {
            start(outcomes);
            if (atOnce)
                *atOnce = outcomes.count();
        });
        return outcomes.reach(1) ? outcomes.lines()[0] : "no answer";
    }

    void tapStoreCalls()
    {
        client.run([&] { storeTap = std::make_unique<StoreTap>(*services); });
    }
    std::vector<std::string> storeCalls()
    {
        return on<std::vector<std::string>>([&] { return storeTap->calls(); });
    }

    hx::test::Client client;
    std::unique_ptr<hx::test::ServicesOnClient> services;
    bool connected = false;
    std::unique_ptr<StoreTap> storeTap;
};

// A side with a connected facade that knows the model's types and can log in; what its look-ups
// found is kept until the side goes.
struct FacadeSide : StandInSide {
    explicit FacadeSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] {
            services->repository->registerType<::service::AuthService>();
            facade.reset(application::service::DO_Repository::createConnected_Repository(services->repository.get()));
            application::dm::DM_Builder::addDefaultTypes(facade.get());
        });
    }
    ~FacadeSide()
    {
        client.run([&] {
            kept.clear();
            facade.reset();
        });
    }
    application::service::DO_Repository::OnFound keep(hx::test::Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<application::dm::DomainObject> const& object) {
            kept.push_back(object);
            outcomes.add(object->getType() + " " + object->getIdentity());
        };
    }
    static application::service::OnError failed(hx::test::Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
    }

    std::unique_ptr<application::service::DO_Repository> facade;
    std::vector<SmartPtr<application::dm::DomainObject>> kept;
};

// The server's reply line to one call at its JSON-RPC port `rpc` ("host:port"), `params` a JSON
// array; "checker failed" when the checker could not run.
inline std::string standInCall(std::string const& rpc, std::string const& method, std::string const& params)
{
    hx::test::ToolResult const reply = hx::test::runTool({ hx::test::cPython, "-c",
        "import json, socket, sys\n"
        "host, port = sys.argv[1].rsplit(':', 1)\n"
        "s = socket.create_connection((host, int(port)), timeout=10)\n"
        "s.sendall((json.dumps({'method': 'server/' + sys.argv[2], 'params': json.loads(sys.argv[3]),"
        " 'id': ['checker', 1]}) + '\\n').encode())\n"
        "data = b''\n"
        "while b'\\n' not in data:\n"
        "    chunk = s.recv(65536)\n"
        "    if not chunk:\n"
        "        break\n"
        "    data += chunk\n"
        "sys.stdout.write(data.split(b'\\n')[0].decode())\n",
        rpc, method, params });
    return reply.status == 0 ? reply.out : "checker failed";
}

// What jq -r writes for `filter` over `input`, line ends kept.
inline std::string jqOutput(std::string const& filter, std::string const& input)
{
    return hx::test::runTool({ "jq", "-r", filter }, { .input = input }).out;
}

inline std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// `text` as a JSON string.
inline std::string jsonText(std::string const& text)
{
    std::string quoted;
    sl::appendJsonString(quoted, text);
    return quoted;
}

// The owner of a support request as its "cAssignedTo" value holds it: the supporter at `user`.
inline std::string ownerEntry(std::string const& user)
{
    return "[[\"1.0\",[\"1.1\"," + jsonText(user)
        + ",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"abcdefghijklmno\",\"rita\"],\"2023-11-14T22:13:20:250Z\"]]";
}

// The entry under `key` as one JSON object on one line, keys sorted; empty when the store has none.
inline std::string standInEntry(std::string const& rpc, std::string const& key)
{
    std::string params = "[";
    params.append(jsonText(key)).append("]");
    std::string const reply = standInCall(rpc, "kvs::get", params);
    return withoutLineEnd(
        hx::test::runTool({ "jq", "-S", "-c", "if .result then .result[0] | map({(.[0]): .[1]}) | add else empty end" },
            { .input = reply })
            .out);
}

// The stand-in's seeded supporter logs in at `login` and makes his company account, which is to be
// `account`; the account's public number, empty (and a failed test) when any step failed.
inline std::string seedCompanyAccount(FacadeSide& login, hx::test::DevServer& server, std::string const& account)
{
    std::string const password = withoutLineEnd(
        jqOutput(".accounts[0].password", hx::test::readFile(server.settings["DEVSERVER_ACCOUNTS_FILE"])));
    std::string const loggedIn = login.first([&](hx::test::Outcomes& o) {
        login.facade->instance<application::dm::Authentication>()->login_wAccount("supporter@devserver.test", password,
            [&o](hx::ErrorID error) { o.add("login " + std::to_string(int(error))); });
    });
    EXPECT_EQ(loggedIn, "login 0");
    std::string const made = login.first([&](hx::test::Outcomes& o) {
        login.facade->createOrFindCompanyAccountForLocalAdmin(
            login.facade->instance<application::dm::Authentication>()->companyIdentity(), login.keep(o),
            login.failed(o));
    });
    EXPECT_EQ(made, "CompanyAccount " + account);
    if (loggedIn != "login 0" || made != "CompanyAccount " + account)
        return "";
    return login.on<std::string>([&] {
        return hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(login.kept.back())
            ->companyAccountNameIdentity();
    });
}

// A reply of the test peer as the tests write answers: "result <text>" or "error <code>".
inline std::string peerOutcome(std::string const& reply)
{
    if (reply == "ok")
        return "result";
    if (reply.rfind("ok ", 0) == 0)
        return "result " + hx::test::TestPeer::decode(reply.substr(3));
    std::istringstream words(reply);
    std::string first;
    std::string code;
    words >> first >> code;
    return first == "error" ? "error " + code : "unexpected " + reply;
}

// The peer's own model built and bound at the stand-in's JSON-RPC port `rpc`, reached through the
// gateway's SOCKS5 forward at `socksPort`; its home, empty (and a failed test) when it did not come.
inline std::string startPeerModel(hx::test::TestPeer& peer, int socksPort, std::string const& rpc)
{
    std::string const started
        = peerOutcome(peer.call("model-start " + std::to_string(socksPort) + " " + hx::test::TestPeer::encode(rpc)));
    EXPECT_EQ(started.rfind("result ", 0), 0u) << started;
    return started.rfind("result ", 0) == 0 ? started.substr(7) : "";
}

// The supporter's company account as the peer's factory makes it, the peer's model started
// (startPeerModel) and logged in with the password of the stand-in's first account, which its
// accounts file `accounts` holds: the account's address and its name identity's; both empty (and
// a failed test) when none was made.
struct PeerCompany {
    std::string account;
    std::string nameIdentity;
};
inline PeerCompany peerMakesCompany(hx::test::TestPeer& peer, std::string const& accounts)
{
    std::string const password = withoutLineEnd(jqOutput(".accounts[0].password", hx::test::readFile(accounts)));
    std::string const made = peerOutcome(peer.call("company-make "
        + hx::test::TestPeer::encode("supporter@devserver.test") + " " + hx::test::TestPeer::encode(password)));
    std::istringstream words(made);
    std::string result;
    PeerCompany company;
    words >> result >> company.account >> company.nameIdentity;
    bool const madeOne
        = result == "result" && company.account.rfind("CompanyAccount~", 0) == 0 && !company.nameIdentity.empty();
    EXPECT_TRUE(madeOne) << made;
    return madeOne ? company : PeerCompany {};
}

// A step announced by a file that appears whole: written aside, then renamed.
inline void announce(std::filesystem::path const& folder, std::string const& name, std::string const& text = "")
{
    hx::test::writeFile(folder / (name + ".part"), text);
    std::filesystem::rename(folder / (name + ".part"), folder / name);
}

inline bool awaitFile(std::filesystem::path const& folder, std::string const& name, int waitMs = 60000)
{
    return hx::test::eventually([&] { return std::filesystem::exists(folder / name); }, waitMs);
}

// The test's half: the stand-in with the gateway's forward and the folder the processes share.
struct RolesAtStandIn {
    // This binary's disabled test `suite`.DISABLED_Role, run as `role`.
    std::vector<std::string> roleCommand(std::string const& suite, char const* role)
    {
        return hx::test::disabledTestCommand(suite, "Role",
            { std::string("HX_ROLE=") + role, "HX_ROLE_DIR=" + folder.string(),
                "HX_ROLE_SOCKS=" + std::to_string(gateway.mPort), "HX_ROLE_RPC=" + rpc });
    }

    hx::test::GatewaySocks gateway;
    hx::test::TempDir shared;
    std::filesystem::path const folder = shared.path();
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
};

// A role's half: its role and the shared folder, and its endpoint over the gateway's forward with
// the services over it, all read from the environment the test set.
struct RoleProcess {
    static std::string setting(char const* name)
    {
        char const* value = std::getenv(name);
        return value ? value : "";
    }
    // An announcement of the failure that the test reports.
    void fail(std::string const& why) const { announce(folder, role + ".failed", why); }

    std::string const role = setting("HX_ROLE");
    std::filesystem::path const folder = setting("HX_ROLE_DIR");
    hx::test::Client client { hx::test::loopback(std::atoi(setting("HX_ROLE_SOCKS").c_str())),
        [target = sl::Url(setting("HX_ROLE_RPC"))](SmartPtr<::service::middleware::NetworkLink> const& link) {
            return new ::service::middleware::ConnectionOverSocks5Factory(target, link);
        } };
    hx::test::ServicesOnClient services { client };
};

} // namespace application::test
