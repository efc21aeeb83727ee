// The server's parts that need no display: the blacklist's times, the tiles that collect what
// changed, the pieces an encoder cuts them into, the clip arithmetic and the reader of the commands
// on standard input.
#include "Blacklist.h"
#include "CommandReader.h"
#include "DirtyTiles.h"
#include "Encoders.h"
#include "Options.h"
#include "VncAuth.h"

#include "ClientDes.h"

#include <gtest/gtest.h>

#include <set>

namespace vnc_unit_test {

using vncserver::Blacklist;
using vncserver::Box;
using vncserver::Command;
using vncserver::CommandReader;
using vncserver::DirtyTiles;

TEST(VncBlacklist, FiveFailuresWithinAMinuteRefuseForLongerEachRound)
{
    Blacklist list;
    std::string const address = "192.0.2.7";
    for (int failure = 0; failure < 4; ++failure)
        list.failed(address, 1000 + failure);
    EXPECT_EQ(list.blockedFor(address, 1010), 0);
    list.failed(address, 1010);
    EXPECT_EQ(list.blockedFor(address, 1010), 10000);
    EXPECT_EQ(list.blockedFor("192.0.2.8", 1010), 0);
    EXPECT_EQ(list.blockedFor(address, 11010), 0);
    for (int failure = 0; failure < 5; ++failure)
        list.failed(address, 12000);
    EXPECT_EQ(list.blockedFor(address, 12000), 20000);
    list.succeeded(address);
    EXPECT_EQ(list.blockedFor(address, 12000), 0);
}

TEST(VncBlacklist, FailuresSpreadOverMoreThanAMinuteDoNotRefuse)
{
    Blacklist list;
    for (int failure = 0; failure < 10; ++failure)
        list.failed("192.0.2.9", failure * 20000);
    EXPECT_EQ(list.blockedFor("192.0.2.9", 200000), 0);
    list.prune(400000);
    // Pruned: a full round is needed again.
    for (int failure = 0; failure < 4; ++failure)
        list.failed("192.0.2.9", 400000);
    EXPECT_EQ(list.blockedFor("192.0.2.9", 400000), 0);
}

// Every pixel of the boxes added is in a rectangle handed out, the rectangles are as few as the
// table says (rows of different widths one block where little is added), and the tiles are clean
// afterwards.
TEST(VncDirtyTiles, HandsOutWhatChangedAsFewRectangles)
{
    struct Case {
        std::vector<Box> added;
        size_t rectangles;
    };
    for (Case const& row : std::vector<Case> {
             { { { 3, 4, 5, 6 } }, 1 },
             { { { 0, 0, 100, 50 } }, 1 },
             { { { 10, 0, 12, 1 }, { 60, 0, 62, 1 } }, 2 },
             { { { 0, 0, 32, 16 }, { 0, 16, 32, 40 } }, 1 },
             { { { 90, 70, 100, 75 } }, 1 },
             { { { 0, 0, 100, 16 }, { 0, 16, 90, 32 }, { 5, 32, 96, 48 } }, 1 },
             { { { 0, 0, 100, 16 }, { 0, 16, 20, 32 } }, 2 },
         }) {
        DirtyTiles tiles;
        tiles.resize(100, 75);
        std::set<std::pair<int, int>> wanted;
        for (Box const& box : row.added) {
            tiles.add(box);
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    wanted.insert({ x, y });
        }
        Box const all { 0, 0, 100, 75 };
        ASSERT_TRUE(tiles.any(all));
        std::vector<Box> const given = tiles.take(all);
        EXPECT_EQ(given.size(), row.rectangles);
        std::set<std::pair<int, int>> covered;
        for (Box const& box : given)
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    covered.insert({ x, y });
        for (auto const& pixel : wanted)
            EXPECT_EQ(covered.count(pixel), 1u) << pixel.first << "," << pixel.second;
        EXPECT_FALSE(tiles.any(all));
    }
}

// Tight's pieces: each within what every decoder takes, together the whole box once, and each but
// the last of a column a whole number of JPEG blocks high.
TEST(VncTightPieces, CoverTheBoxInWholeBlocksWithinTheDecodersLimits)
{
    std::unique_ptr<vncserver::Encoder> const tight = vncserver::makeEncoder(vncserver::cEncodingTight);
    for (Box const& box : std::vector<Box> { { 0, 0, 1920, 1080 }, { 16, 32, 2000, 700 }, { 0, 0, 4096, 64 },
             { 48, 16, 64, 5000 }, { 0, 0, 1000, 3 }, { 0, 0, 1, 1 } }) {
        SCOPED_TRACE(std::to_string(box.width()) + "x" + std::to_string(box.height()));
        std::vector<Box> const pieces = tight->split(box);
        long area = 0;
        for (size_t at = 0; at < pieces.size(); ++at) {
            Box const& piece = pieces[at];
            EXPECT_LE(piece.width(), 2048);
            EXPECT_LE(long(piece.width()) * piece.height(), 65536L);
            if (piece.bottom < box.bottom) {
                EXPECT_EQ(piece.height() % 16, 0) << piece.top << ".." << piece.bottom;
            }
            EXPECT_TRUE(piece.left >= box.left && piece.top >= box.top && piece.right <= box.right
                && piece.bottom <= box.bottom)
                << piece.left << "," << piece.top;
            for (size_t other = 0; other < at; ++other) {
                Box const& before = pieces[other];
                EXPECT_TRUE(piece.left >= before.right || before.left >= piece.right || piece.top >= before.bottom
                    || before.top >= piece.bottom)
                    << "pieces " << other << " and " << at << " overlap";
            }
            area += long(piece.width()) * piece.height();
        }
        EXPECT_EQ(area, long(box.width()) * box.height());
    }
}

TEST(VncDirtyTiles, APartialRequestLeavesTheRestForLater)
{
    DirtyTiles tiles;
    tiles.resize(64, 64);
    tiles.add({ 0, 0, 64, 64 });
    std::vector<Box> const first = tiles.take({ 0, 0, 32, 64 });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (Box { 0, 0, 32, 64 }));
    EXPECT_TRUE(tiles.any({ 32, 0, 64, 64 }));
    EXPECT_FALSE(tiles.any({ 0, 0, 32, 64 }));
}

