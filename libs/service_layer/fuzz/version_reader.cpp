// Reads a version text and the classification words of update descriptions, as the update engine
// and the server check do with texts they are given.
// Oracles: a version text writes back to a text that reads as the same version; the range ends
// keep the parts that were read; a word that reads as a name writes back as that word.
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Only a single word: the readers stop at a blank.
template <class E> void checkName(std::string const& word)
{
    if (word.find_first_of(" \t\n\v\f\r") != std::string::npos)
        return;
    E const value = hx::fromString(word, static_cast<E>(-7), static_cast<E>(-8));
    if (value != static_cast<E>(-7) && value != static_cast<E>(-8) && hx::toString(value) != word)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    vorna::VersionInfo version;
    version.readVersion(text);
    vorna::VersionInfo again;
    again.readVersion(version.asString());
    if (!(again == version))
        std::abort();
    vorna::VersionInfo const low = vorna::VersionInfo::createMinVersion(text);
    vorna::VersionInfo const high = vorna::VersionInfo::createMaxVersion(text);
    if (low.part(0) != version.part(0) || high.part(0) != version.part(0) || high.less(low))
        if (!version.isAny())
            std::abort();
    vorna::isInRange(version, { high, low });

    checkName<vorna::_OS>(text);
    checkName<vorna::FLAVOUR>(text);
    checkName<vorna::COMPONENT>(text);
    checkName<vorna::COMPONENT_ROLE>(text);
    checkName<vorna::DEMAND>(text);
    return 0;
}
