// The texts under which the settings store keeps its URLs, so that every URL reads back exactly
// as it was set, its scheme included.
// - A server address keeps scheme, server, port, path, login and domain in one text; the login and
//   domain are percent-escaped there, since the URL parser takes the login as written. Its
//   passphrase is a secret and is kept apart by the caller, never in this text.
// - An update address keeps its full text, scheme included: without it "https" would read back as
//   the parser's default scheme.
// Plain functions without state.
#pragma once

#include "transport/Url.h"

#include <string>

namespace application::dm {

std::string serverAddressText(sl::Url const& url);
// The URL that serverAddressText wrote, with `passphrase` put back.
sl::Url serverAddressFromText(std::string const& text, std::string const& passphrase);

std::string updateAddressText(sl::Url const& url);
sl::Url updateAddressFromText(std::string const& text);

} // namespace application::dm
