// Typed value slots of command-line options. A declared option holds up to sixteen slots; each
// knows its kind of value, may carry a default (which makes it optional) and a range, converts one
// command-line value, explains a refusal in its error text and renders itself for the help.
// hx::clPtr owns one slot and copies it deeply, so an accepted occurrence never shares a slot with
// its declaration. Slots are plain values guarded by the parser that holds them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace hx {

// How the include built-in opens its file; stored and copied, given no meaning by the slot.
enum FILE_ACCESS : int32_t {
    FA_READ = 0,
};

class commandLineArgument {
public:
    commandLineArgument();
    explicit commandLineArgument(std::string const& defaultText);
    explicit commandLineArgument(float defaultValue);
    explicit commandLineArgument(int64_t defaultValue);
    virtual ~commandLineArgument();

    // A new slot of the same kind with the same content.
    virtual std::unique_ptr<commandLineArgument> getCopy() const;
    // Stores the position and converts the value; false (with an error text) when refused.
    virtual bool parseArgument(char const* value, int32_t position);
    virtual std::string const& getErrorText() const;
    virtual void setHelpText(std::string const& text);
    // The kind's name shown in the help between "<" and ">".
    virtual std::string const& getHelpText() const;
    virtual int32_t getPosition() const;
    // 0 base, 1 integer and enumeration, 2 floating, 3 text, path and file.
    virtual int32_t getType() const;
    // The value as text, kept in the slot until the next call.
    virtual std::string const& toStr();

    std::string const& strValue() const { return mStrValue; }
    int64_t intValue() const { return mIntValue; }
    float floatValue() const { return mFloatValue; }
    bool hasDefault() const { return mHasDefault; }
    bool hasRange() const { return mHasRange; }

protected:
    commandLineArgument(commandLineArgument const&) = default;
    commandLineArgument& operator=(commandLineArgument const&) = default;

    std::string mErrorText;
    std::string mHelpText;
    std::string mStrValue;
    std::string mStrBuffer;
    int64_t mIntValue = 0;
    float mFloatValue = 0.0f;
    int32_t mPosition = 0;
    bool mHasDefault = false;
    bool mHasRange = false;
};

class cLArgInteger : public commandLineArgument {
public:
    cLArgInteger();
    explicit cLArgInteger(int64_t defaultValue);
    // A range from lower to upper (both included) when they differ.
    cLArgInteger(int64_t defaultValue, int64_t upper, int64_t lower);

    std::unique_ptr<commandLineArgument> getCopy() const override;
    // "$ff", "0x1F", "o17", "b'101" or decimal; read like strtoul, trailing characters ignored.
    bool parseArgument(char const* value, int32_t position) override;
    int32_t getType() const override { return 1; }
    std::string const& toStr() override;

    // True for null or a text made only of "0" (the empty text included).
    static bool checkForZero(char const* text);

protected:
    cLArgInteger(cLArgInteger const&) = default;

    int64_t mUpper = 0;
    int64_t mLower = 0;
};

class cLArgFloat : public commandLineArgument {
public:
    // A default of exactly -1.0 means none; a range when upper and lower differ.
    cLArgFloat(float defaultValue, float upper, float lower);
    // No default, always a range.
    cLArgFloat(float upper, float lower);

    std::unique_ptr<commandLineArgument> getCopy() const override;
    bool parseArgument(char const* value, int32_t position) override;
    int32_t getType() const override { return 2; }
    std::string const& toStr() override;

    // True for null or a text made only of "+", "-", "." and "0".
    static bool checkForZero(char const* text);

protected:
    cLArgFloat(cLArgFloat const&) = default;

    float mUpper = 0.0f;
    float mLower = 0.0f;
};

// One named value of an enumeration slot.
class EnumList {
public:
    EnumList(std::string name, int64_t value)
        : mName(std::move(name))
        , mValue(value)
    {
    }
    virtual ~EnumList() = default;
    EnumList(EnumList const&) = default;
    EnumList& operator=(EnumList const&) = default;

    std::string mName;
    int64_t mValue;
};

class cLArgEnum : public cLArgInteger {
public:
    struct Pair {
        char const* name;
        int64_t value;
    };
    // The pairs up to the first with a null name.
    explicit cLArgEnum(std::initializer_list<Pair> pairs);
    cLArgEnum(int64_t defaultValue, std::initializer_list<Pair> pairs);

    void addEnum(char const* name, int64_t value);

    std::unique_ptr<commandLineArgument> getCopy() const override;
    // Any number, or a name (the one added last wins).
    bool parseArgument(char const* value, int32_t position) override;
    // The name added last for the value, else the value as an unsigned number.
    std::string const& toStr() override;

private:
    cLArgEnum(cLArgEnum const&) = default;
    void addPairs(std::initializer_list<Pair> pairs);

    std::vector<EnumList> mEnums;
};

class cLArgString : public commandLineArgument {
public:
    cLArgString();
    explicit cLArgString(std::string const& defaultText);

    std::unique_ptr<commandLineArgument> getCopy() const override;
    // Accepts every value; drops one closing, then one opening double quote.
    bool parseArgument(char const* value, int32_t position) override;
    int32_t getType() const override { return 3; }
    // The text in double quotes.
    std::string const& toStr() override;

protected:
    cLArgString(cLArgString const&) = default;
};

class cLArgPath : public cLArgString {
public:
    cLArgPath();
    // The default is used as given, without an added separator.
    explicit cLArgPath(std::string const& defaultText);

    std::unique_ptr<commandLineArgument> getCopy() const override;
    // As a text, then a "/" is added unless it ends in "/" or "\".
    bool parseArgument(char const* value, int32_t position) override;

private:
    cLArgPath(cLArgPath const&) = default;
};

class cLArgFile : public cLArgString {
public:
    explicit cLArgFile(FILE_ACCESS access);

    std::unique_ptr<commandLineArgument> getCopy() const override;
    FILE_ACCESS access() const { return mAccess; }

private:
    cLArgFile(cLArgFile const&) = default;

    FILE_ACCESS mAccess;
};

// Owns one slot (or none); copies are deep.
class clPtr {
public:
    clPtr() = default;
    explicit clPtr(std::unique_ptr<commandLineArgument> slot)
        : mSlot(std::move(slot))
    {
    }
    clPtr(clPtr const& other)
        : mSlot(other.mSlot ? other.mSlot->getCopy() : nullptr)
    {
    }
    clPtr& operator=(clPtr const& other)
    {
        if (this != &other)
            mSlot = other.mSlot ? other.mSlot->getCopy() : nullptr;
        return *this;
    }
    clPtr(clPtr&&) noexcept = default;
    clPtr& operator=(clPtr&&) noexcept = default;
    virtual ~clPtr() = default;

    commandLineArgument* get() const { return mSlot.get(); }
    commandLineArgument* operator->() const { return mSlot.get(); }
    commandLineArgument& operator*() const { return *mSlot; }
    explicit operator bool() const { return mSlot != nullptr; }

private:
    std::unique_ptr<commandLineArgument> mSlot;
};

} // namespace hx
