/*
 * Checks the CRC-16, CRC-32 and Base64 code against fixed values and against python3 and the
 * base64 tool, which the comparing tests need installed. Random inputs come from generators with
 * fixed seeds. For Python, records joins the inputs into one length-prefixed stream,
 * pythonPerRecord evaluates an expression for each record, and the test reads the results back in
 * the same order. Base64 texts are made by encoded, which sizes its buffer with
 * estimate_encoded_size and so tests the estimate as well.
 */
#include "mem/Base64.h"
#include "mem/Crc.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using hx::test::randomBytes;
using hx::test::runTool;

TEST(Crc16, CheckValueWholeAndInPieces)
{
    std::string const text = "123456789";
    // Splits 0 and 9 feed one empty piece. mValue after the first call has to be a state the
    // second can go on from, so all ten splits end in the same value.
    for (size_t split = 0; split <= text.size(); ++split) {
        hx::Crc16 crc;
        crc.crc16_update(text.data(), split);
        crc.crc16_update(text.data() + split, text.size() - split);
        EXPECT_EQ(crc.mValue, 0xB4C8) << "split at " << split;
    }
    hx::Crc16 fresh;
    fresh.crc16_update(nullptr, 0);
    EXPECT_EQ(fresh.mValue, 0);
}

TEST(Crc16, TableIsTheReflectedPolynomialTable)
{
    EXPECT_EQ(hx::Crc16::crc16tab[0], 0x0000);
    EXPECT_EQ(hx::Crc16::crc16tab[1], 0xC0C1);
    // Index 128 has just bit 7 set: seven shifts bring it down to bit 0, and the eighth shifts it
    // out and leaves the polynomial itself, 0xA001.
    EXPECT_EQ(hx::Crc16::crc16tab[128], 0xA001);
    EXPECT_EQ(hx::Crc16::crc16tab[255], 0x4040);
}

TEST(Crc16, UpdateAndCopyCopiesAndChecksLikeUpdate)
{
    std::mt19937 rng(16);
    std::string const data = randomBytes(rng, 1000);
    hx::Crc16 plain;
    plain.crc16_update(data.data(), data.size());
    hx::Crc16 copying;
    std::vector<unsigned char> copy(data.size());
    copying.crc16_update_and_copy(copy.data(), reinterpret_cast<unsigned char const*>(data.data()), 600);
    copying.crc16_update_and_copy(copy.data() + 600, reinterpret_cast<unsigned char const*>(data.data()) + 600, 400);
    EXPECT_EQ(copying.mValue, plain.mValue);
    EXPECT_EQ(std::string(copy.begin(), copy.end()), data);
}

// Random inputs of many lengths, written as one file of (decimal length, newline, bytes) records.
std::vector<std::string> randomInputs()
{
    std::mt19937 rng(32);
    std::vector<std::string> inputs;
    // 54 bytes make 72 Base64 characters, one full line at that length, and 108 make two; their
    // neighbours fall just short of a full line or just past it.
    for (size_t n : { 0, 1, 2, 3, 4, 53, 54, 55, 56, 107, 108, 109, 1000, 4097 })
        inputs.push_back(randomBytes(rng, n));
    return inputs;
}

std::string records(std::vector<std::string> const& inputs)
{
    std::string all;
    // Random bytes may contain line feeds, so the reader has to go by the length alone. An empty
    // input still becomes a record, a 0 and a line feed.
    for (auto const& in : inputs)
        all += std::to_string(in.size()) + "\n" + in;
    return all;
}

// Runs a python expression over every record (bound to `r`) and prints its result, one per line.
hx::test::ToolResult pythonPerRecord(
    std::string const& module, std::string const& expression, std::vector<std::string> const& inputs)
{
    // The expression must yield bytes and bring its own line feed, since its value goes straight
    // to stdout.buffer.write. split stops after the first line feed and so leaves those inside the
    // data alone.
    return runTool({ "python3", "-c",
                       "import sys, " + module
                           + "\n"
                             "d = sys.stdin.buffer.read()\n"
                             "while d:\n"
                             "    n, d = d.split(b\"\\n\", 1)\n"
                             "    r = d[:int(n)]\n"
                             "    sys.stdout.buffer.write("
                           + expression
                           + ")\n"
                             "    d = d[int(n):]" },
        { .input = records(inputs) });
}

TEST(Crc32, AgreesWithPythonZlibAlsoWhenFedInPieces)
{
    auto const inputs = randomInputs();
    auto python = pythonPerRecord("zlib", "b\"%d\\n\" % zlib.crc32(r)", inputs);
    ASSERT_EQ(python.status, 0);
    std::istringstream expected(python.out);
    for (auto const& in : inputs) {
        uint32_t want = 0;
        expected >> want;
        hx::Crc32 whole;
        whole.crc32_update(in.data(), in.size());
        EXPECT_EQ(whole.mValue, want) << in.size() << " bytes";
        hx::Crc32 pieces;
        // A third, despite the name: 4097 bytes are fed as 1365 and 2732, and inputs below 3 bytes
        // start with an empty piece.
        size_t half = in.size() / 3;
        pieces.crc32_update(in.data(), half);
        pieces.crc32_update(in.data() + half, in.size() - half);
        EXPECT_EQ(pieces.mValue, want) << in.size() << " bytes in pieces";
    }
}

TEST(Crc32, FinalBigReversesTheBytes)
{
    hx::Crc32 crc;
    crc.crc32_update("123456789", 9);
    EXPECT_EQ(crc.mValue, 0xCBF43926u);
    EXPECT_EQ(crc.crc32_final_big(), 0x2639F4CBu);
}

