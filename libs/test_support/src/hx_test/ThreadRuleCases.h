// The one form of the thread and lock rule death tests: a table of rows, each naming the entry
// whose rule it breaks and breaking it once, mostly from a thread named "intruder"; one death test
// per row, named after the entry, expects the process to end with the check's message about that
// entry. GoogleTest and the standard library only, so every library's tests can use it, the HTTP
// tunnel's too.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace hx::test {

// Runs `call` on a thread of its own named "intruder" and waits for it.
inline void callFromIntruder(std::function<void()> const& call)
{
    std::thread intruder([&] {
        pthread_setname_np(pthread_self(), "intruder");
        call();
    });
    intruder.join();
}

struct ThreadRuleCase {
    // The entry the check names.
    char const* unit;
    // Makes the object with its thread, then breaks the entry's rule once.
    std::function<void()> breakRule;
};

// A row prints as its entry, so that the test's listing names it.
inline void PrintTo(ThreadRuleCase const& row, std::ostream* out)
{
    *out << row.unit;
}

// What the thread check writes when `unit` is called from the intruder.
inline std::string calledFromIntruder(char const* unit)
{
    return std::string("Thread rule broken: ") + unit + " called on thread 'intruder' .* but it belongs to thread";
}

// What the lock check writes when `unit` is called without the lock, or the write side, it needs.
inline std::string calledWithoutTheLock(char const* unit)
{
    return std::string("Lock rule broken: ") + unit + " called on thread .* without holding the (write )?lock";
}

// A test name from an entry: its letters and digits.
inline std::string testNameOf(char const* unit)
{
    std::string name;
    for (char const* c = unit; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

// The child runs the binary again: the intruder and the objects' own threads would make a plain
// fork unsafe.
inline void expectRuleBreakEnds(std::function<void()> const& breakRule, std::string const& message)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(breakRule(), message);
}

} // namespace hx::test

// Suite.Test/Entries.<entry>, one death test per row of `table` (hx::test::ThreadRuleCase rows);
// `message` makes the expected message from the row's entry. Each death test starts the binary
// again, seconds under the sanitizers: one row per test keeps each within its time-out.
#define HX_THREAD_RULE_TESTS(Suite, Test, table, message)                                                              \
    class Suite : public ::testing::TestWithParam<::hx::test::ThreadRuleCase> { };                                     \
    TEST_P(Suite, Test)                                                                                                \
    {                                                                                                                  \
        ::hx::test::expectRuleBreakEnds(GetParam().breakRule, message(GetParam().unit));                               \
    }                                                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Entries, Suite, ::testing::ValuesIn(table),                                               \
        [](::testing::TestParamInfo<::hx::test::ThreadRuleCase> const& info) {                                         \
            return ::hx::test::testNameOf(info.param.unit);                                                            \
        })
