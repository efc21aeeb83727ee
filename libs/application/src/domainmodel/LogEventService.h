// application::dm::LogEventService: the process-wide channel of session-log events, a local
// singleton. Whoever has something for the session log emits it on mLogEvent; the session connects
// and writes what arrives into its log. An event emitted while nothing listens is dropped.
//
// Lives on the domain model's thread; emitting from another thread is allowed, the signal posts a
// copy of the event to each listener's thread.
#pragma once

#include "delegate/Signal.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/LogEvent.h"

#include <string>

namespace application::dm {

class LogEventService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LogEventService"; }
    std::string getType() const override { return type(); }

    hx::delegate::signal1<LogEvent const&> mLogEvent;
};

} // namespace application::dm
