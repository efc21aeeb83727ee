// The palette update's binary form byte for byte (its run coding above all), its message form, and
// its reader against every cut and every inconsistent count, index 255 included: a bad form leaves
// an empty update and an error, never a half-read one.
#include "bitmap_compression/PaletteUpdate.h"

#include "hx_test/AtomBytes.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;
using service::bmp_processing::PaletteUpdate;
using Bytes = std::vector<uint8_t>;

// The top byte cycles through 0, 1 and 2, so a form that dropped it would fail. Index 5 gives
// 0x02000000 + 0x050A0F = 0x02050A0F.
uint32_t colourOf(uint32_t index)
{
    return 0x01000000u * (index % 3) + index * 0x010203u;
}

PaletteUpdate runUpdate(std::vector<uint32_t> const& indices)
{
    PaletteUpdate update;
    for (uint32_t i : indices)
        update.mRunEntries[i] = colourOf(i);
    return update;
}

// Colours are expected with the lowest byte first and without padding: index 5 becomes 0F 0A 05
// 02.
Bytes colourBytes(std::vector<uint32_t> const& indices)
{
    Bytes out;
    for (uint32_t i : indices)
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(colourOf(i) >> (8 * b)));
    return out;
}

// An error from serialize is recorded, but the bytes are returned anyway, so use this only for
// updates that are expected to be writable.
Bytes formOf(PaletteUpdate const& update)
{
    MemoryAtomList out;
    EXPECT_EQ(update.serialize(out), hx::NoError);
    return hx::test::bytesOf(out);
}

