// Reading the customer of a support request from the client records it keeps.
#include "domainmodel/DateTime.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"

#include "presentation/Message.h"

#include <algorithm>
#include <optional>
#include <string>

namespace application::dm {

namespace {

char const cClientPrefix[] = "ClientInInquiryDescription~";
char const cPresencePrefix[] = "UserIdentity~";

struct ClientEntry {
    std::string uuid;
    std::string userIdentity;
    DateTime joined;
};

// The user identity and initial join time of one stored client description.
std::optional<ClientEntry> readClient(std::string const& uuid, std::string const& json)
{
    ClientEntry entry { uuid, {}, {} };
    bool const read = readJson(json, [&](sl::Message& message) {
        sl::Message::ReadComplexType record(message);
        std::string version;
        message.ReadString(version);
        {
            sl::Message::ReadComplexType lasting(message);
            message.ReadString(version);
            message.ReadString(entry.userIdentity);
        }
        entry.joined.deserialize(message);
    });
    if (!read)
        return std::nullopt;
    return entry;
}

} // namespace

UserIdentity Inquiry::assignedClient() const
{
    ServerDO::Keys const keys = get();
    std::optional<ClientEntry> oldest;
    for (std::string const& key : keys) {
        if (key.rfind(cClientPrefix, 0) != 0)
            continue;
        std::optional<ClientEntry> const client = readClient(key.substr(sizeof(cClientPrefix) - 1), get(key));
        // Keys come in order; a later one wins a tie.
        if (client && (!oldest || !(oldest->joined < client->joined)))
            oldest = client;
    }
    if (!oldest || !std::binary_search(keys.begin(), keys.end(), cPresencePrefix + oldest->uuid))
        return {};
    return UserIdentity(oldest->userIdentity);
}

} // namespace application::dm
