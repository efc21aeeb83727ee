// The facade's session operations at the local stand-in, over the program's own endpoint and store
// client, with the model's registered types: a support request, its two chats and the supporter's
// account are set up as a peer would, the session is made and taken down, and what it leaves at the
// stand-in is read from outside through the stand-in's JSON-RPC port and jq.
#include "StandInFixtures.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/SessionFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace sessions_over_stand_in {
namespace {

using application::dm::ChatImpl;
using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::SessionImpl;
using application::service::DO_Repository;
using application::service::OnError;
using application::service::SessionFactory;
using hx::test::Outcomes;

// A factory whose first `taken` draws of session digits return `digits`, then the kernel's; it
// notes every session ID and lock code it tries.
class NotingFactory : public SessionFactory {
public:
    static SmartPtr<NotingFactory> create(DO_Repository* facade, std::string const& digits = "", int taken = 0)
    {
        SmartPtr<NotingFactory> made(new NotingFactory(facade));
        made->mDigits = digits;
        made->mTaken = taken;
        return made;
    }
    std::string drawSessionDigits() const override
    {
        std::string const digits = mTaken-- > 0 ? mDigits : SessionFactory::drawSessionDigits();
        ids.push_back(digits);
        return digits;
    }
    std::string drawLockCode() const override
    {
        codes.push_back(SessionFactory::drawLockCode());
        return codes.back();
    }

    // The digits as drawn, before the version went in.
    mutable std::vector<std::string> ids;
    mutable std::vector<std::string> codes;

private:
    using SessionFactory::SessionFactory;

    std::string mDigits;
    mutable int mTaken = 0;
};

std::string errorLine(hx::ErrorID error)
{
    return "error " + std::to_string(int(error));
}

// A process's side with a connected facade that knows the model's types.
struct SessionSide : application::test::StandInSide {
    explicit SessionSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] {
            facade.reset(DO_Repository::createConnected_Repository(services->repository.get()));
            application::dm::DM_Builder::addDefaultTypes(facade.get());
        });
    }
    ~SessionSide()
    {
        client.run([&] {
            kept.clear();
            facade.reset();
        });
    }
    // Keeps a reported object; its type and identity.
    DO_Repository::OnFound keep(Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<DomainObject> const& object) {
            kept.push_back(object);
            outcomes.add(object->getType() + " " + object->getIdentity());
        };
    }
    template <class T> std::function<void(SmartPtr<T> const&)> keepTyped(Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<T> const& object) {
            kept.push_back(object);
            outcomes.add(object->getType() + " " + object->getIdentity());
        };
    }
    static DO_Repository::OnDone done(Outcomes& outcomes)
    {
        return [&outcomes] { outcomes.add("done"); };
    }
    static OnError failed(Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add(errorLine(error)); };
    }
    template <class T> SmartPtr<T> last() const { return hx::smart_ptr::dynamic_pointer_cast<T>(kept.back()); }
    // A new chat, kept; its identity.
    std::string newChat()
    {
        std::string const line = first([&](Outcomes& o) { facade->createChat(keep(o), failed(o)); });
        return line.rfind("Chat ", 0) == 0 ? line.substr(5) : "none: " + line;
    }

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<DomainObject>> kept;
};

