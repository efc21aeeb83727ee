// The controller of this computer's session at the local stand-in, found the way the client finds
// it: this process builds the client's model and starts its local computer, which makes this
// computer's record, signs on the logged-on user and follows the computer's request list; the user
// files a request, the test peer (the supporter's program) starts its session, the customer presents
// and the peer's supporter controls. The peer then calls "runAs" on this session's resource and
// "startUpdate" on the user, and a second peer does the same as a stranger. The update repository is
// the stand-in's, reached through the gateway's SOCKS5 forward; the program runAs starts and the
// update's setup record how they were started. Nothing else is faked.
#include "CustomerMachine.h"
#include "UpdateModel.h"

#include "hx_test/TestPeer.h"

#include "StartVocabulary.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"
#include "process/ExecuteService.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "update/UpdateService.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace session_controller_over_stand_in {
namespace {

using application::dm::LocalComputerImpl;
using application::dm::LocalComputerInquiryImpl;
using application::dm::User;
using hx::test::TestPeer;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
std::string const cAccount = "CompanyAccount~company-1";

// The client's model; its update service reaches the stand-in's web server through the endpoint's
// forward.
struct CustomerModel : application::test::CustomerClient {
    explicit CustomerModel(hx::test::GatewaySocks& gateway)
        : CustomerClient(gateway)
    {
        client.run([&] {
            builder = std::make_unique<application::dm::DM_Builder>();
            builder->build(client.mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
            service::ServiceRepository& services = *builder->mServiceRepository;
            SmartPtr<service::middleware::NetworkLink> const link(new application::test::SocksLink(gateway.socks()));
            services.registerType<service::UpdateServiceImpl>(
                [link](service::Service* made) { service::UpdateServiceImpl::configure(made, link); });
            services.instance<service::RpcService>();
        });
        connected = connect();
    }
    ~CustomerModel()
    {
        client.run([&] {
            kept.clear();
            updater = nullptr;
            resource = nullptr;
            local = nullptr;
            builder->demolish({});
            builder.reset();
        });
    }
    // The session's resource published and the local computer started, as the client starts them.
    void start()
    {
        client.run([&] {
            SmartPtr<application::dm::LocalWindowsSessionResource> const holder
                = facade().instance<application::dm::LocalWindowsSessionResource>();
            resource = holder ? holder->mResource : nullptr;
            local = hx::smart_ptr::dynamic_pointer_cast<LocalComputerImpl>(
                facade().instance<application::dm::LocalComputer>());
        });
    }
    // The address of the logged-on user the local computer signed on, once it is published.
    std::string signedOnUser()
    {
        std::string address;
        hx::test::eventually(
            [&] {
                address = on<std::string>([&] {
                    SmartPtr<application::dm::LoggedOnUser> const user = local->loggedOnUserPtr();
                    return user && user->syncState() == 7u ? user->getAddr() : std::string();
                });
                return !address.empty();
            },
            cWaitMs);
        return address;
    }
    // What the membership and the local computer know: "<member> <controller's home> <applied>".
    std::string chain()
    {
        return on<std::string>([&] {
            SmartPtr<LocalComputerInquiryImpl> const membership = local->localComputerInquiry();
            if (!membership)
                return std::string("no membership");
            SmartPtr<User> const member = membership->myselfWithinInquiry();
            return (member ? member->getAddr() : std::string("none")) + " "
                + (membership->sessionControllerHome().empty() ? "none" : membership->sessionControllerHome())
                + (local->appliedSession() ? " applied" : " not-applied");
        });
    }

    SmartPtr<LocalComputerImpl> local;
    SmartPtr<application::dm::WindowsSessionResource> resource;
    SmartPtr<application::dm::PeriodicUpdater> updater;
};

// A program that writes the user it runs as and its arguments, one a line, to `record`; `note` is
// a comment line of its own.
void writeRecorder(fs::path const& program, fs::path const& record, std::string const& note = "")
{
    hx::test::writeFile(program,
        "#!/bin/sh\n#" + note + "\n{ id -u; printf '%s\\n' \"$@\"; } > '" + record.string() + ".tmp'\nmv '"
            + record.string() + ".tmp' '" + record.string() + "'\n");
    fs::permissions(program, fs::perms(0755));
}

// The lines of `record`, once it is there; empty when it did not come within `ms`.
std::vector<std::string> recordedLines(fs::path const& record, int ms = cWaitMs)
{
    std::vector<std::string> lines;
    if (!hx::test::eventually([&] { return fs::exists(record); }, ms))
        return lines;
    std::string const text = hx::test::readFile(record);
    for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

std::string runAsParams(std::string const& executable, std::string const& arguments)
{
    application::dm::ExecutableOptions options;
    options.executable = executable;
    options.arguments = arguments;
    return service::middleware::encodeArgs(options, service::cNoTimeLimit);
}

// The download layer the update service uses lives as long as the test.
struct SessionControllerOverStandIn : update_test::WithSerialization, application::test::CustomerMachine {
    // A newer setup of the running product's role on the stand-in's update repository, whose
    // program records its start to `record`; its version.
    std::string publishSetup(CustomerModel& customer, fs::path const& record)
    {
        vorna::VersionInfo running;
        vorna::COMPONENT_ROLE role = vorna::roleUndefined;
        customer.client.run([&] {
            running = customer.facade().instanceOfProductVersion()->fullVersion();
            SmartPtr<application::dm::ProductRole> const product
                = customer.facade().instance<application::dm::ProductRole>();
            role = vorna::setupRoleFromProductRole(product ? product->role() : vorna::roleUndefined);
        });
        std::string const version
            = vorna::VersionInfo(running.part(0), running.part(1), running.part(2), running.part(3) + 1).asString();
        fs::path const repository = gateway.mServer["UPDATE_DIR"];
        hx::test::TempDir staging;
        writeRecorder(staging.path() / "prog.sh", record, "version=" + version);
        fs::path const zip = repository / "setup.zip";
        EXPECT_EQ(
            hx::test::runTool({ "zip", "-q", "-X", zip.string(), "prog.sh" }, { .folder = staging.path() }).status, 0);
        EXPECT_EQ(hx::test::runTool({ "zip", "-q", "-z", zip.string() }, { .input = version + "\n" }).status, 0);
        hx::test::writeFile(repository / "updates.xml",
            update_test::description(gateway.mServer["UPDATE_URL"],
                application::test::rolePackage(
                    "setup", hx::toString(role).c_str(), version, "", update_test::checksOf(zip))));
        return version;
    }
};

// The local computer's own chain names the peer that controls the session in which this
// computer's user presents: its "runAs" runs the program as this user and its "startUpdate" starts
// the found setup; a stranger gets 100560 from both, and nothing runs for him.
TEST_F(SessionControllerOverStandIn, OnlyTheControllerOfThePresentingUsersSessionRunsProgramsAndUpdates)
{
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
    application::test::FacadeSide login(gateway);
    ASSERT_TRUE(login.connected);
    std::string const number = application::test::seedCompanyAccount(login, gateway.mServer, cAccount);
    ASSERT_FALSE(number.empty());

    CustomerModel customer(gateway);
    ASSERT_TRUE(customer.connected);
    fs::path const setupRecord = folder.path() / "setup-started";
    std::string const version = publishSetup(customer, setupRecord);
    ASSERT_FALSE(HasFailure());
    customer.client.run([&] {
        customer.facade().instance<application::dm::Configuration>()->setGlobalUpdateAdress(
            application::dm::Url(sl::Url(gateway.mServer["UPDATE_URL"] + "updates.xml")));
        customer.updater = customer.facade().instanceOfPeriodicUpdaterWithCurrentProperties();
    });
    customer.start();
    ASSERT_TRUE(customer.on<bool>([&] { return customer.local && customer.resource; }));
    std::string const resource = customer.on<std::string>([&] { return customer.resource->getAddr(); });
    std::string const user = customer.signedOnUser();
    ASSERT_FALSE(user.empty()) << "the local computer signed on no user";
    EXPECT_EQ(customer.chain(), "none none not-applied");

    // The user files a request of the account; the peer's supporter starts its session, which grants
    // without asking.
    std::string const request = customer.fileRequest(number, [&] { return customer.local->loggedOnUserPtr(); });
    ASSERT_FALSE(request.empty());
    TestPeer supporter(std::vector<std::string> { "--alone" });
    std::string const controller = startAloneModel(supporter);
    ASSERT_FALSE(controller.empty());
    std::string const published = application::test::peerOutcome(
        supporter.call("supporter-publish " + TestPeer::encode(cAccount) + " " + TestPeer::encode(number)));
    ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
    ASSERT_FALSE(startSession(supporter, request).empty());

    // The membership picks the request, the user presents, the peer controls.
    ASSERT_TRUE(hx::test::eventually([&] { return customer.chain() == user + " " + controller + " applied"; }, cWaitMs))
        << customer.chain();

    // A stranger is refused both, and nothing starts for him.
    TestPeer stranger(std::vector<std::string> { "--alone" });
    std::string const strangerHome = startAloneModel(stranger);
    ASSERT_FALSE(strangerHome.empty());
    ASSERT_NE(strangerHome, controller);
    fs::path const program = folder.path() / "program.sh";
    fs::path const refusedRecord = folder.path() / "refused";
    writeRecorder(program, refusedRecord);
    ASSERT_TRUE(hx::test::eventually(
        [&] { return customer.on<bool>([&] { return customer.updater->hasUpdates(); }); }, cWaitMs))
        << "the updater found no update of " << version;
    EXPECT_EQ(peerCall(stranger, resource, "runAs", runAsParams(program.string(), "fremd")), "error 100560");
    EXPECT_EQ(peerCall(stranger, user, "startUpdate", "[]"), "error 100560");

    // The controller's program runs as this process's user with its argument.
    fs::path const acceptedRecord = folder.path() / "accepted";
    writeRecorder(program, acceptedRecord);
    std::string const ran = peerCall(supporter, resource, "runAs", runAsParams(program.string(), "eins"));
    EXPECT_TRUE(std::regex_match(ran, std::regex(R"(result \[[1-9][0-9]*\])"))) << ran;
    EXPECT_EQ(recordedLines(acceptedRecord), (std::vector<std::string> { std::to_string(::geteuid()), "eins" }));

    // The controller's update starts the found setup silently: its version folder, then "/S".
    EXPECT_FALSE(fs::exists(setupRecord)) << "the stranger's update started";
    EXPECT_EQ(peerCall(supporter, user, "startUpdate", "[]"), "result []");
    EXPECT_EQ(recordedLines(setupRecord), (std::vector<std::string> { std::to_string(::geteuid()), version, "/S" }));
    EXPECT_FALSE(fs::exists(refusedRecord)) << "the stranger's program ran";

    EXPECT_EQ(application::test::peerOutcome(stranger.call("model-stop")), "result");
    EXPECT_EQ(application::test::peerOutcome(supporter.call("model-stop")), "result");
}

} // namespace
} // namespace session_controller_over_stand_in
