#include "events/AppEvent.h"

namespace application {

AbstractAppEvent::~AbstractAppEvent() = default;

} // namespace application