struct SessionsOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(a.connected && b.connected);
    }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    // The reply's result to one call at the stand-in, as compact JSON.
    std::string call(std::string const& method, std::string const& params)
    {
        return application::test::withoutLineEnd(
            application::test::jqOutput("if .error then \"error\" else .result end | tojson",
                application::test::standInCall(rpc(), method, params)));
    }
    // jq's answer to `filter` over the stored entry as one object; "none" without an entry.
    std::string query(std::string const& key, std::string const& filter)
    {
        std::string const entry = application::test::standInEntry(rpc(), key);
        return entry.empty() ? "none" : application::test::withoutLineEnd(application::test::jqOutput(filter, entry));
    }
    std::string stored(std::string const& key) { return query(key, "(.\"$type\" // \"-\")"); }
    // Writes a server object's entry as a peer does.
    void write(std::string const& key, std::string const& type, std::string const& fields = "")
    {
        ASSERT_EQ(call("kvs::combine",
                      "[\"" + key + "\",[[\"$type\",\"" + type + "\"],[\"$version\",\"1.0\"]" + fields + "]]"),
            "[]");
    }

    // The user at `user` joins the request "Inquiry~<name>" as his program writes it: his client
    // record under `uuid` with the leave reason `left` and his presence.
    void join(std::string const& name, std::string const& uuid, std::string const& user,
        std::string const& left = "UnknownLeaveReason")
    {
        std::string const record = "[[\"1.0\",[\"1.1\"," + application::test::jsonText(user)
            + ",\"Computer~pc1\",\"CompanyAccount~A1\",\"LoggedOnUser\",\"\",\"Kim\",\"Levelable_by_Myself\",1,"
              "\"Follow_Supporter\","
            + application::test::jsonText(uuid)
            + ",\"kim\"],\"2023-11-14T22:13:20:250Z\","
              "\"JoinByClientVeryFirstTime\",\""
            + left + "\"]]";
        ASSERT_NO_FATAL_FAILURE(write("Inquiry~" + name, "Inquiry",
            ",[\"ClientInInquiryDescription~" + uuid + "\"," + application::test::jsonText(record)
                + "],[\"UserIdentity~" + uuid + "\"," + application::test::jsonText(user) + "]"));
    }

    // What a session needs on side A: the support request "Inquiry~<name>" naming a history chat
    // and a notes chat (made here unless `notes` names one), the supporter published and his
    // company account with an end page.
    void prepare(std::string const& name, std::string const& notes = "")
    {
        history = a.newChat();
        this->notes = notes.empty() ? a.newChat() : notes;
        ASSERT_EQ(history.rfind("Chat~", 0), 0u) << history;
        ASSERT_EQ(this->notes.rfind("Chat~", 0), 0u) << this->notes;
        inquiry = "Inquiry~" + name;
        ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry",
            ",[\"AssignedHistory\",\"" + history + "\"],[\"SupportNotes\",\"" + this->notes + "\"]"));
        ASSERT_NO_FATAL_FAILURE(write("CompanyAccount~A1", "CompanyAccount"));
        a.client.run([&] {
            supporter = a.facade->createDistributed<application::dm::Supporter>(
                "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity("A1"));
            configuration = new application::dm::RemoteAccessConfigurationValue();
        });
        ASSERT_EQ(a.first([&](Outcomes& o) {
            a.facade->findCompanyAccountFromCompanyAccountIdentity(
                application::dm::CompanyAccountIdentity("A1"), a.keep(o), a.failed(o));
        }),
            "CompanyAccount CompanyAccount~A1");
        a.client.run([&] { a.last<application::dm::CompanyAccount>()->guestFinishSplashScreen(endPage); });
        ASSERT_EQ(a.first([&](Outcomes& o) {
            a.facade->findInquiryByIdentity(
                application::dm::InquiryIdentity(name), a.keepTyped<application::dm::Inquiry>(o), a.failed(o));
        }),
            "Inquiry " + inquiry);
        a.client.run([&] { found = a.last<application::dm::Inquiry>(); });
    }
    // Starts a creation on A through `factory`, or the facade without one.
    std::function<void(Outcomes&)> creation(SmartPtr<SessionFactory> const& factory = {})
    {
        return [this, factory](Outcomes& o) {
            if (factory)
                factory->createSession(found, configuration, supporter, factory, a.keep(o), a.failed(o));
            else
                a.facade->createSession(configuration, found, supporter, a.keep(o), a.failed(o));
        };
    }
    int majorVersion()
    {
        return a.on<int>([&] { return a.facade->instanceOfProductVersion()->majorVersion(); });
    }

    hx::test::GatewaySocks gateway;
    SessionSide a { gateway };
    SessionSide b { gateway };
    std::string history;
    std::string notes;
    std::string inquiry;
    SmartPtr<application::dm::Inquiry> found;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<application::dm::RemoteAccessConfigurationValue> configuration;
    application::dm::SplashScreenUrlValue const endPage { sl::Url("https://example.test/bye"), hx::Point { 640, 480 },
        7 };
};

// Whether the ID's last five digits carry the low five bits of `major` in their parity.
bool carriesVersion(std::string const& id, int major)
{
    for (int bit = 0; bit < 5; ++bit)
        if (((id[id.size() - 1 - bit] - '0') & 1) != ((major >> bit) & 1))
            return false;
    return true;
}

// A session ID is eight digits, the first three 0-8, the last five carrying the major version in
// their parity; the IDs differ from draw to draw.
TEST_F(SessionsOverStandInTest, SessionIdsCarryTheMajorVersionInTheirLastFiveDigits)
{
    int const major = majorVersion();
    std::vector<std::string> const ids = a.on<std::vector<std::string>>([&] {
        SmartPtr<SessionFactory> const factory = SessionFactory::create(a.facade.get());
        std::vector<std::string> drawn;
        for (int i = 0; i < 300; ++i)
            drawn.push_back(factory->createVersionEncodedSessionId());
        return drawn;
    });
    std::set<std::string> const distinct(ids.begin(), ids.end());
    EXPECT_GT(distinct.size(), 290u);
    std::set<char> leading;
    for (std::string const& id : ids) {
        ASSERT_TRUE(std::regex_match(id, std::regex("[0-8]{3}[0-9]{5}"))) << id;
        EXPECT_TRUE(carriesVersion(id, major)) << id << " for version " << major;
        leading.insert(id.begin(), id.begin() + 3);
    }
    // All nine digits turn up in the first three places, 9 never.
    EXPECT_EQ(leading.size(), 9u);
}

