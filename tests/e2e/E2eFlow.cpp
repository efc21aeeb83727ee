/*
 * Builds a world for each flow, drives the program's screen and the supporter's peer, and checks
 * that what one side does reaches the other. Most steps poll: they read the screen or ask the peer
 * until a condition holds or the time is up, and keep the last reading for the failure's message.
 * Peer commands are lines of words with their free values encoded, and a good reply begins with
 * "ok". Helpers that return a value record a failure and hand back an empty one without ending the
 * flow, so a caller has to check it before going on. Passwords learnt from the peer are registered
 * with the world's audit before they are returned.
 */
#include "E2eFlow.h"

#include "E2eChat.h"
#include "E2eStep.h"
#include "ScreenPixel.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/UiChecks.h"
#include "hx_test/VncViewer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

namespace e2e {

using hx::test::AccessibleItem;

std::string listed(std::vector<AccessibleItem> const& items)
{
    std::string text;
    for (AccessibleItem const& item : items)
        text += item.role + " \"" + item.name + "\" \"" + item.text + "\"\n";
    return text;
}

AccessibleItem itemNamed(std::vector<AccessibleItem> const& items, std::string const& role, std::string const& name)
{
    // Items are tried in the order given, so with several matches the first one wins. The role is
    // compared only when one is asked for.
    for (AccessibleItem const& item : items)
        if ((role.empty() || item.role == role) && item.name == name)
            return item;
    return {};
}

int benchRepeats(int unless)
{
    char const* const given = std::getenv("HX_BENCH_REPEATS");
    // atoi gives 0 for text without a number, so "0", "-3" and "abc" all become 1.
    return given ? std::max(1, std::atoi(given)) : unless;
}

std::filesystem::path benchFolder(std::string const& name)
{
    std::filesystem::path const kept = std::filesystem::path(HX_E2E_BUILD_DIR) / name;
    // What an earlier run left under this name is deleted, so nothing still needed may be kept
    // there. The record folder below is only created, not emptied.
    std::filesystem::remove_all(kept);
    std::filesystem::create_directories(kept);
    std::filesystem::create_directories(HX_E2E_RECORD_DIR);
    return kept;
}

void BenchFigures::add(std::string const& name, double value)
{
    // This has to come before the operator[] below, which creates the entry and would make each
    // name look known.
    if (!mValues.count(name))
        mOrder.push_back(name);
    mValues[name].push_back(value);
}

std::vector<double> BenchFigures::sorted(std::string const& name) const
{
    // A copy, so that values() keeps the order in which they were added. at() throws for a name
    // that was never added.
    std::vector<double> sorted = mValues.at(name);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

double BenchFigures::median(std::string const& name) const
{
    std::vector<double> const all = sorted(name);
    size_t const n = all.size();
    // For an even count the two middle values are averaged: 1, 2, 4, 9 gives (2 + 4) / 2 = 3. The
    // count is never 0 here, as add() creates a name together with its first value.
    return n % 2 ? all[n / 2] : (all[n / 2 - 1] + all[n / 2]) / 2;
}

std::vector<std::string> rpcRoundTripsCommand(
    int socks, std::string const& rpc, std::string const& method, std::string const& params, int count)
{
    // The script greets the SOCKS5 port without a login and asks it to connect to an IPv4 address,
    // so the host in `rpc` must be numeric: inet_aton resolves no names. A refused connection
    // trips an assert before any call is made. Each time runs from just before the request is
    // built until a whole line has arrived, and bytes after that line stay in `data` for the next
    // call. The arguments after the script are its sys.argv[1] to [5], so their order must match
    // the numbers used in it.
    return { hx::test::cPython, "-c",
        "import json, socket, struct, sys, time\n"
        "host, port = sys.argv[2].rsplit(':', 1)\n"
        "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)\n"
        "s.sendall(b'\\x05\\x01\\x00')\n"
        "assert s.recv(2) == b'\\x05\\x00'\n"
        "s.sendall(b'\\x05\\x01\\x00\\x01' + socket.inet_aton(host) + struct.pack('>H', int(port)))\n"
        "assert s.recv(10)[1] == 0\n"
        "data = b''\n"
        "for call in range(int(sys.argv[5])):\n"
        "    begun = time.monotonic()\n"
        "    s.sendall((json.dumps({'method': sys.argv[3], 'params': json.loads(sys.argv[4]),"
        " 'id': ['bench', call + 1]}) + '\\n').encode())\n"
        "    while b'\\n' not in data:\n"
        "        chunk = s.recv(65536)\n"
        "        if not chunk:\n"
        "            sys.exit(1)\n"
        "        data += chunk\n"
        "    line, data = data.split(b'\\n', 1)\n"
        "    sys.stdout.write('%.3f %s\\n' % ((time.monotonic() - begun) * 1000, line.decode()))\n",
        std::to_string(socks), rpc, method, params, std::to_string(count) };
}

std::vector<RpcRoundTrip> rpcRoundTripsRead(std::string const& out)
{
    std::vector<RpcRoundTrip> trips;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Only the first space separates the time from the reply, which may hold spaces of its
        // own: "12.345 {"id": 1}" gives 12.345 ms and {"id": 1}. A line without any space ends the
        // reading, and the trips before it are kept.
        size_t const space = line.find(' ');
        if (space == std::string::npos)
            break;
        trips.push_back({ line.substr(space + 1), std::atof(line.substr(0, space).c_str()) });
    }
    return trips;
}

std::string summaryStaysInFront(hx::test::UiSession const& desktop,
    std::function<std::vector<AccessibleItem>()> const& shown, std::string const& what)
{
    auto const titled = [&] {
        std::vector<std::string> const titles = desktop.windowTitles();
        return std::count(titles.begin(), titles.end(), cMainTitle);
    };
    long count = 0;
    // The count is stored inside the condition so that the message can tell whether there was no
    // such window or more than one.
    if (!hx::test::eventually([&] { return (count = titled()) == 1; }, 10000)) {
        ADD_FAILURE() << what << ": " << count << " windows titled \"" << cMainTitle << "\", not the summary alone\n"
                      << listed(shown());
        return {};
    }
    std::string const summary = desktop.windowId(cMainTitle);
    // The titles are counted once more after the wait, because a second window that opened behind
    // the summary would not have covered it.
    if (!hx::test::expectStaysInFront(desktop, summary, what))
        ADD_FAILURE() << what << " (" << summary << "); the desktop shows then:\n" << listed(shown());
    else if ((count = titled()) != 1)
        ADD_FAILURE() << what << ": " << count << " windows titled \"" << cMainTitle << "\" beside it\n"
                      << listed(shown());
    return summary;
}

void E2eFlow::SetUp()
{
    // The login session is looked at before the world is made, so TearDown can meet an empty
    // mWorld.
    HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
    mWorld = std::make_unique<E2eWorld>();
    // A part of the world that failed on its way up fails the flow, wherever it runs.
    ASSERT_FALSE(HasFailure()) << mWorld->problem();
    HX_UI_READY(mWorld->problem());
}

void E2eFlow::TearDown()
{
    // The logs are printed only for a world that came up without a problem; otherwise SetUp has
    // already named the problem.
    if (HasFailure() && mWorld && mWorld->problem().empty())
        std::cout << "the program's log:\n"
                  << mWorld->programLog() << "\nthe root service's log:\n"
                  << mWorld->rootServiceLog() << "\n";
    // The program goes before the world, the same order in which the members' own destruction
    // would run. Keep it if the members are ever reordered.
    mProgram.reset();
    mWorld.reset();
}

std::vector<AccessibleItem> E2eFlow::shownWhen(
    std::function<bool(std::vector<AccessibleItem> const&)> const& ready, int ms)
{
    std::vector<AccessibleItem> items;
    // The assignment inside the condition keeps the last reading even when the time runs out, so a
    // returned list does not prove that `ready` held.
    hx::test::eventually([&] { return ready(items = mWorld->shownItems()); }, ms);
    return items;
}

std::vector<AccessibleItem> E2eFlow::shownWith(std::string const& role, std::string const& name, int ms)
{
    // The width is tested because itemNamed marks a missing item with width 0; a named item that
    // has no width yet is waited for as well.
    return shownWhen([&](auto const& items) { return itemNamed(items, role, name).width > 0; }, ms);
}

std::vector<std::string> E2eFlow::peerWords(std::string const& command)
{
    std::string const reply = mWorld->peer().call(command);
    // A bare "ok" passes and gives no words, so callers that need words check their number
    // themselves.
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
    if (reply.rfind("ok", 0) != 0)
        return {};
    std::vector<std::string> words;
    // The reply is split first and each word decoded afterwards, so a space that decoding brings
    // out does not split a word again.
    for (std::string const& word : hx::test::words(reply.substr(2)))
        words.push_back(hx::test::TestPeer::decode(word));
    return words;
}

PeerRequest E2eFlow::joiningBySessionId(std::filesystem::path const& shot, std::string const& making)
{
    std::vector<AccessibleItem> items = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
    EXPECT_NE(itemNamed(items, "label", "Willkommen im Riduve-Rozav").width, 0) << listed(items);
    // Only sent after the wait for the banner above. The reply must be two words, the request's
    // address and then the session's.
    std::vector<std::string> const made = peerWords(making);
    EXPECT_EQ(made.size(), 2u);
    // EXPECT_EQ records the failure but does not return, so the size is tested again before the
    // words are used.
    if (made.size() != 2 || !startsBySessionId(shot, made[1]))
        return {};
    return { made[0], made[1] };
}

bool E2eFlow::startsBySessionId(std::filesystem::path const& shot, std::string const& session)
{
    // Turns the session's address into the ID that a person would type.
    std::vector<std::string> const named = peerWords("session-id " + hx::test::TestPeer::encode(session));
    EXPECT_EQ(named.size(), 1u);
    if (named.size() != 1)
        return false;
    std::vector<AccessibleItem> items = shownWith("text", "");
    // The field is found as the first text item without a name, so another nameless text item
    // ahead of it would be taken instead.
    AccessibleItem const field = itemNamed(items, "text", "");
    EXPECT_GT(field.width, 0) << listed(items);
    if (field.width <= 0 || !desktop().click(field) || !desktop().type(named[0])) {
        ADD_FAILURE() << "the session's ID was not typed into the start screen's field";
        return false;
    }
    // "Starten" is enabled once the field's border tells the request was found.
    std::string border;
    // The pixel is on the left edge at half height: a field at 200,300 that is 30 high is read at
    // 200,315. The last colour stays in `border` for the message. A wrong colour fails the test
    // but the click below is still tried.
    EXPECT_TRUE(hx::test::eventually(
        [&] { return (border = pixelAt(desktop(), field.x, field.y + field.height / 2, shot)) == cFoundBorder; },
        30000))
        << "the field's border is " << border << " with " << named[0];
    items = shownWith("push button", "Starten");
    bool const started = desktop().click(itemNamed(items, "push button", "Starten"));
    EXPECT_TRUE(started) << "no \"Starten\" to click\n" << listed(items);
    return started;
}

std::vector<std::string> E2eFlow::presentedScreen(std::string const& session)
{
    std::vector<std::string> screen;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            std::string const reply = mWorld->peer().call("session-screen " + hx::test::TestPeer::encode(session));
            if (reply.rfind("ok ", 0) != 0)
                return false;
            // Emptied on each round, or the words of an earlier incomplete reply would count
            // towards the three.
            screen.clear();
            for (std::string const& word : hx::test::words(reply.substr(2)))
                screen.push_back(hx::test::TestPeer::decode(word));
            return screen.size() == 3;
        },
        60000))
        << "no presented screen";
    if (screen.size() != 3)
        return {};
    // Registered before the screen is returned, so the audit knows the password before a caller
    // here can pass it on to a viewer.
    mWorld->audit().run().addSecret(screen[2]);
    return screen;
}

