// What the shared desktop's vocabulary promises to threads racing at its first use: one reverse
// name map, distinct window ids and one type list per store.
#include "../WindowStoreTestClasses.h"

#include "applicationsharing/WindowProperties.h"
#include "applicationsharing/WindowTypeStore.h"
#include "remote_control/InputActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

namespace shared_desktop_threads_test {

// Runs `work(i)` on n threads at once.
template <class Work> void onThreads(size_t n, Work const& work)
{
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back([&work, i] { work(i); });
    for (std::thread& thread : threads)
        thread.join();
}

// The first reads of an enumeration race for its reverse map; every reader gets the right value.
TEST(SharedDesktopVocabularyThreads, ConcurrentFirstReadsOfANameAllSucceed)
{
    using service::remote_control::X11;
    std::vector<uint32_t> results(8, 0);
    onThreads(results.size(), [&results](size_t i) {
        std::istringstream in("cXK_Scroll_Lock");
        X11 key = service::remote_control::cXK_VoidSymbol;
        in >> key;
        results[i] = key;
    });
    for (uint32_t result : results)
        EXPECT_EQ(result, 0xFF14u);
}

TEST(SharedDesktopVocabularyThreads, RecordsBuiltOnManyThreadsGetDistinctIds)
{
    constexpr size_t cEach = 50;
    std::vector<unsigned int> ids(8 * cEach);
    onThreads(8, [&ids](size_t t) {
        for (size_t i = 0; i < cEach; ++i)
            ids[t * cEach + i] = service::WindowProperties(hx::Region(), 0,
                service::applicationsharing::ColorFilterUrpAdapter(), service::DEFAULT, "Default", service::HIDDEN, 0)
                                     .mWindowId;
    });
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(SharedDesktopVocabularyThreads, ThreadsAskingAtOnceGetOneList)
{
    std::vector<service::TypeInfoList const*> seen(8, nullptr);
    onThreads(seen.size(),
        [&seen](size_t i) { seen[i] = &service::GetWindowManagerStaticTypeInfo<window_store_test::FreshStore<1>>(); });
    for (service::TypeInfoList const* list : seen) {
        EXPECT_EQ(list, seen[0]);
        ASSERT_EQ(list->size(), 6u);
        EXPECT_EQ(list->at(4), service::WindowProperties::getStaticTypeInfo());
    }
}

} // namespace shared_desktop_threads_test
