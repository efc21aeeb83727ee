// The customer a support request names: the client who joined first, when that client is
// available, read from the keys any holder of the request may write.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::Inquiry;

// A client description as an attending program stores it.
std::string clientDescription(std::string const& user, std::string const& joined)
{
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"LoggedOnUser\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"u\",\"rita\"],\""
        + joined + "\",\"JoinByClientVeryFirstTime\",\"UnknownLeaveReason\"]]";
}

struct Client {
    std::string uuid;
    std::string user;
    std::string joined;
    bool available;
};

std::string customerOf(std::vector<Client> const& clients, Inquiry::Values extra = {})
{
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~1");
    for (Client const& client : clients) {
        extra["ClientInInquiryDescription~" + client.uuid] = clientDescription(client.user, client.joined);
        if (client.available)
            extra["UserIdentity~" + client.uuid] = client.user;
    }
    inquiry->combine(extra, "1.0");
    return inquiry->assignedClient();
}

char const cEarly[] = "2023-11-14T22:13:20:250Z";
char const cLate[] = "2023-11-14T22:13:20:251Z";

TEST(InquiryAssignedClientTest, TheClientWhoJoinedFirstCountsWhileAvailable)
{
    struct Row {
        char const* what;
        std::vector<Client> clients;
        std::string customer;
    } const rows[] = {
        { "no client", {}, "" },
        { "one available", { { "c1", "home/LoggedOnUser~1", cEarly, true } }, "home/LoggedOnUser~1" },
        { "one gone", { { "c1", "home/LoggedOnUser~1", cEarly, false } }, "" },
        { "the first gone, a later one there",
            { { "c1", "home/LoggedOnUser~1", cEarly, false }, { "c2", "home/LoggedOnUser~2", cLate, true } }, "" },
        { "the first by time, not by key",
            { { "c1", "home/LoggedOnUser~1", cLate, true }, { "c2", "home/LoggedOnUser~2", cEarly, true } },
            "home/LoggedOnUser~2" },
        { "a tie goes to the key sorting last",
            { { "c1", "home/LoggedOnUser~1", cEarly, true }, { "c2", "home/LoggedOnUser~2", cEarly, true } },
            "home/LoggedOnUser~2" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(customerOf(row.clients), row.customer);
    }
}

// A description that does not read is no client; it neither wins nor hides the others.
TEST(InquiryAssignedClientTest, ADescriptionThatDoesNotReadIsNoClient)
{
    Client const client { "c2", "home/LoggedOnUser~2", cLate, true };
    for (std::string const& broken : { std::string("not json"), std::string("[[\"1.0\"]]"),
             std::string("[[\"1.0\",[],\"no time\"]]"), std::string("[]") }) {
        SCOPED_TRACE(broken);
        EXPECT_EQ(customerOf({ client },
                      { { "ClientInInquiryDescription~c1", broken }, { "UserIdentity~c1", "home/LoggedOnUser~1" } }),
            client.user);
    }
    // Only the exact presence key makes a client available.
    EXPECT_EQ(customerOf({ { "c1", "home/LoggedOnUser~1", cEarly, false } }, { { "UserIdentity~c1x", "x" } }), "");
}

} // namespace
