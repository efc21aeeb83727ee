#include "presentation/CppTypeInfo.h"
#include "presentation/TypeCreation.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

namespace {

using sl::TypeInfo;

TEST(TypeLock, ManyThreadsAskingAtOnceGetOneDescription)
{
    constexpr int cThreads = 32;
    static std::atomic<TypeInfo const*> slot { nullptr };
    static std::atomic<TypeInfo const*> nested { nullptr };
    std::atomic<int> made { 0 };
    std::barrier start(cThreads);
    std::vector<TypeInfo const*> results(cThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < cThreads; ++i)
        threads.emplace_back([&, i] {
            // Half of them ask from inside a read section of their own, as instance set-ups do.
            bool reading = i % 2 == 0 && sl::gCreateTypeLock.acquire_read();
            start.arrive_and_wait();
            results[i] = sl::createTypeRecord(slot, [&]() -> TypeInfo const* {
                made.fetch_add(1);
                std::this_thread::yield();
                return sl::createStaticTypeInfo(
                    nested, nullptr, nullptr, nullptr, "shared", "shared", nullptr, 0, nullptr, nullptr);
            });
            if (reading) {
                EXPECT_TRUE(sl::gCreateTypeLock.IsRdLocked());
                sl::gCreateTypeLock.release_read();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(made.load(), 1);
    for (TypeInfo const* r : results)
        EXPECT_EQ(r, results[0]);
    EXPECT_NE(results[0], nullptr);
    EXPECT_EQ(sl::gCreateTypeLock.readerCount(), 0u);
}

} // namespace
