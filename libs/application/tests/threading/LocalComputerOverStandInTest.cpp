// This computer's first connection at the local stand-in, on a machine without the root service:
// the client's model, built as the program builds it, starts its local computer, which makes the
// record under the host name, guarded by a lock code the user's process keeps for itself. Each run
// is this binary run again as a user (nobody when the test runs as root) with fresh folders of its
// own, so the program's start decides where the machine's settings go; it prints what it found as
// "OUTCOME <what> <answer>" lines. The store's entries are read from outside with jq, the files
// with crudini and stat.
#include "CustomerMachine.h"
#include "RootServiceCallers.h"
#include "SettingsPersister.h"

#include "StartVocabulary.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/impl/private/ComputerSecrets.h"
#include "io/Path.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/RpcService.h"
#include "service/ComputerFactory.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace local_computer_over_stand_in {
namespace {

namespace fs = std::filesystem;
using application::dm::LocalComputerImpl;

char const* const cSuite = "LocalComputerOverStandIn";
int const cWaitMs = 60000;
std::string const cAccount = "CompanyAccount~company-1";

// The client's model in a run of its own, with its local computer started.
struct OwnRunModel : application::test::CustomerClient {
    OwnRunModel()
        : CustomerClient(std::atoi(std::getenv("HX_ROLE_SOCKS")), std::getenv("HX_ROLE_RPC"))
    {
        client.run([&] {
            builder = std::make_unique<application::dm::DM_Builder>();
            builder->build(client.mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
            builder->mServiceRepository->instance<service::RpcService>();
        });
        connected = connect();
        client.run([&] {
            local = hx::smart_ptr::dynamic_pointer_cast<LocalComputerImpl>(
                facade().instance<application::dm::LocalComputer>());
        });
    }
    ~OwnRunModel()
    {
        client.run([&] {
            kept.clear();
            local = nullptr;
            builder->demolish({});
            builder.reset();
        });
    }
    // The record's identity once the local computer has it; empty when it did not come.
    std::string record()
    {
        std::string identity;
        hx::test::eventually(
            [&] {
                identity = on<std::string>([&] {
                    SmartPtr<application::dm::Computer> const computer = local ? local->computer() : nullptr;
                    return computer ? computer->getIdentity() : std::string();
                });
                return !identity.empty();
            },
            cWaitMs);
        return identity;
    }
    bool userSignedOn()
    {
        return hx::test::eventually(
            [&] {
                return on<bool>([&] {
                    SmartPtr<application::dm::LoggedOnUser> const user = local->loggedOnUserPtr();
                    return user && user->syncState() == 7u;
                });
            },
            cWaitMs);
    }
    // The requests the local computer's list leads to, sorted: "<identity> ..." or "error <n>".
    std::string requestsOfTheList()
    {
        auto const outcome = std::make_shared<hx::test::Outcomes>();
        client.run([&] {
            facade().findInquiriesByLocalComputer(
                local,
                [outcome](application::service::DO_Repository::ObjectList const& found) {
                    std::vector<std::string> identities;
                    for (SmartPtr<application::dm::DomainObject> const& inquiry : *found)
                        identities.push_back(inquiry->getIdentity());
                    std::sort(identities.begin(), identities.end());
                    std::string line = "found";
                    for (std::string const& identity : identities)
                        line += " " + identity;
                    outcome->add(line);
                },
                [outcome](hx::ErrorID error) { outcome->add("error " + std::to_string(int(error))); });
        });
        return outcome->reach(1) ? outcome->lines()[0] : "no answer";
    }

    SmartPtr<LocalComputerImpl> local;
};

// A machine's folders as a run of the program finds them: fresh, below /tmp and open to the user
// the runs are made as.
struct RunFolders {
    RunFolders()
    {
        fs::permissions(temp.path(), fs::perms::all);
        for (char const* name :
            { "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HX_SHARED_DATA_DIR", "HX_RUNTIME_DIR" }) {
            fs::create_directories(temp.path() / name);
            fs::permissions(temp.path() / name, fs::perms::all);
            environment.push_back(std::string(name) + "=" + (temp.path() / name).string());
        }
    }
    fs::path operator[](char const* name) const { return temp.path() / name; }

    hx::test::TempDir temp { "/tmp" };
    std::vector<std::string> environment;
};

struct LocalComputerOverStandInTest : testing::Test, application::test::RolesAtStandIn {
    // One run of the program as `role`, with the company's number: what it printed, by what.
    std::map<std::string, std::string> run(char const* role, std::string const& number)
    {
        std::vector<std::string> command;
        if (::geteuid() == 0)
            command = application::test::cAsNobody;
        command.push_back("env");
        command.insert(command.end(), folders.environment.begin(), folders.environment.end());
        command.push_back("HX_COMPANY=" + number);
        for (std::string const& word : roleCommand(cSuite, role))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        how.deadline = std::chrono::milliseconds(4 * cWaitMs);
        hx::test::ToolResult const result = hx::test::runTool(command, how);
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        return application::test::callerOutcomes(result.out);
    }
    std::string entry(std::string const& key) { return application::test::standInEntry(rpc, key); }
    // The store's answer to a call from outside: "ok" or "error <n>".
    std::string storeAnswer(std::string const& method, std::string const& params)
    {
        return application::test::withoutLineEnd(
            application::test::jqOutput(R"(if .result then "ok" else "error " + (.error[0] | tostring) end)",
                application::test::standInCall(rpc, method, params)));
    }
    std::string opensWith(std::string const& key, std::string const& code)
    {
        return storeAnswer("kvs::subscribe_w_lockCode",
            "[" + application::test::jsonText(key) + "," + application::test::jsonText(code) + "]");
    }
    // What crudini reads for `name` of the general group of an INI file; empty when nothing.
    static std::string iniValue(fs::path const& file, std::string const& name)
    {
        return application::test::withoutLineEnd(
            hx::test::runTool({ "crudini", "--get", file.string(), "General", name }).out);
    }
    static std::string mode(fs::path const& file)
    {
        return application::test::withoutLineEnd(hx::test::runTool({ "stat", "-c", "%a", file.string() }).out);
    }
    // The files the program keeps the machine's settings in, below `folder`.
    static fs::path allUsersFile(fs::path const& folder)
    {
        return folder / tavolux::DefaultCompanyName / (std::string(tavolux::cComponentPlatformName) + ".ini");
    }
    static fs::path secretsFile(fs::path const& folder)
    {
        return folder / tavolux::DefaultCompanyName / (std::string(tavolux::cComponentPlatformName) + "-secrets.ini");
    }

