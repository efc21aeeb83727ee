// application::dm::DistributedDO: a distributed object that offers member functions by name. The
// owner registers them with the RPC service's receiver under identity, "::", name; a copy in
// another process calls them at the owner's home over JSON-RPC, and the owner itself calls them
// through a task on its own thread. Either way the function is the same and answers with a JSON
// text through its result function, or with an error through its failure function.
//
// A registered function has the form
//   void T::f(std::string const& caller, Args..., OnResult const&, OnFailure const&)
// and gets, as caller, the home of the process that called it: the one the server put into the
// request, or this process's own home on the local path. Functions that change state check it.
//
// `invoke` never answers inside the call: an unknown name (100121), a copy whose value is gone
// (100267) and a missing RPC service (100209) are posted to the calling thread's queue, like the
// local call itself. After onShutdownBegin no registered function runs again: incoming calls are
// answered with 100121, local calls already queued are dropped.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DistributedDO_Base.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcService.h"
#include "threading/Post.h"

#include <cstddef>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace application::dm {

namespace detail {

template <class S> struct SignalValues;
template <class... R> struct SignalValues<hx::delegate::signal<void(R...)>> {
    using Decoder = std::tuple<std::decay_t<R>...>;
};

} // namespace detail

class DistributedDO : public DistributedDO_Base {
public:
    using OnResult = ::service::middleware::OnResult;
    using OnFailure = ::service::middleware::OnFailure;

    ~DistributedDO() override;

    void onCreationDone() override;
    // The base's shutdown, then every registered function is cut off.
    void onShutdownBegin() override;

    // Records `name`; an own object with an RPC service also offers it to other processes.
    template <class T, class... P>
    void registerFunction(std::string const& name, void (T::*function)(std::string const&, P...))
    {
        static_assert(sizeof...(P) >= 2, "a registered function ends in its result and failure functions");
        mRegisteredNames.insert(name);
        if (isForeignCopy() || !mRpc)
            return;
        hx::delegate::signal<void(std::string const&, P...)> call;
        call.connect(static_cast<T*>(this), function);
        offer<std::tuple<P...>>(name, call, std::make_index_sequence<sizeof...(P) - 2>());
    }

    // invoke(name, function, args..., successSignal, onFailure): successSignal is a
    // hx::delegate::signal<void(R...)> that gets the result's values.
    template <class T, class... P, class... Rest>
    requires(sizeof...(Rest) == sizeof...(P)) void invoke(
        std::string const& name, void (T::*function)(std::string const&, P...), Rest const&... rest)
    {
        call(false, name, function, std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(P) - 2>());
    }
    // As invoke; a copy's call hears every reply until the final failure.
    template <class T, class... P, class... Rest>
    requires(sizeof...(Rest) == sizeof...(P)) void invokeSubscribe(
        std::string const& name, void (T::*function)(std::string const&, P...), Rest const&... rest)
    {
        call(true, name, function, std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(P) - 2>());
    }

    // Calls the member function later on this thread, with this process's home as caller. Dropped
    // when the object has cut its connections by then.
    template <class T, class... P, class... A>
    requires(sizeof...(A) == sizeof...(P)) void postLocalInvoke(
        void (T::*function)(std::string const&, P...), A const&... values)
    {
        SmartPtr<hx::delegate::Foo_w_ArgsBase> task(hx::delegate::bind_w_args(static_cast<T*>(this), function,
            ownHome(), values..., SmartPtr<hx::threading::ThreadInfo>(), SmartPtr<hx::threading::CountableEvent>()));
        hx::threading::post2current(task);
    }
    static void postFailure(OnFailure const& onFailure, hx::ErrorID error);

    // Home, "/", identity, "::", the name without surrounding blanks, slashes and line ends.
    ::service::middleware::Addr fooAddr(std::string const& name) const;
    bool isRegistered(std::string const& name) const { return mRegisteredNames.count(name) != 0; }

private:
    template <class Params, class Signal, size_t... I>
    void offer(std::string const& name, Signal const& call, std::index_sequence<I...>)
    {
        mRpc->rcv().registerReceiver<std::decay_t<std::tuple_element_t<I, Params>>...>(getIdentity() + "::" + name,
            [call](std::string const& caller, std::decay_t<std::tuple_element_t<I, Params>> const&... values,
                OnResult const& onResult, OnFailure const& onFailure) {
                // The receiver keeps its entries; a shut-down object must still answer.
                if (!call.hasConnectedSlots()) {
                    onFailure(hx::sl_UnknownMethod);
                    return;
                }
                call(caller, values..., onResult, onFailure);
            });
    }

    template <class T, class... P, class Tuple, size_t... I>
    void call(bool keepOpen, std::string const& name, void (T::*function)(std::string const&, P...), Tuple const& all,
        std::index_sequence<I...>)
    {
        using Params = std::tuple<std::decay_t<P>...>;
        constexpr size_t cValues = sizeof...(I);
        auto const& successSignal = std::get<cValues>(all);
        OnFailure const onFailure = std::get<cValues + 1>(all);
        if (!isRegistered(name)) {
            postFailure(onFailure, hx::sl_UnknownMethod);
            return;
        }
        OnResult const onResult = decoder(
            successSignal, onFailure, typename detail::SignalValues<std::decay_t<decltype(successSignal)>>::Decoder());
        if (!isForeignCopy()) {
            postLocalInvoke(function, std::tuple_element_t<I, Params>(std::get<I>(all))..., onResult, onFailure);
            return;
        }
        if (!(syncState() & cValuePresent)) {
            postFailure(onFailure, hx::sl_ObjectWasRemoved);
            return;
        }
        if (!mRpc) {
            postFailure(onFailure, hx::sl_NotConnectedToServer);
            return;
        }
        std::string const params
            = ::service::middleware::encodeArgs(std::tuple_element_t<I, Params>(std::get<I>(all))...);
        if (keepOpen)
            mRpc->res2client(fooAddr(name), params, onResult, onFailure);
        else
            mRpc->rpc2client(fooAddr(name), params, onResult, onFailure);
    }

    template <class Signal, class... R>
    static OnResult decoder(Signal const& successSignal, OnFailure const& onFailure, std::tuple<R...> const&)
    {
        return ::service::middleware::decodeResult<R...>(
            [successSignal](R const&... values) { successSignal(values...); }, onFailure);
    }

    std::set<std::string> mRegisteredNames;
};

} // namespace application::dm
