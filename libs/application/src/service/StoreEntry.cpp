#include "service/StoreEntry.h"

#include <sstream>

namespace application::service {

std::string homeStateText(dm::HomeState state)
{
    std::ostringstream out;
    out << state;
    return out.str();
}

bool readHomeState(std::string const& text, dm::HomeState& state)
{
    std::istringstream in(text);
    dm::HomeState read = state;
    if (!(in >> read))
        return false;
    state = read;
    return true;
}

} // namespace application::service