    RunFolders folders;
};

// The first run makes "Computer~<host name>" under a code of the user's own, names it in the
// user's copy of the machine's settings and files a request, which the record's list leads to; the
// next run opens the same record with the same code and makes none.
TEST_F(LocalComputerOverStandInTest, TheFirstConnectionMakesTheRecordTheNextRunOpensIt)
{
    ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
    application::test::FacadeSide login(gateway);
    ASSERT_TRUE(login.connected);
    std::string const number = application::test::seedCompanyAccount(login, gateway.mServer, cAccount);
    ASSERT_FALSE(number.empty());
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string const record = std::string("Computer~") + host;

    std::map<std::string, std::string> first = run("first", number);
    EXPECT_EQ(first["record"], record);
    EXPECT_EQ(application::test::withoutLineEnd(application::test::jqOutput(".\"$type\"", entry(record))), "Computer")
        << entry(record);
    fs::path const own = folders["XDG_DATA_HOME"];
    EXPECT_EQ(iniValue(allUsersFile(own), "computer"), host);
    EXPECT_EQ(mode(secretsFile(own)), "600");
    std::string const code = iniValue(secretsFile(own), application::dm::ComputerSecrets::cLockCodeKey);
    EXPECT_TRUE(application::dm::ComputerRecordCalls::isLockCode(code)) << code;
    EXPECT_EQ(opensWith(record, code), "ok");
    EXPECT_TRUE(fs::is_empty(folders["HX_SHARED_DATA_DIR"])) << "the machine's folder is not the user's to write";
    ASSERT_EQ(first["request"].rfind("Inquiry~", 0), 0u) << first["request"];
    EXPECT_EQ(first["list"], "found " + first["request"]);

    std::map<std::string, std::string> again = run("again", number);
    EXPECT_EQ(again["record"], record);
    EXPECT_EQ(iniValue(secretsFile(own), application::dm::ComputerSecrets::cLockCodeKey), code)
        << "the code is made once and kept";
    EXPECT_EQ(iniValue(allUsersFile(own), "computer"), host);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::string const other
            = "Computer~" + application::service::ComputerFactory::suggestName(host, attempt, again["mac"]);
        EXPECT_EQ(entry(other), "") << "no record was made under " << other;
    }
    EXPECT_TRUE(hx::test::logLines(gateway.mServer, ": error 100418").empty()) << gateway.mServer.log();
    EXPECT_EQ(opensWith(record, application::service::ComputerFactory::derivedLockCode(first["mac"])), "error 100418")
        << "guarded by the user's code only";
    // The record's list names the request, which waits in the store for a supporter.
    std::string const list = entry("Inquiries~" + std::string(host));
    EXPECT_EQ(application::test::withoutLineEnd(
                  application::test::jqOutput(R"([keys[] | select(startswith("Inquiry~"))] | join(" "))", list)),
        first["request"])
        << list;
    EXPECT_EQ(again["list"], "found " + first["request"]);
}

// One run of the program, made by the test above.
TEST(LocalComputerOverStandIn, DISABLED_Role)
{
    std::string const role = application::test::RoleProcess::setting("HX_ROLE");
    ASSERT_FALSE(role.empty())
        << "run by LocalComputerOverStandInTest.TheFirstConnectionMakesTheRecordTheNextRunOpensIt";
    // As the program's start names itself and learns its folders: the machine's, where a service is
    // installed, else the user's own.
    QCoreApplication::setOrganizationName(QString::fromStdString(tavolux::DefaultCompanyName));
    hx::io::Path::mMachineOrganisation = tavolux::DefaultCompanyName;
    hx::io::Path::Init();
    hx::test::FakeSessionProbe probe;
    probe.logind = true;
    probe.display = true;
    probe.caller = "3";
    probe.active = "5";
    hx::test::ScopedSessionProbe probeScope(&probe);

    hx::test::LogCapture capture;
    std::unique_ptr<OwnRunModel> made;
    std::string record;
    std::string const log = capture.loggedBy([&] {
        made = std::make_unique<OwnRunModel>();
        record = made->connected ? made->record() : std::string();
    });
    ASSERT_TRUE(made->connected) << log;
    OwnRunModel& model = *made;
    std::cout << "OUTCOME record " << record << std::endl;
    std::cout << "OUTCOME mac " << model.on<std::string>([&] {
        return model.builder->mServiceRepository->instance<service::OS_AbstractionService>()->macAddress();
    }) << std::endl;
    ASSERT_FALSE(record.empty()) << log;
    if (role == "first") {
        ASSERT_TRUE(model.userSignedOn()) << "the local computer signed on no user";
        std::string const request
            = model.fileRequest(std::getenv("HX_COMPANY"), [&] { return model.local->loggedOnUserPtr(); });
        std::cout << "OUTCOME request " << request << std::endl;
    }
    std::cout << "OUTCOME list " << model.requestsOfTheList() << std::endl;
}

} // namespace
} // namespace local_computer_over_stand_in
