// The entries of the recorder, the movie, the file-stream home, the clipboard home, the JPEG coder,
// the window stacks, the local VNC server service and a client service's list of endpoints whose
// headers name a thread or a lock the caller holds end the process in debug builds, naming the
// entry, when that rule is broken. Each row breaks one rule once, in a child of its own.
#include "RecorderServerFixture.h"

#include "hx_test/TestSupport.h"
#include "hx_test/ThreadRuleCases.h"
#include "hx_test/Workers.h"

#include "Serialization.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/JpegCoder.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "recording/FlashRecorderServer.h"
#include "recording/RecorderConnector.h"
#include "recording/flash/SWF_Movie.h"
#include "remoteAccess/LivingEndpoints.h"
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"
#include "threading/Lockable.h"
#include "threading/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

using service::SWF_Movie;
using service::bmp_processing::gSharedCoder;
using service::bmp_processing::JpegCoder;
using service::recording::FlashRecorderServer;
using service::recording::RecorderConnector;
using service::recording::RecorderRMI;
using PaintedStore = service::WindowTypeStore4Proxy_w_Paint_Proxy;
using hx::test::callFromIntruder;
using hx::test::ThreadRuleCase;

namespace {

#ifndef NDEBUG

// A movie started on the calling thread in a folder of its own.
SmartPtr<SWF_Movie> startedMovie(hx::test::TempDir const& dir)
{
    hx::test::writeFile(dir.path() / "player.swf", recorder_worker_test::cPlayer);
    SmartPtr<SWF_Movie> movie(new SWF_Movie());
    hx::ErrorID const started = movie->start(hx::io::Path((dir.path() / "movie.swf").string(), true),
        hx::io::Path((dir.path() / "player.swf").string(), true), "addr/Control");
    EXPECT_EQ(started, hx::NoError);
    return movie;
}

// Each row makes the object with its thread, then uses it from an intruder.
std::vector<ThreadRuleCase> const cEntryCases = {
    { "FlashRecorderServer::pauseRequest",
        [] {
            sl::InitializeSerialization();
            auto const worker = recorder_worker_test::RecorderWorker::getSingleton();
            SmartPtr<FlashRecorderServer> recorder(new FlashRecorderServer());
            callFromIntruder([&] { recorder->pauseRequest(true); });
        } },
    { "FlashRecorderServer::setMovie",
        [] {
            sl::InitializeSerialization();
            auto const worker = recorder_worker_test::RecorderWorker::getSingleton();
            SmartPtr<FlashRecorderServer> recorder(new FlashRecorderServer());
            callFromIntruder([&] { recorder->setMovie(nullptr); });
        } },
    { "RecorderConnector::link",
        [] {
            sl::InitializeSerialization();
            hx::test::Worker work("recorder");
            sl::RPC_Server::Holder server("home", recorder_worker_test::recorderTypes(), false, false,
                sl::ChannelAttributes { sl::ConnectorBehaviour(1), "RPC_Server", work.getInfo() });
            SmartPtr<RecorderConnector> connector(new RecorderConnector(
                RecorderRMI::STREAM_DATA, *server.get(), work.getInfo(), [](auto const&, auto) {}));
            callFromIntruder([&] { connector->link(SmartPtr<SWF_Movie>()); });
        } },
    { "SWF_Movie::addStreamContent",
        [] {
            sl::InitializeSerialization();
            auto const worker = recorder_worker_test::RecorderWorker::getSingleton();
            hx::test::TempDir dir;
            SmartPtr<SWF_Movie> const movie = startedMovie(dir);
            sl::SerialScatterGather const message;
            callFromIntruder([&] { movie->addStreamContent(message, -1); });
        } },
    { "SWF_Movie::getStreamDataLocation",
        [] {
            sl::InitializeSerialization();
            auto const worker = recorder_worker_test::RecorderWorker::getSingleton();
            hx::test::TempDir dir;
            SmartPtr<SWF_Movie> const movie = startedMovie(dir);
            callFromIntruder([&] { movie->getStreamDataLocation(); });
        } },
    { "BlockDeviceStreamServer::readBlockRequest",
        [] {
            hx::test::Worker home("home");
            SmartPtr<service::block_device::BlockDeviceStreamServer> server(
                new service::block_device::BlockDeviceStreamServer());
            server->moveToThread(home.getInfo());
            callFromIntruder([&] { server->readBlockRequest(1, 0); });
        } },
    { "ClipboardServer::clearAsyncRequest",
        [] {
            hx::test::Worker home("home");
            SmartPtr<service::ClipboardServer> clipboard(new service::ClipboardServer("Store"));
            clipboard->moveToThread(home.getInfo());
            callFromIntruder([&] { clipboard->clearAsyncRequest(1); });
        } },
    { "RecorderRMI::setRecordingState",
        [] {
            sl::InitializeSerialization();
            hx::test::Worker home("recorder");
            SmartPtr<RecorderRMI> recorder(new RecorderRMI(home.getInfo()));
            callFromIntruder([&] { recorder->setRecordingState(RecorderRMI::PAUSING, "movie.swf", hx::NoError); });
        } },
    { "WindowManagerPainting::flushDesktopUpdates",
        [] {
            // The calling thread becomes the main loop's, as the program's main thread is.
            auto* const loop = new hx::MessageLoop;
            loop->AssignCurrentForeignThread();
            SmartPtr<PaintedStore::WindowManager> manager(new PaintedStore::WindowManager());
            callFromIntruder([&] { manager->flushDesktopUpdates(); });
        } },
    { "SharedClientControl::AddClients",
        [] {
            hx::test::Worker relay("relay");
            SmartPtr<service::SharedClientControl> control(new service::SharedClientControl(&relay));
            callFromIntruder([&] { control->AddClients(hx::StatBitArray(hx::Point { 32, 1 })); });
        } },
    { "WindowManagerProxy::onLayerTimer",
        [] {
            // Made where no thread object runs: its passes belong to the relay thread.
            SmartPtr<PaintedStore::WindowManager> manager(new PaintedStore::WindowManager());
            callFromIntruder([&] { manager->onLayerTimer(0); });
        } },
    // Made on the calling thread, as the model's thread makes it; never started.
    { "VncServerServiceImpl::allowViewerInput",
        [] {
            SmartPtr<service::VncServerServiceImpl> server(new service::VncServerServiceImpl());
            callFromIntruder([&] { server->allowViewerInput(true); });
        } },
    { "VncServerServiceImpl::localUrl",
        [] {
            SmartPtr<service::VncServerServiceImpl> server(new service::VncServerServiceImpl());
            callFromIntruder([&] { server->localUrl(); });
        } },
    { "WindowNodeProxy::BroadcastDelta",
        [] {
            hx::test::Worker relay("relay");
            SmartPtr<service::SharedClientControl> control(new service::SharedClientControl(&relay));
            SmartPtr<service::ExportInterface::IsValid> validity(new service::ExportInterface::IsValid());
            service::ExportInterface::ChangeCollector collector;
            service::ExportInterface record(&collector, validity);
            SmartPtr<PaintedStore::WindowNode> node(new PaintedStore::WindowNode());
            node->ConnectServerEvents(record, control);
            hx::StatBitArray const none(hx::Point { 32, 1 });
            callFromIntruder([&] { node->BroadcastDelta(none, nullptr, none); });
        } },
    { "LivingEndpoints::warnAboutLiving",
        [] {
            service::LivingEndpoints living;
            callFromIntruder([&] { living.warnAboutLiving("EntryRuleTest"); });
        } },
};

HX_THREAD_RULE_TESTS(
    EntryThreadRule, CalledFromAnotherThreadEndsTheProcessNamingTheEntry, cEntryCases, hx::test::calledFromIntruder);

// The coder's pixel rows and the calls that transcode them belong to whoever holds its lock.
std::vector<ThreadRuleCase> const cLockEntryCases = {
    { "JpegCoder::PixelBuffer", [] { gSharedCoder.PixelBuffer(); } },
    { "JpegCoder::PixelsToCoefficients",
        [] {
            gSharedCoder.Init();
            gSharedCoder.PixelsToCoefficients(1, [](auto const*, auto const&, int) { return true; });
        } },
    { "JpegCoder::CoefficientsToPixels",
        [] {
            gSharedCoder.Init();
            gSharedCoder.CoefficientsToPixels(1, [](auto const*, auto const&, int, int) { return true; });
        } },
    { "WindowManagerProxy::AdjustManagmentStructs",
        [] {
            SmartPtr<PaintedStore::WindowManager> manager(new PaintedStore::WindowManager());
            manager->AdjustManagmentStructs(1);
        } },
    { "WindowBmpContentPainting::UpdateBitmapWithDelta",
        [] {
            SmartPtr<PaintedStore::WindowBmpContent> content(new PaintedStore::WindowBmpContent());
            content->UpdateBitmapWithDelta(service::bmp_processing::PALETTE_LAYER,
                service::bmp_processing::REFERENCE_LAYER, hx::Region(), hx::BitArray(hx::Point { 1, 1 }), nullptr,
                false);
        } },
};

HX_THREAD_RULE_TESTS(
    EntryLockRule, CalledWithoutTheLockEndsTheProcessNamingTheEntry, cLockEntryCases, hx::test::calledWithoutTheLock);

#endif

} // namespace
