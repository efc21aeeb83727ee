/*
 * Checks the chained byte buffer with fixed cases: how appends are cut into slices, which
 * operations move, share or copy bytes, and what is refused. Slice lengths depend on the calling
 * thread's current block, which outlives each test, so tests that expect exact lengths first set
 * it with leaveInCurrentBlock. An append to a second buffer advances that block and so stops the
 * first buffer's tail from growing; several tests and the helper sliced use this to force separate
 * atoms. The integrity countdown in checkcycle is shared in the same way and is set right before a
 * check is expected.
 */
#include "mem/MemoryAtomList.h"
#include "mem/Base64.h"
#include "mem/Crc.h"
#include "str_utils.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

namespace {

using hx::mem::cBlockSize;
using hx::mem::MemoryAtom;
using hx::mem::MemoryAtomList;

// Lengths of the non-empty slices, head to tail.
std::vector<uint32_t> slices(MemoryAtomList const& list)
{
    std::vector<iovec> segments;
    // A limit of -1 lists all segments. Empty atoms yield none, so there can be fewer entries than
    // atomCount reports.
    list.get_data_segments(segments, -1);
    std::vector<uint32_t> lengths;
    for (auto const& s : segments)
        lengths.push_back(uint32_t(s.iov_len));
    return lengths;
}

// Counts empty atoms as well, which slices cannot show.
uint32_t atomCount(MemoryAtomList const& list)
{
    uint32_t n = 0;
    for (MemoryAtom const* a = list.mHead.get(); a != nullptr; a = a->mRight.get())
        ++n;
    return n;
}

std::string text(MemoryAtomList const& list)
{
    // Peeking leaves the list's content in place, so a test can call this between operations.
    std::string s;
    list.peek(s);
    return s;
}

// Gives the calling thread a fresh current block with exactly `rest` bytes left in it.
void leaveInCurrentBlock(uint32_t rest)
{
    // This is a reference to the current atom itself, so the assignment below replaces it for
    // later appends. For a rest of 100, scratch then claims 8040 of the 8140 bytes, and the atom's
    // mLen, which counts the bytes still free, is 100.
    auto& allocator = MemoryAtomList::GetMemoryAtomAllocator();
    allocator = new MemoryAtom();
    MemoryAtomList scratch;
    scratch.push_back(cBlockSize - rest);
    ASSERT_EQ(allocator->mLen, rest);
}

TEST(MemoryAtomList, NewBufferIsOneEmptyAtom)
{
    MemoryAtomList list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(atomCount(list), 1u);
    EXPECT_TRUE(list.begin() == list.end());
    // A null source with a count above zero is refused and adds nothing.
    EXPECT_FALSE(list.push_back(nullptr, 10));
    EXPECT_EQ(list.size(), 0u);
}

TEST(MemoryAtomList, AppendsTakeWholeBlocksThenTheCurrentBlock)
{
    // Whole blocks are taken first and leave the current block alone: 8141 bytes give one slice of
    // 8140 and 1 byte from the current block, whose 100 drop to 99. A remainder that fits is taken
    // from the current block, however little is left, as with 10 out of 20. If it does not fit, 64
    // or more free bytes are used up and the remainder continues in a fresh block (64 + 36), while
    // fewer are given up and the whole remainder goes into the fresh block.
    struct Case {
        uint32_t rest, n;
        std::vector<uint32_t> slices;
        uint32_t restAfter; // bytes left in the thread's current block afterwards
    } const cases[] = {
        { 100, 8141, { 8140, 1 }, 99 },
        { 100, 100, { 100 }, 0 },
        { 63, 100, { 100 }, cBlockSize - 100 }, // 63 bytes abandoned
        { 64, 100, { 64, 36 }, cBlockSize - 36 },
        { 20, 30, { 30 }, cBlockSize - 30 },
        { 20, 10, { 10 }, 10 },
        { 100, 2 * 8140 + 50, { 8140, 8140, 50 }, 50 },
    };
    for (auto const& c : cases) {
        leaveInCurrentBlock(c.rest);
        MemoryAtomList list;
        std::vector<uint8_t> data(c.n, 0x5A);
        ASSERT_TRUE(list.push_back(data.data(), c.n));
        EXPECT_EQ(slices(list), c.slices) << c.rest << " left, " << c.n << " appended";
        EXPECT_EQ(MemoryAtomList::GetMemoryAtomAllocator()->mLen, c.restAfter) << c.rest << "/" << c.n;
        // The byte 0x5A is the letter Z in ASCII.
        EXPECT_EQ(text(list), std::string(c.n, 'Z'));
    }
}

// Whole blocks and their atoms take their serial numbers in one step: each new object gets its own
// number, one after the other.
TEST(MemoryAtomList, WholeBlocksAndTheirAtomsGetConsecutiveSerialNumbers)
{
    struct Case {
        bool atFront;
        bool startEmpty;
        uint32_t blocks;
    };
    for (Case c : { Case { false, true, 2 }, Case { false, false, 2 }, Case { false, true, 5 }, Case { true, true, 2 },
             Case { true, false, 5 } }) {
        SCOPED_TRACE(testing::Message() << (c.atFront ? "prepend" : "append") << (c.startEmpty ? " to empty" : "")
                                        << ", blocks " << c.blocks);
        MemoryAtomList list;
        if (!c.startEmpty)
            list.push_back("x", 1);
        // Numbers present before the call are set aside, so that only objects made by the call are
        // counted below.
        std::set<uint32_t> before;
        for (MemoryAtom const* a = list.mHead.get(); a != nullptr; a = a->mRight.get()) {
            before.insert(a->getSerialNumber());
            if (a->mBlock)
                before.insert(a->mBlock->getSerialNumber());
        }
        std::vector<char> bytes(c.blocks * cBlockSize, 'b');
        ASSERT_TRUE(c.atFront ? list.push_front(bytes.data(), uint32_t(bytes.size()))
                              : list.push_back(bytes.data(), uint32_t(bytes.size())));

        std::set<uint32_t> made;
        for (MemoryAtom const* a = list.mHead.get(); a != nullptr; a = a->mRight.get()) {
            // An atom without a block contributes 0, which the test below skips.
            for (uint32_t serial : { a->getSerialNumber(), a->mBlock ? a->mBlock->getSerialNumber() : 0u }) {
                if (serial != 0 && before.count(serial) == 0) {
                    EXPECT_TRUE(made.insert(serial).second) << "serial number " << serial << " given twice";
                }
            }
        }
        // Each block brings a block object and an atom, but an empty list already has an atom to
        // use for the first one. Two blocks make 3 objects in an empty list, and 4 in one that
        // holds a byte.
        uint32_t const objects = 2 * c.blocks - (c.startEmpty ? 1 : 0);
        EXPECT_EQ(made.size(), objects);
        ASSERT_FALSE(made.empty());
        // The numbers are distinct, so they have no gap exactly when the span equals the count: 7,
        // 8 and 9 give 9 - 7 + 1 = 3.
        EXPECT_EQ(*made.rbegin() - *made.begin() + 1, objects);
        EXPECT_EQ(list.size(), bytes.size() + (c.startEmpty ? 0 : 1));
    }
}

TEST(MemoryAtomList, ConsecutiveAppendsAndPrependsGrowOneAtom)
{
    // With 1000 bytes free, no block boundary can split these short appends.
    leaveInCurrentBlock(1000);
    MemoryAtomList one, two;
    one.push_back("0123456789", 10);
    one.push_back("abcdefghij", 10);
    EXPECT_EQ(slices(one), std::vector<uint32_t>({ 20 }));
    // This byte lands right behind the tail of one, so the next append to one cannot extend that
    // atom and starts another.
    two.push_back("x", 1);
    one.push_back("ABCDEFGHIJ", 10);
    EXPECT_EQ(slices(one), std::vector<uint32_t>({ 20, 10 }));

    MemoryAtomList front;
    front.push_front("klmnopqrst", 10);
    front.push_front("0123456789", 10);
    EXPECT_EQ(slices(front), std::vector<uint32_t>({ 20 }));
    EXPECT_EQ(text(front), "0123456789klmnopqrst");
}

TEST(MemoryAtomList, PrependsTakeTheLastBytesOfEachPiece)
{
    leaveInCurrentBlock(64);
    // The data is longer than a block, so it goes in as several pieces. Each piece is put before
    // the previous one, so they must be cut from the end of the data backwards to keep its order.
    std::string data(8140 + 100, '\0');
    // Neighbouring bytes differ, and byte 0 is 0 while byte 8140 is 148 (56980 modulo 256), so
    // swapped pieces would show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    MemoryAtomList list;
    list.push_back("tail", 4);
    ASSERT_TRUE(list.push_front(data.data(), uint32_t(data.size())));
    EXPECT_EQ(text(list), data + "tail");
}

TEST(MemoryAtomList, ClaimingBytesWithoutData)
{
    leaveInCurrentBlock(500);
    // Claims three bytes without supplying any, so only the size can be checked, not the content.
    MemoryAtomList list(3);
    EXPECT_EQ(list.size(), 3u);
    MemoryAtomList other;
    other.push_back("x", 1);
    // The tail no longer ends at the current position: an empty claim adds an atom, no bytes.
    uint32_t before = atomCount(list);
    list.push_back(0u);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(atomCount(list), before + 1);
}

TEST(MemoryAtomList, MovesRelinkWithoutCopying)
{
    MemoryAtomList src;
    std::string bytes(20000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    src.push_back(bytes.data(), uint32_t(bytes.size()));
    // The address is noted before the move. Finding the same address in dst later proves that
    // atoms were relinked and no bytes were copied.
    unsigned char const* firstByte = src.begin().mAtom->mData;

    MemoryAtomList dst;
    ASSERT_TRUE(src.pop_front(dst, src.size()));
    EXPECT_EQ(src.size(), 0u);
    // A list that gave everything away must again own one empty atom, as a new one does.
    EXPECT_EQ(atomCount(src), 1u);
    EXPECT_EQ(text(dst), bytes);
    EXPECT_EQ(dst.begin().mAtom->mData, firstByte) << "moved slices keep their bytes in place";

    MemoryAtomList empty;
    // Moving an empty list must not carry its empty atom over, so the count stays the same.
    uint32_t atoms = atomCount(dst);
    EXPECT_TRUE(dst.push_back(empty));
    EXPECT_EQ(atomCount(dst), atoms);
    EXPECT_EQ(empty.size(), 0u);

    MemoryAtomList back;
    // The cut at 20000 - 9000 = 11000 lies 2860 bytes into the second block, so a slice has to be
    // divided between the two lists.
    ASSERT_TRUE(dst.pop_back(back, 9000));
    EXPECT_EQ(text(back), bytes.substr(11000));
    EXPECT_EQ(text(dst), bytes.substr(0, 11000));
    dst.push_front(back);
    EXPECT_EQ(text(dst), bytes.substr(11000) + bytes.substr(0, 11000));
    EXPECT_EQ(back.size(), 0u);
}

TEST(MemoryAtomList, TextsWithLengthsAndTrailingZeros)
{
    MemoryAtomList list;
    // The text is stored as a four-byte length, lowest byte first, followed by its characters
    // without a closing zero.
    list << "abc";
    std::vector<uint8_t> raw(list.size());
    list.copy(raw.data());
    EXPECT_EQ(raw, std::vector<uint8_t>({ 3, 0, 0, 0, 'a', 'b', 'c' }));
    std::string back = "old";
    ASSERT_TRUE(list >> back);
    EXPECT_EQ(back, "abc");
    EXPECT_EQ(list.size(), 0u);

    // Zero bytes inside a length-prefixed text stay.
    list << std::string("a\0\0", 3);
    ASSERT_TRUE(list >> back);
    EXPECT_EQ(back, std::string("a\0\0", 3));

    // Reading by count replaces the string and drops zero bytes from its end. All four bytes still
    // leave the list, or the next append would not start at "cd".
    list.push_back("ab\0\0", 4);
    std::string s = "zz";
    ASSERT_TRUE(list.read(s, 4));
    EXPECT_EQ(s, "ab");
    list.push_back("cd\0", 3);
    // Appending keeps what the string held, including its own zero byte; only the zero after "cd"
    // is dropped.
    s = std::string("x\0", 2);
    ASSERT_TRUE(list.append(s, 3));
    EXPECT_EQ(s, std::string("x\0cd", 4));
}

TEST(MemoryAtomList, CountsBeyondTheContentAreRefused)
{
    MemoryAtomList list;
    list.push_back("0123456789", 10);
    MemoryAtomList other;
    // A known text in the output shows whether a refused call wrote part of its result before
    // giving up.
    char out[16] = "untouched";
    std::string s = "keep";
    EXPECT_FALSE(list.pop_front(out, 11));
    EXPECT_FALSE(list.pop_back(out, 11));
    EXPECT_FALSE(list.copy_front(out, 11));
    EXPECT_FALSE(list.copy_back(out, 11));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(list.pop_front(11u));
    EXPECT_FALSE(list.pop_back(11u));
    EXPECT_FALSE(list.pop_front(other, 11));
    EXPECT_FALSE(list.pop_back(other, 11));
    EXPECT_FALSE(list.peek_front(other, 11));
    EXPECT_FALSE(list.append(s, 11));
    EXPECT_FALSE(list.read(s, 11));
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(text(list), "0123456789");
    EXPECT_EQ(other.size(), 0u);

    // A length prefix that promises more than is there, or a prefix cut short.
    struct Case {
        // The first entry promises 5 bytes and has 2. In the second, the length plus its own 4
        // bytes wraps to 3 in 32 bits, which would seem to fit into the 5 bytes present, so the
        // comparison must not rely on that sum.
        std::vector<uint8_t> bytes;
    } const shortTexts[] = {
        { { 5, 0, 0, 0, 'a', 'b' } },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 'a' } },
        { { 1, 0, 0 } },
        { {} },
    };
    for (auto const& c : shortTexts) {
        MemoryAtomList buffer(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_FALSE(buffer >> s);
        EXPECT_EQ(s, "keep");
        // The prefix has to stay as well, so that a caller can retry once more bytes have arrived.
        EXPECT_EQ(buffer.size(), c.bytes.size()) << "nothing taken";
    }

    MemoryAtomList full;
    // The size is set by hand to reach the limit without gigabytes of data. Adding 4 would wrap
    // the 32-bit count round to 1.
    full.mSize = UINT32_MAX - 2;
    EXPECT_FALSE(full.push_back("abcd", 4));
    EXPECT_EQ(full.mSize, UINT32_MAX - 2);
    // A copy that would not fit appends nothing, not the slices that would.
    MemoryAtomList source;
    MemoryAtomList between;
    source.push_back("a", 1);
    between.push_back("x", 1); // keeps the two slices of source apart
    source.push_back("bcd", 3);
    // There is room for 2 more bytes. The first slice of 1 would fit but the total of 4 does not,
    // so the total has to be checked before the first slice is appended.
    source.copy(full);
    EXPECT_EQ(full.mSize, UINT32_MAX - 2);
    EXPECT_EQ(full.mTail->mLen, 0u);
    // Makes the size agree with the empty atom again before the list is destroyed.
    full.mSize = 0;
}

TEST(MemoryAtomList, SharingCopiesSeeWritesAndSurviveEachOther)
{
    // Held by pointer so that the original can be destroyed while its copies are still in use.
    auto original = std::make_unique<MemoryAtomList>();
    original->push_back("hello world", 11);
    MemoryAtomList copy(*original);
    MemoryAtomList assigned;
    assigned = *original;
    auto it = copy.begin();
    // Offset 6 is the w of "world". The write goes through the copy, yet must show in the original
    // and in the assigned list, as all three refer to the same bytes.
    it += 6;
    EXPECT_EQ(it.write("W", 1), 1u);
    EXPECT_EQ(text(*original), "hello World");
    EXPECT_EQ(text(assigned), "hello World");
    // Changing the length of one leaves the others alone.
    original->push_back("!", 1);
    EXPECT_EQ(copy.size(), 11u);
    // The copies must keep the shared bytes alive on their own.
    original.reset();
    EXPECT_EQ(text(copy), "hello World");
    EXPECT_EQ(text(assigned), "hello World");
}

TEST(MemoryAtomList, CopiesOfRangesOwnTheirBytesAlsoIntoThemselves)
{
    struct Case {
        // The range includes from and excludes to, so 500 to 500 is empty and 2999 to 3001 takes
        // one byte on each side of a cut.
        uint32_t from;
        uint32_t to;
        bool intoItself;
    };
    // Pieces of 3000, 9000 and 20 bytes in separate slices: ranges inside one slice, across slices
    // and over a whole block.
    Case const cases[] = { { 0, 12020, false }, { 100, 200, false }, { 2999, 3001, false }, { 1500, 11000, false },
        { 500, 500, false }, { 0, 12020, true }, { 2500, 12010, true }, { 7, 8, true } };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << (c.intoItself ? " into itself" : ""));
        std::string bytes(12020, '\0');
        // The added i / 251 keeps the pattern from simply repeating every 256 bytes: byte 0 is 0
        // but byte 256 is 1, so a copy shifted by 256 is noticed.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        MemoryAtomList source;
        MemoryAtomList other;
        for (uint32_t at : { 0u, 3000u, 12000u }) {
            uint32_t n = at == 0 ? 3000 : at == 3000 ? 9000 : 20;
            source.push_back(bytes.data() + at, n);
            // A foreign append in between keeps the pieces in separate slices.
            other.push_back("x", 1);
        }
        // Three appends give at least four slices, because 9000 bytes need one whole block and 860
        // bytes more.
        ASSERT_GE(slices(source).size(), 4u);
        MemoryAtomList separate;
        separate.push_back("head", 4);
        MemoryAtomList& dst = c.intoItself ? source : separate;
        // Taken before the copy, since dst may be the source itself and grows with it.
        std::string expected = text(dst) + bytes.substr(c.from, c.to - c.from);

