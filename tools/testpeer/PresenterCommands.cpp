// The commands with which the peer's supporter presents his own desktop in a session he owns, as
// a supporter's program shares its screen over the object protocol:
//   desktop-listen               -> ok <port>: viewers' object channels accepted at 127.0.0.1 from
//       now on (ViewerChannels.h); a desktop of desktop-serve <path> is then reached as
//       "urp://127.0.0.1:<port>/<path>"
//   supporter-present <session address> <screen url> -> ok: the supporter of supporter-publish
//       names <screen url> as his screen in his login-session resource (PeerScreen.h) and becomes
//       the presenter of the kept session through its owner's startPresentScreen; answered once
//       the session answered
// Words are percent-encoded.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"
#include "PeerScreen.h"

#include "domainmodel/Identity.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"

#include <memory>
#include <optional>
#include <string>

namespace testpeer {

namespace {

std::string listen(PeerLink& peer, Words const& arguments)
{
    if (!arguments.empty())
        return errorReply(hx::hx_WrongParameter, "usage: desktop-listen");
    auto const [error, port] = peer.viewers().listen("127.0.0.1");
    if (error != hx::NoError)
        return errorReply(error, "no viewers' channels");
    return okReply(std::to_string(port));
}

std::string present(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<std::string> const screen = arguments.size() == 2 ? percentDecode(arguments[1]) : std::nullopt;
    if (!address || address->empty() || !screen || sl::Url(*screen).server().empty())
        return errorReply(hx::hx_WrongParameter, "usage: supporter-present <session address> <screen url>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    auto const answer = std::make_shared<Awaited<hx::ErrorID>>();
    std::string missing;
    peer.model().run([&] {
        PeerModel& model = peer.model();
        SmartPtr<application::dm::Supporter> const supporter = publishedSupporter(model);
        auto const found = model.objects().find(*address);
        SmartPtr<application::dm::SessionImpl> const session = found == model.objects().end()
            ? nullptr
            : hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(found->second);
        SmartPtr<PeerScreen> const shared
            = hx::smart_ptr::dynamic_pointer_cast<PeerScreen>(model.services().instance<::service::VncServerService>());
        if (!supporter || !session || !session->isLocalCreatedSession() || !shared) {
            missing = !supporter ? "no supporter: supporter-publish first"
                : !shared        ? "the model's screen server is not the peer's"
                                 : "no session of this peer's own at " + *address;
            return;
        }
        shared->show(sl::Url(*screen));
        session->startPresentScreen(
            session->ownHome(), application::dm::UserIdentity(supporter->getAddr()),
            [answer](std::string const&) { answer->give(hx::NoError); },
            [answer](hx::ErrorID error) { answer->give(error); });
    });
    if (!missing.empty())
        return errorReply(hx::hx_DoesNotExists, missing);
    std::optional<hx::ErrorID> const error = answer->wait();
    if (!error)
        return errorReply(hx::sl_TimeOut, "no answer to startPresentScreen");
    return *error == hx::NoError ? okReply() : errorReply(*error, "startPresentScreen failed");
}

CommandRegistration const cPresenterCommands({ { "desktop-listen", listen }, { "supporter-present", present } });

} // namespace

} // namespace testpeer
