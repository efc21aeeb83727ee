#include "TestClasses.h"

#include "presentation/ObjectRepository.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

using test_classes::Node;
using test_classes::Remote;

namespace {

template <class T> SmartPtr<T> named(std::string const& path)
{
    SmartPtr<T> object(new T());
    object->setUrpPath(path);
    return object;
}

std::set<std::string> namesOf(sl::ObjectRepository const& repository)
{
    std::set<std::string> names;
    repository.getObjects(names);
    return names;
}

} // namespace

TEST(ObjectRepository, StartsWithTheNullEntry)
{
    sl::ObjectRepository repository;
    EXPECT_EQ(namesOf(repository), (std::set<std::string> { "NULL" }));
    std::ostringstream out;
    out << repository;
    std::string text = out.str();
    EXPECT_NE(text.find(" with 1 objects:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NULL <--> The NullObject\n"), std::string::npos) << text;
    EXPECT_EQ(repository.getXmlTypeOfObject("NULL"), "unknown object");
    EXPECT_EQ(repository.getXmlTypeOfObject("missing"), "unknown object");
}

TEST(ObjectRepository, AssignRefusesTakenNames)
{
    sl::ObjectRepository repository;
    SmartPtr<Remote> first = named<Remote>("a/one");
    SmartPtr<Remote> second = named<Remote>("a/one");
    EXPECT_TRUE(repository.assignObject(first.get()));
    EXPECT_FALSE(repository.assignObject(first.get()));
    EXPECT_FALSE(repository.assignObject(second.get()));
    EXPECT_FALSE(repository.assignObject(nullptr));

    // "NULL" stays blocked through every try (about 100 ms) and nothing changes.
    SmartPtr<Remote> null = named<Remote>("NULL");
    uint64_t start = hx::time::time_ms();
    EXPECT_FALSE(repository.assignObject(null.get()));
    EXPECT_GE(hx::time::time_ms() - start, 100u);
    EXPECT_EQ(namesOf(repository), (std::set<std::string> { "NULL", "a/one" }));
    EXPECT_EQ(repository.getXmlTypeOfObject("a/one"), "Remote");

    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(repository.getIExternizableInstance(hold, "a/one"), first.get());
    EXPECT_EQ(hold.get(), static_cast<hx::smart_ptr::Obj*>(first.get()));
    EXPECT_EQ(repository.getIExternizableInstance(hold, "NULL"), nullptr);
    EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("a/one"), first.get());
}

TEST(ObjectRepository, RemoveByName)
{
    sl::ObjectRepository repository;
    SmartPtr<Remote> object = named<Remote>("x");
    repository.assignObject(object.get());
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(repository.removeObject(hold, "missing"), nullptr);
    EXPECT_EQ(repository.removeObject(hold, "x"), object.get());
    EXPECT_EQ(repository.removeObject(hold, "x"), nullptr);
    EXPECT_EQ(repository.removeObject(hold, "NULL"), nullptr);
    EXPECT_TRUE(namesOf(repository).empty());
    EXPECT_TRUE(repository.empty());
}

TEST(ObjectRepository, Rename)
{
    sl::ObjectRepository repository;
    SmartPtr<Remote> a = named<Remote>("a");
    SmartPtr<Remote> b = named<Remote>("b");
    repository.assignObject(a.get());
    repository.assignObject(b.get());
    EXPECT_FALSE(repository.renameObject("a", "b", a.get()));
    EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("a"), a.get());
    EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("b"), b.get());
    EXPECT_TRUE(repository.renameObject("a", "c", a.get()));
    EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("c"), a.get());
    EXPECT_EQ(namesOf(repository), (std::set<std::string> { "NULL", "b", "c" }));
    // A rename from a name that is not there fails and enters nothing.
    EXPECT_FALSE(repository.renameObject("gone", "d", a.get()));
    EXPECT_EQ(namesOf(repository), (std::set<std::string> { "NULL", "b", "c" }));
}

TEST(ObjectRepository, CreateByType)
{
    sl::ObjectRepository repository;
    SmartPtr<Node> node = named<Node>("n");
    repository.assignObject(node.get());
    sl::LifeCycleCfg config;
    struct Case {
        char const* name;
        sl::TypeInfo const* type;
        hx::ErrorID error;
        bool made;
    };
    for (Case const& c : {
             Case { "n", Remote::getStaticTypeInfo(), hx::NoError, true }, // the live object, whatever its type
             Case { "free", nullptr, hx::sl_UnknownType, false },
             Case { "abstract", test_classes::AbstractRemote::getStaticTypeInfo(), hx::sl_PureVirtualType, false },
             Case { "made", Remote::getStaticTypeInfo(), hx::NoError, true },
         }) {
        hx::smart_ptr::HoldAlive hold;
        hx::ErrorID error = hx::hx_Quit;
        sl::IExternizable* object
            = repository.createIExternizableInstance(hold, c.name, c.type, sl::IS_SERVER, false, config, error);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(object != nullptr, c.made) << c.name;
        EXPECT_EQ(bool(hold), c.made) << c.name;
        if (object) {
            EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck(c.name), object);
        }
    }
    EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("n"), node.get());
    sl::IExternizable* made = repository.getIExternizableInstance_wo_IntegrityCheck("made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getUrpPath(), "made");
    EXPECT_EQ(made->getWorkBehaviour(), sl::IS_SERVER);
    hx::smart_ptr::HoldAlive hold;
    SmartPtr<sl::IExternizable> release(repository.removeObject(hold, "made"));
}

TEST(ObjectRepository, InstancesByType)
{
    sl::ObjectRepository repository;
    SmartPtr<Node> n1 = named<Node>("n1");
    SmartPtr<Node> n2 = named<Node>("n2");
    SmartPtr<Remote> r = named<Remote>("r");
    for (sl::IExternizable* object : std::initializer_list<sl::IExternizable*> { n1.get(), n2.get(), r.get() })
        repository.assignObject(object);

    hx::smart_ptr::HoldAlive hold;
    repository.getInstanceOfType(hold, "Node", 1);
    EXPECT_EQ(hold.get(), static_cast<hx::smart_ptr::Obj*>(n2.get()));
    repository.getInstanceOfType(hold, "Node", 2); // beyond the matches: unchanged
    EXPECT_EQ(hold.get(), static_cast<hx::smart_ptr::Obj*>(n2.get()));

    std::vector<hx::smart_ptr::HoldAlive> holds;
    repository.getInstanceOfType(holds, "Node");
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[0].get(), static_cast<hx::smart_ptr::Obj*>(n1.get()));

    std::set<std::string> names;
    repository.getObjects(names, "IExternizable");
    EXPECT_EQ(names, (std::set<std::string> { "n1", "n2", "r" }));
    repository.getObjects(names, "Remote");
    EXPECT_EQ(names, (std::set<std::string> { "r" }));
}