        auto from = source.begin();
        from += c.from;
        auto to = source.begin();
        to += c.to;
        // When copying into itself, the range must end at the old position and not run on into the
        // bytes being appended. For 2500 to 12010 the list grows from 12020 to 21530 bytes.
        source.copy(dst, from, to);
        EXPECT_EQ(text(dst), expected);
        // With the countdown at 1, the next call performs the full check.
        MemoryAtomList::checkcycle = 1;
        EXPECT_TRUE(dst.check_integrity());

        // The copy has blocks of its own: overwriting it leaves the original bytes alone.
        if (c.to > c.from) {
            // Stepping back from the end by the length of the range reaches the first copied byte,
            // whatever dst held before.
            auto copied = dst.end();
            copied -= c.to - c.from;
            copied.fill(0xAB, c.to - c.from);
            std::string kept;
            source.peek(kept);
            // A list copied into itself now ends with the filled bytes, so only its first 12020
            // are compared.
            EXPECT_EQ(kept.substr(0, bytes.size()), bytes);
        }
    }
}

TEST(MemoryAtomList, LongChainsAreReleasedWithoutRecursion)
{
    MemoryAtomList a, b;
    // Alternating appends give every byte an atom of its own.
    for (int i = 0; i < 100000; ++i) {
        // Each append moves the current position past the other list's tail, so neither tail can
        // grow.
        a.push_back("a", 1);
        b.push_back("b", 1);
    }
    EXPECT_EQ(atomCount(a), 100000u);
    MemoryAtomList keep;
    // A neighbour kept alive by other references survives the rest of the chain going.
    a.pop_back(keep, 5);
    // This releases nearly 100000 linked atoms at once. If each atom's destructor released its
    // right neighbour in a nested call, a chain this long could exhaust the stack.
    a = MemoryAtomList();
    EXPECT_EQ(text(keep), "aaaaa");
    // The left link must be cleared when the list is cut, or it would point at an atom that is
    // gone.
    EXPECT_EQ(keep.mHead->mLeft, nullptr);
}

