/*
 * Checks how the identities of an account and of its name object are made from text, and the
 * server object that holds an account identity under a single key. The identity types add their
 * type word to a bare name and keep a text that is an identity already. The server object is
 * filled through combine(), as by the server, or through set(), as by a writer; then its values,
 * its transaction number and what is left to send are looked at, on a worker thread.
 */
#include "domainmodel/authentication/CompanyAccountName.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::CompanyAccountIdentity;
using application::dm::CompanyAccountName;
using application::dm::CompanyAccountNameIdentity;
using application::dm::ServerDO;

TEST(CompanyAccountIdentities, TypeWordAddedOnlyToABareName)
{
    struct Case {
        std::string given;
        std::string account;
        std::string name;
    };
    // account and name are the results of the two identity types for one given text. An empty text
    // stays empty instead of becoming a type word with nothing behind it.
    std::vector<Case> const cases {
        { "", "", "" },
        { "A1", "CompanyAccount~A1", "CompanyAccountName~A1" },
        { "4711", "CompanyAccount~4711", "CompanyAccountName~4711" },
        { "CompanyAccount~A1", "CompanyAccount~A1", "CompanyAccount~A1" },
        // A whole identity is taken over whatever its type word.
        { "Computer~mac", "Computer~mac", "Computer~mac" },
        { "CompanyAccountName~4711", "CompanyAccountName~4711", "CompanyAccountName~4711" },
        { "a~b~c", "a~b~c", "a~b~c" },
        // An empty type part makes the text a bare name, tilde and all; nothing is escaped.
        { "~4711", "CompanyAccount~~4711", "CompanyAccountName~~4711" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(std::string(CompanyAccountIdentity(c.given)), c.account);
        // The overload for a C string has to agree with the one for std::string.
        EXPECT_EQ(std::string(CompanyAccountIdentity(c.given.c_str())), c.account);
        EXPECT_EQ(std::string(CompanyAccountNameIdentity(c.given)), c.name);
    }
}

// A name object on a thread object, as on the domain model's thread.
struct CompanyAccountNameTest : ::testing::Test {
    CompanyAccountNameTest()
    {
        run([&] { name = new CompanyAccountName(); });
    }
    ~CompanyAccountNameTest() override
    {
        // Shut down and released on the thread it was made on, while the worker still runs.
        run([&] {
            name->onShutdownBegin();
            name = nullptr;
        });
    }
    void run(std::function<void()> const& body) { hx::test::runOn(thread, body); }

    hx::test::Worker thread { "domain model" };
    SmartPtr<CompanyAccountName> name;
};

} // namespace

TEST_F(CompanyAccountNameTest, TypeAndVersion)
{
    run([&] {
        EXPECT_EQ(name->getType(), "CompanyAccountName");
        EXPECT_EQ(std::as_const(*name).getVersion(), "1.0");
        EXPECT_EQ(CompanyAccountName::type(), "CompanyAccountName");
    });
}

// What the server holds under "CompanyAccountName", and the identity read from it.
TEST_F(CompanyAccountNameTest, ReadsTheAccountFromTheServersValue)
{
    struct Case {
        char const* what;
        ServerDO::Values values;
        std::string identity;
    };
    // A bare name is completed when it is read. An empty value reads like an absent key, and the
    // similar key "CompanyAccount" is not taken for the right one.
    std::vector<Case> const cases {
        { "absent key", {}, "" },
        { "a bare account name", { { "CompanyAccountName", "A1" } }, "CompanyAccount~A1" },
        { "a full identity", { { "CompanyAccountName", "CompanyAccount~A1" } }, "CompanyAccount~A1" },
        { "an empty value", { { "CompanyAccountName", "" } }, "" },
        { "another key only", { { "CompanyAccount", "A1" } }, "" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        run([&] {
            // A new object per case, so that no value carries over from the case before.
            SmartPtr<CompanyAccountName> fresh(new CompanyAccountName());
            fresh->combine(c.values, "1.0");
            EXPECT_EQ(std::string(fresh->companyAccountIdentity()), c.identity);
        });
    }
}

TEST_F(CompanyAccountNameTest, SetWritesOnePersistentPlainTextKeyOnce)
{
    run([&] {
        name->set(CompanyAccountIdentity("A1"));
        // The identity is stored as plain text, without a JSON array around it, and counts among
        // the persistent values.
        EXPECT_EQ(name->get(), ServerDO::Keys { "CompanyAccountName" });
        EXPECT_EQ(name->get("CompanyAccountName"), "CompanyAccount~A1");
        EXPECT_EQ(name->getPersistantValues(), (ServerDO::Values { { "CompanyAccountName", "CompanyAccount~A1" } }));
        EXPECT_EQ(std::string(name->companyAccountIdentity()), "CompanyAccount~A1");
        uint32_t const written = name->currentTransaction();
        EXPECT_TRUE(name->changesNotYetSent());
        // As the observer does once the store took the write.
        name->clearTransactions(written);
        // The first write is cleared, so whatever is pending below could come from this call
        // alone. The argument is a full identity and the earlier one a bare name, yet both give
        // the same stored text.
        name->set(CompanyAccountIdentity("CompanyAccount~A1"));
        EXPECT_EQ(name->currentTransaction(), written) << "the same identity sends nothing";
        ServerDO::Values values;
        ServerDO::Keys erased;
        ServerDO::Keys lifecycles;
        // Collects what would go to the server: changed values, erased keys and lifecycles. A
        // write of the same value leaves the three empty.
        name->appendPendingTransactions(values, erased, lifecycles);
        EXPECT_TRUE(values.empty() && erased.empty() && lifecycles.empty());
    });
}
