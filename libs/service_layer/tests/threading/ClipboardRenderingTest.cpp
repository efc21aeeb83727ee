// The clipboard server's rendering: a local application pastes content that "SystemClipboard"
// offers by reference to a plain store of the same process (a peer's store: ClipboardPeerTest).
// The paste comes on a thread of its own as the platform clipboard's callbacks do, the render job
// ends where it ends, the progress is reported from the layer timer's thread, and requests arrive
// meanwhile on yet another thread.
#include "../ClipboardRMITestClasses.h"
#include "../LocalClipboardCallbacks.h"

#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "SettingsPersister.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"
#include "transport/SourceSinkConnector.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clipboard_rendering_test {

using clipboard_rmi_test::atoms;
using clipboard_rmi_test::textOf;
using clipboard_server_test::LocalClipboard;
using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardFormats;
using service::ClipboardLCI;
using service::ClipboardRMI;
using service::ClipboardServer;

std::string const cText = ClipboardFormats::TEXT_FORMAT;
std::string const cHtml = ClipboardFormats::HTML_FORMAT;
std::string const cUrl = ClipboardFormats::URL_FORMAT;

// The held formats with their bytes, "format=bytes;" in order.
std::string described(ClipboardContentList const& content)
{
    std::string text;
    for (auto const& [format, bytes] : content)
        text += format + "=" + textOf(bytes) + ";";
    return text;
}

// The progress events and result responses the server hands its listeners, from any thread.
class Reports : public ClipboardRMI::IClipboardEvent {
public:
    void onDataProgressEvent(unsigned int progress, unsigned int total) override
    {
        std::lock_guard guard(mMutex);
        mProgress.emplace_back(progress, total);
    }
    void onResultResponse(unsigned int, hx::ErrorID error) override
    {
        std::lock_guard guard(mMutex);
        mResults.push_back(error);
    }
    std::vector<std::pair<unsigned int, unsigned int>> progress() const
    {
        std::lock_guard guard(mMutex);
        return mProgress;
    }
    std::vector<hx::ErrorID> results() const
    {
        std::lock_guard guard(mMutex);
        return mResults;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::pair<unsigned int, unsigned int>> mProgress;
    std::vector<hx::ErrorID> mResults;
};

class ClipboardRendering : public ::testing::Test {
protected:
    ClipboardRendering()
        : mServer("home", false, false)
        , mPlatform("platform clipboard")
        , mLocal(ClipboardLCI::create())
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(mSettings.dir()));
        mStore = new ClipboardServer(*mServer.get(), "Store");
        mStore->setClipboardData({ { cText, atoms("hello") }, { cHtml, atoms("<p>hi</p>") } });
    }
    ~ClipboardRendering() override
    {
        if (mSystem)
            mSystem->unsubscribeClipboardEvents(&mReports);
    }

    // "SystemClipboard" offering the store's text, html and an url the store does not hold; its
    // reports are heard from then on.
    void offerTheStore()
    {
        mSystem = new ClipboardServer(*mServer.get(), ClipboardRMI::cSystemClipboardName);
        mSystem->setClipboardRef({ cText, cHtml, cUrl }, mStore->mContentId, mStore->createWeakReference());
        mSystem->subscribeClipboardEvents(&mReports);
    }
    void setMaxCopyBytes(std::string const& value)
    {
        auto settings = SettingsPersister::createAllUserSettings();
        settings->setValue(ClipboardServer::cMaxCopyBytesKey, QString::fromStdString(value));
        settings->sync();
    }
    // A local application pastes the formats, on the platform clipboard's thread.
    void paste(ClipboardFormatList const& formats)
    {
        hx::test::runOn(mPlatform, [&] {
            LocalClipboard::raise(*mLocal, [&](ClipboardLCI::IClipboardEvent& listener) {
                listener.onClipboardRendering(mLocal, formats, false);
            });
        });
    }
    void changeLocally(ClipboardFormatList const& formats)
    {
        hx::test::runOn(mPlatform, [&] {
            LocalClipboard::raise(*mLocal,
                [&](ClipboardLCI::IClipboardEvent& listener) { listener.onClipboardChanged(mLocal, formats, 0); });
        });
    }
    // Returns once the layer timer has ticked through `periods` progress periods.
    static void awaitProgressPeriods(unsigned int periods)
    {
        hx::time::LayerTimer& timer = hx::time::LayerTimer::get();
        uint32_t const until = timer.tickCount()
            + periods * hx::time::LayerTimer::getTicksFromPeriodMs(ClipboardServer::cProgressPeriodMs);
        ASSERT_TRUE(hx::test::eventually([&] { return int32_t(timer.tickCount() - until) >= 0; }));
    }

    hx::test::TempDir mSettings;
    sl::RPC_Server::Holder mServer;
    hx::test::Worker mPlatform;
    SmartPtr<ClipboardLCI> mLocal;
    SmartPtr<ClipboardServer> mStore;
    SmartPtr<ClipboardServer> mSystem;
    Reports mReports;
};