TEST(MemoryAtomList, PositionsSkipEmptyAtomsAndClamp)
{
    leaveInCurrentBlock(1000);
    MemoryAtomList list, other;
    list.push_back("abc", 3);
    other.push_back("x", 1);
    // Builds the layout "abc", an empty atom, "defgh". The appends to other make this claim, and
    // the text after it, start atoms of their own.
    list.push_back(0u);
    other.push_back("y", 1);
    list.push_back("defgh", 5);
    ASSERT_EQ(atomCount(list), 3u);
    MemoryAtom* third = list.mTail;

    auto it = list.begin();
    // A position on a boundary belongs to the next atom that has bytes, so 3 steps lead past the
    // empty atom to offset 0 of the third.
    it += 3;
    EXPECT_EQ(it.mAtom, third);
    EXPECT_EQ(it.mOffset, 0u);
    it += 2;
    auto back = it;
    back -= 2;
    EXPECT_EQ(back.mAtom, third);
    EXPECT_EQ(back.mOffset, 0u);
    // Going back one byte from there skips the empty atom again and lands on the c at offset 2 of
    // the head.
    back -= 1;
    EXPECT_EQ(back.mAtom, list.mHead.get());
    EXPECT_EQ(back.mOffset, 2u);

    char out[6] = {};
    // The position stands at 5 of 8 bytes, so only "fgh" is read. The last two bytes of out keep
    // their zeros and the position stops at the end.
    it >> std::pair<void*, uint32_t>(out, 5); // only 3 bytes left
    EXPECT_EQ(std::string(out, 5), std::string("fgh\0\0", 5));
    EXPECT_TRUE(it == list.end());
    it += 100;
    EXPECT_TRUE(it == list.end());
    back -= 100;
    EXPECT_TRUE(back == list.begin() || (back.mAtom == list.mHead.get() && back.mOffset == 0));

    auto w = list.begin();
    w += 2;
    // Filling stops at the end of the list and does not lengthen it: from position 2 only 8 - 2 =
    // 6 of the 10 bytes are written.
    EXPECT_EQ(w.fill('-', 10), 6u);
    EXPECT_EQ(text(list), "ab------");
    auto w2 = list.begin();
    MemoryAtomList src("XYZ", 3);
    EXPECT_EQ(w2.write(src), 3u);
    EXPECT_EQ(text(list), "XYZ-----");
}

