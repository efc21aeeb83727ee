// Cutting the JSON texts of one read out of a JSON channel's buffer: 64 KiB of back-to-back
// JSON-RPC calls of 250 bytes, as a peer that sends as fast as it can fills one read, cut one text
// at a time (tryFindMsg in a loop, which moves the rest of the buffer once per text), all at once
// (cutAll, what the JSON adapter does), and, as the reference, split at the line feed after each
// text with memchr and copied out. Each row counts the buffer's bytes per second.
#include "transport/Channels/JsonTextScanner.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

constexpr size_t cReadBytes = 64 * 1024;

std::string const& oneRead()
{
    static std::string const made = [] {
        std::string read;
        for (int id = 0; read.size() < cReadBytes; ++id) {
            std::string const head = R"({"method":"RemoteHostSettings::checkSettingsPassword","params":["wrong-)"
                + std::to_string(id) + R"(",")";
            std::string const tail = R"("],"id":["caller",)" + std::to_string(id) + "]}\n";
            // A second parameter fills each text to 250 bytes with its line feed.
            read += head + std::string(250 - head.size() - tail.size(), 'p') + tail;
        }
        return read;
    }();
    return made;
}

void JsonTextsCutOneByOne(benchmark::State& state)
{
    for (auto _ : state) {
        sl::JsonTextScanner scanner;
        std::string buffer = oneRead();
        size_t texts = 0;
        while (std::shared_ptr<std::string> text = scanner.tryFindMsg(&buffer))
            ++texts;
        benchmark::DoNotOptimize(texts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(oneRead().size()));
}
BENCHMARK(JsonTextsCutOneByOne);

void JsonTextsCutAllAtOnce(benchmark::State& state)
{
    for (auto _ : state) {
        sl::JsonTextScanner scanner;
        std::string buffer = oneRead();
        std::deque<std::shared_ptr<std::string>> texts;
        scanner.cutAll(&buffer, &texts);
        benchmark::DoNotOptimize(texts.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(oneRead().size()));
}
BENCHMARK(JsonTextsCutAllAtOnce);

void LinesSplitWithMemchr(benchmark::State& state)
{
    for (auto _ : state) {
        std::string const buffer = oneRead();
        std::deque<std::shared_ptr<std::string>> texts;
        char const* at = buffer.data();
        char const* const end = at + buffer.size();
        while (char const* lineEnd = static_cast<char const*>(std::memchr(at, '\n', size_t(end - at)))) {
            texts.push_back(std::make_shared<std::string>(at, size_t(lineEnd - at)));
            at = lineEnd + 1;
        }
        benchmark::DoNotOptimize(texts.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(oneRead().size()));
}
BENCHMARK(LinesSplitWithMemchr);

} // namespace
