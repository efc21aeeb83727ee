// The SWF records and the streams of the recording movie in memory: tag headers at the short/long
// boundary, the bit writer and RECT, the tags of a clip's start, SymbolClass, the pending rule of a
// stream, the movie clip's length patch, and DefineBinaryData appended and in place. A plain
// uncompressed stream stands in for the file at the end of the chain.
#include "recording/flash/SwfRecords.h"
#include "recording/flash/SwfBinaryData.h"
#include "recording/flash/SwfMovieClip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace swf_records_test {

using Bytes = std::vector<uint8_t>;
using flash::SwfStreamInterface;

Bytes bytesOf(hx::mem::MemoryAtomList const& list)
{
    Bytes out(list.size());
    list.copy_front(out.data(), list.size());
    return out;
}

// What a stream has passed on so far, pending bytes first moved to the output buffer.
Bytes flushed(SwfStreamInterface& stream)
{
    // The qualified call skips an override in a derived stream, so the bytes stop in this stream's
    // own mOutput, where they can be read.
    stream.SwfStreamInterface::Flush(true);
    return bytesOf(stream.mOutput);
}

// The range isn't checked: from + n must not pass the end of bytes, so a test should assert the
// size before it slices.
Bytes slice(Bytes const& bytes, size_t from, size_t n)
{
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(from + n));
}