// Builds a list holding s, divided at the given offsets: "0123456789" with cuts 3 and 6 becomes
// "012", "345" and "6789". The cuts must ascend and stay within s, since the unsigned difference
// cut - at would wrap otherwise.
MemoryAtomList sliced(std::string const& s, std::vector<size_t> const& cuts)
{
    MemoryAtomList list;
    size_t at = 0;
    for (size_t cut : cuts) {
        MemoryAtomList piece(s.data() + at, uint32_t(cut - at));
        list.push_back(piece);
        // An append to another buffer ends the tail's growth, so the next piece gets its own atom.
        MemoryAtomList breaker("!", 1);
        at = cut;
    }
    MemoryAtomList rest(s.data() + at, uint32_t(s.size() - at));
    list.push_back(rest);
    return list;
}

TEST(MemoryAtomList, ComparesAcrossSlicings)
{
    std::string bytes(20000, 'q');
    MemoryAtomList a = sliced(bytes, { 3, 9000, 15000 });
    MemoryAtomList b = sliced(bytes, { 12000 });
    // An arbitrary start value, used below to see whether a comparison wrote to pos.
    uint32_t pos = 77;
    EXPECT_EQ(MemoryAtomList::compare(a, b, &pos), 0);
    std::string changed = bytes;
    changed[10000] = 'r';
    MemoryAtomList c = sliced(changed, { 5000, 12000 });
    EXPECT_LT(MemoryAtomList::compare(a, c, &pos), 0);
    // The position counts from the start of the list, not of the slice in which the difference
    // lies.
    EXPECT_EQ(pos, 10000u);

    MemoryAtomList longer = sliced(bytes + "x", { 100 });
    pos = 77;
    // When one list is the beginning of the other, the longer one ranks lower: -1 with it first, 1
    // with it second. No byte differs, so pos keeps its value.
    EXPECT_EQ(MemoryAtomList::compare(longer, a, &pos), -1);
    EXPECT_EQ(MemoryAtomList::compare(a, longer, &pos), 1);
    EXPECT_EQ(pos, 77u);

    MemoryAtomList tail = sliced("0123456789", { 8 });
    auto it = tail.end();
    it -= 3;
    // Only "789" is left against five bytes. The result is again 1 for the shorter first operand,
    // but here pos receives the 3 bytes that matched.
    EXPECT_EQ(MemoryAtomList::compare(it, "789ab", 5, &pos), 1);
    EXPECT_EQ(pos, 3u);
    it = tail.begin();
    // The comparison leaves the position where it was, so the next two calls start at the first
    // byte as well.
    EXPECT_EQ(MemoryAtomList::compare(it, "0123456789", 10, &pos), 0);
    EXPECT_GT(MemoryAtomList::compare(it, "0122", 4, &pos), 0);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(MemoryAtomList::compare(it, "x", 0, &pos), 0);
}

