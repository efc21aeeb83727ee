// Clipboard data: the list functions over duplicate names, the raw data buffer, the stream over one
// format (seek, read, open and close, truncate that leaves the server's entry alone), the local
// clipboard's single instance and its listener set. The stream's entry is longer than one memory
// block, so reads and cuts cross atom boundaries.
#include "LocalClipboardCallbacks.h"

#include "clipboard/ClipboardData.h"
#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardStream.h"
#include "clipboard/Clipboard_unix.h"

#include "hx_test/AtomBytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <sys/uio.h>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace clipboard_data_test {

using hx::mem::MemoryAtomList;
using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardLCI;
using service::ClipboardRawData;
using service::ClipboardSizeList;
using service::ClipboardStream;
using Bytes = std::vector<uint8_t>;

MemoryAtomList atoms(std::string const& text)
{
    return MemoryAtomList(text.data(), uint32_t(text.size()));
}

Bytes pattern(uint32_t n)
{
    Bytes bytes(n);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// Appended in pieces, so the bytes lie in several atoms over more than one block.
MemoryAtomList pieces(Bytes const& bytes)
{
    MemoryAtomList list;
    for (size_t at = 0; at < bytes.size(); at += 5000)
        list.push_back(bytes.data() + at, uint32_t(std::min<size_t>(5000, bytes.size() - at)));
    return list;
}

Bytes part(Bytes const& bytes, uint32_t from, uint32_t to)
{
    return Bytes(bytes.begin() + from, bytes.begin() + to);
}

// Where byte `index` of the list lies in memory.
void const* addressOf(MemoryAtomList const& list, uint32_t index)
{
    std::vector<iovec> segments;
    list.get_data_segments(segments, -1);
    for (iovec const& segment : segments) {
        if (index < segment.iov_len)
            return static_cast<char const*>(segment.iov_base) + index;
        index -= uint32_t(segment.iov_len);
    }
    return nullptr;
}

TEST(ClipboardLists, DescriptionAndSizeListsKeepEveryEntryInOrder)
{
    ClipboardContentList const content {
        { "air:text", atoms("abc") },
        { "air:file list", atoms("12345") },
        { "air:text", atoms("xy") },
    };
    ClipboardFormatList formats { "stale" };
    service::getDescrList(formats, content);
    EXPECT_EQ(formats, (ClipboardFormatList { "air:text", "air:file list", "air:text" }));

    ClipboardSizeList sizes { { "stale", 9 } };
    service::getSizeList(sizes, content);
    EXPECT_EQ(sizes, (ClipboardSizeList { { "air:text", 3 }, { "air:file list", 5 }, { "air:text", 2 } }));

    service::getDescrList(formats, {});
    service::getSizeList(sizes, {});
    EXPECT_TRUE(formats.empty());
    EXPECT_TRUE(sizes.empty());
}

TEST(ClipboardLists, LookupsFindTheFirstEntryOfTheExactName)
{
    ClipboardFormatList formats { "air:text", "air:file list", "air:text" };
    ClipboardContentList content {
        { "air:text", atoms("abc") },
        { "air:file list", atoms("12345") },
        { "air:text", atoms("xy") },
    };
    ClipboardSizeList sizes { { "air:text", 3 }, { "air:file list", 5 }, { "air:text", 2 } };
    struct Case {
        char const* format;
        int index; // -1: not found
    };
    Case const cases[] = {
        { "air:text", 0 },
        { "air:file list", 1 },
        { "air:TEXT", -1 },
        { "air:text ", -1 },
        { "air:tex", -1 },
        { "", -1 },
    };
    auto indexIn
        = [](auto& list, auto found) { return found == list.end() ? -1 : int(std::distance(list.begin(), found)); };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        auto const& constFormats = formats;
        auto const& constContent = content;
        auto const& constSizes = sizes;
        EXPECT_EQ(indexIn(formats, service::findFormat(formats, c.format)), c.index);
        EXPECT_EQ(indexIn(constFormats, service::findFormat(constFormats, c.format)), c.index);
        EXPECT_EQ(indexIn(content, service::findFormat(content, c.format)), c.index);
        EXPECT_EQ(indexIn(constContent, service::findFormat(constContent, c.format)), c.index);
        EXPECT_EQ(indexIn(sizes, service::findFormat(sizes, c.format)), c.index);
        EXPECT_EQ(indexIn(constSizes, service::findFormat(constSizes, c.format)), c.index);
        EXPECT_EQ(service::containsFormat(formats, c.format), c.index >= 0);
        EXPECT_EQ(service::containsFormat(content, c.format), c.index >= 0);
        EXPECT_EQ(service::containsFormat(sizes, c.format), c.index >= 0);
    }
    EXPECT_EQ(service::findFormat(sizes, "air:text")->second, 3u);
    EXPECT_EQ(hx::test::bytesOf(service::findFormat(content, "air:text")->second), (Bytes { 'a', 'b', 'c' }));
}

