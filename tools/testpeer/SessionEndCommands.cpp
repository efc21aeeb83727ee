// The commands with which the peer ends a session it owns (started by SessionCommands.cpp):
//   session-close <session address> -> ok <answer> <answer>: the kept session closed by its owner
//       and, at once while the first waits, a second time; the two answers in the order they
//       came, each "first|second result <text>" or "first|second error <code>"
//   session-close-begin <session address> -> ok: the kept session closed by its owner once, without
//       waiting; the answer kept for session-close-answer
//   session-close-answer <session address> -> ok <answer>: the answer of session-close-begin's
//       close, "result <text>" or "error <code>", awaited
//   session-comments <session address> -> ok <state> <due ids>: the kept session's state and the ids
//       of its due comments joined by "," ("-" for none)
//   session-comment-answer <session address> <id> <text> -> ok: the due comment answered
//   session-comments-ignore <session address> -> ok: the remaining comments dropped
//   session-log-file <session address> -> ok <path>: the file the kept session documents itself
//       in; hx_DoesNotExists when it has none
//   session-recorder <session address> <state 0-3> -> ok: the kept session's recorder put into
//       that state (idle, recording, paused, stopped) as its endpoint's events put it
//   session-record-start <session address> -> ok <answer> <screen>: the kept session's
//       startRecording as its owner asks it, and the kind of the endpoint through which the
//       owner's copy reaches the presented screen: "vnc", "urp" or "-" for none
//   session-record-pause <session address> <1|0> -> ok: the kept session's recording paused (1) or
//       resumed (0) as its owner asks it
//   session-record-hidden <session address> <1|0> -> ok: the kept session's recording hidden from
//       the customer (1) or not (0) in its configuration, which the customer's copy follows
//   session-chat-events <session address> -> ok <session chat's> <request chat's>: the log ids of
//       the kept session's two chats as this peer's copies hold them, local ones included, in
//       their order, joined by ","; "-" for none
// Words are percent-encoded, in the replies too.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testpeer {

