// sl::JsonMessage: the JSON form of the message interface. The positional form writes every value
// into the innermost open array (a structure is a nested array; no names, type names or commands
// appear) and reads them back in the same order; references and commands leave no trace. The
// keyed form reads a JSON object by member name (the JSON-RPC envelopes) and can write a root
// object with a "Msg" array. Texts are JSON with repeated member names kept and raw bytes in
// strings (JsonText.h).
//
// Failures are exceptions, as the callers expect: a value of the wrong kind raises
// std::runtime_error "value type is <actual> not <expected>" (kinds 0 object, 1 array, 2 string,
// 3 boolean, 4 integer, 5 real, 6 null); a read past the end of an array raises std::out_of_range
// "vector::_M_range_check" and the cursor stays. A text that is not JSON leaves an empty (null)
// read root, is logged, and GetReadError() tells it. One thread at a time; byte values use the
// calling thread's compression state.
#pragma once

#include "presentation/JsonText.h"
#include "presentation/Message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class JsonMessage : public Message {
public:
    JsonMessage();
    ~JsonMessage() override;

    void reset(std::string const& text) override;
    // Reads a value the caller parsed already, so a text is parsed once.
    void resetParsed(JsonValue parsed);
    void Clear() override;

    void WriteBool(bool value) override;
    void WriteSignedShort(short value) override;
    void WriteUnsignedShort(unsigned short value) override;
    void WriteSignedInt(int value) override;
    void WriteUnsignedInt(unsigned int value) override;
    void WriteSignedLong(long value) override;
    void WriteUnsignedLong(unsigned long value) override;
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteString(std::string const& value) override;
    void WriteBinary(hx::mem::MemoryAtomList const& value) override;
    void WritePoint(hx::Point const& value) override;
    void WriteRect(hx::Rect const& value) override;
    void WriteRegion(hx::Region const& value) override;
    void WriteDateTime(tm const& value) override;
    void WriteDateTime(hx::time::DateTime const& value) override;

    void ReadBool(bool& value) override;
    void ReadSignedShort(short& value) override;
    void ReadUnsignedShort(unsigned short& value) override;
    void ReadSignedInt(int& value) override;
    void ReadUnsignedInt(unsigned int& value) override;
    void ReadSignedLong(long& value) override;
    void ReadUnsignedLong(unsigned long& value) override;
    void ReadFloat(float& value) override;
    void ReadDouble(double& value) override;
    void ReadString(std::string& value) override;
    void ReadBinary(hx::mem::MemoryAtomList& value) override;
    void ReadPoint(hx::Point& value) override;
    void ReadRect(hx::Rect& value) override;
    void ReadRegion(hx::Region& value) override;
    void ReadDateTime(tm& value) override;
    void ReadDateTime(hx::time::DateTime& value) override;

    void StartWriteCommand(WriteCommand* record, AddressLabel const& label) override;
    void StopWriteCommand(WriteCommand* record) override;
    void StartReadCommand(ReadCommand* record) override;
    void StopReadCommand(ReadCommand* record) override;
    void StartWriteComplexType(WriteComplexType* record, char const* typeName) override;
    void StopWriteComplexType(WriteComplexType* record) override;
    void StartReadComplexType(ReadComplexType* record) override;
    void StopReadComplexType(ReadComplexType* record) override;
    void StartWritePair(WritePair* record) override;
    void StopWritePair(WritePair* record) override;
    void StartReadPair(ReadPair* record) override;
    void StopReadPair(ReadPair* record) override;
    void StartWriteArray(WriteArray* record, bool isComplex, char const* typeName) override;
    void StopWriteArray(WriteArray* record) override;
    void StartReadArray(ReadArray* record) override;
    void StopReadArray(ReadArray* record) override;
    void StartWriteReference(WriteReference* record, char const* typeName, char const* objectName) override;
    void StopWriteReference(WriteReference* record) override;
    void StartTryReadReference(TryReadReference* record) override;
    void StopTryReadReference(TryReadReference* record) override;

    // Always empty: readers fall back to the declared type.
    std::string ReadTypeName() override;
    bool HasValueToRead() const override { return HasUnparsedElements(); }
    // The pretty text.
    std::ostream& operator<<(std::ostream& out) const override;
    // The compact text as the XML part; no binary part.
    SmartPtr<SerialScatterGather> GetBinaryPackage() override;

    void resetToArray();
    void resetToObj();

    // Keyed form. The root in question must be an object (else the type error).
    void StartWriteVariantArrayToObj(std::string const& key);
    void WriteSignedIntToObj(std::string const& key, int value);
    void WriteStringToObj(std::string const& key, std::string const& value);
    bool hasRdValue(std::string const& key) const;
    // An absent member leaves the target unchanged.
    void ReadSignedIntFromObj(std::string const& key, int& value);
    void ReadStringFromObj(std::string const& key, std::string& value);
    // Pushes a cursor into the member's array; an absent member pushes nothing (do not stop then).
    void StartReadVariantArrayFromObj(std::string const& key);
    void StopReadVariantArrayFromObj();
    using Member = std::pair<std::string const, JsonValue>;
    Member const* findValue(JsonObject const& members, std::string const& key) const;
    // The member's array as compact text; an absent member raises std::out_of_range.
    std::string rdValueAsCompactString(std::string const& key) const;
    std::string asCompactString(std::string const& key) const;

    std::string asCompactString() const;
    std::string asPrettyString() const;

    bool HasUnparsedElements() const;
    bool HasUnparsedCommands() const { return HasUnparsedElements(); }

private:
    struct Cursor {
        JsonValue const* mArray;
        uint32_t mIndex;
    };

    JsonArray& innermostArray();
    void append(JsonValue value);
    void openArray();
    void closeArray();
    JsonValue const& next(JsonKind expected, bool realToo = false);
    void enter(int32_t* size);
    void leave();
    JsonValue const& keyedArray(JsonValue const& root, std::string const& key) const;

    // An open array of the write root. Found again from the root on each use, never kept as a
    // pointer: a keyed write grows the root object while an array inside it is open, and growing
    // moves the members.
    struct OpenArray {
        size_t mParent; // its container's position in mWriteStack, or cInRoot
        size_t mIndex; // its member or element index there, or cWholeRoot
    };
    static constexpr size_t cInRoot = SIZE_MAX;
    static constexpr size_t cWholeRoot = SIZE_MAX;

    JsonValue& openArrayValue(size_t position);

    // Held through pointers so that includers of this header need only the library's declarations.
    std::unique_ptr<JsonValue> mWriteRoot;
    std::unique_ptr<JsonValue> mReadRoot;
    std::vector<OpenArray> mWriteStack;
    std::vector<Cursor> mReadStack;
};

} // namespace sl
