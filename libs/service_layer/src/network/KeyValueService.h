// service::KeyValueService: the client of the server's key-value store, where a key holds a map of
// strings to strings. Each operation is one call to the server's "kvs" object with its parameters
// in the table's order; subscriptions are kept open by the endpoint and deliver the key's value now
// and at every change. The client keeps nothing: no cache, no list of subscriptions; its user
// subscribes again when the change notification says the connection changed.
//
// Every one-shot call ends in exactly one callback (a "value" reply that does not read fails with
// sl_DataContentError); a subscription ends with one failure (error reply, lost connection,
// shutdown), and a notification that does not read is dropped. Empty success callbacks are skipped.
//
// A registry service ("KeyValueService"): its onCreationDone takes the registry's "RpcService" as
// its server calls. Without one every call fails with sl_NotConnectedToServer, posted to the
// caller's thread, and isWorking() is false.
//
// Lifecycle: made by the registry -> onCreationDone (server calls found, change forwarding) ->
// working -> onShutdownBegin (no more changes; replies still reach their callbacks).
//
// Thread rule: bound to the creating thread object; calls run on the caller's thread up to the
// hand-over, callbacks where the endpoint delivers the reply.
#pragma once

#include "rpc/ServerCalls.h"
#include "service/Service.h"

#include "delegate/SmartPtr.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace service {

class KeyValueService : public Service {
public:
    static constexpr char const* cServiceName = "KeyValueService";

    using Map = std::map<std::string, std::string>;
    using Keys = std::deque<std::string>;
    using Done = std::function<void()>;
    using Value = std::function<void(Map const&)>;
    using Failed = middleware::OnFailure;

    KeyValueService() = default;
    ~KeyValueService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void combine(std::string const& key, Map const& map, Done const& done, Failed const& failed);
    void combine_and_expire(
        std::string const& key, Map const& map, uint32_t seconds, Done const& done, Failed const& failed);
    void combine_w_lockCode(
        std::string const& key, std::string const& lockCode, Map const& map, Done const& done, Failed const& failed);
    void combine_and_rm_w_lockCode(std::string const& key, std::string const& lockCode, Map const& map,
        Keys const& removeKeys, Done const& done, Failed const& failed);
    void combine_and_rm_after_logoff(std::string const& key, std::string const& lockCode, Map const& map,
        Keys const& removeKeys, Done const& done, Failed const& failed);
    void get(std::string const& key, Value const& value, Failed const& failed);
    void remove(Keys const& keys, Done const& done, Failed const& failed);
    void subscribe(std::string const& key, Value const& value, Failed const& failed);
    void subscribe_w_lockCode(
        std::string const& key, std::string const& lockCode, Value const& value, Failed const& failed);
    void unsubscribe(std::string const& key, Done const& done, Failed const& failed);
    void expire(Keys const& keys, uint32_t seconds, Done const& done, Failed const& failed);

    bool isWorking() const;
    std::string home() const;
    void rpc(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        Failed const& failed);
    void res(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        Failed const& failed);

    static void forewardSuccess(Done const& done);
    static void forewardValue(Map const& map, Value const& value);

private:
    void oneShot(std::string const& method, std::string const& params, Done const& done, Failed const& failed);
    static void failWithoutServerCalls(Failed const& failed);

    SmartPtr<ServerCalls> mRpc;
};

} // namespace service
