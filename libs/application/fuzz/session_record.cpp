// Fuzz target of what the owner of a session publishes and any holder of the session may write:
// the record "Session" and the start configuration inside it. The first byte chooses: even the
// session record, odd the configuration record; the second byte the class version read ("1.0",
// "1.1", "1.2" or "*"). Whatever the input holds, nothing crashes, and a record that reads is
// written back, read again and written again to the same text.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "presentation/JsonMessage.h"

#include <cstdint>
#include <exception>
#include <string>

namespace {

using application::dm::RemoteAccessConfigurationValue;
using application::dm::SessionImpl;
using hx::test::fuzzRequire;

char const* const cVersions[] = { "1.0", "1.1", "1.2", "*" };

SmartPtr<SessionImpl> sessionCopy()
{
    SmartPtr<SessionImpl> const copy(new SessionImpl());
    copy->setForeignCopy(true);
    copy->setAddr("homeF/Session~f");
    return copy;
}

void sessionRecord(std::string const& text, std::string const& version)
{
    SmartPtr<SessionImpl> const first = sessionCopy();
    if (!first->fromJsonString(text, version))
        return;
    std::string const written = first->asJsonString();
    SmartPtr<SessionImpl> const second = sessionCopy();
    fuzzRequire(second->fromJsonString(written, "1.1"));
    fuzzRequire(second->asJsonString() == written);
    fuzzRequire(second->isOpen() == first->isOpen());
}

// The configuration record, or empty when it does not read.
std::string configurationText(std::string const& text)
{
    SmartPtr<RemoteAccessConfigurationValue> const value = RemoteAccessConfigurationValue::createWithDefaults();
    try {
        sl::JsonMessage message;
        message.reset(text);
        value->deserialize(message);
        if (message.GetReadError() != hx::NoError)
            return {};
    } catch (std::exception const&) {
        return {};
    }
    sl::JsonMessage written;
    value->serialize(written);
    return written.asCompactString();
}

void configurationRecord(std::string const& text)
{
    std::string const written = configurationText(text);
    if (written.empty())
        return;
    fuzzRequire(configurationText(written) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 2, size - 2);
    std::string const version = cVersions[data[1] % 4];
    hx::test::runOn(hx::test::fuzzWorker("session record"), [&] {
        if (data[0] % 2 == 0)
            sessionRecord(text, version);
        else
            configurationRecord(text);
    });
    return 0;
}
