// Helpers of the message tests: bytes of buffers, the golden files, a fixed time zone, the forms.
#pragma once

#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include "hx_test/TestSupport.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

using hx::test::readFile;
using hx::test::runTool;
using hx::test::TempFile;

inline std::string bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

inline hx::mem::MemoryAtomList bufferOf(std::string const& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline std::filesystem::path goldenPath(char const* name)
{
    return std::filesystem::path(HX_TEST_SOURCE_DIR) / "golden" / name;
}

// Sets the time zone (a POSIX TZ text such as "CET-1") for a scope.
class FixedZone {
public:
    explicit FixedZone(char const* zone)
    {
        mZone.emplace("TZ", zone);
        tzset();
    }
    // The library reads TZ again once the old value is back.
    ~FixedZone()
    {
        mZone.reset();
        tzset();
    }

private:
    std::optional<hx::test::ScopedEnv> mZone;
};

// The two text forms of a message.
enum class Form { Xml, Json };

} // namespace testing_support
