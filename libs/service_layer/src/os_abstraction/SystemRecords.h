// The two records of the OS abstraction's interface. service::WindowsSessionInfo is one login
// session (id, user, domain, window station), written as "WindowsSessionInfo" with the id as an
// unsigned 32-bit value (the default -1 travels as 4294967295). service::SystemAccount is an
// account of the operating system (user, password, domain), written as "SystemAccount" with the
// password scrambled; reading unscrambles it and trims blanks and line ends from it. The
// scrambling only hides the password from casual reading; the channels carrying it are the
// gateway's tunnel and the local IPC.
// Plain values; the readers take peer data and throw or mark the message as the message form
// does (see presentation/Message.h).
#pragma once

#include "Reflection.h"
#include "threading/LogonSession.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace service {

struct WindowsSessionInfo {
    WindowsSessionInfo() = default;
    explicit WindowsSessionInfo(hx::threading::WindowsSessionInfo const& info);
    void set(hx::threading::WindowsSessionInfo const& info);

    void serialize(sl::Message& message) const;
    static WindowsSessionInfo deserialize(sl::Message& message);

    int32_t mSessionId = -1;
    std::string mUserName;
    std::string mDomain;
    std::string mWinStationName;
};

struct SystemAccount {
    void serialize(sl::Message& message) const;
    static SystemAccount deserialize(sl::Message& message);

    std::string mUserName;
    std::string mPassword;
    std::string mDomain;
};

} // namespace service

// The account as a value of remote calls: written and read as the record "SystemAccount".
namespace sl {
template <> TypeInfo const* RpcProperty<service::SystemAccount, 0>::getStaticTypeInfo();
template <> void RpcProperty<service::SystemAccount, 0>::serialize(Message& message, void* value);
template <> void* RpcProperty<service::SystemAccount, 0>::deserialize(void* value, Message& message);
} // namespace sl
