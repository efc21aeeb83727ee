// A case that lacks what it needs (root, a login session, the UI session) skips on a developer's
// machine and fails in CI, where every case must run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace hx::test {

// True where every case must run (CI): it fails rather than skips.
inline bool casesMustRun()
{
    char const* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

} // namespace hx::test

// In a test body or SetUp: ends the case when `condition` is false, failing it in CI.
#define HX_CASE_NEEDS(condition, why)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            if (::hx::test::casesMustRun())                                                                            \
                FAIL() << (why);                                                                                       \
            GTEST_SKIP() << (why);                                                                                     \
        }                                                                                                              \
    } while (0)
