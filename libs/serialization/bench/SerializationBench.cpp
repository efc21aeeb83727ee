// The message forms beside plain library work on the same content, in the same run:
// - a typical replication call (a command with texts, numbers, a rectangle, a region, a string
//   array, a value object and a byte array) written, packaged, read back and read value by value,
//   beside a plain rapidxml parse and print of the same XML text;
// - a typical JSON-RPC parameter list written and read by the JSON form, beside nlohmann-json
//   building, dumping, parsing and reading the same values.
#include "Reflection.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/AddressLabel.h"
#include "presentation/IProperty.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Times four write-and-read loops, one benchmark function each, and reports throughput from the
// bytes of text an iteration produces. The XML pair shares one fixed call: writeCall and readCall
// move its values through a message in the same order, and callText turns that call into the text
// which the rapidxml loop parses. The JSON pair shares one set of parameter values, which each
// loop writes to text and reads back into a fresh object. Reads are positional, so a value added
// to a writer needs its counterpart at the same place in the reader.
class Participant : public sl::IProperty {
    SL_VALUE_REFLECTION(Participant, sl::IProperty)

public:
    std::string mName = "Supporter 1";
    int mRole = 2;
    bool mPresenter = true;
    std::vector<std::string> mRights { "view", "control", "files", "chat" };
};

// Hands the four fields to the type description; writeCall and readCall name none of them and go
// through serialize and deserialize on the whole object.
void Participant::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, Participant, mName);
    SL_PROPERTY(type, Participant, mRole);
    SL_PROPERTY(type, Participant, mPresenter);
    SL_PROPERTY(type, Participant, mRights);
}

struct Call {
    std::string text = "window content changed: 12 tiles";
    int id = 4711;
    unsigned long stamp = 1700000000123ul;
    hx::Rect bounds { 10, 20, 1034, 788 };
    hx::Region damage;
    std::vector<std::string> names { "desktop", "window #1", "window #2", "pointer" };
    Participant participant;
    hx::mem::MemoryAtomList bytes;

    Call()
    {
        // Ten 32 by 16 rectangles step down a diagonal: the first is (0, 0, 32, 16), the second
        // (40, 30, 72, 46). The gaps of 8 across and 14 down keep them from touching, so the union
        // cannot merge neighbours into a larger rectangle.
        for (int i = 0; i < 10; ++i)
            damage.AssignUnion(hx::Region(hx::Rect { i * 40, i * 30, i * 40 + 32, i * 30 + 16 }));
        std::string payload(1024, '\0');
        // Since 7 is odd, the low byte of i * 7 runs through all 256 values before repeating, so
        // the 1024 bytes hold each value four times. Zero bytes are among them, which is why the
        // length is passed explicitly below.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 7);
        bytes = hx::mem::MemoryAtomList(payload.data(), static_cast<uint32_t>(payload.size()));
    }
};

void writeCall(sl::XmlMessage& message, Call const& call)
{
    // Static, so the label is built on the first call only and later iterations do not pay for it.
    static sl::AddressLabel const label("objects/desktop/window/1", "onContentChanged", false);
    sl::Message::WriteCommand command(message, label);
    message.WriteString(call.text);
    message.WriteSignedInt(call.id);
    message.WriteUnsignedLong(call.stamp);
    message.WriteRect(call.bounds);
    message.WriteRegion(call.damage);
    // The cast is there because call is const here while serialize is given a pointer to a
    // non-const vector.
    sl::RpcProperty<std::vector<std::string>>::serialize(message, const_cast<std::vector<std::string>*>(&call.names));
    call.participant.serialize(message);
    message.WriteBinary(call.bytes);
}

// Mirrors writeCall value for value; changing the order or a type in one of them means changing
// the other.
void readCall(sl::XmlMessage& message, Call& call)
{
    sl::Message::ReadCommand command(message);
    message.ReadString(call.text);
    message.ReadSignedInt(call.id);
    message.ReadUnsignedLong(call.stamp);
    message.ReadRect(call.bounds);
    message.ReadRegion(call.damage);
    sl::RpcProperty<std::vector<std::string>>::deserialize(&call.names, message);
    call.participant.deserialize(message);
    message.ReadBinary(call.bytes);
}

std::string callText()
{
    Call call;
    sl::XmlMessage message;
    writeCall(message, call);
    std::string text;
    message.GetBinaryPackage()->mXmlPart.peek(text);
    return text;
}