// A created session: its session name at the stand-in with the request under "Inquiry", the nine
// values it was handed, its time meter published; a
// second endpoint finds it through its session name. Its copy there is not destroyed (100003,
// posted, nothing removed); the owner's destruction removes exactly the session, the meter, the
// session chat's two entries and the session name.
TEST_F(SessionsOverStandInTest, ASessionIsMadePublishedFoundElsewhereAndTakenDownByItsOwner)
{
    ASSERT_NO_FATAL_FAILURE(prepare("1"));
    std::string const created = a.first(creation());
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(created, parts, std::regex("Session (Session~[0-9]+)"))) << created;
    SmartPtr<SessionImpl> const session = a.last<SessionImpl>();
    ASSERT_TRUE(session);
    std::string address;
    std::string name;
    std::string meter;
    std::string sessionChat;
    a.client.run([&] {
        address = session->getAddr();
        name = session->sessionNameIdentity();
        ASSERT_TRUE(session->taxameter());
        meter = session->taxameter()->getAddr();
        sessionChat = session->sessionChat() ? session->sessionChat()->getIdentity() : "none";
        EXPECT_TRUE(session->isLocalCreatedSession());
        EXPECT_EQ(session->supporter(), supporter);
        EXPECT_EQ(session->configuration(), configuration);
        EXPECT_EQ(session->inquiry(), found);
        EXPECT_EQ(session->historyChat() ? session->historyChat()->getIdentity() : "none", history);
        EXPECT_EQ(session->notesChat() ? session->notesChat()->getIdentity() : "none", notes);
        EXPECT_TRUE(session->endPage().equals(endPage));
        EXPECT_TRUE(session->logService());
    });
    EXPECT_EQ(address, a.services->home() + "/" + std::string(parts[1]));
    std::smatch id;
    ASSERT_TRUE(std::regex_match(name, id, std::regex("SessionName~([0-8]{3}[0-9]{5})"))) << name;
    EXPECT_TRUE(carriesVersion(id[1], majorVersion())) << name;
    EXPECT_EQ(sessionChat.rfind("Chat~", 0), 0u) << sessionChat;
    EXPECT_NE(sessionChat, history);
    EXPECT_NE(sessionChat, notes);

    EXPECT_EQ(stored(name), "SessionName");
    EXPECT_TRUE(hx::test::eventually([&] { return query(name, ".Inquiry // \"-\"") == inquiry; })) << query(name, ".");
    EXPECT_EQ(query(address, ".\"$type\" + \" \" + .\"$version\""), "Session 1.1");
    EXPECT_EQ(stored(meter), "Taxameter");
    std::string const chatName = Identity(sessionChat).name();
    EXPECT_EQ(stored("ChatRecordOnServer~" + chatName), "ChatRecordOnServer");
    EXPECT_EQ(stored("CurrentPosting~" + chatName), "CurrentPosting");

    // The request names its session as the support-request factory writes it; B finds the session
    // from the session ID alone and reads the name its owner gave it.
    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", ",[\"AssignedRemoteAccess\",\"" + address + "\"]"));
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->findSessionBySessionNameIdentity(
            application::dm::SessionNameIdentity(id[1]), b.keepTyped<application::dm::Session>(o), b.failed(o));
    }),
        "Session " + std::string(parts[1]));
    SmartPtr<application::dm::Session> const copy = b.last<application::dm::Session>();
    b.client.run([&] {
        EXPECT_EQ(copy->getAddr(), address);
        EXPECT_EQ(copy->sessionNameIdentity(), name);
        EXPECT_FALSE(copy->isLocalCreatedSession());
    });

    size_t atOnce = 0;
    EXPECT_EQ(b.first([&](Outcomes& o) { b.facade->destroySession(copy, b.done(o), b.failed(o)); }, &atOnce),
        errorLine(hx::sl_WrongState));
    EXPECT_EQ(atOnce, 0u);
    EXPECT_EQ(stored(address), "Session");
    EXPECT_EQ(stored(name), "SessionName");

    EXPECT_EQ(a.first([&](Outcomes& o) { a.facade->destroySession(session, a.done(o), a.failed(o)); }), "done");
    for (std::string const& gone :
        { address, meter, name, "ChatRecordOnServer~" + chatName, "CurrentPosting~" + chatName })
        EXPECT_EQ(stored(gone), "none") << gone;
    for (std::string const& chat : { history, notes }) {
        EXPECT_EQ(stored("ChatRecordOnServer~" + Identity(chat).name()), "ChatRecordOnServer") << chat;
        EXPECT_EQ(stored("CurrentPosting~" + Identity(chat).name()), "CurrentPosting") << chat;
    }
}

