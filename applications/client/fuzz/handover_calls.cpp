// Fuzz target of the hand-over calls as a running instance receives them: any process of the same
// user may call "SupportGuestUI::enterConnectID" and "SupportGuestUI::restoreUI" with any params
// text (a later start sends its connect ID to both). The first byte picks the method, the rest is
// the params text. The remote interface is registered as the program registers it; its signals
// reach a recorder that answers as the user-interface root does.
// Oracles: every call ends exactly once; enterConnectID hands on a connect ID exactly when the
// params read as one text (the program's reader), and every ID it hands on a later start can send
// (its text reads back the same); restoreUI asks for the restore whatever message its params are
// (it reads none of them); what is refused is refused with hx_WrongParameter and asks for nothing.
#include "applet/RunningInstanceLink.h"

#include "rpc/RpcReceiver.h"

#include "delegate/CallBack.h"
#include "hx_test/FuzzWorker.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using hx::test::fuzzRequire;
using service::middleware::detail::readArgs;

// The running instance's side: what its signals delivered, answered as the root answers.
struct HandOverRecorder : hx::delegate::CallBack {
    ~HandOverRecorder() override { disconnect_all(); }
    void onEnterConnectId(std::string const& connectId, RemoteAnswer const& success, RemoteFailure const&)
    {
        connectIds.push_back(connectId);
        if (success)
            success(emptyRemoteAnswer());
    }
    void onRestoreUi(RemoteAnswer const& success, RemoteFailure const&)
    {
        ++restores;
        if (success)
            success(emptyRemoteAnswer());
    }
    std::vector<std::string> connectIds;
    int restores = 0;
};

struct Outcome {
    std::vector<std::string> results;
    std::vector<hx::ErrorID> failures;
};

Outcome call(char const* method, std::string const& params, HandOverRecorder& recorder)
{
    service::middleware::RpcReceiver receiver;
    EnterConnectIdSignal enterConnectId;
    enterConnectId.connect(&recorder, &HandOverRecorder::onEnterConnectId);
    RestoreUiSignal restoreUi;
    restoreUi.connect(&recorder, &HandOverRecorder::onRestoreUi);
    registerRemoteInterface(receiver, enterConnectId, restoreUi);
    Outcome outcome;
    receiver.invoke(
        method, "peer", params, [&](std::string const& text) { outcome.results.push_back(text); },
        [&](hx::ErrorID error) { outcome.failures.push_back(error); });
    return outcome;
}

void checkEnterConnectId(std::string const& params)
{
    HandOverRecorder recorder;
    Outcome const outcome = call(cEnterConnectIdMethod, params, recorder);
    fuzzRequire(outcome.results.size() + outcome.failures.size() == 1 && recorder.restores == 0);
    std::tuple<std::string> sent;
    if (!readArgs(params, sent)) {
        fuzzRequire(outcome.failures == std::vector<hx::ErrorID> { hx::hx_WrongParameter });
        fuzzRequire(recorder.connectIds.empty());
        return;
    }
    fuzzRequire(outcome.results == std::vector<std::string> { emptyRemoteAnswer() });
    fuzzRequire(recorder.connectIds == std::vector<std::string> { std::get<0>(sent) });
    // What a later start would send for that ID.
    std::tuple<std::string> resent;
    fuzzRequire(readArgs(service::middleware::encodeArgs(std::get<0>(sent)), resent) && resent == sent);
}

void checkRestoreUi(std::string const& params)
{
    HandOverRecorder recorder;
    Outcome const outcome = call(cRestoreUiMethod, params, recorder);
    fuzzRequire(outcome.results.size() + outcome.failures.size() == 1 && recorder.connectIds.empty());
    fuzzRequire(recorder.restores <= 1);
    if (recorder.restores == 1)
        fuzzRequire(outcome.results == std::vector<std::string> { emptyRemoteAnswer() });
    else
        fuzzRequire(outcome.failures == std::vector<hx::ErrorID> { hx::hx_WrongParameter });
    // It reads none of its params: whatever message a sender passes restores.
    std::tuple<> nothing;
    if (readArgs(params, nothing))
        fuzzRequire(recorder.restores == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    std::string const params(reinterpret_cast<char const*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        checkEnterConnectId(params);
    else
        checkRestoreUi(params);
    return 0;
}
