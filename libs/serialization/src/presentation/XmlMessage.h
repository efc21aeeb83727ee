// sl::XmlMessage: the XML form of the message interface, the form of every remote call between RPC
// servers, of value snapshots and of object comparison. A message has two parts: an XML text
// (root "Msg", one "Cmd" element per command, one "Val" element per value) holding the structure
// and every scalar, and a binary appendix holding the bytes of all byte arrays in writing order.
// Writing appends elements under a current parent; reading walks the parsed tree with a read
// position. The element and attribute names are the process-wide texts of sl::xml_schema2.
//
// One thread at a time (the serialization context keeps messages per thread). Reads never throw; a
// malformed message (unparsable text, a bad byte count, an array that announces more values than
// it holds) is logged once and marked in GetReadError(); a read past the last value is logged and
// leaves its target alone, unmarked. The full contract of both forms is in Message.h.
#pragma once

#include "mem/MemoryAtomList.h"
#include "presentation/Message.h"
#include "xml/XmlDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

namespace xml_schema2 {
extern char const* gCommandElement;
extern char const* gCommandReference;
extern char const* gCommandMethod;
extern char const* gCommandIsStatic;
extern char const* gArgument;
extern char const* gArgumentVal;
extern char const* gArgumentType;
extern char const* gArgumentTypeDefaultValue;
extern char const* gArgumentIsComplex;
extern char const* gArgumentIsDataReference;
extern char const* gArgumentArraySize;
extern char const* gStringSeparator;
} // namespace xml_schema2

class XmlMessage : public Message {
public:
    // Depths 0 (commands) to cMaxDepth - 1: at most 31 brackets open at once, the command's included.
    static constexpr int cMaxDepth = 32;

    XmlMessage();
    ~XmlMessage() override;

    void reset(std::string const& text) override;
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

    // Opening a bracket beyond cMaxDepth throws std::length_error (nothing is opened then).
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

    std::string ReadTypeName() override;
    bool HasValueToRead() const override;
    std::ostream& operator<<(std::ostream& out) const override;
    // The printed (indented) document and the appendix, which moves into the container.
    SmartPtr<SerialScatterGather> GetBinaryPackage() override;

    virtual void Initialize(SerialScatterGather const& container, SmartPtr<TypeRepository> const& repository);
    virtual void Initialize(hx::mem::MemoryAtomList const& xmlPart, hx::mem::MemoryAtomList const& binaryPart,
        SmartPtr<TypeRepository> const& repository);
    // Parses the zero-terminated text and takes a shared copy of the binary part.
    void Initialize(char const* text, hx::mem::MemoryAtomList const& binaryPart);

    // The read position stands on a further command.
    bool HasUnparsedCommands() const;
    // The bytes of the appendix not read yet; SkipBinary leaves only the last `unread` of them
    // (all when fewer are left), as they were when a command that reads them began.
    uint32_t GetUnreadBinarySize() const { return mAppendix.size(); }
    void SkipBinary(uint32_t unread);
    // Drops what the byte arrays of `command` hold and its reading did not take, `unread` being the
    // appendix's unread bytes when it began: what is left belongs to the commands after it, whether
    // this one ran, failed or read less than it carries. The counts are those of its "Val"
    // elements (a negative or unreadable count is no bytes), the drop at most what is left.
    void DropCommandBinary(ReadCommand const& command, uint32_t unread);
    bool HasWrittenCommands() const override { return mWrittenCommands > 0; }

private:
    // Writing
    void scalar(char const* text, char const* typeName, char const* separator);
    template <class Integer> void integer(Integer value, char const* typeName);
    xml::Node newValue(char const* typeName);
    char const* typeNameText(char const* typeName);
    void openLevel();
    void closeLevel();

    // Reading
    // Parses the text in place (it is the message's own copy) and prepares reading; false when the
    // text cannot be parsed (the caller logs it: the parser has changed the copy).
    bool initializeFrom(char* text, hx::mem::MemoryAtomList const& binaryPart);
    void logUnparsable(std::string_view text);
    char const* readScalar(char const* separator);
    template <class Integer> bool readInteger(Integer& value);
    char const* nextInline(char const* separator);
    void logMissingValue();
    int32_t availableValues(xml::Node array, bool isComplex) const;

    bool mCopyTypeNames = true;
    xml::Document mDocument;
    xml::Node mRoot;
    xml::Node mCurrentParent;
    hx::mem::MemoryAtomList mAppendix;
    xml::Node mReadPosition;
    xml::Node mLastRead;
    int32_t mValueCounts[cMaxDepth] = {};
    int32_t mDepth = 0;
    int32_t mWrittenCommands = 0;
    bool mInlineWriting = false;
    std::string mInlineText;
    bool mInlineReading = false;
    char const* mInlinePosition = nullptr;
    std::string mInlineValue;
    std::string mInlineSource;
    // The received text, parsed in place; and the room the package text is printed into (never
    // zero-filled). Both keep their room.
    std::vector<char> mText;
    std::unique_ptr<char[]> mPrintRoom;
    size_t mPrintRoomSize = 0;
};

} // namespace sl
