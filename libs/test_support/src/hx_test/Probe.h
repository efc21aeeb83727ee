// hx::test::ProbeRMI and ProbeClient: the smallest replicated object, wire type "Probe", known to
// the tests and to the test peer program alike, so that a test can hold a home ("ProbeRMI", server
// role) that the peer subscribes to with its client ("ProbeClient"). It carries no state and no
// method: what it shows is the subscription itself. Used as any remote object: on the working
// thread it is given, or on the dispatching thread without one.
#pragma once

#include "presentation/IExternizableDecl.h"

#include <string>

namespace hx::test {

class ProbeRMI : public sl::IExternizable {
    SL_REMOTE_REFLECTION(ProbeRMI, sl::IExternizable)

public:
    ProbeRMI() = default;
    ProbeRMI(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }
};

class ProbeClient : public ProbeRMI {
    SL_REMOTE_REFLECTION(ProbeClient, ProbeRMI)

public:
    ProbeClient() = default;
};

} // namespace hx::test
