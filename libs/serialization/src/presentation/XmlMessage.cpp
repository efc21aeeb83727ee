/*
 * Builds a message as an XML tree plus a binary appendix. The Write methods add values under
 * mCurrentParent, which the Start methods for commands, complex types and arrays move down and
 * their Stop methods move back up, so each Start needs its matching Stop in reverse order.
 * mValueCounts holds the number of values for each open level and supplies array sizes and
 * separators. Values of a simple array are joined in mInlineText and become the text of one
 * element. GetBinaryPackage finally prints the tree and attaches the appendix.
 */
#include "presentation/XmlMessage.h"

#include "Reflection.h"
#include "graphic/Region.h"
#include "presentation/AddressLabel.h"
#include "presentation/DateText.h"
#include "presentation/SerialScatterGather.h"
#include "time/DateTime.h"
#include "xml/RapidXml.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <ostream>
#include <stdexcept>

namespace sl {

namespace xml_schema2 {
// Nodes and attributes refer to these texts without copying them, so they must outlive every
// message.
char const* gCommandElement = "Cmd";
char const* gCommandReference = "ref";
char const* gCommandMethod = "foo";
char const* gCommandIsStatic = "isStatic";
char const* gArgument = "Val";
char const* gArgumentVal = "val";
char const* gArgumentType = "type";
char const* gArgumentTypeDefaultValue = "xs:int";
char const* gArgumentIsComplex = "isComplex";
char const* gArgumentIsDataReference = "isRef";
char const* gArgumentArraySize = "arraySize";
char const* gStringSeparator = "#quot;";
} // namespace xml_schema2

using namespace xml_schema2;

namespace {

char const cRootElement[] = "Msg";
char const cTrue[] = "true";
char const cIntArray[] = "sl:array[xs:int]";
char const cWrittenValueSeparator[] = ",";

// The geometry names come from their descriptions, looked up once.
char const* pointTypeName()
{
    // The pointer goes into documents without a copy, so the description's name must stay in place
    // after this first look-up.
    static char const* const name = RpcProperty<hx::Point>::getStaticTypeInfo()->GetXmlName_c_str();
    return name;
}
char const* rectTypeName()
{
    static char const* const name = RpcProperty<hx::Rect>::getStaticTypeInfo()->GetXmlName_c_str();
    return name;
}
char const* regionTypeName()
{
    static char const* const name = RpcProperty<hx::Region>::getStaticTypeInfo()->GetXmlName_c_str();
    return name;
}

// Keeps a flag set for a scope.
class FlagScope {
public:
    FlagScope(bool& flag, bool value)
        : mFlag(flag)
        , mOld(flag)
    {
        mFlag = value;
    }
    // Restores the old value on an exception too, so a failed write does not leave the flag
    // changed.
    ~FlagScope() { mFlag = mOld; }

private:
    bool& mFlag;
    bool mOld;
};

} // namespace

XmlMessage::XmlMessage()
{
    Clear();
}

XmlMessage::~XmlMessage() = default;

void XmlMessage::Clear()
{
    // Emptying the document ends the life of its nodes, so mRoot and mCurrentParent must be set
    // anew before anything is written.
    mDocument.emptyDocument();
    mRoot = mDocument.allocateNode(xml::NODE_ELEMENT, cRootElement, nullptr);
    mDocument.append(mRoot);
    mCurrentParent = mRoot;
    mAppendix.pop_front(mAppendix.size());
    mInlineReading = false;
    mInlineWriting = false;
    mInlinePosition = nullptr;
    mDepth = 0;
    mWrittenCommands = 0;
    std::fill(std::begin(mValueCounts), std::end(mValueCounts), 0);
    mReadPosition = {};
    mLastRead = {};
    mAddressLabel = nullptr;
    clearReadError();
}

// Writing

char const* XmlMessage::typeNameText(char const* typeName)
{
    // Without the copy the document keeps the caller's pointer, which must then stay valid until
    // the message is printed or cleared.
    return mCopyTypeNames ? mDocument.alloc(typeName, 0) : typeName;
}

// A null type name leaves the type attribute out, as the integer writers do for the default type
// xs:int.
xml::Node XmlMessage::newValue(char const* typeName)
{
    xml::Node value = mDocument.allocateNodeWithoutCopy(xml::NODE_ELEMENT, gArgument, nullptr);
    if (typeName)
        value.append(mDocument.allocateAttributeWithoutCopy(gArgumentType, typeName));
    mCurrentParent.append(value);
    return value;
}

// Outside a simple array the attribute keeps the text pointer, so callers pass a literal or text
// from the document's pool. Inside one the text is copied, and a separator precedes each value but
// the first: 1, 2 and 3 give "1,2,3".
void XmlMessage::scalar(char const* text, char const* typeName, char const* separator)
{
    if (mInlineWriting) {
        if (mValueCounts[mDepth] > 0)
            mInlineText += separator;
        mInlineText += text;
    } else {
        newValue(typeName).append(mDocument.allocateAttributeWithoutCopy(gArgumentVal, text));
    }
    ++mValueCounts[mDepth];
}

// Inside a simple array the decimal goes straight into the joined text (the same digits as
// xml::conv's), without a text in the document's pool.
template <class Integer> void XmlMessage::integer(Integer value, char const* typeName)
{
    if (!mInlineWriting) {
        scalar(xml::conv(mDocument, value), typeName, cWrittenValueSeparator);
        return;
    }
    if (mValueCounts[mDepth] > 0)
        mInlineText.push_back(cWrittenValueSeparator[0]);
    // The longest 64-bit decimal, -9223372036854775808, has 20 characters, so the conversion can't
    // run out of room.
    char digits[24];
    char* end = std::to_chars(digits, std::end(digits), value).ptr;
    mInlineText.append(digits, static_cast<size_t>(end - digits));
    ++mValueCounts[mDepth];
}

void XmlMessage::openLevel()
{
    // Checked before the depth changes, so a throw leaves the level as it was and mValueCounts is
    // not indexed beyond its end.
    if (mDepth + 1 >= cMaxDepth)
        throw std::length_error("message nested deeper than 31 brackets");
    ++mDepth;
    mValueCounts[mDepth] = 0;
}

void XmlMessage::closeLevel()
{
    if (mDepth > 0)
        --mDepth;
    // The closed level counts as one value of the level around it, whatever it contained.
    ++mValueCounts[mDepth];
}

void XmlMessage::WriteBool(bool value)
{
    scalar(value ? cTrue : "false", "xs:boolean", cWrittenValueSeparator);
}

void XmlMessage::WriteSignedShort(short value)
{
    integer(static_cast<int>(value), nullptr);
}

void XmlMessage::WriteUnsignedShort(unsigned short value)
{
    integer(static_cast<int>(value), nullptr);
}

void XmlMessage::WriteSignedInt(int value)
{
    integer(value, nullptr);
}

void XmlMessage::WriteUnsignedInt(unsigned int value)
{
    // Written as the signed value with the same bits: 4294967295 becomes -1. WriteUnsignedLong
    // does the same with 64 bits.
    integer(static_cast<int>(value), nullptr);
}

void XmlMessage::WriteSignedLong(long value)
{
    integer(static_cast<long long>(value), "xs:long");
}

void XmlMessage::WriteUnsignedLong(unsigned long value)
{
    integer(static_cast<long long>(value), "xs:long");
}

void XmlMessage::WriteFloat(float value)
{
    scalar(xml::conv(mDocument, value), "xs:float", cWrittenValueSeparator);
}

void XmlMessage::WriteDouble(double value)
{
    scalar(xml::conv(mDocument, value), "xs:double", cWrittenValueSeparator);
}

void XmlMessage::WriteString(std::string const& value)
{
    if (!mInlineWriting) {
        scalar(mDocument.alloc(value.c_str(), 0), "xs:string", gStringSeparator);
        return;
    }
    // Inside a simple array "#" and backslash are escaped, so that no separator hides in a value.
    char const* text = value.c_str();
    // Most strings need no escaping and skip the extra copy. Reading stops at the first zero byte,
    // so none reaches the joined text.
    if (!std::strpbrk(text, "#\\")) {
        scalar(text, "xs:string", gStringSeparator);
        return;
    }
    std::string escaped;
    for (char const* p = text; *p; ++p) {
        // A value a#b becomes a\#b, while the separator between two values keeps its bare "#".
        if (*p == '#' || *p == '\\')
            escaped += '\\';
        escaped += *p;
    }
    scalar(escaped.c_str(), "xs:string", gStringSeparator);
}

void XmlMessage::WriteBinary(hx::mem::MemoryAtomList const& value)
{
    // The XML holds only the byte count. Arrays of 3 and 5 bytes write the values 3 and 5 and add
    // 8 bytes to the appendix, to be split by those counts in writing order.
    integer(static_cast<unsigned int>(value.size()), "sl:byteArray");
    value.peek(mAppendix);
}

void XmlMessage::WriteDateTime(tm const& value)
{
    // The attribute keeps only a pointer, so the formatted text is first copied into the
    // document's pool.
    scalar(mDocument.alloc(dateTimeText(value).c_str(), 0), "xs:dateTime", cWrittenValueSeparator);
}

void XmlMessage::WriteDateTime(hx::time::DateTime const& value)
{
    scalar(mDocument.alloc(value.ToISO8601(false).c_str(), 0), "xs:dateTime", cWrittenValueSeparator);
}

void XmlMessage::WritePoint(hx::Point const& value)
{
    // The names passed here are kept for the whole process, so typeNameText need not copy them
    // while this value is written.
    FlagScope referenced(mCopyTypeNames, false);
    writePoint(value, pointTypeName(), cIntArray);
}

void XmlMessage::WriteRect(hx::Rect const& value)
{
    FlagScope referenced(mCopyTypeNames, false);
    writeRect(value, rectTypeName(), cIntArray);
}

void XmlMessage::WriteRegion(hx::Region const& value)
{
    FlagScope referenced(mCopyTypeNames, false);
    writeRegion(value, regionTypeName(), cIntArray);
}

void XmlMessage::StartWriteCommand(WriteCommand*, AddressLabel const& label)
{
    ++mWrittenCommands;
    // Opened before the node is made, so nesting that is too deep throws without leaving a partial
    // command in the tree.
    openLevel();
    xml::Node command = mDocument.allocateNodeWithoutCopy(xml::NODE_ELEMENT, gCommandElement, nullptr);
    command.append(mDocument.allocateAttributeWithoutCopy(gCommandReference, mDocument.alloc(label.mPath.c_str(), 0)));
    command.append(mDocument.allocateAttributeWithoutCopy(gCommandMethod, mDocument.alloc(label.mMethod.c_str(), 0)));
    if (label.mStaticCall)
        command.append(mDocument.allocateAttributeWithoutCopy(gCommandIsStatic, cTrue));
    mCurrentParent.append(command);
    // Values written from here on become children of the command, until StopWriteCommand goes back
    // to its parent.
    mCurrentParent = command;
}

void XmlMessage::StopWriteCommand(WriteCommand*)
{
    mCurrentParent = mCurrentParent.parent();
    closeLevel();
}

void XmlMessage::StartWriteComplexType(WriteComplexType*, char const* typeName)
{
    openLevel();
    xml::Node value = newValue(typeNameText(typeName));
    value.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsComplex, cTrue));
    mCurrentParent = value;
}

