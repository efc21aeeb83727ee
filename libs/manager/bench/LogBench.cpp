// Log statements handed through the writer thread to a file, beside fprintf of the same lines to
// a file, in the same run. One statement (one line) per iteration; the file is completed (writer
// deleted, stream closed) after the timed loop, and the benchmark fails when lines are missing.
#include "FullLog.h"
#include "LogContainer.h"
#include "manager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string scratchFile(char const* name)
{
    return (std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))).string();
}

int64_t linesIn(std::string const& file)
{
    std::ifstream in(file);
    int64_t lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += line.find("benchmark line") != std::string::npos;
    return lines;
}

void BM_LogStatements(benchmark::State& state)
{
    std::string const file = scratchFile("hx-log-bench-");
    std::filesystem::remove(file);
    auto* writer = new hx::LogContainer(hx::ToFile, LogVerbose, "");
    writer->SetFile(file, "", "", "");
    hx::FullLog::installWriter(writer);
    hx::FullLog::gInitialized.store(true);
    int64_t i = 0;
    for (auto _ : state) {
        HX_LOG(LogInfo) << "benchmark line " << i << " with a value of " << i * 7 << std::endl;
        ++i;
    }
    hx::FullLog::LogExit();
    if (linesIn(file) != i)
        state.SkipWithError("lines are missing in the log file");
    std::filesystem::remove(file);
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_LogStatements)->UseRealTime();

void BM_Fprintf(benchmark::State& state)
{
    std::string const file = scratchFile("hx-fprintf-bench-");
    FILE* out = std::fopen(file.c_str(), "w");
    int64_t i = 0;
    for (auto _ : state) {
        std::fprintf(out, "LogInfo:%ld: %s(%d): P-T: $%lx-$%p : benchmark line %ld with a value of %ld\n", long(i),
            __FILE__, __LINE__, static_cast<unsigned long>(getpid()), reinterpret_cast<void*>(pthread_self()), long(i),
            long(i * 7));
        ++i;
    }
    std::fclose(out);
    if (linesIn(file) != i)
        state.SkipWithError("lines are missing in the file");
    std::filesystem::remove(file);
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_Fprintf)->UseRealTime();

} // namespace
