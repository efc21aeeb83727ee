// Reads the password frame that a run-as start hands its child through a pipe.
// Oracle: a frame that reads writes back to the same bytes.
#include "vorna/RunAsPassword.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    std::string password;
    if (vorna::readRunAsPasswordFrame(bytes, password) == hx::NoError && vorna::runAsPasswordFrame(password) != bytes)
        std::abort();
    return 0;
}
