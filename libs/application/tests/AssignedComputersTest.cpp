#include "FakeRpcService.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::ComputerIdentity;
using application::dm::ServerDO;
using application::test::FakeRpcService;
using Hierarchy = AssignedComputer::Hierarchy;
using Folders = AssignedComputer::Folders;
using nlohmann::json;

std::string const cMacKey = "AssignedComputer~Computer{TILDE}mac";
std::string const cFolderKey = "HierarchyDirectories~AssignedComputers{TILDE}A1";

TEST(AssignedComputerHierarchy, StartWith)
{
    struct Case {
        Hierarchy path;
        Hierarchy prefix;
        bool starts;
    };
    std::vector<Case> const cases {
        { { "A", "B" }, { "A" }, true },
        { { "A", "B" }, {}, true },
        { {}, {}, true },
        { { "A", "B" }, { "A", "B" }, true },
        { { "A" }, { "A", "B" }, false },
        { { "AB" }, { "A" }, false },
        { { "a/b" }, { "a" }, false },
        { { "" }, {}, true },
        { {}, { "" }, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(json(c.path).dump() + " " + json(c.prefix).dump());
        EXPECT_EQ(c.path.startWith(c.prefix), c.starts);
    }
}

TEST(AssignedComputerHierarchy, OrderIsNameByNameShorterFirst)
{
    std::vector<Hierarchy> const ascending { {}, { "" }, { "A" }, { "A", "B" }, { "A", "C" }, { "AB" }, { "B" },
        { "Z" }, { "a" }, { "\xC3\xA4" } };
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(json(ascending[i]).dump() + " " + json(ascending[j]).dump());
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
            EXPECT_EQ(ascending[i] != ascending[j], i != j);
        }
}

TEST(AssignedComputerHierarchy, ReplaceSwapsTheBeginning)
{
    struct Case {
        Hierarchy path;
        Hierarchy prefix;
        Hierarchy replacement;
        Hierarchy result;
    };
    std::vector<Case> const cases {
        { { "A", "B" }, { "A" }, { "X" }, { "X", "B" } },
        { { "A", "B" }, {}, { "X" }, { "X", "A", "B" } },
        { { "A", "B" }, { "A", "B" }, {}, {} },
        { { "A", "B", "C" }, { "A" }, { "X", "Y" }, { "X", "Y", "B", "C" } },
    };
    for (Case const& c : cases) {
        Hierarchy path = c.path;
        path.replace(c.prefix, c.replacement);
        EXPECT_EQ(path, c.result) << json(c.path).dump();
    }
}

TEST(AssignedComputerPolicy, BitsKeepAtLeastTheDefault)
{
    struct Case {
        char const* what;
        int before;
        std::function<void(AssignedComputer&)> change;
        int after;
    };
    std::vector<Case> const cases {
        { "remove all, then nothing added", 1, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(0, 1); }, 1 },
        { "set below 1 counts as 1", -5, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(16, 0); }, 17 },
        { "set clears, then adds", 21, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(2, 5); }, 18 },
        { "remove may leave 0", 1, [](AssignedComputer& e) { e.removeAnIoDevicePolicy(1); }, 0 },
        { "add on 0", 0, [](AssignedComputer& e) { e.addAnIoDevicePolicy(2); }, 3 },
        { "add below 0", -3, [](AssignedComputer& e) { e.addAnIoDevicePolicy(2); }, 3 },
        { "remove on a negative", -3, [](AssignedComputer& e) { e.removeAnIoDevicePolicy(16); }, 1 },
    };
    for (Case const& c : cases) {
        SmartPtr<AssignedComputer> entry(new AssignedComputer());
        entry->mIoDevicePolicy = c.before;
        c.change(*entry);
        EXPECT_EQ(entry->mIoDevicePolicy, c.after) << c.what;
    }
}

