// sl::TunnelClientProcess: one run of the HTTP tunnel client program "tunnelclient" (beside our
// executable) as a managed child. Its options travel as one line on its standard input
// ("--cstdin"), never on its command line, since they may carry a proxy password. The owner asks
// whether the client listens on its entry port yet (a listening socket on 127.0.0.1 that the
// client's own process holds), polls for its end and reads its result.
//
// Owned by the HTTP tunnel host's tunnel thread, which made it; used from that thread only
// (the base checks that in debug builds). Never blocks except in kill's bounded wait.
#pragma once

#include "threading/unix/ManagedProcessBase.h"

#include <string>
#include <vector>

namespace sl {

class TunnelClientProcess : public hx::threading::ManagedProcessBase {
public:
    explicit TunnelClientProcess(std::vector<std::string> words);

    std::string executablePath() const override;
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor* commandLine) override;

    // Starts the program and hands it its options: NoError, or the start's or the write's error.
    hx::ErrorID start();
    // True once a process below the child listens on 127.0.0.1:port.
    bool listensOn(int port) const;
    // The program's exit code once wait() has found its end.
    int32_t exitCode() const { return mExitCode; }

    // The words as one line for the client's line reader: each word in double quotes with
    // backslash before a backslash or quote, a line feed as "\n"; an empty value joins its option as "--option=",
    // because the reader drops empty words.
    static std::string optionLine(std::vector<std::string> const& words);

private:
    std::vector<std::string> mWords;
};

} // namespace sl
