// Channel registration of the name resolution, driven as the peers' messages would: a server
// "home" with three recording channels, the peers' calls made with their channel on the stack.
#include "NamesOnRecordedChannels.h"
#include "RpcTestSupport.h"

#include "hx_test/LogCapture.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

using rpc_test::CaptureConnector;
using rpc_test::FromChannel;
using sl::NameResolution;
using sl::RPC_Server;

namespace {

// Plays the peers' side of the registration by hand and checks after each step what the name
// resolution knows and what the recording channels received. A channel becomes granted from two
// halves, the peer's own name and the peer's yes to ours, and the tests deliver these in either
// order, repeat them, refuse them or let them come too late. Resolution goes both ways, from a
// path to a channel and from a channel to its peer's name. A second fixture runs the same calls
// against a root, which announces itself at another moment.
class Registration : public rpc_test::NamesOnRecordedChannels {
protected:
    explicit Registration(bool root = false)
        : NamesOnRecordedChannels(root, false)
    {
    }

    // How many messages on channel i call `method` and contain `text`.
    int sent(int i, std::string const& method, std::string const& text = std::string()) const
    {
        int n = 0;
        // Each event adds 0 or 1. The quotes around the method keep it from matching a longer
        // name, while text is looked for in the whole event and an empty text matches any event,
        // so the default counts the calls of the method alone.
        for (std::string const& event : mChannels[size_t(i)]->events())
            n += event.find("foo=\"" + method + "\"") != std::string::npos && event.find(text) != std::string::npos;
        return n;
    }
};

// gtest builds the fixture itself, without arguments, so the root flag needs a class of its own.
class RootRegistration : public Registration {
protected:
    RootRegistration()
        : Registration(true)
    {
    }
};

} // namespace

TEST_F(Registration, ANewChannelCarriesOurRegistrationAndAClockRequest)
{
    SmartPtr<CaptureConnector> late(new CaptureConnector());
    sl::SourceSinkConnector::connect(*mServer.get(), *late);
    std::vector<std::string> events = late->events();
    // This must stop the test on failure, since the checks below index events 1 and 2.
    ASSERT_EQ(events.size(), 3u); // joined, then the two calls
    EXPECT_NE(events[1].find("foo=\"OnRegistrationEvent\""), std::string::npos) << events[1];
    EXPECT_NE(events[1].find("home/"), std::string::npos) << events[1];
    EXPECT_NE(events[2].find("foo=\"timingRequest\""), std::string::npos) << events[2];
}

TEST_F(Registration, APeerIsGrantedOnceBothRegistrationsSucceeded)
{
    // This is one half only: the peer has named itself and got its answer, but has not yet
    // accepted our name.
    registers(0, "p/");
    EXPECT_EQ(sent(0, "OnRegistrationResponse", "p/"), 1);
    EXPECT_FALSE(mNames->isChannelGranted(id(0)));
    EXPECT_EQ(mServer->channelState(id(0)), sl::CHANNEL_CONNECTED);
    // Known by name as soon as the peer registered; its name is told only once granted.
    EXPECT_EQ(mNames->ResolveChannel("p/obj"), id(0));
    EXPECT_EQ(mNames->ResolveChannel(id(0)), "");

    answers(0, hx::NoError);
    EXPECT_TRUE(mNames->isChannelGranted(id(0)));
    EXPECT_EQ(mServer->channelState(id(0)), sl::CHANNEL_GRANTED);
    EXPECT_EQ(mNames->ResolveChannel(id(0)), "p/");

    // The same registration again changes nothing and is answered again.
    registers(0, "p/");
    // The recorder is not cleared in between, so the count runs on from 1 to 2.
    EXPECT_EQ(sent(0, "OnRegistrationResponse", "p/"), 2);
    EXPECT_TRUE(mNames->isChannelGranted(id(0)));
}

