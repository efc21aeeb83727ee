// service::IUpdateComponent: what the update service sees of an updater while a job runs (cancel,
// whether every job ended, the bytes of the archive downloads), and the record of one application
// that a job found or installed. The operations may be called from any thread during a job.
#pragma once

#include "vorna/VersionInfo.h"

#include <cstdint>
#include <string>
#include <utility>

namespace service {

class IUpdateComponent {
public:
    // One application: its main file, the version read from that file, and the arguments the
    // description gives for its start.
    struct EntryPoint {
        std::string mPath;
        vorna::VersionInfo mVersion;
        std::string mStartParameters;

        // Equal paths and parameters; versions equal or at least one of them "any".
        bool operator==(EntryPoint const& other) const;
    };

    virtual ~IUpdateComponent() = default;
    // Asks the running job to stop.
    virtual void cancelUpdate() = 0;
    // Every job the updater started has ended (false before the first).
    virtual bool done() const = 0;
    // (total bytes expected, bytes received) of the archive downloads so far.
    virtual std::pair<uint32_t, uint32_t> getStatus() const = 0;
};

} // namespace service
