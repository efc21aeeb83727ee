// application::dm::LocalComputerImpl: the local computer made for the type name "LocalComputer".
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"

namespace application::dm {

class LocalComputerImpl : public LocalComputer {
public:
    SmartPtr<Computer> computer() const override { return mComputer; }

private:
    SmartPtr<Computer> mComputer;
};

} // namespace application::dm
