// sl::HandshakeLayerBase: a layer that, once the layer below is open, exchanges a few messages of
// its own before the layers above may use the connection (the session-token check, the SOCKS5
// client). It keeps the callbacks given to accept or connect, runs the derived class's handshake
// when the layer below reports success, fires exactly one of the two callbacks when the handshake
// ends, and from then on passes readability and closure up.
//
// States: CLOSED -> ACCEPTING or CONNECTING (accept, connect) -> CONNECTED (handshake succeeded)
// or CLOSED (it failed, or the connection closed); CONNECTED -> CLOSED on closure.
//
// Thread rule: owner thread only (see TransportLayer). Callbacks from above are always posted,
// and released by a posted task, so a callback holding the last reference to an object never
// destroys it inside the handshake code. Handshakes read only their own bytes.
#pragma once

#include "transport/Channels/TransportLayer.h"

#include "delegate/CallBack.h"

#include <string>

namespace sl {

class HandshakeLayerBase : public TransportLayer, public hx::delegate::CallBack {
public:
    HandshakeLayerBase();
    ~HandshakeLayerBase() override;

    void accept(SuccessCallback const& success, FailureCallback const& failure) override;
    void connect(SuccessCallback const& success, FailureCallback const& failure) override;
    void close(hx::ErrorID reason) override;
    State state() const override;
    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

    // Whether the derived class's parameters are complete.
    virtual bool isInitialized() const;
    // Marks the handshake as running; derived versions then send their first message.
    virtual void startHandshake();
    // Reads what has arrived and advances; ends with finishHandshake(0) or close(reason).
    virtual void continueHandshake() = 0;
    virtual void finishHandshake(hx::ErrorID result);

    void set(State state) { mState = state; }
    bool is(State state) const { return mState == state; }

    static hx::mem::MemoryAtomList pack(std::string const& text);

protected:
    void onAcceptConnect();
    void setConnectEvents(SuccessCallback const& success, FailureCallback const& failure);
    void fireSingleSuccessEvent();
    void fireSingleErrorEvent(hx::ErrorID reason);
    void resetConnectEvents();
    static void holdReferencedObjectsAlive(SuccessCallback const& success, FailureCallback const& failure);

    bool mHandshakeInProgress = false;

private:
    void open(State side, SuccessCallback const& success, FailureCallback const& failure);

    SuccessCallback mOnSuccess;
    FailureCallback mOnError;
    State mState = CLOSED;
};

} // namespace sl