// A budget of one tile row per take: the rows come in turn, and a top row that changes again
// each time does not keep the rows below from their turn.
TEST(VncDirtyTiles, ABudgetTakesRowsInTurn)
{
    DirtyTiles tiles;
    tiles.resize(64, 64);
    tiles.add({ 0, 0, 64, 64 });
    Box const all { 0, 0, 64, 64 };
    std::vector<int> tops;
    for (int round = 0; round < 4; ++round) {
        tiles.add({ 0, 0, 64, 16 });
        std::vector<Box> const given = tiles.take(all, 64 * 16);
        ASSERT_EQ(given.size(), 1u) << round;
        EXPECT_EQ(given[0].height(), 16);
        tops.push_back(given[0].top);
    }
    EXPECT_EQ(tops, (std::vector<int> { 0, 16, 32, 48 }));
    EXPECT_TRUE(tiles.any({ 0, 0, 64, 16 }));
    EXPECT_FALSE(tiles.any({ 0, 16, 64, 64 }));
}

TEST(VncClip, ARequestIsCutToTheScreen)
{
    EXPECT_EQ(vncserver::fittedClip({}, 800, 600), (Box { 0, 0, 800, 600 }));
    EXPECT_EQ(vncserver::fittedClip({ 700, 500, 900, 700 }, 800, 600), (Box { 700, 500, 800, 600 }));
    EXPECT_EQ(vncserver::fittedClip({ -10, -10, 90, 40 }, 800, 600), (Box { 0, 0, 100, 50 }));
    Box clip;
    EXPECT_TRUE(vncserver::parseClip("clip:200x100+30+40", clip));
    EXPECT_EQ(clip, (Box { 30, 40, 230, 140 }));
    EXPECT_FALSE(vncserver::parseClip("clip:200x100+30+40 ", clip));
    EXPECT_FALSE(vncserver::parseClip("clip:200x100", clip));
}

// The commands of lines however the pipe cuts them; a line too long yields nothing, not even its
// end after the cut, and is not held.
TEST(VncCommandReader, TakesCommandsOfWholeLinesOnly)
{
    std::string const overlong(CommandReader::cMaxLine + 50, 'A');
    using Kind = Command::Kind;
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
        std::vector<Command> expected;
    };
    for (Case const& row : std::vector<Case> {
             { "each command", { "stop\ninput:on\ninput:off\nclip:200x100+30+40\n" },
                 { { Kind::Stop, {} }, { Kind::InputOn, {} }, { Kind::InputOff, {} },
                     { Kind::Clip, { 30, 40, 230, 140 } } } },
             { "cut anywhere", { "cl", "ip:20", "0x100+30+40", "\ninput", ":on\n" },
                 { { Kind::Clip, { 30, 40, 230, 140 } }, { Kind::InputOn, {} } } },
             { "no command, no line end yet", { "garbage\nstop\r\nclip:1x1\nstop" }, {} },
             { "a long line in one piece", { overlong + "stop\nstop\n" }, { { Kind::Stop, {} } } },
             { "a long line's end in the next piece", { overlong, "clip:10x10+0+0\n", "stop\n" },
                 { { Kind::Stop, {} } } },
             { "a line at the limit", { std::string(CommandReader::cMaxLine - 4, ' ') + "stop\n" }, {} },
         }) {
        SCOPED_TRACE(row.name);
        CommandReader reader;
        std::vector<Command> found;
        for (std::string const& piece : row.pieces) {
            std::vector<Command> const more = reader.take(piece.data(), piece.size());
            found.insert(found.end(), more.begin(), more.end());
            EXPECT_LE(reader.held(), CommandReader::cMaxLine);
        }
        EXPECT_EQ(found, row.expected);
    }
}

// The answer to a challenge is the one libvncclient computes, whatever the password holds: its
// first eight bytes count, up to a zero byte.
TEST(VncAuth, AnswersAsLibVncClientDoes)
{
    std::vector<vncserver::VncChallenge> challenges(3);
    for (size_t at = 0; at < 16; ++at) {
        challenges[0][at] = uint8_t(at);
        challenges[1][at] = 0xff;
        challenges[2][at] = uint8_t(at * 97 + 13);
    }
    for (std::string const& password : { std::string("secret12"), std::string("a"), std::string("longer than eight"),
             std::string("Grüße:@/% "), std::string("\xff\x80\x01\x7f", 4), std::string("ab\0cdefg", 8) }) {
        SCOPED_TRACE(password);
        for (vncserver::VncChallenge const& challenge : challenges) {
            vncserver::VncChallenge expected = challenge;
            char key[9] = {};
            password.copy(key, 8);
            rfbClientEncryptBytes(expected.data(), key);
            vncserver::VncChallenge answer {};
            ASSERT_TRUE(vncserver::vncAuthAnswer(challenge, password, answer));
            EXPECT_EQ(answer, expected);
        }
    }
}

} // namespace vnc_unit_test
