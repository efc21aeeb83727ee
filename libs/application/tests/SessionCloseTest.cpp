// The end of the owner's session: "close" runs the chain 7, 1, 2, 3, 4, 5, (6,) 0, waits for due
// comments, adds a support case's comments, and answers once the session has left its request.
// The session documents itself into its chats: events, and the comments due at start, first
// customer and end.
#include "ClientRecords.h"
#include "LineChat.h"
#include "SessionDocumentation.h"
#include "Users.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using application::dm::Comment;
using application::dm::Inquiry;
using application::dm::RemoteAccessConfigurationValue;
using application::dm::SessionImpl;
using application::dm::SessionState;
using application::test::LineChat;
using Lines = std::vector<std::string>;

Comment commentOf(int32_t id, int32_t timing, int32_t displayMode, std::string const& preset = {})
{
    Comment comment(id, "Frage " + std::to_string(id));
    comment.key = "k" + std::to_string(id);
    comment.timing = timing;
    comment.displayMode = displayMode;
    comment.presetValue = preset;
    return comment;
}

// This computer's setting asks the customer before he presents.
class CustomerAskingSettings : public application::test::UserSettings {
public:
    bool getAskForSupportPermissionByGuest() const override { return true; }
};

struct SessionCloseTest : ::testing::Test {
    SessionCloseTest()
    {
        model.on([&] {
            supporter = model.own<application::dm::Supporter>("Supporter~s");
            configuration = RemoteAccessConfigurationValue::createWithDefaults();
            configuration->mAskForSupportPermissionByGuest = false;
        });
    }
    ~SessionCloseTest() override
    {
        model.on([&] {
            if (session)
                session->onShutdownBegin();
            session = nullptr;
            if (logService)
                logService->onShutdownBegin();
            logService = nullptr;
            inquiry = nullptr;
            supporter = nullptr;
            model.shortcuts.serverLookups.clear();
        });
    }
    // The owner's session of a request of `reason`, created and settled.
    void open(application::dm::ReasonOfInquiryCreation reason)
    {
        model.on([&] {
            inquiry = new Inquiry();
            inquiry->setIdentity("Inquiry~1");
            inquiry->setRepository(&model.shortcuts);
            inquiry->set(reason);
            inquiry->set(7u);
            inquiry->set(std::string("Drucker"));
            inquiry->set(Inquiry::InquiryClientInformation::create("Firma A", "Anna", "0815", "K-42"));
            inquiry->setPersistantKey("Description", "InquiryDescription~1");
            logService = new application::dm::LogEventToChatService();
            logService->set(SessionImpl::Chats(requestChat, sessionChat));
            session = new SessionImpl();
            session->setServices(model.services.get());
            session->setRepository(&model.shortcuts);
            session->setIdentity("Session~1");
            session->set(supporter, configuration, SessionImpl::Chats(requestChat, sessionChat), nullptr,
                application::dm::Identity("SessionName~12345678"), logService, inquiry, nullptr, {});
            session->onCreationDone();
            inquiry->setExpiringKey("AssignedRemoteAccess", session->getAddr());
        });
        model.settle();
    }
    void close(std::string const& caller = "homeA")
    {
        model.on([&] { session->close(caller, model.answers.result(), model.answers.failed()); });
        model.settle();
    }
    SessionState state()
    {
        SessionState now = application::dm::Constructed;
        model.on([&] { now = session->state(); });
        return now;
    }
    // Answers the one look-up named `what` with `object`, or fails it with `error`.
    void answer(
        std::string const& what, SmartPtr<application::dm::DomainObject> const& object, hx::ErrorID error = hx::NoError)
    {
        auto& lookups = model.shortcuts.serverLookups;
        auto const found = std::find_if(
            lookups.begin(), lookups.end(), [&](auto const& lookup) { return std::string(lookup.identity) == what; });
        ASSERT_NE(found, lookups.end()) << what;
        auto const lookup = *found;
        lookups.erase(found);
        model.on([&] {
            if (error == hx::NoError)
                lookup.onFound(object);
            else
                lookup.onError(error);
        });
        model.settle();
    }
    Lines lookups() const
    {
        Lines names;
        for (auto const& lookup : model.shortcuts.serverLookups)
            names.push_back(lookup.identity);
        return names;
    }
    // The line of an event with the owner's display name and role.
    std::string owner(std::string const& event)
    {
        std::string name;
        model.on([&] { name = supporter->displayName(); });
        return event + " " + name + " ROLE_SUPPORTER";
    }
    static Lines comments(LineChat const& chat)
    {
        Lines found;
        for (std::string const& line : chat.lines)
            if (line.rfind("comment ", 0) == 0)
                found.push_back(line);
        return found;
    }

