/*
 * Writes and reads message values through two separate JSON trees: the write calls fill one, and
 * reset() loads the other for the read calls. Writing appends to the array on top of mWriteStack.
 * Reading takes the element under the cursor on top of mReadStack. The Start and Stop calls for
 * structures, pairs and arrays push and pop these stacks, so each Start needs its matching Stop.
 * The keyed calls bypass the cursors and look members up by name in a root that must be an object.
 */
#include "presentation/JsonMessage.h"

#include "FullLog.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/DateText.h"
#include "presentation/JsonBytes.h"
#include "presentation/SerialScatterGather.h"
#include "time/DateTime.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <stdexcept>

namespace sl {

namespace {

// Reading a string where an integer is expected gives "value type is 2 not 4".
[[noreturn]] void typeError(JsonKind actual, JsonKind expected)
{
    throw std::runtime_error("value type is " + std::to_string(actual) + " not " + std::to_string(expected));
}

// Run before the library's own accessors, so that a wrong kind raises the std::runtime_error
// callers expect and not the library's exception type.
void requireKind(JsonValue const& value, JsonKind expected)
{
    JsonKind actual = jsonKind(value);
    if (actual != expected)
        typeError(actual, expected);
}

// An integer of either form, bit for bit as 64 bits.
uint64_t integerBits(JsonValue const& value)
{
    // The parser yields signed or unsigned numbers; both end as the same 64 bits, so -1 becomes
    // 0xFFFFFFFFFFFFFFFF and the readers can cut it down to their own width.
    return value.is_number_unsigned() ? value.get<uint64_t>() : static_cast<uint64_t>(value.get<int64_t>());
}

// The integer writers all come through here, so the write tree holds integers in the signed form
// only; an unsigned short of 65535 still stays 65535.
JsonValue integer(int64_t value)
{
    return JsonValue(value);
}

} // namespace

// The read root starts as null with no cursor, so a positional read before reset() raises
// std::logic_error.
JsonMessage::JsonMessage()
    : mWriteRoot(std::make_unique<JsonValue>())
    , mReadRoot(std::make_unique<JsonValue>())
{
    resetToArray();
}

// Defined here because destroying the unique_ptr members needs the complete JsonValue type.
JsonMessage::~JsonMessage() = default;

// Leaves one stack entry that stands for the root itself; closeArray() never removes it, so
// innermostArray() has an entry to resolve. The read cursors are dropped too, while the read root
// keeps its value for keyed lookups.
void JsonMessage::resetToArray()
{
    mWriteStack.clear();
    mReadStack.clear();
    *mWriteRoot = JsonValue::array();
    mWriteStack.push_back({ cInRoot, cWholeRoot });
}

void JsonMessage::resetToObj()
{
    mWriteStack.clear();
    mReadStack.clear();
    *mWriteRoot = JsonValue::object();
    // Pushes "Msg" as the bottom stack entry, so positional writes land there. After
    // WriteSignedInt(5) and WriteSignedIntToObj("id", 7) the root holds "Msg" with [5], then "id"
    // with 7.
    StartWriteVariantArrayToObj("Msg");
}

void JsonMessage::Clear()
{
    resetToArray();
}

void JsonMessage::reset(std::string const& text)
{
    JsonValue parsed;
    std::string error;
    bool const read = parseJson(text, parsed, &error);
    // Must come before setReadError(), because resetParsed() clears the error. On failure
    // parseJson() has set the value to null, so the old message is gone as well.
    resetParsed(std::move(parsed));
    if (!read) {
        HX_LOG(LogError) << "could not read JSON text: " << error << std::endl;
        setReadError(hx::sl_DataContentError);
    }
}

void JsonMessage::resetParsed(JsonValue parsed)
{
    // The cursors point into the old tree and must go before it is replaced.
    mReadStack.clear();
    clearReadError();
    *mReadRoot = std::move(parsed);
    // An object root gets no cursor; its arrays are entered with StartReadVariantArrayFromObj().
    if (mReadRoot->is_array())
        mReadStack.push_back({ mReadRoot.get(), 0 });
}

// Positional writing

JsonValue& JsonMessage::openArrayValue(size_t position)
{
    // Resolves an entry by walking up to the root and back down. With the entries {cInRoot,
    // cWholeRoot}, {0, 1}, {1, 0}, position 2 is element 0 of element 1 of the root.
    OpenArray const& open = mWriteStack[position];
    if (open.mIndex == cWholeRoot)
        return *mWriteRoot;
    JsonValue& container = open.mParent == cInRoot ? *mWriteRoot : openArrayValue(open.mParent);
    // For an entry pushed by StartWriteVariantArrayToObj() the container is the root object. The
    // index counts members in insertion order, so two members with the same name stay distinct.
    if (container.is_object())
        return static_cast<JsonValue::object_t::Container&>(container.get_ref<JsonValue::object_t&>())[open.mIndex]
            .second;
    return container.get_ref<JsonValue::array_t&>()[open.mIndex];
}

JsonArray& JsonMessage::innermostArray()
{
    return openArrayValue(mWriteStack.size() - 1).get_ref<JsonValue::array_t&>();
}

void JsonMessage::append(JsonValue value)
{
    innermostArray().push_back(std::move(value));
}

// In a new message, WriteSignedInt(1), openArray() and WriteSignedInt(2) push the entry {0, 1} and
// build [1,[2]]. The new entry takes its parent position from the stack size before the push.
void JsonMessage::openArray()
{
    auto& elements = innermostArray();
    elements.push_back(JsonValue::array());
    mWriteStack.push_back({ mWriteStack.size() - 1, elements.size() - 1 });
}

// The bottom entry stays even after a surplus Stop; without it innermostArray() would compute
// position 0 - 1.
void JsonMessage::closeArray()
{
    if (mWriteStack.size() > 1)
        mWriteStack.pop_back();
}

void JsonMessage::WriteBool(bool value)
{
    append(JsonValue(value));
}

void JsonMessage::WriteSignedShort(short value)
{
    append(integer(value));
}

void JsonMessage::WriteUnsignedShort(unsigned short value)
{
    append(integer(value));
}

void JsonMessage::WriteSignedInt(int value)
{
    append(integer(value));
}

void JsonMessage::WriteUnsignedInt(unsigned int value)
{
    // Goes through int32_t, so 4294967295 is stored as -1. ReadUnsignedInt() keeps the low 32 bits
    // and gets 4294967295 back.
    append(integer(static_cast<int32_t>(value)));
}

void JsonMessage::WriteSignedLong(long value)
{
    append(integer(value));
}

void JsonMessage::WriteUnsignedLong(unsigned long value)
{
    // Values above the signed 64-bit maximum are stored as negative numbers, and
    // ReadUnsignedLong() restores them from the same bits.
    append(integer(static_cast<int64_t>(value)));
}

void JsonMessage::WriteFloat(float value)
{
    append(JsonValue(static_cast<double>(value)));
}

void JsonMessage::WriteDouble(double value)
{
    append(JsonValue(value));
}

void JsonMessage::WriteString(std::string const& value)
{
    append(JsonValue(value));
}

void JsonMessage::WriteBinary(hx::mem::MemoryAtomList const& value)
{
    append(JsonValue(bytesToJsonText(value)));
}

void JsonMessage::WriteDateTime(tm const& value)
{
    append(JsonValue(dateTimeText(value)));
}

void JsonMessage::WriteDateTime(hx::time::DateTime const& value)
{
    append(JsonValue(value.ToISO8601(false)));
}

void JsonMessage::WritePoint(hx::Point const& value)
{
    writePoint(value, nullptr, nullptr);
}

void JsonMessage::WriteRect(hx::Rect const& value)
{
    writeRect(value, nullptr, nullptr);
}

void JsonMessage::WriteRegion(hx::Region const& value)
{
    writeRegion(value, nullptr, nullptr);
}

void JsonMessage::StartWriteCommand(WriteCommand*, AddressLabel const&)
{
}

void JsonMessage::StopWriteCommand(WriteCommand*)
{
}

void JsonMessage::StartWriteComplexType(WriteComplexType*, char const*)
{
    openArray();
}

void JsonMessage::StopWriteComplexType(WriteComplexType*)
{
    closeArray();
}

void JsonMessage::StartWritePair(WritePair*)
{
    openArray();
}

void JsonMessage::StopWritePair(WritePair*)
{
    closeArray();
}

// The element count is not written; StartReadArray() takes it from the size of the nested array.
void JsonMessage::StartWriteArray(WriteArray*, bool, char const*)
{
    openArray();
}

void JsonMessage::StopWriteArray(WriteArray*)
{
    closeArray();
}

void JsonMessage::StartWriteReference(WriteReference*, char const*, char const*)
{
}

void JsonMessage::StopWriteReference(WriteReference*)
{
}

// Positional reading

JsonValue const& JsonMessage::next(JsonKind expected, bool realToo)
{
    if (mReadStack.empty())
        throw std::logic_error("no JSON array to read from");
    Cursor& cursor = mReadStack.back();
    auto const& elements = cursor.mArray->get_ref<JsonValue::array_t const&>();
    if (cursor.mIndex >= elements.size())
        throw std::out_of_range("vector::_M_range_check");
    JsonValue const& value = elements[cursor.mIndex];
    JsonKind actual = jsonKind(value);
    // With realToo an integer element also satisfies a real read, so 3 reads as 3.0; a real never
    // satisfies an integer read.
    if (actual != expected && !(realToo && actual == JSON_INTEGER))
        typeError(actual, expected);
    // Moves on only after the checks, so after a kind mismatch the same element can be read again
    // with another type.
    ++cursor.mIndex;
    return value;
}

// The parent cursor stays on the nested array while it is being read; leave() moves it past. The
// new cursor points into the read tree, not into mReadStack, so growth of the stack does not
// disturb it.
void JsonMessage::enter(int32_t* size)
{
    if (mReadStack.empty())
        throw std::logic_error("no JSON array to read from");
    Cursor const& cursor = mReadStack.back();
    auto const& elements = cursor.mArray->get_ref<JsonValue::array_t const&>();
    if (cursor.mIndex >= elements.size())
        throw std::out_of_range("vector::_M_range_check");
    JsonValue const& value = elements[cursor.mIndex];
    requireKind(value, JSON_ARRAY);
    if (size)
        *size = static_cast<int32_t>(value.size());
    mReadStack.push_back({ &value, 0 });
}

// Steps the parent over the whole nested array, including elements nobody read. Leaving [1,2,3]
// after reading just the 1 continues with the element after that array.
void JsonMessage::leave()
{
    if (mReadStack.empty())
        return;
    mReadStack.pop_back();
    if (!mReadStack.empty())
        ++mReadStack.back().mIndex;
}

void JsonMessage::ReadBool(bool& value)
{
    value = next(JSON_BOOLEAN).get<bool>();
}

void JsonMessage::ReadSignedShort(short& value)
{
    value = static_cast<short>(integerBits(next(JSON_INTEGER)));
}

void JsonMessage::ReadUnsignedShort(unsigned short& value)
{
    // Out-of-range integers are cut to the low bits without an error: 70000 reads as 4464 and -1
    // as 65535.
    value = static_cast<unsigned short>(integerBits(next(JSON_INTEGER)));
}

void JsonMessage::ReadSignedInt(int& value)
{
    // Accepts both spellings of the same 32 bits: 4294967295 and -1 both read as -1.
    value = static_cast<int>(static_cast<uint32_t>(integerBits(next(JSON_INTEGER))));
}

void JsonMessage::ReadUnsignedInt(unsigned int& value)
{
    value = static_cast<unsigned int>(integerBits(next(JSON_INTEGER)));
}

void JsonMessage::ReadSignedLong(long& value)
{
    value = static_cast<long>(integerBits(next(JSON_INTEGER)));
}

void JsonMessage::ReadUnsignedLong(unsigned long& value)
{
    value = static_cast<unsigned long>(integerBits(next(JSON_INTEGER)));
}

void JsonMessage::ReadFloat(float& value)
{
    value = static_cast<float>(next(JSON_REAL, true).get<double>());
}

void JsonMessage::ReadDouble(double& value)
{
    value = next(JSON_REAL, true).get<double>();
}

void JsonMessage::ReadString(std::string& value)
{
    value = next(JSON_STRING).get<std::string>();
}

void JsonMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
    // Text that does not decode sets the read error and does not throw. The cursor has already
    // moved past the string, so later reads stay in step.
    if (!bytesFromJsonText(next(JSON_STRING).get_ref<std::string const&>(), value))
        setReadError(hx::sl_DataContentError);
}

