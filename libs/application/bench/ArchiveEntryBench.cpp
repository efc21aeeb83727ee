// One archive entry of a support case with 200 chat postings, written and read as the archive
// does (snapshot JSON, deflated, base64). Beside it zlib at level 1 with window bits 14 and a
// plain base64 of the same JSON bytes: the floor that the entry's coding sits on.
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>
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

void ArchiveEntryWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(InquiriesArchive::entryText(benchSnapshot()));
}
BENCHMARK(ArchiveEntryWrite);

void ArchiveEntryRead(benchmark::State& state)
{
    std::string const entry = InquiriesArchive::entryText(benchSnapshot());
    for (auto _ : state)
        benchmark::DoNotOptimize(InquiriesArchive::fromEntryText(entry));
}
BENCHMARK(ArchiveEntryRead);

void ZlibLevel1AndBase64OfTheSameJson(benchmark::State& state)
{
    std::string const json = application::dm::storedText(benchSnapshot());
    std::string packed(compressBound(uLong(json.size())), '\0');
    for (auto _ : state) {
        z_stream z {};
        deflateInit2(&z, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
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
}
BENCHMARK(ZlibLevel1AndBase64OfTheSameJson);

} // namespace