// Reads four bytes, lowest first, so 24 00 00 00 gives 36. The casts come before the shifts to
// keep a high top byte out of the sign bit of an int.
uint32_t ui32At(Bytes const& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

struct TagHeaderCase {
    uint16_t code;
    uint32_t length;
    Bytes expected;
};

TEST(SwfRecords, TagHeaderIsShortUpTo62BytesAndLongFrom63)
{
    // The first two bytes are code * 64 + length, low byte first. For DefineBinaryData, code 87, a
    // body of 62 gives 5568 + 62 = 0x15FE. The value 63 in the low six bits means that a 32-bit
    // length follows, so a body of exactly 63 already needs the long form, and 1025 is written as
    // 63 and then 01 04 00 00.
    std::vector<TagHeaderCase> const cases = {
        { flash::cTagDefineBinaryData, 0, { 0xC0, 0x15 } },
        { flash::cTagDefineBinaryData, 62, { 0xFE, 0x15 } },
        { flash::cTagDefineBinaryData, 63, { 0xFF, 0x15, 0x3F, 0x00, 0x00, 0x00 } },
        { flash::cTagMetadata, 1025, { 0x7F, 0x13, 0x01, 0x04, 0x00, 0x00 } },
        { flash::cTagShowFrame, 0, { 0x40, 0x00 } },
        { flash::cTagEnd, 0, { 0x00, 0x00 } },
    };
    for (TagHeaderCase const& c : cases) {
        hx::mem::MemoryAtomList out;
        flash::EncodeTagHeader(out, c.code, c.length);
        EXPECT_EQ(bytesOf(out), c.expected) << "tag " << c.code << ", body " << c.length;
    }
}

TEST(SwfRecords, MetadataTagCountsItsNulAndSwitchesToTheLongHeaderAt63)
{
    struct Case {
        size_t textLength;
        Bytes header;
    };
    // The NUL belongs to the body: 61 characters make a body of 62, the last short one, and 62
    // characters make 63.
    for (Case const& c : { Case { 61, { 0x7E, 0x13 } }, Case { 62, { 0x7F, 0x13, 0x3F, 0x00, 0x00, 0x00 } } }) {
        SwfStreamInterface stream;
        stream.Create(-1);
        stream << flash::SwfMetaData { std::string(c.textLength, 'm') };
        Bytes const out = flushed(stream);
        ASSERT_EQ(out.size(), c.header.size() + c.textLength + 1);
        EXPECT_EQ(slice(out, 0, c.header.size()), c.header) << "text of " << c.textLength;
        EXPECT_EQ(out[c.header.size()], 'm');
        EXPECT_EQ(out.back(), 0) << "the text ends with a NUL";
    }
}

TEST(SwfRecords, BitsArePackedMostSignificantFirstAcrossBytes)
{
    flash::SwfBitset bits;
    bits.PushBits(0x5, 3);
    // A width of zero or less adds no bits, whatever the value holds.
    bits.PushBits(0x1FF, 0);
    bits.PushBits(0x1FF, -2);
    bits.PushBits(0xABC, 12);
    bits.PushBits(1, 1);
    EXPECT_EQ(bits.mBitCount, 16u);
    // The bits are 101, then 1010 1011 1100, then 1. Regrouped in eights they read 1011 0101 and
    // 0111 1001, that is B5 79.
    EXPECT_EQ(bits.mBytes, (Bytes { 0xB5, 0x79 }));
    // The full width of the argument is an edge of its own, since shifting a 32-bit value by 32 is
    // undefined in C++.
    bits.PushBits(0xFFFFFFFF, 32);
    EXPECT_EQ(bits.mBitCount, 48u);
    EXPECT_EQ(bits.mBytes, (Bytes { 0xB5, 0x79, 0xFF, 0xFF, 0xFF, 0xFF }));
}

TEST(SwfRecords, RectTakesTheSmallestSignedWidthOfItsValues)
{
    struct Case {
        hx::Rect rect;
        Bytes expected;
    };
    // Five bits give the width, then left, right, top and bottom follow in that many bits, padded
    // to a whole byte. Zero and -1 fit in one signed bit, but 1 needs two because of its sign bit:
    // 00010 01 and zeros give 12 00. 20480 takes 15 bits and a sign, so the width is 16 and 5 + 4
    // * 16 = 69 bits fill nine bytes.
    std::vector<Case> const cases = {
        { { 0, 0, 0, 0 }, { 0x08, 0x00 } },
        { { -1, 0, 0, 0 }, { 0x0C, 0x00 } },
        { { 1, 0, 0, 0 }, { 0x12, 0x00 } },
        { { 0, 0, 20480, 15360 }, { 0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x00 } },
    };
    for (Case const& c : cases)
        EXPECT_EQ(flash::RECT(c.rect).mBytes, c.expected) << c.rect;
}

TEST(SwfRecords, FileAttributesFlagsFollowTheArgumentOrder)
{
    struct Case {
        bool flags[5];
        uint8_t expected;
    };
    // Setting one flag at a time exposes two swapped arguments. The last case is the combination
    // the clip fixture uses: 0x10 + 0x08 + 0x02 = 0x1A.
    std::vector<Case> const cases = {
        { { true, false, false, false, false }, 0x10 },
        { { false, true, false, false, false }, 0x08 },
        { { false, false, true, false, false }, 0x04 },
        { { false, false, false, true, false }, 0x02 },
        { { false, false, false, false, true }, 0x01 },
        { { true, true, false, true, false }, 0x1A },
    };
    for (Case const& c : cases) {
        SwfStreamInterface stream;
        stream.Create(-1);
        flash::EncodeFileAttributes(stream, c.flags[0], c.flags[1], c.flags[2], c.flags[3], c.flags[4]);
        EXPECT_EQ(flushed(stream), (Bytes { 0x44, 0x11, c.expected, 0, 0, 0 }));
    }
}

TEST(SwfRecords, SymbolClassListsItsLinksInOrder)
{
    flash::SwfActionEncoder encoder;
    SwfStreamInterface single;
    single.Create(-1);
    encoder.EncodeSymbolLinks(single);
    std::string const name = "flash_player_trailhut";
    // Without an added link the tag still names the main class, as id 0. The body is 2 bytes of
    // count, 2 of id and 22 of name with its NUL: 26, the 0x1A in the header.
    Bytes expected = { 0x1A, 0x13, 0x01, 0x00, 0x00, 0x00 };
    expected.insert(expected.end(), name.begin(), name.end());
    expected.push_back(0);
    EXPECT_EQ(flushed(single), expected);

    // The names run against the ids on purpose: the tag must keep the order of the calls, not sort
    // by name. The encoder is the one already written once, so encoding must not use up its links.
    encoder.LinkByteArray("flash_player_trailhut_RawBytes3", 2);
    encoder.LinkByteArray("flash_player_trailhut_RawBytes1", 3);
    SwfStreamInterface three;
    three.Create(-1);
    encoder.EncodeSymbolLinks(three);
    Bytes const out = flushed(three);
    // The count, the main link, and two links with 31 characters and a NUL each: 2 + 24 + 68 = 94.
    uint32_t const body = 2 + (2 + 22) + 2 * (2 + 32);
    ASSERT_EQ(out.size(), 6 + body) << "a body over 62 bytes takes the long header";
    EXPECT_EQ(slice(out, 0, 2), (Bytes { 0x3F, 0x13 }));
    EXPECT_EQ(ui32At(out, 2), body);
    EXPECT_EQ(slice(out, 6, 2), (Bytes { 0x03, 0x00 }));
    EXPECT_EQ(slice(out, 6 + 2 + 24, 2), (Bytes { 0x02, 0x00 }));
    EXPECT_EQ(out[6 + 2 + 24 + 2 + 30], '3');
    EXPECT_EQ(slice(out, 6 + 2 + 24 + 34, 2), (Bytes { 0x03, 0x00 }));
}

TEST(SwfRecords, SetupCommandIsOneCompleteDoAbcTag)
{
    SwfStreamInterface stream;
    stream.Create(-1);
    flash::SwfActionEncoder().EncodeSetupCommand(stream);
    Bytes const out = flushed(stream);
    ASSERT_EQ(out.size(), 5940u);
    EXPECT_EQ(slice(out, 0, 2), (Bytes { 0xBF, 0x14 }));
    EXPECT_EQ(ui32At(out, 2), 5934u);
    EXPECT_EQ(ui32At(out, 6), 1u);
    // The length 7 takes the terminating NUL into the comparison. The name follows the 6-byte
    // header and the 4-byte flags, hence offset 10.
    EXPECT_EQ(std::string(out.begin() + 10, out.begin() + 17), std::string("frame1", 7));
    EXPECT_EQ(slice(out, 17, 4), (Bytes { 0x10, 0x00, 0x2E, 0x00 })) << "ABC version 46.16";
}

TEST(SwfStreams, SixteenThousandBytesStayPendingAndOneMoreMovesAll)
{
    SwfStreamInterface stream;
    stream.Create(-1);
    std::string const bytes(8000, 'p');
    stream.AppendContent(bytes.data(), int(bytes.size()));
    stream.AppendContent(bytes.data(), int(bytes.size()));
    // Appending moves the pending bytes only when they exceed 16000, while Flush(false) moves them
    // from 16000 on. At exactly 16000 the two rules differ.
    EXPECT_EQ(stream.mPending.size(), 16000u);
    EXPECT_EQ(stream.GetOutputOffset(), 0u);
    stream.Flush(false);
    EXPECT_EQ(stream.mPending.size(), 0u) << "an unforced flush moves 16000 pending bytes";
    EXPECT_EQ(stream.GetOutputOffset(), 16000u);

    SwfStreamInterface other;
    other.Create(-1);
    other.AppendContent(bytes.data(), int(bytes.size()));
    other.AppendContent(bytes.data(), int(bytes.size()));
    other.Flush(false);
    EXPECT_EQ(other.GetOutputOffset(), 16000u);
    other.AppendContent(std::string(15999, 'q').data(), 15999);
    other.Flush(false);
    EXPECT_EQ(other.mPending.size(), 15999u) << "fewer than 16000 stay pending";
    other.AppendContent("x", 1);
    EXPECT_EQ(other.mPending.size(), 16000u);
    other.AppendContent("y", 1);
    EXPECT_EQ(other.mPending.size(), 0u);
    // The first 16000 bytes and the later 15999 + 1 + 1 = 16001 add up to 32001. The last append
    // moved everything pending, not just the excess.
    EXPECT_EQ(other.GetOutputOffset(), 32001u);
    EXPECT_EQ(other.mTotal, 32001u);
}

TEST(SwfStreams, CompressingStreamInflatesToWhatWasAppended)
{
    SwfStreamInterface stream;
    stream.Create(4);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "<entry n='" + std::to_string(i) + "'/>";
    stream.AppendContent(text.data(), int(text.size()));
    // The level changes in the middle of one zlib stream, so text compressed at level 4 and bytes
    // stored at level 0 must still inflate together.
    stream.DisableCompression();
    EXPECT_EQ(stream.mCurrentLevel, 0);
    stream.AppendContent("stored", 6);
    stream.EnableCompression();
    EXPECT_EQ(stream.mCurrentLevel, 4);
    stream.Close();
    EXPECT_FALSE(stream.mCompressor);
    Bytes const packed = bytesOf(stream.mOutput);
    std::string inflated(text.size() + 6, '\0');
    uLongf length = uLongf(inflated.size());
    // uncompress returns Z_OK only for a complete stream, so this also proves that Close wrote the
    // end of it. The buffer has exactly the expected size, and a shorter result would leave NULs
    // that fail the comparison below.
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length, packed.data(), uLong(packed.size())), Z_OK);
    EXPECT_EQ(inflated, text + "stored");
    EXPECT_LT(packed.size(), text.size() / 4);
}

