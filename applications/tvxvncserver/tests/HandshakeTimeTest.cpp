// A handshake's steps get a few seconds each, but the answer to the challenge gets a minute: the
// viewer asks a person for the password only once the challenge has come. A real viewer whose
// password is typed eight seconds after its dialog showed, while more bare connections come than
// there are handshake places, gets the screen; a wrong password typed as slowly counts towards the
// address's refusal; a connection that stops at a step ends once that step's time is up.
#include "VncTestHarness.h"
#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

// After GoogleTest: the server's X headers define None, a name GoogleTest uses.
#include "RfbServer.h"

namespace vnc_handshake_time_test {

using namespace vnc_test;
using vncserver::RfbServer;

// A person who reads the dialog and types: longer than any step but the password's may take.
constexpr auto cTypingPause = std::chrono::seconds(8);
static_assert(cTypingPause > std::chrono::milliseconds(RfbServer::cHandshakeMs));
static_assert(cTypingPause < std::chrono::milliseconds(RfbServer::cPasswordMs));

class VncHandshakeTime : public ::testing::Test {
protected:
    VncHandshakeTime()
        : mDisplay("320x240x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    // The handshake by hand with `password`, as the server answered it.
    std::string attempt(int port, std::string const& password)
    {
        int const fd = connectTo(port);
        std::string const result = fd >= 0 ? authenticate(fd, password) : "refused";
        if (fd >= 0)
            close(fd);
        return result;
    }

    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    hx::test::TempDir mFolder;
};

TEST_F(VncHandshakeTime, APasswordTypedAfterEightSecondsGetsTheScreen)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(paintScreen(mFolder.path(), 320, 240));
    std::filesystem::path const expected = mFolder.path() / "expected.png";
    ASSERT_EQ(hx::test::runTool({ "import", "-window", "root", expected.string() }).status, 0);
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    hx::test::VncViewer viewer("127.0.0.1", std::to_string(server.port()), "", "400x300x24");
    ASSERT_EQ(viewer.problem(), "");
    auto const shown = Clock::now();
    // Bare connections, twice as many as there are handshake places, come while the person reads:
    // they make room among themselves, the viewer past its version and security type keeps its
    // place.
    std::vector<int> idle;
    for (size_t at = 0; at < 2 * RfbServer::cMaxHandshakes; ++at) {
        int const fd = connectTo(server.port());
        if (fd >= 0)
            idle.push_back(fd);
    }
    std::this_thread::sleep_until(shown + cTypingPause);
    bool const typed = viewer.typePassword("secret12");
    for (int const fd : idle)
        close(fd);
    ASSERT_TRUE(typed) << server.errors();
    EXPECT_NE(server.errors().find("client 127.0.0.1 authenticated"), std::string::npos) << server.errors();
    std::filesystem::path const picture = mFolder.path() / "shown.png";
    std::string differ;
    EXPECT_TRUE(hx::test::eventually([&] {
        differ = viewer.shoot(picture)
            ? hx::test::runTool(
                { "compare", "-metric", "AE", picture.string(), expected.string(), "null:" }, { .errorsToOut = true })
                  .out
            : "no picture of the viewer";
        return differ == "0";
    })) << "pixels that differ: "
        << differ;
    EXPECT_TRUE(viewer.running());
    EXPECT_TRUE(server.alive()) << server.errors();
}

TEST_F(VncHandshakeTime, AWrongPasswordTypedSlowlyCountsTowardsTheRefusal)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    // Quick wrong guesses, one short of the refusal: the slow one is the last that counts.
    for (int round = 0; round + 1 < vncserver::Blacklist::cFailuresAllowed; ++round)
        ASSERT_EQ(attempt(server.port(), "wrong123"), "Authentication failed") << round;
    {
        hx::test::VncViewer viewer("127.0.0.1", std::to_string(server.port()), "", "400x300x24");
        ASSERT_EQ(viewer.problem(), "");
        std::this_thread::sleep_for(cTypingPause);
        EXPECT_FALSE(viewer.typePassword("wrong456")) << "the viewer got in with a wrong password";
        EXPECT_TRUE(hx::test::eventually([&] { return !viewer.running(); }));
    }
    std::string const errors = server.errors();
    EXPECT_EQ(hx::test::occurrences(errors, "client 127.0.0.1 gave a wrong password"),
        size_t(vncserver::Blacklist::cFailuresAllowed))
        << errors;
    EXPECT_EQ(hx::test::occurrences(errors, "did not finish its handshake in time"), 0u) << errors;
    EXPECT_EQ(attempt(server.port(), "secret12"), "Too many authentication failures");
    EXPECT_TRUE(server.alive()) << server.errors();
}