    application::test::UserModel model;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<RemoteAccessConfigurationValue> configuration;
    SmartPtr<LineChat> requestChat = SmartPtr<LineChat>(new LineChat());
    SmartPtr<LineChat> sessionChat = SmartPtr<LineChat>(new LineChat());
    SmartPtr<application::dm::LogEventToChatService> logService;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<SessionImpl> session;
};

TEST_F(SessionCloseTest, ASessionOnlyRequestClosesAtOnceAndAnswersAfterLeavingIt)
{
    open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
    EXPECT_EQ(state(), application::dm::Open);
    EXPECT_EQ(sessionChat->lines, Lines { owner("log 4") }) << "the start, nothing else";
    close();
    EXPECT_EQ(state(), application::dm::Closed);
    EXPECT_TRUE(model.answers.lines.empty()) << "no answer before the session is destroyed";
    model.on([&] {
        EXPECT_EQ(inquiry->assignedSession(), "");
        EXPECT_NE(inquiry->get("cEndTimeOfLastAssignedSession"), "");
        EXPECT_TRUE(inquiry->isErased()) << "a request made for the session ends with it";
    });
    EXPECT_EQ(requestChat->lines.back(), owner("log 5"));
    // A second close once closed, and one from somebody who is no participant.
    close();
    close("homeZ");
    answer("destroy homeA/Session~1", nullptr);
    EXPECT_EQ(model.answers.lines, (application::test::AnswerLines { "error 100003", "error 100560", "result []" }));
}

// Closing sends away the customers who joined the request during the session, from its creation
// time on; who was there before stays, and who has left already keeps his own reason.
TEST_F(SessionCloseTest, TheCustomersWhoJoinedDuringTheSessionAreSentAway)
{
    struct Client {
        char const* uuid;
        char const* joined;
        char const* left;
        bool withinAfterClose;
        application::dm::LeaveInquiryReason reasonAfterClose;
    } const clients[] = {
        { "c1", "2023-11-14T22:13:20:249Z", "UnknownLeaveReason", true, application::dm::UnknownLeaveReason },
        { "c2", application::test::cClientJoined, "UnknownLeaveReason", false, application::dm::KickedBySupporter },
        { "c3", "2023-11-14T22:13:21:000Z", "UnknownLeaveReason", false, application::dm::KickedBySupporter },
        { "c4", "2023-11-14T22:13:21:000Z", "LeavedByUser", false, application::dm::LeavedByUser },
    };
    bool read = false;
    model.on([&] {
        model.rpc->serverTime = application::dm::DateTime::fromISO8601(application::test::cClientJoined);
        read = model.rpc->serverTime.toPosixValueMs() != 0;
    });
    ASSERT_TRUE(read);
    open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
    model.on([&] {
        Inquiry::Values values;
        for (Client const& client : clients) {
            std::string const user = std::string("homeB/LoggedOnUser~") + client.uuid;
            values[std::string("ClientInInquiryDescription~") + client.uuid]
                = application::test::clientRecord(user, client.uuid, client.left, client.joined);
            values[std::string("UserIdentity~") + client.uuid] = user;
        }
        inquiry->combine(values, "1.0");
    });
    model.settle();
    model.on([&] { ASSERT_EQ(session->participants().size(), 3u); });
    close();
    EXPECT_EQ(state(), application::dm::Closed);
    model.on([&] {
        for (Client const& client : clients) {
            SCOPED_TRACE(client.uuid);
            auto const description = inquiry->findDescription(
                application::dm::UserIdentity(std::string("homeB/LoggedOnUser~") + client.uuid));
            ASSERT_TRUE(description);
            EXPECT_EQ(description->isWithinInquiry(), client.withinAfterClose);
            EXPECT_EQ(description->leaveReason(), client.reasonAfterClose);
        }
    });
}

