// Fuzz target of the server-object observer's reading of store entries. Each input line is one
// step on the observer of "Note~f", found through the repository: a line that begins with "w" or
// "x" writes or erases the local key after it ("wkey=value", "xkey"), "!" fails the subscription
// with the error number after it, "~" switches the connection; any other line is the
// text of a subscription notification. Whatever the entries hold, nothing crashes, and:
//   - an object exists only after an entry that reads as a map with "$type" "Note" and a
//     "$version" of numbers joined by full stops;
//   - no key that begins with "$" reaches the object;
//   - its sync state is 0, 1 or 3;
//   - a waiting find is answered at most once.
#include "hx_test/FuzzWorker.h"
#include "hx_test/RecordingServerCalls.h"

#include "domainmodel/ServerDO.h"
#include "network/KeyValueService.h"
#include "rpc/ArgCoding.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

class Note : public application::dm::ServerDO {
public:
    static std::string type() { return "Note"; }
    std::string getType() const override { return type(); }
};

// Whether a notification text makes the object, by the rule the observer must keep.
bool makesNote(std::string const& text)
{
    std::tuple<std::map<std::string, std::string>> entry;
    if (!service::middleware::detail::readArgs(text, entry))
        return false;
    auto const& fields = std::get<0>(entry);
    auto const type = fields.find("$type");
    auto const version = fields.find("$version");
    static std::regex const cVersion("[0-9]{1,9}(\\.[0-9]{1,9})*");
    return type != fields.end() && type->second == "Note" && version != fields.end()
        && std::regex_match(version->second, cVersion);
}

} // namespace

// The repository and its store over recorded server calls, made and released on the worker.
struct Model {
    SmartPtr<hx::test::RecordingServerCalls> server;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<application::service::ServerDO_Repository> repo;
    // Kept from the start: a failed find takes it out of the cache, yet its subscription lives on.
    SmartPtr<application::service::ObserveServerObj> observer;
    std::set<size_t> failedCalls;
    int answers = 0;
    bool made = false;

    // The newest subscription that has not failed; null when there is none.
    hx::test::RecordingServerCalls::Call* subscription()
    {
        for (size_t i = server->calls.size(); i-- > 0;)
            if (server->calls[i].method == "kvs::subscribe")
                return failedCalls.count(i) ? nullptr : &server->calls[i];
        return nullptr;
    }
    void step(std::string const& line)
    {
        SmartPtr<application::dm::ServerDO> const object = observer->object();
        char const kind = line.empty() ? ' ' : line[0];
        if (kind == 'w' || kind == 'x') {
            std::string const rest = line.substr(1);
            size_t const equals = rest.find('=');
            std::string const name = rest.substr(0, equals);
            if (object && !name.empty() && name[0] != '$') {
                if (kind == 'w')
                    object->setKey(name, equals == std::string::npos ? "" : rest.substr(equals + 1));
                else
                    object->eraseKey(name);
            }
        } else if (kind == '!') {
            if (auto* call = subscription()) {
                failedCalls.insert(size_t(call - server->calls.data()));
                call->onFailure(hx::ErrorID(std::atoi(line.c_str() + 1)));
            }
        } else if (kind == '~') {
            server->setConnected(!server->connected);
        } else if (auto* call = subscription()) {
            made = made || (!object && makesNote(line));
            call->onResult(line);
        }
    }
    void check() const
    {
        SmartPtr<application::dm::ServerDO> const object = observer->object();
        hx::test::fuzzRequire(bool(object) == made);
        hx::test::fuzzRequire(answers <= 1);
        if (!object)
            return;
        for (std::string const& name : object->get())
            hx::test::fuzzRequire(name.empty() || name[0] != '$');
        uint32_t const state = object->syncState();
        hx::test::fuzzRequire(state == 0 || state == 1 || state == 3);
    }
};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::test::Worker& thread = hx::test::fuzzWorker("observer entries");
    std::string const input(reinterpret_cast<char const*>(data), size);
    Model model;
    application::dm::Identity const key("Note~f");
    hx::test::runOn(thread, [&] {
        model.server = new hx::test::RecordingServerCalls();
        model.services = std::make_unique<service::ServiceRepository>();
        model.services->registerType("RpcService", model.server.get());
        model.services->registerType<service::KeyValueService>();
        model.repo = std::make_unique<application::service::ServerDO_Repository>(nullptr, model.services.get());
        model.repo->creator().registerType<Note>();
        model.repo->find(
            key, [&](SmartPtr<application::dm::DomainObject> const&) { ++model.answers; },
            [&](hx::ErrorID) { ++model.answers; });
        model.observer = model.repo->findObserver(key);
    });
    std::istringstream lines(input);
    // One task per step, so what a step posts (answers, notifications, pushes) runs before the next.
    for (std::string line; std::getline(lines, line);) {
        hx::test::runOn(thread, [&] { model.step(line); });
        hx::test::runOn(thread, [&] { model.check(); });
    }
    hx::test::runOn(thread, [&] {
        model.observer = nullptr;
        model.repo.reset();
        model.services.reset();
        model.server = nullptr;
    });
    return 0;
}
