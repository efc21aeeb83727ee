// Where the program's processes publish their local IPC server: one entry per start privilege in
// the user's settings store, holding the server's address. Only processes of the same user share
// that store, so they alone find each other here.
//
// Free functions; each read and write opens the store anew on the calling thread.
#pragma once

#include "StartVocabulary.h"
#include "transport/Url.h"

#include <string>

namespace service {

// "priv_<privilege name>_session_<session>_app_<application name>", at most 510 characters.
std::string configNameFrom(tavolux::PrivilegeOfProcess privilege);
// The published address, or an empty one (privileges 0, 3, 4 and 6 have no entry).
sl::Url readFromSettings(tavolux::PrivilegeOfProcess privilege);
// Publishes the address; nothing for privileges 0, 3, 4 and 6.
void writeToSettings(tavolux::PrivilegeOfProcess privilege, sl::Url const& address);

} // namespace service
