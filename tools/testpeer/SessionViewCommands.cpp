// What the supporter reads of a session it owns (started by SessionCommands.cpp), as its program
// shows it:
//   session-chat-texts <session address> -> ok [<author> <text>]...: the CHAT postings of the kept
//       session's chat as this peer's copy holds it, local ones included, in their order, two words
//       each
//   session-screen <session address> -> ok <server> <port> <password>: the VNC server URL (the
//       gateway's forward) that the login-session resource of the session's presenting user
//       publishes; hx_DoesNotExists while nobody presents, sl_WrongState while that resource has
//       published none
//   session-roles <session address> -> ok <presenter> <controller>: the user identities of the
//       kept session's presenting and controlling participants, "-" for none
// Words are percent-encoded, in the replies too.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Posting.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace testpeer {

namespace {

// The peer's own session kept at `address`; null when there is none. Model thread only.
SmartPtr<application::dm::SessionImpl> keptSession(PeerModel& model, std::string const& address)
{
    auto const found = model.objects().find(address);
    SmartPtr<application::dm::SessionImpl> const session = found == model.objects().end()
        ? nullptr
        : hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(found->second);
    return session && session->isLocalCreatedSession() ? session : nullptr;
}

std::optional<std::string> onlyAddress(Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    return address && !address->empty() ? address : std::nullopt;
}

std::string chatTexts(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = onlyAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-chat-texts <session address>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::optional<std::string> words;
    peer.model().run([&] {
        SmartPtr<application::dm::SessionImpl> const session = keptSession(peer.model(), *address);
        SmartPtr<application::dm::Chat> const chat = session ? session->sessionChat() : nullptr;
        if (!chat)
            return;
        words.emplace();
        for (auto const& [key, posting] : chat->getChatRecord()) {
            if (!posting || posting->type() != application::dm::CHAT)
                continue;
            words->append(words->empty() ? "" : " ")
                .append(sl::escapeString(posting->author()))
                .append(" ")
                .append(sl::escapeString(posting->text()));
        }
    });
    return words ? okReply(*words) : errorReply(hx::hx_DoesNotExists, "no session with a chat at " + *address);
}

std::string screen(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = onlyAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-screen <session address>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    using Found = std::pair<hx::ErrorID, std::optional<sl::Url>>;
    auto const answer = std::make_shared<Awaited<Found>>();
    peer.model().run([&] {
        SmartPtr<application::dm::SessionImpl> const session = keptSession(peer.model(), *address);
        SmartPtr<application::dm::User> const presenting = session ? session->presentingUser() : nullptr;
        if (!presenting) {
            answer->give({ hx::hx_DoesNotExists, std::nullopt });
            return;
        }
        peer.model().facade().findWindowsResourceOfUser(
            presenting,
            [answer](SmartPtr<application::dm::WindowsSessionResource> const& resource) {
                answer->give({ hx::NoError, resource ? std::optional(resource->vncUrl().remote()) : std::nullopt });
            },
            [answer](hx::ErrorID error) {
                answer->give({ error, std::nullopt });
            });
    });
    std::optional<Found> const found = answer->wait();
    if (!found)
        return errorReply(hx::sl_TimeOut, "the presenting user's resource did not come");
    if (found->first != hx::NoError)
        return errorReply(found->first, "no presenting user's resource for " + *address);
    if (!found->second || found->second->server().empty() || found->second->port().empty())
        return errorReply(hx::sl_WrongState, "the presenting user's resource publishes no VNC server URL");
    sl::Url const& url = *found->second;
    return okReply(
        sl::escapeString(url.server()) + " " + sl::escapeString(url.port()) + " " + sl::escapeString(url.passphrase()));
}

std::string roles(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = onlyAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-roles <session address>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::optional<std::string> words;
    peer.model().run([&] {
        SmartPtr<application::dm::SessionImpl> const session = keptSession(peer.model(), *address);
        if (!session)
            return;
        auto const word = [](std::string const& identity) {
            return identity.empty() ? std::string("-") : sl::escapeString(identity);
        };
        words = word(session->currentPresentingParticipantIdentity()) + " "
            + word(session->currentControlingParticipantIdentity());
    });
    return words ? okReply(*words) : errorReply(hx::hx_DoesNotExists, "no session at " + *address);
}

CommandRegistration const cSessionViewCommands(
    { { "session-chat-texts", chatTexts }, { "session-screen", screen }, { "session-roles", roles } });

} // namespace

} // namespace testpeer
