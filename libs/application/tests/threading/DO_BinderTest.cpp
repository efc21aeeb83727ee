#include "../DomainObjects.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/Identity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::dm::DO_Binder;
using application::dm::Identity;
using hx::test::runOn;
using hx::test::Worker;

inline constexpr char cInquiry[] = "Inquiry";
using Inquiry = application::test::Recorded<cInquiry, application::dm::DomainObjectBehaviour::ServerObject>;

// Follows its inquiry, as a session does.
class Follower : public application::test::TaskList, public hx::delegate::CallBack {
public:
    ~Follower() override { disconnect_all(); }
    void onInquiryChanged()
    {
        ++calls;
        lastThread = pthread_self();
    }
    SmartPtr<Inquiry> mInquiry;
    std::atomic<int> calls { 0 };
    std::atomic<pthread_t> lastThread { 0 };
};

enum class Op { Exchange, ExchangeAlways, Set, ClearAndUnsubscribe, ClearAndUnsubscribeAlways, Clear };
enum Which { None, A, B };

void apply(Op op, Follower* owner, SmartPtr<Inquiry> const& given)
{
    auto* member = &owner->mInquiry;
    auto handler = &Follower::onInquiryChanged;
    switch (op) {
    case Op::Exchange:
        return owner->bindExchangeAndSubscribeDO(member, owner, handler)(given);
    case Op::ExchangeAlways:
        return owner->bindExchangeAndSubscribeDOalways(member, owner, handler)(given);
    case Op::Set:
        return owner->bindSetDO(member, owner, handler)(given);
    case Op::ClearAndUnsubscribe:
        return owner->bindClearAndUnsubscribeDO(member, owner, handler)(hx::sl_TimeOut);
    case Op::ClearAndUnsubscribeAlways:
        return owner->bindClearAndUnsubscribeDOalways(member, owner, handler)(hx::sl_TimeOut);
    case Op::Clear:
        return owner->bindClearDO(member, owner, handler)(hx::sl_TimeOut);
    }
}

struct BinderRow {
    char const* what;
    Op op;
    Which before; // put in place by the same family of binding (subscribing or setting)
    Which given;
    Which after;
    int callsAtOnce;
    int callsAfterQueue; // with the change notification a subscription sends
    bool follows; // a later change of the member's object reaches the owner
};

TEST(DO_Binder, BindingOperations)
{
    BinderRow const rows[] = {
        { "found into empty member", Op::Exchange, None, A, A, 0, 1, true },
        { "same object again", Op::Exchange, A, A, A, 0, 0, true },
        { "other object", Op::Exchange, A, B, B, 0, 1, true },
        { "empty result empties", Op::Exchange, A, None, None, 1, 2, false },
        { "empty onto empty", Op::Exchange, None, None, None, 0, 0, false },
        { "always: same object notifies again", Op::ExchangeAlways, A, A, A, 0, 1, true },
        { "always: empty onto empty posts one call", Op::ExchangeAlways, None, None, None, 0, 1, false },
        { "always: empty result posts one call only", Op::ExchangeAlways, A, None, None, 0, 1, false },
        { "always: found into empty member", Op::ExchangeAlways, None, A, A, 0, 1, true },
        { "failure on empty member", Op::ClearAndUnsubscribe, None, None, None, 0, 0, false },
        { "failure on filled member", Op::ClearAndUnsubscribe, A, None, None, 1, 2, false },
        { "always: failure on filled member", Op::ClearAndUnsubscribeAlways, A, None, None, 0, 1, false },
        { "always: failure on empty member", Op::ClearAndUnsubscribeAlways, None, None, None, 0, 1, false },
        { "set found", Op::Set, None, A, A, 0, 1, false },
        { "set same object", Op::Set, A, A, A, 0, 0, false },
        { "set other object", Op::Set, A, B, B, 0, 1, false },
        { "set empty", Op::Set, A, None, None, 0, 1, false },
        { "clear empty member", Op::Clear, None, None, None, 0, 0, false },
        { "clear filled member", Op::Clear, A, None, None, 0, 1, false },
    };
    Worker worker;
    for (BinderRow const& row : rows) {
        SCOPED_TRACE(row.what);
        SmartPtr<Follower> owner;
        SmartPtr<Inquiry> objects[3];
        runOn(worker, [&] {
            owner = new Follower;
            objects[A] = new Inquiry;
            objects[B] = new Inquiry;
            if (row.before == None)
                return;
            bool const setting = row.op == Op::Set || row.op == Op::Clear;
            apply(setting ? Op::Set : Op::Exchange, owner.get(), objects[row.before]);
        });
        runOn(worker, [] {});
        owner->calls = 0;

        int atOnce = -1;
        runOn(worker, [&] {
            apply(row.op, owner.get(), objects[row.given]);
            atOnce = owner->calls;
        });
        EXPECT_EQ(atOnce, row.callsAtOnce);
        runOn(worker, [] {});
        EXPECT_EQ(owner->calls, row.callsAfterQueue);
        EXPECT_TRUE(owner->mInquiry == objects[row.after]);

        if (row.after != None) {
            runOn(worker, [&] { objects[row.after]->notifyChange(); });
            runOn(worker, [] {});
            EXPECT_EQ(owner->calls, row.callsAfterQueue + (row.follows ? 1 : 0));
        }
        if (row.before != None && row.before != row.after) {
            int const before = owner->calls;
            runOn(worker, [&] { objects[row.before]->notifyChange(); });
            runOn(worker, [] {});
            EXPECT_EQ(owner->calls, before) << "the old object still reaches the owner";
        }
        runOn(worker, [&] {
            owner.reset();
            objects[A].reset();
            objects[B].reset();
        });
    }
}

