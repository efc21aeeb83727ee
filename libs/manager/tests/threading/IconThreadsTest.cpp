#include "graphic/Bitmap.h"
#include "io/Icon.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using hx::io::Icon;

// Threads make, find and drop the standard icon at once while one holder keeps it: every icon
// handed out is the same whole one, and when the last holder lets go both caches are empty.
// (The holder keeps the count above 0: finding an icon whose count has just reached 0 would need
// an increment-unless-zero of the shared objects.)
TEST(IconThreads, CreateFindAndDropFromManyThreads)
{
    hx::io::Path::mApplicationDirectory = HX_TEST_SOURCE_DIR "/../../";
    SmartPtr<Icon> keeper = Icon::Create(std::string("kept"));
    std::atomic<int> broken { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                SmartPtr<Icon> icon = Icon::Create(std::string("file.txt"));
                if (icon.get() != keeper.get() || icon->images.size() != 2
                    || icon->GetIconBmp(1).size() != 32u * 32u * 4u)
                    broken.fetch_add(1);
                if (i % 3 == 0)
                    icon = nullptr;
                if (Icon::Find("standard", 0).get() != keeper.get())
                    broken.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(broken.load(), 0);
    keeper = nullptr;
    hx::threading::ScopedLock types(Icon::mCachedIconTypes);
    hx::threading::ScopedLock crcs(Icon::mCachedIconCrc);
    EXPECT_TRUE(Icon::mCachedIconTypes.empty());
    EXPECT_TRUE(Icon::mCachedIconCrc.empty());
}