// Another process reads the whole record its owner published, and the owner answers its calls only
// where they are its own.
TEST_F(SessionsOverStandInTest, AnotherProcessReadsTheRecordAndTheOwnerRefusesCallsNotItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(prepare("8"));
    a.client.run([&] {
        configuration->mAskForSupportPermissionByGuest = true;
        configuration->mSessionLogPath = "/var/log/sitzung";
    });
    std::string const created = a.first(creation());
    ASSERT_EQ(created.rfind("Session Session~", 0), 0u) << created;
    SmartPtr<SessionImpl> const session = a.last<SessionImpl>();
    std::string address;
    std::string name;
    std::string meter;
    std::string owner;
    a.client.run([&] {
        address = session->getAddr();
        name = session->sessionNameIdentity();
        meter = session->taxameter()->getAddr();
        owner = supporter->getAddr();
        EXPECT_TRUE(session->isOpen());
    });
    // The stored record: open, nobody presenting, the start configuration, the session name last.
    std::string const record = "(.\"$value\" | if type == \"string\" then fromjson else . end) | .[0]";
    EXPECT_EQ(query(address, record + " | [.[1], .[3], .[4], .[5], .[11][6], .[11][10], .[12]] | tojson"),
        "[\"" + meter + "\",false,false,true,true,\"/var/log/sitzung\",\"" + name + "\"]");

    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", ",[\"AssignedRemoteAccess\",\"" + address + "\"]"));
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->findSessionBySessionNameIdentity(application::dm::SessionNameIdentity(Identity(name).name()),
            b.keepTyped<application::dm::Session>(o), b.failed(o));
    }),
        "Session " + Identity(address.substr(address.find('/') + 1)));
    SmartPtr<SessionImpl> const copy = hx::smart_ptr::dynamic_pointer_cast<SessionImpl>(b.kept.back());
    ASSERT_TRUE(copy);
    b.client.run([&] {
        EXPECT_TRUE(copy->isOpen());
        EXPECT_EQ(copy->sessionNameIdentity(), name);
        EXPECT_EQ(copy->taxameterIdentity(), meter);
        EXPECT_EQ(std::string(copy->sessionOwner()->userIdentity()), owner);
        EXPECT_TRUE(copy->configuration()->mAskForSupportPermissionByGuest);
        EXPECT_EQ(copy->configuration()->mSessionLogPath, "/var/log/sitzung");
        EXPECT_FALSE(copy->currentPresentingParticipant());
    });

    // B may not give consent for a user of another process, nor write into the session's log.
    std::string const stranger = "elsewhere/LoggedOnUser~9";
    EXPECT_EQ(b.first([&](Outcomes& o) {
        copy->invoke("grantAccess", &SessionImpl::grantAccess, application::dm::UserIdentity(stranger),
            hx::delegate::signal<void()>(), b.failed(o));
    }),
        errorLine(hx::hx_AccessDenied));
    EXPECT_EQ(b.first([&](Outcomes& o) {
        copy->invoke("logToSession", &SessionImpl::logToSession,
            application::dm::LogEvent(application::dm::LOG_SESSION_CLOSE, {}), hx::delegate::signal<void()>(),
            b.failed(o));
    }),
        errorLine(hx::hx_AccessDenied));
    a.client.run([&] {
        SmartPtr<application::dm::LastingUserDescription> const named(new application::dm::LastingUserDescription());
        named->userIdentity(application::dm::UserIdentity(stranger));
        EXPECT_FALSE(session->accessControlService()->wasUserGrantedBeforeJoinSession(named)) << "nothing granted";
    });

    EXPECT_EQ(a.first([&](Outcomes& o) { a.facade->destroySession(session, a.done(o), a.failed(o)); }), "done");
}

