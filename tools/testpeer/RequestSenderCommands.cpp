// What the supporter's program reads of a request a person filed, as its list of requests shows it:
//   request-sender <request identity> -> ok <company> <name> <phone> <title> <description>: the
//       request found at the server, its client information, its title and the text of its
//       description object; an empty text is "-" (the text "-" is "%2D"), so is the description
//       of a request that names no description object
// The request is read anew each time, not kept. Words are percent-encoded, in the replies too.
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <optional>
#include <string>

namespace testpeer {

namespace {

// A reply word that is never empty, so the words keep their places.
std::string senderWord(std::string const& text)
{
    if (text.empty())
        return "-";
    return text == "-" ? "%2D" : sl::escapeString(text);
}

std::string senderWords(application::dm::Inquiry const& inquiry, std::string const& description)
{
    std::string words;
    for (std::string const& text : { inquiry.descriptionClientCompanyName(), inquiry.descriptionClientName(),
             inquiry.descriptionClientPhone(), inquiry.descriptionTitle(), description })
        words.append(words.empty() ? "" : " ").append(senderWord(text));
    return words;
}

std::string readSender(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const identity = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!identity || identity->empty())
        return errorReply(hx::hx_WrongParameter, "usage: request-sender <request identity>");
    return replyToModelWork(peer,
        [identity = *identity](PeerModel* model, Answer const& answer) {
            model->facade().findInquiryByIdentity(
                application::dm::InquiryIdentity(identity),
                [model, answer](SmartPtr<application::dm::Inquiry> const& inquiry) {
                    if (!inquiry)
                        return answer->give({ hx::hx_DoesNotExists, {} });
                    std::string const described = inquiry->descriptionIdentity();
                    if (described.empty())
                        return answer->give({ hx::NoError, senderWords(*inquiry, {}) });
                    model->facade().findOnServer(
                        application::dm::Identity(described),
                        [inquiry, answer](SmartPtr<application::dm::DomainObject> const& found) {
                            auto const description
                                = hx::smart_ptr::dynamic_pointer_cast<application::dm::InquiryDescription>(found);
                            if (!description)
                                return answer->give({ hx::sl_WrongType, {} });
                            answer->give({ hx::NoError, senderWords(*inquiry, description->description()) });
                        },
                        [answer](hx::ErrorID error) {
                            answer->give({ error, {} });
                        });
                },
                [answer](hx::ErrorID error) {
                    answer->give({ error, {} });
                });
        },
        { "no answer: reading " + *identity, "reading " + *identity + " failed" });
}

CommandRegistration const cRequestSenderCommands({ { "request-sender", readSender } });

} // namespace

} // namespace testpeer
