// sl::Message: the abstract reader and writer of one serialized message, a sequence of commands
// (one per remote call) whose arguments are typed values. Scalars travel by one typed operation;
// bracketed structures (command, complex value, pair, array, reference) are opened and closed by
// scope records whose constructor calls the Start operation and whose destructor the Stop
// operation, so a bracket is closed also when an exception leaves the scope.
// Implemented by the XML form (XmlMessage) and the JSON form (JsonMessage). A message is used by
// one thread at a time.
//
// Failures differ by form, so a caller that reads peer data through Message& wraps the whole read
// in a catch of std::exception and then checks GetReadError(): either one means the message is
// bad and what was read from it is not to be used. A read that throws, or finds no value, leaves
// its target as it was (but XML's ReadDateTime(tm) clears it first).
//   XML form: reads and read brackets never throw. An unparsable text (also one nested deeper
//   than the XML layer's cap), a byte array beyond the appendix and an array announcing more
//   values than it holds are logged and recorded (sl_DataContentError). A read past the last
//   value is logged only; a value of another kind is read as far as its text allows ("abc" as a
//   number is 0). Opening a write bracket beyond XmlMessage::cMaxDepth throws std::length_error.
//   JSON form: a text that is not JSON (also one nested deeper than cMaxJsonDepth) and bytes that
//   are no zlib stream are logged and recorded. A read or read bracket of the wrong kind throws
//   std::runtime_error "value type is <actual> not <expected>", one past the end std::out_of_range,
//   one without an array to read (an object root, a text that was not JSON) std::logic_error.
//   Writing never fails. The keyed operations are JsonMessage's own (see there).
// Both forms record the first fault only, and keep it until the next reset or Initialize.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"

#include <ctime>
#include <iosfwd>
#include <string>

namespace hx {
class Region;
namespace mem {
class MemoryAtomList;
} // namespace mem
namespace time {
class DateTime;
} // namespace time
} // namespace hx

namespace sl {

class AddressLabel;
class SerialScatterGather;
class TypeRepository;

class Message : public hx::smart_ptr::Obj {
public:
    class WriteCommand;
    class ReadCommand;
    class WriteComplexType;
    class ReadComplexType;
    class WritePair;
    class ReadPair;
    class WriteArray;
    class ReadArray;
    class WriteReference;
    class TryReadReference;

    Message();
    ~Message() override;

    // Replaces the content by the message encoded in `text` and prepares it for reading.
    virtual void reset(std::string const& text) = 0;
    // Empties the message for writing; the destination label is dropped.
    virtual void Clear() = 0;

    // Write*: append one value at the write position; never fail.
    virtual void WriteBool(bool value) = 0;
    virtual void WriteSignedShort(short value) = 0;
    virtual void WriteUnsignedShort(unsigned short value) = 0;
    virtual void WriteSignedInt(int value) = 0;
    virtual void WriteUnsignedInt(unsigned int value) = 0;
    virtual void WriteSignedLong(long value) = 0;
    virtual void WriteUnsignedLong(unsigned long value) = 0;
    virtual void WriteFloat(float value) = 0;
    virtual void WriteDouble(double value) = 0;
    virtual void WriteString(std::string const& value) = 0;
    virtual void WriteBinary(hx::mem::MemoryAtomList const& value) = 0;
    virtual void WritePoint(hx::Point const& value) = 0;
    virtual void WriteRect(hx::Rect const& value) = 0;
    virtual void WriteRegion(hx::Region const& value) = 0;
    virtual void WriteDateTime(tm const& value) = 0;
    virtual void WriteDateTime(hx::time::DateTime const& value) = 0;

    // Read*: take the next value into `value` and move on; failures as the form's paragraph above
    // says (XML: logged or recorded; JSON: thrown, bytes recorded).
    virtual void ReadBool(bool& value) = 0;
    virtual void ReadSignedShort(short& value) = 0;
    virtual void ReadUnsignedShort(unsigned short& value) = 0;
    virtual void ReadSignedInt(int& value) = 0;
    virtual void ReadUnsignedInt(unsigned int& value) = 0;
    virtual void ReadSignedLong(long& value) = 0;
    virtual void ReadUnsignedLong(unsigned long& value) = 0;
    virtual void ReadFloat(float& value) = 0;
    virtual void ReadDouble(double& value) = 0;
    virtual void ReadString(std::string& value) = 0;
    virtual void ReadBinary(hx::mem::MemoryAtomList& value) = 0;
    virtual void ReadPoint(hx::Point& value) = 0;
    virtual void ReadRect(hx::Rect& value) = 0;
    virtual void ReadRegion(hx::Region& value) = 0;
    virtual void ReadDateTime(tm& value) = 0;
    virtual void ReadDateTime(hx::time::DateTime& value) = 0;