void JsonMessage::ReadDateTime(tm& value)
{
    std::string const& text = next(JSON_STRING).get_ref<std::string const&>();
    dateTimeFromText(text.c_str(), value);
}

void JsonMessage::ReadDateTime(hx::time::DateTime& value)
{
    bool ok = false;
    value = hx::time::DateTime::FromISO8601(next(JSON_STRING).get<std::string>(), ok, true);
}

void JsonMessage::ReadPoint(hx::Point& value)
{
    readPoint(value);
}

void JsonMessage::ReadRect(hx::Rect& value)
{
    readRect(value);
}

void JsonMessage::ReadRegion(hx::Region& value)
{
    readRegion(value);
}

void JsonMessage::StartReadCommand(ReadCommand*)
{
}

void JsonMessage::StopReadCommand(ReadCommand*)
{
}

void JsonMessage::StartReadComplexType(ReadComplexType*)
{
    enter(nullptr);
}

void JsonMessage::StopReadComplexType(ReadComplexType*)
{
    leave();
}

void JsonMessage::StartReadPair(ReadPair*)
{
    enter(nullptr);
}

void JsonMessage::StopReadPair(ReadPair*)
{
    leave();
}

void JsonMessage::StartReadArray(ReadArray* record)
{
    enter(&record->mSize);
}

