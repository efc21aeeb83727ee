#include "presentation/XmlMessage.h"

#include "FullLog.h"
#include "graphic/Region.h"
#include "presentation/DateText.h"
#include "presentation/LogText.h"
#include "presentation/SerialScatterGather.h"
#include "time/DateTime.h"
#include "xml/RapidXml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

namespace sl {

using namespace xml_schema2;

namespace {

using RxNode = rapidxml::xml_node<char>;

char const cReadValueSeparator[] = ",";
char const cByteArrayType[] = "sl:byteArray";

bool startsTrue(char const* text)
{
    return text && std::strchr("1TYty", text[0]) && text[0] != 0;
}

bool isNamed(xml::Node node, char const* name)
{
    return !node.empty() && std::strcmp(node.name(), name) == 0;
}

xml::Node nodeOf(void* position)
{
    return xml::Node(static_cast<RxNode*>(position));
}

// Where the separator starts in `text`, honouring backslash escapes when the separator begins with
// '#' or a backslash; null when there is none.
char const* findSeparator(char const* text, char const* separator)
{
    char first = separator[0];
    if (first != '#' && first != '\\')
        return separator[1] ? std::strstr(text, separator) : std::strchr(text, first);
    size_t rest = std::strlen(separator) - 1;
    char const stops[] = { '\\', first, 0 };
    for (char const* p = std::strpbrk(text, stops); p; p = std::strpbrk(p, stops)) {
        if (*p == '\\') {
            if (!*++p)
                return nullptr;
            ++p;
        } else if (std::strncmp(p + 1, separator + 1, rest) == 0) {
            return p;
        } else {
            ++p;
        }
    }
    return nullptr;
}

// The bytes of a count as ReadBinary takes it: a plain decimal from 0 on; anything else none.
uint64_t byteArrayCount(char const* text, size_t length)
{
    uint32_t count = 0;
    auto const [end, error] = std::from_chars(text, text + length, count);
    return error == std::errc() && end == text + length ? count : 0;
}

// The bytes the byte arrays below `node` announce: single ones by their "val", and the elements of
// simple arrays of byte arrays by the counts in their text.
uint64_t announcedBinary(xml::Node node)
{
    static std::string const simpleArray = std::string("sl:array[") + cByteArrayType + "]";
    uint64_t total = 0;
    for (xml::Node value = node.child(); !value.empty(); value = value.next()) {
        if (!isNamed(value, gArgument))
            continue;
        char const* type = value.attribute(gArgumentType).defValue("");
        if (std::strcmp(type, cByteArrayType) == 0) {
            rapidxml::xml_attribute<char> const* val = value.attribute(gArgumentVal).raw();
            total += val ? byteArrayCount(val->value(), val->value_size()) : 0;
        } else if (simpleArray == type && std::strcmp(value.attribute(gArgumentIsComplex).defValue(""), "true") != 0) {
            // Its text as StartReadArray joins it.
            std::string text = value.value();
            for (xml::Node part = value.child(); !part.empty(); part = part.next())
                if (part.type() == xml::NODE_CDATA)
                    text += part.value();
            for (size_t start = 0; start <= text.size();) {
                size_t const end = std::min(text.find(cReadValueSeparator[0], start), text.size());
                total += byteArrayCount(text.data() + start, end - start);
                start = end + 1;
            }
        } else {
            total += announcedBinary(value);
        }
    }
    return total;
}

} // namespace

bool XmlMessage::initializeFrom(char* text, hx::mem::MemoryAtomList const& binaryPart)
{
    clearReadError();
    bool parsed = mDocument.parseWithoutCopy(text) == 0;
    if (!parsed)
        setReadError(hx::sl_DataContentError);
    mDepth = 0;
    mValueCounts[0] = 0;
    mInlineWriting = false;
    mInlineReading = false;
    mInlinePosition = nullptr;
    mAppendix.pop_front(mAppendix.size());
    binaryPart.peek(mAppendix);
    xml::Node root = mDocument.child("Msg");
    mRoot = root.empty() ? xml::Node(mDocument) : root;
    mCurrentParent = mRoot;
    mReadPosition = mRoot.child();
    mLastRead = {};
    mAddressLabel = nullptr;
    return parsed;
}

void XmlMessage::logUnparsable(std::string_view text)
{
    HX_LOG(LogError) << "Could not parse " << textForLog(text) << std::endl;
}

void XmlMessage::Initialize(char const* text, hx::mem::MemoryAtomList const& binaryPart)
{
    size_t length = std::strlen(text);
    mText.assign(text, text + length + 1);
    if (!initializeFrom(mText.data(), binaryPart))
        logUnparsable(std::string_view(text, length));
}

void XmlMessage::Initialize(hx::mem::MemoryAtomList const& xmlPart, hx::mem::MemoryAtomList const& binaryPart,
    SmartPtr<TypeRepository> const& repository)
{
    mText.resize(size_t(xmlPart.size()) + 1);
    xmlPart.copy(mText.data());
    mText.back() = 0;
    if (!initializeFrom(mText.data(), binaryPart)) {
        std::string received;
        xmlPart.peek(received);
        logUnparsable(received.c_str());
    }
    AssignTypeRepository(repository);
}

void XmlMessage::Initialize(SerialScatterGather const& container, SmartPtr<TypeRepository> const& repository)
{
    Initialize(container.mXmlPart, container, repository);
}

void XmlMessage::reset(std::string const& text)
{
    Initialize(text.c_str(), hx::mem::MemoryAtomList());
}

bool XmlMessage::HasValueToRead() const
{
    return mInlineReading ? mInlinePosition != nullptr : !mReadPosition.empty();
}

bool XmlMessage::HasUnparsedCommands() const
{
    return isNamed(mReadPosition, gCommandElement);
}

void XmlMessage::SkipBinary(uint32_t unread)
{
    if (mAppendix.size() > unread)
        mAppendix.pop_front(mAppendix.size() - unread);
}

void XmlMessage::DropCommandBinary(ReadCommand const& command, uint32_t unread)
{
    if (!command.mIsValid)
        return;
    uint64_t const own = std::min<uint64_t>(announcedBinary(nodeOf(command.mPosition)), unread);
    SkipBinary(unread - uint32_t(own));
}

std::string XmlMessage::ReadTypeName()
{
    if (mReadPosition.empty())
        return {};
    return mReadPosition.attribute(gArgumentType).defValue(gArgumentTypeDefaultValue);
}

// Scalars

char const* XmlMessage::nextInline(char const* separator)
{
    if (!mInlinePosition)
        return nullptr;
    char const* end = findSeparator(mInlinePosition, separator);
    if (end) {
        mInlineValue.assign(mInlinePosition, end);
        mInlinePosition = end + std::strlen(separator);
    } else {
        mInlineValue.assign(mInlinePosition);
        mInlinePosition = nullptr;
    }
    return mInlineValue.c_str();
}

void XmlMessage::logMissingValue()
{
    std::ostringstream message;
    *this << message;
    std::ostringstream last;
    mLastRead.print(last, true);
    HX_LOG(LogError) << "could not read value within document: " << textForLog(message.str()) << std::endl;
    HX_LOG(LogError) << "Last Node: " << textForLog(last.str()) << std::endl;
}

char const* XmlMessage::readScalar(char const* separator)
{
    if (mInlineReading)
        return nextInline(separator);
    if (mReadPosition.empty()) {
        logMissingValue();
        return nullptr;
    }
    char const* text = mReadPosition.attribute(gArgumentVal).defValue("");
    mLastRead = mReadPosition;
    mReadPosition = mReadPosition.next();
    return text;
}

// The next value read as xml::conv reads its text. A plain decimal is read where it stands (its
// length is known); any other text goes through conv on its own zero-terminated copy.
template <class Integer> bool XmlMessage::readInteger(Integer& value)
{
    char const* text;
    size_t length;
    if (mInlineReading) {
        if (!mInlinePosition)
            return false;
        // Numbers are a few characters: a plain loop finds the separator sooner than a call.
        text = mInlinePosition;
        char const* end = text;
        while (*end && *end != cReadValueSeparator[0])
            ++end;
        length = size_t(end - text);
        mInlinePosition = *end ? end + 1 : nullptr;
    } else {
        if (mReadPosition.empty()) {
            logMissingValue();
            return false;
        }
        rapidxml::xml_attribute<char> const* val = mReadPosition.attribute(gArgumentVal).raw();
        text = val ? val->value() : "";
        length = val ? val->value_size() : 0;
        mLastRead = mReadPosition;
        mReadPosition = mReadPosition.next();
    }
    if (xml::plainDecimal(text, length, value))
        return true;
    if (mInlineReading) {
        mInlineValue.assign(text, length);
        text = mInlineValue.c_str();
    }
    xml::conv(text, value);
    return true;
}

void XmlMessage::ReadBool(bool& value)
{
    if (char const* text = readScalar(cReadValueSeparator))
        value = startsTrue(text);
}

void XmlMessage::ReadSignedShort(short& value)
{
    if (int wide = 0; readInteger(wide))
        value = static_cast<short>(wide);
}

void XmlMessage::ReadUnsignedShort(unsigned short& value)
{
    if (unsigned int wide = 0; readInteger(wide))
        value = static_cast<unsigned short>(wide);
}

void XmlMessage::ReadSignedInt(int& value)
{
    readInteger(value);
}

void XmlMessage::ReadUnsignedInt(unsigned int& value)
{
    readInteger(value);
}

void XmlMessage::ReadSignedLong(long& value)
{
    if (long long wide = 0; readInteger(wide))
        value = static_cast<long>(wide);
}

void XmlMessage::ReadUnsignedLong(unsigned long& value)
{
    if (unsigned long long wide = 0; readInteger(wide))
        value = static_cast<unsigned long>(wide);
}

void XmlMessage::ReadFloat(float& value)
{
    if (char const* text = readScalar(cReadValueSeparator))
        xml::conv(text, value);
}

void XmlMessage::ReadDouble(double& value)
{
    if (char const* text = readScalar(cReadValueSeparator))
        xml::conv(text, value);
}

void XmlMessage::ReadString(std::string& value)
{
    bool inline_ = mInlineReading;
    char const* text = readScalar(gStringSeparator);
    if (!text)
        return;
    if (!inline_ || !std::strchr(text, '\\')) {
        value = text;
        return;
    }
    value.clear();
    for (char const* p = text; *p; ++p) {
        if (*p == '\\' && p[1])
            ++p;
        value += *p;
    }
}

void XmlMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
    int count = 0;
    if (!readInteger(count))
        return;
    if (count < 0 || static_cast<uint64_t>(count) > mAppendix.size()) {
        HX_LOG(LogError) << "byte array of " << count << " bytes, but the appendix holds " << mAppendix.size()
                         << std::endl;
        setReadError(hx::sl_DataContentError);
        return;
    }
    value.pop_front(value.size());
    mAppendix.pop_front(value, static_cast<unsigned>(count));
}