// A list "AssignedComputers~A1" with services whose RPC service tells a fixed server time, made and
// used on a worker as on the domain model's thread.
struct AssignedComputersTest : testing::Test {
    AssignedComputersTest()
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            rpc->serverTime = hx::time::DateTime(1700000000, 250);
            services->registerType(FakeRpcService::cServiceName, rpc);
            list = makeList();
        });
    }
    ~AssignedComputersTest() override
    {
        on([&] {
            list->onShutdownBegin();
            list = nullptr;
            rpc = nullptr;
            services.reset();
        });
    }
    SmartPtr<AssignedComputers> makeList()
    {
        SmartPtr<AssignedComputers> made(new AssignedComputers());
        made->setServices(services.get());
        made->setIdentity("AssignedComputers~A1");
        made->onCreationDone();
        return made;
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Entry keys and their folders, earliest first.
    std::string listed()
    {
        std::string text;
        for (SmartPtr<AssignedComputer> const& entry : list->assignedComputers())
            text += entry->mComputerIdentity + json(entry->mHierarchy).dump() + " ";
        return text;
    }
    // An entry of the stored form at `ms` into the server's day, in folder `folder`.
    static std::string entryText(std::string const& computer, Hierarchy const& folder, int ms)
    {
        SmartPtr<AssignedComputer> entry(new AssignedComputer());
        entry->mComputerIdentity = ComputerIdentity(computer);
        entry->mHierarchy = folder;
        entry->mAssignedAt = application::dm::DateTime(1700000000 + ms / 1000, uint32_t(ms % 1000));
        return entry->asJsonString();
    }
    static std::string entryKey(std::string const& name) { return "AssignedComputer~Computer{TILDE}" + name; }

    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    SmartPtr<AssignedComputers> list;
};

TEST_F(AssignedComputersTest, AnEmptyListHasNothing)
{
    on([&] {
        EXPECT_EQ(list->getType(), "AssignedComputers");
        EXPECT_EQ(std::as_const(*list).getVersion(), "1.0");
        EXPECT_TRUE(list->assignedComputers().empty());
        EXPECT_TRUE(list->hierarchyDirectories().empty());
        EXPECT_FALSE(list->has(ComputerIdentity("mac")));
        EXPECT_FALSE(list->findByComputerIdentity(ComputerIdentity("mac")));
        list->removeComputer(ComputerIdentity("mac"));
        EXPECT_EQ(list->currentTransaction(), 0u) << "removing an unlisted computer sends nothing";
    });
}

