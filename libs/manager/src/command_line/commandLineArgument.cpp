#include "commandLineArgument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hx {

namespace {

std::string quotedValue(char const* value)
{
    return std::string("\"") + value + "\"";
}

} // namespace

// ---- base ----

commandLineArgument::commandLineArgument()
    : mHelpText("option")
{
}

commandLineArgument::commandLineArgument(std::string const& defaultText)
    : mHelpText("option")
    , mStrValue(defaultText)
    , mHasDefault(true)
{
}

commandLineArgument::commandLineArgument(float defaultValue)
    : mHelpText("option")
    , mFloatValue(defaultValue)
    , mHasDefault(true)
{
}

commandLineArgument::commandLineArgument(int64_t defaultValue)
    : mHelpText("option")
    , mIntValue(defaultValue)
    , mHasDefault(true)
{
}

commandLineArgument::~commandLineArgument() = default;

std::unique_ptr<commandLineArgument> commandLineArgument::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new commandLineArgument(*this));
}

bool commandLineArgument::parseArgument(char const*, int32_t position)
{
    mPosition = position;
    return false;
}

std::string const& commandLineArgument::getErrorText() const
{
    return mErrorText;
}

void commandLineArgument::setHelpText(std::string const& text)
{
    mHelpText = text;
}

std::string const& commandLineArgument::getHelpText() const
{
    return mHelpText;
}

int32_t commandLineArgument::getPosition() const
{
    return mPosition;
}

int32_t commandLineArgument::getType() const
{
    return 0;
}

std::string const& commandLineArgument::toStr()
{
    // Not `= "?"`: GCC 12 at -O3 reports a false overlap (-Wrestrict) in that literal's copy.
    mStrBuffer.assign(1, '?');
    return mStrBuffer;
}

// ---- integer ----

cLArgInteger::cLArgInteger()
{
    mHelpText = "int";
}

cLArgInteger::cLArgInteger(int64_t defaultValue)
    : commandLineArgument(defaultValue)
{
    mHelpText = "int";
}

cLArgInteger::cLArgInteger(int64_t defaultValue, int64_t upper, int64_t lower)
    : commandLineArgument(defaultValue)
    , mUpper(upper)
    , mLower(lower)
{
    mHelpText = "int";
    mHasRange = upper != lower;
}

std::unique_ptr<commandLineArgument> cLArgInteger::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new cLArgInteger(*this));
}

bool cLArgInteger::checkForZero(char const* text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (*text != '0')
            return false;
    return true;
}

bool cLArgInteger::parseArgument(char const* value, int32_t position)
{
    mPosition = position;
    char const* const v = value ? value : "";
    int base = 10;
    char const* digits = v;
    if (v[0] == '$') {
        base = 16;
        digits = v + 1;
    } else if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        digits = v + 2;
    } else if (v[0] == 'o' || v[0] == 'O') {
        base = 8;
        digits = v + 1;
    } else if ((v[0] == 'b' || v[0] == 'B') && v[1] == '\'') {
        base = 2;
        digits = v + 2;
    }
    // Read unsigned and taken as signed, so "-5" gives -5.
    mIntValue = static_cast<int64_t>(std::strtoull(digits, nullptr, base));
    if (mIntValue == 0 && !checkForZero(digits)) {
        mErrorText = "can't understand the argument " + quotedValue(v) + ", it should be an 32 bit integer";
        return false;
    }
    if (mHasRange && (mIntValue < mLower || mIntValue > mUpper)) {
        mErrorText = "the argument " + quotedValue(v) + " is out of range";
        return false;
    }
    return true;
}

std::string const& cLArgInteger::toStr()
{
    mStrBuffer = std::to_string(mIntValue);
    return mStrBuffer;
}

// ---- floating ----

cLArgFloat::cLArgFloat(float defaultValue, float upper, float lower)
    : mUpper(upper)
    , mLower(lower)
{
    mHelpText = "float";
    mFloatValue = defaultValue;
    mHasDefault = defaultValue != -1.0f;
    mHasRange = upper != lower;
}

cLArgFloat::cLArgFloat(float upper, float lower)
    : mUpper(upper)
    , mLower(lower)
{
    mHelpText = "float";
    mHasRange = true;
}

std::unique_ptr<commandLineArgument> cLArgFloat::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new cLArgFloat(*this));
}

bool cLArgFloat::checkForZero(char const* text)
{
    if (!text)
        return true;
    return text[std::strspn(text, "+-.0")] == '\0';
}