// "close" of a session made for its request alone answers only once the session has left the
// request: the request's entry no longer names it and carries the end time, the session's entry is
// gone. A second close is refused, and so is one from a process that takes no part.
TEST_F(SessionsOverStandInTest, CloseAnswersOnceTheSessionHasLeftItsRequest)
{
    ASSERT_NO_FATAL_FAILURE(prepare("5"));
    std::string const created = a.first(creation());
    ASSERT_EQ(created.rfind("Session Session~", 0), 0u) << created;
    SmartPtr<SessionImpl> const session = a.last<SessionImpl>();
    std::string address;
    std::string name;
    a.client.run([&] {
        address = session->getAddr();
        name = session->sessionNameIdentity();
    });
    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", ",[\"AssignedRemoteAccess\",\"" + address + "\"]"));
    ASSERT_TRUE(hx::test::eventually([&] { return a.on<bool>([&] { return found->assignedSession() == address; }); }));
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->findSessionBySessionNameIdentity(application::dm::SessionNameIdentity(Identity(name).name()),
            b.keepTyped<application::dm::Session>(o), b.failed(o));
    }),
        "Session " + Identity(address.substr(address.find('/') + 1)));
    SmartPtr<SessionImpl> const copy = hx::smart_ptr::dynamic_pointer_cast<SessionImpl>(b.kept.back());
    ASSERT_TRUE(copy);
    EXPECT_EQ(b.first([&](Outcomes& o) {
        copy->invoke("close", &SessionImpl::close, hx::delegate::signal<void()>(), b.failed(o));
    }),
        errorLine(hx::hx_AccessDenied));

    Outcomes closed;
    a.client.run([&] {
        session->close(
            session->ownHome(), [&](std::string const& result) { closed.add("result " + result); },
            [&](hx::ErrorID error) { closed.add(errorLine(error)); });
        EXPECT_EQ(closed.count(), 0u) << "not before the session has left its request";
        session->close(
            session->ownHome(), [&](std::string const& result) { closed.add("second " + result); },
            [&](hx::ErrorID error) { closed.add("second " + errorLine(error)); });
    });
    ASSERT_TRUE(closed.reach(2)) << closed.count();
    EXPECT_EQ(closed.lines(), (std::vector<std::string> { "second error 100003", "result []" }));
    a.client.run([&] {
        EXPECT_EQ(session->state(), application::dm::Closed);
        EXPECT_TRUE(found->isErased());
    });
    EXPECT_EQ(stored(address), "none");
    EXPECT_EQ(query(inquiry, "[has(\"AssignedRemoteAccess\"), has(\"cEndTimeOfLastAssignedSession\")] | tojson"),
        "[false,true]");
}

// With one customer present in the request the session's meter counts the server's seconds, and
// the session's duration reads the meter; once he is gone it stops.
TEST_F(SessionsOverStandInTest, OneCustomerForFourSecondsRunsTheMeter)
{
    ASSERT_NO_FATAL_FAILURE(prepare("10"));
    // The session must outlive his leaving: the test takes it down itself.
    a.client.run([&] {
        configuration->mAskForSupportPermissionByGuest = false;
        configuration->mCloseSessionIfLastClientHasLeft = false;
    });
    std::string const created = a.first(creation());
    ASSERT_EQ(created.rfind("Session Session~", 0), 0u) << created;
    SmartPtr<SessionImpl> const session = a.last<SessionImpl>();
    std::string const guest = b.services->home() + "/LoggedOnUser~g";
    ASSERT_NO_FATAL_FAILURE(join("10", "g1", guest));
    ASSERT_TRUE(hx::test::eventually([&] { return a.on<bool>([&] { return session->taxameter()->isRunning(); }); }));
    a.client.run([&] {
        ASSERT_EQ(session->participants().size(), 1u);
        EXPECT_EQ(std::string(session->participants()[0]->userIdentity()), guest);
        EXPECT_EQ(std::string(session->currentPresentingParticipant()->userIdentity()), guest);
    });
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a.client.run([&] {
        uint32_t const counted = session->taxameter()->elapsedSeconds();
        EXPECT_GE(counted, 3u);
        EXPECT_LE(counted, 5u);
        EXPECT_EQ(session->durationSec(), int64_t(session->taxameter()->elapsedSeconds()));
    });
    ASSERT_NO_FATAL_FAILURE(join("10", "g1", guest, "LeavedByUser"));
    EXPECT_TRUE(hx::test::eventually([&] { return a.on<bool>([&] { return !session->taxameter()->isRunning(); }); }));
    EXPECT_EQ(a.first([&](Outcomes& o) { a.facade->destroySession(session, a.done(o), a.failed(o)); }), "done");
}