TEST(MemoryAtomList, FindsWholePatterns)
{
    struct Case {
        std::string haystack;
        std::vector<size_t> cuts;
        std::string pattern;
        // Counted in bytes from the start, with 0xFFFFFFFF for no match. In "aaab" the pattern
        // "aab" first fails at its third letter and must be tried again from offset 1, also when
        // the slices are cut inside the match. An empty pattern matches at 0.
        uint32_t distance;
    } const cases[] = {
        { "aaab", {}, "", 0 },
        { "aaab", {}, "x", 0xFFFFFFFF },
        { "aaab", {}, "ab", 2 },
        { "aaab", {}, "aab", 1 },
        { "aaab", { 2 }, "aab", 1 },
        { "hello world", { 4, 7 }, "o wor", 4 },
        { "abcabcabd", { 1, 5 }, "abd", 6 },
        { "abc", { 1, 2 }, "abcd", 0xFFFFFFFF },
    };
    for (auto const& c : cases) {
        MemoryAtomList list = sliced(c.haystack, c.cuts);
        EXPECT_EQ(MemoryAtomList::find_first_of(list.begin(), list.end(), c.pattern), c.distance)
            << c.pattern << " in " << c.haystack;
    }
    // Only starts before `to` count; distances count from `from`.
    MemoryAtomList list = sliced("xxabyyab", { 3 });
    auto from = list.begin();
    // The search starts at offset 1 and the first "ab" is at 2, which gives a distance of 1.
    from += 1;
    auto to = list.begin();
    to += 5;
    EXPECT_EQ(MemoryAtomList::find_first_of(from, to, "ab"), 1u);
    // From offset 3 the only remaining match starts at 6, beyond the limit of 5, so nothing is
    // found. With the end as limit the distance is 6 - 3 = 3.
    from += 2;
    EXPECT_EQ(MemoryAtomList::find_first_of(from, to, "ab"), 0xFFFFFFFFu);
    EXPECT_EQ(MemoryAtomList::find_first_of(from, list.end(), "ab"), 3u);
}

