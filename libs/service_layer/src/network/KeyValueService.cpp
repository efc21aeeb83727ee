#include "network/KeyValueService.h"

#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace service {

using middleware::decodeNotification;
using middleware::decodeResult;
using middleware::encodeArgs;

namespace {

// An entry's values are other processes' records, some with passwords (a screen's URL): a reply
// that does not decode is logged without its text.
constexpr bool cEntriesCarrySecrets = true;

} // namespace

KeyValueService::~KeyValueService()
{
    disconnect_all();
}

void KeyValueService::onCreationDone()
{
    Service::onCreationDone();
    // Whatever the registry keeps under "RpcService" is a ServerCalls (RpcService derives from it).
    mRpc = hx::smart_ptr::static_pointer_cast<ServerCalls>(instance("RpcService"));
    if (mRpc)
        mRpc->changeSignal().connect(this, &KeyValueService::notifyChange, getThreadObj()->getInfo());
}

void KeyValueService::onShutdownBegin()
{
    disconnect_all();
    Service::onShutdownBegin();
}

void KeyValueService::oneShot(
    std::string const& method, std::string const& params, Done const& done, Failed const& failed)
{
    rpc(method, params, decodeResult<>([done] { forewardSuccess(done); }, failed), failed);
}

void KeyValueService::combine(std::string const& key, Map const& map, Done const& done, Failed const& failed)
{
    oneShot("kvs::combine", encodeArgs(key, map), done, failed);
}

void KeyValueService::combine_and_expire(
    std::string const& key, Map const& map, uint32_t seconds, Done const& done, Failed const& failed)
{
    oneShot("kvs::combine_and_expire", encodeArgs(key, map, seconds), done, failed);
}

void KeyValueService::combine_w_lockCode(
    std::string const& key, std::string const& lockCode, Map const& map, Done const& done, Failed const& failed)
{
    combine_and_rm_w_lockCode(key, lockCode, map, Keys(), done, failed);
}

void KeyValueService::combine_and_rm_w_lockCode(std::string const& key, std::string const& lockCode, Map const& map,
    Keys const& removeKeys, Done const& done, Failed const& failed)
{
    oneShot("kvs::combine_and_rm_w_lockCode", encodeArgs(key, lockCode, map, removeKeys), done, failed);
}

void KeyValueService::combine_and_rm_after_logoff(std::string const& key, std::string const& lockCode, Map const& map,
    Keys const& removeKeys, Done const& done, Failed const& failed)
{
    oneShot("kvs::combine_and_rm_after_logoff", encodeArgs(key, lockCode, map, removeKeys), done, failed);
}

void KeyValueService::get(std::string const& key, Value const& value, Failed const& failed)
{
    rpc("kvs::get", encodeArgs(key),
        decodeResult<Map>([value](Map const& map) { forewardValue(map, value); }, failed, cEntriesCarrySecrets),
        failed);
}

void KeyValueService::remove(Keys const& keys, Done const& done, Failed const& failed)
{
    oneShot("kvs::remove", encodeArgs(keys), done, failed);
}

void KeyValueService::subscribe(std::string const& key, Value const& value, Failed const& failed)
{
    res("kvs::subscribe", encodeArgs(key),
        decodeNotification<Map>([value](Map const& map) { forewardValue(map, value); }, cEntriesCarrySecrets), failed);
}

void KeyValueService::subscribe_w_lockCode(
    std::string const& key, std::string const& lockCode, Value const& value, Failed const& failed)
{
    res("kvs::subscribe_w_lockCode", encodeArgs(key, lockCode),
        decodeNotification<Map>([value](Map const& map) { forewardValue(map, value); }, cEntriesCarrySecrets), failed);
}

void KeyValueService::unsubscribe(std::string const& key, Done const& done, Failed const& failed)
{
    oneShot("kvs::unsubscribe", encodeArgs(key), done, failed);
}

void KeyValueService::expire(Keys const& keys, uint32_t seconds, Done const& done, Failed const& failed)
{
    oneShot("kvs::expire", encodeArgs(keys, seconds), done, failed);
}

bool KeyValueService::isWorking() const
{
    return mRpc && mRpc->isConnected();
}

std::string KeyValueService::home() const
{
    return mRpc ? mRpc->home() : std::string();
}

void KeyValueService::rpc(
    std::string const& method, std::string const& params, middleware::OnResult const& onResult, Failed const& failed)
{
    if (mRpc)
        mRpc->rpc2server(method, params, onResult, failed);
    else
        failWithoutServerCalls(failed);
}

void KeyValueService::res(
    std::string const& method, std::string const& params, middleware::OnResult const& onResult, Failed const& failed)
{
    if (mRpc)
        mRpc->res2server(method, params, onResult, failed);
    else
        failWithoutServerCalls(failed);
}

void KeyValueService::failWithoutServerCalls(Failed const& failed)
{
    if (failed)
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([failed] { failed(hx::sl_NotConnectedToServer); })));
}

void KeyValueService::forewardSuccess(Done const& done)
{
    if (done)
        done();
}

void KeyValueService::forewardValue(Map const& map, Value const& value)
{
    if (value)
        value(map);
}

} // namespace service
