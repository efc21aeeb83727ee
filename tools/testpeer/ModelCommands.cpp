// The commands of the peer's own domain model (PeerModel.h), which need no channel to the program:
//   model-start <socks port> <server rpc host:port> -> ok <home>: the model is built and its RPC
//       service bound at the server under that home
//   model-stop                            -> ok once the model is torn down
//   computer-name <name>                  -> ok once the model's settings name this computer
//       <name>, the computer of the users it publishes from then on; they are the machine's
//       settings, which the test keeps in a folder of its own
//   user-store                            -> ok <file>: the file of the person's settings store as
//       the model's settings open it; needs no model, so a test can write it before model-start
//   call <address> <function> <params>    -> ok <result>: the remote function <function> of the
//       object at <address> ("<home>/<identity>") called with <params> (a JSON array of its
//       parameters, without the caller's home and the callbacks), answered with its result text;
//       error <code> with the code it failed with
//   send <address> <function> <params>    -> ok <ticket>: the same call, not waited for
//   answer <ticket>                       -> the reply call gives, once the sent call is answered
//   record <address>                      -> ok <type> <sync bits> <value>: the object at
//       <address> as this model's copy of it holds its published record; the copy is kept, so a
//       later record reads what it has followed since
// Words are percent-encoded, in the replies too.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/Identity.h"
#include "rpc/Addr.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "transport/Url.h"

#include "SettingsPersister.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace testpeer {

