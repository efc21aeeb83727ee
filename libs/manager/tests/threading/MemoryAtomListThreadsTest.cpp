#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;

std::string contentOf(MemoryAtomList const& list)
{
    std::string s;
    list.peek(s);
    return s;
}

// Each thread appends from its own current block: buffers filled at the same time on several
// threads never overwrite each other, and they can be joined and released on another thread.
TEST(MemoryAtomListThreads, ConcurrentAppendsStayApartAndTravel)
{
    constexpr int cThreads = 6;
    constexpr int cPieces = 2000;
    std::vector<MemoryAtomList> lists(cThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < cThreads; ++t) {
        threads.emplace_back([t, &lists] {
            std::string piece(37, char('a' + t));
            MemoryAtomList other;
            for (int i = 0; i < cPieces; ++i) {
                lists[size_t(t)].push_back(piece.data(), uint32_t(piece.size()));
                if (i % 7 == 0)
                    other.push_front(piece.data(), 3);
            }
            MemoryAtomList::Exit();
        });
    }
    for (auto& th : threads)
        th.join();
    MemoryAtomList all;
    for (int t = 0; t < cThreads; ++t) {
        EXPECT_EQ(contentOf(lists[size_t(t)]), std::string(37 * cPieces, char('a' + t)));
        all.push_back(lists[size_t(t)]);
    }
    EXPECT_EQ(all.size(), uint32_t(cThreads * 37 * cPieces));

    // Shared slices released on two threads at once.
    MemoryAtomList copy(all);
    std::thread releaser([&copy] { copy = MemoryAtomList(); });
    all = MemoryAtomList();
    releaser.join();
}

} // namespace
