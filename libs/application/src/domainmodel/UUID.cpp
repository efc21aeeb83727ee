#include "domainmodel/UUID.h"

#include "plumo_rand.h"
#include "str_utils.h"

namespace application::dm {

namespace {

hx::plumo_rand& uuidGenerator()
{
    // Made once under the initialisation guard; drawing is unlocked, identifiers are made on the
    // main thread.
    static hx::plumo_rand shared = hx::plumo_rand::create();
    return shared;
}

} // namespace

UUID::UUID()
    : std::string(std::createUID("~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~", uuidGenerator()))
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