class SwfClip : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFile.Create(-1);
        mClip.Create(mFile, 10, 20, -1, true, true, false, true, false, hx::Point { 1024, 768 }, 0x91A7B2, true);
    }

    // Declared before mClip and so destroyed after it, as the clip writes into this stream.
    SwfStreamInterface mFile;
    flash::SwfMovieClip mClip;
};

TEST_F(SwfClip, StartsWithTheHeaderAndTwoTagsBeforeOffset32)
{
    // The clip's bytes have to reach mFile before mFile is read.
    mClip.Flush(true);
    EXPECT_EQ(mClip.GetOutputOffset(), 32u);
    Bytes const out = flushed(mFile);
    // FWS, version 10, the length 0x01312D00 = 20000000, nine bytes of RECT for 1024 by 768 pixels
    // at 20 units a pixel, the rate 20 as 8.8 fixed point, and one frame. The length field thus
    // starts at offset 4.
    Bytes const start = { 0x46, 0x57, 0x53, 0x0A, 0x00, 0x2D, 0x31, 0x01, 0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01,
        0xE0, 0x00, 0x00, 0x14, 0x01, 0x00 };
    EXPECT_EQ(slice(out, 0, 21), start) << "placeholder length 20000000";
    EXPECT_EQ(slice(out, 21, 6), (Bytes { 0x44, 0x11, 0x1A, 0, 0, 0 }));
    EXPECT_EQ(slice(out, 27, 5), (Bytes { 0x43, 0x02, 0x91, 0xA7, 0xB2 }));
    EXPECT_EQ(mClip.mLengthFieldOffset, 4);
    EXPECT_EQ(mClip.mStartOffset, 0);
}

