// The recorder's operations beside its states: the movie layout in its type description, a source
// set from a weak reference, and the movie's copy of the blocks it writes, read through the
// recorder on "RecorderRMI_WorkerThread".
#include "RecorderServerFixture.h"

#include "hx_test/AtomBytes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "recording/FlashRecorderServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace flash_recorder_operations_test {

using service::SWF_Movie;
using service::messaging::DataFormat;
using service::messaging::SharedPropertyServer;
using service::messaging::SlotContent;
using service::recording::FlashRecorderServer;
using service::recording::RecorderRMI;
using Descr = FlashRecorderServer::RecStreamDescr;

// Looks at the recorder's state on its own thread through onRecorder and changes the desktop
// through onSources, with settle between a request and the check of its outcome. The type test
// needs neither: it walks the static type info and reads the constants through their stored
// addresses. The other tests share a fixture that adds a movie path and a slot change. One sets a
// description's source directly, one hands a message to a connector with a movie the test made
// itself, and the last runs whole recordings and compares the cached blocks with the file's bytes.
TEST(FlashRecorderType, PublishesTheMovieLayoutAsConstants)
{
    struct Row {
        char const* name;
        char const* type;
        std::string value;
    };
    // The order of the rows matters: it is the order in which the type must list its properties.
    Row const rows[] = {
        { "cControlSlot", "std::string", "cControlSlot" },
        { "cSwfMetaDataOffset", "unsigned int", "38" },
        { "cSwfMetaDataLen", "unsigned int", "1024" },
        { "cRecorderVersion", "std::string", "RecorderVersion" },
        { "cDate", "std::string", "Date" },
        { "cMetaData", "std::string", "MetaData" },
        { "cStreamData", "std::string", "StreamData" },
        { "cPlayerLocation", "std::string", "PlayerLocation" },
        { "cStreamDataAsset", "std::string", "flash_player_trailhut_RawBytes1" },
        { "cEmbeddedPlayerAsset", "std::string", "flash_player_trailhut_RawBytes2" },
        { "cMetaDataAsset", "std::string", "flash_player_trailhut_RawBytes3" },
    };
    sl::TypeInfo const* type = FlashRecorderServer::getStaticTypeInfo();
    std::vector<std::string> names;
    for (sl::PropertyInfo const* property : type->mProperties)
        names.push_back(property->mName);
    std::vector<std::string> expected;
    for (Row const& row : rows)
        expected.push_back(row.name);
    // Comparing the whole list also catches a property that was added, dropped or moved, which the
    // lookups by name below would not all notice.
    EXPECT_EQ(names, expected);

    for (Row const& row : rows) {
        auto const found = type->mPropertiesByName.find(row.name);
        // Ends the test on a missing name, since the next line dereferences the iterator.
        ASSERT_NE(found, type->mPropertiesByName.end()) << row.name;
        sl::PropertyInfo const& property = *found->second;
        EXPECT_EQ(property.mType->mTypeName, row.type) << row.name;
        EXPECT_TRUE(property.mType->hasTrait(sl::TypeInfo::IS_STATIC)) << row.name;
        EXPECT_TRUE(property.mType->hasTrait(sl::TypeInfo::IS_CONST)) << row.name;
        // A static member's entry holds its address.
        std::string const value = std::string(row.type) == "unsigned int"
            ? std::to_string(*reinterpret_cast<unsigned int const*>(property.mOffset))
            : *reinterpret_cast<std::string const*>(property.mOffset);
        // Both kinds are compared as text: the unsigned 38 becomes "38", while a string is taken
        // as it is.
        EXPECT_EQ(value, row.value) << row.name;
    }
}

class RecorderOperations : public recorder_worker_test::RecorderServerFixture {
protected:
    // The path has no extension: startRecording is given it like this, and the tests add ".swf"
    // where they need the file itself.
    std::string movie() const { return (mDir.path() / "M").string(); }
    // Sets one desktop slot on the sources' thread, with text only; the binary part of the content
    // stays empty.
    void change(std::string const& name, std::string const& text)
    {
        onSources([&] {
            SlotContent content;
            content.first.write(text);
            mDesktop->setSlotBase(name, DataFormat::USER_DEFINED, content);
        });
    }
};

TEST_F(RecorderOperations, ASourceIsSetFromItsWeakReference)
{
    SmartPtr<sl::presentation::WeakReferenceData> const desk = mDesktop->createWeakReference();
    SmartPtr<sl::presentation::WeakReferenceData> const pathless(new sl::presentation::WeakReferenceData());
    // Only the type is taken over, so the missing path is what sets this reference apart from the
    // desktop's.
    pathless->mType = desk->mType;
    struct Row {
        char const* label;
        RecorderRMI::Reference reference;
        hx::ErrorID error;
        sl::IExternizable* source;
    };
    Row const rows[] = {
        { "no reference", {}, hx::hx_NullPointer, nullptr },
        { "no resource path", pathless, hx::hx_NullPointer, nullptr },
        { "the desktop", desk, hx::NoError, mDesktop.get() },
    };
    for (Row const& row : rows)
        onRecorder([&] {
            // A new description for each row, so a source set by one row cannot show up in the
            // next.
            SmartPtr<Descr> const description(new Descr(mRecorder.get(), RecorderRMI::STREAM_DATA));
            EXPECT_EQ(description->setByRef(*mServer->get(), row.reference), row.error) << row.label;
            EXPECT_EQ(description->mSource.get(), row.source) << row.label;
            EXPECT_EQ(description->mLCI != nullptr, row.source != nullptr) << row.label;
            // Nothing is recorded while the recorder is stopped.
            EXPECT_FALSE(description->mStarted) << row.label;
        });
}

