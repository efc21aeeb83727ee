#include "applicationsharing/LocalWindowNodeInterface.h"

#include <istream>
#include <ostream>

namespace service {

hx::EnumNameMap const SHOW_STATE2String = {
    { NOT_INITIALIZED, "NOT_INITIALIZED" },
    { SHOW_CONTENT, "SHOW_CONTENT" },
    { SHOW_SHAPE, "SHOW_SHAPE" },
    { HIDDEN, "HIDDEN" },
};

namespace {

hx::ReverseEnumMap gShowStateNames { nullptr };

} // namespace

std::ostream& operator<<(std::ostream& out, SHOW_STATE state)
{
    return hx::writeEnum(out, SHOW_STATE2String, "SHOW_STATE", state);
}

std::istream& operator>>(std::istream& in, SHOW_STATE& state)
{
    return hx::readEnum(in, SHOW_STATE2String, gShowStateNames, state);
}

} // namespace service