TEST(MemoryAtomList, ListsSegments)
{
    MemoryAtomList list = sliced("0123456789", { 3, 6 });
    list.push_back(0u);
    // Filled beforehand to show that the call clears old entries, even with a limit of 0. The
    // result pairs the number of segments with their total bytes, and the trailing empty atom is
    // not listed.
    std::vector<iovec> out(3);
    EXPECT_EQ(list.get_data_segments(out, 0), std::make_pair(0u, 0u));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(list.get_data_segments(out, -1), std::make_pair(3u, 10u));
    EXPECT_EQ(list.get_data_segments(out, 2), std::make_pair(2u, 6u));
    EXPECT_EQ(std::string(static_cast<char*>(out[1].iov_base), out[1].iov_len), "345");
}

TEST(MemoryAtomList, IntegrityIsCheckedEveryHundredthCall)
{
    MemoryAtomList list = sliced("0123456789", { 4 });
    // The countdown lets 99 calls return true without looking, although the size is wrong, and the
    // hundredth finds the error. The counter wasHere rises only when a check is really made.
    MemoryAtomList::checkcycle = 100;
    uint32_t checks = MemoryAtomList::wasHere;
    list.mSize = 11; // wrong on purpose
    for (int i = 0; i < 99; ++i)
        EXPECT_TRUE(list.check_integrity());
    EXPECT_EQ(MemoryAtomList::wasHere, checks);
    EXPECT_FALSE(list.check_integrity());
    EXPECT_EQ(MemoryAtomList::wasHere, checks + 1);
    list.mSize = 10;
    MemoryAtomList::checkcycle = 1;
    EXPECT_TRUE(list.check_integrity());
    MemoryAtom* first = list.mHead.get();
    MemoryAtom* saved = first->mRight->mLeft;
    // Breaks only the left link; the walk to the right and the size remain correct, so the check
    // has to compare both directions.
    first->mRight->mLeft = nullptr;
    MemoryAtomList::checkcycle = 1;
    EXPECT_FALSE(list.check_integrity());
    // The link is repaired before the list is destroyed.
    first->mRight->mLeft = saved;
}

