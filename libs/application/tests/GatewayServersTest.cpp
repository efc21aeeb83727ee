/*
 * Checks what makes a gateway address usable and when replacing a stored address by a given one is
 * a move between the two products. The first test takes the built-in default address through these
 * checks; the second runs a table in which both directions are asked about the same pair of
 * addresses.
 */
#include "domainmodel/impl/private/GatewayServers.h"

#include <gtest/gtest.h>

#include <string>

using namespace application::dm;

namespace {

std::string const cRegular = "gate2.tavolux.net";
std::string const cQuillaspark = cQuillasparkGatewayHost;

TEST(GatewayServers, TheDefaultAddressIsAUsableHttpsAddressOfARegularGateway)
{
    sl::Url const address = defaultServerAddress();
    EXPECT_EQ(address.schemeText(), "https");
    EXPECT_EQ(address.server(), cPrimaryGatewayHost);
    EXPECT_EQ(address.getPortAsInt(), 443);
    EXPECT_TRUE(isUsableServerAddress(address));
    // The default also has to be recognised as the regular side of a move, which takes both its
    // host and its port.
    EXPECT_TRUE(wouldSwitchToQuillaspark(address, sl::Url(cQuillaspark, 443)));
}

struct SwitchCase {
    char const* what;
    sl::Url stored;
    sl::Url given;
    bool toQuillaspark;
    bool fromQuillaspark;
};

class GatewaySwitch : public ::testing::TestWithParam<SwitchCase> { };

TEST_P(GatewaySwitch, AsksOnlyForAMoveBetweenUsableAddressesOfTheTwoProducts)
{
    SwitchCase const& given = GetParam();
    // Both functions take the stored address first; exchanging the arguments would turn the
    // direction round.
    EXPECT_EQ(wouldSwitchToQuillaspark(given.stored, given.given), given.toQuillaspark) << given.what;
    EXPECT_EQ(wouldSwitchFromQuillaspark(given.stored, given.given), given.fromQuillaspark) << given.what;
}

// Port 0 stands for an address without a port. The second row moves to port 8443 and still counts,
// so the port has to be present but need not be 443. In the rows after it a part is missing, both
// hosts are regular, or a host is not recognised, and neither direction is reported. Hosts are
// compared exactly, so "GATE" in capitals is an unknown host.
INSTANTIATE_TEST_SUITE_P(Addresses, GatewaySwitch,
    ::testing::Values(
        SwitchCase { "regular to Quillaspark", sl::Url(cRegular, 443), sl::Url(cQuillaspark, 443), true, false },
        SwitchCase { "Quillaspark to regular", sl::Url(cQuillaspark, 443), sl::Url(cRegular, 8443), false, true },
        SwitchCase { "stored without port", sl::Url(cRegular, 0), sl::Url(cQuillaspark, 443), false, false },
        SwitchCase { "given without port", sl::Url(cQuillaspark, 443), sl::Url(cRegular, 0), false, false },
        SwitchCase { "stored without server", sl::Url("", 443), sl::Url(cQuillaspark, 443), false, false },
        SwitchCase { "given without server", sl::Url(cQuillaspark, 443), sl::Url("", 443), false, false },
        SwitchCase { "regular to regular", sl::Url(cRegular, 443), sl::Url("gate3.tavolux.net", 443), false, false },
        SwitchCase { "unknown host stored", sl::Url("gw.example", 443), sl::Url(cQuillaspark, 443), false, false },
        SwitchCase {
            "host differs in case", sl::Url(cRegular, 443), sl::Url("GATE.quillaspark.net", 443), false, false }));

} // namespace
