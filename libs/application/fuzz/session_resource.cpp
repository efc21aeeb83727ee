// Fuzz target of what the owner of a login session's resource publishes and what any caller sends
// its remote functions. The first byte chooses: 0 the record "WindowsSessionResource" (the second
// byte the class version read: "1.0", "1.1", "1.2", "1.3" or "*"), 1 the parameters of "runAs",
// 2 those of "reboot", 3 the empty parameter list of the other five. Oracle: a record that reads is
// written, read again and written again to the same text; parameters that read write and read back
// to the same values.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/computer/WindowsSessionResource.h"
#include "rpc/ArgCoding.h"

#include <cstdint>
#include <string>
#include <tuple>

namespace {

using application::dm::ExecutableOptions;
using application::dm::WindowsSessionResourceImpl;
using hx::test::fuzzRequire;

char const* const cResourceVersions[] = { "1.0", "1.1", "1.2", "1.3", "*" };

SmartPtr<WindowsSessionResourceImpl> resourceCopy()
{
    SmartPtr<WindowsSessionResourceImpl> const copy(new WindowsSessionResourceImpl());
    copy->setForeignCopy(true);
    copy->setAddr("homeF/WindowsSessionResource~f");
    return copy;
}

void resourceRecord(std::string const& text, std::string const& version)
{
    SmartPtr<WindowsSessionResourceImpl> const first = resourceCopy();
    if (!first->fromJsonString(text, version))
        return;
    std::string const written = first->asJsonString();
    SmartPtr<WindowsSessionResourceImpl> const second = resourceCopy();
    fuzzRequire(second->fromJsonString(written, "1.3"));
    fuzzRequire(second->asJsonString() == written);
    fuzzRequire(second->ownWindowsSessionId() == first->ownWindowsSessionId());
    fuzzRequire(second->ownProcessId() == first->ownProcessId());
}

template <class... V> void resourceParams(std::string const& text)
{
    std::tuple<V...> values;
    if (!service::middleware::detail::readArgs(text, values))
        return;
    std::string const again
        = std::apply([](V const&... read) { return service::middleware::encodeArgs(read...); }, values);
    std::tuple<V...> back;
    fuzzRequire(service::middleware::detail::readArgs(again, back));
    fuzzRequire(std::apply([](V const&... read) { return service::middleware::encodeArgs(read...); }, back) == again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 2, size - 2);
    std::string const version = cResourceVersions[data[1] % 5];
    hx::test::runOn(hx::test::fuzzWorker("session resource"), [&] {
        switch (data[0] % 4) {
        case 0:
            resourceRecord(text, version);
            break;
        case 1:
            resourceParams<ExecutableOptions, uint32_t>(text);
            break;
        case 2:
            resourceParams<std::string, uint32_t>(text);
            break;
        default:
            resourceParams<>(text);
            break;
        }
    });
    return 0;
}