    // Start*/Stop*: called by the scope records below. StartRead* may throw as reads do (JSON) and
    // StartWrite* beyond the depth cap (XML); a Start that threw opened nothing, so its record's
    // Stop never runs. Stop* never throws: records close while an exception passes.
    virtual void StartWriteCommand(WriteCommand* record, AddressLabel const& label) = 0;
    virtual void StopWriteCommand(WriteCommand* record) = 0;
    virtual void StartReadCommand(ReadCommand* record) = 0;
    virtual void StopReadCommand(ReadCommand* record) = 0;
    virtual void StartWriteComplexType(WriteComplexType* record, char const* typeName) = 0;
    virtual void StopWriteComplexType(WriteComplexType* record) = 0;
    virtual void StartReadComplexType(ReadComplexType* record) = 0;
    virtual void StopReadComplexType(ReadComplexType* record) = 0;
    virtual void StartWritePair(WritePair* record) = 0;
    virtual void StopWritePair(WritePair* record) = 0;
    virtual void StartReadPair(ReadPair* record) = 0;
    virtual void StopReadPair(ReadPair* record) = 0;
    virtual void StartWriteArray(WriteArray* record, bool isComplex, char const* typeName) = 0;
    virtual void StopWriteArray(WriteArray* record) = 0;
    virtual void StartReadArray(ReadArray* record) = 0;
    virtual void StopReadArray(ReadArray* record) = 0;
    virtual void StartWriteReference(WriteReference* record, char const* typeName, char const* objectName) = 0;
    virtual void StopWriteReference(WriteReference* record) = 0;
    virtual void StartTryReadReference(TryReadReference* record) = 0;
    virtual void StopTryReadReference(TryReadReference* record) = 0;

    // The type name of the value at the read position, without moving.
    virtual std::string ReadTypeName() = 0;
    // Whether a value stands at the read position (readers of objects make nothing otherwise).
    virtual bool HasValueToRead() const = 0;
    // A readable dump of the whole message, for logs.
    virtual std::ostream& operator<<(std::ostream& out) const = 0;
    // The written message as a new container, ready for a channel.
    virtual SmartPtr<SerialScatterGather> GetBinaryPackage() = 0;
    // Whether a command was written since the message was last cleared.
    virtual bool HasWrittenCommands() const { return true; }

    void AssignTypeRepository(SmartPtr<TypeRepository> const& repository);
    SmartPtr<TypeRepository> const& getTypeRepository() const { return mTypeRepository; }

    // NoError, or why the message read so far is malformed (sl_DataContentError); see above.
    hx::ErrorID GetReadError() const { return mReadError; }

    // Destination of the command being written; not owned; null unless set for a labelled send.
    AddressLabel const* mAddressLabel = nullptr;
    SmartPtr<TypeRepository> mTypeRepository;

protected:
    // Geometry as both forms carry it: a complex value holding one simple array of integers (x, y;
    // or left, top, width, height per rectangle, an empty rectangle with width and height 0).
    void writePoint(hx::Point const& value, char const* complexName, char const* arrayName);
    void writeRect(hx::Rect const& value, char const* complexName, char const* arrayName);
    void writeRegion(hx::Region const& value, char const* complexName, char const* arrayName);
    void readPoint(hx::Point& value);
    void readRect(hx::Rect& value);
    void readRegion(hx::Region& value);

    void setReadError(hx::ErrorID error)
    {
        if (mReadError == hx::NoError)
            mReadError = error;
    }
    void clearReadError() { mReadError = hx::NoError; }

private:
    void writeRectFields(hx::Rect const& rect);

