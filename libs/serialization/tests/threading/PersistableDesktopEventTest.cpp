// The desktop event is raised on the layer timer's thread and, for an object without a working
// thread, calls its handler right there. It must never meet an object whose constructor or
// destructor is still running on another thread: the handler would run in a half-built or
// half-gone object (a base's virtual table, the derived part missing).
//
// Besides the tests' own triggers, the timer's poll raises the event by itself when the timer
// thread's desktop object first answers (it is switched on that thread's first use): the checks
// count what a trigger must add, and every dynamic type seen must be the whole object's.
#include "presentation/IPersistable.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace desktop_event_test {

using sl::IPersistable;
using sl::RPC_Server;

using Types = std::vector<std::string>;

// Holds the thread that reaches it until the test opens it.
class Gate {
public:
    void passThrough()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mReached = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
    }
    bool awaitReached()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(60), [this] { return mReached; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mReached = false;
    bool mOpen = false;
};

// The dynamic types in which the handler ran; outlives the objects.
class Seen {
public:
    void add(std::string type)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTypes.push_back(std::move(type));
    }
    Types types() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTypes;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTypes.size();
    }

private:
    mutable std::mutex mMutex;
    Types mTypes;
};

// Stops in its own constructor or destructor body at the given gate, where the object's dynamic
// type is this class and not yet, or no longer, the class that was made.
class Recorder : public IPersistable {
public:
    Recorder(Seen& seen, Gate* inConstructor, Gate* inDestructor)
        : mSeen(seen)
        , mInDestructor(inDestructor)
    {
        if (inConstructor)
            inConstructor->passThrough();
    }
    // Placed by the base constructor: on the thread's current server, or beside `other`.
    Recorder(std::string const& path, Seen& seen, Gate* inConstructor)
        : IPersistable(path)
        , mSeen(seen)
        , mInDestructor(nullptr)
    {
        if (inConstructor)
            inConstructor->passThrough();
    }
    Recorder(Recorder const& other, std::string const& name, Seen& seen, Gate* inConstructor)
        : IPersistable(other, name, false, false)
        , mSeen(seen)
        , mInDestructor(nullptr)
    {
        if (inConstructor)
            inConstructor->passThrough();
    }
    ~Recorder() override
    {
        if (mInDestructor)
            mInDestructor->passThrough();
    }
    SmartPtr<sl::ObjectCfg> getConfiguration() const override { return {}; }
    void onChangeInteractiveDesktop() override { mSeen.add(typeid(*this).name()); }

private:
    Seen& mSeen;
    Gate* mInDestructor;
};

class Whole : public Recorder {
public:
    using Recorder::Recorder;
};

std::string const cWhole = typeid(Whole).name();

// Every call of the handler so far ran in a whole object.
void expectOnlyWhole(Seen const& seen)
{
    Types const types = seen.types();
    EXPECT_EQ(types, Types(types.size(), cWhole));
}

TEST(PersistableDesktopEvent, NeverReachesAnObjectWhileItsConstructorRuns)
{
    Seen seen;
    Gate gate;
    SmartPtr<Whole> made;
    std::thread maker([&] { made = SmartPtr<Whole>(new Whole(seen, &gate, nullptr)); });
    // The maker is let go whatever happened, so a failed wait fails the test, not the binary.
    EXPECT_TRUE(gate.awaitReached());
    IPersistable::triggerInteractiveDesktopEvent();
    gate.open();
    maker.join();
    EXPECT_EQ(seen.types(), Types {});

    // Placed on a server, the whole object hears the event, and no longer once it left.
    RPC_Server::Holder server("srv", false, false);
    made->setUrpPath("made");
    ASSERT_TRUE(server->assignObject(made.get()));
    size_t const before = seen.size();
    IPersistable::triggerInteractiveDesktopEvent();
    EXPECT_GT(seen.size(), before);
    expectOnlyWhole(seen);
    ASSERT_TRUE(server->removeObject(made.get()));
    size_t const placed = seen.size();
    IPersistable::triggerInteractiveDesktopEvent();
    EXPECT_EQ(seen.size(), placed);
}

// An object placed while its base constructor runs joins its server too, but only once it is
// whole: the event raised meanwhile does not reach it, the one after does, and it follows the
// server's root from then on. Made on a thread that takes tasks, as the program's threads do.
TEST(PersistableDesktopEvent, AnObjectPlacedByItsBaseConstructorJoinsOnceWhole)
{
    struct Case {
        char const* name;
        std::function<Whole*(RPC_Server::Holder& server, Whole& original, Seen& seen, Gate& gate)> make;
    };
    Case const cases[] = {
        { "by its path, on the current server",
            [](RPC_Server::Holder& server, Whole&, Seen& seen, Gate& gate) {
                sl::RPC_ServerContext current(SmartPtr<RPC_Server>(server.get()), false);
                return new Whole("made", seen, &gate);
            } },
        { "as a copy of a placed object",
            [](RPC_Server::Holder&, Whole& original, Seen& seen, Gate& gate) {
                return new Whole(original, "made", seen, &gate);
            } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        Seen ignored;
        Gate gate;
        RPC_Server::Holder server("srv", false, false);
        server->getNameResolution()->setDefaultRootPath("hub/root/");
        SmartPtr<Whole> original(new Whole(ignored, nullptr, nullptr));
        original->setUrpPath("original");
        ASSERT_TRUE(server->assignObject(original.get()));
        hx::test::Worker maker("persistable maker");
        SmartPtr<Whole> made;
        maker.post(hx::test::task([&] { made = SmartPtr<Whole>(c.make(server, *original, seen, gate)); }));
        EXPECT_TRUE(gate.awaitReached());
        IPersistable::triggerInteractiveDesktopEvent();
        gate.open();
        // The join was posted while the object was made: it has run once a later task has.
        hx::test::runOn(maker, [] {});
        expectOnlyWhole(seen);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getUrpPath(), "made");

        size_t const before = seen.size();
        IPersistable::triggerInteractiveDesktopEvent();
        EXPECT_GT(seen.size(), before);
        expectOnlyWhole(seen);
        EXPECT_EQ(made->getRootServerNetworkAddress(), "hub/root/");
        server->getNameResolution()->setDefaultRootPath("root/");
        EXPECT_EQ(made->getRootServerNetworkAddress(), "root/");
        ASSERT_TRUE(server->removeObject(made.get()));
        hx::test::runOn(maker, [&] { made = nullptr; });
    }
}

TEST(PersistableDesktopEvent, NeverReachesAnObjectWhileItsDestructorRuns)
{
    Seen seen;
    Gate gate;
    RPC_Server::Holder server("srv", false, false);
    SmartPtr<Whole> placed(new Whole(seen, nullptr, &gate));
    placed->setUrpPath("placed");
    ASSERT_TRUE(server->assignObject(placed.get()));
    size_t const before = seen.size();
    IPersistable::triggerInteractiveDesktopEvent();
    ASSERT_GT(seen.size(), before);

    // Dropped while still on its server: the derived part goes first, the base's slot last.
    std::thread dropper([&] { placed = nullptr; });
    EXPECT_TRUE(gate.awaitReached());
    IPersistable::triggerInteractiveDesktopEvent();
    gate.open();
    dropper.join();
    expectOnlyWhole(seen);
}

} // namespace desktop_event_test
