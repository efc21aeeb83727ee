// The test's side of the text-fit check (src/fit_check/FitCheckPlugin.cpp): every Qt program of a
// UI session listens on <folder>/<pid>; this asks each of them and collects what they found, each
// finding led by the program's pid and name. A socket whose program has ended is removed; a
// program stopped on purpose (SIGSTOP) is not asked; one that is ending and closes without an
// answer has nothing to show. A program that takes longer than `ms` is a finding itself: a person
// would see a window that does not answer. Plain sockets and /proc; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hx::test {

std::vector<std::string> askTextFits(std::filesystem::path const& folder, int ms = 10000);

} // namespace hx::test
