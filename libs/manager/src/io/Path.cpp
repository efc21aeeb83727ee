#include "io/Path.h"

#include "mem/MemoryAtomList.h"
#include "str_utils.h"

#include <cerrno>
#include <memory>
#include <ostream>
#include <unistd.h>

namespace hx::io {

namespace {

bool isSeparator(char c)
{
    return Path::GetSeparatorChars().find(c) != std::string::npos;
}

bool endsWithSeparator(std::string const& s)
{
    return !s.empty() && isSeparator(s.back());
}

char primarySeparator()
{
    return Path::GetSeparatorChars()[0];
}

std::string replaceSeparators(std::string text, char by)
{
    for (char& c : text) {
        if (isSeparator(c))
            c = by;
    }
    return text;
}

std::string joined(std::string const& prefix, std::deque<std::string> const& components, size_t count)
{
    std::string text = prefix;
    for (size_t i = 0; i < count; ++i)
        text += components[i];
    return text;
}

bool isDotDot(std::string const& c)
{
    return c == ".." || (c.size() >= 3 && c[0] == '.' && c[1] == '.' && isSeparator(c[2]));
}

// Drops empty, lone-separator and "." components and resolves ".." against the component before.
std::deque<std::string> resolved(std::deque<std::string> components)
{
    size_t i = 0;
    while (i < components.size()) {
        std::string const& c = components[i];
        if (c.empty() || (c.size() == 1 && (isSeparator(c[0]) || c[0] == '.'))
            || (c.size() >= 2 && c[0] == '.' && isSeparator(c[1]))) {
            components.erase(components.begin() + std::ptrdiff_t(i));
        } else if (isDotDot(c)) {
            if (i == 0) {
                components.erase(components.begin());
            } else {
                components.erase(
                    components.begin() + std::ptrdiff_t(i - 1), components.begin() + std::ptrdiff_t(i + 1));
                --i;
            }
        } else {
            ++i;
        }
    }
    return components;
}

std::string canonicalText(std::string const& prefix, std::deque<std::string> const& components)
{
    auto kept = resolved(components);
    return replaceSeparators(joined(prefix, kept, kept.size()), primarySeparator());
}

} // namespace

std::string const& Path::GetSeparatorChars()
{
    static std::string const separators = "/";
    return separators;
}

Path::Path() = default;

Path::Path(std::string const& text, bool isFile)
{
    Set(text, isFile);
}

Path::Path(Path const& other)
    : mPrefix(other.mPrefix)
    , mComponents(other.mComponents)
    , mIsAbsolute(other.mIsAbsolute)
    , mIsFile(other.mIsFile)
    , mStatusValid(other.mStatusValid)
    , mSize(other.mSize)
    , mAttributes(other.mAttributes)
    , mModificationDate(other.mModificationDate)
    , mNotifiedDate(other.mNotifiedDate)
    , mCreationDate(other.mCreationDate)
{
}

Path& Path::operator=(Path const& other)
{
    if (this == &other)
        return *this;
    mPrefix = other.mPrefix;
    mComponents = other.mComponents;
    mIsAbsolute = other.mIsAbsolute;
    mIsFile = other.mIsFile;
    mStatusValid = other.mStatusValid;
    mSize = other.mSize;
    mAttributes = other.mAttributes;
    mModificationDate = other.mModificationDate;
    mNotifiedDate = other.mNotifiedDate;
    mCreationDate = other.mCreationDate;
    return *this;
}

Path::~Path() = default;

void Path::Set(std::string const& text, bool isFile)
{
    invalidateCache();
    mComponents.clear();
    mIsFile = isFile;
    std::string rest = replaceSeparators(text, '/');
    size_t pos = 0;
    if (!rest.empty() && rest[0] == '/') {
        // Not `= "/"`: GCC 12 at -O3 reports a false overlap (-Wrestrict) in that literal's copy.
        mPrefix.assign(1, '/');
        mIsAbsolute = true;
        pos = 1;
    } else {
        mPrefix.clear();
        mIsAbsolute = false;
    }
    while (pos < rest.size()) {
        size_t slash = rest.find('/', pos);
        if (slash == std::string::npos) {
            std::string last = rest.substr(pos);
            if (!isFile)
                last += primarySeparator();
            mComponents.push_back(std::move(last));
            break;
        }
        mComponents.push_back(rest.substr(pos, slash + 1 - pos));
        pos = slash + 1;
    }
}

void Path::init()
{
    mIsAbsolute = false;
    mIsFile = false;
    mStatusValid = false;
    mSize = 0;
    mAttributes = ATTR_NONE;
    mModificationDate = {};
    mNotifiedDate = {};
    mCreationDate = {};
}

void Path::invalidateCache() const
{
    mStatusValid = false;
    mSize = 0;
}

std::string Path::getPath() const
{
    return joined(mPrefix, mComponents, mComponents.size());
}

std::string Path::GetCanonicalPath() const
{
    if (mIsAbsolute)
        return canonicalText(mPrefix, mComponents);
    Path base = GetWorkingDirectory();
    // An unreadable working directory leaves no absolute base: resolve what we have.
    if (!base.mIsAbsolute)
        return canonicalText(std::string(), mComponents);
    base.mComponents.insert(base.mComponents.end(), mComponents.begin(), mComponents.end());
    return canonicalText(base.mPrefix, base.mComponents);
}

std::string Path::GetCanonicalPath_wo_Separator() const
{
    std::string text = GetCanonicalPath();
    if (mComponents.empty() || (isUNC() && mComponents.size() <= 1))
        return text;
    // The root keeps its separator: "/a/.." is "/", not the empty text.
    if (endsWithSeparator(text) && text.size() > 1)
        text.pop_back();
    return text;
}

std::string Path::GetOSIndependentName_with_Separator() const
{
    return toOSIndependent(GetCanonicalPath());
}

std::string Path::GetOSIndependentName_wo_Separator() const
{
    return toOSIndependent(GetCanonicalPath_wo_Separator());
}

std::string Path::GetDirectory() const
{
    if (mComponents.empty())
        return mPrefix;
    size_t count = mIsFile ? mComponents.size() - 1 : mComponents.size();
    return replaceSeparators(joined(mPrefix, mComponents, count), primarySeparator());
}

std::string Path::GetFile() const
{
    if (mComponents.empty())
        return {};
    std::string name = mComponents.back();
    if (endsWithSeparator(name))
        name.pop_back();
    return name;
}

std::string Path::GetEnding() const
{
    std::string name = GetFile();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Path::back() const
{
    return mComponents.empty() ? std::string() : mComponents.back();
}

Path Path::GetParent() const
{
    Path parent(*this);
    if (mComponents.empty())
        return parent;
    parent.mComponents.pop_back();
    parent.mIsFile = false;
    parent.mStatusValid = false;
    return parent;
}

ErrorID Path::GetRelativePathTo(Path const& target, std::string& out) const
{
    out.clear();
    Path to(target.GetCanonicalPath(), target.mIsFile);
    Path from(GetCanonicalPath(), mIsFile);
    if (to.mPrefix != from.mPrefix)
        return hx_WrongParameter;
    if (to.mIsFile)
        to.PopBack();
    if (from.mIsFile)
        from.PopBack();
    while (!to.mComponents.empty() && !from.mComponents.empty() && to.mComponents.front() == from.mComponents.front()) {
        to.mComponents.pop_front();
        from.mComponents.pop_front();
    }
    for (size_t i = 0; i < from.mComponents.size(); ++i)
        to.mComponents.push_front(std::string("..") + primarySeparator());
    to.mPrefix.clear();
    to.mIsAbsolute = false;
    if (target.mIsFile && !target.GetFile().empty()) {
        to.mComponents.push_back(target.GetFile());
        to.mIsFile = true;
    }
    out = to.getPath();
    return NoError;
}

bool Path::isUNC() const
{
    return mPrefix.size() >= 2 && mPrefix[0] == '/' && mPrefix[1] == '/';
}

bool Path::CheckPathFormat() const
{
    for (size_t i = mComponents.size(); i-- > 0;) {
        bool lastOfFile = mIsFile && i + 1 == mComponents.size();
        if (endsWithSeparator(mComponents[i]) == lastOfFile)
            return false;
    }
    return true;
}

std::string Path::PopBack()
{
    if (mComponents.empty())
        return {};
    invalidateCache();
    std::string last = std::move(mComponents.back());
    mComponents.pop_back();
    if (mIsFile) {
        mIsFile = false;
        if (endsWithSeparator(last))
            last.pop_back();
    }
    return last;
}

void Path::SetFile(std::string const& name)
{
    invalidateCache();
    if (mIsFile && !mComponents.empty()) {
        mComponents.back() = name;
    } else {
        mComponents.push_back(name);
        mIsFile = true;
    }
}

void Path::AppendDir(std::string const& text, bool isFile)
{
    if (text.empty())
        return;
    invalidateCache();
    if (isFile) {
        mComponents.push_back(text);
        mIsFile = true;
    } else {
        mComponents.push_back(endsWithSeparator(text) ? text : text + primarySeparator());
    }
}

void Path::AppendPath(Path const& other)
{
    invalidateCache();
    mComponents.insert(mComponents.end(), other.mComponents.begin(), other.mComponents.end());
    mIsFile = other.mIsFile;
}

Path Path::GetWorkingDirectory()
{
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd || cwd.get()[0] == '\0')
        return Path();
    std::string text = cwd.get();
    if (text.back() != primarySeparator())
        text += primarySeparator();
    return Path(text, false);
}

bool Path::CheckPathFormat(std::string const& text)
{
    if (text.empty())
        return true;
    if (!Path(text, false).CheckPathFormat())
        return false;
    return replaceSeparators(text, primarySeparator()) == text;
}

std::string Path::StripFinalSeparator(std::string const& text)
{
    if (!endsWithSeparator(text))
        return text;
    return Path(text, false).GetCanonicalPath_wo_Separator();
}

void Path::serialize(mem::MemoryAtomList& buffer) const
{
    uint8_t flag = mIsFile ? 1 : 0;
    buffer.push_back(&flag, 1);
    buffer << getPath();
}

ErrorID Path::deserialize(mem::MemoryAtomList& buffer)
{
    // Flag and length are looked at first, so a short buffer gives up with nothing taken.
    uint8_t head[5];
    if (!buffer.copy_front(head, sizeof head))
        return sl_DataContentError;
    uint32_t length = uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 | uint32_t(head[4]) << 24;
    if (length > buffer.size() - sizeof head)
        return sl_DataContentError;
    std::string text;
    buffer.pop_front(1);
    buffer >> text;
    Set(text, head[0] != 0);
    return NoError;
}

std::ostream& operator<<(std::ostream& out, Path const& path)
{
    return out << path.getPath();
}

std::string toOSIndependent(std::string const& text)
{
    return replaceSeparators(text, '/');
}

std::string toOSDependent(std::string const& text)
{
    return replaceSeparators(text, primarySeparator());
}

std::string getShortPathName(std::string const& text)
{
    return text;
}

std::string expandEnvironmentStrings(std::string const& text)
{
    return text;
}

std::string unifyPath(std::string const& text)
{
    std::string unified = std::str_trim(text, std::string(" '\""));
    std::replace(unified, "\\", '/', 0);
    // Doubled separators collapse from index 2 on (a leading "//" names a server) and never in
    // the "://" after a scheme.
    unified = std::replace(unified, { { "://", "$(authority)" } }, 2);
    unified = std::replace(unified, { { "//", "/" } }, 2);
    return std::replace(unified, { { "$(authority)", "://" } }, 2);
}

std::pair<std::string, std::string> splitPath(std::string const& text)
{
    std::string unified = std::str_trim(unifyPath(text), ' ');
    size_t slash = unified.rfind('/');
    if (slash == std::string::npos)
        return { std::string(), unified };
    std::string directory = unified.substr(0, slash);
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return { directory, unified.substr(slash + 1) };
}

} // namespace hx::io