void E2eFlow::viewerShowsAndSteersOurScreen(std::vector<std::string> const& screen, E2eStep const& step)
{
    ASSERT_EQ(screen.size(), 3u);
    // A display larger than ours, so that the viewer's window shows all of our screen.
    hx::test::VncViewer const viewer(screen[0], screen[1], screen[2], "1400x1200x24");
    ASSERT_EQ(viewer.problem(), "");
    long differing = -1;
    // Both pictures are taken anew each round, as the viewer may lag behind our screen. The
    // pointer is read first because its place is left out of the comparison. `differing` stays -1
    // when no round got as far as comparing.
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            std::optional<hx::test::PointerLocation> const pointer = hx::test::pointerOf(desktop().display());
            return pointer && desktop().shoot("root", step.file("ours.png")) && viewer.shoot(step.file("viewer.png"))
                && (differing = hx::test::picturesDifferOutside(
                        step.file("ours.png"), step.file("viewer.png"), *pointer, step.file("difference.png")))
                == 0;
        },
        30000))
        << differing << " pixels differ";
    // A click in the viewer moves our pointer there, as the supporter's control.
    hx::test::PointerLocation const target { 1100, 900 };
    // The click and the expected place use the same coordinates, so this relies on the viewer
    // showing our screen unscaled from its display's corner.
    ASSERT_TRUE(viewer.click(target.x, target.y));
    std::optional<hx::test::PointerLocation> moved;
    EXPECT_TRUE(hx::test::eventually(
        [&] { return (moved = hx::test::pointerOf(desktop().display())) && *moved == target; }, 30000))
        << (moved ? std::to_string(moved->x) + "," + std::to_string(moved->y) : "no pointer");
}

