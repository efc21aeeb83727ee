// Routes to root servers: a server "home" with three recording channels whose peers register and
// announce routes as their messages would; and the per-channel path choices on their own.
#include "NamesOnRecordedChannels.h"
#include "RpcTestSupport.h"

#include "hx_test/LogCapture.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using rpc_test::CaptureConnector;
using rpc_test::FromChannel;
using sl::NameResolution;
using sl::RPC_Server;
using RouteDescription = NameResolution::ChannelDescription;

namespace {

class RootRoutes : public rpc_test::NamesOnRecordedChannels {
protected:
    explicit RootRoutes(bool leaf = false)
        : NamesOnRecordedChannels(false, leaf)
    {
        mNames->mUpdateRootServerEvent.connect(this, &RootRoutes::rootChanged);
    }
    ~RootRoutes() override { mNames->mUpdateRootServerEvent.disconnect(this, &RootRoutes::rootChanged); }

    void update(int i, std::vector<std::string> const& prefixes, NameResolution::RouteList const& routes)
    {
        FromChannel from(id(i));
        mNames->OnUpdateRouteEvent(prefixes, routes);
    }
    // The route updates channel i received, each as its message text.
    std::vector<std::string> updates(int i) const
    {
        std::vector<std::string> found;
        for (std::string const& event : mChannels[size_t(i)]->events())
            if (event.find("foo=\"OnUpdateRouteEvent\"") != std::string::npos)
                found.push_back(event);
        return found;
    }
    void clearChannels()
    {
        for (auto& channel : mChannels)
            channel->clear();
    }
    std::vector<std::string> keys(int i) const
    {
        std::vector<std::string> found;
        for (auto const& [key, active] : mNames->getChannelDescr(id(i))->mRoutes)
            found.push_back(key + (active ? "" : " (inactive)"));
        return found;
    }
    void rootChanged(NameResolution const*) { ++mRootChanges; }

    int mRootChanges = 0;
};

class LeafRootRoutes : public RootRoutes {
protected:
    LeafRootRoutes()
        : RootRoutes(true)
    {
    }
};

// Whether `first` occurs in `text` before `second`.
bool routesInOrder(std::string const& text, std::string const& first, std::string const& second)
{
    size_t a = text.find(first);
    size_t b = text.find(second);
    return a != std::string::npos && b != std::string::npos && a < b;
}

} // namespace

TEST_F(RootRoutes, ARootPeerBecomesTheDefaultRootPathAndIsAnnouncedDownstream)
{
    grant(1, "d/");
    clearChannels();
    grant(0, "r/", true);
    EXPECT_EQ(mNames->getChannelDescr(id(0))->mRootPath, "r/");
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "r/");
    EXPECT_EQ(mServer->getRootRpcServerNetworkAddress(), "r/");
    EXPECT_EQ(mServer->getRootRpcServerName(), "r/");
    EXPECT_EQ(mRootChanges, 1);
    // The downstream neighbour learns the new root; the root itself is not told of itself.
    ASSERT_EQ(updates(1).size(), 1u);
    EXPECT_NE(updates(1)[0].find("r/"), std::string::npos) << updates(1)[0];
    EXPECT_TRUE(updates(0).empty());
    // A neighbouring root is never beaten.
    grant(2, "s/", true);
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "r/");
    EXPECT_EQ(mRootChanges, 1);
}

TEST_F(RootRoutes, ANewDownstreamNeighbourGetsEveryKnownWayToARoot)
{
    grant(0, "p/");
    update(0, { "", "" }, { { "r1/", true }, { "x/r2/", true } });
    clearChannels();
    grant(1, "d/");
    ASSERT_EQ(updates(1).size(), 1u);
    EXPECT_TRUE(routesInOrder(updates(1)[0], "p/r1/", "p/x/r2/")) << updates(1)[0];
}