TEST(ClipboardLists, EraseRemovesOnlyTheFirstEntryOfTheName)
{
    struct Case {
        char const* format;
        bool erased;
        ClipboardSizeList left;
    };
    Case const cases[] = {
        { "air:text", true, { { "air:file list", 5 }, { "air:text", 2 } } },
        { "air:file list", true, { { "air:text", 3 }, { "air:text", 2 } } },
        { "air:rtf", false, { { "air:text", 3 }, { "air:file list", 5 }, { "air:text", 2 } } },
        { "", false, { { "air:text", 3 }, { "air:file list", 5 }, { "air:text", 2 } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        ClipboardContentList content {
            { "air:text", atoms("abc") },
            { "air:file list", atoms("12345") },
            { "air:text", atoms("xy") },
        };
        ClipboardSizeList sizes { { "air:text", 3 }, { "air:file list", 5 }, { "air:text", 2 } };
        EXPECT_EQ(service::eraseFormat(content, c.format), c.erased);
        EXPECT_EQ(service::eraseFormat(sizes, c.format), c.erased);
        EXPECT_EQ(sizes, c.left);
        ClipboardSizeList contentSizes;
        service::getSizeList(contentSizes, content);
        EXPECT_EQ(contentSizes, c.left);
    }
    ClipboardSizeList none;
    EXPECT_FALSE(service::eraseFormat(none, "air:text"));
}

TEST(ClipboardRawDataTest, BuffersHoldTheirBytesAndTerminatorsAsSpecified)
{
    Bytes const large = pattern(20000);
    Bytes largeTerminated = large;
    largeTerminated.push_back(0);
    struct Case {
        char const* name;
        std::function<ClipboardRawData()> make;
        Bytes bytes;
    };
    Case const cases[] = {
        { "no size", [] { return ClipboardRawData(); }, {} },
        { "five zero bytes", [] { return ClipboardRawData(5); }, Bytes(5, 0) },
        { "three bytes of a list", [] { return ClipboardRawData(atoms("abc")); }, { 'a', 'b', 'c', 0 } },
        { "an empty list", [] { return ClipboardRawData(MemoryAtomList()); }, {} },
        { "a list over several atoms", [&] { return ClipboardRawData(pieces(large)); }, largeTerminated },
        { "set a list",
            [] {
                ClipboardRawData data(atoms("old bytes"));
                data.set(atoms("ab"));
                return data;
            },
            { 'a', 'b', 0 } },
        { "set an empty list",
            [] {
                ClipboardRawData data(atoms("old"));
                data.set(MemoryAtomList());
                return data;
            },
            {} },
        { "set memory without terminator",
            [] {
                ClipboardRawData data(atoms("old bytes"));
                data.set("a\0b", 3);
                return data;
            },
            { 'a', 0, 'b' } },
        { "set no memory",
            [] {
                ClipboardRawData data(atoms("old"));
                data.set("", 0);
                return data;
            },
            {} },
        { "set a text",
            [] {
                ClipboardRawData data(7);
                data.set(std::string("hi"));
                return data;
            },
            { 'h', 'i', 0 } },
        { "set an empty text keeps the bytes",
            [] {
                ClipboardRawData data(atoms("ab"));
                data.set(std::string());
                return data;
            },
            { 'a', 'b', 0 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardRawData const data = c.make();
        ASSERT_EQ(data.size(), c.bytes.size());
        EXPECT_EQ(data.empty(), c.bytes.empty());
        ASSERT_NE(data.ptr(), nullptr);
        EXPECT_EQ(static_cast<char const*>(data), data.ptr());
        EXPECT_EQ(Bytes(data.ptr(), data.ptr() + data.size()), c.bytes);
        if (c.bytes.empty()) {
            EXPECT_STREQ(data.ptr(), "");
        }
    }
}

class ClipboardStreamTest : public ::testing::Test {
protected:
    static constexpr uint32_t cBytes = 20000;

    ClipboardStreamTest()
        : mBytes(pattern(cBytes))
        , mContent { { "air:text", atoms("first") }, { "air:file list", pieces(mBytes) },
            { "air:file list", atoms("second") } }
    {
    }

    // The bytes a read of everything from the stream's position delivers.
    static Bytes rest(ClipboardStream& stream)
    {
        MemoryAtomList out;
        stream.read(out, UINT_MAX);
        return hx::test::bytesOf(out);
    }

    Bytes const mBytes;
    ClipboardContentList mContent;
};

TEST_F(ClipboardStreamTest, TakesTheFirstEntryOfItsFormat)
{
    ClipboardStream stream(mContent, "air:file list");
    EXPECT_EQ(stream.format(), "air:file list");
    EXPECT_EQ(stream.length(), cBytes);
    EXPECT_FALSE(stream.isOpened());
    EXPECT_EQ(rest(stream), mBytes);

    ClipboardStream none(mContent, "air:rtf");
    EXPECT_EQ(none.format(), "");
    EXPECT_EQ(none.length(), 0u);
    ASSERT_EQ(none.open(hx::io::File::ACCESS_READ), hx::NoError);
    MemoryAtomList out;
    EXPECT_EQ(none.read(out, 100), 0u);
    EXPECT_TRUE(out.empty());
}

TEST_F(ClipboardStreamTest, SeekClampsToTheBytesAndRefusesOtherModes)
{
    struct Case {
        uint32_t from;
        int offset;
        int mode;
        hx::ErrorID result;
        uint32_t position;
    };
    Case const cases[] = {
        { 0, -5, 0, hx::NoError, 0 },
        { 0, 12, 0, hx::NoError, 12 },
        { 0, int(cBytes), 0, hx::NoError, cBytes },
        { 0, int(cBytes) + 1, 0, hx::NoError, cBytes },
        { 0, INT_MIN, 0, hx::NoError, 0 },
        { 0, INT_MAX, 0, hx::NoError, cBytes },
        { 9000, 5, 1, hx::NoError, 9005 },
        { 9000, -9001, 1, hx::NoError, 0 },
        { 9000, 11001, 1, hx::NoError, cBytes },
        { 9000, INT_MAX, 1, hx::NoError, cBytes },
        { 9000, INT_MIN, 1, hx::NoError, 0 },
        { 9000, 10, 2, hx::NoError, cBytes },
        { 9000, -1, 2, hx::NoError, cBytes - 1 },
        { 9000, -int(cBytes) - 40, 2, hx::NoError, 0 },
        { 9000, 3, 3, hx::hx_WrongParameter, 9000 },
        { 9000, 0, -1, hx::hx_WrongParameter, 9000 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.offset << " mode " << c.mode);
        ClipboardStream stream(mContent, "air:file list");
        ASSERT_EQ(stream.seek(int(c.from), hx::io::SEEK_FROM_BEGIN), hx::NoError);
        EXPECT_EQ(stream.seek(c.offset, hx::io::SEEK_MODE(c.mode)), c.result);
        EXPECT_EQ(rest(stream), part(mBytes, c.position, cBytes));
    }
}

TEST_F(ClipboardStreamTest, ReadDeliversSharedBytesUpToTheEnd)
{
    struct Case {
        uint32_t from;
        uint32_t size;
        uint32_t delivered;
    };
    Case const cases[] = {
        { 0, 0, 0 },
        { 0, 1, 1 },
        { 0, 5000, 5000 },
        { 4990, 20, 20 },
        { 8000, 65536, cBytes - 8000 },
        { cBytes - 10, 100, 10 },
        { cBytes, 10, 0 },
        { 0, UINT_MAX, cBytes },
    };
    MemoryAtomList const& entry = std::next(mContent.begin())->second;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.from);
        ClipboardStream stream(mContent, "air:file list");
        ASSERT_EQ(stream.seek(int(c.from), hx::io::SEEK_FROM_BEGIN), hx::NoError);
        MemoryAtomList out;
        ASSERT_EQ(stream.read(out, c.size), c.delivered);
        EXPECT_EQ(hx::test::bytesOf(out), part(mBytes, c.from, c.from + c.delivered));
        if (c.delivered > 0) {
            EXPECT_EQ(addressOf(out, 0), addressOf(entry, c.from)) << "the bytes were copied";
        }
        // The next read goes on where this one ended.
        EXPECT_EQ(rest(stream), part(mBytes, c.from + c.delivered, cBytes));
    }
}

TEST_F(ClipboardStreamTest, OpensForReadingOnlyAndClosesOnce)
{
    using hx::io::File;
    struct Case {
        char const* name;
        bool openFirst;
        std::function<hx::ErrorID(ClipboardStream&)> step;
        hx::ErrorID result;
        bool opened;
        uint32_t position;
    };
    auto open = [](File::AccessMode mode) { return [mode](ClipboardStream& s) { return s.open(mode); }; };
    Case const cases[] = {
        { "read", false, open(File::ACCESS_READ), hx::NoError, true, 0 },
        { "read again resets the position", true, open(File::ACCESS_READ), hx::NoError, true, 0 },
        { "write", false, open(File::ACCESS_WRITE), hx::hx_NotSupportedFeature, false, 100 },
        { "read and write", false, open(File::ACCESS_READ_WRITE), hx::hx_NotSupportedFeature, false, 100 },
        { "no access", false, open(File::ACCESS_NONE), hx::hx_NotSupportedFeature, false, 100 },
        { "create bit", false, open(File::AccessMode(5)), hx::hx_NotSupportedFeature, false, 100 },
        { "write while open", true, open(File::ACCESS_WRITE), hx::hx_NotSupportedFeature, true, 100 },
        { "close", true, [](ClipboardStream& s) { return s.close(); }, hx::NoError, false, 0 },
        { "close when closed", false, [](ClipboardStream& s) { return s.close(); }, hx::hx_FileNotOpen, false, 100 },
        { "flush", true, [](ClipboardStream& s) { return s.flush(); }, hx::NoError, true, 100 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardStream stream(mContent, "air:file list");
        if (c.openFirst) {
            ASSERT_EQ(stream.open(File::ACCESS_READ), hx::NoError);
        }
        ASSERT_EQ(stream.seek(100, hx::io::SEEK_FROM_BEGIN), hx::NoError);
        EXPECT_EQ(c.step(stream), c.result);
        EXPECT_EQ(stream.isOpened(), c.opened);
        EXPECT_EQ(rest(stream), part(mBytes, c.position, cBytes));
    }
}

TEST_F(ClipboardStreamTest, WritesAndChangeReportsDoNothing)
{
    ClipboardStream stream(mContent, "air:text");
    ASSERT_EQ(stream.open(hx::io::File::ACCESS_READ), hx::NoError);
    EXPECT_EQ(stream.write(atoms("overwritten")), 0u);
    stream.registerNotify(nullptr, hx::io::Notify(1));
    stream.inspectChanges();
    stream.unregisterNotify(nullptr);
    EXPECT_EQ(stream.length(), 5u);
    EXPECT_EQ(rest(stream), (Bytes { 'f', 'i', 'r', 's', 't' }));
}

TEST_F(ClipboardStreamTest, TruncateCutsOnlyTheStreamsOwnView)
{
    struct Case {
        int position;
        uint32_t length;
    };
    Case const cases[] = { { 0, 0 }, { 4999, 4999 }, { 12345, 12345 }, { int(cBytes), cBytes } };
    MemoryAtomList const& entry = std::next(mContent.begin())->second;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.position);
        ClipboardStream stream(mContent, "air:file list");
        ASSERT_EQ(stream.seek(c.position, hx::io::SEEK_FROM_BEGIN), hx::NoError);
        EXPECT_EQ(stream.truncate(), hx::NoError);
        EXPECT_EQ(stream.length(), c.length);
        ASSERT_EQ(stream.seek(0, hx::io::SEEK_FROM_BEGIN), hx::NoError);
        EXPECT_EQ(rest(stream), part(mBytes, 0, c.length));

        EXPECT_EQ(hx::test::bytesOf(entry), mBytes);
        ClipboardStream later(mContent, "air:file list");
        EXPECT_EQ(later.length(), cBytes);
        EXPECT_EQ(rest(later), mBytes);
    }
}

TEST_F(ClipboardStreamTest, KeepsItsBytesWhenTheServersContentChanges)
{
    ClipboardStream stream(mContent, "air:file list");
    mContent.clear();
    mContent.emplace_back("air:file list", atoms("new"));
    EXPECT_EQ(stream.length(), cBytes);
    EXPECT_EQ(rest(stream), mBytes);
}

// Counts every callback of the clipboard interface.
class CountingListener : public ClipboardLCI::IClipboardEvent {
public:
    void onClipboardChanged(SmartPtr<ClipboardLCI> const&, ClipboardFormatList const&, unsigned int) override
    {
        ++mCalls;
    }
    void onClipboardRendering(SmartPtr<ClipboardLCI> const&, ClipboardFormatList const&, bool) override { ++mCalls; }
    void onClipboardReleased(SmartPtr<ClipboardLCI> const&) override { ++mCalls; }

    int mCalls = 0;
};

TEST(ClipboardListeners, RegistrationHoldsEachListenerOnce)
{
    CountingListener a;
    CountingListener b;
    CountingListener c;
    using Set = std::set<ClipboardLCI::IClipboardEvent*>;
    struct Step {
        bool add;
        ClipboardLCI::IClipboardEvent* listener;
        Set after;
    };
    Step const steps[] = {
        { true, &a, { &a } },
        { true, &a, { &a } },
        { false, &c, { &a } },
        { true, &b, { &a, &b } },
        { false, &a, { &b } },
        { false, &a, { &b } },
        { false, &b, {} },
        { false, &b, {} },
    };
    SmartPtr<clipboard_server_test::ProbedClipboard> clipboard(new clipboard_server_test::ProbedClipboard);
    for (Step const& step : steps) {
        if (step.add)
            clipboard->registerEvents(step.listener);
        else
            clipboard->unregisterEvents(step.listener);
        EXPECT_EQ(clipboard->listeners(), step.after);
    }
}

TEST(ClipboardListeners, PendingOperationsAreTheEventsTicks)
{
    SmartPtr<clipboard_server_test::ProbedClipboard> clipboard(new clipboard_server_test::ProbedClipboard);
    EXPECT_FALSE(clipboard->hasPendingOperations());
    clipboard->pending()->incrementTicks();
    clipboard->pending()->incrementTicks();
    EXPECT_TRUE(clipboard->hasPendingOperations());
    clipboard->pending()->DecrementTicks();
    EXPECT_TRUE(clipboard->hasPendingOperations());
    clipboard->pending()->DecrementTicks();
    EXPECT_FALSE(clipboard->hasPendingOperations());
}

TEST(LocalClipboard, CreateSharesOneInstanceWhileAReferenceLives)
{
    SmartPtr<ClipboardLCI> first = ClipboardLCI::create();
    SmartPtr<ClipboardLCI> second = ClipboardLCI::create();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(static_cast<ClipboardLCI*>(service::gSingleUnixClipboard), first.get());
    uint32_t const serial = first->getSerialNumber();

    first = nullptr;
    EXPECT_EQ(static_cast<ClipboardLCI*>(service::gSingleUnixClipboard), second.get());
    second = nullptr;
    EXPECT_EQ(service::gSingleUnixClipboard, nullptr);

    SmartPtr<ClipboardLCI> renewed = ClipboardLCI::create();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->getSerialNumber(), serial);
    EXPECT_EQ(static_cast<ClipboardLCI*>(service::gSingleUnixClipboard), renewed.get());
}

TEST(LocalClipboard, EveryOperationIsInertAndRaisesNoCallback)
{
    SmartPtr<ClipboardLCI> clipboard = ClipboardLCI::create();
    CountingListener listener;
    clipboard->registerEvents(&listener);

    clipboard->acquireClipboard();
    clipboard->setClipboardData({ { "air:text", atoms("abc") } });
    clipboard->setClipboardRef({ "air:text", "vorna:preserved" });
    clipboard->releaseClipboard();
    EXPECT_FALSE(clipboard->isClipboardOwner(0));
    EXPECT_FALSE(clipboard->hasPendingOperations());

    ClipboardFormatList formats { "kept" };
    unsigned int number = 77;
    clipboard->getClipboardFormats(formats, number);
    EXPECT_EQ(formats, ClipboardFormatList { "kept" });
    EXPECT_EQ(number, 77u);

    ClipboardRawData data(atoms("kept"));
    EXPECT_NE(clipboard->getClipboardData(data, "air:text"), hx::NoError);
    EXPECT_STREQ(data.ptr(), "kept");

    clipboard->unregisterEvents(&listener);
    EXPECT_EQ(listener.mCalls, 0);
}

} // namespace clipboard_data_test