void XmlCallWriteAndRead(benchmark::State& state)
{
    // Both calls and both messages live outside the loop, so their construction is not timed and
    // the messages are reused; the writer is therefore cleared before each write.
    Call call;
    Call back;
    sl::XmlMessage writer;
    sl::XmlMessage reader;
    size_t bytes = 0;
    for (auto _ : state) {
        writer.Clear();
        writeCall(writer, call);
        SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
        // Counts the XML part alone, and once per iteration although it is both written and read.
        bytes += package->mXmlPart.size();
        reader.Initialize(*package, {});
        readCall(reader, back);
        benchmark::DoNotOptimize(back.id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(XmlCallWriteAndRead);

// Reference: the same text parsed (from a copy, as the reader does) and printed by rapidxml.
void RapidxmlParseAndPrint(benchmark::State& state)
{
    std::string const text = callText();
    size_t bytes = 0;
    for (auto _ : state) {
        // rapidxml parses in place: it modifies the buffer, and the document's nodes point into
        // it. Each pass thus needs a fresh copy, declared before the document so that it is
        // destroyed after it.
        std::vector<char> copy(text.begin(), text.end());
        // The parser stops at a zero terminator, which the copied range does not include.
        copy.push_back(0);
        rapidxml::xml_document<char> document;
        document.parse<rapidxml::parse_validate_closing_tags>(copy.data());
        std::string printed;
        rapidxml::print(std::back_inserter(printed), document, 0);
        // The throughput here rests on the printed size; print flags of 0 indent the output, so it
        // can differ from the length of the parsed text.
        bytes += printed.size();
        benchmark::DoNotOptimize(printed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(RapidxmlParseAndPrint);

// A JSON-RPC parameter list: a session id, a key, a list of entries and a small object.
struct Params {
    std::string session = "a1b2c3d4e5f6";
    std::string key = "inquiry/4711/state";
    std::vector<std::string> entries { "created", "waiting", "joined", "closed" };
    int revision = 42;
    // 0.875 is 7/8, exact in binary, so its decimal form is short and loses nothing.
    double quality = 0.875;
    bool locked = false;
};

void JsonFormWriteAndRead(benchmark::State& state)
{
    Params params;
    size_t bytes = 0;
    for (auto _ : state) {
        // Unlike the XML loop, both messages and the result object are created anew in each
        // iteration, so their construction is part of the time.
        sl::JsonMessage writer;
        writer.WriteString(params.session);
        writer.WriteString(params.key);
        sl::RpcProperty<std::vector<std::string>>::serialize(writer, &params.entries);
        {
            // The braces end this object's lifetime before the text is taken from the writer.
            sl::Message::WriteComplexType object(writer, nullptr);
            writer.WriteSignedInt(params.revision);
            writer.WriteDouble(params.quality);
            writer.WriteBool(params.locked);
        }
        std::string text = writer.asCompactString();
        bytes += text.size();
        sl::JsonMessage reader;
        reader.reset(text);
        Params back;
        reader.ReadString(back.session);
        reader.ReadString(back.key);
        sl::RpcProperty<std::vector<std::string>>::deserialize(&back.entries, reader);
        {
            sl::Message::ReadComplexType object(reader);
            reader.ReadSignedInt(back.revision);
            reader.ReadDouble(back.quality);
            reader.ReadBool(back.locked);
        }
        benchmark::DoNotOptimize(back.revision);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(JsonFormWriteAndRead);

// Reference: nlohmann-json building, dumping, parsing and reading the same values.
void NlohmannWriteAndRead(benchmark::State& state)
{
    Params params;
    size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        values.push_back(params.session);
        values.push_back(params.key);
        values.push_back(params.entries);
        // The small object becomes a nested array without field names, so the text ends in
        // [42,0.875,false] and is 94 bytes long in all. The indexes used for reading below depend
        // on this order.
        values.push_back(nlohmann::ordered_json::array({ params.revision, params.quality, params.locked }));
        std::string text = values.dump();
        bytes += text.size();
        nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
        Params back;
        back.session = parsed[0].get<std::string>();
        back.key = parsed[1].get<std::string>();
        back.entries = parsed[2].get<std::vector<std::string>>();
        back.revision = parsed[3][0].get<int>();
        back.quality = parsed[3][1].get<double>();
        back.locked = parsed[3][2].get<bool>();
        benchmark::DoNotOptimize(back.revision);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(NlohmannWriteAndRead);

} // namespace