bool cLArgFloat::parseArgument(char const* value, int32_t position)
{
    mPosition = position;
    mFloatValue = 0.0f;
    char const* const v = value ? value : "";
    mFloatValue = std::strtof(v, nullptr);
    if (mFloatValue == 0.0f && !checkForZero(v)) {
        mErrorText = "can't understand the argument " + quotedValue(v) + ", it should be an floating point value";
        return false;
    }
    // Written so that NaN lies outside every range.
    if (mHasRange && !(mFloatValue >= mLower && mFloatValue <= mUpper)) {
        mErrorText = "the argument " + quotedValue(v) + " is out of range";
        return false;
    }
    return true;
}

std::string const& cLArgFloat::toStr()
{
    int const length = std::snprintf(nullptr, 0, "%f", static_cast<double>(mFloatValue));
    mStrBuffer.assign(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(mStrBuffer.data(), mStrBuffer.size(), "%f", static_cast<double>(mFloatValue));
    mStrBuffer.resize(static_cast<size_t>(length));
    return mStrBuffer;
}

// ---- enumeration ----

cLArgEnum::cLArgEnum(std::initializer_list<Pair> pairs)
{
    mHelpText = "enum";
    addPairs(pairs);
}

cLArgEnum::cLArgEnum(int64_t defaultValue, std::initializer_list<Pair> pairs)
    : cLArgInteger(defaultValue)
{
    mHelpText = "enum";
    addPairs(pairs);
}

void cLArgEnum::addPairs(std::initializer_list<Pair> pairs)
{
    for (auto const& pair : pairs) {
        if (!pair.name)
            break;
        addEnum(pair.name, pair.value);
    }
}

void cLArgEnum::addEnum(char const* name, int64_t value)
{
    mEnums.emplace_back(name ? name : "", value);
}

std::unique_ptr<commandLineArgument> cLArgEnum::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new cLArgEnum(*this));
}

bool cLArgEnum::parseArgument(char const* value, int32_t position)
{
    if (cLArgInteger::parseArgument(value, position))
        return true;
    char const* const v = value ? value : "";
    for (auto it = mEnums.rbegin(); it != mEnums.rend(); ++it) {
        if (it->mName == v) {
            mIntValue = it->mValue;
            return true;
        }
    }
    mErrorText = "can't understand the argument " + quotedValue(v) + ", it should be an integer or enum";
    return false;
}

std::string const& cLArgEnum::toStr()
{
    for (auto it = mEnums.rbegin(); it != mEnums.rend(); ++it) {
        if (it->mValue == mIntValue) {
            mStrBuffer = it->mName;
            return mStrBuffer;
        }
    }
    mStrBuffer = std::to_string(static_cast<uint64_t>(mIntValue));
    return mStrBuffer;
}

// ---- text, path, file ----

cLArgString::cLArgString()
{
    mHelpText = "string";
}

cLArgString::cLArgString(std::string const& defaultText)
    : commandLineArgument(defaultText)
{
    mHelpText = "string";
}

std::unique_ptr<commandLineArgument> cLArgString::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new cLArgString(*this));
}

bool cLArgString::parseArgument(char const* value, int32_t position)
{
    mPosition = position;
    mStrValue = value ? value : "";
    if (!mStrValue.empty() && mStrValue.back() == '"')
        mStrValue.pop_back();
    if (!mStrValue.empty() && mStrValue.front() == '"')
        mStrValue.erase(0, 1);
    return true;
}

std::string const& cLArgString::toStr()
{
    mStrBuffer = "\"" + mStrValue + "\"";
    return mStrBuffer;
}

cLArgPath::cLArgPath()
{
    mHelpText = "path";
}

cLArgPath::cLArgPath(std::string const& defaultText)
    : cLArgString(defaultText)
{
    mHelpText = "path";
}

std::unique_ptr<commandLineArgument> cLArgPath::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new cLArgPath(*this));
}

bool cLArgPath::parseArgument(char const* value, int32_t position)
{
    cLArgString::parseArgument(value, position);
    if (!mStrValue.empty() && mStrValue.back() != '/' && mStrValue.back() != '\\')
        mStrValue += '/';
    return true;
}

cLArgFile::cLArgFile(FILE_ACCESS access)
    : mAccess(access)
{
    mHelpText = "file";
}

std::unique_ptr<commandLineArgument> cLArgFile::getCopy() const
{
    return std::unique_ptr<commandLineArgument>(new cLArgFile(*this));
}

} // namespace hx
