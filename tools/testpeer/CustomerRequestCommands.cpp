// The commands with which the peer works on a request a customer sent, as the supporter's program
// does:
//   request-take <request identity> -> ok <session address>: the request found, its session started
//       by the supporter of supporter-publish with the default start configuration (it asks nobody),
//       then the request taken over by that supporter (reserved and assigned to him); the session
//       kept. The session comes first: the customer's program moves on once it sees the request
//       assigned, and finds the session then.
//   request-close <company account name> <request identity> -> ok: the company's request list
//       found and the request closed through it by that supporter (Inquiries::closeInquiry: its
//       session finished, the closing line in its history, then closed); ok once the close has
//       begun, which goes on without an answer
// Words are percent-encoded, in the replies too.
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <optional>
#include <string>

namespace testpeer {

namespace {

std::string takeRequest(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const identity = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!identity || identity->empty())
        return errorReply(hx::hx_WrongParameter, "usage: request-take <request identity>");
    return replyToSupporterWork(peer,
        [identity = *identity](
            PeerModel* model, SmartPtr<application::dm::Supporter> const& supporter, Answer const& answer) {
            auto const failed = [answer](hx::ErrorID error) { answer->give({ error, {} }); };
            model->facade().findInquiryByIdentity(
                application::dm::InquiryIdentity(identity),
                [model, supporter, failed, answer](SmartPtr<application::dm::Inquiry> const& inquiry) {
                    auto const taken
                        = [model, inquiry, supporter, answer](SmartPtr<application::dm::Session> const& session) {
                              model->objects()[session->getAddr()] = session;
                              model->objects()[inquiry->getIdentity()] = inquiry;
                              inquiry->overtakeInquiryBySupporter(supporter);
                              answer->give({ hx::NoError, sl::escapeString(session->getAddr()) });
                          };
                    inquiry->startSession(
                        application::dm::RemoteAccessConfigurationValue::createWithDefaults(), supporter,
                        [model, inquiry, taken, failed] {
                            model->facade().findSessionByInquiry(inquiry, taken, failed);
                        },
                        failed);
                },
                failed);
        },
        { "no answer: taking " + *identity, "taking " + *identity + " failed" });
}

std::string closeRequest(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const company = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<std::string> const identity = arguments.size() == 2 ? percentDecode(arguments[1]) : std::nullopt;
    if (!company || company->empty() || !identity || identity->empty())
        return errorReply(hx::hx_WrongParameter, "usage: request-close <company account name> <request identity>");
    return replyToSupporterWork(peer,
        [company = *company, identity = *identity](
            PeerModel* model, SmartPtr<application::dm::Supporter> const& supporter, Answer const& answer) {
            std::string const key = application::dm::ServerDO::createKey(application::dm::Inquiries::type(), company);
            model->facade().findOnServer(
                application::dm::Identity(key),
                [model, key, supporter, answer, identity](SmartPtr<application::dm::DomainObject> const& found) {
                    auto const list = hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiries>(found);
                    if (!list)
                        return answer->give({ hx::sl_WrongType, {} });
                    // Kept: the close goes on through the list after this answer.
                    model->objects()[key] = list;
                    list->closeInquiry(application::dm::InquiryIdentity(identity), supporter);
                    answer->give({ hx::NoError, {} });
                },
                [answer](hx::ErrorID error) {
                    answer->give({ error, {} });
                });
        },
        { "no answer: the request list of " + *company, "no request list of " + *company });
}

CommandRegistration const cCustomerRequestCommands(
    { { "request-take", takeRequest }, { "request-close", closeRequest } });

} // namespace

} // namespace testpeer
