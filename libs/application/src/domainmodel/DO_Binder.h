// application::dm::DO_Binder: makes the result and failure callbacks of an asynchronous look-up
// that fills an owner's member pointer with a related domain object. The result callback puts the
// object into the member and subscribes the owner's change handler to the object's changes; the
// failure callback empties the member; both tell the owner through that handler. The log makers
// give failure callbacks that write one German error line naming the object and the repository
// method that failed.
//
// Every binding callback goes through a signal slot owned by the owner's CallBack part, so an
// answer that arrives after the owner's disconnect_all (every domain object's shutdown) does
// nothing. The owner derives from DO_Binder and from hx::delegate::CallBack.
//
// Bound to the thread that constructs it. The binding operations run directly on the thread that
// calls the callback (the repositories call it on the owner's thread, checked in debug builds); change notifications of
// the related object reach the handler on the owner's thread; handler calls said to be queued are posted to the calling
// thread's queue. No lock beyond the signals' own.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "delegate/Task.h"
#include "policies/CallPolicy.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <functional>
#include <string>
#include <type_traits>

namespace application::dm {

class Identity;

class DO_Binder : public hx::SingleThreadPolicy {
public:
    template <class Owner> using Handler = void (Owner::*)();
    // The owner's class decides; a handler of one of its bases fits too.
    template <class Owner> using OwnerHandler = std::type_identity_t<Handler<Owner>>;
    using OnFailure = std::function<void(hx::ErrorID)>;
    using OnDone = std::function<void()>;

    DO_Binder() = default;
    ~DO_Binder() override;

    // Result callbacks: exchangeAndSubscribeDO, exchangeAndSubscribeDOalways, setDO.
    template <class T, class Owner>
    std::function<void(SmartPtr<T>)> bindExchangeAndSubscribeDO(
        SmartPtr<T>* member, Owner* owner, OwnerHandler<Owner> handler)
    {
        return bindOperation<SmartPtr<T>>(&DO_Binder::exchangeAndSubscribeDO<T, Owner>, member, owner, handler);
    }
    template <class T, class Owner>
    std::function<void(SmartPtr<T>)> bindExchangeAndSubscribeDOalways(
        SmartPtr<T>* member, Owner* owner, OwnerHandler<Owner> handler)
    {
        return bindOperation<SmartPtr<T>>(&DO_Binder::exchangeAndSubscribeDOalways<T, Owner>, member, owner, handler);
    }
    template <class T, class Owner>
    std::function<void(SmartPtr<T>)> bindSetDO(SmartPtr<T>* member, Owner* owner, OwnerHandler<Owner> handler)
    {
        return bindOperation<SmartPtr<T>>(&DO_Binder::setDO<T, Owner>, member, owner, handler);
    }

    // Failure callbacks: clearAndUnsubscribeDO, clearAndUnsubscribeDOalways, clearDO.
    template <class T, class Owner>
    OnFailure bindClearAndUnsubscribeDO(SmartPtr<T>* member, Owner* owner, OwnerHandler<Owner> handler)
    {
        return bindOperation<hx::ErrorID>(&DO_Binder::clearAndUnsubscribeDO<T, Owner>, member, owner, handler);
    }
    template <class T, class Owner>
    OnFailure bindClearAndUnsubscribeDOalways(SmartPtr<T>* member, Owner* owner, OwnerHandler<Owner> handler)
    {
        return bindOperation<hx::ErrorID>(&DO_Binder::clearAndUnsubscribeDOalways<T, Owner>, member, owner, handler);
    }
    template <class T, class Owner>
    OnFailure bindClearDO(SmartPtr<T>* member, Owner* owner, OwnerHandler<Owner> handler)
    {
        return bindOperation<hx::ErrorID>(&DO_Binder::clearDO<T, Owner>, member, owner, handler);
    }

    // Failure callbacks that log formatOutput(identity, method) and the error's name, then pass
    // the error on (logWarning logs nothing in this build).
    static OnFailure bindLogError(Identity const& identity, std::string const& method, OnFailure const& onFailure);
    static OnFailure bindLogWarning(Identity const& identity, std::string const& method, OnFailure const& onFailure);
    static OnFailure bindLogError_w_Event(Identity const& identity, std::string const& method, OnDone const& onDone);

