// This computer's request membership at the local stand-in while the gateway's sshd goes and comes
// back: the program's own chain on one owner thread (the network-connection service over the real
// ssh tunnel, the RPC service through its SOCKS5 port, the desired connection that reconnects), a
// connected facade, and the membership following a local computer whose record the test made. The
// list's entries are written and read from outside through the stand-in's JSON-RPC port and jq.
#include "../../../service_layer/tests/threading/RedirectionOverSsh.h"
#include "ConnectionSettings.h"
#include "StandInFixtures.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "network/KeyValueService.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"

#include "hx_test/MessageForms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace computer_request_list_over_stand_in {
namespace {

using application::dm::Computer;
using application::dm::DesiredConnection;
using application::dm::DesiredConnectionImpl;
using application::dm::LocalComputerInquiryImpl;
using application::test::ConnectionSettings;
using application::test::jsonText;

int const cWaitMs = 60000;

// This computer with the record the test found for it.
class RecordedComputer : public application::dm::LocalComputer {
public:
    SmartPtr<Computer> computer() const override { return mComputer; }
    SmartPtr<Computer> mComputer;
};

// The gateway's address as the settings store it: the URL with the ssh user, the fingerprint, the
// gateway's host key and no client key (the tunnel brings its own).
std::string gatewayAsStored(hx::test::Gateway const& gateway)
{
    return hx::test::writtenText(false, [&](sl::Message& message) {
        application::dm::Url(gateway.address()).serialize(message);
        message.WriteString("");
        message.WriteString(gateway.knownHosts());
        message.WriteString("");
    });
}

// The chain and, on its owner, the facade with the settings (the gateway, ONLINE wanted), the
// desired connection and the membership.
struct MembershipAtStandIn {
    explicit MembershipAtStandIn(hx::test::Gateway const& gateway)
        : chain(gateway, [](service::ServiceRepository& more) { more.registerType<service::KeyValueService>(); })
    {
        chain.net.run([&] {
            facade.reset(application::service::DO_Repository::createConnected_Repository(chain.net.repository.get()));
            auto& local = facade->localRepo()->creator();
            local.registerType<ConnectionSettings>();
            local.registerType<DesiredConnectionImpl>();
            local.registerType<LocalComputerInquiryImpl>();
            auto& server = facade->serverDO_Repo()->creator();
            server.registerType<Computer>();
            server.registerType<application::dm::InquiriesImpl>();
            server.registerType<application::dm::Inquiry>();
            auto& store = static_cast<ConnectionSettings&>(*facade->instance<application::dm::Configuration>());
            store.server.deserialize(*hx::test::readerOf(false, gatewayAsStored(gateway)));
            store.desired = application::dm::ONLINE;
            connection = facade->instance<DesiredConnection>();
        });
    }
    ~MembershipAtStandIn()
    {
        chain.net.run([&] {
            if (membership)
                membership->set(nullptr);
            membership = nullptr;
            local = nullptr;
            connection->onShutdownBegin();
            connection = nullptr;
            facade.reset();
        });
        chain.shutdown();
    }

    // Online with the RPC service bound at the server.
    bool online()
    {
        return hx::test::eventually(
            [&] {
                bool up = false;
                chain.net.run([&] {
                    up = connection->getCurrentConnectionState() == application::dm::ONLINE
                        && chain.net.repository->instance<service::RpcService>()->isConnected();
                });
                return up;
            },
            cWaitMs * 2);
    }
    bool offline()
    {
        return hx::test::eventually(
            [&] {
                bool down = false;
                chain.net.run([&] { down = connection->getCurrentConnectionState() != application::dm::ONLINE; });
                return down;
            },
            cWaitMs);
    }
    // Finds the record and lets the membership follow this computer: "following" or the error.
    std::string follow(std::string const& record)
    {
        hx::test::Outcomes outcomes;
        chain.net.run([&] {
            facade->findComputer(
                application::dm::Identity(record),
                [&](SmartPtr<Computer> const& found) {
                    local = new RecordedComputer();
                    local->mComputer = found;
                    membership = facade->instance<LocalComputerInquiryImpl>();
                    membership->set(local);
                    outcomes.add("following");
                },
                outcomes.failure("find"));
        });
        return outcomes.reach(1) ? outcomes.lines()[0] : "no answer";
    }

    hx::test::RedirectionChain chain;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<DesiredConnection> connection;
    SmartPtr<RecordedComputer> local;
    SmartPtr<LocalComputerInquiryImpl> membership;
};

struct ComputerRequestListOverStandIn : hx::test::RedirectionOverSshFixture {
    std::string call(std::string const& method, std::string const& params)
    {
        return application::test::withoutLineEnd(application::test::jqOutput(
            ".result | tojson", application::test::standInCall(gateway.server["RPC"], method, params)));
    }
    // Writes an entry as a peer does: its type, version and keys.
    void write(std::string const& key, std::string const& type, std::vector<std::string> const& names)
    {
        std::string entry = "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]";
        for (std::string const& name : names)
            entry += ",[" + jsonText(name) + "," + jsonText(name) + "]";
        ASSERT_EQ(call("kvs::combine", "[" + jsonText(key) + "," + entry + "]]"), "[]");
    }
    // The requests the list names, sorted, one blank between.
    std::string listed(std::string const& list)
    {
        return application::test::withoutLineEnd(
            application::test::jqOutput("[keys[] | select(startswith(\"Inquiry~\"))] | sort | join(\" \")",
                application::test::standInEntry(gateway.server["RPC"], list)));
    }
    bool listReads(std::string const& list, std::string const& expected)
    {
        return hx::test::eventually([&] { return listed(list) == expected; }, cWaitMs);
    }
};

// The gateway's sshd goes for 5 s and comes back with the store kept: the requests the server
// still holds stay in the computer's list; what it reports missing goes, before and after.
TEST_F(ComputerRequestListOverStandIn, TheListKeepsItsRequestsWhileTheGatewayRestarts)
{
    ASSERT_NO_FATAL_FAILURE(write("Computer~pc81", "Computer", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~8101", "Inquiry", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~8102", "Inquiry", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiries~pc81", "Inquiries", { "Inquiry~8101", "Inquiry~8102", "Inquiry~8199" }));

    MembershipAtStandIn at(gateway);
    ASSERT_TRUE(at.online());
    ASSERT_EQ(at.follow("Computer~pc81"), "following");
    EXPECT_TRUE(listReads("Inquiries~pc81", "Inquiry~8101 Inquiry~8102")) << listed("Inquiries~pc81");

    ASSERT_TRUE(gateway.server.control("gateway", "stop"));
    ASSERT_TRUE(at.offline());
    // Five seconds of one-second checks that reach no server.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(listed("Inquiries~pc81"), "Inquiry~8101 Inquiry~8102");
    ASSERT_TRUE(gateway.server.control("gateway", "start"));
    ASSERT_TRUE(at.online());

    // A request the server does not hold, listed after the return: once the checks have erased it,
    // they have met the server again, and the others are still there.
    ASSERT_NO_FATAL_FAILURE(write("Inquiries~pc81", "Inquiries", { "Inquiry~8198" }));
    EXPECT_TRUE(listReads("Inquiries~pc81", "Inquiry~8101 Inquiry~8102")) << listed("Inquiries~pc81");
    EXPECT_EQ(application::test::jqOutput(
                  ".[\"$type\"]", application::test::standInEntry(gateway.server["RPC"], "Inquiry~8101")),
        "Inquiry\n")
        << "the request itself is untouched";
}

} // namespace
} // namespace computer_request_list_over_stand_in