std::string E2eFlow::requestChat(std::string const& request)
{
    std::string const assigned = requestChatOf(mWorld->rpc(), request);
    std::smatch chat;
    // The chat's address ends at a backslash, a quote or white space, so it is also found inside
    // JSON text with escaped quotes: from \"Chat~ab12\" it takes Chat~ab12.
    if (!std::regex_search(assigned, chat, std::regex(R"re((Chat~[^\\"\s]+))re"))) {
        ADD_FAILURE() << "the request names no chat: " << assigned;
        return {};
    }
    return chat[1].str();
}

bool E2eFlow::supporterPosts(std::string const& chat, std::string const& supporter, std::string const& line)
{
    EXPECT_FALSE(supporter.empty()) << "no supporter writes";
    // The command's words are separated by spaces, so the line and the addresses are encoded.
    // "Rita" can stand as it is, being one plain word.
    std::string const posted = mWorld->peer().call("chat-post " + hx::test::TestPeer::encode(chat) + " Rita "
        + hx::test::TestPeer::encode(supporter) + " " + hx::test::TestPeer::encode(line));
    EXPECT_EQ(posted, "ok") << "the supporter's line was not posted";
    return posted == "ok";
}

AccessibleItem E2eFlow::supporterWrites(std::string const& request, std::string const& supporter,
    std::string const& line, std::vector<AccessibleItem>* shown)
{
    // Emptied before anything can fail, so that an early return does not leave the caller an older
    // list. `shown` must not be null.
    shown->clear();
    std::string const chat = requestChat(request);
    if (chat.empty() || !supporterPosts(chat, supporter, line))
        return {};
    // The line is looked for in the label's text, not its name, and has to match in full.
    auto const isLine = [&](AccessibleItem const& item) { return item.role == "label" && item.text == line; };
    *shown = shownWhen([&](auto const& items) { return std::any_of(items.begin(), items.end(), isLine); });
    // The wait returns its last reading whether or not the line came, so this second search
    // decides. The result is a copy and outlives `*shown`.
    auto const found = std::find_if(shown->begin(), shown->end(), isLine);
    if (found == shown->end()) {
        ADD_FAILURE() << "the supporter's line on our page\n" << listed(*shown);
        return {};
    }
    return *found;
}