TEST(DO_Binder, ChangesEmittedOnAnotherThreadReachTheOwnerOnItsOwnThread)
{
    Worker ownerThread("owner"), otherThread("other");
    SmartPtr<Follower> owner;
    SmartPtr<Inquiry> inquiry;
    runOn(otherThread, [&] { inquiry = new Inquiry; });
    runOn(ownerThread, [&] {
        owner = new Follower;
        owner->bindExchangeAndSubscribeDO(&owner->mInquiry, owner.get(), &Follower::onInquiryChanged)(inquiry);
    });
    runOn(ownerThread, [] {});
    ASSERT_EQ(owner->calls, 1);
    owner->lastThread = 0;

    runOn(otherThread, [&] { inquiry->notifyChange(); });
    runOn(otherThread, [] {});
    runOn(ownerThread, [] {});
    EXPECT_EQ(owner->calls, 2);
    EXPECT_TRUE(pthread_equal(owner->lastThread, ownerThread.getSystemId()));

    runOn(ownerThread, [&] { owner.reset(); });
    runOn(otherThread, [&] { inquiry.reset(); });
}

TEST(DO_Binder, NothingRunsAfterTheOwnerDisconnectsAll)
{
    Worker worker;
    SmartPtr<Follower> owner;
    SmartPtr<Inquiry> first, second;
    int atOnce = -1;
    runOn(worker, [&] {
        owner = new Follower;
        first = new Inquiry;
        second = new Inquiry;
        auto* member = &owner->mInquiry;
        auto handler = &Follower::onInquiryChanged;
        auto onFound = owner->bindExchangeAndSubscribeDO(member, owner.get(), handler);
        auto onFailure = owner->bindClearAndUnsubscribeDO(member, owner.get(), handler);
        onFound(first);
        onFailure(hx::sl_TimeOut);
        atOnce = owner->calls;
        // Shut down before the queue runs: the queued handler call and the notification are dropped.
        owner->disconnect_all();
        onFound(second);
    });
    runOn(worker, [] {});
    EXPECT_EQ(atOnce, 1);
    EXPECT_EQ(owner->calls, 1);
    EXPECT_TRUE(owner->mInquiry.isNull());
    runOn(worker, [&] {
        owner.reset();
        first.reset();
        second.reset();
    });
}

TEST(DO_Binder, FormatOutputEndsWithOneBlank)
{
    EXPECT_EQ(DO_Binder::formatOutput(Identity("Inquiry", "42"), "findInquiryByIdentity"),
        "Zugriff auf Object 'Inquiry~42' mit der Methode 'findInquiryByIdentity' im Repository schlug fehl: ");
}

struct LogRow {
    char const* what;
    int maker; // 0 bindLogError, 1 bindLogWarning, 2 bindLogError_w_Event
    char const* source; // empty: nothing logged
};

TEST(DO_Binder, LogMakersWriteTheLineThenPassOn)
{
    LogRow const rows[] = {
        { "error", 0, "libs/application/src/domainmodel/DO_Binder(221): " },
        { "warning", 1, "" },
        { "error with event", 2, "libs/application/src/domainmodel/DO_Binder(229): " },
    };
    std::string const text
        = "Zugriff auf Object 'Inquiry~42' mit der Methode 'findInquiryByIdentity' im Repository schlug fehl: ";
    hx::test::LogCapture capture;
    for (LogRow const& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<hx::ErrorID> passed;
        int done = 0;
        Identity const identity("Inquiry", "42");
        auto const onFailure = [&](hx::ErrorID error) { passed.push_back(error); };
        DO_Binder::OnFailure callback = row.maker == 0
            ? DO_Binder::bindLogError(identity, "findInquiryByIdentity", onFailure)
            : row.maker == 1 ? DO_Binder::bindLogWarning(identity, "findInquiryByIdentity", onFailure)
                             : DO_Binder::bindLogError_w_Event(identity, "findInquiryByIdentity", [&] { ++done; });
        std::string const logged = hx::test::LogCapture::loggedBy([&] { callback(hx::hx_WrongName); });
        std::vector<std::pair<LOGGING_LEVEL, std::string>> ours;
        for (auto const& line : hx::test::LogCapture::linesWithLevels())
            if (line.second.find("Zugriff") != std::string::npos)
                ours.push_back(line);
        if (*row.source == '\0') {
            EXPECT_TRUE(ours.empty()) << logged;
        } else {
            ASSERT_EQ(ours.size(), 1u) << logged;
            EXPECT_EQ(ours[0].first, LogError);
            std::string line = ours[0].second;
            EXPECT_EQ(line.find(row.source), 0u) << line;
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            // The text, its trailing blank, then the error's name ends the line.
            EXPECT_EQ(line.substr(line.find("Zugriff")), text + "hx_WrongName");
        }
        if (row.maker == 2) {
            EXPECT_EQ(done, 1);
            EXPECT_TRUE(passed.empty());
        } else {
            EXPECT_EQ(passed, std::vector<hx::ErrorID> { hx::hx_WrongName });
        }
    }
}

TEST(DO_Binder, LogMakersWithoutAFollowUpOnlyLog)
{
    hx::test::LogCapture capture;
    auto const callback = DO_Binder::bindLogError(Identity("Chat", "7"), "findChat", nullptr);
    std::string const logged = hx::test::LogCapture::loggedBy([&] { callback(hx::sl_TimeOut); });
    EXPECT_NE(
        logged.find("Zugriff auf Object 'Chat~7' mit der Methode 'findChat' im Repository schlug fehl: sl_TimeOut"),
        std::string::npos)
        << logged;
}

} // namespace
