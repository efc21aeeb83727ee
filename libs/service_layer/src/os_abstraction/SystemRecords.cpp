#include "os_abstraction/SystemRecords.h"

#include "encrypt.h"
#include "presentation/Message.h"
#include "str_utils.h"

#include <utility>

namespace service {

namespace {

// The scrambler's number for this record; reading needs none.
constexpr int32_t cAccountPasswordSeed = 0x5341;

} // namespace

WindowsSessionInfo::WindowsSessionInfo(hx::threading::WindowsSessionInfo const& info)
{
    set(info);
}

void WindowsSessionInfo::set(hx::threading::WindowsSessionInfo const& info)
{
    mSessionId = static_cast<int32_t>(info.mSessionId);
    mUserName = info.mUserName;
    mDomain = info.mDomain;
    mWinStationName = info.mWinStationName;
}

void WindowsSessionInfo::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "WindowsSessionInfo");
    message.WriteUnsignedInt(static_cast<uint32_t>(mSessionId));
    message.WriteString(mUserName);
    message.WriteString(mDomain);
    message.WriteString(mWinStationName);
}

WindowsSessionInfo WindowsSessionInfo::deserialize(sl::Message& message)
{
    WindowsSessionInfo info;
    sl::Message::ReadComplexType record(message);
    unsigned int id = static_cast<uint32_t>(info.mSessionId);
    message.ReadUnsignedInt(id);
    info.mSessionId = static_cast<int32_t>(id);
    message.ReadString(info.mUserName);
    message.ReadString(info.mDomain);
    message.ReadString(info.mWinStationName);
    return info;
}

void SystemAccount::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "SystemAccount");
    message.WriteString(mUserName);
    message.WriteString(hx::encrypt(mPassword, cAccountPasswordSeed));
    message.WriteString(mDomain);
}

SystemAccount SystemAccount::deserialize(sl::Message& message)
{
    SystemAccount account;
    sl::Message::ReadComplexType record(message);
    message.ReadString(account.mUserName);
    std::string scrambled;
    message.ReadString(scrambled);
    account.mPassword = std::str_trim(hx::decrypt(scrambled), " \n\r");
    message.ReadString(account.mDomain);
    return account;
}

} // namespace service

namespace sl {

template <> TypeInfo const* RpcProperty<service::SystemAccount, 0>::getStaticTypeInfo()
{
    if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))
        return known;
    return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS);
}

template <> void RpcProperty<service::SystemAccount, 0>::serialize(Message& message, void* value)
{
    static_cast<service::SystemAccount const*>(value)->serialize(message);
}

template <> void* RpcProperty<service::SystemAccount, 0>::deserialize(void* value, Message& message)
{
    service::SystemAccount read = service::SystemAccount::deserialize(message);
    if (value)
        *static_cast<service::SystemAccount*>(value) = std::move(read);
    return value;
}

} // namespace sl