TEST(MemoryAtomList, PrintsAtomsAndDumps)
{
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    // Keeps the 300 bytes in a single slice, so the dump has one entry.
    leaveInCurrentBlock(1000);
    MemoryAtomList list(bytes.data(), 300);
    std::ostringstream dump;
    dump << list;
    std::ostringstream expected;
    expected << "dump MemoryAtomList at 0x" << std::hex << reinterpret_cast<uintptr_t>(&list) << std::dec << "\n";
    // The first line contains the list's address, which changes from run to run, so the comparison
    // starts after it.
    std::string const body = dump.str().substr(dump.str().find('\n') + 1);
    std::ostringstream hex;
    // Of the slice's 300 bytes only the first 256 are dumped, in rows of 16.
    std::dumpMemory(hex, list.begin().mAtom->mData, 256, 16);
    EXPECT_EQ(body, "overall size: 300\n0) , raddr: 0\n ->" + hex.str());

    MemoryAtom const& atom = *list.mHead;
    std::ostringstream line;
    line << atom;
    std::ostringstream want;
    // The printed offset is the distance from the start of the block's payload to the atom's first
    // byte.
    uintptr_t base = reinterpret_cast<uintptr_t>(atom.mBlock->payload());
    want << "addr: 0x" << std::hex << reinterpret_cast<uintptr_t>(atom.mData) << " (base: 0x" << base << std::dec
         << " + offset: " << (reinterpret_cast<uintptr_t>(atom.mData) - base) << "), len: 300";
    EXPECT_EQ(line.str(), want.str());
}