    // Same object as the member's (both empty included): nothing. Otherwise the owner leaves the
    // old object's change signal, the member takes `found`; a new object gets the owner's handler
    // on the owner's thread and a change notification; an empty member calls the handler at once
    // and once more from the queue.
    template <class T, class Owner>
    void exchangeAndSubscribeDO(SmartPtr<T> found, SmartPtr<T>* member, Owner* owner, Handler<Owner> handler)
    {
        checkThread("DO_Binder::exchangeAndSubscribeDO");
        if (*member == found)
            return;
        exchange(found, member, owner);
        if (*member) {
            subscribe(*member, owner, handler);
            return;
        }
        (owner->*handler)();
        postHandler(owner, handler);
    }
    // As above, but the same object is announced again (a new notification, or one queued handler
    // call for an empty member), and an emptied member gets only the queued call.
    template <class T, class Owner>
    void exchangeAndSubscribeDOalways(SmartPtr<T> found, SmartPtr<T>* member, Owner* owner, Handler<Owner> handler)
    {
        checkThread("DO_Binder::exchangeAndSubscribeDOalways");
        if (!(*member == found))
            exchange(found, member, owner);
        if (*member)
            subscribe(*member, owner, handler);
        else
            postHandler(owner, handler);
    }
    template <class T, class Owner>
    void clearAndUnsubscribeDO(hx::ErrorID, SmartPtr<T>* member, Owner* owner, Handler<Owner> handler)
    {
        exchangeAndSubscribeDO(SmartPtr<T>(), member, owner, handler);
    }
    template <class T, class Owner>
    void clearAndUnsubscribeDOalways(hx::ErrorID, SmartPtr<T>* member, Owner* owner, Handler<Owner> handler)
    {
        exchangeAndSubscribeDOalways(SmartPtr<T>(), member, owner, handler);
    }
    // A changed member and one queued handler call; no change subscription.
    template <class T, class Owner>
    void setDO(SmartPtr<T> found, SmartPtr<T>* member, Owner* owner, Handler<Owner> handler)
    {
        checkThread("DO_Binder::setDO");
        if (*member == found)
            return;
        *member = found;
        postHandler(owner, handler);
    }
    template <class T, class Owner> void clearDO(hx::ErrorID, SmartPtr<T>* member, Owner* owner, Handler<Owner> handler)
    {
        checkThread("DO_Binder::clearDO");
        if (!*member)
            return;
        member->reset();
        postHandler(owner, handler);
    }

    // "Zugriff auf Object '<identity>' mit der Methode '<method>' im Repository schlug fehl: "
    static std::string formatOutput(Identity const& identity, std::string const& method);
    static void logError(hx::ErrorID error, std::string const& text, OnFailure const& onFailure);
    static void logWarning(hx::ErrorID error, std::string const& text, OnFailure const& onFailure);
    static void logError_w_Event(hx::ErrorID error, std::string const& text, OnDone const& onDone);

private:
    // A callback that emits a signal whose one slot is `operation` of the owner's binder part,
    // owned by the owner's CallBack part and run on the calling thread.
    template <class First, class T, class Owner>
    static std::function<void(First)> bindOperation(
        void (DO_Binder::*operation)(First, SmartPtr<T>*, Owner*, Handler<Owner>), SmartPtr<T>* member, Owner* owner,
        Handler<Owner> handler)
    {
        using Signal = hx::delegate::signal<void(First, SmartPtr<T>*, Owner*, Handler<Owner>)>;
        Signal signal;
        signal.connect(owner, operation);
        return hx::delegate::ABind3<Signal, SmartPtr<T>*, Owner*, Handler<Owner>>(signal, member, owner, handler);
    }

    template <class T, class Owner> static void exchange(SmartPtr<T> const& found, SmartPtr<T>* member, Owner* owner)
    {
        if (*member)
            (*member)->changeSignal().disconnect(static_cast<hx::delegate::CallBack const*>(owner));
        *member = found;
    }

    template <class T, class Owner> void subscribe(SmartPtr<T> const& related, Owner* owner, Handler<Owner> handler)
    {
        hx::threading::ThreadObj* home = getThreadObj();
        related->changeSignal().connect(owner, handler, home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
        related->notifyChange();
    }

    // Dropped when the owner disconnects all its slots before it runs.
    template <class Owner> static void postHandler(Owner* owner, Handler<Owner> handler)
    {
        hx::threading::post2current(
            SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(owner, handler, nullptr, nullptr)));
    }
};

} // namespace application::dm