TEST_F(AssignedComputersTest, AddingANewComputerWritesOneEntryWithTheAccountsDefaults)
{
    struct Case {
        char const* what;
        ServerDO::Values accountKeys; // null account when it holds "none"
        int ioPolicy;
        int access;
        int sessionEnd;
    };
    std::vector<Case> const cases {
        { "no account", { { "none", "" } }, 1, 1, 0 },
        { "a new account: only the wallpaper goes", {}, 17, 1, 0 },
        { "local input off", { { "RemoteHostDefault~TurnOffLocalInput", "[true]" } }, 18, 1, 0 },
        { "monitor off", { { "RemoteHostDefault~TurnOffMonitor", "[true]" } }, 20, 1, 0 },
        { "both off, wallpaper kept",
            { { "RemoteHostDefault~TurnOffMonitor", "[true]" }, { "RemoteHostDefault~TurnOffLocalInput", "[true]" },
                { "RemoteHostDefault~TurnOffWallpaper", "[false]" } },
            4, 1, 0 },
        { "access by permission, lock at the end",
            { { "RemoteHostDefault~AccessPolicy", "[0]" }, { "PostSessionPolicy", "[1]" } }, 17, 0, 1 },
        { "log off at the end", { { "PostSessionPolicy", "[2]" } }, 17, 1, 2 },
        { "unreadable defaults read as absent",
            { { "RemoteHostDefault~TurnOffMonitor", "yes" }, { "PostSessionPolicy", "[\"2\"]" } }, 17, 1, 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        on([&] {
            SmartPtr<AssignedComputers> fresh = makeList();
            SmartPtr<CompanyAccount> account;
            if (!c.accountKeys.count("none")) {
                account = new CompanyAccount();
                account->setIdentity("CompanyAccount~A1");
                account->combine(c.accountKeys, "1.0");
            }
            fresh->addComputerIfNew(ComputerIdentity("mac"), account);
            ASSERT_EQ(fresh->get(), ServerDO::Keys { cMacKey });
            EXPECT_EQ(fresh->getPersistantValues().size(), 1u);
            json const stored = json::parse(fresh->get(cMacKey));
            ASSERT_EQ(stored.size(), 1u);
            json const entry = stored[0];
            EXPECT_EQ(entry.dump(),
                json::array({ "1.3", "Computer~mac", "", "", json::array(), "2023-11-14T22:13:20:250Z", c.ioPolicy,
                                c.access, "", "", c.sessionEnd, json::array({ json::array({ "", "" }) }) })
                    .dump());
            uint32_t const written = fresh->currentTransaction();
            fresh->addComputerIfNew(ComputerIdentity("Computer~mac"), account);
            EXPECT_EQ(fresh->currentTransaction(), written) << "a listed computer is not written again";
            fresh->onShutdownBegin();
        });
    }
}

TEST_F(AssignedComputersTest, ATildeInTheNameIsEscapedInTheKeyAndFoundByIdentity)
{
    on([&] {
        list->addComputerIfNew(ComputerIdentity("Computer~a~b"), nullptr);
        EXPECT_EQ(list->get(), ServerDO::Keys { "AssignedComputer~Computer{TILDE}a{TILDE}b" });
        EXPECT_TRUE(list->has(ComputerIdentity("Computer~a~b")));
        EXPECT_FALSE(list->has(ComputerIdentity("Computer~a")));
        list->removeComputer(ComputerIdentity("Computer~a~b"));
        EXPECT_TRUE(list->get().empty());
    });
}

// Any holder writes the list's keys: what is no entry, or does not read as one, is left out and the
// rest still reads.
TEST_F(AssignedComputersTest, OnlyKeysOfEntriesThatReadAreListed)
{
    ServerDO::Values const values {
        { entryKey("good"), entryText("good", {}, 5) },
        { "AssignedComputerX~Computer{TILDE}x", entryText("x", {}, 1) },
        { cFolderKey, "[[[\"A\"]]]" },
        { entryKey("notjson"), "[[\"1.3\", \"Computer~notjson\"" },
        { entryKey("object"), "{\"a\":1}" },
        { entryKey("short"), "[[\"1.3\",\"Computer~short\",\"\",\"\",[],\"2023-11-14T22:13:20:250Z\",1,1,\"\"]]" },
        { entryKey("types"), "[[\"1.3\",\"Computer~types\",\"\",\"\",\"A\",\"\",1,1,\"\",\"\",0,[[\"\",\"\"]]]]" },
        { entryKey("number"), "[[\"1.3\",7,\"\",\"\",[],\"\",1,1,\"\",\"\",0,[[\"\",\"\"]]]]" },
        { entryKey("empty"), "" },
        { entryKey("late"), entryText("late", { "A" }, 9) },
    };
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        on([&] {
            list->combine(values, "1.0");
            EXPECT_EQ(listed(), "Computer~good[] Computer~late[\"A\"] ");
        });
    });
    for (char const* skipped : { "notjson", "object", "short", "types", "number", "empty" })
        EXPECT_NE(log.find("the entry AssignedComputer~Computer{TILDE}" + std::string(skipped)), std::string::npos)
            << skipped << "\n"
            << log;
    EXPECT_EQ(log.find("AssignedComputerX"), std::string::npos) << log;
}

