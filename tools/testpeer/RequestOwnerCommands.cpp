// The supporter's hold on a request and its guard, as the supporter's program changes them:
//   request-reserve <request identity> -> ok: the request found and reserved for the supporter of
//       supporter-publish, who is not assigned by it (Inquiry::reserveForSupporter)
//   request-release <request identity> -> ok: the request found and let go by its supporter: its
//       assignment and its reservation both dropped (Inquiry::unreserveSupporter)
//   request-password <request identity> <password> -> ok: the request found and its session
//       guarded by the password ("cPswd"), which whoever joins it by its session ID must give
// The request is kept by the model from then on; ok once the change is written to the request,
// which hands it on to the store without an answer. Words are percent-encoded, in the replies too.
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"

#include <functional>
#include <optional>
#include <string>

namespace testpeer {

namespace {

using OwnerChange = std::function<void(application::dm::Inquiry&, SmartPtr<application::dm::Supporter> const&)>;

// `change` made to the request named by the first word; `usage` when the words do not fit.
std::string changedRequest(PeerLink& peer, Words const& arguments, size_t count, std::string const& usage,
    std::string const& what, OwnerChange const& change)
{
    std::optional<std::string> const identity = arguments.size() == count ? percentDecode(arguments[0]) : std::nullopt;
    if (!identity || identity->empty())
        return errorReply(hx::hx_WrongParameter, "usage: " + usage);
    return replyToSupporterWork(peer,
        [identity = *identity, change](
            PeerModel* model, SmartPtr<application::dm::Supporter> const& supporter, Answer const& answer) {
            model->facade().findInquiryByIdentity(
                application::dm::InquiryIdentity(identity),
                [model, supporter, change, answer](SmartPtr<application::dm::Inquiry> const& inquiry) {
                    if (!inquiry)
                        return answer->give({ hx::hx_DoesNotExists, {} });
                    model->objects()[inquiry->getIdentity()] = inquiry;
                    change(*inquiry, supporter);
                    answer->give({ hx::NoError, {} });
                },
                [answer](hx::ErrorID error) {
                    answer->give({ error, {} });
                });
        },
        { "no answer: " + what + " " + *identity, what + " " + *identity + " failed" });
}

std::string reserveRequest(PeerLink& peer, Words const& arguments)
{
    return changedRequest(peer, arguments, 1, "request-reserve <request identity>", "reserving",
        [](application::dm::Inquiry& inquiry, SmartPtr<application::dm::Supporter> const& supporter) {
            inquiry.reserveForSupporter(supporter);
        });
}

std::string releaseRequest(PeerLink& peer, Words const& arguments)
{
    return changedRequest(peer, arguments, 1, "request-release <request identity>", "releasing",
        [](application::dm::Inquiry& inquiry, SmartPtr<application::dm::Supporter> const&) {
            inquiry.unreserveSupporter();
        });
}

std::string guardRequest(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const password = arguments.size() == 2 ? percentDecode(arguments[1]) : std::nullopt;
    if (!password || password->empty())
        return errorReply(hx::hx_WrongParameter, "usage: request-password <request identity> <password>");
    return changedRequest(peer, arguments, 2, "request-password <request identity> <password>", "guarding",
        [password = *password](application::dm::Inquiry& inquiry, SmartPtr<application::dm::Supporter> const&) {
            inquiry.password(password);
        });
}

CommandRegistration const cRequestOwnerCommands({ { "request-reserve", reserveRequest },
    { "request-release", releaseRequest }, { "request-password", guardRequest } });

} // namespace

} // namespace testpeer