void JsonMessage::StopReadArray(ReadArray*)
{
    leave();
}

void JsonMessage::StartTryReadReference(TryReadReference*)
{
}

void JsonMessage::StopTryReadReference(TryReadReference*)
{
}

std::string JsonMessage::ReadTypeName()
{
    return {};
}

bool JsonMessage::HasUnparsedElements() const
{
    // Looks at the innermost open array only; elements left in an outer array do not count until
    // the inner one is stopped.
    if (mReadStack.empty())
        return false;
    Cursor const& cursor = mReadStack.back();
    return cursor.mIndex < cursor.mArray->size();
}

// Keyed form

void JsonMessage::StartWriteVariantArrayToObj(std::string const& key)
{
    requireKind(*mWriteRoot, JSON_OBJECT);
    // Adds a member even if the name exists already. A lookup finds the first one, so "id" written
    // as 1 and then 2 is found as 1.
    appendMember(*mWriteRoot, key, JsonValue::array());
    mWriteStack.push_back({ cInRoot, mWriteRoot->size() - 1 });
}

void JsonMessage::WriteSignedIntToObj(std::string const& key, int value)
{
    requireKind(*mWriteRoot, JSON_OBJECT);
    appendMember(*mWriteRoot, key, integer(value));
}

void JsonMessage::WriteStringToObj(std::string const& key, std::string const& value)
{
    requireKind(*mWriteRoot, JSON_OBJECT);
    appendMember(*mWriteRoot, key, JsonValue(value));
}

