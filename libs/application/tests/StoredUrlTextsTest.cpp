#include "domainmodel/impl/private/StoredUrlTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace application::dm;

namespace {

struct ServerCase {
    std::string text;
    std::string login;
    std::string passphrase;
    std::string domain;
};

class StoredServerAddress : public ::testing::TestWithParam<ServerCase> { };

TEST_P(StoredServerAddress, ReadsBackExactlyWithoutThePassphrase)
{
    ServerCase const& given = GetParam();
    sl::Url const url(given.text, given.login, given.passphrase, given.domain);

    std::string const stored = serverAddressText(url);
    sl::Url const read = serverAddressFromText(stored, given.passphrase);

    EXPECT_TRUE(read.equals(url)) << stored << " read as login '" << read.login() << "' domain '" << read.domain()
                                  << "' server '" << read.server() << "' port '" << read.port() << "' path '"
                                  << read.path() << "' scheme '" << read.schemeText() << "'";
    // Stored again, the text stays the same: nothing grows at each store and load.
    EXPECT_EQ(serverAddressText(read), stored);
    if (!given.passphrase.empty()) {
        EXPECT_EQ(stored.find(given.passphrase), std::string::npos) << stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Logins, StoredServerAddress,
    ::testing::Values(ServerCase { "https://gw.example:443/", "us er", "p w", "" },
        ServerCase { "https://gw.example:443/tunnel", "a@b:c\\d%20", "x:y@z", "WORK GROUP" },
        ServerCase { "http://10.0.0.1:8080/", "j\xc3\xbcrgen", "", "\xd0\x94\xd0\x9e\xd0\x9c" },
        ServerCase { "https://gw.example:443/", "", "", "" },
        ServerCase { "https://gw.example/", "", "only secret", "" }));

class StoredUpdateAddress : public ::testing::TestWithParam<std::string> { };

TEST_P(StoredUpdateAddress, KeepsItsScheme)
{
    sl::Url const url(GetParam());

    sl::Url const read = updateAddressFromText(updateAddressText(url));

    EXPECT_TRUE(read.equals(url)) << updateAddressText(url) << " read as " << read.toString();
    EXPECT_EQ(read.schemeText(), url.schemeText());
    EXPECT_EQ(read.port(), url.port());
}

INSTANTIATE_TEST_SUITE_P(Addresses, StoredUpdateAddress,
    ::testing::Values("https://upd/x.xml", "https://upd:8443/a/b.xml", "http://127.0.0.1:8080/update/description.xml",
        "http://upd/"));

} // namespace