void XmlMessage::ReadDateTime(tm& value)
{
    value = tm {};
    if (char const* text = readScalar(cReadValueSeparator))
        dateTimeFromText(text, value);
}

void XmlMessage::ReadDateTime(hx::time::DateTime& value)
{
    if (char const* text = readScalar(cReadValueSeparator)) {
        bool ok = false;
        value = hx::time::DateTime::FromISO8601(text, ok, true);
    }
}

void XmlMessage::ReadPoint(hx::Point& value)
{
    readPoint(value);
}

void XmlMessage::ReadRect(hx::Rect& value)
{
    readRect(value);
}

void XmlMessage::ReadRegion(hx::Region& value)
{
    readRegion(value);
}

// Brackets

void XmlMessage::StartReadCommand(ReadCommand* record)
{
    record->mIsStatic = false;
    record->mIsValid = true;
    if (!isNamed(mReadPosition, gCommandElement)) {
        record->mIsValid = false;
        return;
    }
    record->mHasArguments = mReadPosition.hasChildren();
    if (xml::Attribute method = mReadPosition.attribute(gCommandMethod); !method.empty())
        record->mMethodName = method.value();
    if (xml::Attribute path = mReadPosition.attribute(gCommandReference); !path.empty())
        record->mObjectPath = path.value();
    xml::Attribute isStatic = mReadPosition.attribute(gCommandIsStatic);
    record->mIsStatic = !isStatic.empty() && std::strcmp(isStatic.value(), "true") == 0;
    record->mPosition = mReadPosition.raw();
    mReadPosition = mReadPosition.child();
}