bool JsonMessage::hasRdValue(std::string const& key) const
{
    requireKind(*mReadRoot, JSON_OBJECT);
    return findMember(*mReadRoot, key) != nullptr;
}

void JsonMessage::ReadSignedIntFromObj(std::string const& key, int& value)
{
    requireKind(*mReadRoot, JSON_OBJECT);
    if (JsonValue const* member = findMember(*mReadRoot, key)) {
        // Checked before the assignment, so the caller's value is unchanged when the member has
        // the wrong kind.
        requireKind(*member, JSON_INTEGER);
        value = static_cast<int>(static_cast<uint32_t>(integerBits(*member)));
    }
}

void JsonMessage::ReadStringFromObj(std::string const& key, std::string& value)
{
    requireKind(*mReadRoot, JSON_OBJECT);
    if (JsonValue const* member = findMember(*mReadRoot, key)) {
        requireKind(*member, JSON_STRING);
        value = member->get<std::string>();
    }
}

void JsonMessage::StartReadVariantArrayFromObj(std::string const& key)
{
    requireKind(*mReadRoot, JSON_OBJECT);
    if (JsonValue const* member = findMember(*mReadRoot, key)) {
        requireKind(*member, JSON_ARRAY);
        mReadStack.push_back({ member, 0 });
    }
}

// Pops without moving the cursor below, unlike leave(): the array was found by name, so it is not
// an element that an outer cursor has to step over.
void JsonMessage::StopReadVariantArrayFromObj()
{
    if (!mReadStack.empty())
        mReadStack.pop_back();
}

// The result points into the caller's object and holds only while that object is not changed.
JsonMessage::Member const* JsonMessage::findValue(JsonObject const& members, std::string const& key) const
{
    for (Member const& member : members)
        if (member.first == key)
            return &member;
    return nullptr;
}

// Serves both roots: rdValueAsCompactString() passes the read root and asCompactString() the write
// root. An absent member throws here, whereas the keyed readers pass over it silently.
JsonValue const& JsonMessage::keyedArray(JsonValue const& root, std::string const& key) const
{
    requireKind(root, JSON_OBJECT);
    JsonValue const* member = findMember(root, key);
    if (!member)
        throw std::out_of_range("no member \"" + key + "\"");
    requireKind(*member, JSON_ARRAY);
    return *member;
}

std::string JsonMessage::rdValueAsCompactString(std::string const& key) const
{
    return writeJsonCompact(keyedArray(*mReadRoot, key));
}

std::string JsonMessage::asCompactString(std::string const& key) const
{
    return writeJsonCompact(keyedArray(*mWriteRoot, key));
}

// Output

std::string JsonMessage::asCompactString() const
{
    return writeJsonCompact(*mWriteRoot);
}

std::string JsonMessage::asPrettyString() const
{
    return writeJsonPretty(*mWriteRoot);
}

// As a member it takes the message on the left, as in message << out.
std::ostream& JsonMessage::operator<<(std::ostream& out) const
{
    return out << asPrettyString();
}

SmartPtr<SerialScatterGather> JsonMessage::GetBinaryPackage()
{
    SmartPtr<SerialScatterGather> package(new SerialScatterGather());
    std::string text = asCompactString();
    package->mXmlPart.push_back(text.data(), static_cast<unsigned>(text.size()));
    return package;
}

} // namespace sl