std::string encoded(std::string const& in, int lineLength)
{
    std::string out(size_t(hx::mem::Base64::estimate_encoded_size(int64_t(in.size()), lineLength)), '\0');
    hx::mem::Base64 coder;
    int n = coder.encode(in.data(), int(in.size()), out.data(), lineLength);
    EXPECT_LE(size_t(n), out.size());
    out.resize(size_t(n));
    return out;
}

// `base64 -w L` ends with one line feed; our form adds one more where the last full group fills
// its line and no padded group follows.
std::string withOurEnding(std::string tool, size_t inputSize, int lineLength)
{
    if (inputSize == 0)
        return {};
    // 54 bytes at length 72 give 54 / 3 * 4 = 72 characters with no remainder, so a second line
    // feed follows. 55 bytes end in a padded group, and 3 bytes at length 8 fill half a line, so
    // neither gets one.
    if (inputSize % 3 == 0 && inputSize / 3 * 4 % size_t(lineLength) == 0)
        tool += "\n";
    return tool;
}

TEST(Base64, WrappedTextsAgreeWithTheBase64Tool)
{
    for (int lineLength : { 72, 76, 8 }) {
        for (auto const& in : randomInputs()) {
            auto tool = runTool({ "base64", "-w", std::to_string(lineLength) }, { .input = in });
            ASSERT_EQ(tool.status, 0);
            EXPECT_EQ(encoded(in, lineLength), withOurEnding(tool.out, in.size(), lineLength))
                << in.size() << " bytes, line length " << lineLength;
        }
    }
}

TEST(Base64, UnwrappedTextsAgreeWithPythonBinascii)
{
    auto const inputs = randomInputs();
    auto python = pythonPerRecord("binascii", "binascii.b2a_base64(r)", inputs);
    ASSERT_EQ(python.status, 0);
    std::istringstream expected(python.out);
    for (auto const& in : inputs) {
        std::string line;
        std::getline(expected, line);
        // binascii ends its text with a line feed, which getline removed. For an empty input it
        // writes that line feed alone while the encoder writes nothing; the blank line is still
        // read above to keep the two in step.
        EXPECT_EQ(encoded(in, -1), in.empty() ? "" : line + "\n") << in.size() << " bytes";
    }
}

TEST(Base64, LineEndsAtTheEdges)
{
    std::string const b54(54, 'x'), b55(55, 'x');
    std::string const line(72, '\0');
    std::string e54 = encoded(b54, 72);
    ASSERT_EQ(e54.size(), 74u);
    EXPECT_EQ(e54.substr(72), "\n\n");
    std::string e55 = encoded(b55, 72);
    ASSERT_EQ(e55.size(), 78u);
    // 'x' is 0x78: its first six bits give 'e', the other two, filled up with zeros, give 'A', and
    // two '=' complete the group.
    EXPECT_EQ(e55.substr(72), "\neA==\n");
    EXPECT_EQ(encoded("", 72), "");
    EXPECT_EQ(encoded("", -1), "");
}

TEST(Base64, DecodingSkipsEverythingOutsideTheAlphabet)
{
    std::mt19937 rng(64);
    std::string const data = randomBytes(rng, 300);
    std::string text = encoded(data, 72);
    std::string noisy;
    for (size_t i = 0; i < text.size(); ++i) {
        noisy += text[i];
        // The last two of these bytes are negative where char is signed, so a table lookup in the
        // decoder has to use them as unsigned.
        if (i % 5 == 0)
            noisy += "\r \t\xC3\xA9";
    }
    hx::mem::Base64 coder;
    std::string out(noisy.size(), '\0');
    int n = coder.decode(noisy.data(), int(noisy.size()), out.data());
    EXPECT_EQ(out.substr(0, size_t(n)), data);

    // Piecewise decoding with one character at a time carries the state.
    std::string pieces(text.size(), '\0');
    // Starts a new text on the same coder. Each call returns the number of bytes it completed,
    // often 0, and the output position moves by that. 300 bytes are a multiple of three, so no
    // padding is involved.
    coder.decodeBegin();
    int total = 0;
    for (char c : text)
        total += coder.decodeBlock(&c, 1, pieces.data() + total);
    EXPECT_EQ(pieces.substr(0, size_t(total)), data);
}

TEST(Base64, EstimatesRoom)
{
    // 54 bytes at length 72 need 74 characters and get 80; 55 need 78 and get 84. Empty input gets
    // some room as well, and a line length of 0 is accepted.
    struct Case {
        int64_t n;
        int lineLength;
        int64_t room;
    } const cases[] = {
        { 3, -1, 8 },
        { 54, 72, 80 },
        { 0, -1, 4 },
        { 0, 72, 6 },
        { 55, 72, 84 },
        { 1, 0, 8 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::mem::Base64::estimate_encoded_size(c.n, c.lineLength), c.room) << c.n << "/" << c.lineLength;
}

TEST(Base64, RefusesInputsItCannotCount)
{
    hx::mem::Base64 coder;
    char out[8] = {};
    // Refused lengths return 0 and leave out untouched. The check has to come before the input is
    // read, as the text has just three characters.
    EXPECT_EQ(coder.encode("abc", -3, out, 72), 0);
    EXPECT_EQ(coder.encode("abc", hx::mem::Base64::cMaxEncodeInput + 1, out, -1), 0);
    EXPECT_EQ(out[0], 0);
}

} // namespace