TEST_F(RootRoutes, AnAnnouncementIsAddedAndPassedOnMadeAbsolute)
{
    grant(1, "q/");
    grant(0, "p/");
    clearChannels();
    update(0, { "", "" }, { { "r1/", true }, { "x/r2/", true } });
    EXPECT_EQ(keys(0), (std::vector<std::string> { "r1/", "x/r2/" }));
    EXPECT_EQ(mNames->getChannelDescr(id(0))->mRootPath, "p/r1/");
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "p/r1/");
    EXPECT_EQ(mNames->getRootRpcServerName(), "r1/");
    // Passed on in reverse order, to every route subscriber but the sender.
    ASSERT_EQ(updates(1).size(), 1u);
    EXPECT_TRUE(routesInOrder(updates(1)[0], "p/x/r2/", "p/r1/")) << updates(1)[0];
    EXPECT_TRUE(updates(0).empty());
    EXPECT_EQ(mNames->retrievePath2NearestRootNode("p/"), "r1/");
    EXPECT_EQ(mNames->FindRootNode("r2/"), "x/r2/");
}

TEST_F(RootRoutes, PrefixesRemoveOrRenameTheRoutesUnderThem)
{
    grant(1, "q/");
    grant(0, "p/");
    update(0, { "", "", "" }, { { "r1/", true }, { "r1/r3/", true }, { "x/r2/", true } });
    clearChannels();
    update(0, { "r1/" }, { { "", false } });
    EXPECT_EQ(keys(0), (std::vector<std::string> { "x/r2/" }));
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "p/x/r2/");
    ASSERT_EQ(updates(1).size(), 1u);
    EXPECT_NE(updates(1)[0].find("p/r1/"), std::string::npos) << updates(1)[0];

    update(0, { "x/" }, { { "y/", false } });
    EXPECT_EQ(keys(0), (std::vector<std::string> { "y/r2/ (inactive)" }));
    // An inactive route is never chosen.
    EXPECT_EQ(mNames->getChannelDescr(id(0))->mRootPath, "");
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "");
}

TEST_F(RootRoutes, OfEqualHopCountsTheFirstDefaultStaysAndARemovedOneIsReplaced)
{
    grant(2, "d/");
    grant(0, "a/", true);
    grant(1, "b/", true);
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "a/");
    clearChannels();
    mNames->OnRemovingChannel(id(0));
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "b/");
    EXPECT_EQ(mRootChanges, 2);
    // The route subscribers are told the way through a/ is gone.
    ASSERT_EQ(updates(2).size(), 1u);
    EXPECT_NE(updates(2)[0].find("a/"), std::string::npos) << updates(2)[0];
}

TEST_F(RootRoutes, UpdatesFromAnUnknownChannelOrUnpairedAreDropped)
{
    grant(0, "p/");
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] { update(1, { "" }, { { "r/", true } }); });
    EXPECT_NE(log.find("received an OnUpdateRouteEvent for unsynchronized channel " + std::to_string(id(1))),
        std::string::npos)
        << log;
    log = hx::test::LogCapture::loggedBy([&] { update(0, { "", "" }, { { "r/", true } }); });
    EXPECT_NE(log.find("with 2 prefixes for 1 routes"), std::string::npos) << log;
    EXPECT_TRUE(keys(0).empty());
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "");
}

TEST_F(LeafRootRoutes, ALeafFollowsRoutesButPassesNothingOn)
{
    grant(1, "q/");
    grant(0, "p/");
    clearChannels();
    update(0, { "" }, { { "r/", true } });
    EXPECT_EQ(mNames->getRootRpcServerNetworkAddress(), "p/r/");
    grant(2, "d/");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(updates(i).empty()) << i;
}