void E2eFlow::replyReachesSupporter(
    AccessibleItem const& input, std::string const& session, std::string const& reply, std::string const& escaped)
{
    // Each step needs the one before: the click puts the focus into the field, the typing fills it
    // and Return sends it. ASSERT ends this function at the first that fails.
    ASSERT_GT(input.width, 0) << "no chat field";
    ASSERT_TRUE(desktop().click(input));
    ASSERT_TRUE(desktop().type(reply));
    ASSERT_TRUE(desktop().key("Return"));
    std::vector<std::string> texts;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            // peerWords records a failure for a reply that is not "ok", so such a reply during the
            // wait fails the test even if a later one brings the text.
            texts = peerWords("session-chat-texts " + hx::test::TestPeer::encode(session));
            return std::find(texts.begin(), texts.end(), escaped) != texts.end();
        },
        30000))
        << "the supporter reads our reply: " << ::testing::PrintToString(texts);
}

} // namespace e2e

namespace e2e {

std::vector<std::string> filesLoginMadeSecret(E2eWorld& world, std::string const& request, int ms)
{
    std::vector<std::string> login;
    std::string reply;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            // The last reply is kept outside the condition for the failure's message. Until five
            // words come the question is repeated, with `login` emptied for each good reply.
            reply = world.peer().call("client-files-login " + hx::test::TestPeer::encode(request));
            if (reply.rfind("ok ", 0) != 0)
                return false;
            login.clear();
            for (std::string const& word : hx::test::words(reply.substr(3)))
                login.push_back(hx::test::TestPeer::decode(word));
            return login.size() == 5;
        },
        ms))
        << "no files login published for " << request << ": " << reply;
    if (login.size() != 5)
        return {};
    // The fifth word is the password. The size check above makes this index valid.
    world.audit().run().addSecret(login[4]);
    return login;
}

} // namespace e2e
