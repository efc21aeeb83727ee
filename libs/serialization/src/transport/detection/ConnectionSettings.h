// sl::CONNECTION_SETTINGS: the settings of one client connection as a serialisable record: how the
// channel reaches its peer, login, session identification, version and role, and the network
// route. Text forms for the record and its access type, equality, a message form of the
// identification fields and the command-line option "ConnectionSettings". Nothing else in the
// program fills or reads one. A plain value; the lock is its users' to take. Printouts never
// show the password.
#pragma once

#include "presentation/IProperty.h"
#include "threading/Lockable.h"
#include "transport/detection/Route.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sl {

class CONNECTION_SETTINGS : public hx::threading::Lockable, public ISerializable {
public:
    enum CHANNEL_ACCESS_TYPE : int32_t {
        INTERNET_CONNECTION = 0,
        LOCAL_NETWORK_CONNECTION = 1,
        LOCAL_FLASH_CONNECTION = 2,
        LOCAL_IPC_CONNECTION = 3,
        GLOBAL_IPC_CONNECTION = 4,
        ACCESS_UNKNOWN = 6,
        NUMBER_CHANNEL_ACCESS_TYPES = 7,
    };

    // Channel type, login, password, session id type, predefined session id, local version,
    // system info, role, application id, session id and server id, in this order.
    void serialize(Message& message) const override;
    ISerializable* deserialize(Message& message) override;

    // Registers the option on the process-wide parser once (counting every call); true when the
    // parser holds an occurrence at `index`, which sets the access type to INTERNET_CONNECTION.
    bool InitializeFromCommandLine(size_t index);
    static std::atomic<int32_t> clRegisteredInstances;

    CHANNEL_ACCESS_TYPE mChannelAccessType = ACCESS_UNKNOWN;
    std::string mLogin;
    std::string mPassword;
    int32_t mSessionIdType = 0;
    std::string mPredefSessionId;
    std::string mLocalVersion;
    std::string mSystemInfo;
    int32_t mRole = 0;
    int32_t mApplicationId = 0;
    std::string mSessionId;
    int64_t mServerId = 0;
    uint8_t mFlag = 0;
    std::vector<uint8_t> mBytes1;
    std::vector<uint8_t> mBytes2;
    std::vector<uint8_t> mBytes3;
    Route mNetworkSettings;
};

// Every field but the password's text in the printout; of the route the modes, proxy and URL.
bool operator==(CONNECTION_SETTINGS const& a, CONNECTION_SETTINGS const& b);
std::ostream& operator<<(std::ostream& out, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE value);
std::istream& operator>>(std::istream& in, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE& value);
std::ostream& operator<<(std::ostream& out, CONNECTION_SETTINGS const& settings);

} // namespace sl
