// The supporter's life sign as the other processes read it from their copies of him:
//   supporter-life-sign <8|1> -> ok: the supporter of supporter-publish out of reach (8) or back
//       (1). His own object never stores 8: a copy derives it from its entry in the store, whose
//       owner state the server sets offline when the owner's login ends. 8 sets that state in the
//       store as the server does; 1 sets it online again and the owner's main state to 1, the
//       value its refresh keeps while this process's login session has its desktop. Answered
//       once the store took the change.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "domainmodel/user/Supporter.h"
#include "network/KeyValueService.h"
#include "service/ServiceRepository.h"
#include "service/StoreEntry.h"

#include <memory>
#include <optional>
#include <string>

namespace testpeer {

namespace {

std::string lifeSign(PeerLink& peer, Words const& arguments)
{
    std::optional<int> const value = arguments.size() == 1 ? number(arguments[0]) : std::nullopt;
    if (!value
        || (*value != int(application::dm::cLifeSignGone) && *value != int(application::dm::cLifeSignDialogsPossible)))
        return errorReply(hx::hx_WrongParameter, "usage: supporter-life-sign <8|1>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    bool const gone = *value == int(application::dm::cLifeSignGone);
    auto const answer = std::make_shared<Awaited<hx::ErrorID>>();
    std::string missing;
    peer.model().run([&] {
        SmartPtr<application::dm::Supporter> const supporter = publishedSupporter(peer.model());
        SmartPtr<::service::KeyValueService> const store
            = peer.model().services().instance<::service::KeyValueService>();
        if (!supporter || !store || !store->isWorking()) {
            missing = !supporter ? "no supporter: supporter-publish first" : "no store to write to";
            return;
        }
        if (!gone)
            supporter->setMainLifeSign(application::dm::cLifeSignDialogsPossible);
        application::dm::HomeState const state = gone ? application::dm::HOME_OFFLINE : application::dm::HOME_ONLINE;
        store->combine(
            supporter->getAddr(), { { application::service::cState, application::service::homeStateText(state) } },
            [answer] { answer->give(hx::NoError); }, [answer](hx::ErrorID error) { answer->give(error); });
    });
    if (!missing.empty())
        return errorReply(hx::sl_WrongState, missing);
    std::optional<hx::ErrorID> const error = answer->wait();
    if (!error)
        return errorReply(hx::sl_TimeOut, "the store did not answer");
    return *error == hx::NoError ? okReply() : errorReply(*error, "the store refused the owner's state");
}

CommandRegistration const cLifeSignCommands({ { "supporter-life-sign", lifeSign } });

} // namespace

} // namespace testpeer
