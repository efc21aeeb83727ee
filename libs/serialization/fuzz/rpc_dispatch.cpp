// Hands whatever a peer may send to an RPC server as one received package: the input up to its
// first zero byte is the XML part, the rest the binary appendix. The server reads every command,
// finds objects by path and types by name, checks received names, runs methods with arguments of
// several kinds (values, a received remote object, a list, bytes) and answers failures; a command
// for the object on a working thread hands the rest of the message to that thread. Nothing may
// crash, read outside a buffer, loop without end or leave an object half-registered.
#include "Reflection.h"
#include "hx_test/FuzzPackage.h"
#include "hx_test/Workers.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Item : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Item, sl::IExternizable)

public:
    int mValue = 0;
};

void Item::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_PROPERTY(type, Item, mValue);
}

class Target : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Target, sl::IExternizable)

public:
    Target() = default;
    explicit Target(hx::threading::ThreadObj* thread)
        : sl::IExternizable(std::string(), thread)
    {
    }
    void Set(int value, std::string text) { mSum += value + int(text.size()); }
    void Keep(hx::mem::MemoryAtomList bytes) { mSum += int(bytes.size()); }
    void Notify(int value) { mNotified += value == 0 ? 1 : value; }
    void Take(SmartPtr<Item> item) { mSum += item ? item->mValue : 0; }
    void List(std::vector<int> values) { mSum += int(values.size()); }
    void OnAnswer(int value) { mSum += value; }
    int mSum = 0;
    std::atomic<int> mNotified { 0 };
};

void Target::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_METHOD(type, Target, Set, sl::ALL_CHANNELS);
    SL_METHOD(type, Target, Take, sl::HOME_CHANNEL);
    SL_METHOD(type, Target, List, sl::ALL_CHANNELS);
    SL_METHOD(type, Target, OnAnswer, sl::REPLY_CHANNEL);
    SL_METHOD(type, Target, Keep, sl::ALL_CHANNELS);
    SL_METHOD(type, Target, Notify, sl::ALL_SUBSCRIBERS);
}

struct Fixture {
    Fixture()
        : mServer("fuzz", false, false)
        , mTarget(new Target())
        , mAway(new Target(&mWork))
        , mOwned(new Item())
    {
        mServer->getTypeRepository()->SetType(Item::getStaticTypeInfo());
        mTarget->setUrpPath("obj");
        mServer->assignObject(mTarget.get());
        mAway->setUrpPath("away");
        mServer->assignObject(mAway.get());
        mOwned->setUrpPath("owned");
        mServer->assignObject(mOwned.get());
        // The type records are statics made on first use: made here, they outlive the fixture,
        // whose end still asks the objects for their behaviour.
        for (sl::IExternizable const* object :
            { static_cast<sl::IExternizable const*>(mTarget.get()), static_cast<sl::IExternizable const*>(mOwned.get()),
                static_cast<sl::IExternizable const*>(mServer->getNameResolution().get()) })
            object->getWorkBehaviour();
    }
    // Made first and ended last: the objects and the server go while it still runs.
    hx::test::Worker mWork { "fuzz away" };
    sl::RPC_Server::Holder mServer;
    SmartPtr<Target> mTarget;
    SmartPtr<Target> mAway;
    SmartPtr<Item> mOwned;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Fixture fixture;
    // The server ticks on the layer timer, whose thread must end before the statics it uses go
    // (registered after the fixture, so it runs before the fixture's end).
    static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
    (void)released;
    SmartPtr<sl::SerialScatterGather> package = hx::test::packageFromFuzzInput(data, size, 1);
    int before = fixture.mOwned->mValue;
    fixture.mServer->onWriteEvent(package);
    // What was handed to the working thread has run there.
    hx::test::runOn(fixture.mWork, [] {});
    // A peer that is not its home never changes a registered object, nor makes a call meant for
    // its subscribers.
    if (fixture.mOwned->mValue != before || fixture.mTarget->mNotified.load() != 0
        || fixture.mAway->mNotified.load() != 0)
        __builtin_trap();
    return 0;
}
