#include "DomainObjects.h"

#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::service::DO_Repository;
using application::service::LocalDO_Repository;
using namespace application::test;
// Not the settings interface of the domain model, which a unity batch may see as well.
using application::test::Configuration;
using Events = std::vector<std::string>;

struct LocalDO_RepositoryTest : testing::Test, RecordingEvents {
    LocalDO_RepositoryTest()
    {
        repository->creator().registerType<application::test::TaskList>();
        repository->creator().registerType<Configuration>();
        repository->creator().registerType<Resource>();
        repository->creator().registerType<Role>();
        repository->creator().registerType<Pair>();
    }
    SmartPtr<DomainObject> named(std::string const& identity)
    {
        SmartPtr<DomainObject> object = repository->resolve("TaskList");
        object->setIdentity(identity);
        return object;
    }
    // The pointers this repository hands on to the objects it makes.
    service::ServiceRepository services;
    std::unique_ptr<DO_Repository> facade { DO_Repository::createIsolated_Repository(&services) };
    std::unique_ptr<LocalDO_Repository> repository = std::make_unique<LocalDO_Repository>(facade.get(), &services);
};

TEST_F(LocalDO_RepositoryTest, InstanceMakesOneObjectAndRunsItsHookOnce)
{
    SmartPtr<DomainObject> const first = repository->instance("TaskList");
    SmartPtr<DomainObject> const second = repository->instance("TaskList");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(events, Events { "created TaskList" });
    EXPECT_EQ(first->getIdentity(), "TaskList");
    EXPECT_EQ(first->services(), &services);
    EXPECT_EQ(first->repository(), facade.get());
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(repository->isCached("TaskList"));
}

// Asks for its own type from inside its hook, as objects that reach each other do.
inline constexpr char cSelfSeeking[] = "SelfSeeking";
class SelfSeeking : public Recorded<cSelfSeeking> {
public:
    void onCreationDone() override
    {
        found = repository->instance("SelfSeeking");
        Recorded::onCreationDone();
    }
    static inline LocalDO_Repository* repository = nullptr;
    SmartPtr<DomainObject> found;
};

TEST_F(LocalDO_RepositoryTest, ARequestFromInsideTheHookGetsTheSameObject)
{
    repository->creator().registerType<SelfSeeking>();
    SelfSeeking::repository = repository.get();
    SmartPtr<DomainObject> const made = repository->instance("SelfSeeking");
    ASSERT_TRUE(made);
    EXPECT_TRUE(static_cast<SelfSeeking*>(made.get())->found == made);
    EXPECT_EQ(events, Events { "created SelfSeeking" });
    // The object holds itself; let it go before the repository does.
    static_cast<SelfSeeking*>(made.get())->found.reset();
    SelfSeeking::repository = nullptr;
}

TEST_F(LocalDO_RepositoryTest, UnknownTypeGivesNothingAndCachesNothing)
{
    char const* const unknown[] = { "Tasklist", "TaskList ", "Unregistered" };
    for (char const* name : unknown) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(repository->instance(name).isNull());
        EXPECT_TRUE(repository->resolve(name).isNull());
        EXPECT_FALSE(repository->isCached(name));
    }
    EXPECT_TRUE(events.empty());
    auto const all = repository->find(std::deque<Identity> { Identity(std::string("Unregistered")) });
    EXPECT_TRUE(all->empty());
}

TEST_F(LocalDO_RepositoryTest, CreatedObjectsAreConfiguredAnnouncedAndNotCached)
{
    SmartPtr<DomainObject> const role = repository->create<Role>(5, std::string("service"));
    SmartPtr<DomainObject> const pair = repository->create_w_name<Pair>("Pair~1", 7, std::string("x"));
    SmartPtr<DomainObject> const plain = repository->create_w_name<application::test::TaskList>("Tasks~a");
    ASSERT_TRUE(role);
    ASSERT_TRUE(pair);
    ASSERT_TRUE(plain);
    EXPECT_EQ(events,
        (Events { "role 5 as ProductRole", "privilege service", "created ProductRole", "pair 7 x as Pair~1",
            "created Pair~1", "created Tasks~a" }));
    EXPECT_EQ(pair->services(), &services);
    EXPECT_EQ(pair->repository(), facade.get());
    EXPECT_TRUE(repository->find("ProductRole").isNull());
    EXPECT_TRUE(repository->find("Pair~1").isNull());

    EXPECT_TRUE(repository->add(role) == role);
    EXPECT_TRUE(repository->find("ProductRole") == role);
    EXPECT_TRUE(repository->instance("ProductRole") == role);
    EXPECT_EQ(events.size(), 6u) << "instance made a second role";
}

TEST_F(LocalDO_RepositoryTest, CreateOfAnUnknownTypeGivesNothing)
{
    LocalDO_Repository bare(facade.get(), &services);
    EXPECT_TRUE(bare.create<Role>(1, std::string("x")).isNull());
    EXPECT_TRUE(bare.create_w_name<application::test::TaskList>("Tasks~a").isNull());
    EXPECT_TRUE(events.empty());
}

TEST_F(LocalDO_RepositoryTest, ReplacedEntriesStayInTheListAndShutDownInEntryOrder)
{
    SmartPtr<DomainObject> const first = named("X");
    SmartPtr<DomainObject> const second = named("X");
    SmartPtr<DomainObject> const other = named("Y");
    repository->addToCache(first);
    repository->addToCache(other);
    repository->addToCache(second);
    repository->addToCache(first);
    repository->addToCache(SmartPtr<DomainObject>());
    EXPECT_TRUE(repository->find("X") == first);
    repository->shutdown();
    EXPECT_EQ(events, (Events { "shutdown X", "shutdown Y", "shutdown X", "shutdown X" }));
    EXPECT_FALSE(repository->isCached("X"));
    EXPECT_FALSE(repository->isCached("Y"));
    // Emptied: a later shutdown has nobody to tell.
    events.clear();
    repository->shutdown();
    EXPECT_TRUE(events.empty());
}

