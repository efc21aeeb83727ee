// The tunnel client's options: the record they fill (Configuration) and the parser that defines,
// parses and checks them (ConfigurationParser, on Boost.Program_options). Option errors are logged
// at Error and reported as 1. Plain objects; used on the thread that configures the application.
#pragma once

#include "tunnel/HttpSettings.h"

#include <boost/program_options.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tx {

struct Configuration {
    enum BackendType : int32_t { BackendTcp = 0, BackendTvxPost = 1 };

    bool showHelp = false;
    bool configFromStdin = false;
    std::string listenAddress = "127.0.0.1";
    int32_t listenPort = 0;
    bool portReuse = true;
    std::string destAddress;
    int32_t destPort = 0;
    std::string gatewayUrl;
    int32_t minPollInterval = 10;
    int32_t maxPollInterval = 500;
    int32_t fastSendInterval = 50;
    bool exitOnTunnelConnectError = false;
    bool exitOnDestinationConnectError = false;
    BackendType backendType = BackendTcp;
    HttpSettings httpSettings;
    bool curlDebug = false;
    int32_t logLevel = 0;
    std::string logFile;
};

class ConfigurationParser {
public:
    explicit ConfigurationParser(Configuration* configuration);

    // argv[0] is the program name. 0 on success, 1 on any option error. A value may follow its
    // option as the next word or joined by "="; "--name=" gives the option an empty value.
    int parse(int argc, char** argv);
    // Every word is an argument; as above.
    int parse(std::vector<std::string> const& words);
    void printHelp() const;

private:
    int parse(boost::program_options::parsed_options const& parsed);
    void apply(boost::program_options::variables_map const& vm);

    Configuration* mConfiguration;
    boost::program_options::options_description mOptions;
};

// "host:port" with a decimal 32-bit port; false for anything else (so no IPv6 literal).
bool parseHostPort(std::string const& text, std::string* host, int* port);

} // namespace tx
