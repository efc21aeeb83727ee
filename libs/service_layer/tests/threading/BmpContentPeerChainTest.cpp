// Window content from the test peer, a process of its own that sends it as a sharing side does,
// down a chain: the peer serves its desktop to replica A over loopback TCP, and A serves it again to
// B through a second link.
// Bitmap content: the peer codes PNG files with the tile codec; A re-serves the pictures from its
// own tiles. B must end up with exactly A's tiles and paint them as A does, pixel for pixel; each
// replica must show a picture of flat colours far apart pixel for pixel and a photo within a PSNR
// bound (measured with ImageMagick).
// EMF content: the peer sends metafile tiles, A re-sends each call; both replicas hold the bytes
// as sent, paint what the tiles draw, and paint the erased background once the tiles are gone.
// The ThreadSanitizer build runs this too: updates arrive on the servers' threads while A's layer
// timer re-serves and the test paints.
#include "../WindowStoreTestClasses.h"

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "graphic/Bitmap.h"
#include "graphic/Emf.h"
#include "io/Path.h"

#include "SubscribedManager.h"
#include "hx_test/Eventually.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TcpRpcLink.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TestSupport.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bmp_peer_chain_test {

using hx::test::TestPeer;

class ChainNode;
class ChainManager;
class ChainBmpContent;
class ChainEmfContent;

struct ChainStore {
    using WindowManager = ChainManager;
    using WindowEmfContent = ChainEmfContent;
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

class ChainEmfContent : public service::WindowEmfContentPainting<service::WindowEmfContentProxy<ChainStore>> {
    SL_REMOTE_REFLECTION(ChainEmfContent, service::WindowEmfContentPainting<service::WindowEmfContentProxy<ChainStore>>)
};

void ChainEmfContent::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowEmfContentClient");
}

char const cPath[] = "urpWndMngr";
// Photo tiles travel as JPEG coefficients: about 28 dB for this one.
constexpr double cLeastPhotoPsnr = 25.0;
// A metafile tile draws the pause picture, which the EMF content codes as palette and true-colour
// tiles: about 50 dB.
constexpr double cLeastEmfPsnr = 40.0;
hx::Point const cWindowSize { 96, 64 };

sl::RPC_Server::Holder* chainServer(char const* name)
{
    auto* holder = new sl::RPC_Server::Holder(name, false, false);
    holder->get()->getTypeRepository()->SetType({ ChainManager::getStaticTypeInfo(), ChainNode::getStaticTypeInfo(),
        ChainBmpContent::getStaticTypeInfo(), ChainEmfContent::getStaticTypeInfo() });
    return holder;
}