void XmlMessage::StopWriteComplexType(WriteComplexType*)
{
    mCurrentParent = mCurrentParent.parent();
    closeLevel();
}

void XmlMessage::StartWritePair(WritePair*)
{
    // A pair has no element of its own: both halves land under the current parent and the level
    // makes them count as one. Two pairs in a complex array give four elements but arraySize 2.
    openLevel();
}

void XmlMessage::StopWritePair(WritePair*)
{
    closeLevel();
}

void XmlMessage::StartWriteArray(WriteArray*, bool isComplex, char const* typeName)
{
    openLevel();
    mCurrentParent = newValue(typeNameText(typeName));
    if (!isComplex) {
        // A single flag, not a stack: StopWriteArray clears it whatever was set before, so a
        // simple array may hold only plain values, no further array.
        mInlineWriting = true;
        mInlineText.clear();
        mInlineText.reserve(64);
    }
}

void XmlMessage::StopWriteArray(WriteArray*)
{
    int32_t count = mValueCounts[mDepth];
    // One element is the unmarked case. An empty array does get the attribute, with the value 0.
    if (count != 1)
        mCurrentParent.append(mDocument.allocateAttributeWithoutCopy(gArgumentArraySize, xml::conv(mDocument, count)));
    if (mInlineWriting) {
        // The joined text holds no zero byte: its length is known, the pool copy is not measured.
        size_t length = mInlineText.size();
        char const* text = mDocument.alloc(mInlineText.c_str(), length + 1);
        // The node refers to the pool copy, which is why mInlineText can be cleared and used again
        // for the next array.
        if (text && !mCurrentParent.empty())
            mCurrentParent.raw()->value(text, length);
        mInlineText.clear();
    } else {
        mCurrentParent.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsComplex, cTrue));
    }
    mCurrentParent = mCurrentParent.parent();
    closeLevel();
    // Cleared only after the text was stored, since the branch above depends on it.
    mInlineWriting = false;
}

