/*
 * Checks how a password becomes a pair of MD5 digest and salt and how such a pair is verified
 * later. encryptPswd digests the password followed by the salt and makes a salt itself when none
 * is given, and verifyPswd accepts a password only with the digest and salt it was stored with.
 * Published digests and Python's hashlib serve as references. The last test makes the service by
 * its name through a ServiceRepository.
 */
#include "security/SecurityService.h"
#include "service/ServiceRepository.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using service::SecurityService;

namespace {

// MD5 of the bytes as Python's hashlib computes it: an independent check of the digest form.
std::string pythonMd5(std::string const& bytes)
{
    // Hex lets a zero byte pass through a command-line argument, which would otherwise end there.
    std::string hex;
    static char const cHex[] = "0123456789abcdef";
    // The byte has to be unsigned to serve as an index: 0xC3 gives 12 and 3, hence "c3", where a
    // signed char would shift to a negative number.
    for (unsigned char c : bytes) {
        hex += cHex[c >> 4];
        hex += cHex[c & 0x0F];
    }
    hx::test::ToolResult const result = hx::test::runTool(
        { "python3", "-c", "import hashlib, sys; print(hashlib.md5(bytes.fromhex(sys.argv[1])).hexdigest())", hex });
    EXPECT_EQ(result.status, 0) << result.out;
    return result.out.substr(0, result.out.find('\n'));
}

// The border between password and salt leaves no trace in the digest: "a" with "bc" and "" with
// "abc" both digest "abc" and give the same value.
TEST(SecurityService, DigestIsMd5OfPasswordThenSaltInLowerCaseHex)
{
    struct Row {
        std::string password, salt, digest;
    };
    // RFC 1321's examples, split anywhere between password and salt.
    for (Row const& row : {
             Row { "", "", "d41d8cd98f00b204e9800998ecf8427e" },
             Row { "a", "bc", "900150983cd24fb0d6963f7d28e17f72" },
             Row { "", "abc", "900150983cd24fb0d6963f7d28e17f72" },
             Row { "message ", "digest", "f96b697d7cb7938d525a2f31aaf161d0" },
         }) {
        auto const pair = SecurityService::encryptPswd(row.password, row.salt);
        EXPECT_EQ(pair.first, row.digest) << row.password << "|" << row.salt;
        EXPECT_EQ(pair.second, row.salt);
    }
    // Bytes as they are: a zero byte and UTF-8 included.
    std::string const password("p\0\xC3\xA4\xFF", 5);
    // The password was built with its length of 5, since without it the string would end at the
    // zero byte and the check would cover "p" alone.
    auto const pair = SecurityService::encryptPswd(password, "!|~salt\x7F");
    EXPECT_EQ(pair.first, pythonMd5(password + "!|~salt\x7F"));
}

TEST(SecurityService, EverySaltIsFreshAndFromTheStoredRange)
{
    std::set<std::string> salts;
    for (int i = 0; i < 200; ++i) {
        auto const pair = SecurityService::encryptPswd("same password");
        ASSERT_EQ(pair.second.size(), SecurityService::cSaltLength);
        for (char c : pair.second) {
            // 33 to 124 is the range from '!' to '|', printable ASCII without the blank.
            EXPECT_GE(c, 33) << pair.second;
            EXPECT_LE(c, 124) << pair.second;
        }
        // Giving the returned salt back must repeat the whole pair; verifying a stored pair rests
        // on this.
        EXPECT_EQ(pair, SecurityService::encryptPswd("same password", pair.second));
        salts.insert(pair.second);
    }
    // The set drops duplicates, so fewer than 200 entries would mean that a salt came twice.
    EXPECT_EQ(salts.size(), 200u);
}

TEST(SecurityService, OnlyTheRightPasswordWithItsSaltVerifies)
{
    auto const stored = SecurityService::encryptPswd("geheim");
    EXPECT_TRUE(SecurityService::verifyPswd(stored, "geheim"));
    EXPECT_TRUE(SecurityService::verifyPswd(SecurityService::encryptPswd(""), ""));
    // The digest is compared as text, so the same digest in capitals must not pass.
    std::string upper = stored.first;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Row {
        char const* what;
        std::pair<std::string, std::string> stored;
        std::string password;
    };
    // Each row spoils one thing. Appending the salt to the password fails because the salt then
    // enters the digest twice, and an empty pair must not act as a password that fits everything.
    for (Row const& row : {
             Row { "wrong password", stored, "Geheim" },
             Row { "password with the salt", stored, "geheim" + stored.second },
             Row { "changed salt", { stored.first, stored.second.substr(1) + "!" }, "geheim" },
             Row { "upper-case digest", { upper, stored.second }, "geheim" },
             Row { "shortened digest", { stored.first.substr(0, 31), stored.second }, "geheim" },
             Row { "empty pair", { "", "" }, "geheim" },
         })
        EXPECT_FALSE(SecurityService::verifyPswd(row.stored, row.password)) << row.what;
}

TEST(SecurityService, RepositoryMakesItByItsName)
{
    service::ServiceRepository repository;
    repository.registerType<SecurityService>();
    SmartPtr<service::Service> const made = repository.instance("SecurityService");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isCreationDone());
}

} // namespace
