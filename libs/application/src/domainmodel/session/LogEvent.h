// application::dm::LogEvent: one event for a session's documentation, its id and the text tokens
// that fill the markers of the id's text. A value, copied freely.
//
// Its stored form is two positional fields, the id as a signed number and the tokens as an array
// of strings: as the parameters of a remote call, [7,["a.txt","12"]]. The id is not checked: an id
// this program does not know is carried unchanged.
#pragma once

#include "domainmodel/LogID.h"
#include "presentation/IProperty.h"

#include <string>
#include <utility>
#include <vector>

namespace application::dm {

class LogEvent : public sl::ISerializable {
public:
    LogEvent() = default;
    LogEvent(LogID logId, std::vector<std::string> logTokens)
        : id(logId)
        , tokens(std::move(logTokens))
    {
    }

    void serialize(sl::Message& message) const override;
    // Replaces id and tokens; throws as the message does when the form does not read.
    LogEvent* deserialize(sl::Message& message) override;

    LogID id = LOG_FILE_TRANSFER_UPLOAD_START;
    std::vector<std::string> tokens;
};

} // namespace application::dm
