// The search of route detection's answers as they stream: texts found wherever the stream is cut
// into pieces, with a bounded memory.
#include "transport/detection/StreamTextFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the stream cut at the given positions and answers what was found.
std::vector<bool> foundInPieces(std::string const& stream, std::vector<size_t> const& cuts)
{
    sl::StreamTextFinder finder({ "OK", "51372", "" });
    size_t start = 0;
    for (size_t cut : cuts) {
        finder.feed(stream.data() + start, cut - start);
        start = cut;
    }
    finder.feed(stream.data() + start, stream.size() - start);
    return { finder.found(0), finder.found(1), finder.found(2) };
}

TEST(StreamTextFinder, TextsAreFoundWhereverTheStreamIsCut)
{
    struct Case {
        std::string stream;
        bool ok;
        bool token;
    };
    Case const cases[] = {
        { "", false, false },
        { "OK 51372", true, true },
        { "51372 then OK", true, true },
        { "O K 5137 2", false, false },
        { "xxOxxKxx513x72", false, false },
        { std::string("O\0K 51372", 9), false, true },
        { std::string(5000, 'z') + "OK", true, false },
    };
    for (Case const& c : cases) {
        // Every single cut, and every byte a piece of its own.
        for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
            EXPECT_EQ(foundInPieces(c.stream, { cut }), (std::vector<bool> { c.ok, c.token, true }))
                << c.stream.substr(0, 20) << " cut at " << cut;
        }
        std::vector<size_t> everyByte;
        for (size_t at = 1; at < c.stream.size(); ++at)
            everyByte.push_back(at);
        EXPECT_EQ(foundInPieces(c.stream, everyByte), (std::vector<bool> { c.ok, c.token, true }))
            << c.stream.substr(0, 20);
    }
}

TEST(StreamTextFinder, ResetForgetsTheStreamAndAFoundTextStaysFound)
{
    sl::StreamTextFinder finder({ "OK" });
    finder.feed("O", 1);
    finder.reset();
    finder.feed("K", 1);
    EXPECT_FALSE(finder.found(0)) << "the reset forgot the O";
    finder.feed("OK", 2);
    EXPECT_TRUE(finder.foundAll());
    finder.feed(std::string(100000, 'z').data(), 100000);
    EXPECT_TRUE(finder.foundAll());
}

} // namespace
