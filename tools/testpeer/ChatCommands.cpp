// The command with which the peer writes into a chat as another participant's program does
// (PeerModel.h):
//   chat-post <chat identity> <author> <author identity> <text> -> ok: the chat found through the
//       peer's facade, kept under its identity, and the text posted to it as a CHAT posting
// Words are percent-encoded.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "domainmodel/Identity.h"
#include "domainmodel/session/Chat.h"
#include "service/DO_Repository.h"

#include <memory>
#include <optional>
#include <string>

namespace testpeer {

namespace {

std::optional<std::string> chatWord(Words const& arguments, size_t index)
{
    return index < arguments.size() ? percentDecode(arguments[index]) : std::nullopt;
}

std::string postToChat(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const chat = chatWord(arguments, 0);
    std::optional<std::string> const author = chatWord(arguments, 1);
    std::optional<std::string> const authorIdentity = chatWord(arguments, 2);
    std::optional<std::string> const text = chatWord(arguments, 3);
    if (arguments.size() != 4 || !chat || chat->empty() || !author || !authorIdentity || !text)
        return errorReply(hx::hx_WrongParameter, "usage: chat-post <chat identity> <author> <author identity> <text>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    auto const answer = std::make_shared<Awaited<hx::ErrorID>>();
    peer.model().run([&] {
        PeerModel* const model = &peer.model();
        auto const post = [model, answer, key = *chat, author = *author, authorIdentity = *authorIdentity,
                              text = *text](SmartPtr<application::dm::DomainObject> const& found) {
            SmartPtr<application::dm::Chat> const chat
                = hx::smart_ptr::dynamic_pointer_cast<application::dm::Chat>(found);
            if (!chat) {
                answer->give(hx::sl_WrongType);
                return;
            }
            model->objects()[key] = chat;
            chat->postChat(author, authorIdentity, text);
            answer->give(hx::NoError);
        };
        auto const kept = model->objects().find(*chat);
        if (kept != model->objects().end()) {
            post(kept->second);
            return;
        }
        model->facade().findChat(
            application::dm::Identity(*chat), post, [answer](hx::ErrorID error) { answer->give(error); });
    });
    std::optional<hx::ErrorID> const outcome = answer->wait();
    if (!outcome)
        return errorReply(hx::sl_TimeOut, "no answer: the chat " + *chat);
    if (*outcome != hx::NoError)
        return errorReply(*outcome, "posting to " + *chat + " failed");
    return okReply();
}

CommandRegistration const cChatCommands({ { "chat-post", postToChat } });

} // namespace

} // namespace testpeer
