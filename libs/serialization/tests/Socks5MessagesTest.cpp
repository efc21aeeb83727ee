/*
 * Checks the exact bytes a SOCKS5 client layer builds for its greeting, login and connect request,
 * with no socket involved.
 */
#include "transport/Channels/Socks5ClientLayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drains its own list into a string of the same size, so zero bytes count in the comparison.
std::string bytes(hx::mem::MemoryAtomList list)
{
    std::string out(list.size(), '\0');
    list.pop_front(out.data(), list.size());
    return out;
}

} // namespace

TEST(Socks5Messages, GreetingLoginAndConnectRequestBytes)
{
    using Layer = sl::Socks5ClientLayer;
    SmartPtr<Layer> anonymous(Layer::create({ "10.0.0.1", 5000 }, "", ""));
    EXPECT_EQ(bytes(anonymous->createAuthMethodsMessage()), std::string("\x05\x01\x00", 3));
    hx::mem::MemoryAtomList request;
    ASSERT_TRUE(anonymous->createConnectMessage(request));
    EXPECT_EQ(bytes(request), std::string("\x05\x01\x00\x01\x0A\x00\x00\x01\x13\x88", 10));

    // With a user, both methods are offered: proxies that take no login keep working.
    std::string const longUser(300, 'u');
    // The length field is one byte, so the 300-character user is cut to 255.
    SmartPtr<Layer> withUser(Layer::create({ "10.0.0.1", 5000 }, longUser, "pw"));
    EXPECT_EQ(bytes(withUser->createAuthMethodsMessage()), std::string("\x05\x02\x00\x02", 4));
    EXPECT_EQ(bytes(withUser->createAuthCredentialsMessage()),
        std::string("\x01\xFF", 2) + std::string(255, 'u') + std::string("\x02pw", 3));

    SmartPtr<Layer> named(Layer::create({ "localhost", 5000 }, "", ""));
    hx::mem::MemoryAtomList none;
    // A host name instead of an IPv4 address yields no request and leaves the list empty.
    EXPECT_FALSE(named->createConnectMessage(none));
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(named->isInitialized());
    EXPECT_FALSE(SmartPtr<Layer>(Layer::create({ "10.0.0.1", 0 }, "", ""))->isInitialized());
}
