/*
 * Checks the text form in which a settings password is stored: scheme, number of rounds, salt and
 * PBKDF2-HMAC-SHA256 digest, separated by dollar signs, with salt and digest in hex. hash builds
 * this text, isHash tells whether a text has the form, and matches tells whether a password fits
 * it. Python's hashlib supplies the expected digests, and a list of malformed texts shows what
 * both checks must refuse.
 */
#include "security/SettingsPassword.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SettingsPassword = service::SettingsPassword;

namespace {

struct Pbkdf2Row {
    std::string password;
    std::string salt;
    uint32_t iterations;
};

// PBKDF2-HMAC-SHA256 of each row as Python's hashlib computes it, one process for all: an
// independent check of the digest.
std::vector<std::string> pythonPbkdf2(std::vector<Pbkdf2Row> const& rows)
{
    // The script is followed by three arguments for each row, which Python walks in steps of
    // three. Hex carries zero bytes and arbitrary bytes through the command line.
    std::vector<std::string> command = { "python3", "-c",
        "import hashlib, sys\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 3):\n"
        "    print(hashlib.pbkdf2_hmac('sha256', bytes.fromhex(a[i]), bytes.fromhex(a[i + 1]), int(a[i + 2])).hex())" };
    for (auto const& row : rows) {
        command.push_back(hx::test::toHex(row.password));
        command.push_back(hx::test::toHex(row.salt));
        command.push_back(std::to_string(row.iterations));
    }
    hx::test::ToolResult const result = hx::test::runTool(command);
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<std::string> digests;
    // Takes one digest per line; a rest without a line break is not counted, so the caller has to
    // compare the number of digests.
    for (size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
        digests.push_back(result.out.substr(start, end - start));
    return digests;
}

} // namespace

TEST(SettingsPassword, StoredFormHoldsCountSaltAndTheStandardDigest)
{
    // The rows cover one round, many rounds, an empty password with a zero byte in the salt, and
    // UTF-8. The letter e is written as \x65 because \x9fe would be read as one escape that is too
    // large for a char.
    std::vector<Pbkdf2Row> const rows = {
        { "password", "salt", 1 },
        { "password", "salt", 4096 },
        { "", std::string("\x00\xff\x10", 3), 2 },
        { "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac", "0123456789abcdef", 1000 },
    };
    std::vector<std::string> const digests = pythonPbkdf2(rows);
    // Ends the test when Python gave too few lines, since digests[i] would otherwise read past the
    // end.
    ASSERT_EQ(digests.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Pbkdf2Row const& row = rows[i];
        std::string const stored = SettingsPassword::hash(row.password, row.salt, row.iterations);
        EXPECT_EQ(stored,
            "pbkdf2-sha256$" + std::to_string(row.iterations) + "$" + hx::test::toHex(row.salt) + "$" + digests[i]);
        EXPECT_TRUE(SettingsPassword::isHash(stored)) << stored;
        EXPECT_TRUE(SettingsPassword::matches(stored, row.password)) << stored;
    }
}

TEST(SettingsPassword, OnlyTheSamePasswordMatchesAndEachHashHasItsOwnSalt)
{
    std::string const first = SettingsPassword::hash("s3cret");
    std::string const second = SettingsPassword::hash("s3cret");
    EXPECT_NE(first, second);
    // Without a salt and a count, hash takes 100000 rounds and a new salt. The prefix has 21
    // characters, so the whole text has 21 + 32 + 1 + 64 = 118.
    EXPECT_EQ(first.find("pbkdf2-sha256$100000$"), 0u) << first;
    // Scheme, count, 16 salt bytes and 32 digest bytes as hex, three separators.
    EXPECT_EQ(first.size(), std::string("pbkdf2-sha256$100000$").size() + 32 + 1 + 64);
    EXPECT_TRUE(SettingsPassword::matches(first, "s3cret"));
    EXPECT_TRUE(SettingsPassword::matches(second, "s3cret"));
    // Each check costs the full count of rounds: a few near misses.
    for (char const* other : { "", "s3cret ", "S3cret" })
        EXPECT_FALSE(SettingsPassword::matches(first, other)) << other;
    EXPECT_EQ(first.find("s3cret"), std::string::npos);
}

TEST(SettingsPassword, AnythingButTheStoredFormMatchesNothing)
{
    // Three rounds keep the check quick, and the salt "salt" is 73616c74 in hex, the form used in
    // the list below.
    std::string const good = SettingsPassword::hash("pw", "salt", 3);
    std::string tampered = good;
    // Changes the last digit to another valid hex digit, so the form stays right and only the
    // digest is wrong.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    std::string const digest = good.substr(good.rfind('$') + 1);
    // From the fourth entry on, one part at a time is off: the scheme, a count that is zero, too
    // high, negative or empty, a salt that is empty, of odd length or in capitals, a digest one
    // byte short, a separator too many, and no digest at all.
    std::vector<std::string> const refused = {
        std::string(),
        std::string("pw"),
        std::string("~c2NyYW1ibGVk"), // an older version's scrambled password
        "pbkdf2-sha1$3$73616c74$" + digest,
        "pbkdf2-sha256$0$73616c74$" + digest,
        "pbkdf2-sha256$99999999$73616c74$" + digest,
        "pbkdf2-sha256$-3$73616c74$" + digest,
        "pbkdf2-sha256$$73616c74$" + digest,
        "pbkdf2-sha256$3$$" + digest,
        "pbkdf2-sha256$3$73616c7$" + digest,
        "pbkdf2-sha256$3$73616C74$" + digest,
        "pbkdf2-sha256$3$73616c74$" + digest.substr(2),
        "pbkdf2-sha256$3$73616c74$" + digest + "$",
        "pbkdf2-sha256$3$73616c74",
    };
    for (std::string const& stored : refused) {
        EXPECT_FALSE(SettingsPassword::isHash(stored)) << stored;
        EXPECT_FALSE(SettingsPassword::matches(stored, "pw")) << stored;
    }
    EXPECT_TRUE(SettingsPassword::matches(good, "pw"));
    // Well formed, but another digest.
    EXPECT_TRUE(SettingsPassword::isHash(tampered));
    // isHash looks at the form alone, so a true answer from it says nothing about whether a
    // password fits.
    EXPECT_FALSE(SettingsPassword::matches(tampered, "pw"));
}
