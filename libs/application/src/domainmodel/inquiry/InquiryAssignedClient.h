// The customer of a support request: of the clients the request keeps, the one who joined first,
// when that client is available now. Each client has two keys in the request: its description
// under "ClientInInquiryDescription~<uuid>" (the JSON form [["<version>", [<lasting user
// description: version, user identity, ...>], "<initial join time>", "<join reason>",
// "<leave reason>"]]) and, while the process that attended for it is logged on, its user identity
// under the expiring "UserIdentity~<uuid>". Any holder of the request writes these keys: a
// description that does not read counts as no client.
//
// Plain function; on the request's thread.
#pragma once

#include "domainmodel/user/User.h"

namespace application::dm {

class Inquiry;

// Empty when the request has no client, or when the client who joined first is not available.
// Of clients with the same join time, the one whose key sorts last counts.
UserIdentity assignedClient(Inquiry const& inquiry);

} // namespace application::dm
