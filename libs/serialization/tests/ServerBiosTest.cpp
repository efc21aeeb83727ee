// The system object "RpcServerBios": its place in the server, the answers to a peer's questions
// (sent back on a capture channel), the peer log lines it writes, and the log forwarding.
#include "LoopbackChannel.h"
#include "RemoteClockFake.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include "LogEvent.h"
#include "LogTiming.h"
#include "presentation/RPCServerBios.h"
#include "presentation/RPC_Server.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using hx::test::eventually;
using hx::test::LogCapture;
using rpc_test::CaptureConnector;
using rpc_test::FromChannel;
using sl::RPC_Server;
using sl::RPCServerBios;

namespace {

std::vector<std::string> biosLogLines(std::string const& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines that contain `needle`.
std::vector<std::string> biosLinesWith(std::string const& log, std::string const& needle)
{
    std::vector<std::string> found;
    for (std::string const& line : biosLogLines(log))
        if (line.find(needle) != std::string::npos)
            found.push_back(line);
    return found;
}

// A server with a capture channel that plays the peer: its commands are handed to the server as
// if they came in on that channel, and what the server answers lands in the capture.
class ServerBios : public ::testing::Test {
protected:
    ServerBios()
        : mServer("bios", false, false)
        , mPeer(new CaptureConnector("peer"))
    {
        sl::SourceSinkConnector::connect(*mServer.get(), *mPeer);
        mBios = mServer->getServerBios();
    }

    int peerChannel() const { return mPeer->connectorId(); }

    template <class F, class... Args> void fromPeer(F function, Args const&... args)
    {
        sl::TypeInfo const* type = RPCServerBios::getStaticTypeInfo();
        std::string const name = type->GetMethodNameHelper_w_Message(sl::FuncKey::of(function));
        sl::MethodInfo const* method = type->GetMethod(name);
        ASSERT_NE(method, nullptr);
        typename sl::detail::MethodArguments<F>::Values values(args...);
        sl::ArgContainer container;
        std::apply([&container](auto&... value) { ((container.mArgs[container.mCount++] = &value), ...); }, values);
        sl::XmlMessage message;
        sl::AddressLabel label(RPCServerBios::cBiosSingletonInstanceName, name, false);
        {
            sl::Message::WriteCommand write(message, label);
            method->mSignature->serializeArgs(message, container);
        }
        SmartPtr<sl::SerialScatterGather> package = message.GetBinaryPackage();
        package->mSourceChannel = peerChannel();
        mServer->onWriteEvent(package);
    }

    // Everything the peer received that contains `text`.
    std::vector<std::string> received(std::string const& text) const
    {
        std::vector<std::string> found;
        for (std::string const& event : mPeer->events())
            if (event.find(text) != std::string::npos)
                found.push_back(event);
        return found;
    }

    RPC_Server::Holder mServer;
    SmartPtr<CaptureConnector> mPeer;
    SmartPtr<RPCServerBios> mBios;
};

TEST_F(ServerBios, IsEnteredUnderItsFixedNameAndReleasedAtShutDown)
{
    ASSERT_TRUE(mBios);
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mServer->getIExternizableInstance(hold, "RpcServerBios"), mBios.get());
    EXPECT_EQ(mBios->getUrpPath(), "RpcServerBios");
    EXPECT_EQ(mBios->getRpcServer().get(), mServer.get());
    EXPECT_EQ(mServer->getXmlTypeOfObject("RpcServerBios"), "RPCServerBios");
    EXPECT_EQ(mBios->getBehaviourTraits(), sl::IS_SYSTEM);
    EXPECT_FALSE(mBios->mVornaApplicationInitReady);
    mServer->ShutDown();
    EXPECT_FALSE(mServer->getServerBios());
    EXPECT_TRUE(mBios->getRpcServer().isNull());
}

TEST_F(ServerBios, MethodsCarryTheirAddressModifiers)
{
    sl::TypeInfo const* type = mBios->getTypeInfo();
    struct Row {
        char const* method;
        int32_t modifier;
    };
    for (Row row :
        { Row { "RequestNamingPrefix", sl::HOME_CHANNEL }, Row { "ResponseNamingPrefix", sl::REPLY_CHANNEL },
            Row { "RequestHasType", sl::HOME_CHANNEL }, Row { "ResponseHasType", sl::REPLY_CHANNEL },
            Row { "RequestHasInstance", sl::HOME_CHANNEL }, Row { "ResponseHasInstance", sl::REPLY_CHANNEL },
            Row { "Write2Log", sl::HOME_CHANNEL }, Row { "Ping", sl::ALL_CHANNELS },
            Row { "PleaseDontCrash", sl::HOME_CHANNEL }, Row { "OnVornaApplicationInitReady", sl::ALL_SUBSCRIBERS } }) {
        sl::MethodInfo const* method = type->GetMethod(row.method);
        ASSERT_NE(method, nullptr) << row.method;
        EXPECT_EQ(method->mAttributes, row.modifier) << row.method;
    }
    mBios->OnVornaApplicationInitReady(true);
    EXPECT_TRUE(mBios->mVornaApplicationInitReady);
}

TEST(ServerBiosPrefix, IsCAndTheChannelIdInSignedDecimal)
{
    EXPECT_EQ(RPCServerBios::PrefixFromId(3), "c3");
    EXPECT_EQ(RPCServerBios::PrefixFromId(-2), "c-2");
    EXPECT_EQ(RPCServerBios::PrefixFromId(0), "c0");
}

TEST_F(ServerBios, NamingPrefixIsTheRequestsChannelAndGoesBackOnIt)
{
    fromPeer(&RPCServerBios::RequestNamingPrefix);
    std::vector<std::string> answers = received("ResponseNamingPrefix");
    ASSERT_EQ(answers.size(), 1u) << mPeer->events().size();
    EXPECT_NE(answers[0].find("val=\"" + RPCServerBios::PrefixFromId(peerChannel()) + "\""), std::string::npos)
        << answers[0];
    // Made here, not for a received message: no answer.
    mBios->RequestNamingPrefix();
    EXPECT_EQ(received("ResponseNamingPrefix").size(), 1u);
}

TEST_F(ServerBios, HasInstanceAnswersExistenceAndType)
{
    struct Row {
        char const* name;
        char const* type;
        char const* exists;
    };
    for (Row row : { Row { "ghost", "unknown object", "false" }, Row { "RpcServerBios", "RPCServerBios", "true" },
             Row { "NULL", "unknown object", "true" } }) {
        mPeer->clear();
        fromPeer(&RPCServerBios::RequestHasInstance, std::string(row.name));
        std::vector<std::string> answers = received("ResponseHasInstance");
        ASSERT_EQ(answers.size(), 1u) << row.name;
        EXPECT_NE(answers[0].find("val=\"" + std::string(row.type) + "\""), std::string::npos) << answers[0];
        EXPECT_NE(answers[0].find("val=\"" + std::string(row.exists) + "\""), std::string::npos) << answers[0];
    }
}

TEST_F(ServerBios, HasTypeAnswersWhetherTheServersRepositoryKnowsIt)
{
    mServer->getTypeRepository()->SetType(RPCServerBios::getStaticTypeInfo());
    for (auto [name, known] : { std::pair { "NoSuchType", "false" }, std::pair { "RPCServerBios", "true" } }) {
        mPeer->clear();
        fromPeer(&RPCServerBios::RequestHasType, std::string(name));
        std::vector<std::string> answers = received("ResponseHasType");
        ASSERT_EQ(answers.size(), 1u) << name;
        EXPECT_NE(answers[0].find("val=\"" + std::string(known) + "\""), std::string::npos) << answers[0];
    }
}

// The levels the last capture wrote lines containing `needle` at.
std::vector<LOGGING_LEVEL> biosLevelsWith(std::string const& needle)
{
    std::vector<LOGGING_LEVEL> levels;
    for (auto const& [level, line] : LogCapture::linesWithLevels())
        if (line.find(needle) != std::string::npos)
            levels.push_back(level);
    return levels;
}

TEST_F(ServerBios, Write2LogWritesAtTheMappedLevel)
{
    rpc_test::FakeRemoteClock clock;
    LogCapture capture;
    struct Row {
        LOGGING_LEVEL received;
        std::vector<LOGGING_LEVEL> written; // empty: nothing written
        char const* text;
    };
    Row const rows[] = {
        { LogException, { LogException }, "c5:text 0" },
        { LogError, { LogError }, "c5:text 1" },
        { LogWarning, { LogError }, "(unknown log id 2): c5:text 2" },
        { LogProfile, { LogProfile }, "c5:text 4" },
        { LogInfo, {}, "text 8" },
        { LogPlain, { LogError }, "(unknown log id 16): c5:text 16" },
        { LogVerbose, {}, "text 32" },
        { LOGGING_LEVEL(-7), { LogError }, "(unknown log id -7): c5:text -7" },
    };
    for (Row const& row : rows) {
        std::string const text = "text " + std::to_string(int(row.received));
        std::string log = LogCapture::loggedBy([&] {
            FromChannel from(5);
            mBios->Write2Log(row.received, text);
        });
        EXPECT_EQ(biosLevelsWith(text), row.written) << log;
        if (row.written.empty())
            continue;
        EXPECT_EQ(biosLinesWith(log, row.text).size(), 1u) << log;
        std::vector<LOGGING_LEVEL> marks = biosLevelsWith("(RPCServerBios at ");
        EXPECT_EQ(
            marks, row.received == LogError ? std::vector<LOGGING_LEVEL> { LogProfile } : std::vector<LOGGING_LEVEL> {})
            << log;
    }
    std::string local = LogCapture::loggedBy([&] { mBios->Write2Log(LogError, "no channel"); });
    EXPECT_EQ(biosLinesWith(local, "c-2:no channel").size(), 1u) << local;
}

TEST_F(ServerBios, StartUpMarksOnlyForErrorLevelTexts)
{
    rpc_test::FakeRemoteClock clock;
    LogCapture capture;
    struct Row {
        LOGGING_LEVEL level;
        char const* text;
        size_t points;
        bool dump;
    };
    for (Row row : { Row { LogError, "flash FINISH_START_UP_FLASH now", 1, true },
             Row { LogError, "flash START_UP_FLASH now", 1, false },
             Row { LogProfile, "FINISH_START_UP_FLASH", 0, false }, Row { LogProfile, "START_UP_FLASH", 0, false },
             Row { LogError, "nothing to mark", 0, false } }) {
        hx::ResetTiming(hx::START_UP_FLASH, "");
        hx::addLogTiming(hx::START_UP, "", 1, "started");
        std::ostringstream startUp;
        hx::DumpTiming(startUp, hx::START_UP, "");
        std::string log = LogCapture::loggedBy([&] { mBios->Write2Log(row.level, row.text); });
        std::vector<std::pair<std::string, uint32_t>> points = hx::DumpTimingAsKeyValue(hx::START_UP_FLASH, "");
        ASSERT_EQ(points.size(), row.points) << row.text;
        if (row.points) {
            EXPECT_NE(points[0].first.find(std::string(" - ") + row.text), std::string::npos) << points[0].first;
        }
        // The dump holds the start-up table, which only a dump writes into the log.
        EXPECT_EQ(log.find("started") != std::string::npos, row.dump) << row.text << "\n" << log;
    }
    hx::ResetTiming(hx::START_UP_FLASH, "");
    hx::ResetTiming(hx::START_UP, "");
}

TEST_F(ServerBios, PeersAddABoundedNumberOfStartUpMarks)
{
    rpc_test::FakeRemoteClock clock;
    hx::ResetTiming(hx::START_UP_FLASH, "");
    for (uint32_t i = 0; i < RPCServerBios::cMaxStartUpMarks + 10; ++i) {
        // Each in a window of its own, so only the mark cap counts.
        clock.advance(RPCServerBios::cWrite2LogWindowMs);
        mBios->Write2Log(LogError, "START_UP_FLASH " + std::to_string(i));
    }
    EXPECT_EQ(hx::DumpTimingAsKeyValue(hx::START_UP_FLASH, "").size(), RPCServerBios::cMaxStartUpMarks);
    hx::ResetTiming(hx::START_UP_FLASH, "");
}

// A peer's text cannot forge lines, fill the log or flood it.
TEST_F(ServerBios, PeerTextsAreEscapedCutAndRateLimited)
{
    rpc_test::FakeRemoteClock clock;
    LogCapture capture;
    std::string log = LogCapture::loggedBy([&] {
        FromChannel from(5);
        mBios->Write2Log(LogProfile, "one\nLogError:9: forged\x1b[2J\\");
        mBios->Write2Log(LogProfile, "long " + std::string(10000, 'x'));
    });
    std::vector<std::string> lines = biosLinesWith(log, "c5:one");
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("one\\nLogError:9: forged\\x1b[2J\\\\"), std::string::npos) << lines[0];
    EXPECT_TRUE(biosLinesWith(log, "forged").size() == 1u) << log;
    std::vector<std::string> longLines = biosLinesWith(log, "c5:long ");
    ASSERT_EQ(longLines.size(), 1u);
    EXPECT_LT(longLines[0].size(), 600u);

