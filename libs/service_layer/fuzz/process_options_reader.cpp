// Decodes a run-as argument (scrambled or plain XML of the process-options record), as the
// started process does with the argument it finds on its command line.
// Oracle: options that were read encode again and decode to the same options, password excepted.
#include "threading/ProcessOptions.h"
#include "vorna/VornaStartModeConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::string const argument(reinterpret_cast<char const*>(data), size);
    SmartPtr<vorna::VornaStartModeConfig> config(new vorna::VornaStartModeConfig());
    if (config->initProcessOptions(argument) != hx::NoError)
        return 0;
    std::string encoded = config->processOptionsAsBase64String();
    encoded = encoded.substr(1, encoded.size() - 2);
    SmartPtr<vorna::VornaStartModeConfig> again(new vorna::VornaStartModeConfig());
    if (again->initProcessOptions(encoded) != hx::NoError)
        std::abort();
    hx::threading::ProcessOptions const& a = *config->getProcessOptions();
    hx::threading::ProcessOptions const& b = *again->getProcessOptions();
    if (a.mExecutable != b.mExecutable || a.mCommandLine != b.mCommandLine || a.mDesktop != b.mDesktop
        || a.mWorkingDir != b.mWorkingDir || a.mUser != b.mUser || a.mDomain != b.mDomain
        || a.mConsoleSession != b.mConsoleSession || a.mElevationType != b.mElevationType
        || a.mApplicationFlags != b.mApplicationFlags || !b.mPassword.empty())
        std::abort();
    return 0;
}
