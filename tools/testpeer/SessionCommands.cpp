// The commands with which the peer owns a session as the supporter's program does (PeerModel.h):
//   supporter-publish <company account identity> <company account name identity> [<role bits>] -> ok
//       <address>: a published supporter "Rita" (telephone "+49 30 1234") of that account with those
//       roles (2, a supporter, when not given), kept as the owner of the sessions started from then on
//   session-start <request name> <ask 0|1> [<close when the last customer left 0|1> [<log root>]] -> ok
//       <session address>: the request "Inquiry~<request name>" found and its session started by
//       that supporter (Inquiry::startSession) with a start configuration that asks the customer (1)
//       or grants everybody (0), closes the session once its last customer has left (1, the default)
//       or keeps it (0), and documents it in a folder under the log root when one is given; the
//       session kept
//   session-start-configured <request name> -> ok <session address>: as session-start, with the
//       start configuration the supporter's program makes from the supporter's company account,
//       the supporter and this process's settings (RemoteAccessConfigurationValue::
//       createForRemoteAccess)
//   request-with-session [<ask 0|1> [<log root>]] -> ok <request identity> <session address>: a
//       request of the supporter's account made for a session (not a support case) with its session
//       started by the supporter with the default start configuration, which asks the customer when
//       1 is given, and with a log root documents the session in a folder under it and records it
//       automatically and in the customer's sight, as a company account with automatic recording
//       does; both kept
//   request-for-remote-host -> ok <request identity> <session address>: as request-with-session
//       without asking, a request made for the access to a remote host (its reason of creation
//       SessionForRemoteHostAccess); the remote host's user joins it when asked to ("joinInquiry")
//   session-facts <session address> <user identity> -> ok <duration s> <meter running 0|1>
//       <access granted 0|1>: the kept session as it counts and grants now
//   session-id <session address> -> ok <session ID>: the ID a customer types to join the kept
//       session (its session name without "SessionName~")
// Words are percent-encoded, in the replies too.
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/Identity.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <functional>
#include <optional>
#include <string>

