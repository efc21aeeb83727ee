// A capture of a real channel, taken by socat between the two sides, decoded by an independent
// decoder written from the wire format alone (decode_packages.py, with Python's zlib): greetings,
// slices of 2048 bytes, acknowledgements and the XML parts compressed per level.
#include "ChannelFactorySides.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

using hx::test::ChannelSide;
using hx::test::ConnectorProbe;
using hx::test::eventually;
using hx::test::loopback;
using sl::SourceSinkChannelFactory;

namespace {

std::vector<nlohmann::json> decode(std::filesystem::path const& capture)
{
    hx::test::ToolResult result
        = hx::test::runTool({ "python3", HX_TEST_SOURCE_DIR "/decode_packages.py", capture.string(), "--compressed" },
            { .errorsToOut = true });
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<nlohmann::json> records;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    return records;
}

std::vector<nlohmann::json> ofKind(std::vector<nlohmann::json> const& records, std::string const& kind)
{
    std::vector<nlohmann::json> found;
    for (nlohmann::json const& record : records)
        if (record["kind"] == kind)
            found.push_back(record);
    return found;
}

} // namespace

TEST(PackageCapture, IndependentDecoderReadsOurChannel)
{
    hx::test::TempDir dir;
    ChannelSide server;
    int serverPort = server.listen(loopback(hx::test::freePort()), SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_NE(serverPort, 0);
    int tapPort = hx::test::freePort();
    std::filesystem::path toServer = dir.path() / "to-server";
    std::filesystem::path toClient = dir.path() / "to-client";
    hx::test::Peer tap({ "socat", "-r", toServer.string(), "-R", toClient.string(),
        "TCP-LISTEN:" + std::to_string(tapPort) + ",bind=127.0.0.1,reuseaddr",
        "TCP:127.0.0.1:" + std::to_string(serverPort) });
    // socat opens its capture files before it listens, and takes one connection only.
    ASSERT_TRUE(eventually([&] { return hx::test::portListens(tapPort); }, 10000));

    ChannelSide client;
    client.connect(loopback(tapPort), SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_TRUE(client.mOutcome.decided());
    ASSERT_EQ(client.mOutcome.successes(), 1);
    ASSERT_TRUE(eventually([&] { return server.channels().size() == 1; }));

    std::string big;
    for (int i = 0; big.size() < 6000; ++i)
        big += "<tile x=\"" + std::to_string(i % 40) + "\" y=\"" + std::to_string(i / 40) + "\"/>";
    std::mt19937 rng(19);
    std::string binary = hx::test::randomBytes(rng, 3000);
    struct Sent {
        std::string xml;
        std::string binary;
        sl::PriorityLevel level;
    };
    std::vector<Sent> sent { { "<small/>", "", sl::PRIORITY_LEVEL_2 },
        { "<call object=\"session\" method=\"ping\"><a>1</a></call>", "", sl::PRIORITY_LEVEL_5 },
        { big, binary, sl::PRIORITY_LEVEL_5 },
        { "<call object=\"session\" method=\"ping\"><a>2</a></call>", "\x01\x02", sl::PRIORITY_LEVEL_2 },
        { big + "<end/>", "", sl::PRIORITY_LEVEL_2 } };
    for (Sent const& s : sent)
        client.probe(0)->send(ConnectorProbe::message(s.xml, s.binary, s.level));
    server.probe(0)->send(ConnectorProbe::message("<answer>" + big + "</answer>", "", sl::PRIORITY_LEVEL_5));
    ASSERT_TRUE(eventually(
        [&] { return server.probe(0)->texts().size() == sent.size() && client.probe(0)->texts().size() == 1; }));
    // Every acknowledgement has reached the sender (and so the tap's file) once nothing is pending.
    auto channel = client.channels()[0];
    ASSERT_TRUE(eventually([&] {
        return channel->getPendingBytes(sl::PRIORITY_LEVEL_2) == 0
            && channel->getPendingBytes(sl::PRIORITY_LEVEL_5) == 0;
    }));
    auto serverChannel = server.channels()[0];
    ASSERT_TRUE(eventually([&] { return serverChannel->getPendingBytes(sl::PRIORITY_LEVEL_5) == 0; }));
    tap.stop();

    std::vector<nlohmann::json> up = decode(toServer);
    std::vector<nlohmann::json> down = decode(toClient);
    ASSERT_FALSE(up.empty());
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(up[0], nlohmann::json({ { "kind", "greeting" }, { "id", 0 }, { "length", 0 } }))
        << "the greeting comes first";
    EXPECT_EQ(down[0]["kind"], "greeting");
    std::vector<nlohmann::json> responses = ofKind(down, "response");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]["request"], 0);
    EXPECT_EQ(responses[0]["one"], 1);

    std::vector<nlohmann::json> messages = ofKind(up, "message");
    ASSERT_EQ(messages.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i]["xml"], sent[i].xml);
        EXPECT_EQ(messages[i]["binary"], hx::test::toHex(sent[i].binary));
        EXPECT_EQ(messages[i]["level"], sent[i].level);
        size_t const length = sent[i].xml.size();
        if (length > 35)
            EXPECT_NE(messages[i]["carried"].get<size_t>(), length) << "deflated";
        else
            EXPECT_EQ(messages[i]["carried"].get<size_t>(), length);
        std::vector<int> slices = messages[i]["slices"];
        for (size_t s = 0; s + 1 < slices.size(); ++s)
            EXPECT_EQ(slices[s], 2048);
        EXPECT_LE(slices.back(), 2048);
    }
    EXPECT_GT(messages[2]["slices"].size(), 1u) << "the message with 3000 random bytes is sliced";
    EXPECT_LT(messages[4]["carried"].get<size_t>(), sent[4].xml.size() / 4) << "repetitive XML deflates well";
    EXPECT_EQ(ofKind(down, "message").size(), 1u);

    std::vector<nlohmann::json> data = ofKind(up, "data");
    std::vector<nlohmann::json> acks = ofKind(down, "ack");
    ASSERT_EQ(acks.size(), data.size()) << "every slice is acknowledged";
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(acks[i]["acked"], data[i]["id"]);
}
