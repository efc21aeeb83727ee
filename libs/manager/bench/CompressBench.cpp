// Compression streams beside raw zlib at the same level, window and flush pattern: one long-lived
// deflate stream with a sync flush after each buffer, and whole-stream inflation, on screen-like
// data (runs, repeats and some noise).
#include "deflate/CompressState.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;

// The fixed seed gives benchmarks with the same size the same bytes, so their ratios compare. Each
// round appends a run of 64 to 575 equal bytes, a 12-byte pattern or 48 random bytes; the last
// piece is cut to reach exactly n.
std::string screenLike(size_t n)
{
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < n) {
        switch (rng() % 3) {
        case 0:
            s.append(64 + rng() % 512, char(rng()));
            break;
        case 1:
            s += "\x10\x20\x30\xff\x11\x21\x31\xff\x12\x22\x32\xff";
            break;
        default:
            for (int i = 0; i < 48; ++i)
                s += char(rng());
        }
    }
    s.resize(n);
    return s;
}

void BM_DeflateStream(benchmark::State& state)
{
    std::string const input = screenLike(size_t(state.range(0)));
    MemoryAtomList const src(input.data(), uint32_t(input.size()));
    // One stream serves all iterations, so set-up is not timed and later buffers are compressed
    // with the history of earlier ones.
    hx::CompressState c;
    c.initializeCompressionStates(unsigned(state.range(1)));
    size_t out = 0;
    for (auto _ : state) {
        // A new list per iteration, so its size counts this iteration's output alone. It is read
        // after the flush to include what the flush brings out.
        MemoryAtomList packed;
        c.deflate(packed, src);
        c.flush(packed, Z_SYNC_FLUSH);
        out += packed.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    // Output bytes per input byte over all iterations: 0.25 means a quarter of the size, so lower
    // is better.
    state.counters["ratio"] = double(out) / double(state.iterations() * size_t(state.range(0)));
}

void BM_DeflateStream_zlib(benchmark::State& state)
{
    std::string const input = screenLike(size_t(state.range(0)));
    z_stream z {};
    // The 14-bit window reaches back at most 16 KiB. An input of 8140 bytes can therefore match
    // its own copy from the previous iteration, while one of 65536 bytes cannot.
    deflateInit2(&z, int(state.range(1)), Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    // deflateBound is meant for a single finishing call; the extra 64 bytes leave room for the
    // sync flush marker.
    std::vector<unsigned char> output(deflateBound(&z, uLong(input.size())) + 64);
    size_t out = 0;
    for (auto _ : state) {
        // deflate advances these pointers and counts, so they are set anew each time while the
        // stream's history carries on.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z.avail_in = uInt(input.size());
        z.next_out = output.data();
        z.avail_out = uInt(output.size());
        deflate(&z, Z_NO_FLUSH);
        // The call before may keep data inside the stream; this one pushes it out and ends on a
        // byte boundary.
        deflate(&z, Z_SYNC_FLUSH);
        out += output.size() - z.avail_out;
        benchmark::DoNotOptimize(output.data());
    }
    deflateEnd(&z);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["ratio"] = double(out) / double(state.iterations() * size_t(state.range(0)));
}

// In place, as the senders use it: the buffer's bytes are replaced by their compressed form.
void BM_DeflateInPlace(benchmark::State& state)
{
    std::string const input = screenLike(size_t(state.range(0)));
    hx::CompressState c;
    c.initializeCompressionStates(unsigned(state.range(1)));
    for (auto _ : state) {
        // Rebuilt in each iteration because deflate replaces the contents, so building the list is
        // part of the measured time.
        MemoryAtomList buffer(input.data(), uint32_t(input.size()));
        c.deflate(buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

std::string packedStream(std::string const& input)
{
    // compress2 takes size as the capacity and returns the actual length in it, to which the
    // string is then cut.
    uLongf size = compressBound(uLong(input.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<Bytef const*>(input.data()),
        uLong(input.size()), 1);
    out.resize(size);
    return out;
}

void BM_InflateInPlace(benchmark::State& state)
{
    std::string const input = screenLike(size_t(state.range(0)));
    std::string const packed = packedStream(input);
    MemoryAtomList const wire(packed.data(), uint32_t(packed.size()));
    hx::CompressState d;
    for (auto _ : state) {
        // Each iteration inflates a complete zlib stream from its header, so the state has to
        // start afresh.
        d.initializeDecompressionStates(15);
        MemoryAtomList buffer(wire);
        d.inflate(buffer, unsigned(input.size()));
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_InflateInPlace_zlib(benchmark::State& state)
{
    std::string const input = screenLike(size_t(state.range(0)));
    std::string const packed = packedStream(input);
    std::vector<unsigned char> output(input.size());
    for (auto _ : state) {
        z_stream z {};
        // compress2 writes with a 15-bit window, so a smaller value here would reject the stream.
        // Init and end stay inside the loop to match the set-up timed in BM_InflateInPlace.
        inflateInit2(&z, 15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = uInt(packed.size());
        z.next_out = output.data();
        z.avail_out = uInt(output.size());
        inflate(&z, Z_SYNC_FLUSH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The pairs are input bytes and compression level. The inflate benchmarks take the size alone, as
// packedStream always uses level 1.
#define SIZES_AND_LEVELS Args({ 8140, 1 })->Args({ 65536, 1 })->Args({ 65536, 4 })
BENCHMARK(BM_DeflateStream)->SIZES_AND_LEVELS;
BENCHMARK(BM_DeflateStream_zlib)->SIZES_AND_LEVELS;
BENCHMARK(BM_DeflateInPlace)->SIZES_AND_LEVELS;
BENCHMARK(BM_InflateInPlace)->Arg(8140)->Arg(65536);
BENCHMARK(BM_InflateInPlace_zlib)->Arg(8140)->Arg(65536);

} // namespace
