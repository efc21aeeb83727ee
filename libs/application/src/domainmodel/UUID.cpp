#include "domainmodel/UUID.h"

#include "plumo_rand.h"
#include "str_utils.h"

#include <mutex>

namespace application::dm {

namespace {

// Made once under the initialisation guard; drawn under its lock: every domain model's thread
// makes identifiers, and one process may hold several models.
std::string drawUuid()
{
    static std::mutex guard;
    static hx::plumo_rand shared = hx::plumo_rand::create();
    std::lock_guard lock(guard);
    return std::createUID("~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~", shared);
}

} // namespace

UUID::UUID()
    : std::string(drawUuid())
{
}

UUID::UUID(std::string const& text)
    : std::string(text)
{
}

std::string UUID::getType() const
{
    return "UUID";
}

std::string UUID::getVersion() const
{
    return "1.0";
}

UUID::~UUID() = default;

} // namespace application::dm