void XmlMessage::StartWriteReference(WriteReference*, char const* typeName, char const* objectName)
{
    openLevel();
    // The reference stands where a value of its type would; it holds no content.
    bool defaultType = !typeName || std::strcmp(typeName, gArgumentTypeDefaultValue) == 0;
    xml::Node value = mDocument.allocateNodeWithoutCopy(xml::NODE_ELEMENT, gArgument, nullptr);
    if (!defaultType)
        value.append(mDocument.allocateAttributeWithoutCopy(gArgumentType, typeNameText(typeName)));
    value.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsComplex, cTrue));
    value.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsDataReference, cTrue));
    // Copied: callers may pass a name that does not outlive the message.
    value.append(mDocument.allocateAttributeWithoutCopy(gArgumentVal, mDocument.alloc(objectName, 0)));
    // mCurrentParent stays where it is, as a reference has no children; StopWriteReference
    // therefore closes the level without moving up.
    mCurrentParent.append(value);
}

void XmlMessage::StopWriteReference(WriteReference*)
{
    closeLevel();
}

SmartPtr<SerialScatterGather> XmlMessage::GetBinaryPackage()
{
    SmartPtr<SerialScatterGather> package(new SerialScatterGather());
    size_t const bound = mDocument.printedBound();
    // The print buffer only grows and is kept between calls, so a message that is cleared and
    // filled again seldom allocates. Its bytes start unset because printing overwrites the part
    // that is used.
    if (bound > mPrintRoomSize) {
        mPrintRoom = std::make_unique_for_overwrite<char[]>(bound);
        mPrintRoomSize = bound;
    }
    // The bound is an upper limit; the returned end gives the real length of the text.
    char const* end = mDocument.print(mPrintRoom.get(), true);
    package->mXmlPart.push_back(mPrintRoom.get(), static_cast<unsigned>(end - mPrintRoom.get()));
    package->push_back(mAppendix);
    return package;
}

// As a member it takes the message on the left and the stream on the right. Of the appendix it
// shows the size, not the bytes.
std::ostream& XmlMessage::operator<<(std::ostream& out) const
{
    mDocument.print(out, true);
    if (mAppendix.size() != 0)
        out << "binary appendix size: " << mAppendix.size();
    return out;
}

} // namespace sl