// Destroying by identity: the owner's own session goes; an empty identity, a missing session and
// an object of another class fail, each after the call.
TEST_F(SessionsOverStandInTest, DestroyingBySessionIdentity)
{
    ASSERT_NO_FATAL_FAILURE(prepare("2"));
    std::string const created = a.first(creation());
    ASSERT_EQ(created.rfind("Session Session~", 0), 0u) << created;
    SmartPtr<SessionImpl> const session = a.last<SessionImpl>();
    std::string address;
    std::string meter;
    std::string meterIdentity;
    a.client.run([&] {
        address = session->getAddr();
        meter = session->taxameter()->getAddr();
        meterIdentity = session->taxameter()->getIdentity();
    });

    struct Row {
        std::string identity;
        std::string outcome;
    };
    std::vector<Row> const refused {
        { "", errorLine(hx::hx_WrongName) },
        { meterIdentity, errorLine(hx::sl_WrongType) },
    };
    for (Row const& row : refused) {
        size_t atOnce = 0;
        EXPECT_EQ(a.first(
                      [&](Outcomes& o) {
                          a.facade->destroySessionByIdentity(
                              application::dm::SessionIdentity(row.identity), a.done(o), a.failed(o));
                      },
                      &atOnce),
            row.outcome)
            << row.identity;
        EXPECT_EQ(atOnce, 0u) << row.identity;
    }
    EXPECT_EQ(stored(meter), "Taxameter");

    std::string const missing = a.first([&](Outcomes& o) {
        a.facade->destroySessionByIdentity(application::dm::SessionIdentity("990"), a.done(o), a.failed(o));
    });
    EXPECT_EQ(missing, errorLine(hx::hx_DoesNotExists));

    std::string const own = Identity(created.substr(8)).name();
    EXPECT_EQ(a.first([&](Outcomes& o) {
        a.facade->destroySessionByIdentity(application::dm::SessionIdentity(own), a.done(o), a.failed(o));
    }),
        "done");
    EXPECT_EQ(stored(address), "none");
    EXPECT_EQ(stored(meter), "none");
}

// Two "logToSession" calls that another endpoint sends at once both reach the owner's session
// whole, each with its own log id and tokens, and are answered "[]": their log events stand in the
// session chat and in its record at the stand-in.
TEST_F(SessionsOverStandInTest, TwoLogCallsSentAtOnceBothArriveWhole)
{
    ASSERT_NO_FATAL_FAILURE(prepare("9"));
    std::string const created = a.first(creation());
    ASSERT_EQ(created.rfind("Session Session~", 0), 0u) << created;
    SmartPtr<SessionImpl> const session = a.last<SessionImpl>();
    std::string address;
    SmartPtr<application::dm::Chat> chat;
    std::string record;
    a.client.run([&] {
        address = session->getAddr();
        chat = session->sessionChat();
        if (chat)
            record = "ChatRecordOnServer~" + Identity(chat->getIdentity()).name();
    });
    ASSERT_TRUE(chat);
    // The other endpoint's user takes part in the session: the owner takes his calls.
    std::string const participant = b.services->home() + "/LoggedOnUser~b";
    ASSERT_NO_FATAL_FAILURE(join("9", "b1", participant));
    ASSERT_TRUE(
        hx::test::eventually([&] { return a.on<size_t>([&] { return session->participants().size(); }) == 1; }));

    // Long enough that a call is not read in one piece.
    std::string const big(3000, 'x');
    std::vector<std::string> const sent { R"([29,["call-1","PC-7",")" + big + R"("]])", R"([30,["call-2"]])" };
    std::vector<std::string> const whole { "call-1,PC-7," + big + ",29", "call-2,30" };
    Outcomes answers;
    b.client.run([&] {
        for (std::string const& params : sent)
            b.services->rpc->rpc2client(::service::middleware::Addr(address + "::logToSession"), params,
                answers.result("call"), answers.failure("call"));
    });
    ASSERT_TRUE(answers.reach(2));
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "call result []", "call result []" }));

    // The session chat's log events made from the calls: their tokens, the id last, joined by ",".
    auto logged = [&] {
        return a.on<std::vector<std::string>>([&] {
            std::vector<std::string> lines;
            for (auto const& [key, posting] : chat->getChatRecord()) {
                std::vector<std::string> const& tokens = posting->tokens();
                if (posting->type() != application::dm::LOG || tokens.empty() || tokens[0].rfind("call-", 0) != 0)
                    continue;
                std::string line;
                for (std::string const& token : tokens) {
                    if (!line.empty())
                        line += ',';
                    line += token;
                }
                lines.push_back(line);
            }
            return lines;
        });
    };
    EXPECT_TRUE(hx::test::eventually([&] { return logged() == whole; })) << logged().size();
    std::string const filter = R"([to_entries[] | select(.key | startswith("$") | not) | .value | fromjson)"
                               R"( | select(.[1] == "LOG" and (.[5][0] | startswith("call-"))) | .[5] | join(",")])"
                               R"( | join("\n"))";
    EXPECT_TRUE(hx::test::eventually([&] { return query(record, filter) == whole[0] + "\n" + whole[1]; }))
        << query(record, filter).size();

    EXPECT_EQ(a.first([&](Outcomes& o) { a.facade->destroySession(session, a.done(o), a.failed(o)); }), "done");
}

