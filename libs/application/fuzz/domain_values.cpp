// Reads the domain model's values from JSON texts as peers and the settings store hand them over:
// a date and time, a URL and a splash-screen page. The first byte chooses the value; the rest is
// the text. Oracle: a value read without a fault writes and reads back to the same value, and a
// date and time reads back to the same seconds and milliseconds, carried or not.
#include "domainmodel/DateTime.h"
#include "domainmodel/UrlValues.h"
#include "presentation/JsonMessage.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// Reads with `read`; answers whether it read without a fault.
template <class Read> bool readsCleanly(std::string const& text, Read const& read)
{
    sl::JsonMessage message;
    message.reset(text);
    try {
        read(message);
    } catch (std::exception const&) {
        return false;
    }
    return message.GetReadError() == hx::NoError;
}

template <class Value> std::string written(Value const& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    return message.asCompactString();
}

template <class Value, class Same> void roundTrip(std::string const& text, Same const& same)
{
    Value value {};
    if (!readsCleanly(text, [&](sl::Message& m) { value.deserialize(m); }))
        return;
    Value back {};
    if (!readsCleanly(written(value), [&](sl::Message& m) { back.deserialize(m); }) || !same(value, back))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        roundTrip<application::dm::DateTime>(text, [](auto const& a, auto const& b) {
            auto const carried = application::dm::DateTime::fromISO8601(a.toISO8601_w_MS());
            return a.seconds() == b.seconds() && a.milliseconds() == b.milliseconds() && carried == a
                && carried.milliseconds() < 1000;
        });
        break;
    case 1:
        roundTrip<application::dm::Url>(text, [](auto const& a, auto const& b) { return a.equals(b); });
        break;
    default:
        roundTrip<application::dm::SplashScreenUrlValue>(
            text, [](auto const& a, auto const& b) { return a.equals(b); });
        break;
    }
    return 0;
}