// The job brings the text before the paste is served; the write to the local clipboard includes it.
// The job's end reports the bytes it has, the next tick one (0, 0), and nothing follows.
TEST_F(ClipboardRendering, APasteCopiesFromTheStoreAndProgressEndsWithOneZero)
{
    offerTheStore();
    paste({ cText });
    EXPECT_EQ(described(mSystem->content()), "air:text=hello;");
    EXPECT_EQ(mReports.results(), std::vector<hx::ErrorID> { hx::NoError });
    ASSERT_TRUE(hx::test::eventually([&] { return mReports.progress().size() == 2; }));
    awaitProgressPeriods(3);
    using Progress = std::vector<std::pair<unsigned int, unsigned int>>;
    EXPECT_EQ(mReports.progress(), (Progress { { 5, 0 }, { 0, 0 } }));
    EXPECT_EQ(mSystem->mProgress, 0u);
    EXPECT_EQ(mSystem->mTotal, 0u);

    // Held now: a second paste copies nothing and reports nothing more.
    paste({ cText });
    awaitProgressPeriods(2);
    EXPECT_EQ(mReports.progress(), (Progress { { 5, 0 }, { 0, 0 } }));
    EXPECT_EQ(described(mSystem->content()), "air:text=hello;");
}

// A format the store does not hold ends its copy with an error and adds nothing; the paste is
// served with what there is.
TEST_F(ClipboardRendering, AFailedCopyAddsNothing)
{
    offerTheStore();
    paste({ cUrl });
    EXPECT_TRUE(mSystem->content().empty());
    EXPECT_EQ(mReports.results(), std::vector<hx::ErrorID> { hx::NoError });
    paste({ cUrl, cHtml });
    EXPECT_EQ(described(mSystem->content()), "air:html=<p>hi</p>;");
    EXPECT_EQ(mReports.results(), (std::vector<hx::ErrorID> { hx::NoError, hx::NoError }));
}

// The bound of one copy is read from the settings when the job is made: a text of 5 bytes passes
// a bound of 5 and not one of 4; a bound that is no number is the default, logged once.
TEST_F(ClipboardRendering, TheCopyLimitComesFromTheSettings)
{
    struct Case {
        char const* setting; // null: none
        bool copied;
        size_t logged;
    };
    std::vector<Case> const cases = { { nullptr, true, 0 }, { "5", true, 0 }, { "4", false, 0 }, { "0", false, 0 },
        { "many", true, 1 }, { "5 bytes", true, 1 }, { "-1", true, 1 } };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "none");
        if (c.setting)
            setMaxCopyBytes(c.setting);
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            offerTheStore();
            paste({ cText });
            changeLocally({ ClipboardFormats::VORNA_PRESERVED });
            paste({ cText });
        });
        EXPECT_EQ(described(mSystem->content()), c.copied ? "air:text=hello;" : "");
        size_t logged = 0;
        for (size_t at = log.find("is no number"); at != std::string::npos; at = log.find("is no number", at + 1))
            ++logged;
        EXPECT_EQ(logged, c.logged);
        mSystem->unsubscribeClipboardEvents(&mReports);
        mSystem = SmartPtr<ClipboardServer>();
    }
}

// Pastes and local changes on the platform's thread, requests on another, the progress on the
// timer's: the held content is never seen while it changes, and holds each format once.
TEST_F(ClipboardRendering, PastesRequestsAndChangesMeetOnTheHeldContent)
{
    offerTheStore();
    std::atomic<bool> pasting { true };
    std::thread requests([&] {
        unsigned int id = 1;
        while (pasting.load()) {
            hx::mem::MemoryAtomList bytes;
            mSystem->getData(bytes, cHtml);
            mSystem->renderDataAsyncRequest(id++, { cText });
            mSystem->getDataAsyncRequest(id++, cText);
        }
    });
    for (int round = 0; round < 40; ++round) {
        paste({ cText, cHtml });
        changeLocally({ cText, ClipboardFormats::VORNA_PRESERVED });
    }
    pasting = false;
    requests.join();
    paste({ cHtml, cText });
    ClipboardContentList const held = mSystem->content();
    EXPECT_EQ(held.size(), 2u);
    EXPECT_TRUE(service::containsFormat(held, cText));
    EXPECT_TRUE(service::containsFormat(held, cHtml));
}

} // namespace clipboard_rendering_test
