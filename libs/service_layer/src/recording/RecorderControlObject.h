// service::recording::RecorderControlObject: the recorder's control object, a shared-property home
// whose slots carry the recorder's records (key frames, pauses, the registered streams) and which
// is itself recorded as meta data. On the wire it is a plain shared-property home: it adds no type
// of its own, so a peer subscribes to it and reads it as to any other.
//
// It sits in the RPC server that faces the peer, and what enters its slots enters the movie: its
// changes (slots, clear, lifetime) run only for calls made in this process. One from a channel is
// refused (logged; a slot request answered sl_ConnectionRefused) and changes nothing. The file
// requests are refused by the shared-property home already.
//
// Threads: those of SharedPropertyServer.
#pragma once

#include "depreciated/messaging/SharedPropertyServer.h"

#include <string>

namespace service::recording {

class RecorderControlObject : public messaging::SharedPropertyServer {
public:
    RecorderControlObject();
    ~RecorderControlObject() override;

    void SetSlotsRequest(unsigned int transactionId, messaging::SlotMap const& changes) override;
    void ClearRequest() override;
    void configureLifeTimeRequest(bool stayAlive) override;

private:
    // Whether the call being handled came from a channel; logged if so.
    bool refusedFromChannel(char const* what) const;
};

} // namespace service::recording