TEST_F(SwfClip, CloseEndsWithEndAndPatchesTheFileLength)
{
    flash::EncodeShowFrame(mClip);
    mClip.Close();
    Bytes const out = flushed(mFile);
    // The 32 bytes of the start, two for ShowFrame and two for End.
    ASSERT_EQ(out.size(), 36u);
    EXPECT_EQ(ui32At(out, 4), 36u);
    EXPECT_EQ(slice(out, 32, 4), (Bytes { 0x40, 0x00, 0x00, 0x00 }));
}

TEST_F(SwfClip, BinaryDataInPlaceCarriesThePlaceholderUntilClose)
{
    SmartPtr<flash::SwfBinaryData> data(new flash::SwfBinaryData);
    EXPECT_EQ(data->Create(mClip, -1, true), 1);
    EXPECT_EQ(data->mHeaderOffset, 32);
    EXPECT_EQ(data->GetOutputOffset(), 44u);
    // mOutput is read without a flush, to show that Create alone brought the header this far.
    EXPECT_EQ(slice(bytesOf(mFile.mOutput), 32, 12),
        (Bytes { 0xFF, 0x15, 0xD2, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00 }))
        << "the header reaches the file at Create, with the length 1234";
    data->AppendContent("\x01\x02\x03\x04", 4);
    // The data is closed before the clip, whose Close adds the End tag and settles the file
    // length.
    data->Close();
    mClip.Close();
    Bytes const out = flushed(mFile);
    ASSERT_EQ(out.size(), 32u + 16 + 2);
    // The length is now 2 + 4 + 4 = 10: id, reserved field and data. It would fit a short header,
    // but the long form written at Create stays, as only its length field is patched.
    EXPECT_EQ(slice(out, 32, 16),
        (Bytes { 0xFF, 0x15, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 1, 2, 3, 4 }));
    EXPECT_EQ(ui32At(out, 4), 50u);
}