TEST_F(LocalDO_RepositoryTest, DestructionShutsDownLikeShutdown)
{
    SmartPtr<DomainObject> const configuration = repository->instance("Configuration");
    SmartPtr<DomainObject> const tasks = repository->instance("TaskList");
    repository->add(configuration);
    events.clear();
    repository.reset();
    EXPECT_EQ(events, (Events { "shutdown Configuration", "shutdown TaskList", "shutdown Configuration" }));
    EXPECT_EQ(configuration->getRefCount(), 1);
}

TEST_F(LocalDO_RepositoryTest, FindOfManyGivesEachCachedObjectOnceInByteOrder)
{
    SmartPtr<DomainObject> const a = named("A");
    SmartPtr<DomainObject> const b = named("B");
    SmartPtr<DomainObject> const lower = named("a");
    repository->add(b);
    repository->add(a);
    repository->add(lower);
    auto const found = repository->find(std::deque<Identity> { Identity(std::string("B")), Identity(std::string("A")),
        Identity(std::string("B")), Identity(std::string("C")) });
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_TRUE((*found)[0] == a);
    EXPECT_TRUE((*found)[1] == b);

    auto const mixed
        = repository->find(std::deque<Identity> { Identity(std::string("a")), Identity(std::string("B")) });
    ASSERT_EQ(mixed->size(), 2u);
    EXPECT_TRUE((*mixed)[0] == b) << "upper case sorts first";
    EXPECT_TRUE((*mixed)[1] == lower);

    EXPECT_TRUE(repository->find(std::deque<Identity>())->empty());
}

TEST_F(LocalDO_RepositoryTest, RemoveRunsTheHookAndDropsOneEntry)
{
    SmartPtr<DomainObject> const first = named("X");
    SmartPtr<DomainObject> const second = named("X");
    repository->add(first);
    repository->add(second);
    repository->remove(second);
    EXPECT_EQ(events, Events { "shutdown X" });
    EXPECT_FALSE(repository->isCached("X"));
    EXPECT_EQ(second->getRefCount(), 1);
    // `first` lost its entry to `second` but is still in the list.
    EXPECT_EQ(first->getRefCount(), 2);
    events.clear();
    repository->shutdown();
    EXPECT_EQ(events, Events { "shutdown X" });
}

TEST_F(LocalDO_RepositoryTest, RemovingAnObjectNeverEnteredErasesOnlyTheEntryUnderItsIdentity)
{
    SmartPtr<DomainObject> const cached = named("X");
    SmartPtr<DomainObject> const stranger = named("X");
    repository->add(cached);
    repository->removeFromCache(stranger);
    EXPECT_FALSE(repository->isCached("X"));
    EXPECT_EQ(cached->getRefCount(), 2) << "the list keeps its element";
    EXPECT_EQ(stranger->getRefCount(), 1);
}

TEST_F(LocalDO_RepositoryTest, CleanUpDropsOnlyCurrentResourcesNobodyElseHolds)
{
    {
        SmartPtr<DomainObject> resource = repository->create_w_name<Resource>("Resource~unheld");
        repository->add(resource);
    }
    SmartPtr<DomainObject> const viewed = repository->create_w_name<Resource>("Resource~viewed");
    repository->add(viewed);
    {
        SmartPtr<DomainObject> twice = repository->create_w_name<Resource>("Resource~twice");
        repository->add(twice);
        repository->add(twice);
    }
    SmartPtr<DomainObject> const local = repository->instance("TaskList");
    {
        SmartPtr<DomainObject> unheldLocal = repository->create_w_name<application::test::TaskList>("Tasks~unheld");
        repository->add(unheldLocal);
    }
    events.clear();
    ASSERT_EQ(Resource::alive, 3);

    repository->cleanUpCache();
    EXPECT_EQ(events, Events { "shutdown Resource~unheld" });
    EXPECT_EQ(Resource::alive, 2);
    EXPECT_FALSE(repository->isCached("Resource~unheld"));
    EXPECT_TRUE(repository->isCached("Resource~viewed"));
    EXPECT_TRUE(repository->isCached("Resource~twice"));
    EXPECT_TRUE(repository->isCached("TaskList"));
    EXPECT_TRUE(repository->isCached("Tasks~unheld"));
    EXPECT_EQ(viewed->getRefCount(), 3);
}

TEST_F(LocalDO_RepositoryTest, ACurrentResourceStaysUntilTheViewLetsItGo)
{
    SmartPtr<DomainObject> view = repository->create_w_name<Resource>("Resource~r");
    repository->add(view);
    events.clear();
    repository->cleanUpCache();
    EXPECT_TRUE(events.empty());
    view.reset();
    repository->cleanUpCache();
    EXPECT_EQ(events, Events { "shutdown Resource~r" });
    EXPECT_FALSE(repository->isCached("Resource~r"));
}

TEST_F(LocalDO_RepositoryTest, FireCreationDoneEventIgnoresAnEmptyReference)
{
    repository->fireCreationDoneEvent(SmartPtr<DomainObject>());
    SmartPtr<DomainObject> const object = named("Z");
    repository->fireCreationDoneEvent(object);
    EXPECT_EQ(events, Events { "created Z" });
}

} // namespace
