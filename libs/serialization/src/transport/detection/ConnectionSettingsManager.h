// sl::ConnectionSettingsManager: the manager of connection settings and detected routes. The
// serialization library makes one process-wide manager at its start and deletes it at its release.
#pragma once

namespace sl {

class ConnectionSettingsManager {
public:
    ConnectionSettingsManager() = default;
    ConnectionSettingsManager(ConnectionSettingsManager const&) = delete;
    ConnectionSettingsManager& operator=(ConnectionSettingsManager const&) = delete;
    virtual ~ConnectionSettingsManager() = default;
};

} // namespace sl
