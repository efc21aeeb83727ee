// Recording into a movie: 32 MiB of screen messages (XML parts of a few hundred bytes, two of
// three with a PNG-like binary part of up to 60 KB that deflate cannot shrink) written through the
// movie writer with a key frame every 40 messages, the disk writes on the recorder's worker
// thread, beside zlib alone deflating the same XML parts at the movie's settings (level 4, window
// bits 14, memory level 7) with a copy of the binary parts, in the same run. Both rows count the
// messages' bytes per second.
#include "hx_test/TestSupport.h"

#include "Serialization.h"
#include "presentation/SerialScatterGather.h"
#include "recording/flash/SWF_Movie.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A lower bound, not the exact total: the message that reaches it is kept whole, so rates and
// shares are computed from totalBytes() instead.
constexpr size_t cMessageBytes = 32 * 1024 * 1024;
// Both benchmarks cut their blocks with this value, which keeps their compression comparable.
constexpr uint32_t cKeyFrameEvery = 40;

// An empty `binary` means the message has only its XML part.
struct Message {
    std::string xml;
    std::string binary;
};

// Built on the first call and kept until the process exits. Both benchmarks make that call before
// their timed loop, so generation is not measured.
std::vector<Message> const& messages()
{
    static std::vector<Message> const made = [] {
        std::vector<Message> list;
        size_t bytes = 0;
        uint32_t state = 1;
        for (uint32_t i = 0; bytes < cMessageBytes; ++i) {
            Message m;
            m.xml = "<value type=\"Desktop\"><slot name=\"tile" + std::to_string(i) + "\" x=\"" + std::to_string(i % 64)
                + "\" y=\"" + std::to_string(i / 64 % 48) + "\" format=\"png\" encoding=\"web\"/></value>";
            if (i % 3 != 2) {
                m.binary.assign("\x89PNG\r\n\x1a\n", 8);
                // Sizes run from 1000 to 60999 bytes: message 0 gets 1000, message 1 gets 8919,
                // message 3 gets 24757.
                m.binary.resize(1000 + (i * 7919) % 60000);
                // Filling starts after the 8 signature bytes. `state` carries on from one message
                // to the next, and bits 16 to 23 are taken because the low bits of such a
                // generator repeat after short periods.
                for (size_t k = 8; k < m.binary.size(); ++k) {
                    state = state * 1103515245u + 12345u;
                    m.binary[k] = char(state >> 16);
                }
            }
            bytes += m.xml.size() + m.binary.size();
            list.push_back(std::move(m));
        }
        return list;
    }();
    return made;
}

size_t totalBytes()
{
    size_t bytes = 0;
    for (Message const& m : messages())
        bytes += m.xml.size() + m.binary.size();
    return bytes;
}

void MovieStreamContent(benchmark::State& state)
{
    static bool const initialised = [] {
        sl::InitializeSerialization();
        return std::atexit([] { sl::ReleaseSerialization(); }) == 0;
    }();
    (void)initialised;
    // Messages are assembled before the clock runs, so the loop measures the writer alone.
    std::vector<SmartPtr<sl::SerialScatterGather>> prepared;
    for (Message const& m : messages()) {
        SmartPtr<sl::SerialScatterGather> msg(new sl::SerialScatterGather);
        msg->mXmlPart.write(m.xml);
        if (!m.binary.empty())
            msg->push_back(m.binary.data(), uint32_t(m.binary.size()));
        prepared.push_back(msg);
    }
    hx::test::TempDir dir;
    std::string const movie = (dir.path() / "bench.swf").string();
    for (auto _ : state) {
        SmartPtr<service::SWF_Movie> writer(new service::SWF_Movie);
        writer->start(hx::io::Path(movie, true), hx::io::Path((dir.path() / "none.swf").string(), true), "bench");
        for (size_t i = 0; i < prepared.size(); ++i) {
            writer->addStreamContent(*prepared[i], long(i));
            // True at i = 39, 79 and so on, after the 40th message of each block has been added.
            if (i % cKeyFrameEvery == cKeyFrameEvery - 1)
                writer->fullSync(false);
        }
        // Stopping belongs to the timed work, and its result decides whether the run counts.
        if (writer->stop() != hx::NoError)
            state.SkipWithError("the movie was not written");
        state.counters["movie_share"] = double(writer->currentLen()) / double(totalBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(totalBytes()));
}
// Wall time is needed here: the default CPU time covers the benchmark's own thread and would miss
// the worker's share.
BENCHMARK(MovieStreamContent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ZlibLevel4XmlAndCopy(benchmark::State& state)
{
    std::vector<unsigned char> out(8 * 1024 * 1024);
    // Sized for XML and binary together, so the binary parts alone always fit.
    std::vector<char> copies(totalBytes());
    for (auto _ : state) {
        z_stream stream {};
        deflateInit2(&stream, 4, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
        size_t copied = 0;
        size_t deflated = 0;
        for (size_t i = 0; i < messages().size(); ++i) {
            Message const& m = messages()[i];
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.xml.data()));
            stream.avail_in = uInt(m.xml.size());
            bool const blockEnds = i % cKeyFrameEvery == cKeyFrameEvery - 1;
            // A full output buffer may mean that zlib holds more, so deflate is called again until
            // it leaves room.
            do {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                deflate(&stream, blockEnds ? Z_FINISH : Z_NO_FLUSH);
                deflated += out.size() - stream.avail_out;
            } while (stream.avail_out == 0);
            // Starts an independent stream with the same settings, without allocating again.
            if (blockEnds)
                deflateReset(&stream);
            std::memcpy(copies.data() + copied, m.binary.data(), m.binary.size());
            copied += m.binary.size();
        }
        deflateEnd(&stream);
        // Nothing reads the copies, so this keeps the compiler from dropping the memcpy work.
        benchmark::DoNotOptimize(copies.data());
        state.counters["output_share"] = double(deflated + copied) / double(totalBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(totalBytes()));
}
BENCHMARK(ZlibLevel4XmlAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
