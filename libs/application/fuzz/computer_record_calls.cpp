// The parameters of the root service's two calls about this computer's record, as any local
// user's process may send them: the first byte chooses the call and the caller (root, the console's
// user, another user), the rest is the parameter text. The calls run over an in-memory machine.
// Oracle: exactly one answer; another user gets hx_AccessDenied and changes nothing; a lock code
// answered is one, and the same for every call; a stored name is a valid computer name; a pair
// answered is empty or verifies against the machine's password.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcReceiver.h"
#include "security/SecurityService.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace {

namespace calls = application::dm::ComputerRecordCalls;
using hx::test::fuzzRequire;

constexpr uint32_t cConsoleUid = 1000;
constexpr uint32_t cOtherUid = 1001;

struct FuzzMachine {
    std::string code;
    std::string name;
    std::string password = "pw-fuzz";
    int writes = 0;

    calls::Machine machine()
    {
        calls::Machine machine;
        machine.readLockCode = [this] { return code; };
        machine.writeLockCode = [this](std::string const& made) {
            code = made;
            ++writes;
        };
        machine.storeComputerName = [this](std::string const& stored) { name = stored; };
        machine.accessPassword = [this] { return password; };
        return machine;
    }
};

void callOnce(uint8_t choice, std::string const& params)
{
    FuzzMachine state;
    service::IPC_ServiceServer server;
    calls::serve(server, state.machine(), [](uint32_t uid) { return uid == 0 || uid == cConsoleUid; });
    uint32_t const uids[] = { 0, cConsoleUid, cOtherUid };
    uint32_t const uid = uids[(choice >> 1) % 3];
    service::middleware::RpcReceiver receiver;
    server.offerCalls(receiver, uid);

    bool const record = (choice & 1) == 0;
    int answers = 0;
    std::string result;
    hx::ErrorID failure = hx::NoError;
    receiver.invoke(
        record ? calls::cComputerRecord : calls::cAccessPasswordPair, "caller", params,
        [&](std::string const& text) {
            ++answers;
            result = text;
        },
        [&](hx::ErrorID error) {
            ++answers;
            failure = error;
        });
    fuzzRequire(answers == 1);
    if (uid == cOtherUid) {
        fuzzRequire(failure == hx::hx_AccessDenied || failure == hx::hx_WrongParameter);
        fuzzRequire(state.writes == 0 && state.name.empty());
        return;
    }
    if (failure != hx::NoError) {
        fuzzRequire(state.name.empty());
        return;
    }
    if (record) {
        std::tuple<std::string> code;
        fuzzRequire(service::middleware::detail::readArgs(result, code));
        fuzzRequire(calls::isLockCode(std::get<0>(code)) && std::get<0>(code) == state.code);
        fuzzRequire(state.writes == 1);
        fuzzRequire(state.name.empty() || calls::isComputerName(state.name));
        return;
    }
    std::tuple<std::string, std::string> pair;
    fuzzRequire(service::middleware::detail::readArgs(result, pair));
    bool const inStep = std::get<0>(pair).empty() && std::get<1>(pair).empty();
    fuzzRequire(inStep
        || service::SecurityService::verifyPswd(std::make_pair(std::get<0>(pair), std::get<1>(pair)), state.password));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    std::string const params(reinterpret_cast<char const*>(data) + 1, size - 1);
    // Nothing here posts: the calls run on the caller's thread, as on the service server's.
    callOnce(data[0], params);
    return 0;
}