TEST_F(Registration, TheServerReportsAGrantedChannelAsGranted)
{
    struct GrantRecorder : hx::delegate::CallBack {
        // The server belongs to the fixture and outlives this local, so the recorder must leave
        // the event before mGranted goes.
        ~GrantRecorder() override { disconnect_all(); }
        void changed(int channel, std::string const&, sl::ConnectorState state)
        {
            if (state == sl::CHANNEL_GRANTED)
                mGranted.push_back(channel);
        }
        std::vector<int> mGranted;
    } recorder;
    mServer->getOnChangedRouteEvent().connect(&recorder, &GrantRecorder::changed);
    registers(0, "p/");
    EXPECT_TRUE(recorder.mGranted.empty());
    answers(0, hx::NoError);
    // The exact comparison also fails if the grant is reported twice.
    EXPECT_EQ(recorder.mGranted, (std::vector<int> { id(0) }));
}

TEST_F(Registration, ANameAnotherChannelUsesIsRefusedAndChangesNothing)
{
    grant(0, "p/");
    registers(1, "p/");
    EXPECT_EQ(sent(1, "OnRegistrationResponse", std::to_string(int(hx::sl_RpcServerNameAlreadyInUse))), 1);
    // A refused registration leaves no description behind, not even an incomplete one, and "p/"
    // still leads to channel 0.
    EXPECT_FALSE(mNames->getChannelDescr(id(1)));
    EXPECT_EQ(mNames->ResolveChannel("p/x"), id(0));
    // Only other channels' names conflict: our own is a name like any other.
    registers(2, "home/");
    EXPECT_EQ(sent(2, "OnRegistrationResponse", std::to_string(int(hx::sl_RpcServerNameAlreadyInUse))), 0);
    EXPECT_EQ(sent(2, "OnRegistrationResponse", "home/"), 1);
}

TEST_F(Registration, AnAnswerBeforeTheRegistrationWaitsForTheName)
{
    // The yes alone already creates a description, with an empty peer name, which is why the
    // channel is not granted yet.
    answers(0, hx::NoError);
    SmartPtr<NameResolution::ChannelDescription> description = mNames->getChannelDescr(id(0));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->mPeerName, "");
    EXPECT_FALSE(mNames->isChannelGranted(id(0)));
    registers(0, "p/");
    // The registration must fill in the description that the answer made; a fresh one would lose
    // the yes.
    EXPECT_EQ(mNames->getChannelDescr(id(0)), description);
    EXPECT_TRUE(mNames->isChannelGranted(id(0)));
    EXPECT_EQ(mNames->ResolveChannel("p/x"), id(0));
}

TEST_F(Registration, ARemovedChannelIsForgotten)
{
    grant(0, "p/");
    // Held across the removal, so that the checks can see the removed description itself being
    // reset to channel -2 and no longer complete.
    SmartPtr<NameResolution::ChannelDescription> description = mNames->getChannelDescr(id(0));
    mNames->OnRemovingChannel(id(0));
    EXPECT_FALSE(mNames->isChannelGranted(id(0)));
    EXPECT_EQ(mNames->ResolveChannel(id(0)), "");
    EXPECT_EQ(mNames->ResolveChannel("p/y"), -2);
    EXPECT_EQ(description->mChannel, -2);
    EXPECT_FALSE(description->isComplete());
}

TEST_F(Registration, PathsResolveToUsAPeerOrNobody)
{
    grant(0, "p/");
    struct Case {
        char const* path;
        int channel; // -3 us, -2 nobody, 0 channel 0
    };
    // Real channel ids are known only at run time, so 0 is swapped for id(0) and the negative
    // results are compared as they stand. The first name decides: "p/q/y" goes to p whatever
    // follows, and a path without a slash, such as "obj", is ours.
    for (Case const& c : {
             Case { "home/y", -3 },
             Case { "", -3 },
             Case { "obj", -3 },
             Case { "p/y", 0 },
             Case { "p/q/y", 0 },
             Case { "z/y", -2 },
         })
        EXPECT_EQ(mNames->ResolveChannel(c.path), c.channel == 0 ? id(0) : c.channel) << c.path;
}

