// A customer files support requests from a process of his own at the local stand-in; his
// presence in the request goes with that process, and a later process of the same person comes
// back into the same client record, then closes and erases the request. The entries are read
// from outside through the stand-in's JSON-RPC port and jq.
#include "StandInFixtures.h"

#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace inquiry_attendance_across_processes {
namespace {

using application::dm::CompanyAccountNameIdentity;
using application::dm::DomainObject;
using application::dm::Inquiry;
using application::service::DO_Repository;
using application::test::announce;
using application::test::awaitFile;
using application::test::jqOutput;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using application::test::standInCall;
using application::test::standInEntry;
using application::test::withoutLineEnd;
namespace fs = std::filesystem;

// Same text as the suite name in both TEST macros. It goes into roleCommand with the role's name,
// so the three have to be renamed together.
char const* const cSuite = "InquiryAttendanceAcrossProcesses";
// Upper limit for each single wait, not for the whole test; the polls return as soon as their
// condition holds.
int const cWaitMs = 60000;

// The customer logged on at a computer the store knows; the same person in every process.
class ErikaAtPc9 : public application::dm::LoggedOnUser {
public:
    // The text also turns up in the stored presence: the test looks for "/ErikaAtPc9~" in the
    // UserIdentity field, so a new name here needs a new pattern there.
    static std::string type() { return "ErikaAtPc9"; }
    std::string getType() const override { return type(); }
    std::string logonName() const override { return "erika"; }
    application::dm::ComputerIdentity computerIdentity() const override
    {
        // Has to match the entry Computer~pc9 that the test seeds before it starts a role.
        return application::dm::ComputerIdentity("pc9");
    }
};

// `fields` is pasted in as raw JSON, an array of [name, value] pairs, while `key` is only put
// between quotes and must not contain any itself. The answer keeps jq's line end, which is why
// callers compare with "[]\n".
std::string seed(std::string const& rpc, std::string const& key, std::string const& fields)
{
    return jqOutput(".result", standInCall(rpc, "kvs::combine", "[\"" + key + "\"," + fields + "]"));
}

// jq's answer to `filter` over the stored entry; "none" without an entry.
std::string query(std::string const& rpc, std::string const& key, std::string const& filter)
{
    std::string const entry = standInEntry(rpc, key);
    // "none" differs from each answer the test expects. A check such as has(...) == "false"
    // therefore holds only while the entry still exists, not when it has vanished altogether.
    return entry.empty() ? "none" : withoutLineEnd(jqOutput(filter, entry));
}

TEST(InquiryAttendanceAcrossProcesses, ThePresenceGoesWithTheProcessAndComesBackInTheSameRecord)
{
    RolesAtStandIn roles;
    ASSERT_TRUE(roles.gateway.mServer.started()) << roles.gateway.mServer.startOutput();
    std::string const& rpc = roles.rpc;
    fs::path const& folder = roles.folder;
    // The seeds form a chain: the number 1234567890, which the customer role passes in, leads to
    // CompanyAccount~acme, and the requests of that account are counted in Inquiries~acme.
    ASSERT_EQ(
        seed(rpc, "CompanyAccountName~1234567890",
            R"([["$type","CompanyAccountName"],["$version","1.0"],["CompanyAccountName","CompanyAccount~acme"]])"),
        "[]\n");
    ASSERT_EQ(seed(rpc, "CompanyAccount~acme", R"([["$type","CompanyAccount"],["$version","1.0"]])"), "[]\n");
    ASSERT_EQ(seed(rpc, "Inquiries~acme", R"([["$type","Inquiries"],["$version","1.0"]])"), "[]\n");
    ASSERT_EQ(seed(rpc, "Computer~pc9", R"([["$type","Computer"],["$version","1.0"]])"), "[]\n");

    std::string inquiry;
    std::string uuid;
    {
        // The inner block bounds the life of the first process; `inquiry` and `uuid` are declared
        // outside because the second half compares against them.
        hx::test::Peer customer(roles.roleCommand(cSuite, "Customer"));
        ASSERT_TRUE(awaitFile(folder, "Customer.made")) << hx::test::readFile(folder / "Customer.failed");
        inquiry = hx::test::readFile(folder / "Customer.made");
        // The role files two requests and announces the identity of the second. That one carries
        // number 2, and the counter, absent from the seed, then stands at 3.
        EXPECT_EQ(query(rpc, inquiry, ".InquiryId"), "[2]");
        EXPECT_EQ(query(rpc, "Inquiries~acme", ".[\"InquiryIDCounter~Option\"]"), "[3]");
        // Picks the field names that start with the prefix, one for each client record. What
        // follows the prefix is the uuid, and the presence field UserIdentity~ carries the same
        // one, which ties the two together.
        std::string const clients = "[keys[] | select(startswith(\"ClientInInquiryDescription~\"))]";
        ASSERT_EQ(query(rpc, inquiry, clients + " | length"), "1");
        uuid = query(rpc, inquiry, clients + " | .[0] | ltrimstr(\"ClientInInquiryDescription~\")");
        // The field holds JSON as text, hence fromjson. Its first element is a list of five parts;
        // the part at index 3 tells how the client joined and is compared further down.
        EXPECT_EQ(
            query(rpc, inquiry, ".[\"ClientInInquiryDescription~" + uuid + "\"] | fromjson | .[0] | length"), "5");
        EXPECT_EQ(query(rpc, inquiry, ".[\"UserIdentity~" + uuid + "\"] | test(\"/ErikaAtPc9~\")"), "true");
        // Released only after the queries above, since the presence they look at would go with the
        // process.
        announce(folder, "stop");
        EXPECT_TRUE(customer.exited(cWaitMs));
    }
    EXPECT_FALSE(fs::exists(folder / "Customer.failed")) << hx::test::readFile(folder / "Customer.failed");
    // Applied by the stand-in at the end of the connection: the presence has gone, the record stays.
    EXPECT_TRUE(hx::test::eventually(
        [&] { return query(rpc, inquiry, "has(\"UserIdentity~" + uuid + "\")") == "false"; }, cWaitMs));
    EXPECT_EQ(query(rpc, inquiry, ".[\"ClientInInquiryDescription~" + uuid + "\"] | fromjson | .[0][3]"),
        "JoinByClientVeryFirstTime");

    // Has to be written before the second process starts: that role reads the file straight away,
    // without waiting for it.
    hx::test::writeFile(folder / "inquiry", inquiry);
    hx::test::Peer again(roles.roleCommand(cSuite, "Again"));
    ASSERT_TRUE(awaitFile(folder, "Again.renewed")) << hx::test::readFile(folder / "Again.failed");
    EXPECT_EQ(hx::test::readFile(folder / "Again.renewed"), "not available, then done");
    // Joining the names checks number and identity at once: a second record would give two names
    // with a blank between them and fail the comparison with the one remembered uuid.
    std::string const clients = "[keys[] | select(startswith(\"ClientInInquiryDescription~\"))] | join(\" \")";
    EXPECT_EQ(query(rpc, inquiry, clients), "ClientInInquiryDescription~" + uuid) << "the same record";
    EXPECT_EQ(query(rpc, inquiry, ".[\"ClientInInquiryDescription~" + uuid + "\"] | fromjson | .[0][3]"),
        "JoinByClientAgain");
    EXPECT_EQ(query(rpc, inquiry, "has(\"UserIdentity~" + uuid + "\")"), "true");

    ASSERT_TRUE(awaitFile(folder, "Again.closed")) << hx::test::readFile(folder / "Again.failed");
    // tojson puts the four answers on one line. ExplicitState is itself a string, so it appears as
    // "[1]" in quotes, and the three false values say that the fields are gone, not merely empty.
    EXPECT_EQ(query(rpc, inquiry,
                  "[.ExplicitState, has(\"cAssignedTo\"), has(\"cLastAssignedTo\"), has(\"cReservedBy\")] | tojson"),
        R"(["[1]",false,false,false])");
    std::string const stamp = query(rpc, inquiry, ".lastmodified");
    EXPECT_NE(stamp, "null");
    // The role closes and erases in one go after this signal, so the closed state has to be read
    // before it.
    announce(folder, "close again");
    ASSERT_TRUE(awaitFile(folder, "Again.erased")) << hx::test::readFile(folder / "Again.failed");
    EXPECT_EQ(hx::test::readFile(folder / "Again.erased"), "second close wrote nothing");
    // Erasing moves the state on from [1] to [2]; the entry itself can still be read.
    EXPECT_EQ(query(rpc, inquiry, ".ExplicitState"), "[2]");
    announce(folder, "stop again");
    EXPECT_TRUE(again.exited(cWaitMs));
    EXPECT_FALSE(fs::exists(folder / "Again.failed")) << hx::test::readFile(folder / "Again.failed");
}

// One process of the test above: "Customer" files two requests, "Again" comes back into the
// second, closes it twice and erases it.
TEST(InquiryAttendanceAcrossProcesses, DISABLED_Role)
{
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    fs::path const& folder = process.folder;
    auto fail = [&](std::string const& why) { process.fail(why); };
    hx::test::Client& client = process.client;
    std::unique_ptr<DO_Repository> facade;
    SmartPtr<ErikaAtPc9> erika;
    SmartPtr<Inquiry> inquiry;
    std::string outcome;
    // Types are registered before connect(), so that ErikaAtPc9, which is particular to this test,
    // is known before the first object of it is created.
    client.run([&] {
        facade.reset(DO_Repository::createConnected_Repository(process.services.repository.get()));
        application::dm::DM_Builder::addDefaultTypes(facade.get());
        facade->distributedDO_Repo()->creator().registerType<ErikaAtPc9>();
    });
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return process.services.connected(); }, cWaitMs));
    // Waits until a callback has left some text in `outcome`. An error ends the wait just as
    // success does, so callers have to look at the text, and it must be cleared before a further
    // request or the old answer counts at once.
    auto answered = [&] {
        return hx::test::eventually(
            [&] {
                bool done = false;
                client.run([&] { done = !outcome.empty(); });
                return done;
            },
            cWaitMs);
    };
    auto failed = [&](hx::ErrorID error) { outcome = "error " + std::to_string(int(error)); };
    client.run([&] { erika = facade->createDistributed<ErikaAtPc9>(); });

    if (process.role == "Customer") {
        // Two rounds, so that numbering is seen to move on; `inquiry` and `outcome` are
        // overwritten and end up with the second request.
        for (int request = 0; request < 2; ++request) {
            client.run([&] {
                outcome.clear();
                facade->createInquiryByClient(
                    CompanyAccountNameIdentity("1234567890"), erika, "Firma GmbH", "Erika", "0301234",
                    "Der Drucker druckt nicht", "",
                    [&](SmartPtr<DomainObject> const& made) {
                        inquiry = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(made);
                        outcome = made->getIdentity();
                    },
                    failed);
            });
            // rfind with position 0 is a prefix test: "Inquiry~..." passes, while "error 7" and
            // the empty text left by a timeout both fail.
            if (!answered() || outcome.rfind("Inquiry~", 0) != 0)
                fail("request " + std::to_string(request) + ": " + outcome);
        }
        // The first attendance is not awaited by the factory: its presence is.
        bool const present = hx::test::eventually(
            [&] {
                bool stored = false;
                // Both conditions are needed: the client is assigned in this process, and the
                // change has been sent, so that the parent can find it from outside.
                client.run([&] { stored = !inquiry->assignedClient().empty() && !inquiry->changesNotYetSent(); });
                return stored;
            },
            cWaitMs);
        if (!present)
            fail("the customer never became present");
        announce(folder, "Customer.made", outcome);
        // Keeps the process, and with it the presence, alive while the parent queries the entry.
        awaitFile(folder, "stop");
    } else {
        std::string const name = hx::test::readFile(folder / "inquiry");
        client.run([&] {
            facade->findInquiryByIdentity(
                application::dm::InquiryIdentity(name),
                [&](SmartPtr<Inquiry> const& found) {
                    inquiry = found;
                    outcome = "found";
                },
                failed);
        });
        if (!answered() || !inquiry)
            fail("not found: " + outcome);
        std::string renewed;
        client.run([&] {
            // Taken before the renewal and in the same run. "not available" means that the new
            // Erika object is matched to an existing description while no client is assigned; an
            // unknown client would give "available" and fail the parent's comparison.
            renewed
                = inquiry->findDescription(erika) && inquiry->assignedClient().empty() ? "not available" : "available";
            // Still "found" from the search; without clearing, answered() would return before the
            // renewal has replied.
            outcome.clear();
            inquiry->renewAttendance(
                erika, [&] { outcome = "done"; }, failed);
        });
        // The result is not looked at here, because the parent judges it: after a timeout the
        // announced text ends in "then " without "done".
        answered();
        // Waits until no change is pending. It comes before each announcement, as the parent reads
        // the stored entry as soon as the file appears.
        auto sent = [&] {
            return hx::test::eventually(
                [&] {
                    bool done = false;
                    client.run([&] { done = !inquiry->changesNotYetSent(); });
                    return done;
                },
                cWaitMs);
        };
        sent();
        announce(folder, "Again.renewed", renewed + ", then " + outcome);
        client.run([&] { inquiry->close(); });
        sent();
        announce(folder, "Again.closed");
        awaitFile(folder, "close again");
        uint32_t before = 0;
        uint32_t after = 0;
        client.run([&] {
            // Both readings lie directly around the second close within one run. Equal numbers
            // show that it began no new transaction, and erase() follows the second reading so
            // that its own changes don't count.
            before = inquiry->currentTransaction();
            inquiry->close();
            after = inquiry->currentTransaction();
            inquiry->erase();
        });
        sent();
        announce(folder, "Again.erased", before == after ? "second close wrote nothing" : "second close wrote");
        awaitFile(folder, "stop again");
    }
    // Lets go of the objects before the facade that made them, and does so inside client.run
    // instead of leaving it to the end of the function.
    client.run([&] {
        inquiry = nullptr;
        erika = nullptr;
        facade.reset();
    });
}

} // namespace
} // namespace inquiry_attendance_across_processes
