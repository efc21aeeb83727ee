/*
 * Pins down what a domain object answers before a repository has configured it, and how its hooks
 * change its state. A table runs the same checks over the bare base, the traits of four behaviours
 * and a concrete class. The last test covers the joiner that waits for several look-ups before it
 * reports success.
 */
#include "DomainObjects.h"

#include "domainmodel/DomainObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using application::dm::DomainObject;
using application::dm::DomainObjectBehaviour;
using application::dm::DomainObjectTraits;

// Holds a function pointer rather than an object, so the loop makes each object under its own
// trace and drops it before the next row.
struct KindRow {
    char const* what;
    std::unique_ptr<DomainObject> (*make)();
    DomainObjectBehaviour behaviour;
    std::string type;
};

template <class T> std::unique_ptr<DomainObject> make()
{
    return std::make_unique<T>();
}

TEST(DomainObject, KindTypeAndIdentityOfNewObjects)
{
    KindRow const rows[] = {
        { "bare base", &make<DomainObject>, DomainObjectBehaviour::None, "unknown type" },
        { "local traits", &make<DomainObjectTraits<DomainObjectBehaviour::LocalObject>>,
            DomainObjectBehaviour::LocalObject, "DomainObjectTraits" },
        { "current resource traits", &make<DomainObjectTraits<DomainObjectBehaviour::CurrentResource>>,
            DomainObjectBehaviour::CurrentResource, "DomainObjectTraits" },
        { "server traits", &make<DomainObjectTraits<DomainObjectBehaviour::ServerObject>>,
            DomainObjectBehaviour::ServerObject, "DomainObjectTraits" },
        { "distributed traits", &make<DomainObjectTraits<DomainObjectBehaviour::DistributedObject>>,
            DomainObjectBehaviour::DistributedObject, "DomainObjectTraits" },
        { "concrete class", &make<application::test::TaskList>, DomainObjectBehaviour::LocalObject, "TaskList" },
    };
    for (KindRow const& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<DomainObject> object = row.make();
        EXPECT_EQ(object->getBehaviour(), row.behaviour);
        EXPECT_EQ(object->getType(), row.type);
        EXPECT_EQ(object->getIdentity(), "unknown");
        // The pointer is to a non-const object, which selects the non-const overload: empty even
        // for the traits classes, whose const overload answers "1.0".
        EXPECT_EQ(object->getVersion(), "");
        EXPECT_EQ(object->services(), nullptr);
        EXPECT_EQ(object->repository(), nullptr);
        EXPECT_FALSE(object->isActive());
    }
    EXPECT_EQ(DomainObject::behaviour(), DomainObjectBehaviour::None);
    EXPECT_EQ(DomainObject::type(), "unknown type");
}

// Two overloads differ in constness alone. Calling getVersion on a plain User gives "", while the
// same call through as_const gives "1.5", so code that wants the type's version must go through a
// const reference.
TEST(DomainObject, OnlyTheConstantVersionOfATraitsClassNamesTheTypeVersion)
{
    DomainObjectTraits<DomainObjectBehaviour::LocalObject> traits;
    application::test::User user;
    EXPECT_EQ(traits.getVersion(), "");
    EXPECT_EQ(std::as_const(traits).getVersion(), "1.0");
    EXPECT_EQ(user.getVersion(), "");
    EXPECT_EQ(std::as_const(user).getVersion(), "1.5");
    EXPECT_EQ(static_cast<DomainObject&>(user).getVersion(), "");
}

// Active means that creation is done and shutdown has not begun. An identity alone does not
// activate the object.
TEST(DomainObject, ActiveFromCreationDoneUntilShutdownBegin)
{
    application::test::TaskList object;
    object.setIdentity("TaskList");
    EXPECT_EQ(object.getIdentity(), "TaskList");
    EXPECT_FALSE(object.isActive());
    object.onCreationDone();
    EXPECT_TRUE(object.isCreationDone());
    EXPECT_TRUE(object.isActive());
    object.onShutdownBegin();
    EXPECT_TRUE(object.isShutdownBegun());
    EXPECT_FALSE(object.isActive());
}

// The joiner of look-ups that deliver domain objects reports once all have delivered.
TEST(DomainObject, SyncCallbacksJoinDeliveriesOfDomainObjects)
{
    // Counts the calls instead of setting a flag, so that a second report would show.
    int successes = 0;
    std::vector<std::string> seen;
    auto joiner = SmartPtr<application::dm::SyncDO_Callbacks>(new application::dm::SyncDO_Callbacks(
        [&] { ++successes; }, [](hx::ErrorID) { ADD_FAILURE() << "no failure expected"; }));
    auto first = joiner->bindSuccess([&](SmartPtr<DomainObject> found) { seen.push_back(found->getIdentity()); });
    auto second = joiner->bindSuccess([&](SmartPtr<DomainObject> found) { seen.push_back(found->getIdentity()); });
    // Each look-up has its failure side too.
    joiner->bindError();
    // The returned failure callbacks are dropped unused, and success must still arrive after the
    // two deliveries.
    joiner->bindError();
    // From here on the test holds no reference of its own; the bound callbacks have to keep the
    // joiner usable.
    joiner.reset();
    SmartPtr<DomainObject> a(new application::test::TaskList);
    a->setIdentity("A");
    SmartPtr<DomainObject> b(new application::test::TaskList);
    b->setIdentity("B");
    // Delivered in the reverse of the binding order. Each object reaches its own callback at once,
    // hence "B" before "A", while the joint success waits for the second delivery.
    second(b);
    EXPECT_EQ(successes, 0);
    first(a);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(seen, (std::vector<std::string> { "B", "A" }));
}

} // namespace