TEST_F(Registration, ARefusedNameIsReplacedAndRegisteredOnEveryChannel)
{
    // Channel 1 is granted under the old name first, so the loop below also shows that a finished
    // registration is told the new name.
    grant(1, "q/");
    answers(0, hx::sl_RpcServerNameAlreadyInUse);
    std::string const renamed = mNames->getNetworkAddress();
    EXPECT_NE(renamed, "home/");
    // rfind with position 0 tests for a prefix: the new name keeps "home_" in front and the slash
    // at the end.
    EXPECT_EQ(renamed.rfind("home_", 0), 0u) << renamed;
    EXPECT_EQ(renamed.back(), '/');
    EXPECT_EQ(mServer->getNetworkAddress(), renamed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent(i, "OnRegistrationEvent", renamed), 1) << i;
    // An answer to the old name comes too late to count.
    answers(0, hx::NoError, "home/");
    EXPECT_FALSE(mNames->isChannelGranted(id(0)));
    // The refusal does not spoil the channel: a name and a yes after the rename still grant it.
    registers(0, "p/");
    answers(0, hx::NoError);
    EXPECT_TRUE(mNames->isChannelGranted(id(0)));
}

TEST_F(Registration, RenamesAlwaysMakeANewNameAndStopAtTheLimit)
{
    // The set starts with the original name, so a rename that falls back to it fails the insert
    // just like a repeated one.
    std::set<std::string> names { mNames->getNetworkAddress() };
    for (unsigned i = 0; i < NameResolution::cMaxRenames; ++i) {
        answers(0, hx::sl_RpcServerNameAlreadyInUse);
        EXPECT_TRUE(names.insert(mNames->getNetworkAddress()).second) << mNames->getNetworkAddress();
    }
    std::string const last = mNames->getNetworkAddress();
    // Counted on channel 1 although the refusals arrive on channel 0, because a rename is
    // announced on the other channels too. One refusal beyond cMaxRenames must leave both the name
    // and this count as they are.
    int const registrations = sent(1, "OnRegistrationEvent");
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] { answers(0, hx::sl_RpcServerNameAlreadyInUse); });
    EXPECT_EQ(mNames->getNetworkAddress(), last);
    EXPECT_EQ(sent(1, "OnRegistrationEvent"), registrations);
    EXPECT_NE(log.find("no new name after"), std::string::npos) << log;
}

TEST(RenameStep, NeverZero)
{
    struct Case {
        uint64_t microseconds;
        uint32_t step;
    };
    // The expected steps fit a remainder by 255 with 0 raised to 1: 300 gives 45 and 256 gives 1,
    // while 0, 255 and 255 * 1000003 leave no remainder and must still give 1.
    for (Case const& c : {
             Case { 0, 1 },
             Case { 255, 1 },
             Case { 255 * 1000003ull, 1 },
             Case { 1, 1 },
             Case { 254, 254 },
             Case { 256, 1 },
             Case { 300, 45 },
         })
        EXPECT_EQ(NameResolution::renameStep(c.microseconds), c.step) << c.microseconds;
}

TEST_F(RootRegistration, ARootAnnouncesItselfOnceAndKeepsItsNameWhenRefused)
{
    // A peer's name alone draws no announcement from a root; it follows once the channel is
    // granted, and registering again does not repeat it.
    registers(0, "n/");
    EXPECT_EQ(sent(0, "OnRegistrationEvent"), 0);
    answers(0, hx::NoError);
    EXPECT_TRUE(mNames->isChannelGranted(id(0)));
    EXPECT_EQ(sent(0, "OnRegistrationEvent", "true"), 1);
    registers(0, "n/");
    EXPECT_EQ(sent(0, "OnRegistrationEvent", "true"), 1);

    // Where another server would take a new name and register again, the root stays "home/" and
    // sends nothing.
    answers(1, hx::sl_RpcServerNameAlreadyInUse);
    EXPECT_EQ(mNames->getNetworkAddress(), "home/");
    EXPECT_EQ(sent(1, "OnRegistrationEvent"), 0);
}
