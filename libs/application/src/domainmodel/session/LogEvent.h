// application::dm::LogEvent: one event for a session's documentation, its id and the text tokens
// that fill the markers of the id's text. A plain value.
#pragma once

#include "domainmodel/log/LogID.h"

#include <string>
#include <vector>

namespace application::dm {

struct LogEvent {
    LogID id = LOG_FILE_TRANSFER_UPLOAD_START;
    std::vector<std::string> tokens;
};

} // namespace application::dm
