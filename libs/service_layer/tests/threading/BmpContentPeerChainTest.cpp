// Bitmap content from the test peer, a process of its own that codes PNG files with the tile codec
// and sends them as a sharing side does, down a chain: the peer serves its desktop to replica A over
// loopback TCP, and A serves it again to B through a second link, re-serving the pictures from its
// own tiles. B must end up with exactly A's tiles, and each replica's content, painted as the
// painting layer paints it, must show a picture of flat colours far apart pixel for pixel and a
// photo within a PSNR bound (measured with ImageMagick). The ThreadSanitizer build runs this too:
// updates arrive on the servers' threads while A's layer timer re-serves and the test paints.
#include "../WindowStoreTestClasses.h"

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "graphic/Bitmap.h"

#include "SubscribedManager.h"
#include "hx_test/Eventually.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TcpRpcLink.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TestSupport.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bmp_peer_chain_test {

using hx::test::TestPeer;

class ChainNode;
class ChainManager;
class ChainBmpContent;

struct ChainStore {
    using WindowManager = ChainManager;
    using WindowEmfContent = window_store_test::ListEmfContentRMI;
    using WindowBmpContent = ChainBmpContent;
    using WindowNode = ChainNode;
};

class ChainNode : public service::WindowNodeProxy<ChainStore> {
    SL_REMOTE_REFLECTION(ChainNode, service::WindowNodeProxy<ChainStore>)
};

void ChainNode::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
}

class ChainManager : public service::WindowManagerProxy<ChainStore> {
    SL_REMOTE_REFLECTION(ChainManager, service::WindowManagerProxy<ChainStore>)
};

void ChainManager::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
}

// Receiving, re-serving and painting, as the live content does.
class ChainBmpContent : public service::WindowBmpContentPainting<service::WindowBmpContentProxy<ChainStore>> {
    SL_REMOTE_REFLECTION(ChainBmpContent, service::WindowBmpContentPainting<service::WindowBmpContentProxy<ChainStore>>)
};

void ChainBmpContent::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowBmpContentClient");
}

char const cPath[] = "urpWndMngr";
// Photo tiles travel as JPEG coefficients: about 28 dB for this one.
constexpr double cLeastPhotoPsnr = 25.0;

sl::RPC_Server::Holder* chainServer(char const* name)
{
    auto* holder = new sl::RPC_Server::Holder(name, false, false);
    holder->get()->getTypeRepository()->SetType({ ChainManager::getStaticTypeInfo(), ChainNode::getStaticTypeInfo(),
        ChainBmpContent::getStaticTypeInfo(), window_store_test::ListEmfContentRMI::getStaticTypeInfo() });
    return holder;
}

// The content of the window titled `title` on any desktop of the manager; null until it came.
SmartPtr<ChainBmpContent> contentOf(ChainManager& manager, std::string const& title)
{
    hx::threading::ScopedReadLock lock(&manager);
    for (auto const& [name, desktop] : manager.desktops()) {
        hx::threading::ScopedReadLock rootLock(desktop.mRootWindow.get());
        for (auto const& child : desktop.mRootWindow->children()) {
            if (child->m_properties.mWindowTitle == title)
                return SmartPtr<ChainBmpContent>(
                    dynamic_cast<ChainBmpContent*>(child->m_properties.mWindowContent.get()));
        }
    }
    return {};
}

// A change collector of the test's own, as a manager's painting layer keeps it; it outlives the
// contents that report into it.
struct View {
    View() { record.mVisible = true; }

    service::ExportInterface::ChangeCollector collector;
    SmartPtr<service::ExportInterface::IsValid> validity { new service::ExportInterface::IsValid() };
    service::ExportInterface record { &collector, validity };
};