void XmlMessage::StopReadCommand(ReadCommand* record)
{
    xml::Node command = nodeOf(record->mPosition);
    mLastRead = command;
    mReadPosition = command.next();
}

void XmlMessage::StartReadComplexType(ReadComplexType* record)
{
    record->mPosition = mReadPosition.raw();
    if (!mReadPosition.empty())
        mReadPosition = mReadPosition.child();
}

void XmlMessage::StopReadComplexType(ReadComplexType* record)
{
    xml::Node value = nodeOf(record->mPosition);
    mLastRead = value;
    mReadPosition = value.next();
}

void XmlMessage::StartReadPair(ReadPair*)
{
}

void XmlMessage::StopReadPair(ReadPair*)
{
}

// An upper bound of the values an array element holds: its children (a complex array), or one more
// than the separators in its text, counted for both separators since the element type is not known.
int32_t XmlMessage::availableValues(xml::Node array, bool isComplex) const
{
    if (isComplex)
        return array.childrenCount();
    if (!mInlinePosition)
        return 0;
    // Every comma; and the string separators that no backslash escapes.
    char const* text = mInlinePosition;
    auto commas = static_cast<int32_t>(1 + std::count(text, text + std::strlen(text), cReadValueSeparator[0]));
    int32_t strings = 1;
    size_t length = std::strlen(gStringSeparator);
    for (char const* p = findSeparator(text, gStringSeparator); p; p = findSeparator(p + length, gStringSeparator))
        ++strings;
    return std::max(commas, strings);
}

