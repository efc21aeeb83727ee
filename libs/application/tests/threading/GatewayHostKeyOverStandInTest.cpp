// The gateway's host key as the program takes it: the all-users settings name a known-hosts file
// (the stand-in's own "known_hosts" here, as a developer's settings name it), the settings object
// puts its content into the server address, and the program's own gateway connection (the real
// ssh client against the stand-in's sshd) pins the gateway with it.
#include "../../../service_layer/tests/threading/RedirectionOverSsh.h"

#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "service/DO_Repository.h"

#include "SettingsPersister.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"
#include "network/NetworkConnectionServiceImpl.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::dm::Configuration_w_Qt;
using service::NetworkConnectionServiceImpl;
namespace fs = std::filesystem;

// The machine's and the person's settings folders in a temporary folder while the test runs.
struct GatewayHostKeyOverStandIn : hx::test::RedirectionOverSshFixture {
    GatewayHostKeyOverStandIn()
    {
        mSavedMachine = hx::io::Path::mCommonApplicationStorageDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((folders.path() / "person").string()));
    }
    ~GatewayHostKeyOverStandIn() override { hx::io::Path::mCommonApplicationStorageDirectory = mSavedMachine; }

    fs::path machine() const { return folders.path() / "machine"; }

    // What an installer writes into the all-users settings: the client key, the tunnel's CA and,
    // when given, the host key file.
    void install(std::optional<fs::path> const& hostKeyFile)
    {
        auto const settings = SettingsPersister::createAllUserSettings();
        settings->setValue(NetworkConnectionServiceImpl::cClientKeyFileKey, QString::fromStdString(gateway.keyFile()));
        settings->setValue(
            NetworkConnectionServiceImpl::cTunnelCAFileKey, QString::fromStdString(gateway.server["CA"]));
        if (hostKeyFile)
            settings->setValue(
                Configuration_w_Qt::cGatewayHostKeyFileKey, QString::fromStdString(hostKeyFile->string()));
        else
            settings->remove(Configuration_w_Qt::cGatewayHostKeyFileKey);
        settings->sync();
    }

    hx::test::TempDir folders;
    std::string mSavedMachine;
};

// The right key connects; another gateway's key at the same address is refused by ssh itself,
// and without a key the tunnel starts no ssh at all.
TEST_F(GatewayHostKeyOverStandIn, TheProgramReachesTheGatewayOnlyWithTheKeyItsSettingsName)
{
    fs::path const otherKey = folders.path() / "other_host_key";
    ASSERT_EQ(hx::test::runTool({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", otherKey.string() }).status, 0);
    std::istringstream published(hx::test::readFile(otherKey.string() + ".pub"));
    std::string type, key;
    published >> type >> key;
    fs::path const otherHosts = folders.path() / "other_known_hosts";
    hx::test::writeFile(
        otherHosts, "[" + gateway.host() + "]:" + std::to_string(gateway.port()) + " " + type + " " + key + "\n");
    fs::permissions(otherHosts, fs::perms::owner_read | fs::perms::owner_write);
    hx::test::ScopedEnv noHttpProxy { "http_proxy", nullptr };
    hx::test::ScopedEnv noHttpsProxy { "https_proxy", nullptr };
    hx::test::ScopedEnv noUpperHttpProxy { "HTTP_PROXY", nullptr };
    hx::test::ScopedEnv noUpperHttpsProxy { "HTTPS_PROXY", nullptr };

    struct Case {
        char const* name;
        std::optional<fs::path> hostKeyFile;
        std::string answer;
        bool sshStarted;
    };
    std::string const refused = "gateway " + std::to_string(int(hx::sl_ServerCertificateCorrupted));
    Case const cases[] = {
        { "the stand-in's known hosts", fs::path(gateway.server["KNOWN_HOSTS"]), "gateway ok", true },
        { "another gateway's key", otherHosts, refused, true },
        { "no host key file set", std::nullopt, refused, false },
    };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.hostKeyFile);
        std::vector<std::string> answers;
        std::string lines;
        // The program gives ssh straight to the gateway a few seconds before it tries the tunnel
        // routes, which the stand-in does not serve; on a loaded machine ssh may not have spoken
        // by then, and that attempt says nothing of the key: it is made again.
        std::regex const directTimedOut("ConnectOverSSH_Tunnel, id: [0-9]+, duration: [0-9]+ ms, result: sl_TimeOut");
        for (int attempt = 0; attempt < 3 && (attempt == 0 || std::regex_search(lines, directTimedOut)); ++attempt) {
            answers.clear();
            lines = hx::test::LogCapture::loggedBy([&] {
                hx::test::NetworkServiceOnOwner<NetworkConnectionServiceImpl> net(nullptr);
                ASSERT_TRUE(hx::test::eventually([&] {
                    bool ready = false;
                    net.run([&] { ready = net.service->state() == NetworkConnectionServiceImpl::READY; });
                    return ready;
                }));
                std::unique_ptr<application::service::DO_Repository> facade;
                SmartPtr<Configuration_w_Qt> settings;
                hx::test::Answers connected(net.ownerId());
                net.run([&] {
                    facade.reset(application::service::DO_Repository::createIsolated_Repository(net.repository.get()));
                    facade->localRepo()->creator().registerType<Configuration_w_Qt>();
                    settings = facade->createLocalSingleton<Configuration_w_Qt>(
                        nullptr, application::dm::cStorageNone, application::dm::cStorageIni);
                    settings->setServerAddress(application::dm::Url_w_SSH_Auth(
                        "https://" + gateway.host() + ":" + std::to_string(gateway.port()), gateway.user(), "", ""));
                    net.service->connect(settings->getServerAddress().get(), service::ProxySettings(),
                        connected.success("gateway"), connected.failure("gateway"));
                });
                EXPECT_TRUE(hx::test::eventually([&] { return !connected.lines().empty(); }, 120000));
                answers = connected.lines();
                net.run([&] {
                    net.service->disconnect();
                    settings->onShutdownBegin();
                    settings = nullptr;
                    facade.reset();
                });
            });
        }
        EXPECT_EQ(answers, std::vector<std::string> { c.answer }) << lines;
        EXPECT_EQ(lines.find("No host key known for the gateway") == std::string::npos, c.sshStarted) << lines;
    }
}

} // namespace
