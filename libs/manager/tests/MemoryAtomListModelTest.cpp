// Random operation sequences applied both to chained buffers and to plain byte vectors must leave
// the same bytes, across block boundaries and with every kind of split, move and share.
#include "mem/MemoryAtomList.h"

#include "hx_test/AtomBytes.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

using hx::mem::MemoryAtomList;
using hx::test::bytesOf;
using Model = std::deque<uint8_t>;

// Links both ways, no stray neighbours at the ends, size equal to the sum of the slices.
::testing::AssertionResult wellFormed(MemoryAtomList const& list)
{
    // The head is dereferenced without a null test, so a list must own at least one atom even when
    // it holds no bytes.
    if (list.mHead->mLeft != nullptr)
        return ::testing::AssertionFailure() << "head has a left neighbour";
    uint64_t sum = 0;
    hx::mem::MemoryAtom const* atom = list.mHead.get();
    hx::mem::MemoryAtom const* last = nullptr;
    // The variable last trails the walk by one atom and starts as null, so each mLeft is compared
    // with the atom just visited. An empty atom adds nothing to the sum.
    for (; atom != nullptr; atom = atom->mRight.get()) {
        if (atom->mLeft != last)
            return ::testing::AssertionFailure() << "left link broken";
        if (!atom->CheckIntegrity())
            return ::testing::AssertionFailure() << "slice outside its block";
        sum += atom->mLen;
        last = atom;
    }
    // The walk ends at a null mRight, so last is now the real end of the chain, and mTail must
    // point to it.
    if (last != list.mTail)
        return ::testing::AssertionFailure() << "tail is not the chain's end";
    if (sum != list.size())
        return ::testing::AssertionFailure() << "size " << list.size() << " but slices hold " << sum;
    return ::testing::AssertionSuccess();
}

// One buffer and the plain bytes it must hold. Both get the same change, or neither does when the
// list refuses.
struct ListAndModel {
    MemoryAtomList list;
    Model model;
};

