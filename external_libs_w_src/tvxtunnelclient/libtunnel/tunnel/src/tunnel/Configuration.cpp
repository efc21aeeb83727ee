#include "tunnel/Configuration.h"

#include "tunnel/Log.h"
#include "tunnel/Split.h"

#include <algorithm>
#include <iostream>

namespace tx {

namespace po = boost::program_options;

namespace {

[[noreturn]] void invalid(std::string const& text)
{
    throw po::invalid_option_value(text);
}

// An empty value can travel in the one line of standard input only joined to its option as
// "--name=", since the line reader drops empty words; the option library refuses that form, so it
// becomes the option and an empty word. "--name=value" and every other word stay as they are.
std::vector<std::string> withEmptyValuesApart(std::vector<std::string> const& words)
{
    std::vector<std::string> out;
    out.reserve(words.size());
    for (std::string const& word : words) {
        if (word.size() > 3 && word.compare(0, 2, "--") == 0 && word.find('=') == word.size() - 1) {
            out.push_back(word.substr(0, word.size() - 1));
            out.emplace_back();
        } else {
            out.push_back(word);
        }
    }
    return out;
}

} // namespace

bool parseHostPort(std::string const& text, std::string* host, int* port)
{
    std::vector<std::string> fields = split(text, ':');
    if (fields.size() != 2)
        return false;
    *host = fields[0];
    return parseInt32(fields[1], port);
}

ConfigurationParser::ConfigurationParser(Configuration* configuration)
    : mConfiguration(configuration)
    , mOptions("tunnelclient Options", 80, 40)
{
    Configuration& c = *configuration;
    mOptions.add_options()("help", "Print help screen")("cstdin", "Load configuration from first line of stdin")(
        "listen", po::value<std::string>()->default_value("127.0.0.1:0"), "Listening configuration as address:port")(
        "portReuse", po::value<bool>(&c.portReuse)->default_value(true), "Enable port reuse")("dest",
        po::value<std::string>()->required(),
        "Destination as host:port")("backend", po::value<std::string>()->required(), "Backend (Tcp|TvxPost)")("gateway",
        po::value<std::string>()->default_value("http://localhost:80"),
        "Tunnel Gateway in form of http[s]://host[:port], default is http://localhost:80")("minPoll",
        po::value<int32_t>(&c.minPollInterval)->default_value(10),
        "Minimum polling interval in ms")("maxPoll", po::value<int32_t>(&c.maxPollInterval)->default_value(500),
        "Maximum polling interval in ms")("fastSend", po::value<int32_t>(&c.fastSendInterval)->default_value(50),
        "Maximum time to wait before sending out pending data")("proxy", po::value<std::string>(),
        "Set an http proxy, format is [[domain\\]username[:password]@]server[:port]")("pauth",
        po::value<std::string>()->default_value("Auto"),
        "Set Proxy authentication mode (Auto|Basic|Ntlm|NtlmSSPI|Digest|None)")("httpTimeout",
        po::value<int64_t>(&c.httpSettings.httpTimeout)->default_value(10000), "Http Timeout in milliseconds")(
        "dtuncon", "Terminate program with error code, if tunnel cannot be connected")("dtundestcon",
        "Terminate program with error code, if tunnel cannot the destination (but tunnelserver "
        "itself could be connected")("curlDebug", "Enable curl debug output to stderr")("logLevel",
        po::value<int32_t>(&c.logLevel)->default_value(2), "Set log level, 0 = everything, 4 = only errors")(
        "logFile", po::value<std::string>(&c.logFile), "Set log file to use. Default logs to stderr")(
        "userAgent", po::value<std::string>(), "The useragent string to use for HTTP requests")(
        "caFile", po::value<std::string>(), "CA certificates to verify an https gateway against, default the system's")(
        "insecure", "Do not verify the https gateway's certificate and name");
}

int ConfigurationParser::parse(int argc, char** argv)
{
    // argv[0] is the program's name.
    return parse(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
}

int ConfigurationParser::parse(std::vector<std::string> const& words)
{
    try {
        return parse(po::command_line_parser(withEmptyValuesApart(words)).options(mOptions).run());
    } catch (std::exception const& e) {
        TX_LOG(Error, e.what());
        return 1;
    }
}

int ConfigurationParser::parse(po::parsed_options const& parsed)
{
    po::variables_map vm;
    po::store(parsed, vm);
    if (vm.count("help") != 0) {
        mConfiguration->showHelp = true;
        return 0;
    }
    if (vm.count("cstdin") != 0) {
        mConfiguration->configFromStdin = true;
        return 0;
    }
    po::notify(vm);
    apply(vm);
    return 0;
}

void ConfigurationParser::apply(po::variables_map const& vm)
{
    Configuration& c = *mConfiguration;
    if (!parseHostPort(vm["listen"].as<std::string>(), &c.listenAddress, &c.listenPort))
        invalid("Bad listen");
    if (!parseHostPort(vm["dest"].as<std::string>(), &c.destAddress, &c.destPort))
        invalid("Bad destination");

    std::string const& backend = vm["backend"].as<std::string>();
    if (backend == "Tcp")
        c.backendType = Configuration::BackendTcp;
    else if (backend == "TvxPost")
        c.backendType = Configuration::BackendTvxPost;
    else
        invalid("Invalid backend");

    std::string gateway = vm["gateway"].as<std::string>();
    if (gateway.compare(0, 4, "http") != 0)
        invalid("Invalid gateway");
    if (!gateway.empty() && gateway.back() == '/')
        gateway.pop_back();
    c.gatewayUrl = gateway;

    if (vm.count("proxy") != 0 && !c.httpSettings.proxy.setLoginAndServerString(vm["proxy"].as<std::string>()))
        invalid("Invalid proxy");

    static std::vector<std::string> const cAuthNames = { "Auto", "Basic", "Ntlm", "NtlmSSPI", "Digest", "None" };
    std::string const& pauth = vm["pauth"].as<std::string>();
    auto found = std::find(cAuthNames.begin(), cAuthNames.end(), pauth);
    if (found == cAuthNames.end())
        invalid("Invalid proxy auth type " + pauth);
    c.httpSettings.proxy.authType = int32_t(found - cAuthNames.begin());

    if (vm.count("userAgent") != 0)
        c.httpSettings.userAgent = vm["userAgent"].as<std::string>();
    if (vm.count("dtuncon") != 0)
        c.exitOnTunnelConnectError = true;
    if (vm.count("dtundestcon") != 0)
        c.exitOnDestinationConnectError = true;
    if (vm.count("logFile") != 0)
        c.logFile = vm["logFile"].as<std::string>();
    if (vm.count("caFile") != 0)
        c.httpSettings.caFile = vm["caFile"].as<std::string>();
    c.httpSettings.verifyPeer = vm.count("insecure") == 0;

    if (c.minPollInterval <= 0 || c.maxPollInterval <= 0)
        invalid("Invalid polling interval");
    if (c.fastSendInterval < 0)
        invalid("Invalid fast send interval");
    if (c.maxPollInterval < c.minPollInterval)
        invalid("Maximum pollinterval must be >= minimal polling interval");
    if (c.httpSettings.httpTimeout <= 0)
        invalid("Invalid http timeout");
    c.curlDebug = vm.count("curlDebug") != 0;
}

void ConfigurationParser::printHelp() const
{
    std::cout << mOptions << "\n" << std::flush;
}

} // namespace tx