TEST_F(RootRoutes, WeakReferencesBecomePathsReachableFromHere)
{
    grant(0, "r/", true);
    struct Case {
        char const* resourcePath;
        char const* path;
        sl::BehaviourTraitsConstants kind;
    };
    for (Case const& c : {
             Case { "obj", "obj", sl::IS_SERVER },
             Case { "r/home/obj", "obj", sl::IS_SERVER },
             Case { "home/x/obj", "x/obj", sl::IS_CLIENT },
             Case { "r/x/obj", "r/x/obj", sl::IS_CLIENT },
             Case { "r/obj", "r/obj", sl::IS_CLIENT },
             Case { "q/x/obj", "obj", sl::IS_UNKNOWN },
         }) {
        SmartPtr<sl::presentation::WeakReferenceData> ref(new sl::presentation::WeakReferenceData());
        ref->mResourcePath = c.resourcePath;
        sl::BehaviourTraitsConstants kind = sl::IS_UNINITIALIZED;
        EXPECT_EQ(mNames->ResolveWeakReference(&kind, ref), c.path) << c.resourcePath;
        EXPECT_EQ(kind, c.kind) << c.resourcePath;
        EXPECT_EQ(mNames->ResolveWeakReference(nullptr, *ref), c.path) << c.resourcePath;
    }
    sl::BehaviourTraitsConstants kind = sl::IS_SERVER;
    EXPECT_EQ(mNames->ResolveWeakReference(&kind, SmartPtr<sl::presentation::WeakReferenceData>()), "");
    EXPECT_EQ(kind, sl::IS_UNKNOWN);
}

TEST(ChannelDescription, TheShortestActiveRouteIsTheRootPath)
{
    struct Case {
        char const* what;
        bool peerIsRoot;
        RouteDescription::Routes routes;
        char const* rootPath;
    };
    for (Case const& c : {
             Case { "nothing", false, {}, "" },
             Case { "a root peer without routes", true, {}, "p/" },
             Case { "the first route replaces the peer", true, { { "a/b/", true } }, "p/a/b/" },
             Case { "fewer hops win", false, { { "a/b/", true }, { "c/", true } }, "p/c/" },
             Case { "on a tie the first in key order", false, { { "b/", true }, { "a/", true } }, "p/a/" },
             Case { "inactive routes are skipped", false, { { "a/", false }, { "b/c/", true } }, "p/b/c/" },
         }) {
        RouteDescription d("p/", c.peerIsRoot, 4);
        d.mRoutes = c.routes;
        d.UpdateShortestRootPath();
        EXPECT_EQ(d.mRootPath, c.rootPath) << c.what;
    }
}

TEST(ChannelDescription, ConnectionsToATarget)
{
    RouteDescription hub("h/", false, 1);
    hub.mRoutes = { { "r/", true }, { "x/q/", false }, { "y/q/", true } };
    hub.UpdateShortestRootPath();
    RouteDescription root("r/", true, 2);
    root.mRoutes = { { "z/q/", false } };
    root.mRootPath = "r/";
    struct Case {
        RouteDescription const* d;
        char const* target;
        bool activeOnly;
        std::pair<std::string, bool> connection;
    };
    for (Case const& c : {
             Case { &hub, "r/", true, { "h/r/", true } },
             Case { &hub, "q/", true, { "y/q/", true } },
             Case { &hub, "q/", false, { "x/q/", false } },
             Case { &hub, "h/", true, { "", false } }, // a non-root peer is no target when active only
             Case { &hub, "h/", false, { "h/", false } },
             Case { &root, "r/", true, { "r/", true } },
             Case { &root, "q/", true, { "", false } },
             Case { &root, "q/", false, { "z/q/", false } },
             Case { &hub, "none/", false, { "", false } },
         })
        EXPECT_EQ(c.d->RetrieveConnectionTo(c.target, c.activeOnly), c.connection)
            << c.d->mPeerName << " " << c.target << " " << c.activeOnly;
    EXPECT_EQ(hub.retrievePath2NearestRootNode("h/"), "r/");
    EXPECT_EQ(hub.retrievePath2NearestRootNode("w/"), "");
}
