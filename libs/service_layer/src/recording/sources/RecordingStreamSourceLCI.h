// A recordable remote object: the recorder subscribes one of its own channels to it, pauses and
// resumes that subscription and asks whether the object can deliver a stream at all. Subscribed,
// the object sends the channel its full state and then every change, as to any subscriber; the
// recorder writes what arrives. Nothing here knows about movies.
//
// RecordingStreamSourceBase<Parent> mixes the interface into a remote-object class (Parent is
// sl::IExternizable or a class derived from it) and adds no data. A source class also registers
// the private method "getRecordingStreamSourceLCI" in its own type description, so that a caller
// holding any remote object finds the interface (RecordingStreamSourceHelperRMI::find).
//
// Any thread: start, stop and pause only post requests to the working thread of the object's RPC
// server (a server without one runs them at once), so isRecording turns true or false once the
// posted request has run there. isStreamAvailable and
// isRecording read the object's state without a lock of their own. A source keeps no recording
// state: whether channel c is recorded is whether c is a client root subscriber of the object.
#pragma once

#include "ErrorID.h"
#include "Naming.h"
#include "presentation/IExternizableDecl.h"

#include <string>
#include <type_traits>
#include <utility>

namespace service::recording {

class RecordingStreamSourceLCI {
public:
    virtual ~RecordingStreamSourceLCI() = default;
    // Subscribes `channel` (of the object's RPC server) as a client root subscriber.
    virtual void start(int channel) = 0;
    // `on` true stops the channel's subscription, false starts it again: a resume begins with the
    // full state.
    virtual void pause(int channel, bool on) = 0;
    // Ends the channel's subscription with sl_StopRecording.
    virtual void stop(int channel) = 0;
    // Whether the object serves its data itself or its subscription to its home is requested or live.
    virtual bool isStreamAvailable() const = 0;
    // Whether `channel` is a client root subscriber of the object now.
    virtual bool isRecording(int channel) const = 0;
    // Writes this interface into *out; a class that cannot be recorded now writes null.
    virtual void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out) { *out = this; }
};

template <class Parent> class RecordingStreamSourceBase : public Parent, public RecordingStreamSourceLCI {
    static_assert(std::is_base_of_v<sl::IExternizable, Parent>, "a stream source is a remote object");

public:
    // Diagnostic mark on every source object; nothing reads it back.
    static constexpr hx::LifeCycleState cStreamSourceMark = hx::LifeCycleState(64);

    // The parent's constructors (the parent may be abstract).
    template <class... Args>
    explicit RecordingStreamSourceBase(Args&&... args)
        : Parent(std::forward<Args>(args)...)
    {
        this->addLifeCycleMark(cStreamSourceMark);
    }

    void start(int channel) override { this->asyncSubscribe(channel, true); }
    // Through the virtual slots, so that a class overriding start or stop is honoured.
    void pause(int channel, bool on) override
    {
        if (on)
            this->stop(channel);
        else
            this->start(channel);
    }
    void stop(int channel) override { this->asyncUnsubscribe(channel, hx::sl_StopRecording); }
    bool isStreamAvailable() const override
    {
        if (servesItself())
            return true;
        uint32_t const state = this->mSubscribtionState.load();
        return (state & (sl::IExternizable::SUBSCRIBING | sl::IExternizable::SYNCHRONIZED)) != 0;
    }
    bool isRecording(int channel) const override { return this->hasClientRootSubscriber(channel); }

private:
    // A window manager says itself whether it serves its desktop; every other object by its
    // work behaviour.
    bool servesItself() const
    {
        if constexpr (requires(Parent const& parent) { bool(parent.isServer()); })
            return this->isServer();
        else
            return (this->getWorkBehaviour() & sl::IS_SERVER) != 0;
    }
};

// A type description without instances: it names the local method through which any remote
// object yields its stream interface. Its factory makes nothing.
class RecordingStreamSourceHelperRMI : public sl::IExternizable, public RecordingStreamSourceLCI {
    SL_REMOTE_REFLECTION(RecordingStreamSourceHelperRMI, sl::IExternizable)

public:
    // The method's name, as this type's description gives it.
    static std::string const& methodName();
    // Asks `object` for its stream interface through the local method: 0 with *out written,
    // sl_ObjectIsFinishing or sl_UnknownMethod (the object's class did not register the method)
    // with *out left alone.
    static hx::ErrorID find(sl::IExternizable& object, RecordingStreamSourceLCI*& out);
};

} // namespace service::recording
