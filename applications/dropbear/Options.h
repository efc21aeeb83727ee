// The command line of the SFTP server child: "-r <host key file>" (removed once read), "-F" (foreground) or
// "-P <pid file>" (detached, its process id written there), "-p [<address>:]<port>", "-E" (log to
// standard error). Parsing only; no state, any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dropbear {

struct Options {
    std::string hostKeyFile;
    std::string pidFile; // empty: stay in the foreground
    std::string address = "127.0.0.1";
    int port = 0;
};

// The options, or nothing (with the reason in `error`) for an unknown option, a missing value, a
// port outside 1..65535 or a missing host key or port.
std::optional<Options> parseOptions(std::vector<std::string> const& arguments, std::string& error);

} // namespace dropbear