// A session name held under another lock code makes the factory try another ID with another lock
// code; the caller hears one success. The held entry keeps what its writer gave it; the new name
// is guarded by the second lock code.
TEST_F(SessionsOverStandInTest, ATakenSessionNameIsTriedAgainWithAnotherIdAndLockCode)
{
    ASSERT_NO_FATAL_FAILURE(prepare("3"));
    std::string const digits = "12345678";
    std::string const taken = "SessionName~"
        + application::dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(digits, majorVersion());
    ASSERT_EQ(call("kvs::combine_and_rm_w_lockCode",
                  "[\"" + taken + "\",\"peerscode\",[[\"$type\",\"SessionName\"],[\"mark\",\"peer\"]],[]]"),
        "[]");
    SmartPtr<NotingFactory> const factory
        = a.on<SmartPtr<NotingFactory>>([&] { return NotingFactory::create(a.facade.get(), digits, 1); });
    Outcomes outcomes;
    a.client.run([&] { creation(factory)(outcomes); });
    ASSERT_TRUE(outcomes.reach(1));
    ASSERT_EQ(outcomes.lines()[0].rfind("Session Session~", 0), 0u) << outcomes.lines()[0];
    std::string name;
    a.client.run([&] { name = a.last<SessionImpl>()->sessionNameIdentity(); });

    std::vector<std::string> ids;
    std::vector<std::string> codes;
    a.client.run([&] {
        ids = factory->ids;
        codes = factory->codes;
    });
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(ids[0], digits);
    EXPECT_NE(ids[1], digits);
    EXPECT_NE(codes[0], codes[1]);
    for (std::string const& code : codes)
        EXPECT_TRUE(std::regex_match(code, std::regex("[0-8a-y]{8}"))) << code;
    EXPECT_NE(name, taken);
    EXPECT_EQ(Identity(name).name().substr(0, 3), ids[1].substr(0, 3));

    EXPECT_EQ(query(taken, ".mark + \" \" + (.Inquiry // \"-\")"), "peer -");
    EXPECT_TRUE(hx::test::eventually([&] { return query(name, ".Inquiry // \"-\"") == inquiry; }));
    EXPECT_EQ(call("kvs::combine", "[\"" + name + "\",[[\"mark\",\"x\"]]]"), "\"error\"");
    EXPECT_EQ(call("kvs::combine_and_rm_w_lockCode", "[\"" + name + "\",\"" + codes[0] + "\",[[\"mark\",\"x\"]],[]]"),
        "\"error\"");
    EXPECT_EQ(
        call("kvs::combine_and_rm_w_lockCode", "[\"" + name + "\",\"" + codes[1] + "\",[[\"mark\",\"y\"]],[]]"), "[]");
    a.client.run([] {});
    EXPECT_EQ(outcomes.count(), 1u);
}

// A store that refuses every name is asked a bounded number of times; the caller hears the last
// refusal once.
TEST_F(SessionsOverStandInTest, NamesRefusedEveryTimeEndTheCreationAfterTheLastAttempt)
{
    ASSERT_NO_FATAL_FAILURE(prepare("4"));
    std::string const digits = "20202020";
    std::string const taken = "SessionName~"
        + application::dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(digits, majorVersion());
    ASSERT_EQ(
        call("kvs::combine_and_rm_w_lockCode", "[\"" + taken + "\",\"peerscode\",[[\"$type\",\"SessionName\"]],[]]"),
        "[]");
    SmartPtr<NotingFactory> const factory = a.on<SmartPtr<NotingFactory>>(
        [&] { return NotingFactory::create(a.facade.get(), digits, SessionFactory::cMaxNameAttempts + 5); });
    Outcomes outcomes;
    a.client.run([&] { creation(factory)(outcomes); });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], errorLine(hx::dl_WrongLockCode));
    a.client.run([] {});
    a.client.run([] {});
    EXPECT_EQ(outcomes.count(), 1u);
    size_t attempts = 0;
    a.client.run([&] { attempts = factory->ids.size(); });
    EXPECT_EQ(attempts, size_t(SessionFactory::cMaxNameAttempts));
}

