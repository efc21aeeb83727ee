// The base of the end-to-end flows: a world made before each flow and ended after it (with the
// program's and the root service's logs printed when the flow failed), what every flow reads
// of the screen (the showing items of the desktop's applications, found by role and name), the
// supporter's VNC view of our screen once the peer's session has it presented, and the chat
// between the supporter and our page.
#pragma once

#include "E2eWorld.h"

#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class E2eStep;

// The program's main window's title.
inline constexpr char const* cMainTitle = "tavolux 15.0 Riduve-Rozav";
// The border of an ID field whose ID the server knows (a session's, a company's).
inline constexpr char const* cFoundBorder = "#a1cf00";

// The items one a line, for a failure's message.
std::string listed(std::vector<hx::test::AccessibleItem> const& items);
// The first item of `role` (any role when empty) named `name`; an empty item (width 0) when none.
hx::test::AccessibleItem itemNamed(
    std::vector<hx::test::AccessibleItem> const& items, std::string const& role, std::string const& name);

// A benchmark's repeats: HX_BENCH_REPEATS when set, else `unless`; at least one.
int benchRepeats(int unless);
// The emptied folder `name` of the build folder, where a benchmark keeps its logs, with the folder
// where the world's audit looks for secrets left in files.
std::filesystem::path benchFolder(std::string const& name);

// A benchmark's values by figure name, in the order each name was first added.
class BenchFigures {
public:
    void add(std::string const& name, double value);
    std::vector<std::string> const& names() const { return mOrder; }
    // The values of `name` in the order added, and sorted.
    std::vector<double> const& values(std::string const& name) const { return mValues.at(name); }
    std::vector<double> sorted(std::string const& name) const;
    double median(std::string const& name) const;

private:
    std::vector<std::string> mOrder;
    std::map<std::string, std::vector<double>> mValues;
};

// A JSON-RPC call's reply line through a SOCKS5 port and the ms it took on python's monotonic clock.
struct RpcRoundTrip {
    std::string reply;
    double ms = 0;
};
// The command that makes `count` JSON-RPC calls of `method` with `params` (JSON) one after the
// other on one connection through the SOCKS5 port `socks` to the stand-in's `rpc` ("host:port"),
// and writes each reply with its time; run it as the user whose port it is.
std::vector<std::string> rpcRoundTripsCommand(
    int socks, std::string const& rpc, std::string const& method, std::string const& params, int count = 1);
// The round trips that command wrote; fewer than asked when a call got no reply.
std::vector<RpcRoundTrip> rpcRoundTripsRead(std::string const& out);

// The end-of-session summary, by then the program's one window of the main title (a second one is
// a start screen or main window of ours), comes in front and stays there for 5 s, as a person
// reads it. On a failure the message names what covers it or took the focus, and lists what
// `shown` reads of the desktop then. The summary's window id; empty (and a failed test) when no
// single window had that title.
std::string summaryStaysInFront(hx::test::UiSession const& desktop,
    std::function<std::vector<hx::test::AccessibleItem>()> const& shown, std::string const& what);

// A request the peer made with a session of its own, by their addresses.
struct PeerRequest {
    std::string request;
    std::string session;
};

class E2eFlow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    hx::test::UiSession& desktop() { return mWorld->desktop(); }
    // The showing items once `ready` holds of them, or the last ones read after `ms`. Of every
    // application: a second start that ended may leave one of the program's name in AT-SPI's registry.
    std::vector<hx::test::AccessibleItem> shownWhen(
        std::function<bool(std::vector<hx::test::AccessibleItem> const&)> const& ready, int ms = 30000);
    std::vector<hx::test::AccessibleItem> shownWith(std::string const& role, std::string const& name, int ms = 30000);
    // The peer's reply words after "ok", decoded; empty (and a failed test) on any other reply.
    std::vector<std::string> peerWords(std::string const& command);
    // The program, connected (its banner shown), starts to join a session the peer makes with
    // `making` (a "request-with-session" command): the session's ID typed into the start screen's
    // field, "Starten" once the field's border tells the session was found. What the peer made;
    // empty (and a failed test) when it made no session with an ID. `shot` takes the screen's pictures.
    PeerRequest joiningBySessionId(std::filesystem::path const& shot, std::string const& making);
    // The same for the session `session` (address) that the peer made: false (and a failed test)
    // when a step failed.
    bool startsBySessionId(std::filesystem::path const& shot, std::string const& session);
    // The screen presented in the peer's session `session` (address): its VNC server's host, port
    // and password, waited for 60 s; empty (and a failed test) when none came. The password is
    // one of the run's secrets from then on.
    std::vector<std::string> presentedScreen(std::string const& session);
    // The supporter's VNC viewer of `screen` (as presentedScreen gives it) shows our screen equal
    // outside the pointer, and a click in it moves our pointer there. The pictures are `step`'s
    // "ours.png", "viewer.png" and "difference.png".
    void viewerShowsAndSteersOurScreen(std::vector<std::string> const& screen, E2eStep const& step);
    // The chat (identity) of the request `request` (address) as the stand-in stores it; empty (and
    // a failed test) when it names none.
    std::string requestChat(std::string const& request);
    // The supporter (`supporter`, named "Rita") posts `line` to the chat `chat`; false (and a failed
    // test) when the peer did not.
    bool supporterPosts(std::string const& chat, std::string const& supporter, std::string const& line);
    // The supporter writes `line` into the chat of the request `request` (addresses): the label on our screen that
    // shows it, once it shows; an empty item (and a failed test) when none did within 30 s. `shown` gets the items read
    // last.
    hx::test::AccessibleItem supporterWrites(std::string const& request, std::string const& supporter,
        std::string const& line, std::vector<hx::test::AccessibleItem>* shown);
    // Our `reply`, typed into the chat's field `input` and sent with Return, reaches the supporter
    // in the session `session` (address) as `escaped`, with XML's escapes.
    void replyReachesSupporter(hx::test::AccessibleItem const& input, std::string const& session,
        std::string const& reply, std::string const& escaped);

    std::unique_ptr<E2eWorld> mWorld;
    std::unique_ptr<hx::test::UiProgram> mProgram;
};

} // namespace e2e

namespace e2e {

// The SFTP login that the client of the request `request` publishes for the supporter to fetch
// his files (user, host, port, login, password), learnt through the peer within `ms`; its password
// is a secret of the run from then on. Empty (and a failed test) when none was published.
std::vector<std::string> filesLoginMadeSecret(E2eWorld& world, std::string const& request, int ms = 30000);

} // namespace e2e
