// The recording layer of the live bitmap content: region updates and snapshots reach the
// recorder's channels (connector behaviour 8) as PNG and JPEG pictures that independent tools
// read, in order and with consecutive image ids, and nothing reaches the other channels.
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowTypeStore.h"

#include "hx_test/ConnectorProbe.h"
#include "hx_test/TestSupport.h"

#include "presentation/RPC_Server.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "transport/SourceSinkConnector.h"

#include "BmpContentSender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace bmp_recording_test {

using namespace bmp_content_test;
using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using LiveContent = Store::WindowBmpContent;

// The pictures of one onSetRectsEvent, cut from the message's binary part by their signatures.
struct Pictures {
    std::string text;
    std::string png;
    std::string jpeg;
};

std::string between(std::string const& all, std::string const& from, std::string const& to, size_t tail)
{
    size_t const start = all.find(from);
    if (start == std::string::npos)
        return {};
    size_t const end = all.find(to, start);
    return end == std::string::npos ? std::string() : all.substr(start, end + to.size() + tail - start);
}

Pictures picturesOf(sl::SourceSinkConnector::Message const& message)
{
    Pictures found;
    message->mXmlPart.peek(found.text);
    std::string binary;
    message->peek(binary);
    found.png = between(binary, "\x89PNG\r\n\x1a\n", "IEND", 4);
    found.jpeg = between(binary, std::string("\xFF\xD8\xFF", 3), std::string("\xFF\xD9", 2), 0);
    return found;
}

uint32_t imageId(std::string const& text)
{
    std::smatch match;
    static std::regex const id("img id: 0x([0-9a-f]+)");
    return std::regex_search(text, match, id) ? uint32_t(std::stoul(match[1].str(), nullptr, 16)) : 0xFFFFFFFFu;
}

class BmpContentRecording : public ::testing::Test {
protected:
    BmpContentRecording()
        : mServer("recorded", false, false)
    {
        sl::SourceSinkConnector::connect(*mServer.get(), mRecorder);
        sl::SourceSinkConnector::connect(*mServer.get(), mViewer);
        // The content is the home its recorder subscribes to: left to its class's relaying role it
        // would wait for a home of its own.
        mContent->configure("desk/content", sl::IS_SERVER, false, 0, 0);
        EXPECT_TRUE(mServer->assignObject(mContent.get()));
        PaletteUpdate palette = wholePalette();
        mContent->OnUpdatePaletteEvent(palette);
    }
    ~BmpContentRecording() override
    {
        sl::SourceSinkConnector::disconnect(*mServer.get(), mViewer);
        sl::SourceSinkConnector::disconnect(*mServer.get(), mRecorder);
    }

    std::vector<Pictures> rectsSentTo(hx::test::ConnectorProbe& probe)
    {
        std::vector<Pictures> found;
        for (auto const& message : probe.messages()) {
            Pictures pictures = picturesOf(message);
            if (pictures.text.find("onSetRectsEvent") != std::string::npos)
                found.push_back(pictures);
        }
        return found;
    }

    // What the tools say of the pictures, empty when both read.
    std::string checked(Pictures const& pictures)
    {
        hx::test::TempDir dir;
        std::string const png = (dir.path() / "rect.png").string();
        std::string const jpeg = (dir.path() / "rect.jpg").string();
        hx::test::writeFile(png, pictures.png);
        hx::test::writeFile(jpeg, pictures.jpeg);
        std::string problems;
        hx::test::ToolResult const pngcheck = hx::test::runTool({ "pngcheck", png });
        if (pictures.png.empty() || pngcheck.status != 0)
            problems += "pngcheck: " + pngcheck.out + "\n";
        hx::test::ToolResult const djpeg = hx::test::runTool({ "djpeg", "-pnm", "-outfile", "/dev/null", jpeg });
        if (pictures.jpeg.empty() || djpeg.status != 0)
            problems += "djpeg: " + djpeg.out + "\n";
        return problems;
    }