// A distributed class under "Session" that is no session: the creation fails with 100131 and the
// session name made meanwhile does not lead to the request, as its key "Inquiry" is written only
// once the session exists.
class NotASession : public application::dm::Taxameter {
public:
    static std::string type() { return "Session"; }
    std::string getType() const override { return type(); }
};

TEST_F(SessionsOverStandInTest, ASessionNameLeadsToTheRequestOnlyOnceTheSessionExists)
{
    ASSERT_NO_FATAL_FAILURE(prepare("7"));
    a.client.run([&] { a.facade->distributedDO_Repo()->creator().registerType<NotASession>(); });
    SmartPtr<NotingFactory> const factory
        = a.on<SmartPtr<NotingFactory>>([&] { return NotingFactory::create(a.facade.get()); });
    EXPECT_EQ(a.first(creation(factory)), errorLine(hx::sl_WrongType));
    std::string const name = "SessionName~"
        + application::dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(
            a.on<std::string>([&] { return factory->ids.at(0); }), majorVersion());
    // A chat made afterwards on the same connection: what A sent before it has reached the store.
    std::string const later = a.newChat();
    ASSERT_EQ(stored("CurrentPosting~" + Identity(later).name()), "CurrentPosting");
    EXPECT_EQ(query(name, ".\"$type\" + \" \" + (.Inquiry // \"-\")"), "SessionName -");
}

// A notes chat that is not there fails the creation once, after every other request answered: the
// session name made meanwhile is at the stand-in when the failure comes, and stays; no session is
// published.
TEST_F(SessionsOverStandInTest, AMissingNotesChatFailsTheCreationOnceAfterAllAnswers)
{
    ASSERT_NO_FATAL_FAILURE(prepare("5", "Chat~missing"));
    SmartPtr<NotingFactory> const factory
        = a.on<SmartPtr<NotingFactory>>([&] { return NotingFactory::create(a.facade.get()); });
    int const major = majorVersion();
    std::string name;
    Outcomes outcomes;
    a.client.run([&] {
        creation(factory)(outcomes);
        ASSERT_EQ(factory->ids.size(), 1u);
        name = "SessionName~"
            + application::dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId(factory->ids[0], major);
    });
    ASSERT_TRUE(outcomes.reach(1));
    std::string const failure = outcomes.lines()[0];
    EXPECT_EQ(failure, errorLine(hx::hx_DoesNotExists));
    EXPECT_EQ(stored(name), "SessionName");
    a.client.run([] {});
    a.client.run([] {});
    EXPECT_EQ(outcomes.count(), 1u);
    std::deque<std::string> const published
        = a.on<std::deque<std::string>>([&] { return a.facade->distributedDO_Repo()->cachedAndAliveObjAddrs(); });
    for (std::string const& address : published) {
        EXPECT_EQ(address.find("/Session~"), address.npos) << address;
        EXPECT_EQ(address.find("/Taxameter~"), address.npos) << address;
    }
}

// An empty request or supporter fails after the call; a facade that goes while a session is being
// made reports nothing.
TEST_F(SessionsOverStandInTest, AnEmptyRequestAndAFacadeThatGoesFirst)
{
    ASSERT_NO_FATAL_FAILURE(prepare("6"));
    size_t atOnce = 0;
    EXPECT_EQ(
        a.first(
            [&](Outcomes& o) { a.facade->createSession(configuration, nullptr, supporter, a.keep(o), a.failed(o)); },
            &atOnce),
        errorLine(hx::sl_WrongState));
    EXPECT_EQ(atOnce, 0u);
    EXPECT_EQ(
        a.first([&](Outcomes& o) { a.facade->createSession(configuration, found, nullptr, a.keep(o), a.failed(o)); }),
        errorLine(hx::sl_WrongState));
    EXPECT_EQ(a.first([&](Outcomes& o) { a.facade->destroySession(nullptr, a.done(o), a.failed(o)); }),
        errorLine(hx::sl_WrongState));

    Outcomes late;
    a.client.run([&] {
        creation()(late);
        a.kept.clear();
        found = nullptr;
        supporter = nullptr;
        configuration = nullptr;
        a.facade.reset(DO_Repository::createConnected_Repository(a.services->repository.get()));
        application::dm::DM_Builder::addDefaultTypes(a.facade.get());
    });
    // The new facade's answer comes over the same connection, after any answer to the old one.
    EXPECT_NE(
        a.first([&](Outcomes& o) { a.facade->findChat(Identity("Chat~gone"), a.keep(o), a.failed(o)); }), "no answer");
    EXPECT_EQ(late.count(), 0u);
}

} // namespace
} // namespace sessions_over_stand_in