TEST_F(SwfClip, AppendedBinaryDataIsWrittenWholeAtCloseWithTheNextId)
{
    struct Case {
        size_t dataBytes;
        Bytes header;
    };
    // The id and the reserved field add 6 bytes, so 56 data bytes make a body of 62 and 57 make
    // one of 63.
    std::vector<Case> const cases = {
        { 56, { 0xFE, 0x15 } },
        { 57, { 0xFF, 0x15, 0x3F, 0x00, 0x00, 0x00 } },
    };
    uint16_t expectedId = 1;
    for (Case const& c : cases) {
        SmartPtr<flash::SwfBinaryData> data(new flash::SwfBinaryData);
        EXPECT_EQ(data->Create(mClip, -1, false), expectedId);
        std::string const bytes(c.dataBytes, 'd');
        data->AppendContent(bytes.data(), int(bytes.size()));
        data->Flush(true);
        hx::mem::MemoryAtomList content;
        data->GetContent(content);
        EXPECT_EQ(content.size(), c.dataBytes) << "an appended stream keeps its bytes until Close";
        // Taken just before Close, this is where the tag has to start, since an appended stream
        // has written no header yet.
        uint32_t const before = mClip.GetOutputOffset();
        data->Close();
        mClip.Flush(true);
        Bytes const out = bytesOf(mFile.mOutput);
        ASSERT_EQ(out.size(), before + c.header.size() + 6 + c.dataBytes);
        EXPECT_EQ(slice(out, before, c.header.size()), c.header);
        EXPECT_EQ(out[before + c.header.size()], expectedId);
        EXPECT_EQ(ui32At(out, before + c.header.size() + 2), 0u);
        ++expectedId;
    }
}

TEST_F(SwfClip, InPlaceDataPassesToTheClipFrom16001OutputBytes)
{
    for (uint32_t const size : { 16000u, 16001u }) {
        SmartPtr<flash::SwfBinaryData> data(new flash::SwfBinaryData);
        data->Create(mClip, -1, true);
        // Read after Create, so the in-place header is already counted and only the data can move
        // the offset.
        uint32_t const afterHeader = mClip.GetOutputOffset();
        std::string const bytes(size, 'b');
        data->AppendContent(bytes.data(), int(bytes.size()));
        data->Flush(false);
        bool const passed = size == 16001;
        EXPECT_EQ(data->mOutput.size(), passed ? 0u : size) << size << " output bytes";
        EXPECT_EQ(mClip.GetOutputOffset(), afterHeader + (passed ? size : 0u)) << size << " output bytes";
        // The data stream's offset is its place in the file, and counts bytes it still holds as
        // well as those passed on.
        EXPECT_EQ(data->GetOutputOffset(), afterHeader + size);
        data->Close();
    }
}

} // namespace swf_records_test