TEST_F(SessionCloseTest, ASecondCloseWhileTheChainWaitsIsRefused)
{
    configuration->mSessionEndCommentsRequested = true;
    configuration->mSessionComments = { { 5, commentOf(5, application::dm::SessionEndComment, 2) } };
    open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
    close();
    EXPECT_EQ(state(), application::dm::WaitingForEndComments);
    close();
    EXPECT_EQ(model.answers.lines, application::test::AnswerLines { "error 100003" });
    EXPECT_EQ(state(), application::dm::WaitingForEndComments);
    // Taken down meanwhile, the waiting close is answered with the removal and lets go.
    model.on([&] { session->onShutdownBegin(); });
    model.settle();
    EXPECT_EQ(model.answers.lines,
        (application::test::AnswerLines { "error 100003", "error " + std::to_string(int(hx::sl_ObjectWasRemoved)) }));
}

TEST_F(SessionCloseTest, DueEndCommentsHoldTheChainUntilAnsweredOrDropped)
{
    struct Case {
        char const* what;
        bool ignore;
        Lines sessionComments;
    };
    Case const cases[] = {
        { "answered one by one", false, { "comment k5 5 gut", "comment k6 6 gut" } },
        { "dropped at once", true, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        configuration = RemoteAccessConfigurationValue::createWithDefaults();
        configuration->mSessionEndCommentsRequested = true;
        configuration->mSessionComments = { { 5, commentOf(5, application::dm::SessionEndComment, 2) },
            { 6, commentOf(6, application::dm::SessionEndComment, 2) } };
        sessionChat->lines.clear();
        open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
        model.on([&] { EXPECT_TRUE(session->hasOutStandingSessionComments()) << "pending until the end"; });
        close();
        EXPECT_EQ(state(), application::dm::WaitingForEndComments);
        model.on([&] {
            EXPECT_EQ(session->currentActiveSessionComments().size(), 2u);
            if (c.ignore) {
                session->ignoreRemainingComments();
            } else {
                session->addSessionCommentValue(5, "gut");
                session->addSessionCommentValue(99, "not due");
            }
        });
        model.settle();
        if (!c.ignore) {
            EXPECT_EQ(state(), application::dm::WaitingForEndComments);
            model.on([&] { session->addSessionCommentValue(6, "gut"); });
            model.settle();
        }
        EXPECT_EQ(state(), application::dm::Closed);
        EXPECT_EQ(comments(*sessionChat), c.sessionComments);
        model.on([&] { session->onShutdownBegin(); });
        model.shortcuts.serverLookups.clear();
    }
}

TEST_F(SessionCloseTest, ASupportCaseGetsItsSixCommentsInTheSessionChatOnly)
{
    open(application::dm::ClientCreatedSupportCase);
    close();
    EXPECT_EQ(state(), application::dm::CollectingCaseComments) << "waits for the description";
    SmartPtr<application::dm::InquiryDescription> description;
    model.on([&] {
        description = new application::dm::InquiryDescription();
        description->setIdentity("InquiryDescription~1");
        description->setPersistantKey("Description", "Druckt nicht");
    });
    answer("InquiryDescription~1", description);
    EXPECT_EQ(state(), application::dm::Closed);
    EXPECT_EQ(comments(*sessionChat),
        (Lines { "comment InquiryID 10 7", "comment ClientID 11 K-42", "comment CompanyName 12 Firma A",
            "comment ClientName 13 Anna", "comment InquiryDescriptionTitle 14 Drucker",
            "comment InquiryDescriptionContent 15 Druckt nicht" }));
    EXPECT_TRUE(comments(*requestChat).empty());
    model.on([&] { EXPECT_FALSE(inquiry->isErased()) << "a support case stays"; });
}

TEST_F(SessionCloseTest, AFailedDescriptionLookUpOrAReportWithoutTaskListStillEndsClosed)
{
    configuration->mGenerateReport = true;
    open(application::dm::SupporterCreatedSupportCase);
    close();
    answer("InquiryDescription~1", nullptr, hx::hx_DoesNotExists);
    EXPECT_EQ(state(), application::dm::Closed);
    EXPECT_TRUE(comments(*sessionChat).empty());
    EXPECT_EQ(lookups(), Lines { "destroy homeA/Session~1" });
}

TEST_F(SessionCloseTest, AutomaticCommentsArePostedWhenDueWithTheirPresetValue)
{
    configuration->mSessionStartCommentsRequested = true;
    configuration->mFirstGuestEnterCommentsRequested = true;
    configuration->mSessionComments = {
        { 1, commentOf(1, application::dm::SessionStartComment, 0, "eins") },
        { 2, commentOf(2, application::dm::SessionStartComment, 4, "zwei") },
        { 3, commentOf(3, application::dm::SessionStartComment, 2) },
        { 4, commentOf(4, application::dm::FirstGuestComment, 0, "vier") },
        { 8, commentOf(8, application::dm::SessionEndComment, 0, "acht") },
    };
    open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
    EXPECT_EQ(comments(*requestChat), Lines { "comment k1 1 eins" }) << "display mode 4 stays out";
    EXPECT_EQ(comments(*sessionChat), (Lines { "comment k1 1 eins", "comment k2 2 zwei" }));
    model.on([&] {
        EXPECT_EQ(session->currentActiveSessionComments().size(), 1u) << "the asked one waits";
        EXPECT_EQ(session->pendingSessionComments().size(), 1u) << "end comments were not asked for";
        SmartPtr<application::dm::LastingUserDescription> const guest(new application::dm::LastingUserDescription());
        guest->userIdentity(application::dm::UserIdentity("homeB/LoggedOnUser~1"));
        session->updateClients({ { guest, true, true } });
    });
    model.settle();
    EXPECT_EQ(comments(*sessionChat).back(), "comment k4 4 vier");
    // The unanswered start comment holds the close at 4.
    close();
    EXPECT_EQ(state(), application::dm::WaitingForEndComments);
}

TEST_F(SessionCloseTest, TheRecorderFlagsAreMirroredAndLogged)
{
    struct Case {
        bool hidden;
        char const* prefix;
    };
    for (Case const c : { Case { false, "log " }, Case { true, "local " } }) {
        SCOPED_TRACE(c.prefix);
        configuration = RemoteAccessConfigurationValue::createWithDefaults();
        configuration->mRecordingHidden = c.hidden;
        sessionChat->lines.clear();
        open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
        sessionChat->lines.clear();
        using application::dm::RecorderEntity;
        std::vector<bool> flags;
        for (RecorderEntity::RecorderState step :
            { RecorderEntity::RECORDING, RecorderEntity::PAUSED, RecorderEntity::RECORDING, RecorderEntity::STOPPED }) {
            model.on([&] { session->recorder()->setCurrenState(step); });
            model.settle();
            model.on([&] {
                flags.push_back(session->isRecording());
                flags.push_back(session->isPauseRecording());
            });
        }
        EXPECT_EQ(flags, (std::vector<bool> { true, false, true, true, true, false, false, false }));
        std::string const p = c.prefix;
        EXPECT_EQ(sessionChat->lines, (Lines { owner(p + "39"), owner(p + "41"), owner(p + "42"), p + "40 0 0" }));
        model.on([&] {
            EXPECT_EQ(session->startRecording(), hx::vorna_NotImplemented) << "nothing to record from";
            session->onShutdownBegin();
        });
        model.shortcuts.serverLookups.clear();
    }
}

TEST_F(SessionCloseTest, TheCustomersAnswerIsLoggedWithHisNameAndRole)
{
    using application::dm::UserImpl;
    std::string ownerName;
    model.on([&] { ownerName = supporter->displayName(); });
    struct Case {
        UserImpl::UserAnswer answer;
        Lines logged;
    };
    Case const cases[] = {
        { UserImpl::cAnswerYes,
            { "log 19 Kunde A ROLE_CLIENT", "log 17 Kunde A ROLE_CLIENT", "log 22 " + ownerName + " Kunde A" } },
        { UserImpl::cAnswerNo, { "log 18 Kunde A ROLE_CLIENT" } },
        { UserImpl::cAnswerTimeOut, { "log 20 Kunde A ROLE_CLIENT" } },
    };
    SmartPtr<application::dm::LoggedOnUser> person;
    model.on([&] {
        model.shortcuts.objects[application::dm::Configuration::type()] = new CustomerAskingSettings();
        person = model.own<application::dm::LoggedOnUser>("LoggedOnUser~1");
        model.shortcuts.distributed["homeA/LoggedOnUser~1"] = person;
    });
    configuration->mAskForSupportPermissionByGuest = true;
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.answer));
        model.on([&] {
            person->hookAskForAllowRemoteSupport(
                [&c](UserImpl::Answer const& answer, application::dm::UserIdentity const&) { answer(c.answer); });
        });
        open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
        sessionChat->lines.clear();
        requestChat->lines.clear();
        model.on([&] {
            SmartPtr<application::dm::LastingUserDescription> const guest(
                new application::dm::LastingUserDescription());
            guest->userIdentity(application::dm::UserIdentity("homeA/LoggedOnUser~1"));
            guest->mDisplayName = "Kunde A";
            session->updateClients({ { guest, true, true } });
        });
        model.settle();
        EXPECT_EQ(sessionChat->lines, c.logged);
        EXPECT_EQ(requestChat->lines, c.logged);
        model.on([&] {
            session->onShutdownBegin();
            person->unhookAskForAllowRemoteSupport();
        });
        model.shortcuts.serverLookups.clear();
    }
    model.on([&] { person = nullptr; });
}