// Draws one random number per byte and keeps its low eight bits, so what a seed produces
// afterwards depends on n.
std::vector<uint8_t> randomBytes(std::mt19937& rng, uint32_t n)
{
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Sizes that straddle block boundaries often: small, near 64, near a block, several blocks.
uint32_t randomSize(std::mt19937& rng)
{
    // Each range is picked about one time in five. Case 2 gives 8130 to 8149, on both sides of a
    // block's 8140 bytes, and case 3 reaches 19999, which needs more than two blocks.
    switch (rng() % 5) {
    case 0:
        return rng() % 8;
    case 1:
        return 60 + rng() % 8;
    case 2:
        return 8130 + rng() % 20;
    case 3:
        return rng() % 20000;
    default:
        return rng() % 300;
    }
}

// Applies one random operation to a, with b as its partner or target, and makes the same change to
// the models. Comparing lists with models is left to the caller.
void step(std::mt19937& rng, ListAndModel& a, ListAndModel& b, std::string& done)
{
    uint32_t n = randomSize(rng);
    uint32_t op = rng() % 16;
    // Keep both buffers small enough to compare after every step: past the bound, shrink instead.
    if (a.model.size() + b.model.size() > 120000)
        op = 4;
    done = "operation " + std::to_string(op) + " with n " + std::to_string(n) + " on sizes "
        + std::to_string(a.model.size()) + "/" + std::to_string(b.model.size());
    switch (op) {
    case 0: {
        auto data = randomBytes(rng, n);
        a.list.push_back(data.data(), n);
        a.model.insert(a.model.end(), data.begin(), data.end());
        break;
    }
    case 1: {
        auto data = randomBytes(rng, n);
        a.list.push_front(data.data(), n);
        a.model.insert(a.model.begin(), data.begin(), data.end());
        break;
    }
    case 2: {
        std::vector<uint8_t> out(n);
        bool ok = a.list.pop_front(out.data(), n);
        // A pop succeeds exactly when enough bytes are there, and a count of 0 must succeed too.
        // On refusal the model stays as it is, so the caller's comparison also shows that the list
        // was left alone.
        ASSERT_EQ(ok, n <= a.model.size());
        if (ok) {
            ASSERT_TRUE(std::equal(out.begin(), out.end(), a.model.begin()));
            a.model.erase(a.model.begin(), a.model.begin() + n);
        }
        break;
    }
    case 3: {
        std::vector<uint8_t> out(n);
        bool ok = a.list.pop_back(out.data(), n);
        ASSERT_EQ(ok, n <= a.model.size());
        if (ok) {
            ASSERT_TRUE(std::equal(out.begin(), out.end(), a.model.end() - n));
            a.model.erase(a.model.end() - n, a.model.end());
        }
        break;
    }
    case 4:
        // A total above 120000 means that one of the two buffers exceeds 60000. With a at 70000
        // and b at 55000, n becomes 35000. If a is the smaller one, the random n stays and may be
        // refused.
        if (a.model.size() > 60000)
            n = uint32_t(a.model.size() / 2);
        if (a.list.pop_front(n))
            a.model.erase(a.model.begin(), a.model.begin() + n);
        break;
    case 5:
        if (a.list.pop_back(n))
            a.model.erase(a.model.end() - n, a.model.end());
        break;
    case 6:
        // The moved bytes join the end of b. The model inserts before it erases, because the erase
        // destroys the bytes being copied.
        if (a.list.pop_front(b.list, n)) {
            b.model.insert(b.model.end(), a.model.begin(), a.model.begin() + n);
            a.model.erase(a.model.begin(), a.model.begin() + n);
        }
        break;
    case 7:
        // The last n bytes keep their order: with a as "abcde", b as "x" and n as 2, a becomes
        // "abc" and b becomes "xde".
        if (a.list.pop_back(b.list, n)) {
            b.model.insert(b.model.end(), a.model.end() - n, a.model.end());
            a.model.erase(a.model.end() - n, a.model.end());
        }
        break;
    case 8:
        // Appending a whole list moves its content and leaves b empty, unlike case 13, which
        // appends a copy and keeps a.
        a.list.push_back(b.list);
        a.model.insert(a.model.end(), b.model.begin(), b.model.end());
        b.model.clear();
        break;
    case 9:
        a.list.push_front(b.list);
        a.model.insert(a.model.begin(), b.model.begin(), b.model.end());
        b.model.clear();
        break;
    case 10:
        // The target gets the same bytes as in case 6, but a keeps its own.
        if (a.list.peek_front(b.list, n))
            b.model.insert(b.model.end(), a.model.begin(), a.model.begin() + n);
        break;
    case 11: {
        // A sharing copy replaces b; then a gets changed and b must not follow.
        b.list = a.list;
        b.model = a.model;
        auto data = randomBytes(rng, n);
        a.list.push_back(data.data(), n);
        a.model.insert(a.model.end(), data.begin(), data.end());
        break;
    }
    case 12: {
        // Overwrite a run in the middle through a position. Writes show in every slice sharing the
        // bytes, also inside a itself, so a first gets bytes of its own.
        if (a.model.empty())
            break;
        MemoryAtomList own;
        a.list.copy(own);
        a.list = std::move(own);
        uint32_t at = uint32_t(rng() % a.model.size());
        // The start lies below the size, so the subtraction leaves at least 1. With size 100, at
        // 90 and n 300, k is 10, and the write must report all 10.
        uint32_t k = std::min<uint32_t>(n, uint32_t(a.model.size()) - at);
        auto data = randomBytes(rng, k);
        MemoryAtomList::iterator it = a.list.begin();
        it += at;
        ASSERT_EQ(it.write(data.data(), k), k);
        std::copy(data.begin(), data.end(), a.model.begin() + at);
        break;
    }
    case 13: {
        MemoryAtomList copy;
        a.list.copy(copy);
        b.list.push_back(copy);
        b.model.insert(b.model.end(), a.model.begin(), a.model.end());
        break;
    }
    case 14: {
        std::string text(n % 500, 'x');
        for (auto& c : text)
            c = char(rng());
        // Four length bytes and the text go onto the end of a and come off again below, so a.model
        // needs no change.
        a.list << text;
        std::string back;
        MemoryAtomList tail;
        // Read it back from the end: move the last 4 + size bytes away and read there.
        ASSERT_TRUE(a.list.pop_back(tail, uint32_t(text.size()) + 4));
        ASSERT_TRUE(tail >> back);
        ASSERT_EQ(back, text);
        ASSERT_EQ(tail.size(), 0u);
        break;
    }
    default: {
        std::vector<uint8_t> out(n);
        // This operation only reads, so a must look the same afterwards.
        bool ok = a.list.copy_back(out.data(), n);
        ASSERT_EQ(ok, n <= a.model.size());
        if (ok) {
            ASSERT_TRUE(std::equal(out.begin(), out.end(), a.model.end() - n));
        }
        break;
    }
    }
}

TEST(MemoryAtomListModel, RandomOperationsMatchAByteVector)
{
    // Fixed seeds make a run repeatable: the seed and step in a failure message are enough to
    // reach the same state again.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        ListAndModel one, two;
        for (int i = 0; i < 300; ++i) {
            // Swapping the roles at random lets both buffers act as source and as target.
            bool forward = rng() % 2 == 0;
            std::string done;
            step(rng, forward ? one : two, forward ? two : one, done);
            SCOPED_TRACE(done);
            // A failed ASSERT inside step has only ended step, so the test has to stop here
            // itself.
            if (HasFatalFailure())
                return;
            // Links and sums are checked before the bytes, so a broken chain is reported as such
            // and not as differing content.
            ASSERT_TRUE(wellFormed(one.list)) << "seed " << seed << " step " << i;
            ASSERT_TRUE(wellFormed(two.list)) << "seed " << seed << " step " << i;
            ASSERT_EQ(one.list.size(), one.model.size()) << "seed " << seed << " step " << i;
            ASSERT_EQ(two.list.size(), two.model.size()) << "seed " << seed << " step " << i;
            ASSERT_EQ(bytesOf(one.list), std::vector<uint8_t>(one.model.begin(), one.model.end()))
                << "seed " << seed << " step " << i;
            ASSERT_EQ(bytesOf(two.list), std::vector<uint8_t>(two.model.begin(), two.model.end()))
                << "seed " << seed << " step " << i;
        }
    }
}

} // namespace