MemoryAtomList listOf(Bytes const& bytes)
{
    return MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (Bytes const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Compares the three sections separately, so a failure shows which of them differs.
void expectSame(PaletteUpdate const& a, PaletteUpdate const& b)
{
    EXPECT_EQ(a.mSingleEntries, b.mSingleEntries);
    EXPECT_EQ(a.mRunEntries, b.mRunEntries);
    EXPECT_EQ(a.mIndexMoves, b.mIndexMoves);
}

TEST(PaletteUpdate, RunEntriesAreWrittenAsStepRuns)
{
    std::vector<uint32_t> full;
    for (uint32_t i = 0; i < 255; ++i)
        full.push_back(i);
    // A run is a step and a repeat count, starting from position 0. For 5, 6, 7 the head is 3
    // entries and 2 runs: step 5 once reaches 5, step 1 twice reaches 6 and 7. For 0, 2, 3, 4, 8
    // the runs are (0, 1), (2, 1), (1, 2) and (4, 1).
    struct Row {
        char const* name;
        std::vector<uint32_t> indices;
        Bytes head; // entry count, run count, runs
    };
    for (Row const& row : {
             Row { "nothing", {}, { 0, 0 } },
             Row { "5, 6, 7", { 5, 6, 7 }, { 3, 2, 5, 1, 1, 2 } },
             Row { "0, 1, 2", { 0, 1, 2 }, { 3, 2, 0, 1, 1, 2 } },
             Row { "3, 10, 17", { 3, 10, 17 }, { 3, 2, 3, 1, 7, 2 } },
             Row { "0, 2, 3, 4, 8", { 0, 2, 3, 4, 8 }, { 5, 4, 0, 1, 2, 1, 1, 2, 4, 1 } },
             Row { "full palette", full, { 255, 2, 0, 1, 1, 254 } },
         }) {
        // The leading 0 is the count of single entries and the last 0 the count of moves; the run
        // section with its colours lies between them.
        Bytes const expected = concat({ { 0 }, row.head, colourBytes(row.indices), { 0 } });
        PaletteUpdate const update = runUpdate(row.indices);
        Bytes const form = formOf(update);
        EXPECT_EQ(form, expected) << row.name;

        MemoryAtomList in = listOf(form);
        PaletteUpdate back;
        ASSERT_EQ(back.deserialize(in), hx::NoError) << row.name;
        expectSame(back, update);
        // Nothing may remain, which shows that the reader finds the end of the form from the
        // counts alone.
        EXPECT_TRUE(in.empty()) << row.name;
    }
}

TEST(PaletteUpdate, TheWorkedExamplesHaveTheirDocumentedSizes)
{
    // Four zero counts: single entries, run entries, runs and moves.
    EXPECT_EQ(formOf(PaletteUpdate()), (Bytes { 0, 0, 0, 0 }));
    // 1 byte for the singles, 2 for the counts, 4 for two runs, 12 for three colours and 1 for the
    // moves make 20.
    EXPECT_EQ(formOf(runUpdate({ 5, 6, 7 })).size(), 20u);
    std::vector<uint32_t> full;
    for (uint32_t i = 0; i < 255; ++i)
        full.push_back(i);
    // A full palette also needs just two runs, so the 255 colours of 4 bytes, 1020 in all, make up
    // nearly the whole form.
    EXPECT_EQ(formOf(runUpdate(full)).size(), 1u + 2u + 4u + 1020u + 1u);
}

TEST(PaletteUpdate, SingleEntriesAndMovesTravelInTheirSections)
{
    PaletteUpdate update;
    // Single indices are written as steps from the previous one: 2 first, then 198 to reach 200.
    update.mSingleEntries = { { 2, 0x00AABBCC }, { 200, 0xFF000001 } };
    update.mRunEntries = { { 254, 0x00FF57FF } };
    // Deliberately not sorted: the moves are pairs of old and new index, and their order must
    // survive the trip.
    update.mIndexMoves = { { 9, 4 }, { 0, 252 } };
    Bytes const expected = {
        2, 2, 198, 0xCC, 0xBB, 0xAA, 0x00, 0x01, 0x00, 0x00, 0xFF, // singles: steps, then colours
        1, 1, 254, 1, 0xFF, 0x57, 0xFF, 0x00, // one run entry
        2, 9, 4, 0, 252, // moves in their order
    };
    EXPECT_EQ(formOf(update), expected);
    // The extra byte stands for whatever follows the update in the same stream and must still be
    // there afterwards.
    MemoryAtomList in = listOf(concat({ expected, { 0x77 } }));
    PaletteUpdate back;
    ASSERT_EQ(back.deserialize(in), hx::NoError);
    expectSame(back, update);
    EXPECT_EQ(hx::test::bytesOf(in), Bytes { 0x77 }) << "only the update's bytes are taken";
}

TEST(PaletteUpdate, ReadingReplacesEverythingHeldBefore)
{
    // The target holds more in each section than the update being read, so anything merged instead
    // of replaced would remain visible.
    PaletteUpdate target;
    target.mSingleEntries = { { 1, 1 } };
    target.mRunEntries = { { 3, 3 }, { 4, 4 } };
    target.mIndexMoves = { { 1, 2 }, { 3, 4 }, { 5, 6 } };
    PaletteUpdate smaller;
    smaller.mRunEntries = { { 7, 7 } };
    smaller.mIndexMoves = { { 8, 9 } };
    MemoryAtomList in = listOf(formOf(smaller));
    ASSERT_EQ(target.deserialize(in), hx::NoError);
    expectSame(target, smaller);
}

TEST(PaletteUpdate, AnIndexReadTwiceKeepsTheLastColour)
{
    // Two single entries with the steps 5 and 0: both land on index 5.
    Bytes const form = { 2, 5, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0 };
    MemoryAtomList in = listOf(form);
    PaletteUpdate back;
    ASSERT_EQ(back.deserialize(in), hx::NoError);
    // The form announces two single entries, but the second overwrites the first, so one remains
    // with the colour 2. A repeated index is accepted, not refused.
    EXPECT_EQ(back.mSingleEntries, (std::map<uint32_t, uint32_t> { { 5, 2 } }));
}

TEST(PaletteUpdate, EveryCutOfAFormIsRefusedAndLeavesNothing)
{
    PaletteUpdate update;
    update.mSingleEntries = { { 10, 0x10 }, { 11, 0x11 } };
    update.mRunEntries = { { 1, 1 }, { 2, 2 }, { 40, 40 } };
    update.mIndexMoves = { { 5, 6 } };
    Bytes const form = formOf(update);
    // Covers each proper prefix, from no bytes up to one byte short, so a cut inside any count,
    // step, run, colour or move is tried.
    for (size_t length = 0; length < form.size(); ++length) {
        MemoryAtomList in(form.data(), uint32_t(length));
        // Starts as a filled copy, so empty() afterwards proves that the failed read cleared it.
        PaletteUpdate back = update;
        EXPECT_EQ(back.deserialize(in), hx::hx_WrongFormat) << length;
        EXPECT_TRUE(back.empty()) << length;
    }
}

TEST(PaletteUpdate, InconsistentFormsAreRefused)
{
    struct Row {
        char const* name;
        Bytes form;
    };
    // A well-formed colour, shared by the rows so that the fault lies in the counts or indices.
    Bytes const colour = { 1, 2, 3, 0 };
    // The rows break one rule at a time. Steps 200 and 55 add up to 255. The runs (1, 0) and (2,
    // 1) place one entry as announced, so only the zero length is at fault. A run of 2 against one
    // announced entry places too many, a run of 1 against two too few.
    for (Row const& row : {
             Row { "single at index 255", concat({ { 1, 255 }, colour, { 0, 0, 0 } }) },
             Row { "single steps wrap onto 255", concat({ { 2, 200, 55 }, colour, colour, { 0, 0, 0 } }) },
             Row { "run at index 255", concat({ { 0, 1, 1, 255, 1 }, colour, { 0 } }) },
             Row { "run of length 0", concat({ { 0, 1, 2, 1, 0, 2, 1 }, colour, { 0 } }) },
             Row { "runs place fewer than announced", concat({ { 0, 2, 1, 4, 1 }, colour, colour, { 0 } }) },
             Row { "runs place more than announced", concat({ { 0, 1, 1, 4, 2 }, colour, { 0 } }) },
             Row { "entries without runs", concat({ { 0, 1, 0 }, colour, { 0 } }) },
             Row { "move from 255", { 0, 0, 0, 1, 255, 3 } },
             Row { "move to 255", { 0, 0, 0, 1, 3, 255 } },
             Row { "more moves than bytes", { 0, 0, 0, 3, 1, 2 } },
             Row { "more colours than bytes", concat({ { 3, 1, 1, 1 }, colour }) },
         }) {
        MemoryAtomList in = listOf(row.form);
        PaletteUpdate back = runUpdate({ 1, 2 });
        EXPECT_EQ(back.deserialize(in), hx::hx_WrongFormat) << row.name;
        EXPECT_TRUE(back.empty()) << row.name;
    }
}

TEST(PaletteUpdate, AWriterRefusesWhatItsFormCannotCarry)
{
    // 256 indices run from 0 to 255, which is one more than a count byte can hold and also
    // includes the index 255.
    std::vector<uint32_t> tooMany;
    for (uint32_t i = 0; i < 256; ++i)
        tooMany.push_back(i);
    PaletteUpdate moves;
    // The pairs themselves are valid; 256 of them no longer fit the one-byte count.
    moves.mIndexMoves.assign(256, { 1, 2 });
    PaletteUpdate single;
    single.mSingleEntries[255] = 1;
    PaletteUpdate badMove;
    badMove.mIndexMoves = { { 255, 1 } };
    for (PaletteUpdate const* update : { &moves, &single, &badMove }) {
        MemoryAtomList out;
        EXPECT_EQ(update->serialize(out), hx::hx_WrongFormat);
        // A refusal must come before the first byte is written, or the stream would hold the start
        // of a form that nobody can read.
        EXPECT_TRUE(out.empty());
    }
    MemoryAtomList out;
    EXPECT_EQ(runUpdate(tooMany).serialize(out), hx::hx_WrongFormat);
    EXPECT_TRUE(out.empty());
}

TEST(PaletteUpdate, TravelsAsAReflectedValueWithItsFormInTheAppendix)
{
    // Fills all three sections, so the comparison at the end covers the whole update.
    PaletteUpdate update = runUpdate({ 5, 6, 7, 100 });
    update.mSingleEntries = { { 3, 0x00123456 } };
    update.mIndexMoves = { { 1, 2 } };
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(update);
    ASSERT_TRUE(package);
    std::string text;
    package->mXmlPart.peek(text);
    // The message text names the type and refers to a byte array.
    EXPECT_NE(text.find("type=\"PaletteUpdate\""), std::string::npos) << text;
    EXPECT_NE(text.find("sl:byteArray"), std::string::npos) << text;

    sl::XmlMessage reader;
    reader.Initialize(*package, {});
    PaletteUpdate back;
    // The call itself reports nothing here, so two places are checked afterwards: the reader for
    // errors in the message and the update for errors in its binary form.
    sl::RpcProperty<PaletteUpdate>::deserialize(&back, reader);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    EXPECT_EQ(back.readError(), hx::NoError);
    expectSame(back, update);

    auto const* type = PaletteUpdate::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetAnnotation(sl::TypeInfo::cDeclarationLine), "419");
}

} // namespace
