// sl::DetectionInterface: a route detector as the connection-settings manager sees it; one is made
// per detection job through a process-wide creator stack (the newest creator wins, so a test can
// push a substitute and pop it again; see CreatorStacks.h). detect runs on the manager's worker
// thread; cancel may come from any thread.
// sl::curlInit: the start-up step of the HTTP layer, called once, last, by the serialization
// library's initialisation: it pushes every production creator of route detection and initialises
// libcurl for the process. It never pops a creator.
#pragma once

#include "delegate/SmartPtr.h"
#include "transport/detection/Route.h"

#include <string>

namespace sl {

class DetectionInterface : public hx::smart_ptr::Obj {
public:
    using CreateMethod = SmartPtr<DetectionInterface> (*)();

    static std::string const cDETECT_WEB_CONNECTION_VERIFICATION_PAGE;
    static std::string const cDETECT_WEB_CONNECTION_VERIFICATION_HOST;

    ~DetectionInterface() override;

    // The first working route for the requested one, or a route whose last error says what is
    // missing. Blocks the calling thread for the whole detection.
    virtual Route detect(Route const& requested) = 0;
    // Asks a running detect to stop at its next step boundary; returns at once.
    virtual void cancel() = 0;
    // Refreshes a cached route in place before it is used again; never probes.
    virtual void checkRoute(Route& route) = 0;

    // The newest creator's detector; empty when none is pushed.
    static SmartPtr<DetectionInterface> createDetection();
    static void pushCreateDetectionMethod(CreateMethod creator);
    // An empty stack stays empty.
    static void popCreateDetectionMethod();
};

int curlInit();

} // namespace sl
