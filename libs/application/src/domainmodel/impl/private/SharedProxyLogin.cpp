/*
 * Lends the shared login whole or not at all: a record with only a user name keeps its empty
 * password and domain.
 */
#include "domainmodel/impl/private/SharedProxyLogin.h"

namespace application::dm {

::service::ProxySettings withSharedProxyLogin(::service::ProxySettings own, ::service::ProxySettings const& shared)
{
    ::service::ProxySettings::Login const& login = own.mLogin;
    if (own.mAddr.mHost == shared.mAddr.mHost && login.mUser.empty() && login.mPassword.empty()
        && login.mDomain.empty())
        own.mLogin = shared.mLogin;
    return own;
}

} // namespace application::dm
