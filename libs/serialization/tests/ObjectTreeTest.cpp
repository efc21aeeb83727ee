#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "presentation/RPC_Server.h"
#include "presentation/SerializableObjectInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rpc_test::CaptureConnector;
using sl::RPC_Server;
using sl::SerializableObjectInfo;
using test_classes::Box;
using test_classes::Calc;

namespace {

using InfoNode = SmartPtr<SerializableObjectInfo>;

using rpc_test::keys;

// An object with the given owned children.
SmartPtr<Calc> owning(std::string const& name, std::vector<SmartPtr<Box>> const& children)
{
    SmartPtr<Calc> owner(new Calc(name));
    for (SmartPtr<Box> const& child : children) {
        child->setRootObj(owner.get());
        owner->RegisterChild(child.get());
    }
    return owner;
}

} // namespace

TEST(ObjectTree, ANodeDescribesItsObjectAndEverythingItOwns)
{
    SmartPtr<Box> left(new Box("left"));
    SmartPtr<Box> right(new Box("right"));
    SmartPtr<Calc> owner = owning("owner", { left, right });
    InfoNode node = SerializableObjectInfo::Create(owner.get());
    ASSERT_TRUE(node->mTypeDescr);
    EXPECT_EQ(node->mTypeDescr->mName, "owner");
    EXPECT_EQ(node->mTypeDescr->mType->mXmlName, "Calc");
    EXPECT_EQ(keys(*node), (std::vector<std::string> { "left", "right" }));
    InfoNode leftNode = node->mChilds["left"];
    EXPECT_EQ(leftNode->mTypeDescr->mName, "left");
    EXPECT_TRUE(leftNode->mChilds.empty());
    // The children's nodes belong to their parent's node; nodes are named afresh.
    EXPECT_EQ(leftNode->getRootObj(), node.get());
    EXPECT_NE(leftNode->getInstanceName(), "left");
    EXPECT_FALSE(node->mFooStatistic.size());

    InfoNode none = SerializableObjectInfo::Create(nullptr);
    EXPECT_FALSE(none->mTypeDescr);
    EXPECT_TRUE(none->mChilds.empty());
}

TEST(ObjectTree, FindPrefersOwnChildrenThenSearchesSubtreesInKeyOrder)
{
    // root: a -> {x -> {twice}, y}, b -> {twice}, y: "twice" lies under a and b, "y" under a and the root.
    InfoNode root(new SerializableObjectInfo());
    InfoNode a(new SerializableObjectInfo());
    InfoNode b(new SerializableObjectInfo());
    InfoNode x(new SerializableObjectInfo());
    InfoNode deepTwice(new SerializableObjectInfo());
    InfoNode bTwice(new SerializableObjectInfo());
    InfoNode topY(new SerializableObjectInfo());
    InfoNode aY(new SerializableObjectInfo());
    x->AddInstance("twice", deepTwice);
    a->AddInstance("x", x);
    a->AddInstance("y", aY);
    b->AddInstance("twice", bTwice);
    root->AddInstance("a", a);
    root->AddInstance("b", b);
    root->AddInstance("y", topY);
    EXPECT_EQ(root->Find("y").get(), topY.get()); // own child before a grandchild
    EXPECT_EQ(root->Find("twice").get(), deepTwice.get()); // a's subtree, depth first, before b's
    EXPECT_EQ(b->Find("twice").get(), bTwice.get());
    EXPECT_FALSE(root->Find("nowhere"));
    root->SendUpdate();
    EXPECT_EQ(keys(*root), (std::vector<std::string> { "a", "b", "y" }));
}

TEST(ObjectTree, ChangesApplyAsTheNodeSaysAndAreAlwaysPassedOn)
{
    RPC_Server::Holder server("tree", false, false);
    SmartPtr<CaptureConnector> subscriber(new CaptureConnector());
    sl::SourceSinkConnector::connect(*server.get(), *subscriber);
    InfoNode node(new SerializableObjectInfo());
    node->setUrpPath("node");
    ASSERT_TRUE(server->assignObject(node.get()));
    node->mSubscribtionMatrix.Set(subscriber->connectorId(), sl::SubscribtionStateMatrix::SUBSCRIBER);
    InfoNode first(new SerializableObjectInfo());
    InfoNode second(new SerializableObjectInfo());

    struct Step {
        char const* what;
        std::function<void()> run;
        std::vector<std::string> children;
        char const* method;
    };
    std::vector<Step> const steps {
        { "add", [&] { node->AddInstance("one", first); }, { "one" }, "AddInstance" },
        { "add again", [&] { node->AddInstance("one", second); }, { "one" }, "AddInstance" },
        { "add other", [&] { node->AddInstance("two", second); }, { "one", "two" }, "AddInstance" },
        { "rename absent", [&] { node->RenameInstance("ghost", "three"); }, { "one", "two" }, "RenameInstance" },
        { "rename onto", [&] { node->RenameInstance("one", "two"); }, { "two" }, "RenameInstance" },
        { "remove absent", [&] { node->RemoveInstance("ghost"); }, { "two" }, "RemoveInstance" },
        { "remove", [&] { node->RemoveInstance("two"); }, {}, "RemoveInstance" },
    };
    for (Step const& step : steps) {
        subscriber->clear();
        step.run();
        EXPECT_EQ(keys(*node), step.children) << step.what;
        std::vector<std::string> sent = subscriber->events();
        ASSERT_EQ(sent.size(), 1u) << step.what;
        EXPECT_NE(sent[0].find(std::string("foo=\"") + step.method + "\""), std::string::npos) << sent[0];
        EXPECT_NE(sent[0].find("ref=\"tree/node\""), std::string::npos) << sent[0];
    }
    node->AddInstance("one", first);
    EXPECT_EQ(node->Find("one").get(), first.get()); // the first node kept, then renamed onto "two", went
    node->mTypeDescr = sl::SerializablePropertyInfo::Create(node.get());
    node->Clear();
    EXPECT_TRUE(node->mChilds.empty());
    EXPECT_FALSE(node->mTypeDescr);
    server->removeObject(node.get());
}

TEST(ObjectTree, ANodeOutsideAServerPassesNothingOn)
{
    RPC_Server::Holder server("quiet", false, false);
    SmartPtr<CaptureConnector> subscriber(new CaptureConnector());
    sl::SourceSinkConnector::connect(*server.get(), *subscriber);
    InfoNode loose(new SerializableObjectInfo());
    loose->mSubscribtionMatrix.Set(subscriber->connectorId(), sl::SubscribtionStateMatrix::SUBSCRIBER);
    subscriber->clear();
    loose->AddInstance("one", InfoNode(new SerializableObjectInfo()));
    loose->UpdateXmlContent("<x/>");
    loose->UpdateFooStatistik({ { "one", { 1, 2, 3, 4, 5, 6 } } });
    EXPECT_EQ(keys(*loose), (std::vector<std::string> { "one" }));
    EXPECT_TRUE(loose->mFooStatistic.empty());
    EXPECT_TRUE(subscriber->events().empty());
}