void XmlMessage::StartReadArray(ReadArray* record)
{
    xml::Node array = mReadPosition;
    record->mPosition = array.raw();
    if (array.empty()) {
        record->mSize = 0;
        record->mIsComplex = false;
        return;
    }
    bool isComplex = std::strcmp(array.attribute(gArgumentIsComplex).defValue(""), "true") == 0;
    if (!isComplex) {
        mInlineReading = true;
        mInlinePosition = array.value();
        if (array.hasChildren()) {
            mInlineSource = array.value();
            for (xml::Node part = array.child(); !part.empty(); part = part.next())
                if (part.type() == xml::NODE_CDATA)
                    mInlineSource += part.value();
            mInlinePosition = mInlineSource.c_str();
        }
    }
    record->mIsComplex = isComplex;
    record->mSize = 1;
    if (xml::Attribute size = array.attribute(gArgumentArraySize); !size.empty())
        xml::conv(size.value(), record->mSize);
    int32_t available = availableValues(array, isComplex);
    if (record->mSize < 0 || record->mSize > available) {
        HX_LOG(LogError) << "array announces " << record->mSize << " values but holds at most " << available
                         << std::endl;
        setReadError(hx::sl_DataContentError);
        record->mSize = std::clamp(record->mSize, 0, available);
    }
    mReadPosition = array.child();
}

void XmlMessage::StopReadArray(ReadArray* record)
{
    xml::Node array = nodeOf(record->mPosition);
    mReadPosition = array.next();
    mLastRead = array;
    mInlineReading = false;
    mInlinePosition = nullptr;
}

void XmlMessage::StartTryReadReference(TryReadReference* record)
{
    if (mReadPosition.empty())
        return;
    xml::Attribute isRef = mReadPosition.attribute(gArgumentIsDataReference);
    xml::Attribute name = mReadPosition.attribute(gArgumentVal);
    if (!isRef.empty() && startsTrue(isRef.value()) && !name.empty())
        record->mName = name.value();
}

void XmlMessage::StopTryReadReference(TryReadReference* record)
{
    if (record->mName.empty() || mReadPosition.empty())
        return;
    mLastRead = mReadPosition;
    mReadPosition = mReadPosition.next();
}

} // namespace sl
