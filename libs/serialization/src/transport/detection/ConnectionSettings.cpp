#include "transport/detection/ConnectionSettings.h"

#include "EnumNames.h"
#include "command_line/commandLineArgument.h"
#include "command_line/commandLineInterface.h"
#include "presentation/Message.h"

#include <istream>
#include <mutex>
#include <ostream>

namespace sl {

namespace {

hx::EnumNameMap const cChannelAccessNames = {
    { 0, "CONNECTION_SETTINGS::INTERNET_CONNECTION" },
    { 1, "CONNECTION_SETTINGS::LOCAL_NETWORK_CONNECTION" },
    { 2, "CONNECTION_SETTINGS::LOCAL_FLASH_CONNECTION" },
    { 3, "CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION" },
    { 4, "CONNECTION_SETTINGS::GLOBAL_IPC_CONNECTION" },
    { 6, "CONNECTION_SETTINGS::ACCESS_UNKNOWN" },
    { 7, "CONNECTION_SETTINGS::NUMBER_CHANNEL_ACCESS_TYPES" },
};
hx::ReverseEnumMap gReverseChannelAccess { nullptr };
char const* const cOptionName = "ConnectionSettings";
std::mutex gRegisterLock;
bool gRegistered = false;

void registerOption(hx::commandLineInterface& parser)
{
    hx::cLArgString const text("");
    hx::cLArgEnum const mode(0,
        { { "DIRECT_CONNECTION", 1 }, { "DIRECT_SSL", 2 }, { "HTTP_GET", 4 }, { "HTTP_POST", 8 },
            { "PROXY_SSL", 16 } });
    hx::cLArgEnum const auth(0,
        { { "AUTH_UNKNOWN", 0 }, { "AUTH_BASIC", 1 }, { "AUTH_NONE", 5 }, { "AUTH_NTLM", 2 }, { "AUTH_NTLM_SSPI", 3 },
            { "AUTH_NOT_SUPPORTED", 6 } });
    hx::cLArgString const zero("0");
    parser.addArgument(cOptionName, "a help for this command info is only available in the debug version.\n", 0, text,
        mode, text, text, text, text, text, auth, zero, text);
}

} // namespace

std::atomic<int32_t> CONNECTION_SETTINGS::clRegisteredInstances { 0 };

void CONNECTION_SETTINGS::serialize(Message& message) const
{
    message.WriteUnsignedInt(static_cast<unsigned>(mChannelAccessType));
    message.WriteString(mLogin);
    message.WriteString(mPassword);
    message.WriteUnsignedInt(static_cast<unsigned>(mSessionIdType));
    message.WriteString(mPredefSessionId);
    message.WriteString(mLocalVersion);
    message.WriteString(mSystemInfo);
    message.WriteUnsignedInt(static_cast<unsigned>(mRole));
    message.WriteUnsignedInt(static_cast<unsigned>(mApplicationId));
    message.WriteString(mSessionId);
    message.WriteUnsignedLong(static_cast<unsigned long>(mServerId));
}

ISerializable* CONNECTION_SETTINGS::deserialize(Message& message)
{
    unsigned value = 0;
    message.ReadUnsignedInt(value);
    mChannelAccessType = static_cast<CHANNEL_ACCESS_TYPE>(value);
    message.ReadString(mLogin);
    message.ReadString(mPassword);
    message.ReadUnsignedInt(value);
    mSessionIdType = static_cast<int32_t>(value);
    message.ReadString(mPredefSessionId);
    message.ReadString(mLocalVersion);
    message.ReadString(mSystemInfo);
    message.ReadUnsignedInt(value);
    mRole = static_cast<int32_t>(value);
    message.ReadUnsignedInt(value);
    mApplicationId = static_cast<int32_t>(value);
    message.ReadString(mSessionId);
    unsigned long server = 0;
    message.ReadUnsignedLong(server);
    mServerId = static_cast<int64_t>(server);
    return this;
}

bool CONNECTION_SETTINGS::InitializeFromCommandLine(size_t index)
{
    ++clRegisteredInstances;
    hx::commandLineInterface* parser = hx::commandLineInterface::globalInstance();
    if (!parser)
        return false;
    {
        std::lock_guard<std::mutex> hold(gRegisterLock);
        // A declaration already there (another record's, or the parser's own) stays.
        if (!gRegistered)
            registerOption(*parser);
        gRegistered = true;
    }
    if (!parser->getArgumentList(cOptionName, index))
        return false;
    mChannelAccessType = INTERNET_CONNECTION;
    return true;
}

bool operator==(CONNECTION_SETTINGS const& a, CONNECTION_SETTINGS const& b)
{
    return a.mChannelAccessType == b.mChannelAccessType && a.mSessionIdType == b.mSessionIdType
        && a.mPredefSessionId == b.mPredefSessionId && a.mLocalVersion == b.mLocalVersion
        && a.mSystemInfo == b.mSystemInfo && a.mRole == b.mRole && a.mApplicationId == b.mApplicationId
        && a.mSessionId == b.mSessionId && a.mServerId == b.mServerId && a.mFlag == b.mFlag && a.mBytes1 == b.mBytes1
        && a.mBytes2 == b.mBytes2 && a.mBytes3 == b.mBytes3 && a.mLogin == b.mLogin && a.mPassword == b.mPassword
        && a.mNetworkSettings.mMode == b.mNetworkSettings.mMode
        && a.mNetworkSettings.mProxy.equals(b.mNetworkSettings.mProxy)
        && a.mNetworkSettings.mUrl.equals(b.mNetworkSettings.mUrl);
}

std::ostream& operator<<(std::ostream& out, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE value)
{
    return hx::writeEnum(out, cChannelAccessNames, "CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE", value);
}

std::istream& operator>>(std::istream& in, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE& value)
{
    return hx::readEnum(in, cChannelAccessNames, gReverseChannelAccess, value);
}

std::ostream& operator<<(std::ostream& out, CONNECTION_SETTINGS const& settings)
{
    out << "  channel access type : " << settings.mChannelAccessType << "\n";
    out << "  session id type     : " << settings.mSessionIdType << "\n";
    out << "  predef session id   : " << settings.mPredefSessionId << "\n";
    out << "  local version       : " << settings.mLocalVersion << "\n";
    out << "  system info         : " << settings.mSystemInfo << "\n";
    out << "  role                : " << settings.mRole << "\n";
    out << "  application id      : " << settings.mApplicationId << "\n";
    out << "  session id          : " << settings.mSessionId << "\n";
    out << "  server id           : " << settings.mServerId << "\n";
    out << "  login               : " << settings.mLogin << "\n";
    out << "  passwd              : (removed)\n";
    out << " __________________________________________________\n";
    out << "  network settings    : \n";
    out << settings.mNetworkSettings << "\n";
    return out;
}

} // namespace sl