// The content of the window titled `title` on any desktop of the manager; null until it came.
template <class Content> SmartPtr<Content> contentOf(ChainManager& manager, std::string const& title)
{
    hx::threading::ScopedReadLock lock(&manager);
    for (auto const& [name, desktop] : manager.desktops()) {
        hx::threading::ScopedReadLock rootLock(desktop.mRootWindow.get());
        for (auto const& child : desktop.mRootWindow->children()) {
            // The content is set under the child's own lock, on the thread that delivers it.
            hx::threading::ScopedReadLock childLock(child.get());
            if (child->m_properties.mWindowTitle == title)
                return SmartPtr<Content>(dynamic_cast<Content*>(child->m_properties.mWindowContent.get()));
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

// The content painted whole at the top left of a black canvas of the window's size, on `fill`.
template <class Content> std::unique_ptr<hx::Bitmap> painted(Content& content, View& view, unsigned int fill = 0)
{
    {
        hx::threading::ScopedWriteLock lock(&content);
        content.ConnectPaintingEvents(view.record);
        hx::Region covered;
        content.UpdatePaintingRegion(hx::Point {}, hx::Region(hx::Rect { 0, 0, cWindowSize.x, cWindowSize.y }), covered,
            hx::Region(hx::Rect { 0, 0, 4096, 4096 }), fill, service::applicationsharing::ColorFilterUrpAdapter(),
            true);
    }
    auto canvas = std::make_unique<hx::Bitmap>(cWindowSize.x, cWindowSize.y, false, 0u);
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

// ImageMagick's PSNR of the painting against a picture file, in dB; "inf" for equal pictures.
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

// The peer serving its desktop to replica A, and A serving it again to replica B.
class PeerChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mPeer->ready());
        std::vector<std::string> const desktop { "desktop-serve " + std::string(cPath),
            "desktop-monitors 0,0,1920,1080", "desktop-view 0 0 1920 1080", "window-new root 0 0 1920 1080 0 desktop",
            "desktop-add main root 0", "desktop-select main" };
        for (std::string const& command : desktop)
            ASSERT_EQ(mPeer->call(command).substr(0, 2), "ok") << command;
        mReplica = window_relay_test::subscribedManager<ChainManager>(*mReplicaServer->get(), mChannels.channelId());
        mLink = std::make_unique<hx::test::TcpRpcLink>(*mReplicaServer->get(), *mDownstreamServer->get());
        mDownstream
            = window_relay_test::subscribedManager<ChainManager>(*mDownstreamServer->get(), mLink->connectingChannel());
    }
    void TearDown() override
    {
        mLink.reset();
        mPeer.reset();
        mChannels.end();
    }

    // A window of the peer's desktop at `x`, with the window's size, titled `name`.
    void newWindow(std::string const& name, int x)
    {
        std::string const size = std::to_string(cWindowSize.x) + " " + std::to_string(cWindowSize.y);
        for (std::string const& command :
            { "window-new " + name + " " + std::to_string(x) + " 16 " + size + " 1 " + name,
                "window-add root " + name })
            ASSERT_EQ(mPeer->call(command).substr(0, 2), "ok") << command;
    }
    // The window's content on A and on B, once both have it.
    template <class Content> std::pair<SmartPtr<Content>, SmartPtr<Content>> contents(std::string const& title)
    {
        std::pair<SmartPtr<Content>, SmartPtr<Content>> found;
        EXPECT_TRUE(hx::test::eventually([&] {
            found = { contentOf<Content>(*mReplica, title), contentOf<Content>(*mDownstream, title) };
            return found.first && found.second;
        }));
        return found;
    }

    // Declared first: the contents report into them until the servers are gone.
    std::deque<View> mViews;
    std::unique_ptr<sl::RPC_Server::Holder> mReplicaServer { chainServer("replica A") };
    std::unique_ptr<sl::RPC_Server::Holder> mDownstreamServer { chainServer("replica B") };
    hx::test::RpcChannels mChannels { *mReplicaServer->get(), "our transport" };
    std::unique_ptr<TestPeer> mPeer = std::make_unique<TestPeer>(mChannels.listen());
    SmartPtr<ChainManager> mReplica;
    std::unique_ptr<hx::test::TcpRpcLink> mLink;
    SmartPtr<ChainManager> mDownstream;
};

// Assets are looked for beside the program while it lives.
struct ProgramFolder {
    ProgramFolder() { hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR; }
    ~ProgramFolder() { hx::io::Path::mApplicationDirectory = saved; }
    ProgramFolder(ProgramFolder const&) = delete;
    ProgramFolder& operator=(ProgramFolder const&) = delete;

    std::string const saved = hx::io::Path::mApplicationDirectory;
};

struct Picture {
    char const* title;
    char const* file;
    bool exact;
};

// The flat picture: a first row of tiles of one colour each, so that every colour is a main colour
// of the classifier, then tiles of two to six of those colours in stripes, frames, diagonals, lines
// and single-pixel noise: all of it goes as palette tiles of every depth, which paint exactly.
TEST_F(PeerChain, ThePeersPicturesPaintAlikeOnBothReplicas)
{
    std::vector<Picture> const pictures {
        { "flat", "flat.png", true },
        { "photo", "photo.png", false },
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        Picture const& picture = pictures[i];
        std::string const window = picture.title;
        newWindow(window, 32 + 128 * int(i));
        for (std::string const& command : { "bitmap-new " + window, "window-content " + window + " " + window })
            ASSERT_EQ(mPeer->call(command).substr(0, 2), "ok") << command;
        std::string const fixture = HX_TEST_SOURCE_DIR "/data/" + std::string(picture.file);
        std::string const sent = mPeer->call("bitmap-send " + window + " 1 " + TestPeer::encode(fixture));
        ASSERT_EQ(sent.substr(0, 3), "ok ") << sent;
        // "ok <palette tiles> <DCT tiles>": the flat picture has no lossy tile at all.
        if (picture.exact) {
            EXPECT_EQ(sent.substr(sent.rfind(' ')), " 0") << sent;
        }
    }

    for (Picture const& picture : pictures) {
        SCOPED_TRACE(picture.title);
        std::string const fixture = HX_TEST_SOURCE_DIR "/data/" + std::string(picture.file);
        hx::Bitmap expected(1, 1, false, 0u);
        ASSERT_EQ(expected.LoadPNGFile(fixture), hx::NoError);
        auto const found = contents<ChainBmpContent>(picture.title);
        SmartPtr<ChainBmpContent> const onA = found.first;
        SmartPtr<ChainBmpContent> const onB = found.second;
        ASSERT_TRUE(onA && onB);
        // B holds exactly A's tiles once both have decoded all of it.
        ASSERT_TRUE(hx::test::eventually([&] { return onA->GetCacheSize() > 0 && onA->equals(*onB); }));
        std::unique_ptr<hx::Bitmap> const paintedA = painted(*onA, mViews.emplace_back());
        std::unique_ptr<hx::Bitmap> const paintedB = painted(*onB, mViews.emplace_back());
        // Equal tiles paint equal pictures, however the updates grouped them on the way.
        EXPECT_EQ(differingPixels(*paintedB, *paintedA), 0);
        for (hx::Bitmap const* canvas : { paintedA.get(), paintedB.get() }) {
            SCOPED_TRACE(canvas == paintedA.get() ? "A" : "B");
            if (picture.exact) {
                EXPECT_EQ(differingPixels(*canvas, expected), 0);
            } else {
                EXPECT_GE(psnr(*canvas, fixture), cLeastPhotoPsnr);
            }
        }
    }
}

// Tile 3 goes with the content's snapshot, tile 5 as a call of its own after it; erasing both
// leaves the erased background, which only the snapshot's flag asks for.
TEST_F(PeerChain, ThePeersMetafileTilesPaintOnBothReplicasUntilErased)
{
    // The pause picture that every metafile draws here ships beside the program.
    ProgramFolder const programFolder;
    unsigned int const fill = 0x3060A0;
    hx::Bitmap expected(cWindowSize.x, cWindowSize.y, false, fill);
    hx::Emf().BitBlt(expected, cWindowSize, hx::RelativeRectRegion {}, false, nullptr);
    hx::Bitmap const background(cWindowSize.x, cWindowSize.y, false, fill);
    ASSERT_GT(differingPixels(expected, background), cWindowSize.x * cWindowSize.y / 2) << "no pause picture";
    hx::test::TempDir dir;
    std::string const picture = (dir.path() / "expected.png").string();
    ASSERT_EQ(expected.SaveTrueColorPNGFile(picture), hx::NoError);
    // Bytes of every value, zeros among them; only their count and order matter here.
    std::string metafile;
    for (int i = 0; i < 700; ++i)
        metafile.push_back(char(i * 37 % 256));
    std::string const file = (dir.path() / "drawing.emf").string();
    std::ofstream(file, std::ios::binary) << metafile;

    newWindow("drawing", 32);
    std::string const encoded = TestPeer::encode(file);
    for (std::string const& command : { std::string("emf-new drawing 1"), "emf-add drawing 3 0 0 96 64 " + encoded,
             std::string("window-content drawing drawing"), "emf-add drawing 5 8 8 40 40 " + encoded })
        ASSERT_EQ(mPeer->call(command).substr(0, 2), "ok") << command;

    auto const found = contents<ChainEmfContent>("drawing");
    SmartPtr<ChainEmfContent> const onA = found.first;
    SmartPtr<ChainEmfContent> const onB = found.second;
    ASSERT_TRUE(onA && onB);
    auto const holds = [&](ChainEmfContent& content, std::vector<int> const& ids) {
        hx::threading::ScopedReadLock lock(&content);
        std::vector<int> held;
        for (auto const& [id, tile] : content.mTiles) {
            if (!tile.mEmf
                || std::string(reinterpret_cast<char const*>(tile.mEmf->bytes()), tile.mEmf->size()) != metafile)
                return false;
            held.push_back(id);
        }
        return held == ids && content.m_eraseBackground;
    };
    ASSERT_TRUE(hx::test::eventually([&] { return holds(*onA, { 3, 5 }) && holds(*onB, { 3, 5 }); }));
    {
        hx::threading::ScopedReadLock lock(onB.get());
        hx::Rect const placed = onB->mTiles.at(5).mPlacement.Absolute(hx::Rect { 100, 200, 300, 400 });
        EXPECT_TRUE(placed == (hx::Rect { 108, 208, 140, 240 })) << placed;
    }
    std::unique_ptr<hx::Bitmap> const paintedA = painted(*onA, mViews.emplace_back(), fill);
    std::unique_ptr<hx::Bitmap> const paintedB = painted(*onB, mViews.emplace_back(), fill);
    EXPECT_EQ(differingPixels(*paintedB, *paintedA), 0);
    EXPECT_GE(psnr(*paintedA, picture), cLeastEmfPsnr);

    for (char const* command : { "emf-erase drawing 3", "emf-erase drawing 5" })
        ASSERT_EQ(mPeer->call(command), "ok") << command;
    ASSERT_TRUE(hx::test::eventually([&] { return holds(*onA, {}) && holds(*onB, {}); }));
    for (ChainEmfContent* content : { onA.get(), onB.get() }) {
        SCOPED_TRACE(content == onA.get() ? "A" : "B");
        auto canvas = std::make_unique<hx::Bitmap>(cWindowSize.x, cWindowSize.y, false, 0u);
        EXPECT_EQ(content->Paint(*canvas, false), hx::NoError);
        EXPECT_EQ(differingPixels(*canvas, background), 0);
    }
}

} // namespace bmp_peer_chain_test
