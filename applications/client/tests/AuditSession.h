// The login session the client's instance locks are kept per. Without a login manager a process's
// session is its audit session; a test process started outside any login has none, and its
// instances would never see each other. Setting the process's login uid opens an audit session
// that this process and every child it starts afterwards share, as a login would.
#pragma once

#include <fstream>
#include <string>
#include <unistd.h>

namespace client::test {

// Whether this process is in an audit session, opening one where it may (as root).
inline bool inAuditSession()
{
    auto const session = [] {
        std::ifstream in("/proc/self/sessionid");
        std::string text;
        in >> text;
        return text;
    };
    if (session() == "4294967295") {
        std::ofstream loginUid("/proc/self/loginuid");
        loginUid << ::getuid();
    }
    std::string const now = session();
    return !now.empty() && now != "4294967295";
}

} // namespace client::test