    service::recording::RecordingStreamSourceLCI* source()
    {
        service::recording::RecordingStreamSourceLCI* found = nullptr;
        mContent->getRecordingStreamSourceLCI(&found);
        EXPECT_NE(found, nullptr);
        return found;
    }
    void startRecorder() { source()->start(mRecorder.connectorId()); }

    sl::RPC_Server::Holder mServer;
    hx::test::ConnectorProbe mRecorder { sl::ConnectorBehaviour(8) };
    hx::test::ConnectorProbe mViewer { sl::ConnectorBehaviour(1) };
    SmartPtr<LiveContent> mContent { new LiveContent() };
    Sender mSender { Point { 9, 6 } };
};

TEST_F(BmpContentRecording, EachRectangleOfAnUpdateReachesTheRecorderAsPictures)
{
    // The recorder subscribes first, as it subscribes the window tree: the snapshot comes first.
    startRecorder();
    ASSERT_EQ(rectsSentTo(mRecorder).size(), 1u);
    mSender.paint(Rect { 0, 0, 9, 6 });
    hx::Region three(Rect { 0, 0, 2, 1 });
    three.AddRect(Rect { 4, 2, 8, 4 });
    three.AddRect(Rect { 1, 5, 3, 6 });
    ASSERT_EQ(three.NumRects(), 3);
    mSender.update(1, three).sendTo(*mContent);

    std::vector<Pictures> const sent = rectsSentTo(mRecorder);
    ASSERT_EQ(sent.size(), 4u);
    uint32_t const snapshot = imageId(sent[0].text);
    EXPECT_EQ(snapshot >> 16, mContent->getSerialNumber() & 0xFFFFu);
    for (size_t i = 1; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].text);
        EXPECT_EQ(imageId(sent[i].text), snapshot + i);
        EXPECT_EQ(checked(sent[i]), "");
    }
    EXPECT_TRUE(rectsSentTo(mViewer).empty());
    // The painting layer merged the update after the pictures were taken.
    unsigned const painted = mSender.picture.GetNumberTiles(three, PALETTE_LAYER, TRUE_COLOR_LAYER, nullptr, nullptr);
    EXPECT_GT(painted, 0u);
    EXPECT_EQ(
        mContent->mContentBitmap.GetNumberTiles(three, PALETTE_LAYER, TRUE_COLOR_LAYER, nullptr, nullptr), painted);
    source()->stop(mRecorder.connectorId());
}

TEST_F(BmpContentRecording, WithoutARecorderSubscriptionNothingIsSent)
{
    mSender.paint(Rect { 0, 0, 9, 6 });
    mSender.update(1, hx::Region(Rect { 0, 0, 9, 6 })).sendTo(*mContent);
    EXPECT_TRUE(rectsSentTo(mRecorder).empty());
    EXPECT_TRUE(rectsSentTo(mViewer).empty());
}

TEST_F(BmpContentRecording, OnlyARecorderSubscriptionGetsASnapshotOfTheWholeContent)
{
    mSender.paint(Rect { 0, 0, 9, 6 });
    mSender.update(1, hx::Region(Rect { 0, 0, 9, 6 })).sendTo(*mContent);
    size_t const before = rectsSentTo(mRecorder).size();
    source()->start(mViewer.connectorId());
    EXPECT_FALSE(mViewer.texts().empty()) << "the viewer got the object";
    EXPECT_TRUE(rectsSentTo(mViewer).empty());
    EXPECT_EQ(rectsSentTo(mRecorder).size(), before);

    startRecorder();
    std::vector<Pictures> const sent = rectsSentTo(mRecorder);
    ASSERT_EQ(sent.size(), before + 1);
    SCOPED_TRACE(sent.back().text);
    EXPECT_NE(sent.back().text.find("<Val type=\"sl:array[xs:int]\" arraySize=\"4\">0,0,9,6</Val>"), std::string::npos);
    EXPECT_EQ(checked(sent.back()), "");
    source()->stop(mViewer.connectorId());
    source()->stop(mRecorder.connectorId());
}

} // namespace bmp_recording_test