// Connections that stop at each step, all at once: each ends when its step's time is up, counted
// from the end of the step before; the limits count from where each stops.
TEST_F(VncHandshakeTime, AConnectionThatStopsAtAStepEndsWhenItsTimeIsUp)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();

    struct StopCase {
        std::string name;
        // Takes the connection as far as the step it stops at; false when the server did not
        // answer as it should.
        std::function<bool(int fd)> reach;
        int64_t limitMs;
    };
    auto const version = [](int fd, std::string const& mine) {
        char theirs[12];
        return readExact(fd, theirs, sizeof theirs) && writeAll(fd, mine);
    };
    auto const challenged = [version](int fd, unsigned char* challenge) {
        uint8_t types[2];
        return version(fd, "RFB 003.008\n") && readExact(fd, types, 2) && types[0] == 1 && types[1] == 2
            && writeAll(fd, std::string(1, '\2')) && readExact(fd, challenge, 16);
    };
    std::vector<StopCase> const cases {
        { "a half-sent version", [version](int fd) { return version(fd, "RFB 003"); }, RfbServer::cHandshakeMs },
        // Bytes that trickle in move no deadline: the step's time still counts from the connection.
        { "a version trickled a byte a second",
            [](int fd) {
                char theirs[12];
                if (!readExact(fd, theirs, sizeof theirs))
                    return false;
                for (char const byte : std::string("RFB ")) {
                    if (!writeAll(fd, std::string(1, byte)))
                        return false;
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
                return true;
            },
            RfbServer::cHandshakeMs - 4000 },
        { "no security type chosen",
            [version](int fd) {
                uint8_t types[2];
                return version(fd, "RFB 003.008\n") && readExact(fd, types, 2);
            },
            RfbServer::cHandshakeMs },
        { "no answer to the challenge",
            [challenged](int fd) {
                unsigned char challenge[16];
                return challenged(fd, challenge);
            },
            RfbServer::cPasswordMs },
        { "protocol 3.3, no answer to the challenge",
            [version](int fd) {
                unsigned char typeAndChallenge[20];
                return version(fd, "RFB 003.003\n") && readExact(fd, typeAndChallenge, sizeof typeAndChallenge)
                    && typeAndChallenge[3] == 2;
            },
            RfbServer::cPasswordMs },
        { "no initialisation after the password",
            [challenged](int fd) {
                unsigned char challenge[16];
                char key[9] = "secret12";
                uint8_t result[4];
                if (!challenged(fd, challenge))
                    return false;
                rfbClientEncryptBytes(challenge, key);
                return writeAll(fd, std::string(reinterpret_cast<char*>(challenge), 16)) && readExact(fd, result, 4)
                    && result[3] == 0;
            },
            RfbServer::cHandshakeMs },
    };
    struct Outcome {
        bool reached = false;
        bool closed = false;
        int64_t tookMs = -1;
    };
    std::vector<Outcome> outcomes(cases.size());
    std::vector<std::thread> threads;
    for (size_t at = 0; at < cases.size(); ++at) {
        threads.emplace_back([&row = cases[at], &outcome = outcomes[at], port = server.port()] {
            int const fd = connectTo(port);
            if (fd < 0)
                return;
            outcome.reached = row.reach(fd);
            auto const stopped = Clock::now();
            char ignored[64];
            while (outcome.reached && readExact(fd, ignored, 1, int(row.limitMs) + 10000)) { }
            outcome.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
            outcome.closed = recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) == 0;
            close(fd);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(cases[at].name);
        ASSERT_TRUE(outcomes[at].reached) << server.errors();
        EXPECT_TRUE(outcomes[at].closed) << "the connection still stands";
        EXPECT_GE(outcomes[at].tookMs, cases[at].limitMs - 500);
        EXPECT_LT(outcomes[at].tookMs, cases[at].limitMs + 2000);
    }
    EXPECT_EQ(hx::test::occurrences(server.errors(), "did not finish its handshake in time"), cases.size())
        << server.errors();
    EXPECT_TRUE(server.alive()) << server.errors();
}

} // namespace vnc_handshake_time_test
