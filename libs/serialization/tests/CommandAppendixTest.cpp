// The byte arrays of a received message's commands share one appendix, taken from its front in
// reading order: a command that fails, or reads less than it carries, must take its own bytes
// with it, or the next command reads them in place of its own.
#include "RpcTestSupport.h"

#include "Reflection.h"
#include "mem/MemoryAtomList.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace appendix_test {

// Keeps the bytes of every call, as text; the subscribers' form is refused from any peer, as the
// object has no home.
class Hoard : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Hoard, sl::IExternizable)

public:
    void Keep(hx::mem::MemoryAtomList bytes) { add(bytes); }
    void OnKept(hx::mem::MemoryAtomList bytes) { add(bytes); }

    std::vector<std::string> kept() const
    {
        std::lock_guard lock(mMutex);
        return mKept;
    }

private:
    void add(hx::mem::MemoryAtomList const& bytes)
    {
        std::string text;
        bytes.peek(text);
        std::lock_guard lock(mMutex);
        mKept.push_back(text);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mKept;
};

void Hoard::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_METHOD(type, Hoard, Keep, sl::ALL_CHANNELS);
    SL_METHOD(type, Hoard, OnKept, sl::ALL_SUBSCRIBERS);
}

std::string const cSecond = R"(<Cmd ref="hoard" foo="Keep"><Val type="sl:byteArray" val="3"/></Cmd>)";

} // namespace appendix_test

using appendix_test::Hoard;
using sl::RPC_Server;

// Two commands in one message: the first, in each of the ways a command ends without taking its
// bytes, carries "AAA" (some of it "XYZ" too); the second, a plain call, carries "BBB" and must
// get exactly that.
TEST(CommandAppendix, EveryCommandTakesItsOwnBytes)
{
    struct Case {
        char const* name;
        std::string first;
        std::string appendix;
        std::vector<std::string> kept;
    };
    Case const cases[] = {
        { "no such object", R"(<Cmd ref="ghost" foo="Keep"><Val type="sl:byteArray" val="3"/></Cmd>)", "AAABBB",
            { "BBB" } },
        { "no such method", R"(<Cmd ref="hoard" foo="Nope"><Val type="sl:byteArray" val="3"/></Cmd>)", "AAABBB",
            { "BBB" } },
        { "a path that is not valid", R"(<Cmd ref="bad|path" foo="Keep"><Val type="sl:byteArray" val="3"/></Cmd>)",
            "AAABBB", { "BBB" } },
        { "a static call of no type",
            R"(<Cmd ref="Ghost" foo="Do" isStatic="true"><Val type="sl:byteArray" val="3"/></Cmd>)", "AAABBB",
            { "BBB" } },
        { "refused: for subscribers, from no home",
            R"(<Cmd ref="hoard" foo="OnKept"><Val type="sl:byteArray" val="3"/></Cmd>)", "AAABBB", { "BBB" } },
        { "two arrays where one is read",
            R"(<Cmd ref="hoard" foo="Keep"><Val type="sl:byteArray" val="3"/><Val type="sl:byteArray" val="3"/></Cmd>)",
            "AAAXYZBBB", { "AAA", "BBB" } },
        { "arrays inside a value",
            R"(<Cmd ref="hoard" foo="Nope"><Val type="x:Pack" isComplex="true">)"
            R"(<Val type="sl:byteArray" val="1"/><Val type="sl:byteArray" val="2"/></Val></Cmd>)",
            "AAABBB", { "BBB" } },
        { "a simple array of arrays",
            R"(<Cmd ref="hoard" foo="Nope"><Val type="sl:array[sl:byteArray]" arraySize="3">1,0,2</Val></Cmd>)",
            "AAABBB", { "BBB" } },
        { "a count that is no number", R"(<Cmd ref="hoard" foo="Nope"><Val type="sl:byteArray" val="x3"/></Cmd>)",
            "BBB", { "BBB" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RPC_Server::Holder server("appendix", false, false);
        SmartPtr<rpc_test::CaptureConnector> peer(new rpc_test::CaptureConnector("peer"));
        sl::SourceSinkConnector::connect(*server.get(), *peer);
        SmartPtr<Hoard> hoard = rpc_test::placed(server.get(), new Hoard(), "hoard");
        SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
        package->mXmlPart.write("<Msg>" + c.first + appendix_test::cSecond + "</Msg>");
        package->push_back(c.appendix.data(), uint32_t(c.appendix.size()));
        package->mSourceChannel = peer->connectorId();
        server->onWriteEvent(package);
        EXPECT_EQ(hoard->kept(), c.kept);
    }
}
