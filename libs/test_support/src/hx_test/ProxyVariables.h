// The environment's proxy variables that the system's proxy is read from, each set to the value
// given or unset (null), for the length of a scope; set before the threads that read them start.
#pragma once

#include "hx_test/TestSupport.h"

#include <memory>
#include <utility>
#include <vector>

namespace hx::test {

class ProxyVariables {
public:
    struct Values {
        char const* http = nullptr; // http_proxy
        char const* HTTP = nullptr; // HTTP_PROXY
        char const* https = nullptr; // https_proxy
        char const* HTTPS = nullptr; // HTTPS_PROXY
        char const* no = nullptr; // no_proxy
        char const* NO = nullptr; // NO_PROXY
    };
    explicit ProxyVariables(Values const& values)
    {
        std::pair<char const*, char const*> const names[]
            = { { "http_proxy", values.http }, { "HTTP_PROXY", values.HTTP }, { "https_proxy", values.https },
                  { "HTTPS_PROXY", values.HTTPS }, { "no_proxy", values.no }, { "NO_PROXY", values.NO } };
        for (auto const& [name, value] : names)
            mSet.push_back(std::make_unique<ScopedEnv>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> mSet;
};

} // namespace hx::test
