#include "command_line/commandLineInterface.h"
#include "command_line/commandLineOptions.h"
#include "str_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Queries set off parses; declarations and new input from other threads must never tear them.
TEST(CommandLineThreads, QueriesDeclarationsAndInputFromManyThreads)
{
    hx::commandLineInterface cli("--n 1 --s a");
    std::atomic<bool> wrong { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                int64_t const n = hx::getOptionInt(cli, "n", -5);
                if (n != 1 && n != 2)
                    wrong = true;
                std::string const s = hx::getFirstOptionString(cli, "s", "none");
                if (s != "a" && s != "b")
                    wrong = true;
                cli.addArgument("opt" + std::to_string(t) + "_" + std::to_string(i), nullptr, 0);
                if (i % 50 == 0)
                    cli.init(i % 100 == 0 ? "--n 1 --s a" : "--n 2 --s b");
            }
        });
    }
    // Separate parsers on other threads at the same time share only process-wide counters.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                hx::commandLineInterface own("--x " + std::to_string(i));
                if (hx::getOptionInt(own, "x", -1) != i)
                    wrong = true;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
}

TEST(CommandLineThreads, SecretIdentifiersFromManyThreadsAreDistinct)
{
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                made[t].push_back(std::createUID("~~~~~~~~~~~~"));
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (auto const& list : made)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 1000u);
}

} // namespace
