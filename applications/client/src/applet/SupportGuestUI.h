// SupportGuestUI: the root of the client's interactive user interface, in both roles. It owns the
// application state machine with every state of both roles and wires the transitions of the role
// the process privilege selects; it owns the main window on the states' behalf and ends the
// program when the machine reaches its final state. Main thread only.
#pragma once

#include <memory>

namespace application::service {
class DO_Repository;
}
namespace hx {
class commandLineInterface;
}
namespace service {
class ProcessRightToLifeObserver;
}

class SupportGuestUI {
public:
    SupportGuestUI(application::service::DO_Repository* repository,
        std::shared_ptr<service::ProcessRightToLifeObserver> const& observer, hx::commandLineInterface* commandLine);
    SupportGuestUI(SupportGuestUI const&) = delete;
    SupportGuestUI& operator=(SupportGuestUI const&) = delete;
    ~SupportGuestUI();

    void start();

private:
    application::service::DO_Repository* mRepository;
    hx::commandLineInterface* mCommandLine;
    std::shared_ptr<service::ProcessRightToLifeObserver> mRightToLife;
};
