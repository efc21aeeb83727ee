// The movie writer, with its disk writes on "RecorderRMI_WorkerThread": the bytes and offsets of an
// empty movie with and without a player, a long recording read back by outside checkers (Debian's
// yaswfp for the tags, xmllint for the header, zlib in Python for every block and entry), the meta
// area's and the header's limits, failures of start and of the disk, and the debug folder.
#include "RecorderWorkerFixture.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include "Serialization.h"
#include "command_line/commandLineInterface.h"
#include "presentation/SerialScatterGather.h"
#include "recording/flash/RecorderWorkerThread.h"
#include "recording/flash/SWF_Movie.h"

#include "io/Path.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace swf_movie_test {

namespace fs = std::filesystem;
using recorder_worker_test::noise;
using service::SWF_Movie;

// A player of our own: header, a zero RECT, rate, one frame, End.
std::string const cPlayer = std::string("FWS\x0A\x0F\x00\x00\x00\x00\x00\x14\x01\x00\x00\x00", 15);

// Goes through uint8_t because char may be signed: a byte F0 would otherwise extend to FFFFFFF0
// and spoil the higher bytes. The range is not checked, so at + 3 has to lie inside the string.
uint32_t le32(std::string const& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
        | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint16_t le16(std::string const& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Each byte gives two upper-case digits and a space, the last byte included, so the expected
// strings end in a space too. The buffer of 4 holds these and the terminating zero.
std::string hex(std::string const& bytes)
{
    std::string out;
    char digits[4];
    for (char const c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", unsigned(uint8_t(c)));
        out += digits;
    }
    return out;
}

// Lower-case digits without spaces, because the result is compared as text with the digests the
// Python checker prints.
std::string sha256(std::string const& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest);
    std::string out;
    char digits[4];
    for (unsigned char const c : digest) {
        std::snprintf(digits, sizeof digits, "%02x", unsigned(c));
        out += digits;
    }
    return out;
}

// An empty binary adds no part at all, which the checker reports as "-" instead of a digest.
SmartPtr<sl::SerialScatterGather> message(std::string const& xml, std::string const& binary = {})
{
    SmartPtr<sl::SerialScatterGather> msg(new sl::SerialScatterGather);
    msg->mXmlPart.write(xml);
    if (!binary.empty())
        msg->push_back(binary.data(), uint32_t(binary.size()));
    return msg;
}

// A PNG signature and an IHDR chunk before noise, as the screen's tiles begin.
std::string pngTile(size_t size, uint32_t seed)
{
    // The explicit 16 (8 of signature, 4 of length, 4 of type) keeps the zero bytes of the chunk
    // length; without it the string would end after the signature.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + noise(size, seed);
}

struct Entry {
    std::string area;
    std::string xml;
    std::string binary;
};

class SwfMovie : public recorder_worker_test::RecorderWorkerFixture {
protected:
    std::string path(char const* name) const { return (mDir.path() / name).string(); }
    // Writes the 15-byte player anew at each call. A test that wants a movie without one passes a
    // path that was not written.
    std::string player() const
    {
        std::string const file = path("player.swf");
        hx::test::writeFile(file, cPlayer);
        return file;
    }

    // The tags as yaswfp reads them, the header's file length checked against the file's size.
    std::string structure(std::string const& file) const
    {
        hx::test::ToolResult const read = hx::test::runTool(
            { "/usr/bin/python3", HX_TEST_SOURCE_DIR "/swf_structure.py", file }, { .errorsToOut = true });
        EXPECT_EQ(read.status, 0) << read.out;
        return read.out;
    }

    // The header text, checked by xmllint, and one of its numbers.
    std::string headerNumber(std::string const& movie, std::string const& xpath) const
    {
        // The header lies in a fixed slot of 1024 bytes, which is cut out into a file of its own
        // for xmllint; each call overwrites that file. Despite the name, text values such as the
        // root object are read this way too.
        std::string const text = hx::test::readFile(movie).substr(SWF_Movie::cSwfMetaDataOffset, 1024);
        std::string const file = path("header.xml");
        hx::test::writeFile(file, text);
        hx::test::ToolResult const valid = hx::test::runTool({ "xmllint", "--noout", file }, { .errorsToOut = true });
        EXPECT_EQ(valid.status, 0) << valid.out << text;
        std::string value = hx::test::runTool({ "xmllint", "--xpath", "string(" + xpath + ")", file }).out;
        // xmllint may end its answer with a newline, which would spoil the comparisons and the
        // arguments passed to the checker.
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    // The entries as the Python checker reads them through the header's offsets and sizes.
    std::string areas(std::string const& movie) const
    {
        // The script gets offset and size of the meta area, then of the stream area. They come
        // from the movie's own header and not from the writer, so a wrong number in the header
        // makes the check fail.
        std::vector<std::string> args = { "/usr/bin/python3", HX_TEST_SOURCE_DIR "/movie_areas.py", movie };
        for (char const* xpath : { "/properties/MetaData/@offset", "/properties/MetaData/@size",
                 "/properties/StreamData/@offset", "/properties/StreamData/@size" })
            args.push_back(headerNumber(movie, xpath));
        hx::test::ToolResult const read = hx::test::runTool(args, { .errorsToOut = true });
        EXPECT_EQ(read.status, 0) << read.out;
        return read.out;
    }

    hx::test::TempDir mDir;
};

// Builds the checker's lines from FileAttributes to ShowFrame, without the header and end lines,
// so that the result can be searched for in a whole output. Lengths include 6 bytes of id and
// reserved field: 15 + 6 = 21 for the player, 100020 + 6 = 100026 for the meta area. The player's
// link adds 34 bytes to SymbolClass, from 94 to 128.
std::string tagsOf(bool withPlayer, uint32_t streamTagLength)
{
    std::string const classes = "class flash_player_trailhut flash.display:Sprite\n"
                                "class flash_player_trailhut_RawBytes1 flash.utils:ByteArray\n"
                                "class flash_player_trailhut_RawBytes2 flash.utils:ByteArray\n"
                                "class flash_player_trailhut_RawBytes3 flash.utils:ByteArray\n";
    // The player, the meta area and the stream area take the character ids in that order.
    std::string const first = withPlayer ? "2" : "1";
    std::string const second = withPlayer ? "3" : "2";
    return "tag FileAttributes -\ntag SetBackgroundColor -\ntag Metadata -\ntag DoABC 5934\n" + classes
        + (withPlayer ? "tag DefineBinaryData 21\nbinary 1\n" : "") + "tag DefineBinaryData 100026\nbinary " + first
        + "\ntag DefineBinaryData " + std::to_string(streamTagLength) + "\nbinary " + second + "\ntag SymbolClass "
        + (withPlayer ? "128" : "94") + "\nlink 0 flash_player_trailhut\n"
        + (withPlayer ? "link 1 flash_player_trailhut_RawBytes2\n" : "") + "link " + first
        + " flash_player_trailhut_RawBytes3\nlink " + second + " flash_player_trailhut_RawBytes1\ntag ShowFrame -\n";
}

TEST_F(SwfMovie, EmptyMovieHasItsFixedLayout)
{
    struct Case {
        bool withPlayer;
        uint16_t metaId;
    };
    for (Case const c : { Case { true, 2 }, Case { false, 1 } }) {
        SCOPED_TRACE(c.withPlayer ? "with the player" : "without the player");
        std::string const movie = path("empty.swf");
        // no-player.swf is not created: a missing player is no error at start, the movie just gets
        // no tag for it and the ids of the two areas move down by one.
        std::string const playerFile = c.withPlayer ? player() : path("no-player.swf");
        SmartPtr<SWF_Movie> writer(new SWF_Movie);
        ASSERT_EQ(
            writer->start(hx::io::Path(movie, true), hx::io::Path(playerFile, true), "addr/Control"), hx::NoError);
        // Read before stop, to show that the stream area's offset is settled from the start, while
        // its size is still 0.
        std::pair<unsigned, unsigned> const streamAtStart = writer->getStreamDataLocation();
        EXPECT_EQ(streamAtStart.second, 0u);
        EXPECT_EQ(writer->stop(), hx::NoError);
        std::pair<unsigned, unsigned> const meta = writer->getMetaDataLocation();
        std::pair<unsigned, unsigned> const stream = writer->getStreamDataLocation();

        std::string const bytes = hx::test::readFile(movie);
        EXPECT_EQ(le32(bytes, 4), bytes.size()) << "the file length is patched";
        // 0x137F is tag code 77 shifted left by 6 with the low six bits set, which announces a
        // 32-bit length: 0x401 = 1025, the 1024-byte slot and its closing zero. After 32 bytes of
        // movie and 6 of tag header the slot starts at 38.
        EXPECT_EQ(hex(bytes.substr(32, 6)), "7F 13 01 04 00 00 ") << "the Metadata tag's long header";
        EXPECT_EQ(bytes[38 + 1024], '\0');
        EXPECT_EQ(hex(bytes.substr(1063, 2)), "BF 14 ") << "DoABC";
        // Short header, id and the reserved 32 bits before the player's bytes.
        size_t const metaTag = c.withPlayer ? 7003 + 8 + 15 : 7003;
        if (c.withPlayer) {
            // 0x15C0 is tag code 87 shifted left by 6. A length below 63 fits in the low six bits,
            // so this header takes 2 bytes; the meta area's 0x15FF has those bits all set and a
            // 32-bit length follows.
            EXPECT_EQ(le16(bytes, 7003), 0x15C0 | 21) << "the player's short DefineBinaryData header";
            EXPECT_EQ(le16(bytes, 7005), 1);
            EXPECT_EQ(bytes.substr(7003 + 8, 15), cPlayer);
        }
        EXPECT_EQ(le16(bytes, metaTag), 0x15FF);
        EXPECT_EQ(le32(bytes, metaTag + 2), 100026u);
        EXPECT_EQ(le16(bytes, metaTag + 6), c.metaId);
        // 2 bytes of code, 4 of length, 2 of id and 4 reserved come before the data. With the
        // player that gives 7026 + 12 = 7038, the next tag at 107058 and the stream data at
        // 107070.
        EXPECT_EQ(meta.first, metaTag + 12);
        EXPECT_EQ(meta.second, 11u);
        EXPECT_EQ(hex(bytes.substr(meta.first, 11)), "0C 11 68 43 03 00 00 00 00 01 01 ");
        size_t const streamTag = meta.first + 100020;
        EXPECT_EQ(le32(bytes, streamTag + 2), 16u);
        EXPECT_EQ(stream.first, streamTag + 12);
        EXPECT_EQ(streamAtStart.first, stream.first);
        EXPECT_EQ(stream.second, 10u);
        EXPECT_EQ(hex(bytes.substr(stream.first, 10)), "0C 11 68 43 03 00 00 00 00 01 ");

        EXPECT_EQ(structure(movie),
            "header FWS 10 " + std::to_string(bytes.size()) + " 1\n" + tagsOf(c.withPlayer, 16) + "end "
                + std::to_string(bytes.size()) + " " + std::to_string(bytes.size()) + "\n");
        EXPECT_EQ(headerNumber(movie, "/properties/MetaData/@rootObj"), "addr/Control");
        // The header keeps the player's file name without its folder, and does so even when that
        // file is missing.
        EXPECT_EQ(
            headerNumber(movie, "/properties/PlayerLocation/@path"), c.withPlayer ? "player.swf" : "no-player.swf");
        EXPECT_EQ(headerNumber(movie, "/properties/MetaData/@offset"), std::to_string(meta.first));
        EXPECT_EQ(areas(movie), "blocks meta 1\nblocks stream 1\n");
    }
}

// 2 MB of screen messages with a key frame now and then, and meta records between: stream blocks
// cut by their size limit and by the syncs alike.
TEST_F(SwfMovie, LongRecordingReadsBackEntryByEntry)
{
    std::string const movie = path("long.swf");
    SmartPtr<SWF_Movie> writer(new SWF_Movie);
    ASSERT_EQ(writer->start(hx::io::Path(movie, true), hx::io::Path(player(), true), "addr/Control"), hx::NoError);
    std::vector<Entry> expected;
    size_t written = 0;
    long time = 0;
    unsigned syncedSize = 0;
    unsigned syncs = 0;
    for (uint32_t i = 0; written < 2 * 1024 * 1024; ++i) {
        std::string const xml = "<value type=\"Desktop\"><slot name=\"tile" + std::to_string(i) + "\" x=\""
            + std::to_string(i % 64) + "\"/></value>";
        // Every third message has no binary; the others carry 16 + 1000 to 60999 bytes, so small
        // and large entries mix within the blocks.
        std::string const binary = i % 3 == 2 ? std::string() : pngTile(1000 + (i * 7919) % 60000, i);
        // Advances by 0 to 4, so equal times occur but none goes back.
        time += i % 5;
        writer->addStreamContent(*message(xml, binary), time);
        expected.push_back({ "stream", xml, binary });
        written += xml.size() + binary.size();
        if (i % 40 == 39) {
            std::string const record = "<value type=\"KeyFrameData\" pos=\"" + std::to_string(i) + "\"/>";
            EXPECT_EQ(writer->addMetaContent(*message(record), time), hx::NoError);
            expected.push_back({ "meta", record, {} });
            // Runs at i = 39, 79 and so on. The growth checked below counts from the previous
            // sync, so it also includes blocks that reached the size limit in between.
            writer->fullSync(false);
            ++syncs;
            EXPECT_GT(writer->getStreamDataLocation().second, syncedSize) << "a sync ends the stream block";
            syncedSize = writer->getStreamDataLocation().second;
        }
    }
    EXPECT_EQ(writer->stop(), hx::NoError);

    std::string wanted;
    // Meta entries come first because the checker lists that area first, although the records were
    // made among the messages.
    for (char const* area : { "meta", "stream" }) {
        for (Entry const& e : expected) {
            if (e.area == area)
                wanted += "entry " + e.area + " " + std::to_string(e.xml.size()) + " " + sha256(e.xml) + " "
                    + std::to_string(e.binary.size()) + " " + (e.binary.empty() ? "-" : sha256(e.binary)) + "\n";
        }
    }
    // The checker fails on a decreasing time; the lines are compared without it.
    std::string got;
    std::istringstream lines(areas(movie));
    std::string kind, area, timeField, rest;
    unsigned streamBlocks = 0;
    // A "blocks" line holds an area and a count, an "entry" line an area, a time and the rest.
    // What getline leaves in rest begins with the space after the time, so it is joined without a
    // separator.
    while (lines >> kind >> area) {
        if (kind == "blocks") {
            if (area == "stream")
                lines >> streamBlocks;
            std::getline(lines, rest);
            continue;
        }
        lines >> timeField;
        std::getline(lines, rest);
        got += kind + " " + area + rest + "\n";
    }
    EXPECT_EQ(got.size(), wanted.size());
    EXPECT_TRUE(got == wanted) << "the entries differ from what was recorded";
    // Each sync ends one block and stop one more, so a higher count shows that size alone has cut
    // some.
    EXPECT_GT(streamBlocks, syncs + 1) << "some blocks end at the size limit";
    std::string const bytes = hx::test::readFile(movie);
    std::string const tags = structure(movie);
    EXPECT_NE(tags.find(tagsOf(true, writer->getStreamDataLocation().second + 6)), std::string::npos) << tags;
    EXPECT_NE(tags.find("end " + std::to_string(bytes.size()) + " " + std::to_string(bytes.size())), std::string::npos);
}

// Incompressible meta records until the area is full: what is refused is left out, the area is
// never written past, and the movie still reads to its End tag.
TEST_F(SwfMovie, MetaAreaIsNeverWrittenPast)
{
    std::string const movie = path("full.swf");
    SmartPtr<SWF_Movie> writer(new SWF_Movie);
    ASSERT_EQ(writer->start(hx::io::Path(movie, true), hx::io::Path(player(), true), "addr/Control"), hx::NoError);
    unsigned accepted = 0;
    unsigned refused = 0;
    // 60 records of 3000 bytes make 180000, while the area's 100020 bytes have room for 33 at
    // most. So some have to be refused, and more than 30 accepted means that little room was
    // wasted.
    for (uint32_t i = 0; i < 60; ++i) {
        hx::ErrorID const result = writer->addMetaContent(*message(noise(3000, i)), i);
        if (result == hx::NoError)
            ++accepted;
        else
            ++refused;
        if (i % 7 == 6)
            writer->fullSync(false);
        EXPECT_LE(writer->getMetaDataLocation().second, SWF_Movie::cMetaAreaSize);
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(accepted, 30u) << "the area is used before it is declared full";
    // Refused records do not make the recording fail: stop still reports success.
    EXPECT_EQ(writer->stop(), hx::NoError);
    EXPECT_LE(writer->getMetaDataLocation().second, SWF_Movie::cMetaAreaSize);

    std::string const read = areas(movie);
    size_t entries = 0;
    for (size_t at = read.find("entry meta"); at != std::string::npos; at = read.find("entry meta", at + 1))
        ++entries;
    // An answer of 100583 may still have taken its entry (the area is then nearly full).
    EXPECT_GE(entries, size_t(accepted));
    EXPECT_LE(entries, size_t(accepted) + refused);
    std::string const bytes = hx::test::readFile(movie);
    // The stream area's tag is still read right behind the meta area, which would not work had the
    // records run over it.
    EXPECT_NE(structure(movie).find(tagsOf(true, writer->getStreamDataLocation().second + 6)), std::string::npos);
}

TEST_F(SwfMovie, StartFailsBeforeWritingAnything)
{
    struct Case {
        char const* what;
        std::string movie;
        std::string rootObj;
        hx::ErrorID result;
        char const* logged;
    };
    // 200 quotes would fit as they are, but escaped each takes at least five characters, so 1000
    // or more have to share the 1024-byte slot with the rest of the header.
    std::vector<Case> const cases = {
        { "a root object the header cannot hold", path("long-root.swf"), std::string(1000, 'r'), hx::hx_WrongParameter,
            "cannot hold" },
        { "one that outgrows it only escaped", path("escaped-root.swf"), std::string(200, '"'), hx::hx_WrongParameter,
            "cannot hold" },
        { "a folder that is missing", path("missing/movie.swf"), "addr/Control", hx::hx_CouldNotCreateFile,
            "could not swf recording create file due to: " },
    };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SmartPtr<SWF_Movie> writer(new SWF_Movie);
        hx::ErrorID result = hx::NoError;
        std::string const log = hx::test::LogCapture::loggedBy(
            [&] { result = writer->start(hx::io::Path(c.movie, true), hx::io::Path(player(), true), c.rootObj); });
        EXPECT_EQ(result, c.result);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // The root object is checked before the file is created, so a refused start leaves no file
        // behind and the writer idle.
        EXPECT_FALSE(writer->isRunning());
        EXPECT_FALSE(fs::exists(c.movie));
    }
    // The longest root object a start takes leaves room for every number at its widest.
    SmartPtr<SWF_Movie> fits(new SWF_Movie);
    size_t longest = 1000;
    // A failed start leaves the writer usable, so the same object tries again with one character
    // less until the header fits. The try that succeeds leaves it recording.
    while (fits->start(hx::io::Path(path("fits.swf"), true), hx::io::Path(player(), true), std::string(longest, 'r'))
        != hx::NoError)
        --longest;
    EXPECT_GT(longest, 500u);
    fits->addStreamContent(*message("<tile/>"), 1);
    fits->fullSync(false);
    EXPECT_EQ(fits->stop(), hx::NoError);
    EXPECT_EQ(headerNumber(path("fits.swf"), "/properties/MetaData/@rootObj"), std::string(longest, 'r'));
    std::string const text = hx::test::readFile(path("fits.swf")).substr(SWF_Movie::cSwfMetaDataOffset, 1025);
    EXPECT_EQ(text.back(), '\0');
    // Six numbers of at least one character, each at most 11 wide, fill the rest of the slot.
    size_t const used = text.find_last_not_of(std::string(" \0", 2)) + 1;
    // Room is kept for 11 characters per number, so a number of one character leaves 10 unused: at
    // least 1024 - 60 = 964 characters are text.
    EXPECT_GE(used, 1024u - 6 * 10);
}

TEST_F(SwfMovie, SecondStartLeavesTheRecordingRunning)
{
    SmartPtr<SWF_Movie> writer(new SWF_Movie);
    ASSERT_EQ(writer->start(hx::io::Path(path("first.swf"), true), hx::io::Path(player(), true), "a"), hx::NoError);
    writer->addStreamContent(*message("<one/>"), 1);
    // The second start is refused before it touches anything: no second file appears, the root
    // object stays "a", and the messages from before and after it both end up in the first movie.
    EXPECT_EQ(
        writer->start(hx::io::Path(path("second.swf"), true), hx::io::Path(player(), true), "b"), hx::sl_WrongState);
    EXPECT_FALSE(fs::exists(path("second.swf")));
    writer->addStreamContent(*message("<two/>"), 2);
    EXPECT_EQ(writer->stop(), hx::NoError);
    std::string const read = areas(path("first.swf"));
    EXPECT_NE(read.find("entry stream 1 6 "), std::string::npos) << read;
    EXPECT_NE(read.find("entry stream 2 6 "), std::string::npos) << read;
    EXPECT_EQ(headerNumber(path("first.swf"), "/properties/MetaData/@rootObj"), "a");
}

TEST_F(SwfMovie, DiskFailureIsWhatStopReturns)
{
    SmartPtr<SWF_Movie> writer(new SWF_Movie);
    // Opening /dev/full works and its writes fail on the worker, so start still reports success.
    // The 300000 bytes below stay under the block limit, which leaves it to stop to write them,
    // wait and return the failure.
    ASSERT_EQ(writer->start(hx::io::Path("/dev/full", true), hx::io::Path(player(), true), "a"), hx::NoError);
    writer->addStreamContent(*message("<tile/>", noise(300000, 1)), 1);
    hx::ErrorID result = hx::NoError;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { result = writer->stop(); });
    EXPECT_NE(log.find("/dev/full"), std::string::npos) << log;
    EXPECT_EQ(result, hx::hx_CouldNotWriteFile);
}

TEST_F(SwfMovie, StreamBlockEndsAtItsLimitWithoutSync)
{
    SmartPtr<SWF_Movie> writer(new SWF_Movie);
    ASSERT_EQ(writer->start(hx::io::Path(path("cut.swf"), true), hx::io::Path(player(), true), "a"), hx::NoError);
    // 0x7FFFF is 524287: 400000 bytes of noise stay below it, and with the next 200000 the block
    // passes it. The second block in the final check is the one that stop writes.
    writer->addStreamContent(*message("<a/>", noise(400000, 1)), 1);
    EXPECT_EQ(writer->getStreamDataLocation().second, 0u) << "below the limit the block stays open";
    writer->addStreamContent(*message("<b/>", noise(200000, 2)), 2);
    EXPECT_GT(writer->getStreamDataLocation().second, 0x7FFFFu) << "past it the block is written";
    EXPECT_EQ(writer->stop(), hx::NoError);
    EXPECT_NE(areas(path("cut.swf")).find("blocks stream 2"), std::string::npos);
}

TEST(SwfMovieDebug, FolderNameAndImagesWithoutTheOption)
{
    // This time is 09:05:07 on 2 March 2015 in UTC. The name has the form ctime gives, with
    // underscores for the colons and a day padded to two places, hence the two spaces.
    EXPECT_EQ(SWF_Movie::dbgFolderName(1425287107), "SWF_Movie/Mon Mar  2 09_05_07 2015");
    hx::mem::MemoryAtomList const first("png", 3);
    EXPECT_EQ(SWF_Movie::savePng(first, first), "");
    EXPECT_EQ(SWF_Movie::saveJpg(first, first), "");
}

// In a child, since the process-wide command line cannot be taken back. Leaves for the next few
// seconds stand ready, holding a link to a folder outside that clearing must not follow; or the
// folder is a link itself, which is refused.
TEST_F(SwfMovie, DebugFolderIsOwnerOnlyAndClearedWithoutFollowingLinks)
{
    // The fixture's worker thread is already running, and a plain fork would carry over only the
    // calling thread; in this style the child starts the test program anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool const linked : { false, true }) {
        SCOPED_TRACE(linked ? "the folder is a link" : "the folder holds a link");
        auto const run = [this, linked]() -> std::string {
            fs::path const temp = mDir.path() / (linked ? "tmp-linked" : "tmp");
            fs::path const outside = mDir.path() / "outside";
            fs::create_directories(temp / "SWF_Movie");
            fs::create_directories(outside);
            hx::test::writeFile(outside / "keep", "keep");
            // The folder's name holds the second of the start, which is not known beforehand, so
            // ten names are prepared. A start after that time would meet no prepared folder.
            time_t const now = time(nullptr);
            for (time_t t = now; t < now + 10; ++t) {
                fs::path const leaf = temp / SWF_Movie::dbgFolderName(t);
                if (linked) {
                    fs::create_directory_symlink(outside, leaf);
                } else {
                    fs::create_directories(leaf);
                    fs::create_directory_symlink(outside, leaf / "link");
                }
            }
            // The temporary directory and the option are both set before the writer starts, so
            // that its debug folder is one of the prepared names.
            hx::io::Path::mTempDirectory = temp.string() + "/";
            hx::commandLineInterface::globalInstance("--debugRecording");
            SmartPtr<SWF_Movie> writer(new SWF_Movie);
            std::string const movie = (mDir.path() / "debug.swf").string();
            if (writer->start(hx::io::Path(movie, true), hx::io::Path(player(), true), "a") != hx::NoError)
                return "no start";
            fs::path const folder = temp / SWF_Movie::dbgFolderName(writer->mStartSec);
            writer->addStreamContent(*message("<tile n=\"1\"/>", "PNGDATA"), 1);
            hx::mem::MemoryAtomList const first("head", 4);
            hx::mem::MemoryAtomList const second("tail", 4);
            std::string const png = SWF_Movie::savePng(first, second);
            if (writer->stop() != hx::NoError)
                return "no stop";
            if (!fs::exists(outside / "keep") || !fs::exists(outside))
                return "a link was followed";
            // With a linked folder the recording itself still succeeds; only the debug output is
            // dropped, so there is no image name and no meta.xml behind the link.
            if (linked)
                return png.empty() && !fs::exists(outside / "meta.xml") ? "" : "a linked folder was used";
            struct stat st { };
            // lstat looks at the entry itself, where stat would report on a link's target.
            if (lstat(folder.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700 || S_ISLNK(st.st_mode))
                return "the folder is not owner-only";
            // The parent was made above with the default mode of create_directories, so the writer
            // has to narrow an existing folder to 0700 as well.
            if (lstat((temp / "SWF_Movie").c_str(), &st) != 0 || (st.st_mode & 0777) != 0700)
                return "the parent is not owner-only";
            // symlink_status does not follow the link, so a leftover would be seen even if its
            // target were gone.
            if (fs::exists(fs::symlink_status(folder / "link")))
                return "the old content stayed";
            if (png != "file0.png" || hx::test::readFile(folder / png) != "headtail")
                return "no image: " + png;
            // Read after stop, since the closing root tag is expected right behind the one
            // recorded message.
            std::string const stream = hx::test::readFile(folder / "stream.xml");
            if (stream.find("<root src='" + movie + "' offset='") != 0
                || stream.find("<tile n=\"1\"/></root>") == std::string::npos)
                return "stream.xml: " + stream;
            if (!fs::exists(folder / "meta.xml"))
                return "no meta.xml";
            return "";
        };
        recorder_worker_test::expectPassesInChild(run);
    }
}

} // namespace swf_movie_test
