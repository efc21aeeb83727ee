/*
 * Stores and looks up an address string under a settings key made from start privilege, login
 * session and application name. Reading and writing pass the same privilege check and the same key
 * builder, so a reader finds an address only when its own session and application name match the
 * writer's.
 */
#include "process/IPC_Settings.h"

#include "SettingsPersister.h"
#include "threading/LogonSession.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace service {
namespace {

bool hasEntry(tavolux::PrivilegeOfProcess privilege)
{
    switch (privilege) {
    case tavolux::STARTED_AS_SERVICE:
    case tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE:
    case tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE:
    case tavolux::UNDEFINED_PRIVILEGE_MODE:
        return false;
    default:
        return true;
    }
}

} // namespace

std::string configNameFrom(tavolux::PrivilegeOfProcess privilege)
{
    std::ostringstream name;
    name << privilege;
    // STARTED_AS_SERVICE gets session 0 without a lookup; for the others it is the calling
    // process's own session, not one the caller can choose.
    uint32_t const session
        = privilege == tavolux::STARTED_AS_SERVICE ? 0u : uint32_t(hx::threading::getSession(long(::getpid())));
    std::string const application = QCoreApplication::applicationName().toLatin1().toStdString();
    // A very long application name loses its end; privilege and session stand before it and so
    // survive the cut.
    char key[512] = {};
    std::snprintf(
        key, sizeof key - 1, "priv_%s_session_%u_app_%s", name.str().c_str(), unsigned(session), application.c_str());
    return key;
}

sl::Url readFromSettings(tavolux::PrivilegeOfProcess privilege)
{
    if (!hasEntry(privilege))
        return {};
    auto store = SettingsPersister::createUserSettingsInRegistry();
    return sl::Url(store->valueAsString(configNameFrom(privilege), std::string()));
}

void writeToSettings(tavolux::PrivilegeOfProcess privilege, sl::Url const& address)
{
    if (!hasEntry(privilege))
        return;
    auto store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue(QString::fromStdString(configNameFrom(privilege)), QString::fromStdString(address.toString()));
    store->sync();
}

} // namespace service