namespace {

std::optional<std::string> decodedArgument(Words const& arguments, size_t index)
{
    return index < arguments.size() ? percentDecode(arguments[index]) : std::nullopt;
}

std::string startModel(PeerLink& peer, Words const& arguments)
{
    std::optional<int> const port = arguments.size() == 2 ? number(arguments[0]) : std::nullopt;
    std::optional<std::string> const server = decodedArgument(arguments, 1);
    if (!port || *port < 1 || *port > 65535 || !server || server->empty())
        return errorReply(hx::hx_WrongParameter, "usage: model-start <socks port> <server rpc host:port>");
    auto const [error, home] = peer.model().start(uint16_t(*port), *server);
    if (error != hx::NoError)
        return errorReply(error, "the model did not come up at " + *server);
    return okReply(sl::escapeString(home));
}

std::string stopModel(PeerLink& peer, Words const& arguments)
{
    if (!arguments.empty())
        return errorReply(hx::hx_WrongParameter, "model-stop takes no argument");
    peer.model().stop();
    return okReply();
}

std::string nameComputer(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = decodedArgument(arguments, 0);
    if (arguments.size() != 1 || !name || name->empty())
        return errorReply(hx::hx_WrongParameter, "usage: computer-name <name>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    bool named = false;
    peer.model().run([&] {
        SmartPtr<application::dm::Configuration> const settings
            = peer.model().facade().instance<application::dm::Configuration>();
        if (!settings)
            return;
        settings->setComputerIdentity(application::dm::ComputerIdentity(*name));
        named = settings->getComputerIdentity().name() == *name;
    });
    return named ? okReply() : errorReply(hx::sl_WrongState, "the settings did not take the computer's name");
}

std::string userStore(PeerLink&, Words const& arguments)
{
    if (!arguments.empty())
        return errorReply(hx::hx_WrongParameter, "user-store takes no argument");
    return okReply(sl::escapeString(SettingsPersister::createUserSettingsInRegistry()->fileName().toStdString()));
}

// "<home>/<identity>", both parts given.
bool isAddress(std::string const& text)
{
    size_t const slash = text.find('/');
    return slash != std::string::npos && slash > 0 && slash + 1 < text.size();
}

using Outcome = std::pair<hx::ErrorID, std::string>;
// A call under way: its answer and what it called.
struct SentCall {
    std::shared_ptr<Awaited<Outcome>> answer;
    std::string called;
};

// The sent calls not yet answered here, by ticket; main thread only.
std::map<int, SentCall>& sentCalls()
{
    static std::map<int, SentCall> calls;
    return calls;
}

// The call's answer comes on the model's thread; refused when the model or the words are not right.
std::variant<std::string, SentCall> sendCall(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = decodedArgument(arguments, 0);
    std::optional<std::string> const function = decodedArgument(arguments, 1);
    std::optional<std::string> const params = decodedArgument(arguments, 2);
    if (arguments.size() != 3 || !address || !isAddress(*address) || !function || function->empty() || !params)
        return errorReply(hx::hx_WrongParameter, "usage: call|send <home>/<identity> <function> <JSON parameters>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    SentCall sent { std::make_shared<Awaited<Outcome>>(), *address + "::" + *function };
    peer.model().run([&] {
        peer.model().rpc()->rpc2client(
            ::service::middleware::Addr(sent.called), *params,
            [answer = sent.answer](std::string const& result) {
                answer->give({ hx::NoError, result });
            },
            [answer = sent.answer](hx::ErrorID error) {
                answer->give({ error, {} });
            });
    });
    return sent;
}

std::string awaitAnswer(SentCall const& sent)
{
    std::optional<Outcome> const outcome = sent.answer->wait();
    if (!outcome)
        return errorReply(hx::sl_TimeOut, "no answer from " + sent.called);
    if (outcome->first != hx::NoError)
        return errorReply(outcome->first, sent.called + " failed");
    return okReply(sl::escapeString(outcome->second));
}

std::string call(PeerLink& peer, Words const& arguments)
{
    auto const sent = sendCall(peer, arguments);
    return std::holds_alternative<SentCall>(sent) ? awaitAnswer(std::get<SentCall>(sent)) : std::get<std::string>(sent);
}

std::string send(PeerLink& peer, Words const& arguments)
{
    auto const sent = sendCall(peer, arguments);
    if (!std::holds_alternative<SentCall>(sent))
        return std::get<std::string>(sent);
    static int lastTicket = 0;
    sentCalls().emplace(++lastTicket, std::get<SentCall>(sent));
    return okReply(std::to_string(lastTicket));
}

std::string answer(PeerLink&, Words const& arguments)
{
    std::optional<int> const ticket = arguments.size() == 1 ? number(arguments[0]) : std::nullopt;
    auto const found = ticket ? sentCalls().find(*ticket) : sentCalls().end();
    if (found == sentCalls().end())
        return errorReply(hx::hx_WrongParameter, "usage: answer <ticket of a call sent and not yet answered here>");
    SentCall const sent = found->second;
    sentCalls().erase(found);
    return awaitAnswer(sent);
}

std::string record(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = decodedArgument(arguments, 0);
    if (arguments.size() != 1 || !address || !isAddress(*address))
        return errorReply(hx::hx_WrongParameter, "usage: record <home>/<identity>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    using Found = std::pair<hx::ErrorID, SmartPtr<application::dm::DomainObject>>;
    auto const answer = std::make_shared<Awaited<Found>>();
    peer.model().run([&] {
        peer.model().facade().distributedDO_Repo()->find(
            *address,
            [answer](SmartPtr<application::dm::DomainObject> const& found) {
                answer->give({ hx::NoError, found });
            },
            [answer](hx::ErrorID error) {
                answer->give({ error, nullptr });
            });
    });
    std::optional<Found> const found = answer->wait();
    if (!found)
        return errorReply(hx::sl_TimeOut, "no copy of " + *address + " came");
    if (found->first != hx::NoError)
        return errorReply(found->first, "no copy of " + *address);
    std::string words;
    peer.model().run([&] {
        auto const copy = hx::smart_ptr::dynamic_pointer_cast<application::dm::DistributedDO_Base>(found->second);
        if (!copy)
            return;
        peer.model().objects()[*address] = found->second;
        words.append(sl::escapeString(copy->getType()))
            .append(" ")
            .append(std::to_string(copy->syncState()))
            .append(" ")
            .append(sl::escapeString(copy->asJsonString()));
    });
    if (words.empty())
        return errorReply(hx::sl_WrongType, *address + " is no distributed object");
    return okReply(words);
}

CommandRegistration const cModelCommands(
    { { "model-start", startModel }, { "model-stop", stopModel }, { "computer-name", nameComputer },
        { "user-store", userStore }, { "call", call }, { "send", send }, { "answer", answer }, { "record", record } });

} // namespace

} // namespace testpeer