    hx::ErrorID mReadError = hx::NoError;
};

// Scope records. Each keeps a reference to its message; the constructor opens, the destructor
// closes. Records are made on the caller's stack and never copied.
class Message::WriteCommand {
public:
    WriteCommand(Message& message, AddressLabel const& label)
        : mMessage(message)
    {
        mMessage.StartWriteCommand(this, label);
    }
    WriteCommand(WriteCommand const&) = delete;
    WriteCommand& operator=(WriteCommand const&) = delete;
    ~WriteCommand() { mMessage.StopWriteCommand(this); }

    Message& mMessage;
};

class Message::ReadCommand {
public:
    explicit ReadCommand(Message& message)
        : mMessage(message)
    {
        mMessage.StartReadCommand(this);
    }
    ReadCommand(ReadCommand const&) = delete;
    ReadCommand& operator=(ReadCommand const&) = delete;
    ~ReadCommand() { mMessage.StopReadCommand(this); }

    Message& mMessage;
    void* mPosition = nullptr; // the reader's position of the command; opaque
    std::string mMethodName;
    std::string mObjectPath;
    bool mIsStatic = false;
    bool mIsValid = false;
    bool mHasArguments = false;
};

class Message::WriteComplexType {
public:
    WriteComplexType(Message& message, char const* typeName)
        : mMessage(message)
    {
        mMessage.StartWriteComplexType(this, typeName);
    }
    WriteComplexType(WriteComplexType const&) = delete;
    WriteComplexType& operator=(WriteComplexType const&) = delete;
    ~WriteComplexType() { mMessage.StopWriteComplexType(this); }

    Message& mMessage;
};

class Message::ReadComplexType {
public:
    explicit ReadComplexType(Message& message)
        : mMessage(message)
    {
        mMessage.StartReadComplexType(this);
    }
    ReadComplexType(ReadComplexType const&) = delete;
    ReadComplexType& operator=(ReadComplexType const&) = delete;
    ~ReadComplexType() { mMessage.StopReadComplexType(this); }

    Message& mMessage;
    void* mPosition = nullptr;
};

class Message::WritePair {
public:
    explicit WritePair(Message& message)
        : mMessage(message)
    {
        mMessage.StartWritePair(this);
    }
    WritePair(WritePair const&) = delete;
    WritePair& operator=(WritePair const&) = delete;
    ~WritePair() { mMessage.StopWritePair(this); }

    Message& mMessage;
};

class Message::ReadPair {
public:
    explicit ReadPair(Message& message)
        : mMessage(message)
    {
        mMessage.StartReadPair(this);
    }
    ReadPair(ReadPair const&) = delete;
    ReadPair& operator=(ReadPair const&) = delete;
    ~ReadPair() { mMessage.StopReadPair(this); }

    Message& mMessage;
};

class Message::WriteArray {
public:
    WriteArray(Message& message, bool isComplex, char const* typeName)
        : mMessage(message)
    {
        mMessage.StartWriteArray(this, isComplex, typeName);
    }
    WriteArray(WriteArray const&) = delete;
    WriteArray& operator=(WriteArray const&) = delete;
    ~WriteArray() { mMessage.StopWriteArray(this); }

    Message& mMessage;
};

class Message::ReadArray {
public:
    explicit ReadArray(Message& message)
        : mMessage(message)
    {
        mMessage.StartReadArray(this);
    }
    ReadArray(ReadArray const&) = delete;
    ReadArray& operator=(ReadArray const&) = delete;
    ~ReadArray() { mMessage.StopReadArray(this); }

    Message& mMessage;
    void* mPosition = nullptr;
    int32_t mSize = 0;
    bool mIsComplex = false;
};

class Message::WriteReference {
public:
    WriteReference(Message& message, char const* typeName, char const* objectName)
        : mMessage(message)
    {
        mMessage.StartWriteReference(this, typeName, objectName);
    }
    WriteReference(WriteReference const&) = delete;
    WriteReference& operator=(WriteReference const&) = delete;
    ~WriteReference() { mMessage.StopWriteReference(this); }

    Message& mMessage;
};

class Message::TryReadReference {
public:
    explicit TryReadReference(Message& message)
        : mMessage(message)
    {
        mMessage.StartTryReadReference(this);
    }
    TryReadReference(TryReadReference const&) = delete;
    TryReadReference& operator=(TryReadReference const&) = delete;
    ~TryReadReference() { mMessage.StopTryReadReference(this); }

    Message& mMessage;
    std::string mName;
};

} // namespace sl