namespace testpeer {

namespace {

std::optional<std::string> decodedWord(Words const& arguments, size_t index)
{
    return index < arguments.size() ? percentDecode(arguments[index]) : std::nullopt;
}

std::string publishSupporter(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const account = decodedWord(arguments, 0);
    std::optional<std::string> const accountName = decodedWord(arguments, 1);
    std::optional<int> const roles = arguments.size() == 3 ? number(arguments[2]) : std::optional<int>(2);
    if (arguments.size() < 2 || arguments.size() > 3 || !account || account->empty() || !accountName
        || accountName->empty() || !roles || *roles < 0)
        return errorReply(hx::hx_WrongParameter,
            "usage: supporter-publish <company account identity> <company account name identity> [<role bits>]");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::string address;
    peer.model().run([&] {
        SmartPtr<application::dm::Supporter> const supporter
            = peer.model().facade().createDistributed<application::dm::Supporter>(
                "Rita", "rita", "", "+49 30 1234", int32_t(*roles), application::dm::CompanyAccountIdentity(*account));
        if (!supporter)
            return;
        supporter->companyAccountNameIdentity(application::dm::CompanyAccountNameIdentity(*accountName));
        peer.model().objects()[cPublishedSupporterKey] = supporter;
        address = supporter->getAddr();
    });
    if (address.empty())
        return errorReply(hx::sl_WrongState, "no supporter could be published");
    return okReply(sl::escapeString(address));
}

using Configured = std::function<void(SmartPtr<application::dm::RemoteAccessConfigurationValue> const&)>;
// Hands the start configuration to `use`, or fails; model thread.
using Configure = std::function<void(PeerModel& model, SmartPtr<application::dm::Supporter> const& supporter,
    Configured const& use, std::function<void(hx::ErrorID)> const& failed)>;

// The request's session started by the kept supporter with the configuration `configure` gives; the
// session kept and its address answered.
std::string startWith(PeerLink& peer, std::string const& name, Configure const& configure)
{
    return replyToSupporterWork(peer,
        [name, configure](
            PeerModel* model, SmartPtr<application::dm::Supporter> const& supporter, Answer const& answer) {
            auto const failed = [answer](hx::ErrorID error) { answer->give({ error, {} }); };
            auto const keep = [answer, model](SmartPtr<application::dm::Session> const& session) {
                model->objects()[session->getAddr()] = session;
                answer->give({ hx::NoError, sl::escapeString(session->getAddr()) });
            };
            configure(
                *model, supporter,
                [model, name, supporter, failed, keep](
                    SmartPtr<application::dm::RemoteAccessConfigurationValue> const& configuration) {
                    model->facade().findInquiryByIdentity(
                        application::dm::InquiryIdentity(name),
                        [model, configuration, supporter, failed, keep](
                            SmartPtr<application::dm::Inquiry> const& inquiry) {
                            inquiry->startSession(
                                configuration, supporter,
                                [model, inquiry, failed, keep] {
                                    model->facade().findSessionByInquiry(inquiry, keep, failed);
                                },
                                failed);
                        },
                        failed);
                },
                failed);
        },
        { "no answer: the session of Inquiry~" + name, "the session of Inquiry~" + name + " failed" });
}

std::string startSession(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = decodedWord(arguments, 0);
    std::optional<int> const ask = arguments.size() >= 2 ? number(arguments[1]) : std::nullopt;
    std::optional<int> const closeWhenLeft = arguments.size() >= 3 ? number(arguments[2]) : std::optional<int>(1);
    std::optional<std::string> const logRoot
        = arguments.size() == 4 ? decodedWord(arguments, 3) : std::optional<std::string>(std::string());
    if (!name || name->empty() || arguments.size() > 4 || !ask || (*ask != 0 && *ask != 1) || !closeWhenLeft
        || (*closeWhenLeft != 0 && *closeWhenLeft != 1) || !logRoot)
        return errorReply(hx::hx_WrongParameter,
            "usage: session-start <request name> <ask 0|1> [<close when the last customer left 0|1> [<log root>]]");
    return startWith(
        peer, *name, [&](PeerModel&, SmartPtr<application::dm::Supporter> const&, Configured const& use, auto const&) {
            SmartPtr<application::dm::RemoteAccessConfigurationValue> const configuration
                = application::dm::RemoteAccessConfigurationValue::createWithDefaults();
            configuration->mAskForSupportPermissionByGuest = *ask == 1;
            configuration->mCloseSessionIfLastClientHasLeft = *closeWhenLeft == 1;
            configuration->mSessionLogPath = *logRoot;
            use(configuration);
        });
}

std::string startConfiguredSession(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = decodedWord(arguments, 0);
    if (arguments.size() != 1 || !name || name->empty())
        return errorReply(hx::hx_WrongParameter, "usage: session-start-configured <request name>");
    return startWith(peer, *name,
        [](PeerModel& model, SmartPtr<application::dm::Supporter> const& supporter, Configured const& use,
            std::function<void(hx::ErrorID)> const& failed) {
            PeerModel* const at = &model;
            model.facade().findCompanyAccountOfSupporter(
                supporter,
                [at, supporter, use](SmartPtr<application::dm::CompanyAccount> const& account) {
                    use(application::dm::RemoteAccessConfigurationValue::createForRemoteAccess(
                        account, supporter, at->facade().instance<application::dm::Configuration>()));
                },
                failed);
        });
}

// How the supporter's program makes a request with its session: the facade's creation for one
// reason of creation.
using CreateWithSession = void (application::service::DO_Repository::*)(SmartPtr<application::dm::Supporter> const&,
    SmartPtr<application::dm::RemoteAccessConfigurationValue> const&,
    application::service::DO_Repository::OnFound const&, application::service::DO_Repository::OnError const&);

// A request made by `create` for the kept supporter with its session started by him with the default
// start configuration, which asks the customer when `ask` and, with a `logRoot`, documents the
// session there and records it automatically, not hidden from the customer; both kept, their
// addresses answered.
std::string requestMadeWithSession(
    PeerLink& peer, CreateWithSession create, bool ask, std::string const& logRoot = std::string())
{
    return replyToSupporterWork(peer,
        [create, ask, logRoot](
            PeerModel* model, SmartPtr<application::dm::Supporter> const& supporter, Answer const& answer) {
            auto const failed = [answer](hx::ErrorID error) { answer->give({ error, {} }); };
            SmartPtr<application::dm::RemoteAccessConfigurationValue> const configuration
                = application::dm::RemoteAccessConfigurationValue::createWithDefaults();
            configuration->mAskForSupportPermissionByGuest = ask;
            configuration->mSessionLogPath = logRoot;
            configuration->mAutomaticRecordingStart = !logRoot.empty();
            configuration->mRecordingHidden = logRoot.empty();
            (model->facade().*create)(
                supporter, configuration,
                [model, failed, answer](SmartPtr<application::dm::DomainObject> const& made) {
                    SmartPtr<application::dm::Inquiry> const inquiry
                        = hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiry>(made);
                    if (!inquiry) {
                        failed(hx::hx_WrongParameter);
                        return;
                    }
                    model->objects()[inquiry->getIdentity()] = inquiry;
                    model->facade().findSessionByInquiry(
                        inquiry,
                        [model, inquiry, answer](SmartPtr<application::dm::Session> const& session) {
                            model->objects()[session->getAddr()] = session;
                            answer->give({ hx::NoError,
                                sl::escapeString(inquiry->getIdentity()) + " "
                                    + sl::escapeString(session->getAddr()) });
                        },
                        failed);
                },
                failed);
        },
        { "no answer: a request with its session", "a request with its session failed" });
}

std::string requestWithSession(PeerLink& peer, Words const& arguments)
{
    std::optional<int> const ask = arguments.empty() ? std::optional<int>(0) : number(arguments[0]);
    std::optional<std::string> const logRoot
        = arguments.size() == 2 ? decodedWord(arguments, 1) : std::optional<std::string>(std::string());
    if (arguments.size() > 2 || !ask || (*ask != 0 && *ask != 1) || !logRoot)
        return errorReply(hx::hx_WrongParameter, "usage: request-with-session [<ask 0|1> [<log root>]]");
    return requestMadeWithSession(
        peer, &application::service::DO_Repository::createInquiryBySupporterWithSession, *ask == 1, *logRoot);
}

std::string requestForRemoteHost(PeerLink& peer, Words const& arguments)
{
    if (!arguments.empty())
        return errorReply(hx::hx_WrongParameter, "usage: request-for-remote-host");
    // The person at the remote host said yes to the access question before: nobody is asked again.
    return requestMadeWithSession(
        peer, &application::service::DO_Repository::createInquiryBySupporterForRH_Access, false);
}

std::string sessionFacts(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = decodedWord(arguments, 0);
    std::optional<std::string> const user = decodedWord(arguments, 1);
    if (arguments.size() != 2 || !address || address->empty() || !user)
        return errorReply(hx::hx_WrongParameter, "usage: session-facts <session address> <user identity>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::string words;
    peer.model().run([&] {
        auto const found = peer.model().objects().find(*address);
        SmartPtr<application::dm::SessionImpl> const session = found == peer.model().objects().end()
            ? nullptr
            : hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(found->second);
        if (!session || !session->isLocalCreatedSession())
            return;
        bool const running = session->taxameter() && session->taxameter()->isRunning();
        bool const granted = session->accessControlService()
            && session->accessControlService()->hasAccessGranted(application::dm::UserIdentity(*user));
        words.append(std::to_string(session->durationSec()))
            .append(running ? " 1" : " 0")
            .append(granted ? " 1" : " 0");
    });
    if (words.empty())
        return errorReply(hx::hx_DoesNotExists, "no session of this peer's own at " + *address);
    return okReply(words);
}

std::string sessionId(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = decodedWord(arguments, 0);
    if (arguments.size() != 1 || !address || address->empty())
        return errorReply(hx::hx_WrongParameter, "usage: session-id <session address>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::string name;
    peer.model().run([&] {
        auto const found = peer.model().objects().find(*address);
        SmartPtr<application::dm::Session> const session = found == peer.model().objects().end()
            ? nullptr
            : hx::smart_ptr::dynamic_pointer_cast<application::dm::Session>(found->second);
        if (session)
            name = session->sessionNameIdentity();
    });
    std::string const prefix = "SessionName~";
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size())
        return errorReply(hx::hx_DoesNotExists, "no session with a name at " + *address);
    return okReply(sl::escapeString(name.substr(prefix.size())));
}

CommandRegistration const cSessionCommands({ { "supporter-publish", publishSupporter },
    { "session-start", startSession }, { "session-start-configured", startConfiguredSession },
    { "request-with-session", requestWithSession }, { "request-for-remote-host", requestForRemoteHost },
    { "session-facts", sessionFacts }, { "session-id", sessionId } });

} // namespace

} // namespace testpeer