TEST_F(AssignedComputersTest, StoredFormsOfEarlierVersionsRead)
{
    struct Case {
        char const* what;
        std::string stored;
        int sessionEnd;
        std::pair<std::string, std::string> pair;
    };
    std::string const nine = "\"Computer~old\",\"t1\",\"t2\",[\"F\"],\"2023-11-14T22:13:20:250Z\",3,1,\"t3\"";
    std::vector<Case> const cases {
        { "1.0, nine elements", "[[\"1.0\"," + nine + "]]", 0, {} },
        { "1.1, the retired text", "[[\"1.1\"," + nine + ",\"gone\"]]", 0, {} },
        { "1.2, the session end", "[[\"1.2\"," + nine + ",\"\",2]]", 2, {} },
        { "1.3, the pair", "[[\"1.3\"," + nine + ",\"\",1,[[\"p\",\"q\"]]]]", 1, { "p", "q" } },
        { "empty version: any", "[[\"\"," + nine + ",\"\",1,[[\"p\",\"q\"]]]]", 1, { "p", "q" } },
        { "a later version, more elements", "[[\"1.4\"," + nine + ",\"\",2,[[\"p\",\"q\"]],\"new\"]]", 2,
            { "p", "q" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        on([&] {
            SmartPtr<AssignedComputers> const fresh = makeList();
            fresh->combine({ { entryKey("old"), c.stored } }, "1.0");
            SmartPtr<AssignedComputer> const entry = fresh->findByComputerIdentity(ComputerIdentity("old"));
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->mText1 + entry->mText2 + entry->mText3, "t1t2t3");
            EXPECT_EQ(entry->mHierarchy, Hierarchy { "F" });
            EXPECT_EQ(entry->mAssignedAt.totalMs(), 1700000000250);
            EXPECT_EQ(entry->mIoDevicePolicy, 3);
            EXPECT_EQ(entry->mAccessPolicy, 1);
            EXPECT_EQ(entry->mSessionEndPolicy, c.sessionEnd);
            EXPECT_EQ(entry->mTextPair, c.pair);
            EXPECT_EQ(entry->mOwner, fresh.get());
            // Written back, the entry is of this version and keeps every text.
            entry->updateInThisInAssignedComputers();
            json const written = json::parse(fresh->get(entryKey("old")))[0];
            EXPECT_EQ(written.size(), 12u);
            EXPECT_EQ(written[0], "1.3");
            EXPECT_EQ(written[11], json::array({ json::array({ c.pair.first, c.pair.second }) }));
            EXPECT_EQ(written[1], "Computer~old");
            fresh->onShutdownBegin();
        });
    }
}

TEST_F(AssignedComputersTest, EntriesComeEarliestAssignmentFirst)
{
    on([&] {
        list->combine({ { entryKey("a"), entryText("a", {}, 3000) }, { entryKey("b"), entryText("b", {}, 1) },
                          { entryKey("c"), entryText("c", {}, 2999) }, { entryKey("d"), entryText("d", {}, 1) } },
            "1.0");
        EXPECT_EQ(listed(), "Computer~b[] Computer~d[] Computer~c[] Computer~a[] ");
    });
}

TEST_F(AssignedComputersTest, FolderSetReadsOrderedAndOnce)
{
    on([&] {
        list->combine({ { cFolderKey, "[[[\"B\"],[\"A\",\"B\"],[\"A\"],[\"B\"],[]]]" } }, "1.0");
        EXPECT_EQ(list->hierarchyDirectories(), (Folders { {}, { "A" }, { "A", "B" }, { "B" } }));
        uint32_t const before = list->currentTransaction();
        list->addHierarchyDirectory({ "A" });
        EXPECT_EQ(list->get(cFolderKey), "[[[],[\"A\"],[\"A\",\"B\"],[\"B\"]]]");
        list->clearTransactions(list->currentTransaction());
        uint32_t const written = list->currentTransaction();
        EXPECT_NE(written, before) << "the set is written in its ordered form";
        list->addHierarchyDirectory({ "A" });
        EXPECT_EQ(list->currentTransaction(), written) << "a listed folder changes nothing";
        list->combine({ { cFolderKey, "[[[\"A\"],[1]]]" } }, "1.0");
        EXPECT_TRUE(list->hierarchyDirectories().empty()) << "a set that does not read is empty";
    });
}

// Folder operations on the folders ["A"], ["A","B"], ["AB"], ["B"] and entries in each and at the top.
TEST_F(AssignedComputersTest, FolderOperationsMoveAndRemoveFoldersWithTheirEntries)
{
    struct Case {
        char const* what;
        std::function<void(AssignedComputers&)> operation;
        std::string folders;
        std::string entries;
    };
    std::vector<Case> const cases {
        { "rename A to X", [](AssignedComputers& l) { l.renameHierarchyDirectory({ "A" }, { "X" }); },
            "[[[\"AB\"],[\"B\"],[\"X\"],[\"X\",\"B\"]]]",
            "Computer~top[] Computer~a[\"X\"] Computer~ab[\"X\",\"B\"] Computer~abb[\"AB\"] Computer~b[\"B\"] " },
        { "rename A to the listed B merges", [](AssignedComputers& l) { l.renameHierarchyDirectory({ "A" }, { "B" }); },
            "[[[\"AB\"],[\"B\"],[\"B\",\"B\"]]]",
            "Computer~top[] Computer~a[\"B\"] Computer~ab[\"B\",\"B\"] Computer~abb[\"AB\"] Computer~b[\"B\"] " },
        { "rename the top to X", [](AssignedComputers& l) { l.renameHierarchyDirectory({}, { "X" }); },
            "[[[\"X\",\"A\"],[\"X\",\"A\",\"B\"],[\"X\",\"AB\"],[\"X\",\"B\"]]]",
            "Computer~top[\"X\"] Computer~a[\"X\",\"A\"] Computer~ab[\"X\",\"A\",\"B\"] Computer~abb[\"X\",\"AB\"] "
            "Computer~b[\"X\",\"B\"] " },
        { "remove A keeps AB", [](AssignedComputers& l) { l.removeHierarchyDirectory({ "A" }); },
            "[[[\"AB\"],[\"B\"]]]", "Computer~top[] Computer~abb[\"AB\"] Computer~b[\"B\"] " },
        { "remove the top removes everything", [](AssignedComputers& l) { l.removeHierarchyDirectory({}); }, "[[]]",
            "" },
        { "remove an unlisted folder", [](AssignedComputers& l) { l.removeHierarchyDirectory({ "Q" }); },
            "[[[\"A\"],[\"A\",\"B\"],[\"AB\"],[\"B\"]]]",
            "Computer~top[] Computer~a[\"A\"] Computer~ab[\"A\",\"B\"] Computer~abb[\"AB\"] Computer~b[\"B\"] " },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        on([&] {
            SmartPtr<AssignedComputers> fresh = makeList();
            fresh->combine(
                { { cFolderKey, "[[[\"A\"],[\"A\",\"B\"],[\"AB\"],[\"B\"]]]" },
                    { entryKey("top"), entryText("top", {}, 0) }, { entryKey("a"), entryText("a", { "A" }, 1) },
                    { entryKey("ab"), entryText("ab", { "A", "B" }, 2) },
                    { entryKey("abb"), entryText("abb", { "AB" }, 3) }, { entryKey("b"), entryText("b", { "B" }, 4) } },
                "1.0");
            c.operation(*fresh);
            EXPECT_EQ(fresh->get(cFolderKey), c.folders);
            std::swap(list, fresh);
            EXPECT_EQ(listed(), c.entries);
            std::swap(list, fresh);
            fresh->onShutdownBegin();
        });
    }
}

} // namespace