    clock.advance(RPCServerBios::cWrite2LogWindowMs);
    log = LogCapture::loggedBy([&] {
        FromChannel from(5);
        for (int i = 0; i < 100; ++i)
            mBios->Write2Log(LogProfile, "flood");
    });
    EXPECT_EQ(biosLinesWith(log, "c5:flood").size(), RPCServerBios::cWrite2LogLinesPerWindow) << log;
    EXPECT_EQ(biosLinesWith(log, "the rest of them is dropped").size(), 1u) << log;
    clock.advance(RPCServerBios::cWrite2LogWindowMs - 1);
    log = LogCapture::loggedBy([&] { mBios->Write2Log(LogProfile, "still flood"); });
    EXPECT_TRUE(biosLinesWith(log, "still flood").empty()) << log;
    clock.advance(1);
    log = LogCapture::loggedBy([&] { mBios->Write2Log(LogProfile, "next window"); });
    EXPECT_EQ(biosLinesWith(log, "next window").size(), 1u) << log;
}

TEST_F(ServerBios, RedirectLogKeepsOneConnectionAndNoneWhenOff)
{
    hx::LogEventType& hooks = hx::FullLog::GetLogEvent();
    uint32_t const before = hooks.GetNumberSlots();
    mBios->RedirectLog(true);
    mBios->RedirectLog(true);
    EXPECT_EQ(hooks.GetNumberSlots(), before + 1);
    mBios->RedirectLog(false);
    EXPECT_EQ(hooks.GetNumberSlots(), before);
}

