// application::dm::DO_Shortcuts: the common base of the classes that reach domain objects
// through the repository facade (the facade itself, views and states). It holds nothing and adds
// no operation; it marks the family.
#pragma once

namespace application::dm {

class DO_Shortcuts { };

} // namespace application::dm