// The recorder records the endpoint of the session's current resource; the stop event carries
// the endpoint's duration, rounded to whole seconds, and its size.
TEST_F(SessionCloseTest, TheRecorderRecordsFromTheCurrentResourceOfTheSession)
{
    SmartPtr<application::test::PresenterResource> resource;
    model.on([&] {
        resource = new application::test::PresenterResource();
        model.shortcuts.currentResource = resource;
    });
    configuration->mRecordingHidden = false;
    struct Case {
        bool recordable;
        hx::ErrorID started;
        uint32_t durationMs;
        std::string stopped;
    };
    Case const cases[] = {
        { true, hx::NoError, 1499, "log 40 1 2048" },
        { true, hx::NoError, 1500, "log 40 2 2048" },
        { false, hx::vorna_NotImplemented, 0, "log 40 0 2048" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.durationMs);
        resource->recording->recordable = c.recordable;
        resource->recording->durationMs = c.durationMs;
        resource->recording->sizeBytes = 2048;
        model.shortcuts.resourceRequests.clear();
        open(application::dm::EmptySessionForRemoteAccess_Or_Presentation);
        EXPECT_EQ(model.shortcuts.resourceRequests, Lines { "homeA/Session~1 Supporter~s" }) << "one, for the owner";
        model.on([&] {
            EXPECT_EQ(session->startRecording(), c.started);
            session->recorder()->setCurrenState(application::dm::RecorderEntity::RECORDING);
        });
        model.settle();
        model.on([&] { session->recorder()->setCurrenState(application::dm::RecorderEntity::STOPPED); });
        model.settle();
        EXPECT_EQ(sessionChat->lines.back(), c.stopped);
        model.on([&] { session->onShutdownBegin(); });
        model.shortcuts.serverLookups.clear();
    }
    model.on([&] {
        model.shortcuts.currentResource = nullptr;
        resource = nullptr;
    });
}