namespace {

// The peer's own session kept at `address`; null when there is none. Model thread only.
SmartPtr<application::dm::SessionImpl> ownSession(PeerModel& model, std::string const& address)
{
    auto const found = model.objects().find(address);
    SmartPtr<application::dm::SessionImpl> const session = found == model.objects().end()
        ? nullptr
        : hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(found->second);
    return session && session->isLocalCreatedSession() ? session : nullptr;
}

std::optional<std::string> sessionAddress(Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    return address && !address->empty() ? address : std::nullopt;
}

// The reply to a command on the peer's own session at `address`: `work` runs on the model thread
// with it and gives the reply's words; none, or no such session, is hx_DoesNotExists with `missing`.
std::string onOwnSession(PeerLink& peer, std::string const& address, std::string const& missing,
    std::function<std::optional<std::string>(application::dm::SessionImpl&)> const& work)
{
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::optional<std::string> words;
    peer.model().run([&] {
        if (SmartPtr<application::dm::SessionImpl> const session = ownSession(peer.model(), address))
            words = work(*session);
    });
    return words ? okReply(*words) : errorReply(hx::hx_DoesNotExists, missing);
}

std::string noSessionAt(std::string const& address)
{
    return "no session of this peer's own at " + address;
}

// Both answers of the two calls, noted as they come; complete once both came.
class TwoAnswers {
public:
    void note(std::string const& answer)
    {
        std::lock_guard lock(mMutex);
        mAnswers.push_back(answer);
        if (mAnswers.size() == 2)
            mBoth.give(mAnswers);
    }
    std::optional<std::vector<std::string>> wait() { return mBoth.wait(); }

private:
    std::mutex mMutex;
    std::vector<std::string> mAnswers;
    Awaited<std::vector<std::string>> mBoth;
};

std::string closeSession(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-close <session address>");
    auto const answers = std::make_shared<TwoAnswers>();
    std::string const closing
        = onOwnSession(peer, *address, noSessionAt(*address), [&](application::dm::SessionImpl& session) {
              for (std::string const call : { "first", "second" }) {
                  session.close(
                      session.ownHome(),
                      [answers, call](std::string const& result) { answers->note(call + " result " + result); },
                      [answers, call](hx::ErrorID error) {
                          answers->note(call + " error " + std::to_string(static_cast<int>(error)));
                      });
              }
              return std::string();
          });
    if (closing != okReply())
        return closing;
    std::optional<std::vector<std::string>> const both = answers->wait();
    if (!both)
        return errorReply(hx::sl_TimeOut, "no two answers to close");
    return okReply(sl::escapeString((*both)[0]) + " " + sl::escapeString((*both)[1]));
}

// The answers of the closes that session-close-begin started, by session address; main thread.
std::map<std::string, std::shared_ptr<Awaited<std::string>>>& beganCloses()
{
    static std::map<std::string, std::shared_ptr<Awaited<std::string>>> closes;
    return closes;
}

std::string beginClose(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-close-begin <session address>");
    auto const answer = std::make_shared<Awaited<std::string>>();
    std::string const closing
        = onOwnSession(peer, *address, noSessionAt(*address), [&](application::dm::SessionImpl& session) {
              session.close(
                  session.ownHome(), [answer](std::string const& result) { answer->give("result " + result); },
                  [answer](hx::ErrorID error) { answer->give("error " + std::to_string(static_cast<int>(error))); });
              return std::string();
          });
    if (closing == okReply())
        beganCloses()[*address] = answer;
    return closing;
}

std::string closeAnswer(PeerLink&, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-close-answer <session address>");
    auto const began = beganCloses().find(*address);
    if (began == beganCloses().end())
        return errorReply(hx::sl_WrongState, "no close begun at " + *address);
    std::optional<std::string> const answer = began->second->wait();
    if (!answer)
        return errorReply(hx::sl_TimeOut, "no answer to close");
    beganCloses().erase(began);
    return okReply(sl::escapeString(*answer));
}

std::string sessionComments(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-comments <session address>");
    return onOwnSession(peer, *address, noSessionAt(*address), [](application::dm::SessionImpl& session) {
        std::string due;
        for (auto const& [id, comment] : session.currentActiveSessionComments())
            due.append(due.empty() ? "" : ",").append(std::to_string(id));
        return std::to_string(static_cast<int>(session.state())) + " " + (due.empty() ? "-" : due);
    });
}

std::string answerComment(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 3 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<int> const id = arguments.size() == 3 ? number(arguments[1]) : std::nullopt;
    std::optional<std::string> const text = arguments.size() == 3 ? percentDecode(arguments[2]) : std::nullopt;
    if (!address || address->empty() || !id || !text)
        return errorReply(hx::hx_WrongParameter, "usage: session-comment-answer <session address> <id> <text>");
    return onOwnSession(peer, *address, noSessionAt(*address), [&](application::dm::SessionImpl& session) {
        session.addSessionCommentValue(*id, *text);
        return std::string();
    });
}

std::string ignoreComments(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-comments-ignore <session address>");
    return onOwnSession(peer, *address, noSessionAt(*address), [](application::dm::SessionImpl& session) {
        session.ignoreRemainingComments();
        return std::string();
    });
}

std::string sessionLogFile(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-log-file <session address>");
    return onOwnSession(peer, *address, "no session log file at " + *address,
        [](application::dm::SessionImpl& session) -> std::optional<std::string> {
            if (!session.logPaths() || !session.logPaths()->isValid())
                return std::nullopt;
            return sl::escapeString(session.logPaths()->logFile().GetCanonicalPath());
        });
}

std::string setRecorderState(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<int> const state = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
    if (!address || address->empty() || !state || *state < application::dm::RecorderEntity::IDLE
        || *state > application::dm::RecorderEntity::STOPPED)
        return errorReply(hx::hx_WrongParameter, "usage: session-recorder <session address> <state 0-3>");
    return onOwnSession(peer, *address, "no recorder of this peer's own session at " + *address,
        [&](application::dm::SessionImpl& session) -> std::optional<std::string> {
            if (!session.recorder())
                return std::nullopt;
            session.recorder()->setCurrenState(static_cast<application::dm::RecorderEntity::RecorderState>(*state));
            return std::string();
        });
}

// The kind of endpoint the owner's copy of `session` shows its presenter's screen through.
std::string screenKind(PeerModel& model, application::dm::SessionImpl& session)
{
    SmartPtr<application::dm::CurrentResource> const resource
        = model.facade().instanceOfCurrentResource(SmartPtr<application::dm::Session>(&session), session.supporter());
    auto const facade = resource
        ? std::dynamic_pointer_cast<::service::RemoteAccessEndpoint>(resource->remoteAccessEndpoint())
        : nullptr;
    ::service::IRemoteAccessEndpoint* const selected = facade ? facade->selectedEndpoint() : nullptr;
    if (dynamic_cast<::service::VncRemoteAccessEndpoint*>(selected))
        return "vnc";
    if (dynamic_cast<::service::UrpRemoteAccessEndpoint*>(selected))
        return "urp";
    return "-";
}

std::string startRecording(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-record-start <session address>");
    PeerModel* const model = &peer.model();
    return onOwnSession(peer, *address, noSessionAt(*address), [model](application::dm::SessionImpl& session) {
        hx::ErrorID const answer = session.startRecording();
        return std::to_string(answer) + " " + screenKind(*model, session);
    });
}

std::string pauseRecording(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<int> const pause = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
    if (!address || address->empty() || !pause || (*pause != 0 && *pause != 1))
        return errorReply(hx::hx_WrongParameter, "usage: session-record-pause <session address> <1|0>");
    return onOwnSession(peer, *address, noSessionAt(*address), [&](application::dm::SessionImpl& session) {
        if (*pause == 1)
            session.pauseRecording();
        else
            session.resumeRecording();
        return std::string();
    });
}

std::string hideRecording(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<int> const hidden = arguments.size() == 2 ? number(arguments[1]) : std::nullopt;
    if (!address || address->empty() || !hidden || (*hidden != 0 && *hidden != 1))
        return errorReply(hx::hx_WrongParameter, "usage: session-record-hidden <session address> <1|0>");
    return onOwnSession(peer, *address, noSessionAt(*address), [&](application::dm::SessionImpl& session) {
        session.configuration()->mRecordingHidden = *hidden == 1;
        session.notifyChange();
        return std::string();
    });
}

std::string logIds(SmartPtr<application::dm::Chat> const& chat)
{
    std::string ids;
    if (chat) {
        for (auto const& [key, posting] : chat->getChatRecord()) {
            if (!posting || posting->type() != application::dm::LOG || posting->tokens().empty())
                continue;
            ids.append(ids.empty() ? "" : ",").append(posting->tokens().back());
        }
    }
    return ids.empty() ? "-" : ids;
}

std::string chatEvents(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const address = sessionAddress(arguments);
    if (!address)
        return errorReply(hx::hx_WrongParameter, "usage: session-chat-events <session address>");
    return onOwnSession(peer, *address, noSessionAt(*address), [](application::dm::SessionImpl& session) {
        return sl::escapeString(logIds(session.sessionChat())) + " " + sl::escapeString(logIds(session.historyChat()));
    });
}

CommandRegistration const cSessionEndCommands(
    { { "session-close", closeSession }, { "session-close-begin", beginClose }, { "session-close-answer", closeAnswer },
        { "session-comments", sessionComments }, { "session-comment-answer", answerComment },
        { "session-comments-ignore", ignoreComments }, { "session-log-file", sessionLogFile },
        { "session-recorder", setRecorderState }, { "session-record-start", startRecording },
        { "session-record-pause", pauseRecording }, { "session-record-hidden", hideRecording },
        { "session-chat-events", chatEvents } });

} // namespace

} // namespace testpeer
