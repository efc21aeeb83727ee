// Which ssh client key file the program's gateway connection is given: the running user's own
// settings may name one, which comes before the machine's (the all-users store), since root's
// processes and a user's cannot share one owner-only file.
#include "network/NetworkConnectionServiceImpl.h"

#include "SettingsPersister.h"
#include "transport/SSH_Network.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using service::NetworkConnectionServiceImpl;

TEST(GatewayKeySetting, TheUsersOwnKeyFileComesBeforeTheMachines)
{
    struct Case {
        char const* user;
        char const* machine;
        std::string given;
    } const cases[] = {
        { "/home/ute/gateway/client_key", "/root/gateway/client_key", "/home/ute/gateway/client_key" },
        { nullptr, "/root/gateway/client_key", "/root/gateway/client_key" },
        { "/home/ute/gateway/client_key", nullptr, "/home/ute/gateway/client_key" },
        { nullptr, nullptr, "" },
    };
    for (Case const& c : cases) {
        QTemporaryDir machine;
        QTemporaryDir user;
        ASSERT_TRUE(machine.isValid() && user.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
        if (c.machine) {
            auto const settings = SettingsPersister::createAllUserSettings();
            settings->setValue(NetworkConnectionServiceImpl::cClientKeyFileKey, QString::fromUtf8(c.machine));
            settings->sync();
        }
        if (c.user) {
            auto const settings = SettingsPersister::createUserSettingsInRegistry();
            settings->setValue(NetworkConnectionServiceImpl::cClientKeyFileKey, QString::fromUtf8(c.user));
            settings->sync();
        }
        auto const network = NetworkConnectionServiceImpl::makeGatewayConnection();
        auto const* real = dynamic_cast<sl::SSH_Network const*>(network.get());
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(real->clientKeyFile(), c.given) << (c.user ? c.user : "-") << " " << (c.machine ? c.machine : "-");
    }
}

} // namespace
