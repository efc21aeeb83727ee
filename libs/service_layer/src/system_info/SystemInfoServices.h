// The two system-information services: the server side gathers this computer's system
// information for a remote caller, the client side shows the information of a remote computer.
// This platform gathers and shows nothing: every request fails with vorna_NotImplemented, posted
// to the service's own thread (the thread that made it), never called inside the request.
// Shared through SmartPtr; called on the owner thread. They start no process: the process factory
// that `set` takes is there for a platform that gathers by running a tool.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"
#include "service/Service.h"
#include "threading/Process.h"

#include <functional>
#include <memory>
#include <string>

namespace service {

using ProcessFactory = std::function<std::shared_ptr<hx::threading::ProcessLCI>()>;
using FailureCallback = std::function<void(hx::ErrorID)>;

class SystemInfoServerService : public Service {
public:
    static constexpr char const* cServiceName = "SystemInfoServerService";

    virtual void set(ProcessFactory const& processFactory) = 0;
    // NoError at once; the outcome arrives later through exactly one of the callbacks.
    virtual hx::ErrorID gatherSystemInformation(
        std::function<void(hx::mem::MemoryAtomList const&)> const& onSuccess, FailureCallback const& onFailure)
        = 0;
};

class SystemInfoClientService : public Service {
public:
    static constexpr char const* cServiceName = "SystemInfoClientService";

    virtual void set(ProcessFactory const& processFactory) = 0;
    // `text` is the system information received from a remote computer.
    virtual void showSystemInfo(std::string const& text, FailureCallback const& onFailure) = 0;
};

class SystemInfoServerServiceImpl : public SystemInfoServerService {
public:
    void set(ProcessFactory const& processFactory) override;
    hx::ErrorID gatherSystemInformation(std::function<void(hx::mem::MemoryAtomList const&)> const& onSuccess,
        FailureCallback const& onFailure) override;
};

class SystemInfoClientServiceImpl : public SystemInfoClientService {
public:
    void set(ProcessFactory const& processFactory) override;
    void showSystemInfo(std::string const& text, FailureCallback const& onFailure) override;
};

} // namespace service
