#include "transport/Channels/HandshakeLayerBase.h"

#include "delegate/Signal.h"

namespace sl {

HandshakeLayerBase::HandshakeLayerBase() = default;

HandshakeLayerBase::~HandshakeLayerBase()
{
    disconnect_all();
}

void HandshakeLayerBase::accept(SuccessCallback const& success, FailureCallback const& failure)
{
    open(ACCEPTING, success, failure);
}

void HandshakeLayerBase::connect(SuccessCallback const& success, FailureCallback const& failure)
{
    open(CONNECTING, success, failure);
}

void HandshakeLayerBase::open(State side, SuccessCallback const& success, FailureCallback const& failure)
{
    mContext->checkThread("HandshakeLayerBase::open");
    if (mState != CLOSED) {
        if (failure) {
            post2worker([failure] { failure(hx::sl_WrongState); });
        }
        return;
    }
    mState = side;
    setConnectEvents(success, failure);
    // Through slots of this layer: once it is destroyed, the layer below reaches nothing.
    hx::delegate::signal0<void> opened;
    opened.connect(this, &HandshakeLayerBase::onAcceptConnect);
    hx::delegate::signal1<hx::ErrorID> failed;
    failed.connect(this, &HandshakeLayerBase::finishHandshake);
    if (side == ACCEPTING) {
        mLower->accept([opened] { opened(); }, [failed](hx::ErrorID reason) { failed(reason); });
    } else {
        mLower->connect([opened] { opened(); }, [failed](hx::ErrorID reason) { failed(reason); });
    }
}

void HandshakeLayerBase::close(hx::ErrorID reason)
{
    mContext->checkThread("HandshakeLayerBase::close");
    mLower->close(reason);
}

State HandshakeLayerBase::state() const
{
    return mState;
}

void HandshakeLayerBase::onReadable()
{
    mContext->checkThread("HandshakeLayerBase::onReadable");
    if (mHandshakeInProgress) {
        continueHandshake();
    }
    if (mState == CONNECTED && mUpper) {
        mUpper->onReadable();
    }
}

void HandshakeLayerBase::onClose(hx::ErrorID reason)
{
    mContext->checkThread("HandshakeLayerBase::onClose");
    if (mHandshakeInProgress) {
        finishHandshake(reason == hx::NoError ? hx::sl_ConnectionClosed : reason);
        return;
    }
    mState = CLOSED;
    if (mUpper) {
        mUpper->onClose(reason);
    }
}

bool HandshakeLayerBase::isInitialized() const
{
    return true;
}

void HandshakeLayerBase::startHandshake()
{
    mContext->checkThread("HandshakeLayerBase::startHandshake");
    mHandshakeInProgress = true;
}

void HandshakeLayerBase::finishHandshake(hx::ErrorID result)
{
    mContext->checkThread("HandshakeLayerBase::finishHandshake");
    mHandshakeInProgress = false;
    if (result != hx::NoError) {
        mState = CLOSED;
        fireSingleErrorEvent(result);
    } else {
        mState = CONNECTED;
        fireSingleSuccessEvent();
    }
}

hx::mem::MemoryAtomList HandshakeLayerBase::pack(std::string const& text)
{
    hx::mem::MemoryAtomList list;
    list.write(text);
    return list;
}

void HandshakeLayerBase::onAcceptConnect()
{
    startHandshake();
    continueHandshake();
}

void HandshakeLayerBase::setConnectEvents(SuccessCallback const& success, FailureCallback const& failure)
{
    mOnSuccess = success;
    mOnError = failure;
}

void HandshakeLayerBase::fireSingleSuccessEvent()
{
    if (mOnSuccess) {
        post2worker(mOnSuccess);
    }
    resetConnectEvents();
}

void HandshakeLayerBase::fireSingleErrorEvent(hx::ErrorID reason)
{
    if (mOnError) {
        FailureCallback failure = mOnError;
        post2worker([failure, reason] { failure(reason); });
    }
    resetConnectEvents();
}

void HandshakeLayerBase::resetConnectEvents()
{
    SuccessCallback success = std::move(mOnSuccess);
    FailureCallback failure = std::move(mOnError);
    mOnSuccess = nullptr;
    mOnError = nullptr;
    post2worker([success, failure] { holdReferencedObjectsAlive(success, failure); });
}

void HandshakeLayerBase::holdReferencedObjectsAlive(SuccessCallback const&, FailureCallback const&)
{
}

} // namespace sl
