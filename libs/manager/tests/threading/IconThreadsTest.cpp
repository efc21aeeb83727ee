#include "graphic/Bitmap.h"
#include "io/Icon.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using hx::io::Icon;

// Threads make, find and drop the standard icon at once, with nobody else holding it: look-ups
// keep meeting an icon whose last holder is letting go on another thread. Every icon handed out
// is a whole one, none is revived (that one would be destroyed twice), and when the last holder
// lets go both caches are empty.
TEST(IconThreads, CreateFindAndDropFromManyThreads)
{
    hx::io::Path::mApplicationDirectory = HX_TEST_SOURCE_DIR "/../../";
    std::atomic<int> broken { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                SmartPtr<Icon> icon = Icon::Create(std::string("file.txt"));
                if (!icon || icon->name != "standard" || icon->images.size() != 2
                    || icon->GetIconBmp(1).size() != 32u * 32u * 4u)
                    broken.fetch_add(1);
                icon = nullptr;
                SmartPtr<Icon> const found = Icon::Find("standard", 0);
                if (found && (found->images.size() != 2 || found->getRefCount() < 1))
                    broken.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(broken.load(), 0);
    hx::threading::ScopedLock types(Icon::mCachedIconTypes);
    hx::threading::ScopedLock crcs(Icon::mCachedIconCrc);
    EXPECT_TRUE(Icon::mCachedIconTypes.empty());
    EXPECT_TRUE(Icon::mCachedIconCrc.empty());
}