// A movie set on the recorder takes its connectors and its cache setting; switching the setting
// reaches the movie at once, and only a caching movie keeps its blocks.
TEST_F(RecorderOperations, AMovieSetOnTheRecorderFollowsItsCacheSetting)
{
    for (bool const on : { true, false })
        onRecorder([&] {
            // Set before the movie is handed over, so the movie has to pick the setting up in
            // setMovie.
            mRecorder->cacheStreams(on);
            SmartPtr<SWF_Movie> const made(new SWF_Movie());
            // An ASSERT inside the lambda leaves only the lambda, here the rest of this pass; the
            // loop still goes on to the other setting.
            ASSERT_EQ(
                made->start(hx::io::Path(movie() + ".swf", true), hx::io::Path(player(), true), "root"), hx::NoError);
            mRecorder->setMovie(made.get());
            EXPECT_EQ(mRecorder->movie(), made);
            EXPECT_EQ(made->mCacheStreams, on);

            // The count is taken beforehand and compared as a difference, so the check does not
            // depend on what the connector wrote earlier.
            unsigned const written = mRecorder->metaConnector()->writtenCount();
            SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
            message->mXmlPart.write("<meta/>");
            mRecorder->metaConnector()->onWriteEvent(message);
            EXPECT_EQ(mRecorder->metaConnector()->writtenCount(), written + 1) << on;
            made->fullSync(false);
            // One check for both passes: some bytes must be cached with the setting on, and none
            // with it off.
            EXPECT_EQ(mRecorder->getCachedMetaData().size() > 0, on);

            // setMovie is not called again: the movie already set has to follow the switch.
            mRecorder->cacheStreams(!on);
            EXPECT_EQ(made->mCacheStreams, !on);

            mRecorder->setMovie(nullptr);
            EXPECT_FALSE(mRecorder->movie());
            EXPECT_EQ(mRecorder->getCachedMetaData().size(), 0u);
            // The test started this movie itself and stops it itself; made keeps it alive after
            // the recorder has let go of it.
            EXPECT_EQ(made->stop(), hx::NoError);
        });
}

// A recording with the cache on keeps exactly the blocks both areas of the file hold; without it
// nothing is kept.
TEST_F(RecorderOperations, TheCacheHoldsTheBlocksOfBothAreas)
{
    // Set once, ahead of the loop: both recordings use the same source.
    mRecorder->setStreamDataSource(
        RecorderRMI::cDefaultDesktopStream, mDesktop->createWeakReference(), SmartPtr<sl::IExternizable>(mDesktop), 0);
    // The caching run comes first, so the second one also shows that no blocks of an earlier
    // recording are left over.
    for (bool const on : { true, false }) {
        SCOPED_TRACE(on);
        onRecorder([&] { mRecorder->cacheStreams(on); });
        mRecorder->startRecording(movie(), player(), 100000, false);
        settle();
        for (int i = 0; i < 3; ++i)
            change("slot" + std::to_string(i), "text " + std::to_string(i));
        settle();
        mRecorder->stopRecording();
        settle();

        std::vector<uint8_t> meta, stream;
        std::pair<unsigned, unsigned> metaArea, streamArea;
        onRecorder([&] {
            // A failure here leaves only the lambda. The areas then keep their initial zeros, and
            // the size checks after it end the test.
            ASSERT_EQ(mRecorder->mRecState, RecorderRMI::STOPPED);
            ASSERT_EQ(mRecorder->mLastError, hx::NoError);
            meta = hx::test::bytesOf(mRecorder->getCachedMetaData());
            stream = hx::test::bytesOf(mRecorder->getCachedStreamData());
            metaArea = mRecorder->movie()->getMetaDataLocation();
            streamArea = mRecorder->movie()->getStreamDataLocation();
        });
        // Both areas must hold data in either pass; otherwise the empty caches expected without
        // the setting would prove nothing.
        ASSERT_GT(metaArea.second, 0u);
        ASSERT_GT(streamArea.second, 0u);
        if (!on) {
            EXPECT_TRUE(meta.empty());
            EXPECT_TRUE(stream.empty());
            continue;
        }
        std::string const file = hx::test::readFile(movie() + ".swf");
        // The meta cache may be longer than the area in use, so only its first metaArea.second
        // bytes are compared; this check keeps the iterator below within the vector.
        ASSERT_GE(meta.size(), metaArea.second);
        EXPECT_EQ(
            std::string(meta.begin(), meta.begin() + metaArea.second), file.substr(metaArea.first, metaArea.second));
        // The stream cache is compared whole, so surplus bytes fail here as well as missing ones.
        EXPECT_EQ(std::string(stream.begin(), stream.end()), file.substr(streamArea.first, streamArea.second));
    }
}

} // namespace flash_recorder_operations_test
