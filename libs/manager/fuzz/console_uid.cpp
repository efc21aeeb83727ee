// Reads arbitrary bytes as the HX_CONSOLE_UID of a machine without logind. The console user is
// the number they hold when they are at most ten decimal digits naming a valid uid, and nobody
// otherwise; never a crash, never a part of the text.
#include "hx_test/FakeSessionProbe.h"

#include "threading/LogonSession.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static hx::test::FakeSessionProbe probe;
    static hx::test::ScopedSessionProbe scope(&probe);
    // The environment ends a value at its first zero byte.
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::string const value = text.substr(0, text.find('\0'));
    setenv("HX_CONSOLE_UID", value.c_str(), 1);

    uint32_t number = 0;
    auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    bool const valid = !value.empty() && value.size() <= 10 && error == std::errc()
        && end == value.data() + value.size() && number != 0xFFFFFFFFu;
    std::optional<uint32_t> const user = hx::threading::consoleUser();
    if (user.has_value() != valid || (valid && *user != number))
        std::abort();
    return 0;
}
