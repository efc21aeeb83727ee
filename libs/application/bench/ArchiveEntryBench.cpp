// One archive entry of a support case with 200 chat postings, written and read as the archive
// does (snapshot JSON, deflated, base64, in a JSON text). Beside it the parts: the snapshot's JSON
// alone, and plain zlib deflating and inflating the same JSON bytes as the entry does (level 1,
// window bits 14, memory level 7), with and without the base64 text: the floor that the entry's
// coding sits on; and nlohmann-json dumping and parsing the same JSON text, the floor of its JSON.
// Bytes processed are the snapshot JSON's in every row, so the rates compare.
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <string>

namespace {

using application::dm::InquiriesArchive;
using application::dm::InquiryArchived;

InquiryArchived const& benchSnapshot()
{
    static InquiryArchived const snapshot([] {
        InquiryArchived::Content content;
        content.identity = "Inquiry~0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0";
        content.title = "Drucker";
        content.description = "Der Drucker im zweiten Stock druckt nur leere Seiten.";
        for (int i = 0; i < 200; ++i) {
            application::dm::DateTime const time(1700000000 + i, 0);
            std::string const author = i % 2 ? "Rita" : "Anna";
            content.chatRecords[{ time, author }] = SmartPtr<application::dm::Posting>(new application::dm::Posting(
                author, application::dm::CHAT, time, {}, "User~" + author, "Nachricht Nummer " + std::to_string(i)));
        }
        return content;
    }());
    return snapshot;
}

std::string const& benchJson()
{
    static std::string const json = application::dm::storedText(benchSnapshot());
    return json;
}

void countSnapshotBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * int64_t(benchJson().size()));
}

void ArchiveEntryWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(InquiriesArchive::entryText(benchSnapshot()));
    countSnapshotBytes(state);
    state.counters["json_bytes"] = double(benchJson().size());
    state.counters["entry_bytes"] = double(InquiriesArchive::entryText(benchSnapshot()).size());
}
BENCHMARK(ArchiveEntryWrite);

void SnapshotJsonWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(application::dm::storedText(benchSnapshot()));
    countSnapshotBytes(state);
}
BENCHMARK(SnapshotJsonWrite);

void NlohmannDumpOfTheSameJson(benchmark::State& state)
{
    nlohmann::ordered_json const tree = nlohmann::ordered_json::parse(benchJson());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.dump());
    countSnapshotBytes(state);
}
BENCHMARK(NlohmannDumpOfTheSameJson);

// The entry's deflate stream settings.
void plainDeflateInit(z_stream& z)
{
    z = z_stream {};
    deflateInit2(&z, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
}

void PlainZlibDeflateOfTheSameJson(benchmark::State& state)
{
    std::string const& json = benchJson();
    std::string packed(compressBound(uLong(json.size())), '\0');
    uLong packedSize = 0;
    for (auto _ : state) {
        z_stream z;
        plainDeflateInit(z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json.data()));
        z.avail_in = uInt(json.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("deflate did not finish");
        packedSize = z.total_out;
        deflateEnd(&z);
        benchmark::DoNotOptimize(packed.data());
    }
    countSnapshotBytes(state);
    state.counters["deflated_bytes"] = double(packedSize);
}
BENCHMARK(PlainZlibDeflateOfTheSameJson);

void ArchiveEntryRead(benchmark::State& state)
{
    std::string const entry = InquiriesArchive::entryText(benchSnapshot());
    for (auto _ : state)
        benchmark::DoNotOptimize(InquiriesArchive::fromEntryText(entry));
    countSnapshotBytes(state);
}
BENCHMARK(ArchiveEntryRead);

void NlohmannParseOfTheSameJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(benchJson()));
    countSnapshotBytes(state);
}
BENCHMARK(NlohmannParseOfTheSameJson);

void PlainZlibInflateOfTheSameJson(benchmark::State& state)
{
    std::string const& json = benchJson();
    std::string packed(compressBound(uLong(json.size())), '\0');
    z_stream z;
    plainDeflateInit(z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json.data()));
    z.avail_in = uInt(json.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    std::string unpacked(json.size(), '\0');
    for (auto _ : state) {
        z_stream in {};
        inflateInit2(&in, 14);
        in.next_in = reinterpret_cast<Bytef*>(packed.data());
        in.avail_in = uInt(packed.size());
        in.next_out = reinterpret_cast<Bytef*>(unpacked.data());
        in.avail_out = uInt(unpacked.size());
        if (inflate(&in, Z_FINISH) != Z_STREAM_END || unpacked != json)
            state.SkipWithError("inflate did not give the JSON back");
        inflateEnd(&in);
    }
    countSnapshotBytes(state);
}
BENCHMARK(PlainZlibInflateOfTheSameJson);

void ZlibLevel1AndBase64OfTheSameJson(benchmark::State& state)
{
    std::string const& json = benchJson();
    std::string packed(compressBound(uLong(json.size())), '\0');
    for (auto _ : state) {
        z_stream z;
        plainDeflateInit(z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json.data()));
        z.avail_in = uInt(json.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        hx::mem::MemoryAtomList text;
        hx::mem::MemoryAtomList::base64(text, hx::mem::MemoryAtomList(packed.data(), uint32_t(z.total_out)));
        deflateEnd(&z);
        benchmark::DoNotOptimize(text.size());
    }
    countSnapshotBytes(state);
}
BENCHMARK(ZlibLevel1AndBase64OfTheSameJson);

} // namespace
