// Turns whatever ssh may write to its error output into an error code.
// Oracles: empty output means no error and any other output an error; an error named by a text
// comes with that text in the output and with none of the texts listed before it; without any
// listed text the answer is hx_UnknownOsNetworkError. The tests hold ssh's texts literally.
#include "unix/SSHProcess.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool holds(std::string const& output, char const* text)
{
    return output.find(text) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const output(reinterpret_cast<char const*>(data), size);
    hx::ErrorID const error = sl::sshErrorFromOutput(output);
    if (output.empty() != (error == hx::NoError))
        std::abort();
    bool earlierFound = false;
    bool named = false;
    for (sl::SSHErrorText const& row : sl::cSSHErrorTexts) {
        if (error == row.error) {
            if (earlierFound || !holds(output, row.text))
                std::abort();
            named = true;
        }
        earlierFound = earlierFound || holds(output, row.text);
    }
    if (!output.empty() && !named && (earlierFound || error != hx::hx_UnknownOsNetworkError))
        std::abort();
    return 0;
}