// The content painted whole at the top left of a black canvas of `size` pixels.
std::unique_ptr<hx::Bitmap> painted(ChainBmpContent& content, View& view, hx::Point size)
{
    {
        hx::threading::ScopedWriteLock lock(&content);
        content.ConnectPaintingEvents(view.record);
        hx::Region covered;
        content.UpdatePaintingRegion(hx::Point {}, hx::Region(hx::Rect { 0, 0, size.x, size.y }), covered,
            hx::Region(hx::Rect { 0, 0, 4096, 4096 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    }
    auto canvas = std::make_unique<hx::Bitmap>(size.x, size.y, false, 0u);
    EXPECT_EQ(content.Paint(*canvas, false), hx::NoError);
    return canvas;
}

int differingPixels(hx::Bitmap const& a, hx::Bitmap const& b)
{
    int differing = 0;
    for (int y = 0; y < b.bounds().Height(); ++y)
        for (int x = 0; x < b.bounds().Width(); ++x)
            differing += (a.getPixel(unsigned(x), unsigned(y)) & 0xFFFFFFu)
                != (b.getPixel(unsigned(x), unsigned(y)) & 0xFFFFFFu);
    return differing;
}

// ImageMagick's PSNR of the painting against the fixture, in dB; "inf" for equal pictures.
double psnr(hx::Bitmap const& painting, std::string const& fixture)
{
    hx::test::TempDir dir;
    std::string const file = (dir.path() / "painted.png").string();
    EXPECT_EQ(painting.SaveTrueColorPNGFile(file), hx::NoError);
    hx::test::ToolRun how;
    how.errorsToOut = true;
    hx::test::ToolResult const result
        = hx::test::runTool({ "compare", "-metric", "PSNR", fixture, file, "null:" }, how);
    if (result.out.rfind("inf", 0) == 0)
        return 1000.0;
    try {
        return std::stod(result.out);
    } catch (std::exception const&) {
        ADD_FAILURE() << "compare said: " << result.out;
        return 0.0;
    }
}

struct Picture {
    char const* title;
    char const* file;
    bool exact;
};

TEST(BmpContentPeerChain, ThePeersPicturesPaintOnBothReplicas)
{
    std::vector<Picture> const pictures {
        { "flat", "flat.png", true },
        { "photo", "photo.png", false },
    };
    hx::Point const size { 96, 64 };
    // Declared first: the contents report into them until the servers are gone.
    std::vector<View> views(2 * pictures.size());

    std::unique_ptr<sl::RPC_Server::Holder> replicaServer(chainServer("replica A"));
    std::unique_ptr<sl::RPC_Server::Holder> downstreamServer(chainServer("replica B"));
    hx::test::RpcChannels channels(*replicaServer->get(), "our transport");
    auto peer = std::make_unique<TestPeer>(channels.listen());
    ASSERT_TRUE(peer->ready());
    std::vector<std::string> const desktop { "desktop-serve " + std::string(cPath), "desktop-monitors 0,0,1920,1080",
        "desktop-view 0 0 1920 1080", "window-new root 0 0 1920 1080 0 desktop", "desktop-add main root 0",
        "desktop-select main" };
    for (std::string const& command : desktop)
        ASSERT_EQ(peer->call(command).substr(0, 2), "ok") << command;
    SmartPtr<ChainManager> replica
        = window_relay_test::subscribedManager<ChainManager>(*replicaServer->get(), channels.channelId());
    auto link = std::make_unique<hx::test::TcpRpcLink>(*replicaServer->get(), *downstreamServer->get());
    SmartPtr<ChainManager> downstream
        = window_relay_test::subscribedManager<ChainManager>(*downstreamServer->get(), link->connectingChannel());

    for (size_t i = 0; i < pictures.size(); ++i) {
        Picture const& picture = pictures[i];
        std::string const window = picture.title;
        std::string const at = std::to_string(32 + 128 * int(i));
        for (std::string const& command : { "window-new " + window + " " + at + " 16 96 64 1 " + window,
                 "window-add root " + window, "bitmap-new " + window, "window-content " + window + " " + window })
            ASSERT_EQ(peer->call(command).substr(0, 2), "ok") << command;
        std::string const fixture = HX_TEST_SOURCE_DIR "/data/" + std::string(picture.file);
        std::string const sent = peer->call("bitmap-send " + window + " 1 " + TestPeer::encode(fixture));
        ASSERT_EQ(sent.substr(0, 3), "ok ") << sent;
    }

    for (size_t i = 0; i < pictures.size(); ++i) {
        Picture const& picture = pictures[i];
        SCOPED_TRACE(picture.title);
        std::string const fixture = HX_TEST_SOURCE_DIR "/data/" + std::string(picture.file);
        hx::Bitmap expected(1, 1, false, 0u);
        ASSERT_EQ(expected.LoadPNGFile(fixture), hx::NoError);
        SmartPtr<ChainBmpContent> onA;
        SmartPtr<ChainBmpContent> onB;
        ASSERT_TRUE(hx::test::eventually([&] {
            onA = contentOf(*replica, picture.title);
            onB = contentOf(*downstream, picture.title);
            return onA && onB;
        }));
        // B holds exactly A's tiles once both have decoded all of it.
        ASSERT_TRUE(hx::test::eventually([&] { return onA->GetCacheSize() > 0 && onA->equals(*onB); }));
        for (size_t replica = 0; replica < 2; ++replica) {
            SCOPED_TRACE(replica == 0 ? "A" : "B");
            ChainBmpContent& content = replica == 0 ? *onA : *onB;
            std::unique_ptr<hx::Bitmap> canvas = painted(content, views[2 * i + replica], size);
            if (picture.exact)
                EXPECT_EQ(differingPixels(*canvas, expected), 0);
            else
                EXPECT_GE(psnr(*canvas, fixture), cLeastPhotoPsnr);
        }
    }

    link.reset();
    peer.reset();
    channels.end();
}

} // namespace bmp_peer_chain_test