TEST_F(ServerBios, RedirectedLinesGoToTheHomeOnly)
{
    LogCapture capture;
    mBios->RedirectLog(true);
    // Without a home channel nothing leaves.
    LogCapture::loggedBy([&] { HX_LOG(LogError) << "before a home" << std::endl; });
    EXPECT_TRUE(received("Write2Log").empty());
    mBios->mHomeChannel = peerChannel();
    LogCapture::loggedBy([&] { HX_LOG(LogError) << "line for the home" << std::endl; });
    mBios->RedirectLog(false);
    EXPECT_TRUE(eventually([&] { return received("line for the home").size() == 1u; }, 5000));
    EXPECT_EQ(received("line for the home")[0].find("Write2Log") != std::string::npos, true);
    EXPECT_EQ(received("before a home").size(), 0u);
}

TEST(ServerBiosPing, TheKeepAliveReachesThePeersSystemObject)
{
    RPC_Server::Holder pinging("pinging", false, true);
    RPC_Server::Holder peer("peer", false, false);
    rpc_test::LoopbackLink link = rpc_test::joinOverLoopback(*pinging.get(), *peer.get());
    ASSERT_TRUE(link.first);
    // The peer counts the ping as executed: it found the object the ping names.
    EXPECT_TRUE(eventually([&] { return peer->mStatistics.mExecutedCommands.load() >= 1u; }, 10000));
    EXPECT_EQ(peer->mStatistics.mFailedCommands.load(), 0u);
}

} // namespace