TEST_F(SessionCloseTest, ACopyHandsThisProcesssLogEventsToTheOwner)
{
    SmartPtr<SessionImpl> copy;
    model.on([&] {
        copy = new SessionImpl();
        copy->setServices(model.services.get());
        copy->setRepository(&model.shortcuts);
        copy->setForeignCopy(true);
        copy->setAddr("homeB/Session~7");
        copy->setSyncState(application::dm::DistributedDO_Base::cInSync);
        copy->onCreationDone();
        model.rpc->calls.clear();
        model.logService->mLogEvent(application::dm::LogEvent(application::dm::LOG_SESSION_RKF_START, { "PC-7" }));
    });
    model.settle();
    Lines forwarded;
    model.on([&] {
        for (auto const& call : model.rpc->calls)
            forwarded.push_back(call.addr + " " + call.params);
        copy->onShutdownBegin();
        copy = nullptr;
    });
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_NE(forwarded[0].find("logToSession"), std::string::npos) << forwarded[0];
    EXPECT_NE(forwarded[0].find(R"([30,["PC-7"]])"), std::string::npos) << forwarded[0];
}

TEST(SessionRecordingSeconds, RoundHalfUp)
{
    struct Case {
        uint32_t ms;
        uint64_t seconds;
    };
    for (Case const c : { Case { 0, 0 }, Case { 499, 0 }, Case { 500, 1 }, Case { 1499, 1 }, Case { 1500, 2 },
             Case { 4294967295u, 4294967 } })
        EXPECT_EQ(SessionImpl::recordingSeconds(c.ms), c.seconds) << c.ms;
}

} // namespace
