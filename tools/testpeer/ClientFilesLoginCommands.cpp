// What a request's customer publishes for the supporter to fetch his files with:
//   client-files-login <request identity> -> ok <user identity> <host> <port> <login> <password>:
//       the request found, its first client present (Inquiry::assignedClient), and the SFTP server
//       that client's login-session resource publishes, with its one-time login; error
//       hx_DoesNotExists while the request has no client present or the client publishes none
// A test learns the password only to look for it where it must not stand. Words are
// percent-encoded, in the replies too.
#include "Awaited.h"
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/Identity.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <optional>
#include <string>

namespace testpeer {

namespace {

std::string clientFilesLogin(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const identity = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!identity || identity->empty())
        return errorReply(hx::hx_WrongParameter, "usage: client-files-login <request identity>");
    return replyToModelWork(peer,
        [identity = *identity](PeerModel* model, Answer const& answer) {
            auto const failed = [answer](hx::ErrorID error) { answer->give({ error, {} }); };
            model->facade().findInquiryByIdentity(
                application::dm::InquiryIdentity(identity),
                [model, answer, failed](SmartPtr<application::dm::Inquiry> const& inquiry) {
                    application::dm::UserIdentity const client
                        = inquiry ? inquiry->assignedClient() : application::dm::UserIdentity();
                    if (std::string(client).empty())
                        return answer->give({ hx::hx_DoesNotExists, {} });
                    model->facade().findWindowsResourceOfUserIdentity(
                        client,
                        [answer, client](SmartPtr<application::dm::WindowsSessionResource> const& resource) {
                            application::dm::Url_w_SSH_Auth const server
                                = resource ? resource->sftpServerUrl() : application::dm::Url_w_SSH_Auth();
                            if (server.server().empty() || server.passphrase().empty())
                                return answer->give({ hx::hx_DoesNotExists, {} });
                            answer->give({ hx::NoError,
                                sl::escapeString(std::string(client)) + " " + sl::escapeString(server.server()) + " "
                                    + sl::escapeString(server.port()) + " " + sl::escapeString(server.login()) + " "
                                    + sl::escapeString(server.passphrase()) });
                        },
                        failed);
                },
                failed);
        },
        { "no answer: the files login of " + *identity, "no files login of " + *identity });
}

CommandRegistration const cClientFilesLoginCommands({ { "client-files-login", clientFilesLogin } });

} // namespace

} // namespace testpeer