TEST(MemoryAtomList, ChecksumsRunAcrossSlices)
{
    EXPECT_EQ(MemoryAtomList().crc16(), 0);
    EXPECT_EQ(MemoryAtomList().crc32(), 0u);
    // The slices hold 2, 1, 4 and 2 bytes, so the running checksum must be carried from each one
    // to the next. The digits 1 to 9 are the customary CRC check input, and 0xCBF43926 is its
    // known CRC-32 result.
    MemoryAtomList list = sliced("123456789", { 2, 3, 7 });
    EXPECT_EQ(list.crc16(), 0xB4C8);
    EXPECT_EQ(list.crc32(), 0xCBF43926u);
}

TEST(MemoryAtomList, Base64OfSlicesEqualsTheWholeText)
{
    std::mt19937 rng(7);
    // A line of 72 characters encodes 54 bytes (54 / 3 * 4), so 55 is the first size that needs a
    // second line. The larger sizes fill one block and several.
    for (size_t n : { 1u, 54u, 55u, 8140u, 20000u }) {
        std::string bytes = hx::test::randomBytes(rng, n);
        std::vector<size_t> cuts;
        // Random cuts rarely fall on a multiple of three, so the encoder has to carry leftover
        // bytes from one slice into the next.
        for (size_t at = 1 + rng() % 70; at < n; at += 1 + rng() % 9000)
            cuts.push_back(at);
        MemoryAtomList list = sliced(bytes, cuts);

        // Allocates the estimated size first; the next step shrinks the text to the length the
        // encoder reports.
        std::string whole(size_t(hx::mem::Base64::estimate_encoded_size(int64_t(n), 72)), '\0');
        hx::mem::Base64 coder;
        whole.resize(size_t(coder.encode(bytes.data(), int(n), whole.data(), 72)));

        MemoryAtomList encoded;
        MemoryAtomList::base64(encoded, list);
        EXPECT_EQ(text(encoded), whole) << n;

        MemoryAtomList decoded;
        MemoryAtomList::unbase64(decoded, encoded);
        EXPECT_EQ(text(decoded), bytes) << n;

        // The forms without arguments replace the list's own content and must agree with the
        // two-list forms above.
        list.base64();
        EXPECT_EQ(text(list), whole) << n;
        list.unbase64();
        EXPECT_EQ(text(list), bytes) << n;
    }
    MemoryAtomList empty, out;
    MemoryAtomList::base64(out, empty);
    MemoryAtomList::unbase64(out, empty);
    EXPECT_EQ(out.size(), 0u);
}

} // namespace
