#include "Options.h"

#include <charconv>

namespace dropbear {

namespace {

bool parsePort(std::string const& text, int& port)
{
    int value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

} // namespace

std::optional<Options> parseOptions(std::vector<std::string> const& arguments, std::string& error)
{
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string const& option = arguments[i];
        if (option == "-F" || option == "-E")
            continue;
        if (option != "-r" && option != "-P" && option != "-p") {
            error = "unknown option " + option;
            return std::nullopt;
        }
        if (i + 1 == arguments.size()) {
            error = "option " + option + " needs a value";
            return std::nullopt;
        }
        std::string const& value = arguments[++i];
        if (option == "-r") {
            options.hostKeyFile = value;
        } else if (option == "-P") {
            options.pidFile = value;
        } else {
            size_t const colon = value.rfind(':');
            if (colon != std::string::npos)
                options.address = value.substr(0, colon);
            if (!parsePort(colon == std::string::npos ? value : value.substr(colon + 1), options.port)) {
                error = "bad listening address " + value;
                return std::nullopt;
            }
        }
    }
    if (options.hostKeyFile.empty() || options.port == 0) {
        error = "a host key (-r) and a port (-p) are needed";
        return std::nullopt;
    }
    return options;
}

} // namespace dropbear
